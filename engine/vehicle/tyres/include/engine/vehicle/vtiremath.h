// Arc tangent, sine and cosine in double for the tyre models, which take
// them every step for every wheel (the Pacejka 89/96 model seven arc tangents
// and four sines per evaluation) and round them to float.
//
// Each is within one unit in the last place of the exact value (the classic
// argument reduction and minimax polynomials of the Sun/Cody-Waite family),
// so a float rounded from it equals the float rounded from the C library's
// result except where the exact value lies within about 2^-53 (relative) of
// the midpoint between two floats. Unlike the C library's arc tangent they
// never save and restore the floating-point rounding mode (they assume the
// default, round to nearest, which the program never changes), and being
// inline they cost no call.
//
// Sine and cosine reduce arguments up to 2^19 * pi/2 themselves; larger
// ones, infinities and NaN go to the C library. Any thread may call them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

class VTireMath {
 public:
  static double Atan(double x);
  static double Sin(double x);
  static double Cos(double x);

 private:
  // x - n*pi/2 as y0 + y1 (|y| <= about pi/4); returns n. For |x| up to 2^19 * pi/2.
  static int ReduceHalfPi(double x, double& y0, double& y1);
  // sin and cos of y0 + y1 for |y0| <= pi/4; tail: whether y1 counts.
  static double KernelSin(double y0, double y1, bool tail);
  static double KernelCos(double y0, double y1);
};

inline double VTireMath::Atan(double x) {
  // atan(0.5), atan(1), atan(1.5), atan(inf) as high and low parts.
  static constexpr double kHi[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                    9.82793723247329054082e-01, 1.57079632679489655800e+00};
  static constexpr double kLo[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                    1.39033110312309984516e-17, 6.12323399573676603587e-17};
  const double ax = std::fabs(x);
  if (!(ax < 0x1p66)) return ax != ax ? x + x : std::copysign(kHi[3] + kLo[3], x);
  // Reduced to |r| < 7/16 about one of the four points (or none).
  int id;
  double r;
  if (ax < 0.4375) {
    if (ax < 0x1p-27) return x;
    id = -1;
    r = x;
  } else if (ax < 0.6875) {
    id = 0;
    r = (2.0 * ax - 1.0) / (2.0 + ax);
  } else if (ax < 1.1875) {
    id = 1;
    r = (ax - 1.0) / (ax + 1.0);
  } else if (ax < 2.4375) {
    id = 2;
    r = (ax - 1.5) / (1.0 + 1.5 * ax);
  } else {
    id = 3;
    r = -1.0 / ax;
  }
  // atan(r) = r - r*S, S = T0 z + T1 z^2 + ... + T10 z^11 (z = r*r), its
  // terms paired and the pairs summed in a tree (Estrin's scheme): a chain
  // of six products and sums where one after the other took twelve.
  constexpr double T0 = 3.33333333333329318027e-01, T1 = -1.99999999998764832476e-01,
                   T2 = 1.42857142725034663711e-01, T3 = -1.11111104054623557880e-01,
                   T4 = 9.09088713343650656196e-02, T5 = -7.69187620504482999495e-02,
                   T6 = 6.66107313738753120669e-02, T7 = -5.83357013379057348645e-02,
                   T8 = 4.97687799461593236017e-02, T9 = -3.65315727442169155270e-02,
                   T10 = 1.62858201153657823623e-02;
  const double z = r * r, w = z * z, w2 = w * w, w4 = w2 * w2;
  const double a01 = T0 + z * T1, a23 = T2 + z * T3, a45 = T4 + z * T5, a67 = T6 + z * T7, a89 = T8 + z * T9;
  const double S = z * ((a01 + w * a23) + w2 * (a45 + w * a67) + w4 * (a89 + w * T10));
  if (id < 0) return r - r * S;
  return std::copysign(kHi[id] - ((r * S - kLo[id]) - r), x);
}

inline int VTireMath::ReduceHalfPi(double x, double& y0, double& y1) {
  // pi/2 in three 33-bit parts, each with the rest of pi/2 beyond it (t).
  constexpr double kInvPio2 = 6.36619772367581382433e-01;
  constexpr double kPio2_1 = 1.57079632673412561417e+00, kPio2_1t = 6.07710050650619224932e-11;
  constexpr double kPio2_2 = 6.07710050630396597660e-11, kPio2_2t = 2.02226624879595063154e-21;
  constexpr double kPio2_3 = 2.02226624871116645580e-21, kPio2_3t = 8.47842766036889956997e-32;
  auto exponent = [](double v) { return int((std::bit_cast<uint64_t>(v) >> 52) & 0x7ff); };
  // Round to the nearest integer (the adding of 1.5 * 2^52 rounds in the default mode).
  const double fn = (x * kInvPio2 + 0x1.8p52) - 0x1.8p52;
  const int e = exponent(x);
  double r = x - fn * kPio2_1;
  double w = fn * kPio2_1t;
  y0 = r - w;
  // Bits lost to cancellation: take the next part of pi/2 while they eat into the 85 bits kept.
  if (e - exponent(y0) > 16) {
    double t = r;
    w = fn * kPio2_2;
    r = t - w;
    w = fn * kPio2_2t - ((t - r) - w);
    y0 = r - w;
    if (e - exponent(y0) > 49) {
      t = r;
      w = fn * kPio2_3;
      r = t - w;
      w = fn * kPio2_3t - ((t - r) - w);
      y0 = r - w;
    }
  }
  y1 = (r - y0) - w;
  return int(fn);
}

inline double VTireMath::KernelSin(double y0, double y1, bool tail) {
  constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                   S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                   S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
  const double z = y0 * y0, w = z * z;
  const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
  const double v = z * y0;
  if (!tail) return y0 + v * (S1 + z * r);
  return y0 - ((z * (0.5 * y1 - v * r) - y1) - v * S1);
}

inline double VTireMath::KernelCos(double y0, double y1) {
  constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03,
                   C3 = 2.48015872894767294178e-05, C4 = -2.75573143513906633035e-07,
                   C5 = 2.08757232129817482790e-09, C6 = -1.13596475577881948265e-11;
  const double z = y0 * y0, w = z * z;
  const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
  const double hz = 0.5 * z;
  const double u = 1.0 - hz;
  return u + (((1.0 - u) - hz) + (z * r - y0 * y1));
}

inline double VTireMath::Sin(double x) {
  const double ax = std::fabs(x);
  if (ax <= 0.7853981633974483) {  // pi/4
    if (ax < 0x1p-27) return x;
    return KernelSin(x, 0.0, false);
  }
  if (!(ax <= 0x1p19 * 1.5707963267948966)) return std::sin(x);
  double y0, y1;
  switch (ReduceHalfPi(x, y0, y1) & 3) {
    case 0:
      return KernelSin(y0, y1, true);
    case 1:
      return KernelCos(y0, y1);
    case 2:
      return -KernelSin(y0, y1, true);
    default:
      return -KernelCos(y0, y1);
  }
}

inline double VTireMath::Cos(double x) {
  const double ax = std::fabs(x);
  if (ax <= 0.7853981633974483) {
    if (ax < 0x1p-27) return 1.0;
    return KernelCos(x, 0.0);
  }
  if (!(ax <= 0x1p19 * 1.5707963267948966)) return std::cos(x);
  double y0, y1;
  switch (ReduceHalfPi(x, y0, y1) & 3) {
    case 0:
      return KernelCos(y0, y1);
    case 1:
      return -KernelSin(y0, y1, true);
    case 2:
      return -KernelCos(y0, y1);
    default:
      return KernelSin(y0, y1, true);
  }
}
