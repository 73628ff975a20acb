// The simulation clock and the simulated-time stopwatch, on an injected
// millisecond clock (no sleeping).
#include <engine/session/vmanager.h>
#include <engine/session/vsimtimer.h>
#include <engine/session/vtime.h>

#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qfile.h>
#include <tessel/qtimer.h>

namespace {
uint32_t g_timeNow = 1000;
uint32_t FakeClock() {
  return g_timeNow;
}

class VTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_timeNow = 1000;
    QTimer::SetClock(FakeClock);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
};
}  // namespace

TEST_F(VTimeTest, SpanIsFixedAtOneMillisecond) {
  VTime t;
  const struct {
    int span;
    bool reported;
  } cases[] = {{1, false}, {0, true}, {10, true}};
  for (const auto& c : cases) {
    ReportCapture rc;
    t.SetSpan(c.span);
    EXPECT_EQ(rc.Reported("VTime:SetSpan(); Vorta is compiled using VV_FIXED_1000HZ, can only use 1 ms/step"),
              c.reported);
    EXPECT_EQ(t.GetSpanMS(), 1);
    EXPECT_FLOAT_EQ(t.GetSpan(), 0.001f);
  }
}

TEST_F(VTimeTest, RealTimeRunsOnlyWhileStartedAndScaleChangesWithoutAJump) {
  VTime t;
  EXPECT_FALSE(t.IsRunning());
  g_timeNow += 500;
  EXPECT_EQ(t.GetRealTime(), 0);
  t.Start();
  g_timeNow += 1000;
  EXPECT_EQ(t.GetRealTime(), 1000);
  t.SetRealTimeScale(2.0f);
  EXPECT_EQ(t.GetRealTime(), 1000);
  g_timeNow += 100;
  EXPECT_EQ(t.GetRealTime(), 1200);
  t.Stop();
  g_timeNow += 100;
  EXPECT_EQ(t.GetRealTime(), 1200);
}

TEST_F(VTimeTest, TooLowScaleIsRefused) {
  VTime t;
  for (float s : {0.0f, 0.000001f}) {
    ReportCapture rc;
    t.SetRealTimeScale(s);
    EXPECT_TRUE(rc.Reported("scale too low"));
    EXPECT_FLOAT_EQ(t.GetRealTimeScale(), 1.0f);
    EXPECT_FALSE(t.IsRunning());
  }
  t.SetRealTimeScale(1.0f);  // starts the timer, as start-up relies on
  EXPECT_TRUE(t.IsRunning());
}

// A scale that is no number (from the main tree or the console), or one
// that would run the scaled milliseconds out of the int range, changes
// nothing; a long run at the highest scale stops at the range's end.
TEST_F(VTimeTest, ScaleThatIsNoNumberOrTooHighIsRefused) {
  VTime t;
  for (float s : {std::nanf(""), INFINITY, 1001.0f, 1e30f}) {
    ReportCapture rc;
    t.SetRealTimeScale(s);
    EXPECT_TRUE(rc.Reported("scale out of range (at most 1000)")) << s;
    EXPECT_FLOAT_EQ(t.GetRealTimeScale(), 1.0f);
    EXPECT_FALSE(t.IsRunning());
  }
  t.SetRealTimeScale(1000.0f);
  g_timeNow += 1000;
  EXPECT_EQ(t.GetRealTime(), 1000000);
  g_timeNow += 3000000;
  EXPECT_EQ(t.GetRealTime(), INT_MAX);
  t.SetRealTimeScale(0.00002f);  // the re-based timer stays in range too
  EXPECT_FLOAT_EQ(t.GetRealTimeScale(), 0.00002f);
}

TEST_F(VTimeTest, SimTimeStepsResetsAndSurvivesSaveAndLoad) {
  testkit::TempDir dir(true);
  VTime t;
  for (int i = 0; i < 1234; i++) t.AddSimTime(1);
  t.SetLastSimTime(1200);
  EXPECT_EQ(t.GetSimTime(), 1234);
  {
    QFile f("clock.bin", QFile::WRITE);
    EXPECT_TRUE(t.Save(&f));
  }
  VTime u;
  u.Start();
  {
    QFile f("clock.bin");
    EXPECT_TRUE(u.Load(&f));
  }
  EXPECT_EQ(u.GetSimTime(), 1234);
  EXPECT_EQ(u.GetLastSimTime(), 1200);
  EXPECT_TRUE(u.IsRunning());
  EXPECT_EQ(u.GetRealTime(), 1234);  // catches up from the loaded time
  u.Reset();
  EXPECT_EQ(u.GetSimTime(), 0);
  EXPECT_FALSE(u.IsRunning());
}

TEST_F(VTimeTest, SimTimerMeasuresSimulatedTime) {
  testkit::TempDir dir(true);
  VManager m(1);
  m.Create();
  VTime* t = m.GetTime();
  VSimTimer st;
  t->AddSimTime(100);
  st.Start();
  t->AddSimTime(50);
  st.Start();  // a second start keeps the first
  EXPECT_EQ(st.GetElapsed(), 50);
  st.Stop();
  t->AddSimTime(50);
  EXPECT_EQ(st.GetElapsed(), 50);
}

// The computer drivers' period, their controllers' time step too, lies
// between 1 ms and a minute: one outside is refused with a warning naming
// the key, and 10 ms stays.
TEST_F(VTimeTest, AIPeriodOutsideItsRangeIsRefused) {
  struct Case {
    const char* value;  // null: the key is absent
    int period;
    bool warned;
  } cases[] = {
      {nullptr, 10, false},    {"1", 1, false},          {"50", 50, false},
      {"60000", 60000, false}, {"0", 10, true},          {"-10", 10, true},
      {"60001", 10, true},     {"2147483647", 10, true}, {"99999999999", 10, true},
  };
  for (const Case& c : cases) {
    testkit::TempDir dir(true);
    testkit::WriteFile("vorta.ini",
                       c.value ? std::string("ai\n{\n  time_per_update=") + c.value + "\n}\n" : "");
    VManager m(1);
    ReportCapture rc;
    VTime t;
    EXPECT_EQ(t.GetAIPeriod(), c.period) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(rc.Warned("ai.time_per_update"), c.warned) << rc.All();
  }
}
