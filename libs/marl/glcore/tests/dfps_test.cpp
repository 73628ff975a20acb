// The frame-rate counter over a clock the test moves by hand.
#include <marl/dfps.h>
#include <tessel/qtimer.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

namespace {
uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}

class DFPS_Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5000;
    QTimer::SetClock(FakeClock);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
};
}  // namespace

TEST_F(DFPS_Clock, WindowMethodCountsFramesAndSlidesItsWindow) {
  DFPS fps(DFPS::METHOD_WINDOW);
  EXPECT_EQ(fps.GetFPS(), 0);  // nothing measured yet
  for (int i = 0; i < 30; i++) {
    g_now += 5;
    fps.Frame();
  }
  EXPECT_FLOAT_EQ(fps.GetFPS(), 200.0f);  // 30 frames in 150 ms
  EXPECT_EQ(fps.GetFrames(), 30);         // below the window nothing slides
  for (int i = 0; i < 10; i++) {
    g_now += 5;
    fps.Frame();
  }
  EXPECT_FLOAT_EQ(fps.GetFPS(), 200.0f);  // 40 frames at 200 ms, before the slide
  EXPECT_EQ(fps.GetFrames(), 20);
  fps.Frame();  // no time passed: the timer was moved back to 100 ms
  EXPECT_FLOAT_EQ(fps.GetFPS(), 210.0f);
}

TEST_F(DFPS_Clock, AskingTwiceBetweenFramesGivesTheSameRate) {
  DFPS fps(DFPS::METHOD_WINDOW);
  for (int i = 0; i < 40; i++) {
    g_now += 5;
    fps.Frame();
  }
  EXPECT_FLOAT_EQ(fps.GetFPS(), 200.0f);  // slides to 20 frames over 100 ms
  EXPECT_FLOAT_EQ(fps.GetFPS(), 200.0f);  // and nothing more
  EXPECT_EQ(fps.GetFrames(), 20);
}

TEST_F(DFPS_Clock, AverageMethodGivesTheRateOfTheMeanFrameTime) {
  DFPS fps(DFPS::METHOD_AVERAGE);
  EXPECT_EQ(fps.GetFPS(), 0);
  for (int i = 0; i < 4; i++) {
    g_now += i % 2 ? 30 : 10;  // 10, 30, 10, 30 ms
    fps.Frame();
  }
  EXPECT_FLOAT_EQ(fps.GetFPS(), 50.0f);
  fps.Reset();
  g_now += 100;
  fps.Frame();  // 100 ms since the reset joins the average
  EXPECT_FLOAT_EQ(fps.GetFPS(), 1000.0f / 36.0f);
}

TEST_F(DFPS_Clock, UnknownMethodWarnsAndAlwaysReportsZero) {
  ReportCapture reports;
  DFPS fps(7);
  EXPECT_TRUE(reports.Warned("DFPS: unknown method (7)"));
  g_now += 10;
  fps.Frame();
  EXPECT_EQ(fps.GetFPS(), 0);
}
