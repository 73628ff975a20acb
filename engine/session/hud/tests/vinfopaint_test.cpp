// The info message's life on the scaled real time, and the loading
// indicator's state, place and turning (without a display: nothing is
// painted).
#include <engine/session/enginehelpers.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>

#include <fstream>
#include <string>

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

// The display time lies between 0 and an hour: one outside is refused with
// a warning naming the key, and 3 s stay.
TEST_F(VInfoPaintTest, ADisplayTimeOutsideItsRangeIsRefused) {
  struct Case {
    const char* value;  // null: the key is absent
    int shown;          // ms the message stays
  } cases[] = {
      {nullptr, 3000},      {"500", 500},          {"0", 0},
      {"3600000", 3600000}, {"-1", 3000},          {"3600001", 3000},
      {"2147483647", 3000}, {"99999999999", 3000},
  };
  for (const Case& c : cases) {
    const std::string what = c.value ? c.value : "(absent)";
    std::ofstream("vorta.ini") << (c.value ? std::string("stats\n{\n  info_time=") + c.value + "\n}\n" : "");
    VManager m(1);
    m.Create();
    ReportCapture rc;
    VInfoPaint ip;
    EXPECT_EQ(rc.Warned("stats.info_time"), c.value && c.shown == 3000) << what << rc.All();
    ip.SetText("Penalty");
    g_now += uint32_t(c.shown);
    ip.Paint();
    EXPECT_STREQ(ip.GetText(), "Penalty") << what;
    g_now += 1;
    ip.Paint();
    EXPECT_STREQ(ip.GetText(), "") << what;
  }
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
