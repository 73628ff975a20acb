/*
 * Discretises s^2 / (s^2 + 2 zeta omega s + omega^2) by the Tustin rule. The a values are added in
 * the recurrence, hence their signs; b sums to 0, which blocks a constant input.
 */
#include <dynel/tustin2ndorderhp.h>

void Tustin2ndOrderHp::CalcCoefficients() {
  ClearCoefficients();
  const double t = sampleTime;
  const double omega2T2 = omega * omega * t * t;
  const double d = omega2T2 + 4.0 * zeta * omega * t + 4.0;
  a[1] = (8.0 - 2.0 * omega2T2) / d;
  a[2] = (4.0 * zeta * omega * t - 4.0 - omega2T2) / d;
  b[0] = 4.0 / d;
  b[1] = -8.0 / d;
  b[2] = 4.0 / d;
}
