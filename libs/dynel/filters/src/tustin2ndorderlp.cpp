/*
 * Discretises omega^2 / (s^2 + 2 zeta omega s + omega^2) by the Tustin rule, keeping omega2 and
 * denominator as members for the enhanced low-pass to reuse.
 */
#include <dynel/tustin2ndorderlp.h>

void Tustin2ndOrderLp::CalcCoefficients() {
  ClearCoefficients();
  const double t = sampleTime;
  omega2 = omega * omega;
  omega2T2 = omega2 * t * t;
  denominator = omega2T2 + 4.0 * zeta * omega * t + 4.0;
  const double d = denominator;
  a[1] = (8.0 - 2.0 * omega2T2) / d;
  a[2] = (4.0 * zeta * omega * t - 4.0 - omega2T2) / d;
  b[0] = omega2T2 / d;
  b[1] = 2.0 * omega2T2 / d;
  b[2] = omega2T2 / d;
}

// Equal input and output histories are a state of rest because the static gain is 1.
void Tustin2ndOrderLp::Reset(double v) {
  Init(v, v);
}
