// The delayed-send simulator's timing and capacity with an injected clock
// (the client is not connected, so nothing leaves the process).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnclient.h>
#include <wirra/qninternetsimulator.h>
#include <wirra/qnmessage.h>

#include <testkit/reportcapture.h>

namespace {

struct FakeClock {
  int32_t now = 1000;
  static int32_t Read(void* self) { return static_cast<FakeClock*>(self)->now; }
};

TEST(QNInternetSimulator, HeldMessageLeavesBetween300And399MsLater) {
  // Over many seeds: never before 300 ms, always by the first update after
  // 399 ms.
  for (uint32_t seed = 1; seed <= 50; seed++) {
    QNInternetSimulator sim;
    FakeClock clock;
    sim.SetClock(FakeClock::Read, &clock);
    sim.Seed(seed);
    QNClient client;
    QNMessage m;
    m.Reset(true);
    ASSERT_TRUE(sim.Store(&m, &client));
    int released = -1;
    for (int t = 0; t <= 400 && released < 0; t++) {
      clock.now = 1000 + t;
      sim.Update();
      if (sim.GetHeldCount() == 0) released = t;
    }
    EXPECT_GT(released, 300) << seed;  // release time below now, so strictly later than 300
    EXPECT_LE(released, 400) << seed;
  }
}

TEST(QNInternetSimulator, FullSimulatorSendsTheNextMessageAtOnceWithAWarning) {
  QNInternetSimulator sim;
  FakeClock clock;
  sim.SetClock(FakeClock::Read, &clock);
  QNClient client;
  QNMessage m;
  m.Reset(true);
  for (int i = 0; i < QNInternetSimulator::MAX_SLOTS; i++) ASSERT_TRUE(sim.Store(&m, &client));
  EXPECT_EQ(sim.GetHeldCount(), QNInternetSimulator::MAX_SLOTS);
  ReportCapture reports;
  // Sent at once; the client is not connected, so that send fails honestly.
  EXPECT_FALSE(sim.Store(&m, &client));
  EXPECT_TRUE(reports.Reported("QNInternetSimulator:Store(); no room, sending now"));
  EXPECT_EQ(sim.GetHeldCount(), QNInternetSimulator::MAX_SLOTS);
  sim.Flush();
  EXPECT_EQ(sim.GetHeldCount(), 0);
}

TEST(QNInternetSimulator, DestroyingWithHeldMessagesWarnsWithTheCount) {
  ReportCapture reports;
  QNClient client;
  {
    QNInternetSimulator sim;
    QNMessage m;
    m.Reset(true);
    sim.Store(&m, &client);
    sim.Store(&m, &client);
  }
  EXPECT_TRUE(reports.Reported("QNInternetSimulator; still 2 packets stored in cache"));
}

TEST(QNInternetSimulator, SettingsCanEnableButNeverDisable) {
  testkit::TempDir dir;
  std::string on = dir.file("on.ini"), off = dir.file("off.ini");
  testkit::WriteFile(on, "dev\n{\n  internet_simulator\n  {\n    enable=1\n  }\n}\n");
  testkit::WriteFile(off, "dev\n{\n}\n");
  QInfo infoOn(on.c_str()), infoOff(off.c_str());
  QNInternetSimulator sim;
  EXPECT_FALSE(sim.IsEnabled());
  sim.LoadSettings(&infoOff, "dev.internet_simulator");
  EXPECT_FALSE(sim.IsEnabled());
  sim.LoadSettings(&infoOn, "dev.internet_simulator");
  EXPECT_TRUE(sim.IsEnabled());
  sim.LoadSettings(&infoOff, "dev.internet_simulator");
  EXPECT_TRUE(sim.IsEnabled());
}

}  // namespace
