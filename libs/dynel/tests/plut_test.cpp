// The look-up table (interpolation, clamping at both ends, curve sampling)
// and the moving average.
#include <dynel/pfiltermovingaverage.h>
#include <dynel/plut.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qcurve.h>

TEST(PLut, InterpolatesAndClampsAtBothEnds) {
  PLut lut(5);
  for (int i = 0; i < 5; i++) lut.SetValue(i, float(i * i));
  lut.SetRange(0, 4);
  const struct {
    float x, want;
  } cases[] = {{2, 4}, {2.5f, 6.5f}, {10, 16}, {-3, 0}, {-0.5f, 0}, {4, 16}, {0, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(lut.GetValue(c.x), c.want) << c.x;
}

TEST(PLut, TooFewValuesAndBadIndexAreReported) {
  ReportCapture rc;
  PLut lut(1);
  EXPECT_EQ(lut.GetCount(), 2);
  lut.SetValue(5, 1);
  EXPECT_TRUE(rc.Reported("PLut: must have at least 2 values"));
  EXPECT_TRUE(rc.Reported("PLut:SetValue(5,1.00); out of range (max=2)"));
}

TEST(PLut, ZeroRangeGivesFirstValue) {
  PLut lut(3);
  lut.SetValue(0, 7);
  lut.SetValue(2, 9);
  EXPECT_FLOAT_EQ(lut.GetValue(100), 7);
}

TEST(PFilterMovingAverage, AveragesTheLastSamples) {
  PFilterMovingAverage f(5);
  EXPECT_FLOAT_EQ(f.GetAverage(), 0);
  for (int i = 1; i <= 7; i++) f.AddSample(float(i));
  EXPECT_FLOAT_EQ(f.GetAverage(), (3 + 4 + 5 + 6 + 7) / 5.0f);
  ReportCapture rc;
  PFilterMovingAverage z(0);
  EXPECT_EQ(z.AddSample(3), 1);
  EXPECT_TRUE(rc.Reported("PFilterMovingAverage: maxSample must be >0"));
}
