#include <dynel/vloadfilter.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(VLoadFilter, ZeroFrequencyPassesTheInputAtOnce) {
  VLoadFilter f(0.0f);
  for (double x : {0.5, -2.0, 1e4}) {
    EXPECT_EQ(f.Step(x, 0.001), x);
    EXPECT_EQ(f.GetOutput(), x);
    EXPECT_EQ(f.GetAcceleration(), 0.0);
  }
}

TEST(VLoadFilter, InitTakesThreePiTimesTheFrequency) {
  VLoadFilter f(10.0f);
  const float w = 9.424778f / (1.0f / 10.0f);
  EXPECT_EQ(f.GetFrequency(), 10.0);
  EXPECT_DOUBLE_EQ(f.GetOmega(), double(w));
  EXPECT_NEAR(f.GetOmega(), 3 * M_PI * 10, 1e-4);
  EXPECT_EQ(f.GetOutput(), 0.0);
  EXPECT_EQ(f.GetPosition(), 0.0);
  EXPECT_EQ(f.GetVelocity(), 0.0);
}

// The explicit steps, written out, with the output one step behind the
// position.
TEST(VLoadFilter, StepsExplicitlyWithTheOutputOneStepBehind) {
  VLoadFilter f(20.0f);
  const double w = f.GetOmega(), dt = 0.001;
  double pos = 0, vel = 0;
  for (int k = 0; k < 200; k++) {
    const double x = k < 100 ? 1.0 : -0.5;
    const double acc = (x - pos) * w * w - 2 * w * vel;
    const double out = pos;
    pos += vel * dt;
    vel += acc * dt;
    EXPECT_NEAR(f.Step(x, dt), out, 1e-12) << k;
    EXPECT_NEAR(f.GetPosition(), pos, 1e-12) << k;
  }
}

// A step reaches the output a step late, then rises to it monotonically.
TEST(VLoadFilter, StepRisesLateAndWithoutOvershoot) {
  for (float hz : {1.0f, 20.0f, 100.0f}) {
    VLoadFilter f(hz);
    EXPECT_EQ(f.Step(1.0, 0.001), 0.0) << hz;
    double last = 0;
    for (int k = 1; k < 5000; k++) {
      const double out = f.Step(1.0, 0.001);
      ASSERT_GE(out, last) << hz << " Hz, step " << k;
      ASSERT_LE(out, 1.0) << hz << " Hz, step " << k;
      last = out;
    }
    EXPECT_NEAR(last, 1.0, 1e-3) << hz;
  }
}

// Frequencies too high for the step, or absurd ones, give a finite load that
// settles without overshoot; non-positive or non-numbers switch the filter
// off.
TEST(VLoadFilter, NoFrequencyMakesTheLoadNonFinite) {
  const float cases[] = {150.0f, 250.0f, 1000.0f, 1e30f, std::numeric_limits<float>::infinity()};
  for (float hz : cases) {
    VLoadFilter f(hz);
    double last = 0;
    for (int k = 0; k < 200; k++) {
      const double out = f.Step(3000.0, 0.001);
      ASSERT_TRUE(std::isfinite(out)) << hz << " Hz, step " << k;
      ASSERT_GE(out, last) << hz << " Hz, step " << k;
      ASSERT_LE(out, 3000.0) << hz << " Hz, step " << k;
      last = out;
    }
    EXPECT_NEAR(last, 3000.0, 1e-6) << hz;
  }
  for (float hz : {-5.0f, std::numeric_limits<float>::quiet_NaN()}) {
    VLoadFilter f(hz);
    EXPECT_EQ(f.Step(42.0, 0.001), 42.0) << hz;
  }
}
