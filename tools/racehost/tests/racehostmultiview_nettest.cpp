// The race host's multi-screen slave joining a race that already runs: the
// master (a link with a test scene) sends the race settings and START right
// behind its ACCEPT, and the slave keeps them.
#include <racehost/racehostmultiview.h>

#include <engine/session/vmanager.h>
#include <gtest/gtest.h>
#include <platform/os_clock.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnet.h>
#include <wirra/qnmessage.h>
#include <wirra/qnserver.h>

#include <string>

#include "support/freeport.h"

namespace {

// A master whose race runs, without cars.
class LateSlaveScene : public VMultiviewScene {
 public:
  void Print(const char*) override {}
  int GetRealTime() const override { return 0; }
  bool IsRaceRunning() const override { return true; }
  // Past zero, in keeping with a race that is already under way when the slave arrives.
  int GetSimTime() const override { return 100; }
  bool GetCamera(VMultiviewCamera* out) const override {
    *out = VMultiviewCamera();
    return true;
  }
  // With no cars, the two empty car methods below have nothing to fill in.
  int GetCarCount() const override { return 0; }
  void GetCarState(int, VMultiviewCar*) const override {}
  void GetNewCar(int, VMultiviewNewCar*) const override {}
  bool WriteSharedVariables(QNMessage* msg) override { return msg->AddInt(0); }
};

}  // namespace

// Master and slave share one process and one thread, so the test has to give each its turn for the
// handshake to advance.
TEST(RaceHostMultiview, LateSlaveKeepsTheRaceSettingsAndStart) {
  qnInit();
  testkit::TempDir dir(true);
  const int port = FreeUdpPort();
  // The slave's side of the settings, written before its manager is created. It names no race
  // values, so the laps and time checked at the end must have come over the link.
  testkit::WriteFile("vorta.ini", "multiview\n{\n  master=127.0.0.1\n  port=" + std::to_string(port) +
                                      "\n  key=shared-secret\n}\n");
  // The master's settings are kept apart from vorta.ini, with the same port and key as the
  // slave's.
  QInfo masterInfo("", QInfo::QUIET);
  masterInfo.SetInt("multiview.port", port);
  masterInfo.SetString("multiview.key", "shared-secret");
  masterInfo.SetString("race.laps", "7");
  masterInfo.SetString("race.max_time_race", "600");
  LateSlaveScene scene;
  VMultiviewLink master(&scene);
  ASSERT_TRUE(master.Create(&masterInfo));

  VManager manager(0);
  ASSERT_TRUE(manager.Create());
  manager.Pause(true);
  RaceHostMultiview slave(&manager, RaceHostMultiview::SLAVE, nullptr);
  ASSERT_TRUE(slave.Create());
  const uint64_t start = platform::MonotonicMs();
  // Ends at the first START; the 5000 ms are only a bound for a link that never gets there.
  while (platform::MonotonicMs() - start < 5000 && slave.GetCount(VMultiviewLink::START) == 0) {
    // Handles all the input waiting at the master before the slave's turn.
    while (master.HandleServerInput()) {
    }
    slave.Frame();
    platform::SleepMs(1);
  }
  EXPECT_TRUE(slave.GetLink()->IsConnected());
  EXPECT_EQ(slave.GetCount(VMultiviewLink::START), 1);
  // The settings are sent ahead of START, so they are already counted when the loop ends.
  EXPECT_GE(slave.GetCount(VMultiviewLink::RACE_SETTINGS), 1);
  // The empty default would show up here if the setting had not arrived.
  EXPECT_STREQ(manager.GetInfo()->GetStringDirect("race.laps", ""), "7");
  EXPECT_STREQ(manager.GetInfo()->GetStringDirect("race.max_time_race", ""), "600");
}
