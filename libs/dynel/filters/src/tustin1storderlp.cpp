/*
 * Discretises omega / (s + omega) by the Tustin rule; b[0] + b[1] equals 1 - a[1], so the static
 * gain is 1.
 */
#include <dynel/tustin1storderlp.h>

void Tustin1stOrderLp::CalcCoefficients() {
  ClearCoefficients();
  const double x = omega * sampleTime;
  a[1] = (2.0 - x) / (x + 2.0);
  b[0] = b[1] = x / (x + 2.0);
}
