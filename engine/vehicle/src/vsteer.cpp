/*
 * Turns a steering input in degrees into a limited steering angle in radians, and that angle into
 * the angle of the steered wheels. Load must run first, because the lock it reads sets the limits
 * that SetInput applies.
 */
#include <engine/vehicle/vsteer.h>

#include <engine/session/enginehelpers.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vpartsettings.h>

#include <cmath>

#include "vpartkeys.h"

void VSteer::Load(const QInfo* info, const char* prefix, float initialInput) {
  VPartKeys keys(info, prefix && *prefix ? prefix : "steer");
  x = keys.Float("x", 0);
  y = keys.Float("y", 0);
  z = keys.Float("z", 0);
  radius = keys.Float("radius", 0.2f);
  xa = keys.Float("xa", 20);
  if (car && car->GetSettings().moveCG) {
    const DVector3 off = car->GetCGOffset();
    x -= off.x;
    y -= off.y;
    z -= off.z;
  }
  // The file gives degrees and the code keeps radians: 900 becomes about 15.7. This is the full
  // travel, half of it to each side.
  lock = keys.Float("lock", 2) / 57.29578f;
  linearity = keys.Float("linearity", 1);
  ratio = 1;
  SetInput(initialInput);
}

void VSteer::SetSteeredWheelLock(float wheelLock) {
  ratio = wheelLock > 0.00001f ? lock / wheelLock : 1;
}

void VSteer::SetInput(float degrees) {
  const float a = degrees / 57.29578f;
  if (car && (car->GetCarFlags() & VCarContext::CAR_AI)) {
    // An AI car's input is already the wanted angle, so the controller's range plays no part.
    angle = a;
  } else {
    const VControlSource* controls = car ? car->GetControlSource() : nullptr;
    const float rangeDeg = controls ? controls->GetSteeringRange() : VControlSource::UNBOUND_STEERING_RANGE;
    const float R = rangeDeg / 57.29578f;
    if (lock > R && R > 0.00001f) {
      linearity = R / lock;
      // Scales the input by half the controller's range before shaping it, then stretches it to
      // half the lock. With a range of 450 and a lock of 900 degrees, linearity is 0.5 and an
      // input of 225 enters as 1.
      angle = ApplyLinearity(a / (R * 0.5f), linearity) * lock * 0.5f;
    } else {
      angle = a;
      linearity = 1;
    }
  }
  // NaN would pass both comparisons below unchanged, so it is replaced first. An infinite angle
  // also becomes 0, not the limit.
  if (!std::isfinite(angle)) angle = 0;
  const float half = std::fabs(lock) * 0.5f;
  if (angle > half) angle = half;
  if (angle < -half) angle = -half;
}

float VSteer::GetWheelAngle(float wheelLock) const {
  // The negated test also catches a NaN lock, which a plain "less than" would let through.
  if (!(std::fabs(lock) > 0.00001f)) return 0;
  // With a lock of 900 and a wheel lock of 40 degrees the ratio is 22.5, so a steering angle of
  // 225 degrees turns the wheels by 10.
  return angle / (lock / wheelLock);
}
