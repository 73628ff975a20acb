#include <dynel/vrelaxationfilter.h>

#include <gtest/gtest.h>

TEST(VRelaxationFilter, StartsAtZeroAndRelaxesTowardsTheTarget) {
  VRelaxationFilter f(50.0f);
  EXPECT_EQ(f.GetValue(), 0.0f);
  EXPECT_EQ(f.GetRate(), 50.0f);
  f.Step(2.0f, 0.001f);  // 2 * 0.05
  EXPECT_FLOAT_EQ(f.GetValue(), 0.1f);
  f.Step(2.0f, 0.001f);  // + 1.9 * 0.05
  EXPECT_FLOAT_EQ(f.GetValue(), 0.195f);
  for (int k = 0; k < 1000; k++) f.Step(2.0f, 0.001f);
  EXPECT_NEAR(f.GetValue(), 2.0f, 1e-5);
}

// A step longer than the relaxation time lands on the target instead of past
// it (a factor dt rate above 2 would grow without bound).
TEST(VRelaxationFilter, LongStepsStopAtTheTarget) {
  VRelaxationFilter f(5000.0f);
  for (int k = 0; k < 100; k++) {
    f.Step(k % 2 ? -1.0f : 1.0f, 0.001f);
    ASSERT_EQ(f.GetValue(), k % 2 ? -1.0f : 1.0f) << k;
  }
}
