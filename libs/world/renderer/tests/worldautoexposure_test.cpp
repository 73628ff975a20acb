// The auto exposure without a display: its target, filter and luminance
// arithmetic.
#include "support/worldfixture.h"

#include <marl/dglrecorder.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldautoexposure.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(WorldAutoExposure, TargetFromLuminance) {
  WorldAutoExposure ae;
  testkit::TempDir dir(true);
  testkit::WriteFile("a.ini", "ae\n{\n  gradient=0.5\n  offset=0.25\n  min=0.4\n  max=3\n}\n");
  QInfo info("a.ini");
  struct Case {
    float lum, target;
  } cases[] = {{1.0f, 0.75f}, {0.25f, 2.25f}, {0.1f, 3.0f}, {0.005f, 3.0f}, {100.0f, 0.4f}};
  ae.LoadSettings(&info, "ae");
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ae.TargetFor(c.lum), c.target) << c.lum;
}

TEST(WorldAutoExposure, DefaultsGiveTheOffset) {
  WorldAutoExposure ae;
  testkit::TempDir dir(true);
  testkit::WriteFile("a.ini", "ae\n{\n}\n");
  QInfo info("a.ini");
  ae.LoadSettings(&info, "ae");
  EXPECT_FLOAT_EQ(ae.TargetFor(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(ae.TargetFor(0.005f), 9999.0f);
  EXPECT_FLOAT_EQ(ae.GetMinimum(), 0.4f);
  EXPECT_EQ(ae.GetTimePerSample(), 100);
}

// The filter takes one step per elapsed millisecond, at most 100 per update.
TEST(WorldAutoExposure, FilterStepsPerMillisecond) {
  WorldAutoExposure ae;
  ae.SetExposure(0);
  ae.SetTarget(1);
  ae.Adapt(10);
  EXPECT_NEAR(ae.GetExposure(), 1 - std::pow(0.95f, 10), 1e-5);
  ae.Adapt(10);  // no time passed: no step
  EXPECT_NEAR(ae.GetExposure(), 1 - std::pow(0.95f, 10), 1e-5);
  ae.Adapt(1000);  // capped at 100 steps
  EXPECT_NEAR(ae.GetExposure(), 1 - std::pow(0.95f, 110), 1e-4);
}

TEST(WorldAutoExposure, SetExposureHoldsUntilMeasured) {
  WorldAutoExposure ae;
  ae.SetExposure(2.0f);
  for (int t = 1; t < 50; t++) {
    ae.Update();  // no base: nothing measured, the target stays
    ae.Adapt(t * 3);
  }
  EXPECT_FLOAT_EQ(ae.GetExposure(), 2.0f);
  EXPECT_FLOAT_EQ(ae.GetTarget(), 2.0f);
}

TEST(WorldAutoExposure, TheRendererStartsItAtAGivenExposure) {
  // A track load hands its exposure to the renderer; the base renderer has
  // no auto exposure and ignores it.
  WorldRenderer r;
  r.SetAutoExposure(1.75f);
  EXPECT_FLOAT_EQ(r.GetAutoExposure()->GetExposure(), 1.75f);
  EXPECT_FLOAT_EQ(r.GetAutoExposure()->GetTarget(), 1.75f);
  WorldRendererBase base;
  base.SetAutoExposure(1.75f);
}

TEST(WorldAutoExposure, LuminanceLeavesOutNonFiniteValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float px[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, nan, inf, 0, 1};
  EXPECT_FLOAT_EQ(WorldAutoExposure::AverageLuminance(px, 4), (0.28f + 0.59f + 0.13f) * 0.25f);
  // A level of 2 x 1 pixels: only its two pixels count.
  float wide[8] = {1, 1, 1, 1, 0, 0, 0, 1};
  EXPECT_FLOAT_EQ(WorldAutoExposure::AverageLuminance(wide, 2), 0.5f);
  EXPECT_FLOAT_EQ(WorldAutoExposure::AverageLuminance(wide, 0), 0.0f);
}

TEST(WorldAutoExposure, CreateWithoutBaseWarns) {
  ReportCapture reports;
  WorldAutoExposure ae;
  ae.Create(nullptr, nullptr);
  EXPECT_TRUE(reports.Warned("WorldAutoExposure:Create(); passed fboBase=0 - not creating"));
  EXPECT_FLOAT_EQ(ae.Measure(), 0.0f);
}

}  // namespace
