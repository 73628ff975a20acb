// The info message's life on the scaled real time, and the loading
// indicator's state, place and turning (without a display: nothing is
// painted).
#include <engine/session/enginehelpers.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>

#include <fstream>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

namespace {
uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}
class VInfoPaintTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  void SetUp() override {
    g_now = 10000;
    QTimer::SetClock(FakeClock);
  }
  void TearDown() override {
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }
};
}  // namespace

TEST_F(VInfoPaintTest, MessageExpiresAfterItsDisplayTime) {
  std::ofstream("vorta.ini") << "stats\n{\n  info_time=3000\n}\n";
  VManager m(1);
  m.Create();
  ReportCapture rc;
  VInfoPaint ip;
  EXPECT_TRUE(rc.Reported("VInfoPaint(); can't open font (data/fonts/realvirtue40)"));
  EXPECT_EQ(ip.GetPosition().y, 130);
  ip.SetText("Penalty");
  g_now += 2000;
  ip.Paint();
  EXPECT_STREQ(ip.GetText(), "Penalty");
  ip.SetText("Penalty again");  // restarts the display time
  g_now += 2000;
  ip.Paint();
  EXPECT_STREQ(ip.GetText(), "Penalty again");
  g_now += 1001;
  ip.Paint();
  EXPECT_STREQ(ip.GetText(), "");
  ip.SetText("x");
  ip.ClearText();
  EXPECT_STREQ(ip.GetText(), "");
}

TEST_F(VInfoPaintTest, ScaledRealTimeShortensTheMessage) {
  std::ofstream("vorta.ini") << "stats\n{\n  info_time=3000\n  info_pos=100 50 0 0\n}\n";
  VManager m(1);
  m.Create();
  m.GetTime()->SetRealTimeScale(2.0f);
  VInfoPaint ip;
  EXPECT_EQ(ip.GetPosition().x, 100);
  EXPECT_EQ(ip.GetPosition().y, 50);
  ip.SetText("Fast");
  g_now += 1600;  // 3200 ms of scaled real time
  ip.Paint();
  EXPECT_STREQ(ip.GetText(), "");
}

TEST_F(VInfoPaintTest, LoadingIndicatorTurnsEvery250Ms) {
  std::ofstream("vorta.ini") << "resolution\n{\n  monitors=2\n}\n";
  SetScreenScaleWindow(1600, 600);
  VManager m(1);
  VLoadingIndicator li;
  EXPECT_TRUE(li.IsEnabled());
  EXPECT_EQ(li.GetState(), VLoadingIndicator::OFF);
  EXPECT_EQ(li.GetPosition().wid, 100);
  const struct { int advance, step; } steps[] = {{0, 0}, {249, 0}, {1, 1}, {250, 2}, {1500, 0}};
  for (const auto& s : steps) {
    g_now += uint32_t(s.advance);
    EXPECT_EQ(li.GetRotationStep(), s.step);
  }
  g_now += 61000;  // after a minute the stopwatch restarts
  EXPECT_EQ(li.GetRotationStep(), 0);
  QRect r;
  li.GetScreenRect(600, &r);
  EXPECT_EQ(r.wid, 100);  // per monitor
  EXPECT_EQ(r.hgt, 100);
  EXPECT_EQ(r.y, 600);
  li.SetState(VLoadingIndicator::BUSY);
  li.Paint();  // no window: nothing painted, nothing broken
}
