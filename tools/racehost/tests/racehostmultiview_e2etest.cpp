// A multi-screen master program on loopback that a silent peer connects to
// first (it never answers the challenge), one slave program at the start
// and a second slave program that joins the race once the master's log
// shows its second car removed: the master starts with its proven slave,
// the late slave gets the race settings, START and the car left and
// follows the race. Each step waits for what the last one shows (the
// challenge, the removal, the late slave's coming), never for a time.
#include "support/freeport.h"
#include "support/freeserviceports.h"

#include <platform/os_clock.h>
#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <wirra/qnclient.h>
#include <wirra/qnet.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

// Kind counts ("K <kind> <count>") and car lines ("R <ms> <id> ...") of a
// slave's log.
struct LateLog {
  std::map<int, int> kinds;
  std::map<int, int> carLines;
};

LateLog LateReadLog(const std::string& path) {
  LateLog log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    char kind;
    s >> kind;
    long long t;
    int a, b;
    if (kind == 'K' && (s >> a >> b)) log.kinds[a] = b;
    if (kind == 'R' && (s >> t >> a)) log.carLines[a]++;
  }
  return log;
}

// Whether the master's log (written as the race runs) shows a moment with
// one car after moments with two: the second car was removed. The last
// moment read may be cut short by the writer and is left out.
bool MasterRemovedACar(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::map<long long, int> carsAt;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    char kind;
    long long t;
    if ((s >> kind >> t) && kind == 'O') carsAt[t]++;
  }
  if (!carsAt.empty()) carsAt.erase(std::prev(carsAt.end()));
  bool two = false;
  for (const auto& [t, n] : carsAt) {
    if (n >= 2) two = true;
    if (two && n == 1) return true;
  }
  return false;
}

}  // namespace

TEST(RaceHostMultiview, ASilentPeerDoesNotHoldTheMasterAndALateSlaveJoinsTheRace) {
  qnInit();
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini",
                     "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n"
                     "multiview\n{\n  key=e2e-shared-key\n  master=127.0.0.1\n  particle_sync=0\n}\n" +
                         racehosttest::FreeServicePorts());
  const std::string port = std::to_string(FreeUdpPort());
  std::string error;
  // The master waits for one ready slave, drives two cars for 16 s from
  // START and removes the second 4.8 s after it; one late slave joins after
  // that, and the rest of the race counts from its coming. The slaves end
  // on the master's QUIT: their own time, like every wait here, is only a
  // bound for a program that hangs.
  const int masterPid = platform::SpawnProcess(
      {VT_RACEHOST_BIN, "mv", "master", port, "16", "master.log", "2", "1", "1"}, &error);
  ASSERT_GT(masterPid, 0) << error;
  constexpr uint64_t kHangMs = 240000;
  // A peer that connects first and never answers: the slave starts once
  // the master has challenged it.
  QNClient silent(1);
  bool challenged = false;
  for (const uint64_t from = platform::MonotonicMs();
       !challenged && platform::MonotonicMs() - from < kHangMs;) {
    // An attempt lapses while the master is not listening yet: ask again.
    if (!silent.IsConnected() && !silent.IsConnecting()) silent.Connect("127.0.0.1", std::stoi(port), 2);
    challenged = silent.Receive() != nullptr;
    platform::SleepMs(5);
  }
  ASSERT_TRUE(challenged) << "the master never challenged the silent peer";
  const int aPid =
      platform::SpawnProcess({VT_RACEHOST_BIN, "mv", "slave", port, "600", "a.log", "0"}, &error);
  ASSERT_GT(aPid, 0) << error;
  // The late slave, once the master removed its second car.
  bool removed = false;
  for (const uint64_t from = platform::MonotonicMs(); !removed && platform::MonotonicMs() - from < kHangMs;) {
    silent.Receive();
    platform::SleepMs(20);
    removed = MasterRemovedACar("master.log");
  }
  EXPECT_TRUE(removed) << "the master's log shows no car removed";
  const int bPid =
      platform::SpawnProcess({VT_RACEHOST_BIN, "mv", "slave", port, "600", "b.log", "800"}, &error);
  ASSERT_GT(bPid, 0) << error;
  const int pids[3] = {masterPid, aPid, bPid};
  int codes[3] = {-1, -1, -1};
  bool ended[3];
  for (int i = 0; i < 3; i++) {
    ended[i] = platform::WaitProcess(pids[i], int(kHangMs), &codes[i]) == 1;
    if (!ended[i]) platform::TerminateProcess(pids[i], 1000);
  }
  ASSERT_TRUE(ended[0] && ended[1] && ended[2]);
  for (int c : codes) EXPECT_EQ(c, 0);
  struct Slave {
    const char* log;
    int cars;
  } const slaves[] = {{"a.log", 2}, {"b.log", 1}};
  for (const Slave& sl : slaves) {
    SCOPED_TRACE(sl.log);
    const LateLog log = LateReadLog(sl.log);
    auto count = [&](int kind) { return log.kinds.count(kind) ? log.kinds.at(kind) : 0; };
    EXPECT_GE(count(0), 1);         // START
    EXPECT_GE(count(10), 1);        // RACE_SETTINGS
    EXPECT_EQ(count(21), sl.cars);  // NEW_CAR
    EXPECT_GT(count(20), 20);       // STATE
    EXPECT_EQ(count(2), 1);         // QUIT
    EXPECT_EQ(int(log.carLines.size()), sl.cars);
  }
}
