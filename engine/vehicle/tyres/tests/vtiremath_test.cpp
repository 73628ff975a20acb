// The tyre's arc tangent, sine and cosine against the C library's: within
// 1e-15 (relative) over dense grids of the arguments the tyre models give
// them and over the whole range of double, the same floats once rounded, and
// the C library's answers for the edges (zeros, infinities, NaN).
#include <engine/vehicle/vtiremath.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct Function {
  const char* name;
  double (*ours)(double);
  double (*libm)(double);
};

const Function kFunctions[] = {
    {"atan", VTireMath::Atan, [](double x) { return std::atan(x); }},
    {"sin", VTireMath::Sin, [](double x) { return std::sin(x); }},
    {"cos", VTireMath::Cos, [](double x) { return std::cos(x); }},
};

// |ours - libm| / |libm| (the plain difference where libm gives 0).
double RelativeDifference(const Function& f, double x) {
  const double a = f.ours(x), b = f.libm(x);
  if (a == b) return 0;
  return b == 0 ? std::fabs(a) : std::fabs(a - b) / std::fabs(b);
}

TEST(VTireMath, DenseGridWithinOneInTenToTheFifteen) {
  // The tyre models' arguments: slips, loads and their products lie within
  // a few hundred; 1e-4 steps over [-64, 64], with a step that is no simple
  // fraction so that every digit of the arguments varies.
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(f.name);
    double worst = 0, at = 0;
    for (double x = -64; x <= 64; x += 0.000100003) {
      const double d = RelativeDifference(f, x);
      if (d > worst) worst = d, at = x;
    }
    EXPECT_LT(worst, 1e-15) << "at " << at;
  }
}

TEST(VTireMath, WholeRangeWithinOneInTenToTheFifteen) {
  // Both signs, from 1e-300 to 1e300 in steps of a ratio of 1.001: the
  // argument reductions, the tiny and the huge arguments and the C library
  // fallback beyond the reduced range.
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(f.name);
    double worst = 0, at = 0;
    for (double m = 1e-300; m < 1e300; m *= 1.001) {
      for (double x : {m, -m}) {
        const double d = RelativeDifference(f, x);
        if (d > worst) worst = d, at = x;
      }
    }
    EXPECT_LT(worst, 1e-15) << "at " << at;
  }
}

TEST(VTireMath, FloatArgumentsRoundToTheSameFloats) {
  // What the tyre models take: a float argument, the result rounded to float.
  // Every float from -16 to 16 in steps of 2^-16 (two million arguments).
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(f.name);
    int differ = 0;
    for (int i = -(16 << 16); i <= (16 << 16); i++) {
      const double x = static_cast<double>(static_cast<float>(std::ldexp(i, -16)));
      if (static_cast<float>(f.ours(x)) != static_cast<float>(f.libm(x))) differ++;
    }
    EXPECT_EQ(differ, 0);
  }
}

TEST(VTireMath, EdgesAsTheCLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(f.name);
    for (double x : {0.0, -0.0, 1e-310, -1e-310, 0x1p-27, 1.0, 0.4375, 0.6875, 1.1875, 2.4375, 0x1p66,
                     -0x1p66, 0x1p19 * 1.5707963267948966, 1e300, -1e300, inf, -inf, nan}) {
      SCOPED_TRACE(x);
      const double a = f.ours(x), b = f.libm(x);
      if (std::isnan(b)) {
        EXPECT_TRUE(std::isnan(a));
        continue;
      }
      EXPECT_LE(RelativeDifference(f, x), 1e-15);
      EXPECT_EQ(std::signbit(a), std::signbit(b));
    }
  }
}

}  // namespace
