// What a wheel shows, as numbers: the skid-mark band, brake heat with a bad
// maximum temperature, thrown material both ways, spray when reversing.
#include <engine/vehicle/vwheeleffects.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Mark picks the action from the intensity, whether a strip is already held and whether the
// surface allows marks. Both limits are exclusive: with a strip held, 0.1 and 0.02 still give
// MARK_KEEP, while 0.019 ends it. Ending ignores the surface flag, but needs a strip to end.
TEST(VWheelEffects, SkidMarksStartAboveOneTenthAndEndBelowTwoHundredths) {
  struct Case {
    float b;
    bool hasStrip, allows;
    VWheelEffects::MarkAction action;
  } cases[] = {
      {0.11f, false, true, VWheelEffects::MARK_LAY},   {0.11f, true, true, VWheelEffects::MARK_LAY},
      {0.11f, false, false, VWheelEffects::MARK_KEEP}, {0.05f, true, true, VWheelEffects::MARK_KEEP},
      {0.05f, false, true, VWheelEffects::MARK_KEEP},  {0.1f, true, true, VWheelEffects::MARK_KEEP},
      {0.02f, true, true, VWheelEffects::MARK_KEEP},   {0.019f, true, true, VWheelEffects::MARK_END_STRIP},
      {0.0f, false, true, VWheelEffects::MARK_KEEP},   {0.0f, true, false, VWheelEffects::MARK_END_STRIP},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VWheelEffects::Mark(c.b, c.hasStrip, c.allows), c.action)
        << c.b << " " << c.hasStrip << " " << c.allows;
}

TEST(VWheelEffects, HeatWithABadMaximumTemperatureIsZero) {
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(20, 20, 620), 0);
  // Heat is the fraction of the way from ambient to maximum: (320 - 20) / (620 - 20) = 0.5.
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(320, 20, 620), 0.5f);
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(620, 20, 620), 1);
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(300, 20, 20), 0);   // maximum = ambient
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(300, 20, -50), 0);  // maximum below ambient
  // A plain quotient would be NaN here and fail the comparison, so this input needs its own
  // handling.
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(300, 20, std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_FLOAT_EQ(VWheelEffects::Heat(300, 20, std::numeric_limits<float>::infinity()), 0);
}

TEST(VWheelEffects, ThrownMaterialIsLimitedBothWays) {
  float c = 0;
  EXPECT_FALSE(VWheelEffects::Throw(0.5f, 0.3f, 0.0f, &c));  // 0.15: not above
  // Tread speed less ground speed: 10 x 0.3 - 1 = 2, inside the limit of 3 either way.
  ASSERT_TRUE(VWheelEffects::Throw(10, 0.3f, 1, &c));
  EXPECT_FLOAT_EQ(c, 2);
  ASSERT_TRUE(VWheelEffects::Throw(100, 0.3f, 0, &c));
  EXPECT_FLOAT_EQ(c, 3);
  ASSERT_TRUE(VWheelEffects::Throw(-100, 0.3f, 0, &c));
  EXPECT_FLOAT_EQ(c, -3);
  // 0 x 0.3 - 50 = -50, cut to -3. c already holds -3 from the call before, so the returned true
  // matters too.
  ASSERT_TRUE(VWheelEffects::Throw(0, 0.3f, 50, &c));  // locked wheel sliding on
  EXPECT_FLOAT_EQ(c, -3);
}

TEST(VWheelEffects, SprayWhenReversingHasAPositiveSize) {
  float rise = 0, size = 0;
  EXPECT_FALSE(VWheelEffects::Spray(1, &rise, &size));  // d = 0.05: not above
  // d = 10 x 0.05 = 0.5 is the size, and the rise is 3 x d.
  ASSERT_TRUE(VWheelEffects::Spray(10, &rise, &size));
  EXPECT_FLOAT_EQ(size, 0.5f);
  EXPECT_FLOAT_EQ(rise, 1.5f);
  ASSERT_TRUE(VWheelEffects::Spray(-10, &rise, &size));
  EXPECT_FLOAT_EQ(size, 0.5f);
  EXPECT_FLOAT_EQ(rise, 1.5f);
  // d = 60 x 0.05 = 3 is cut to 1, which also caps the rise at 3.
  ASSERT_TRUE(VWheelEffects::Spray(60, &rise, &size));
  EXPECT_FLOAT_EQ(size, 1);
  EXPECT_FLOAT_EQ(rise, 3);
}
