// The sample installation's cars: the tyre viewer's sample (data/cars/tyres),
// whose every wheel loads its tyre variant from the car file (two through
// the property file) without sign warnings and gives road-tyre forces; and
// the sample car that is driven, with one tyre on all four wheels.
#include <engine/vehicle/vtiremodel.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>

#include <testkit/files.h>
#include <testkit/reportcapture.h>

namespace {

const std::string kCarFolder = VT_SOURCE_DIR "/data/cars/tyres";

TEST(VTireModel_SampleCar, EveryWheelLoadsItsVariantQuietly) {
  std::string tirBefore = testkit::ReadFile(kCarFolder + "/sample.tir");
  ASSERT_FALSE(tirBefore.empty());
  ReportCapture reports;
  QInfo info((kCarFolder + "/car.ini").c_str(), 0);
  ASSERT_TRUE(info.FileExists());

  const int models[4] = {VTireModel::MODEL_PACEJKA89, VTireModel::MODEL_MF52, VTireModel::MODEL_PACEJKA2006,
                         VTireModel::MODEL_MF61};
  for (int w = 0; w < 4; w++) {
    SCOPED_TRACE(w);
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "wheel%d.pacejka", w);
    VTireModel t;
    t.Load(&info, prefix);
    EXPECT_EQ(t.model, models[w]);
    if (w != 0) {
      EXPECT_FLOAT_EQ(t.r0, 0.3135f);
      EXPECT_FLOAT_EQ(t.fz0, 4000.0f);
    }
    // A road tyre at 4 kN: about 1 g of grip both ways, positive stiffnesses.
    t.load = 4.0f;
    t.camber = 0.0f;
    t.slipAngle = 0.0f;
    t.slipRatio = 10.0f;
    t.Calculate();
    EXPECT_GT(t.fx / 4000.0f, 0.9f);
    EXPECT_LT(t.fx / 4000.0f, 1.3f);
    EXPECT_GT(t.longStiffness, 0.0f);
    t.slipRatio = 0.0f;
    t.slipAngle = 8.0f;
    t.Calculate();
    EXPECT_GT(std::fabs(t.fy) / 4000.0f, 0.8f);
    EXPECT_LT(std::fabs(t.fy) / 4000.0f, 1.3f);
    EXPECT_NE(t.latStiffness, 0.0f);
  }
  for (const std::string& w : reports.Warnings()) ADD_FAILURE() << w;
  EXPECT_EQ(testkit::ReadFile(kCarFolder + "/sample.tir"), tirBefore);
}

// Every tyre of the tyre sample pushes with its slip ratio and against its
// slip angle (the model's own axes: fy has the sign of the slip angle it is
// given) from a tenth of its rated load up to five times it, as a landing
// or a kerb may load it, at slips from the linear range to a spinning or
// sliding tyre. The Pacejka 2006 wheel used to reverse its driving force
// from three times its rated load up (its curvature factor was unlimited).
TEST(VTireModel_SampleCar, EveryWheelPushesWithTheSlipUpToFiveTimesItsLoad) {
  ReportCapture quiet;
  QInfo info((kCarFolder + "/car.ini").c_str(), 0);
  ASSERT_TRUE(info.FileExists());
  const float loads[] = {0.4f, 1.0f, 2.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f};  // kN; rated 4 kN
  const float slipRatios[] = {2.0f, 10.0f, 30.0f, 60.0f, 100.0f, 150.0f};     // percent
  const float slipAngles[] = {1.0f, 4.0f, 10.0f, 30.0f, 60.0f};               // degrees
  for (int w = 0; w < 4; w++) {
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "wheel%d.pacejka", w);
    VTireModel t;
    t.Load(&info, prefix);
    SCOPED_TRACE(t.GetModelName());
    for (float load : loads) {
      t.load = load;
      t.camber = 0.0f;
      for (float sign : {1.0f, -1.0f}) {
        for (float sr : slipRatios) {
          t.slipAngle = 0.0f;
          t.slipRatio = sign * sr;
          t.Calculate();
          EXPECT_GT(t.fx * sign, 0.02f * load * 1000) << load << " kN, slip ratio " << t.slipRatio << " %";
        }
        for (float sa : slipAngles) {
          t.slipRatio = 0.0f;
          t.slipAngle = sign * sa;
          t.Calculate();
          EXPECT_GT(t.fy * sign, 0.02f * load * 1000) << load << " kN, slip angle " << t.slipAngle << " deg";
        }
      }
    }
  }
}

// The car users drive carries the same tyre on every wheel: four different
// tyre models give four different grips, and the car spins when braked.
TEST(VTireModel_SampleCar, DrivenSampleCarHasOneTyreAllRound) {
  ReportCapture quiet;
  QInfo info(VT_SOURCE_DIR "/data/cars/sample/car.ini", 0);
  ASSERT_TRUE(info.FileExists());
  VTireModel first;
  first.Load(&info, "wheel0.pacejka");
  for (int w = 1; w < 4; w++) {
    SCOPED_TRACE(w);
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "wheel%d.pacejka", w);
    VTireModel t;
    t.Load(&info, prefix);
    EXPECT_EQ(t.model, first.model);
    for (float sa : {-8.0f, -2.0f, 1.0f, 6.0f})
      for (float sr : {-100.0f, -10.0f, 0.0f, 5.0f}) {
        for (VTireModel* m : {&first, &t}) {
          m->load = 3.0f;
          m->camber = 0;
          m->slipAngle = sa;
          m->slipRatio = sr;
          m->Calculate();
        }
        EXPECT_EQ(t.fx, first.fx) << sa << " deg, " << sr << " %";
        EXPECT_EQ(t.fy, first.fy) << sa << " deg, " << sr << " %";
      }
  }
}

}  // namespace
