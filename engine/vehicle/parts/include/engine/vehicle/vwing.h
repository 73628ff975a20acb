// VWing: one aerodynamic wing of a car ("aero.wing<n>", at most 10): a down
// force and a drag force, each proportional to the wing's angle and to the
// square of the car's forward speed, acting at the wing's centre:
//
//   k = span × (-0.5) × cord
//   down term = angle × k × coeff_down × ρ,  drag term = angle × k × coeff_drag × ρ
//   q = (1 - draft) × v_z²;  force (car coordinates) = (0, down term × q, drag term × q)
//
// ρ the air density (kg/m³), angle in radians (angle_offset included).
#pragma once

#include <marl/dvector3.h>
#include <tessel/qstring.h>

class QInfo;
class VCarContext;

class VWing {
 public:
  static constexpr int MAX_WINGS = 10;

  explicit VWing(VCarContext* car_ = nullptr) : car(car_) {}

  // Keys under prefix: span, cord, coeff_drag, coeff_down, center (3
  // floats, taken relative to the car's centre-of-gravity offset with
  // dbg_car.move_cg), angle and angle_offset (degrees).
  void Load(const QInfo* info, const char* prefix, float airDensity_);
  // angle = angle_offset + a (radians); the terms follow.
  void SetAngle(float a);
  void UpdateTerms();
  // bodyVelocity: the body's velocity in car coordinates; draft: the factor
  // (0..1) of the car in front at the wing's centre.
  void CalcForces(const DVector3& bodyVelocity, float draft);
  // The force at the centre, through the car.
  void ApplyForce();

  qstring name;
  float span = 0, cord = 0, coeffReserved = 0, coeffDown = 0, coeffDrag = 0;
  DVector3 center;
  float angle = 0, angleOffset = 0;
  float downTerm = 0, dragTerm = 0;
  float airDensity = 0;
  DVector3 velocity;
  DVector3 force;

 private:
  VCarContext* car;
};
