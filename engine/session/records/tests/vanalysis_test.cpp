// The tyre-stability analysis: samples of wheel 0's load over 5000 steps to
// their standard deviation, the start answers, and a report that is written
// and opened only by the main thread's update.
#include <engine/session/vanalysis.h>
#include <engine/session/vscenecar.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

namespace {
class LoadCar : public VSceneCar {
 public:
  float GetWheelLoad(int wheel) const override { return wheel == 0 ? load : -1; }
  float load = 0;
};

std::string g_opened;
int g_opens = 0;
bool FakeOpener(const char* file) {
  g_opened = file;
  g_opens++;
  return true;
}

class VAnalysisTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  VAnalysis a;
  LoadCar car;
  void SetUp() override {
    std::filesystem::create_directories("data/dump");
    g_opened.clear();
    g_opens = 0;
    a.SetOpener(FakeOpener);
  }
};
}  // namespace

TEST_F(VAnalysisTest, AConstantLoadHasNoDeviationAndTheReportWaitsForTheMainThread) {
  car.load = 3500;
  ASSERT_EQ(a.Start(&car, 100), VAnalysis::STARTED);
  EXPECT_TRUE(a.IsRunning());
  for (int i = 0; i < VAnalysis::SAMPLES; i++) a.Step(&car);
  EXPECT_FALSE(a.IsRunning());
  EXPECT_FALSE(std::filesystem::exists("data/dump/analysis.txt"));  // the step writes nothing
  a.Update();
  EXPECT_EQ(testkit::ReadFile("data/dump/analysis.txt"),
            "Analysis results\n================\n"
            "Standard deviation of front-left tire load over the last 5000 steps: 0.000000\n");
  EXPECT_EQ(g_opened, "data/dump/analysis.txt");
  a.Update();
  EXPECT_EQ(g_opens, 1);
  a.Step(&car);  // nothing runs now
  EXPECT_EQ(a.GetCount(), VAnalysis::SAMPLES);
}

TEST_F(VAnalysisTest, ALoadSeriesGivesItsDeviation) {
  ASSERT_EQ(a.Start(&car, 0), VAnalysis::STARTED);
  for (int i = 0; i < VAnalysis::SAMPLES; i++) {
    car.load = (i % 2) ? 3000.0f : 1000.0f;
    a.Step(&car);
  }
  a.Update();
  EXPECT_EQ(testkit::ReadFile("data/dump/analysis.txt"), VAnalysis::ReportText(1000.0));
  EXPECT_EQ(VAnalysis::ReportText(1000.0).substr(34),
            "Standard deviation of front-left tire load over the last 5000 steps: 1000.000000\n");
  const float ramp[] = {1, 2, 3, 4};
  EXPECT_NEAR(VAnalysis::Deviation(ramp, 4), 1.118034, 1e-6);
}

TEST_F(VAnalysisTest, AnswersASecondStartAndAMissingCar) {
  EXPECT_EQ(a.Start(nullptr, 0), VAnalysis::NO_CAR);
  EXPECT_FALSE(a.IsRunning());
  car.load = 10;
  ASSERT_EQ(a.Start(&car, 0), VAnalysis::STARTED);
  for (int i = 0; i < 100; i++) a.Step(&car);
  EXPECT_EQ(a.Start(&car, 50), VAnalysis::ALREADY_STARTED);
  EXPECT_EQ(a.GetCount(), 100);  // the first measurement goes on
  a.Step(nullptr);               // no local car: no sample
  EXPECT_EQ(a.GetCount(), 100);
  for (int i = 100; i < VAnalysis::SAMPLES; i++) a.Step(&car);
  // Finished but not yet reported: still refused.
  EXPECT_EQ(a.Start(&car, 60), VAnalysis::ALREADY_STARTED);
  a.Update();
  EXPECT_EQ(a.Start(&car, 70), VAnalysis::STARTED);
}
