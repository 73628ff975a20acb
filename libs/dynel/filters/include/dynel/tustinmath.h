// Small numeric helpers of the filter family and its benches.
#pragma once

#include <cmath>

inline double TustinAbs(double v) {
  return v < 0 ? -v : v;
}
inline void TustinSwap(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}
// Strictly between: low < value < high.
inline bool TustinBetween(int low, int value, int high) {
  return low < value && value < high;
}
inline double TustinMax(double a, double b) {
  return a > b ? a : b;
}
// value into [low, high]; the lower bound is applied first, so with low above
// high the result is high.
inline double TustinClamp(double value, double low, double high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}
// value = min(value, other).
inline void TustinMinInPlace(double& value, double other) {
  if (other < value) value = other;
}
// -1 for a negative value, else 1 (also for 0).
inline double TustinSign(double v) {
  return v < 0 ? -1.0 : 1.0;
}
// Damping rate (N*s/m) that damps spring rate k (N/m) on mass m (kg) at
// damping ratio zeta: 2 zeta sqrt(k m).
inline double TustinCriticalDamping(double k, double m, double zeta) {
  return 2.0 * zeta * std::sqrt(k * m);
}
// x squared n times: x^(2^n) (n = 8 gives x^256).
inline double TustinRepeatedSquare(double x, int n) {
  for (int i = 0; i < n; i++) x *= x;
  return x;
}
