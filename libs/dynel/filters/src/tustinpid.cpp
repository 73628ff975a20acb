/*
 * Discretises the controller over z^2 - 1, hence a[1] = 0 and a[2] = 1. With T 1, scale 0.5 and
 * only kp = 3, b is 3, 0, -3, and a constant input held from rest gives 3 times itself.
 */
#include <dynel/tustinpid.h>

void TustinPID::CalcCoefficients() {
  ClearCoefficients();
  const double t = sampleTime;
  const double c = scale;
  a[1] = 0.0;
  a[2] = 1.0;
  b[0] = c * (4.0 * kd + 2.0 * kp * t + ki * t * t);
  b[1] = c * (2.0 * ki * t * t - 8.0 * kd);
  b[2] = c * (4.0 * kd - 2.0 * kp * t + ki * t * t);
}
