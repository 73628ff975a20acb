/*
 * Sums the wheels' torque and surface noise, passes the torque through the car's filter and
 * softens it near the centre. Apart from the filter, which keeps state between calls, the result
 * depends only on the two arguments.
 */
#include <engine/input/vsteeringfeedback.h>

#include <engine/vehicle/vfilter.h>

#include <cmath>

namespace {

constexpr int kKerb = 5;

}  // namespace

VSteeringFeedback ComputeSteeringFeedback(const VSteeringFeedbackCar& car,
                                          const VSteeringFeedbackSettings& s) {
  VSteeringFeedback out;
  const float v = std::isfinite(car.speed) ? car.speed : 0.0f;
  out.speed = v;
  float t = 0, road = 0, kerb = 0;
  const int n = car.wheelCount < 0                                  ? 0
                : car.wheelCount > VSteeringFeedbackCar::MAX_WHEELS ? VSteeringFeedbackCar::MAX_WHEELS
                                                                    : car.wheelCount;
  for (int i = 0; i < n; i++) {
    const VSteeringFeedbackWheel& w = car.wheel[i];
    if (w.steered) t += w.torque;
    if (!w.hasSurface) {
      if (car.hasDefaultSurface) road += car.defaultSteerNoise;
    } else if (w.surfaceType == kKerb) {
      kerb += w.steerNoise * w.kerbFactor;
    } else {
      road += w.steerNoise;
    }
  }
  out.kerb = kerb;
  // Below 1 m/s the road noise fades with speed: at 0.25 m/s a quarter of it remains, and at rest
  // none.
  out.road = v < 1 ? road * v : road;
  float filtered = t;
  if (car.filter) {
    // The threshold is already squared, so the speed is squared to match.
    if (v * v < s.dampingThreshold2)
      car.filter->Update(t);
    else
      car.filter->SetValue(t);
    filtered = car.filter->GetValue();
  }
  float w = filtered * car.factor;
  if (v > s.centerVelocityThreshold) {
    const float squeeze = s.centerSqueeze * std::fabs(car.steerLeft - car.steerRight);
    if (squeeze < 1) {
      // With a squeeze of 0.5, a torque of 8 softens to 2; a centerMinFactor of 0.4 sets a floor
      // of 3.2, so 3.2 is used. The sign of the torque is kept.
      const float soft = w * squeeze * squeeze;
      const float floor = std::fabs(w) * s.centerMinFactor;
      w = std::fabs(soft) < floor ? w * s.centerMinFactor : soft;
    }
  }
  out.torque = std::isfinite(w) ? w : 0.0f;
  return out;
}
