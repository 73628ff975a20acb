// VSteer: the steering wheel and the steering model between the driver's
// controller and the steered wheels. lock is the steering wheel's full
// lock-to-lock angle; the steering wheel turns at most half of it either
// way, and ratio = lock / the first steered wheel's lock turns a
// steering-wheel angle into a wheel angle.
//
// A controller with less travel than the car's lock (range R below lock)
// reaches the full lock at its own end stop, while its centre keeps a 1:1
// feel:
//
//   angle = ApplyLinearity(a / (R/2), R / lock) × lock / 2
//
// with ApplyLinearity(x, c) = x³(1 - c) + c·x. A computer driver's input is
// taken as it is. Angles in radians inside, degrees at SetInput; positions
// in car coordinates (m).
//
// The steering-wheel models ("<prefix>.model", and "<prefix>.model_low"
// for the cameras outside the car) load for a steering model given a
// VModelCar; without a model a disc of the radius stands in when painted.
// Their nodes follow the body and the angle once per painted frame.
#pragma once

#include <memory>

class DMatrix4;
class QByteReader;
class QByteWriter;
class QInfo;
class VCarContext;
class VModel;
class VModelCar;

class VSteer {
 public:
  // How Paint sees the car: from its inside, from outside, or not at all.
  enum View { VIEW_INSIDE, VIEW_OUTSIDE, VIEW_NONE };

  explicit VSteer(VCarContext* car_ = nullptr, VModelCar* models_ = nullptr);
  ~VSteer();

  // Keys under prefix ("steer"): x, y, z (relative to the car's
  // centre-of-gravity offset with dbg_car.move_cg), radius (0.2), xa (20),
  // lock (degrees, 2), linearity (1); then SetInput(initialInput), the
  // main settings' dbg_controls.steer.
  void Load(const QInfo* info, const char* prefix = "steer", float initialInput = 0);
  // The first steered wheel's lock (radians): ratio = lock / wheelLock when
  // that lock is above 0.00001, else 1.
  void SetSteeredWheelLock(float wheelLock);
  // The steering-wheel angle from the driver's input in degrees.
  void SetInput(float degrees);
  // The angle a steered wheel with lock wheelLock gets (radians):
  // angle / (lock / wheelLock).
  float GetWheelAngle(float wheelLock) const;
  // Per painted frame: both models' nodes get the car's matrix (the body's
  // rotation and position), moved to the steering wheel's position, tilted
  // by xa about its x axis and turned by -angle about its z axis.
  void UpdateNodes(const DMatrix4& carMatrix);
  // The steering wheel's matrix in the car's frame (as UpdateNodes places
  // it, without the car's matrix).
  void GetLocalMatrix(DMatrix4* out) const;
  // Paints the steering wheel directly in the current (car) frame: the
  // model, the low model for a view from outside when it has one, the disc
  // without a model, nothing for a view without the car. Needs the GL
  // context current.
  void Paint(View view) const;
  // Does nothing: the steering acts through SetInput.
  void Step() {}
  // State record: the angle (4 bytes, little-endian float). Loading reads
  // the 4 bytes, then takes the input afresh from initialInput (the main
  // settings' dbg_controls.steer, degrees); false for a record cut short.
  bool SaveState(QByteWriter* out) const;
  bool LoadState(QByteReader* in, float initialInput = 0);
  VModel* GetModel() const { return model.get(); }
  VModel* GetLowModel() const { return lowModel.get(); }

  float GetAngle() const { return angle; }
  // The angle as played back (radians), without the input's linearity.
  void SetAngle(float a) { angle = a; }
  float GetLock() const { return lock; }
  float GetRatio() const { return ratio; }
  float GetLinearity() const { return linearity; }

  float x = 0, y = 0, z = 0;
  float radius = 0.2f;
  float xa = 20;
  float lock = 2 / 57.29578f;
  float linearity = 1;
  float ratio = 1;

 private:
  VCarContext* car;
  VModelCar* models;
  float angle = 0;
  std::unique_ptr<VModel> model, lowModel;
};
