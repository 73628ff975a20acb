// A multi-screen master program on loopback that a silent peer connects to
// first (it never answers the challenge), one slave program at the start
// and a second slave program that joins the race once the master's log
// shows its second car removed: the master starts with its proven slave,
// the late slave gets the race settings, START and the car left and
// follows the race.
#include "support/freeport.h"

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
                     "multiview\n{\n  key=e2e-shared-key\n  master=127.0.0.1\n  particle_sync=0\n}\n");
  const std::string port = std::to_string(FreeUdpPort());
  std::string error;
  // The master waits for one ready slave, drives two cars for 16 s from
  // START and removes the second 4.8 s after it.
  const int masterPid =
      platform::SpawnProcess({VT_RACEHOST_BIN, "mv", "master", port, "16", "master.log", "2", "1"}, &error);
  ASSERT_GT(masterPid, 0) << error;
  // A peer that connects first and never answers.
  QNClient silent(1);
  const uint64_t start = platform::MonotonicMs();
  bool asked = false;
  while (platform::MonotonicMs() - start < 3000) {
    if (!asked) asked = silent.Connect("127.0.0.1", std::stoi(port), 2);
    silent.Receive();
    platform::SleepMs(5);
  }
  const int aPid = platform::SpawnProcess({VT_RACEHOST_BIN, "mv", "slave", port, "40", "a.log", "0"}, &error);
  ASSERT_GT(aPid, 0) << error;
  // The late slave, once the master removed its second car (however long
  // the programs take to start).
  const uint64_t waitFrom = platform::MonotonicMs();
  bool removed = false;
  while (!removed && platform::MonotonicMs() - waitFrom < 60000) {
    silent.Receive();
    platform::SleepMs(20);
    removed = MasterRemovedACar("master.log");
  }
  EXPECT_TRUE(removed) << "the master's log shows no car removed";
  const int bPid =
      platform::SpawnProcess({VT_RACEHOST_BIN, "mv", "slave", port, "40", "b.log", "800"}, &error);
  ASSERT_GT(bPid, 0) << error;
  const int pids[3] = {masterPid, aPid, bPid};
  int codes[3] = {-1, -1, -1};
  bool ended[3];
  for (int i = 0; i < 3; i++) {
    ended[i] = platform::WaitProcess(pids[i], 60000, &codes[i]) == 1;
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
