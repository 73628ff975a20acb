// DAnimatedCamera: a time-sorted list of camera keyframes (time, position,
// yaw, pitch, roll, field of view) played back on non-uniform Hermite
// splines, loaded from and saved to ini trees. The track's key-frame cameras
// and the editor's key-frame camera mode use it.
//
// Times are in the caller's unit (the track uses milliseconds); angles and
// the field of view are degrees. With FLAG_CYCLIC time runs in a circle of
// the period, so a path may wrap from its last keyframe to its first.
//
// Painting thread; no shared state.
#pragma once

#include <cstdint>

class DNonUniformHermiteSpline;
class QInfo;

// One keyframe: eight floats.
struct DAnimatedCameraKey {
  float t;  // time
  float x, y, z;
  float yaw, pitch, roll;  // degrees
  float fov;               // degrees
};
static_assert(sizeof(DAnimatedCameraKey) == 32, "a keyframe is eight packed floats");

class DAnimatedCamera {
 public:
  enum Flags {
    FLAG_KEEP_FIRST = 1,  // sorting leaves the first keyframe in place
    FLAG_CYCLIC = 2,      // time is cyclic with the period
  };
  // The seven channels, in spline order.
  enum Channel { SPLINE_X, SPLINE_Y, SPLINE_Z, SPLINE_PITCH, SPLINE_YAW, SPLINE_ROLL, SPLINE_FOV, SPLINES };
  // Room of an ini key (prefix included); longer keys are cut.
  static constexpr int KEY_SIZE = 1024;

  explicit DAnimatedCamera(int capacity);
  ~DAnimatedCamera();
  DAnimatedCamera(const DAnimatedCamera&) = delete;
  DAnimatedCamera& operator=(const DAnimatedCamera&) = delete;

  // Null for an index outside 0..count-1.
  DAnimatedCameraKey* GetKeyFrame(int index) const;
  int GetKeyFrameCount() const { return count; }
  int GetCapacity() const { return capacity; }
  int GetFlags() const { return flags; }
  void SetFlags(int f) { flags = f; }
  // Sets FLAG_CYCLIC and the period.
  void SetPeriod(float period);
  float GetPeriod() const { return period; }

  // Replaces the keyframe with exactly the key's time, or appends the key
  // (reported and refused when the list is full); then sorts.
  void SetKeyFrame(const DAnimatedCameraKey& key);
  void RemoveKeyFrame(int index);
  void Clear();
  // Index of the first keyframe whose time equals t exactly, or -1.
  int FindKeyFrame(float t) const;
  // Time of the first and the last keyframe; 0 without keyframes.
  float GetStartTime() const;
  float GetEndTime() const;
  // Smallest and largest time (999999 and -999999 without keyframes).
  float GetMinTime() const;
  float GetMaxTime() const;
  // |b.t - a.t|, the shorter way round the circle in cyclic mode.
  float TimeDistance(const DAnimatedCameraKey& a, const DAnimatedCameraKey& b) const;
  // From the first to the last keyframe; 0 below two keyframes.
  float GetDuration() const;
  bool IsInRange(float t) const;

  void Sort();
  void BuildSplines();
  void FreeSplines();
  // The path at time t. Without keyframes out is left as it was.
  void Evaluate(float t, DAnimatedCameraKey* out);

  // "<prefix>.count" and "<prefix>.keyframe<n>.<fov|x|y|z|pitch|roll|yaw|t>".
  void Load(QInfo* info, const char* prefix);
  void Save(QInfo* info, const char* prefix) const;

  void DbgPrint(const char* name) const;
  // Debug aid: period 1000, keyframes at 0, 300, 200 and 100, printed.
  void SelfTest();

 private:
  void SwapKeys(int i, int j);

  int32_t reserved;
  int32_t flags;
  DAnimatedCameraKey* keys;  // capacity entries (qcalloc)
  int32_t count;
  int32_t capacity;
  float period;
  DNonUniformHermiteSpline* spline[SPLINES];  // null until built
};
