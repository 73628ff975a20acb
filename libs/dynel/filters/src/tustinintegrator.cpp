/*
 * Integrates by the trapezoid rule: with gain 1 and T 0.001, each step adds 0.0005 times the sum
 * of the newest two inputs.
 */
#include <dynel/tustinintegrator.h>

template <>
void TustinIntegrator<1>::CalcCoefficients() {
  ClearCoefficients();
  a[1] = 1.0;
  b[0] = b[1] = gain * sampleTime / 2.0;
}
