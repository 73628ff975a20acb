/*
 * Discretises omega^2 s^3 / (s^3 + 2 zeta omega s^2 + omega^2 s + lambda omega^2) by the Tustin
 * rule. The omega^2 in b scales the output; b sums to 0, so a constant input is blocked.
 */
#include <dynel/tustin3rdorderhp.h>

void Tustin3rdOrderHp::CalcCoefficients() {
  ClearCoefficients();
  const double t = sampleTime;
  const double w2 = omega * omega;
  const double w2T2 = w2 * t * t;
  const double lw2T3 = lambda * w2 * t * t * t;
  const double zwT8 = 8.0 * zeta * omega * t;
  const double g = lw2T3 + 2.0 * w2T2 + zwT8 + 8.0;
  a[1] = (zwT8 + 24.0 - 2.0 * w2T2 - 3.0 * lw2T3) / g;
  a[2] = (zwT8 - 24.0 + 2.0 * w2T2 - 3.0 * lw2T3) / g;
  a[3] = (2.0 * w2T2 + 8.0 - zwT8 - lw2T3) / g;
  b[0] = 8.0 * w2 / g;
  b[1] = -24.0 * w2 / g;
  b[2] = 24.0 * w2 / g;
  b[3] = -8.0 * w2 / g;
}
