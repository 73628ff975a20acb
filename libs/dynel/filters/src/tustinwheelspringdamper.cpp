#include <dynel/tustinwheelspringdamper.h>

#include <cmath>

namespace {

// Below this |a1| the reset correction would divide by (nearly) zero: a1 is
// dimensionless and about 2 for any wheel sampled well above its resonance;
// it reaches 0 only where 8m = 2(ka + kb)T^2, a resonance near a third of
// the sample rate.
constexpr double kMinA1 = 1e-6;

}  // namespace

void TustinWheelSpringDamper::Reset(double v) {
  state = STATE_RESET;
  Init(v, v);
}

void TustinWheelSpringDamper::CalcCoefficients() {
  ClearCoefficients();
  const double t = sampleTime;
  const double k = ka + kb;
  const double d = 4.0 * m + 2.0 * ca * t + 2.0 * cb * t + k * t * t;
  b[0] = t * (2.0 * cb + kb * t) / d;
  b[1] = 2.0 * kb * t * t / d;
  b[2] = t * (kb * t - 2.0 * cb) / d;
  a[1] = (8.0 * m - 2.0 * k * t * t) / d;
  a[2] = (2.0 * ca * t - 4.0 * m + 2.0 * cb * t - k * t * t) / d;
  if (state != STATE_RUNNING && std::fabs(a[1]) >= kMinA1) {
    const double older = (y[0] - b[0] * x[0] - b[1] * x[1] - b[2] * x[2]) / a[1];
    if (std::isfinite(older)) y[1] = older;
  }
}
