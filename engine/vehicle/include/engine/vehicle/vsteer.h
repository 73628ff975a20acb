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
// in car coordinates (m). The steering-wheel models come with the car's
// models.
#pragma once

class QInfo;
class VCarContext;

class VSteer {
 public:
  explicit VSteer(VCarContext* car_ = nullptr) : car(car_) {}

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

  float GetAngle() const { return angle; }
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
  float angle = 0;
};
