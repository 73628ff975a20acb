/*
 * Turns a wheel's brake heat, spin and speed into tyre mark, throw and spray values, from
 * arguments and constants alone.
 */
#include <engine/vehicle/vwheeleffects.h>

#include <algorithm>
#include <cmath>

VWheelEffects::MarkAction VWheelEffects::Mark(float b, bool hasStrip, bool surfaceAllowsMarks) {
  if (b > MARK_START && surfaceAllowsMarks) return MARK_LAY;
  // A surface that refuses marks only blocks laying; an existing strip still ends on b alone.
  if (b < MARK_END && hasStrip) return MARK_END_STRIP;
  return MARK_KEEP;
}

float VWheelEffects::Heat(float brakeTemperature, float ambient, float maxTemperature) {
  const float span = maxTemperature - ambient;
  // The negated comparison also catches a NaN span.
  if (!(span > 0) || !std::isfinite(span)) return 0;
  return (brakeTemperature - ambient) / span;
}

bool VWheelEffects::Throw(float spin, float radius, float longitudinalSpeed, float* c) {
  const float v = spin * radius - longitudinalSpeed;
  if (!(std::fabs(v) > 0.15f)) return false;
  if (c) *c = std::clamp(v, -MAX_THROW, MAX_THROW);
  return true;
}

bool VWheelEffects::Spray(float longitudinalSpeed, float* rise, float* size) {
  const float d = std::fabs(longitudinalSpeed) * 0.05f;
  // Speed must exceed about 1; size peaks at 20.
  if (!(d > 0.05f)) return false;
  const float s = std::min(d, 1.0f);
  if (rise) *rise = 3.0f * s;
  if (size) *size = s;
  return true;
}
