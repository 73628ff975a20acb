// Slider positions to physical values, and a coefficient back to its
// position.
#include "slidermap.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Positions run from 0 to 1000. Load is 30 per step, so 83 gives 2490; the other three are zero at
// 500, so 83 gives a slip ratio of (83 - 500) / 500 = -0.834.
TEST(SliderMap, OperatingPoint) {
  struct Case {
    int n;
    float load, slipRatio, slipAngle, camber;
  } cases[] = {
      {0, 0, -1, -100, -10},
      {83, 2490, -0.834f, -83.4f, -8.34f},
      {500, 15000, 0, 0, 0},
      {1000, 30000, 1, 100, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_FLOAT_EQ(SliderMap::Load(c.n), c.load);
    EXPECT_FLOAT_EQ(SliderMap::SlipRatio(c.n), c.slipRatio);
    EXPECT_FLOAT_EQ(SliderMap::SlipAngle(c.n), c.slipAngle);
    EXPECT_FLOAT_EQ(SliderMap::Camber(c.n), c.camber);
  }
}

// The value is minimum + span * n / 1000: position 250 of -2.5 with span 5 is -2.5 + 1.25 = -1.25,
// and the way back must give 250 again.
TEST(SliderMap, CoefficientBothWays) {
  struct Case {
    float minimum, span;
    int n;
    float value;
  } cases[] = {
      {0, 2, 0, 0}, {0, 2, 1000, 2}, {-25, 50, 500, 0}, {0, 500, 200, 100}, {-2.5f, 5, 250, -1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_FLOAT_EQ(SliderMap::Coefficient(c.n, c.minimum, c.span), c.value);
    EXPECT_EQ(SliderMap::CoefficientPosition(c.value, c.minimum, c.span), c.n);
  }
  // Truncated toward zero.
  EXPECT_EQ(SliderMap::CoefficientPosition(1.5499f, 0, 2), 774);
  // The exact position is -0.45; rounding down would give -1.
  EXPECT_EQ(SliderMap::CoefficientPosition(-0.0009f, 0, 2), 0);
  // Outside the range: beyond the ends (the slider clamps), never an
  // overflowed integer.
  EXPECT_GT(SliderMap::CoefficientPosition(1e30f, 0, 2), 1000);
  // Converting a float beyond the range of int is undefined in C++, so the limit has to come
  // before the conversion.
  EXPECT_LT(SliderMap::CoefficientPosition(-1e30f, 0, 2), 0);
  EXPECT_GT(SliderMap::CoefficientPosition(std::numeric_limits<float>::infinity(), 0, 2), 1000);
  // NaN compares false with every limit and needs a case of its own.
  EXPECT_EQ(SliderMap::CoefficientPosition(std::nanf(""), 0, 2), 0);
}

}  // namespace
