/*
 * Turns a wing's settings into a downforce and a drag term, then into a force on the car. Load and
 * SetAngle refresh both terms, CalcForces scales them by squared forward speed, and ApplyForce
 * hands over the last result, so CalcForces must run first.
 */
#include <engine/vehicle/vwing.h>

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vpartsettings.h>

#include <cmath>

#include "vpartkeys.h"

void VWing::Load(const QInfo* info, const char* prefix, float airDensity_) {
  VPartKeys keys(info, prefix);
  name = prefix ? prefix : "";
  span = keys.Float("span", 0);
  cord = keys.Float("cord", 0);
  coeffDrag = keys.Float("coeff_drag", 0);
  coeffDown = keys.Float("coeff_down", 0);
  coeffReserved = 0;
  float c[3];
  keys.Floats3("center", c);
  center = DVector3(c[0], c[1], c[2]);
  if (car && car->GetSettings().moveCG) center -= car->GetCGOffset();
  angle = keys.Float("angle", 0) / 57.29578f;
  angleOffset = keys.Float("angle_offset", 0) / 57.29578f;
  angle += angleOffset;
  airDensity = std::isfinite(airDensity_) ? airDensity_ : 0;
  UpdateTerms();
}

void VWing::SetAngle(float a) {
  // The argument is in radians and excludes the offset, which is added here just as Load adds it.
  angle = angleOffset + a;
  UpdateTerms();
}

void VWing::UpdateTerms() {
  // The minus sign makes a positive angle push down: span 1.5 and cord 0.4 give k = -0.3.
  const float k = span * -0.5f * cord;
  downTerm = angle * k * coeffDown * airDensity;
  dragTerm = angle * k * coeffDrag * airDensity;
  if (!std::isfinite(downTerm)) downTerm = 0;
  if (!std::isfinite(dragTerm)) dragTerm = 0;
}

void VWing::CalcForces(const DVector3& bodyVelocity, float draft) {
  velocity = bodyVelocity;
  // Written as a negation so that a NaN draft also becomes 0.
  if (!(draft > 0)) draft = 0;
  if (draft > 1) draft = 1;
  const float q = (1 - draft) * velocity.z * velocity.z;
  force = DVector3(0, downTerm * q, dragTerm * q);
  // Terms from extreme car-file values can overflow: such a wing gives no
  // force rather than an infinite one.
  if (!std::isfinite(force.y) || !std::isfinite(force.z)) force = DVector3();
}

void VWing::ApplyForce() {
  if (car) car->AddBodyForceAtBodyPos(force, center);
}
