/*
 * Discretises s and s^2 by the Tustin rule, which puts the poles at z = -1; sampleTime must not be
 * 0. With T 0.005 the first-order b[0] is 400.
 */
#include <dynel/tustindifferentiator.h>

template <>
void TustinDifferentiator<1>::CalcCoefficients() {
  this->ClearCoefficients();
  a[1] = -1.0;
  b[0] = 2.0 / sampleTime;
  b[1] = -2.0 / sampleTime;
}

template <>
void TustinDifferentiator<2>::CalcCoefficients() {
  this->ClearCoefficients();
  const double t2 = sampleTime * sampleTime;
  a[1] = -2.0;
  a[2] = -1.0;
  b[0] = 4.0 / t2;
  b[1] = -8.0 / t2;
  b[2] = 4.0 / t2;
}
