/*
 * Checks the numeric helpers against hand-worked values, including the results at ties and at
 * crossed bounds.
 */
#include <dynel/tustinmath.h>

#include <cmath>

#include <gtest/gtest.h>

TEST(TustinMath, Helpers) {
  EXPECT_EQ(TustinAbs(-2.5), 2.5);
  EXPECT_EQ(TustinAbs(3.0), 3.0);
  double a = 1, b = 2;
  TustinSwap(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(TustinMax(-1, 4), 4);
  EXPECT_EQ(TustinMax(4, -1), 4);
  EXPECT_EQ(TustinSign(-0.1), -1);
  // Zero counts as positive, so the result here is 1, not 0.
  EXPECT_EQ(TustinSign(0.0), 1);
  EXPECT_EQ(TustinSign(7), 1);
  double m = 5;
  TustinMinInPlace(m, 3);
  EXPECT_EQ(m, 3);
  TustinMinInPlace(m, 9);
  EXPECT_EQ(m, 3);
  EXPECT_DOUBLE_EQ(TustinCriticalDamping(240000, 10, 1), 2 * std::sqrt(2400000.0));
  // Twice the third argument times the root of the first two multiplied: 2 * 0.5 * sqrt(100 * 4) =
  // 20.
  EXPECT_DOUBLE_EQ(TustinCriticalDamping(100, 4, 0.5), 20);
}

TEST(TustinMath, BetweenIsStrict) {
  struct {
    int low, value, high;
    bool want;
  } const cases[] = {
      {0, 1, 2, true}, {0, 0, 2, false}, {0, 2, 2, false}, {0, 3, 2, false}, {-5, -4, 5, true}};
  for (const auto& c : cases)
    EXPECT_EQ(TustinBetween(c.low, c.value, c.high), c.want) << c.low << " " << c.value << " " << c.high;
}

TEST(TustinMath, ClampAppliesTheLowerBoundFirst) {
  // With low above high the upper bound wins: 0.5 is raised to 2, then cut to 1.
  struct {
    double v, low, high, want;
  } const cases[] = {{0.5, 0, 1, 0.5}, {-1, 0, 1, 0}, {2, 0, 1, 1}, {0.5, 2, 1, 1}, {3, 2, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(TustinClamp(c.v, c.low, c.high), c.want) << c.v;
}

TEST(TustinMath, RepeatedSquareRaisesToPowerOfTwoToTheN) {
  EXPECT_EQ(TustinRepeatedSquare(3, 0), 3);
  EXPECT_EQ(TustinRepeatedSquare(3, 2), 81);
  // Eight squarings give the 256th power; rounding may differ from std::pow, hence the tolerance.
  EXPECT_NEAR(TustinRepeatedSquare(0.99, 8), std::pow(0.99, 256), 1e-14);
  EXPECT_EQ(TustinRepeatedSquare(-2, 1), 4);
}
