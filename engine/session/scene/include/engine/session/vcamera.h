// VCamera: one of a car's own cameras, the blocks "camera0" to "camera9" of
// its car.ini, and the base of the director cameras. It holds the
// description read from the car file and the state that moves it, and owns
// the drawable camera (DCamera_VCamera) that the car's director and the
// scene graph's frame port use.
//
// Two kinds, chosen by the car file:
//   rigid     fixed to the body: the graphics library's chase method with
//             the body's position, the offset and three angles, each angle
//             optionally following the body's yaw, pitch or roll;
//   smoothed  (a "src" block exists) an eye point and a look-at point, each
//             a spring-mass-damper pulled towards a point fixed in the car
//             (targets move only while the scene shows the car cameras).
//
// Car coordinates: x sideways, y up, z forward, metres; angles and the field
// of view in degrees. The body's rotation is the scene car's 3x3 matrix in
// row order (world = R x car).
//
// Update runs per painted frame, Integrate per 1 ms step (through the
// drawable camera's Step); both on the thread that runs them for the scene
// graph, never at the same time.
#pragma once

#include <marl/dvector3.h>
#include <tessel/qstring.h>

#include <cstdint>

class DCamera_VCamera;
class QInfo;
class VSceneCar;
class VSMD;

class VCamera {
 public:
  // Bits of the flags.
  enum : uint32_t {
    FOLLOW_YAW = 0x1,
    FOLLOW_PITCH = 0x2,
    FOLLOW_ROLL = 0x4,
    MODEL_INTERIOR = 0x40,  // "model=1": the car is seen from inside
    MODEL_NO_CAR = 0x80,    // "model=2": no part of the car is shown
    NO_WHEELS = 0x100,      // "wheels=0"
    FOLLOW_VELOCITY = 0x200,
  };
  static constexpr int MAX_CAMERAS = 10;

  // car: the car it belongs to (not owned; may be null for a camera that
  // follows nothing).
  explicit VCamera(VSceneCar* car);
  virtual ~VCamera();
  VCamera(const VCamera&) = delete;
  VCamera& operator=(const VCamera&) = delete;

  // Per 1 ms step: running time, animated values, both smoothers and the
  // shaker advance.
  virtual void Integrate();
  // The drawable camera became current (nothing here).
  virtual void Switch() {}
  virtual bool IsGoodShot() { return true; }
  // Per painted frame: the drawable camera from the car.
  virtual void Update();

  void SetIndex(int i) { index = i; }
  void SetFlags(uint32_t f) { flags = f; }
  // Reads block "camera<index>" of the car file; always true (every key
  // has its default).
  bool Load(QInfo* carIni);
  // The animated values advanced by one 60 Hz frame (no smoothers, no time).
  void AnimateFrame();
  // Where the camera sees from (world metres): the body's position plus
  // the eye offset turned into the world by the body. The 3-D sound
  // listener sits there.
  void GetEye(DVector3& out) const;

  VSceneCar* GetCar() const { return car; }
  DCamera_VCamera* GetDCamera() const { return drawable; }
  VSMD* GetEyeSmoother() const { return eyeSmoother; }
  VSMD* GetLookSmoother() const { return lookSmoother; }
  bool IsSmoothed() const { return smoothed != 0; }
  uint32_t GetFlags() const { return flags; }
  int GetIndex() const { return index; }
  const qstring& GetName() const { return name; }

  DVector3 offset;      // eye, car coordinates (m)
  DVector3 lookOffset;  // "offset_to": the look-at point, car coordinates (m)
  DVector3 angle;       // rigid cameras: degrees about x, y, z
  float fov = 60;       // degrees
  float projectLeft = 0, projectRight = 1;
  float time = 0;   // s since the camera became current
  float value = 0;  // handed over by the scene's mode change
  // Added to the angles and the offset; moved by the rates (per second).
  DVector3 animAngle, animOffset;
  DVector3 animAngleRate, animOffsetRate;

 protected:
  VSceneCar* car;
  DCamera_VCamera* drawable;
  int32_t smoothed = 0;
  uint32_t flags = 0;
  qstring name;
  int index = 0;
  VSMD* eyeSmoother;
  VSMD* lookSmoother;

 private:
  void Animate(float dt);
};
