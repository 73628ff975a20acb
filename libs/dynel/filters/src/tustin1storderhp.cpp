/*
 * Discretises s / (s + omega) by the Tustin rule; b[0] + b[1] = 0, so a constant input decays to
 * 0.
 */
#include <dynel/tustin1storderhp.h>

void Tustin1stOrderHp::CalcCoefficients() {
  ClearCoefficients();
  const double x = omega * sampleTime;
  a[1] = (2.0 - x) / (x + 2.0);
  b[0] = 2.0 / (x + 2.0);
  b[1] = -2.0 / (x + 2.0);
}
