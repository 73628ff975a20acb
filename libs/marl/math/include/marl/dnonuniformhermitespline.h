// DNonUniformHermiteSpline: one float channel over keyed times, interpolated
// by cubic Hermite segments whose tangents come from the neighbouring keys.
// The animated camera keeps seven (x, y, z, pitch, yaw, roll, fov), the
// projector warp and the track's road and surface code use them too.
//
// Keys are kept in ascending time. Derivatives handed out are with respect
// to the segment's normalised parameter (0 at a key, 1 at the next one), not
// to time.
//
// Main thread (or the owner's thread); no shared state.
#pragma once

#include <cstdint>

class DNonUniformHermiteSpline {
 public:
  enum Flags {
    FLAG_CLOSED = 1,         // the curve wraps from the last key to the first
    FLAG_TANGENTS_DIRTY = 2  // cached tangents must be recomputed
  };
  enum TangentMode {
    TANGENT_NONUNIFORM = 0,  // time-weighted (the default)
    TANGENT_LIMITED = 1,     // uniform, limited to the neighbouring difference
    TANGENT_UNIFORM = 2      // any other value is uniform as well
  };
  // Keys of room at construction; a store beyond the room grows it to the
  // index plus GROW_EXTRA.
  static constexpr int INITIAL_CAPACITY = 4;
  static constexpr int GROW_EXTRA = 50;

  // Owners that want the open form or another tangent mode set these two
  // fields directly.
  int32_t flags;
  int32_t tangentMode;

  DNonUniformHermiteSpline();
  ~DNonUniformHermiteSpline();
  DNonUniformHermiteSpline(const DNonUniformHermiteSpline&) = delete;
  DNonUniformHermiteSpline& operator=(const DNonUniformHermiteSpline&) = delete;

  // Reallocates the key arrays for the given room, keeping what fits. False
  // (reported) when memory runs out; the old arrays then stay.
  bool Resize(int capacity);
  // Stores a key at index (-1: append) and answers the key count; 0 when the
  // key could not be stored.
  int AddPoint(float time, float value, int index = -1);
  void RemovePoint(int index);
  void Clear();

  void SetType(int index, int type);
  int GetType(int index) const;
  float GetValue(int index) const;
  float GetTime(int index) const;
  int GetPointCount() const { return count; }
  int GetCapacity() const { return capacity; }
  float GetLargestTime() const { return largestTime; }
  bool IsClosed() const { return (flags & FLAG_CLOSED) != 0; }

  // Cached evaluation: tangents of every segment are computed once after a
  // change of the keys. A closed curve is taken as one whose last key repeats
  // the first at the period (the largest time).
  void ComputeTangents();
  // The segment is the caller's (a key index); out pointers may be null.
  float EvaluateAt(float t, float* derivative, float* second, int segment);
  float Evaluate(float t, float* derivative = nullptr, float* second = nullptr);
  // EvaluateAt for several curves at the same t and segment, in one call:
  // value k of curves[k] and, where bit k of derivativeMask is set, its
  // derivative (derivatives[k]; other entries are left alone). Each result
  // is bit for bit EvaluateAt's; curves keyed at the same times (a road's
  // edges) share the segment's parameter instead of dividing again.
  static void EvaluateEachAt(DNonUniformHermiteSpline* const* curves, int n, float t, int segment,
                             float* values, float* derivatives, uint32_t derivativeMask);

  // Direct evaluation: the tangents of the one segment are computed on the
  // fly. A closed curve wraps to the keys as they are. At the open ends the
  // reflected variant mirrors the end keys, the clamped one repeats them.
  // Segment -1 finds the segment by time.
  float EvaluateReflected(float t, float* derivative = nullptr, float* second = nullptr,
                          int segment = -1) const;
  float EvaluateClamped(float t, float* derivative = nullptr, float* second = nullptr,
                        int segment = -1) const;

  // The key whose segment holds t: the first key later than t, minus one
  // (0 when t precedes every key).
  int FindSegment(float t) const;

 private:
  struct Key {
    float t, v;
  };
  enum EndRule { END_REFLECTED, END_CLAMPED };

  // Tangents m0 (start) and m1 (end) of a segment from its four keys.
  void SegmentTangents(const Key& prev, const Key& k0, const Key& k1, const Key& after, float* m0,
                       float* m1) const;
  // FindSegment for a spline with keys.
  int Locate(float t) const;
  // The cached tangents must be up to date; i is a key index.
  float EvaluateCached(float t, float* derivative, float* second, int i) const;
  float EvaluateDirect(float t, float* derivative, float* second, int segment, EndRule rule) const;
  float SegmentLength(int i) const;
  Key KeyAt(int i, float timeShift = 0) const { return Key{times[i] + timeShift, values[i]}; }

  int32_t count;
  int32_t capacity;
  float* values;
  int32_t* types;
  float* tangents;     // outgoing tangent at each segment's start
  float* tangentsOut;  // incoming tangent at each segment's end
  float* times;
  float largestTime;
  // Segment of the last search, tried first by the next one.
  mutable int32_t lastSegment;
};
