// The profiler: sections charged between switches, one-second periods,
// stack limits, the switch-off.
#include <engine/session/vprofile.h>

#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qtimer.h>

namespace {
// Drives the profiler on a hand-set clock and checks how elapsed milliseconds are charged to
// sections. Each Push, Pop or Switch charges the time since the last one to the section that was
// current. Stack errors are reported as debug messages, which this helper searches for a piece of
// text.
bool Debugged(const ReportCapture& rc, const std::string& text) {
  for (const std::string& d : rc.Debug())
    if (d.find(text) != std::string::npos) return true;
  return false;
}
uint32_t g_profileNow = 0;
uint32_t ProfileClock() {
  return g_profileNow;
}
class VProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_profileNow = 5000;
    QTimer::SetClock(ProfileClock);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
};
}  // namespace

TEST_F(VProfileTest, ChargesTimeToTheCurrentSection) {
  VProfile p;
  g_profileNow += 100;
  // The 100 ms so far go to the idle section, which is current from construction on.
  p.Push(0);
  g_profileNow += 250;
  p.Pop();
  EXPECT_EQ(p.GetTime(0), 250);
  EXPECT_EQ(p.GetTime(VProfile::SECTION_IDLE), 100);
  EXPECT_EQ(p.GetCurrent(), VProfile::SECTION_IDLE);
  // 250 of 350 ms, about 71.4 percent.
  EXPECT_FLOAT_EQ(p.GetPercentage(0), 250.0f * 100 / 350);
}

TEST_F(VProfileTest, ANewPeriodStartsAfterOneSecond) {
  VProfile p;
  g_profileNow += 500;
  p.Switch(1);
  EXPECT_EQ(p.GetTime(VProfile::SECTION_IDLE), 500);
  g_profileNow += 700;  // 1200 ms into the period
  p.Switch(2);
  // The switch at 1200 ms starts a new period, so the 700 ms of section 1 are cleared along with
  // the rest.
  for (int s = 0; s < VProfile::MAX_SECTION; s++) EXPECT_EQ(p.GetTime(s), 0) << s;
  // With no time in the period the percentage is 0, not a division by zero.
  EXPECT_FLOAT_EQ(p.GetPercentage(1), 0);
}

TEST_F(VProfileTest, StackLimitsAndDisabledProfilerAreReported) {
  VProfile p;
  ReportCapture rc;
  for (int i = 0; i < VProfile::MAX_STACK; i++) p.Push(i % 14);
  EXPECT_FALSE(Debugged(rc, "overflow"));
  p.Push(3);
  EXPECT_TRUE(Debugged(rc, "VProfile:Push(3); stack overflow"));
  EXPECT_EQ(p.GetDepth(), VProfile::MAX_STACK);
  // The refused push took no place, so MAX_STACK pops empty the stack and one more underflows.
  for (int i = 0; i < VProfile::MAX_STACK; i++) p.Pop();
  p.Pop();
  EXPECT_TRUE(Debugged(rc, "VProfile:Pop(); stack underflow"));
  p.Enable(false);
  g_profileNow += 10;
  p.Push(0);
  // A disabled profiler ignores the push: neither the depth nor the section changes.
  EXPECT_EQ(p.GetDepth(), 0);
  EXPECT_EQ(p.GetCurrent(), VProfile::SECTION_IDLE);
}
