// A multi-screen set of three racehost programs on loopback: a master
// driving three stand-in cars along the sample track's road and two slaves
// (screen offsets 0 and 800 pixels) with the key of the shared vorta.ini.
// The slaves get the cars, follow their places and the master's camera
// (the second turned by one field of view), receive every kind the master
// sends, run its console line and end on its QUIT (they would run longer).
// Shared variables travel only when a script declares them: the loopback
// test of the link covers them.
#include "support/freeport.h"
#include "support/freeserviceports.h"
#include "support/racefixture.h"

#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMvSeconds = 6;

struct MvLog {
  // Car id -> time -> place.
  std::map<int, std::map<long long, std::vector<double>>> cars;
  std::vector<std::vector<double>> cameras;  // t, position, target, fov
  std::map<int, int> kinds;
};

MvLog MvReadLog(const std::string& path) {
  MvLog log;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    char kind;
    s >> kind;
    if (kind == 'O' || kind == 'R') {
      long long t;
      int id;
      double x, y, z;
      if (s >> t >> id >> x >> y >> z) log.cars[id][t] = {x, y, z};
    } else if (kind == 'C') {
      std::vector<double> v(8);
      for (double& d : v) s >> d;
      if (s) log.cameras.push_back(v);
    } else if (kind == 'K') {
      int k, n;
      if (s >> k >> n) log.kinds[k] = n;
    }
  }
  return log;
}

// The distance (x, z) from p to the straight path between a and b.
double MvToSegment(const std::vector<double>& p, const std::vector<double>& a, const std::vector<double>& b) {
  const double dx = b[0] - a[0], dz = b[2] - a[2];
  const double length2 = dx * dx + dz * dz;
  double u = length2 > 0 ? ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / length2 : 0;
  u = std::clamp(u, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + u * dx), p[2] - (a[2] + u * dz));
}

// The largest distance between a slave's copy of a car and the path the
// master's car took over the moments around it (up to kMvLagMs before and
// kMvLeadMs after, to its next logged place), between its logged places:
// the copy follows the car's path, however late the machine lets the slave
// be; a master the machine held still logs its places further apart while
// the slave carries the car on along its way, so the copy may be ahead of
// the master's last place. The samples compared.
constexpr long long kMvLagMs = 5000;
constexpr long long kMvLeadMs = 1000;
double MvLargestGap(const std::map<long long, std::vector<double>>& copy,
                    const std::map<long long, std::vector<double>>& truth, int* compared) {
  double worst = 0;
  *compared = 0;
  for (const auto& [t, p] : copy) {
    auto it = truth.lower_bound(t - kMvLagMs);
    auto end = truth.upper_bound(t + kMvLeadMs);
    if (it == end) continue;
    // And on to the master's next place: a master the machine held still
    // logged none while the slave carried the car on along its way.
    if (end != truth.end()) ++end;
    double best = std::hypot(p[0] - it->second[0], p[2] - it->second[2]);
    for (auto next = std::next(it); next != end; it = next++)
      best = std::min(best, MvToSegment(p, it->second, next->second));
    worst = std::max(worst, best);
    (*compared)++;
  }
  return worst;
}

}  // namespace

TEST(RaceHostMultiview, MasterAndTwoSlavePrograms) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini",
                     "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n"
                     "multiview\n{\n  key=e2e-shared-key\n  master=127.0.0.1\n  particle_sync=0\n}\n" +
                         racehosttest::FreeServicePorts());
  const std::string port = std::to_string(FreeUdpPort());
  const std::string seconds = std::to_string(kMvSeconds);
  // The master waits for both slaves and races kMvSeconds from their START;
  // the slaves end on its QUIT (their own time is only a bound).
  const std::string slaveSeconds = "600";
  racehosttest::Child masterHost(
      racehosttest::SpawnIn(".", {VT_RACEHOST_BIN, "mv", "master", port, seconds, "master.log", "3", "2"}));
  ASSERT_GT(masterHost.Pid(), 0);
  racehosttest::Child slaveA(
      racehosttest::SpawnIn(".", {VT_RACEHOST_BIN, "mv", "slave", port, slaveSeconds, "a.log", "0"}));
  ASSERT_GT(slaveA.Pid(), 0);
  racehosttest::Child slaveB(
      racehosttest::SpawnIn(".", {VT_RACEHOST_BIN, "mv", "slave", port, slaveSeconds, "b.log", "800"}));
  ASSERT_GT(slaveB.Pid(), 0);
  // Bounds for a program that hangs, not for the race.
  int codes[3] = {-1, -1, -1};
  ASSERT_TRUE(masterHost.Wait(600000, &codes[2]));
  ASSERT_TRUE(slaveA.Wait(60000, &codes[0]));
  ASSERT_TRUE(slaveB.Wait(60000, &codes[1]));
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(codes[2], 0);
  const MvLog master = MvReadLog("master.log");
  ASSERT_EQ(master.cars.size(), 3u);
  for (const char* name : {"a.log", "b.log"}) {
    SCOPED_TRACE(name);
    MvLog slave = MvReadLog(name);
    // Every kind the master sends arrived; the cars came once.
    EXPECT_EQ(slave.kinds[21], 3);   // NEW_CAR
    EXPECT_GT(slave.kinds[20], 50);  // STATE
    // A slave that connects while the master's race runs gets the race
    // settings and START at once, and again when all are ready.
    EXPECT_GE(slave.kinds[10], 3);  // RACE_SETTINGS
    EXPECT_GE(slave.kinds[0], 1);   // START
    EXPECT_EQ(slave.kinds[3], 1);   // SCRIPT
    EXPECT_EQ(slave.kinds[26], 1);  // PARTICLE
    EXPECT_EQ(slave.kinds[22], 1);  // REMOVE_CAR
    EXPECT_EQ(slave.kinds[1], 1);   // BREAK
    EXPECT_EQ(slave.kinds[2], 1);   // QUIT
    // The slave's cars follow the master's.
    ASSERT_EQ(slave.cars.size(), 3u);
    for (const auto& [id, track] : slave.cars) {
      auto truth = master.cars.find(id);
      ASSERT_NE(truth, master.cars.end()) << id;
      int n = 0;
      const double gap = MvLargestGap(track, truth->second, &n);
      std::printf("%s car %d: largest gap %.2f m over %d samples\n", name, id, gap, n);
      EXPECT_GT(n, 20);
      EXPECT_LT(gap, 1.0);  // off the master's path
    }
    // The removed car stopped appearing at the slave.
    const int removedId = 502;
    ASSERT_TRUE(slave.cars.count(removedId));
    EXPECT_LT(slave.cars.at(removedId).rbegin()->first, master.cars.at(500).rbegin()->first - 500);
    ASSERT_FALSE(slave.cameras.empty());
  }
  // The camera: the first slave looks where the master does, the second one
  // field of view (60 degrees) to the right.
  const MvLog a = MvReadLog("a.log"), b = MvReadLog("b.log");
  auto heading = [](const std::vector<double>& c) { return std::atan2(c[6] - c[3], c[4] - c[1]); };
  const std::vector<double>& ca = a.cameras.back();
  const std::vector<double>& cb = b.cameras.back();
  EXPECT_NEAR(ca[7], 60.0, 1e-3);
  double turn = (heading(cb) - heading(ca)) * 180 / M_PI;
  while (turn > 180) turn -= 360;
  while (turn < -180) turn += 360;
  // Both cameras were logged at nearly the same moment of a road that bends
  // slowly: the difference is the offset's.
  EXPECT_NEAR(std::fabs(turn), 60.0, 8.0);
}
