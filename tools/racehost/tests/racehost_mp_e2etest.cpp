// Two racehost programs on loopback drive the sample track together: one
// hosts the multiplayer session on a free port, the other joins it; each
// asks for a stand-in car that follows the road at 20 m/s. Both write where
// every car is, 50 times a second, on the one monotonic clock; each side's
// copy of the other's car must stay within kMpMaxGap of where that car's
// own machine had it at the same moment, while both programs run: a
// program the machine held still (a loaded machine, a sanitizer's slowness)
// moves its car on by the held time when it goes on, and the other's copy
// catches up within a few state intervals; those moments are not judged.
#include "support/freeport.h"
#include "support/freeserviceports.h"
#include "support/racefixture.h"

#include <platform/os_clock.h>
#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// m: the cars move 1 m per state interval of 50 ms; the correction runs
// one interval behind on a curving road.
constexpr double kMpMaxGap = 5.0;
constexpr int kMpSeconds = 8;
// ms: a log written every 20 ms that is silent longer had its program held
// still; the copies from just before it went on (the nearest moment may be
// the first after the hold) until the state after it was sent, received
// and corrected to (five state intervals) are not judged.
constexpr long long kMpHeld = 100;
constexpr long long kMpBeforeGoingOn = 20;
constexpr long long kMpCatchUp = 250;

struct MpSample {
  double x, y, z;
};

// "O"/"R" lines of a log by time (ms).
void MpReadLog(const std::string& path, std::map<long long, MpSample>* own,
               std::map<long long, MpSample>* remote) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    char kind;
    long long t;
    MpSample p;
    if (!(s >> kind >> t >> p.x >> p.y >> p.z)) continue;
    (kind == 'O' ? own : remote)->emplace(t, p);
  }
}

// The moments a log went on after its program was held still.
std::vector<long long> MpGoingOn(const std::map<long long, MpSample>& log) {
  std::vector<long long> at;
  long long last = -1;
  for (const auto& entry : log) {
    if (last >= 0 && entry.first - last > kMpHeld) at.push_back(entry.first);
    last = entry.first;
  }
  return at;
}

// The largest gap between a side's copies of the other's car and that
// car's own log at the nearest moment (within 15 ms), after the first
// second of the copies and outside the catching up after a program was
// held still; the number of samples compared and left out.
double MpLargestGap(const std::map<long long, MpSample>& copies, const std::map<long long, MpSample>& truth,
                    int* compared, int* leftOut) {
  double worst = 0;
  *compared = 0;
  *leftOut = 0;
  if (copies.empty()) return 1e9;
  const long long from = copies.begin()->first + 1000;
  std::vector<long long> goingOn = MpGoingOn(copies);
  for (long long t : MpGoingOn(truth)) goingOn.push_back(t);
  for (const auto& [t, p] : copies) {
    if (t < from) continue;
    if (std::any_of(goingOn.begin(), goingOn.end(),
                    [t](long long g) { return t >= g - kMpBeforeGoingOn && t <= g + kMpCatchUp; })) {
      (*leftOut)++;
      continue;
    }
    auto it = truth.lower_bound(t);
    if (it == truth.end()) continue;
    if (it != truth.begin() && t - std::prev(it)->first < it->first - t) --it;
    if (std::llabs(it->first - t) > 15) continue;
    const double dx = p.x - it->second.x, dy = p.y - it->second.y, dz = p.z - it->second.z;
    worst = std::max(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
    (*compared)++;
  }
  return worst;
}

}  // namespace

TEST(RaceHostMultiplayer, TwoProgramsDriveTogether) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini",
                     "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n"
                     "multiplayer\n{\n  time_per_update=50\n}\n" +
                         racehosttest::FreeServicePorts());
  const std::string port = std::to_string(FreeUdpPort());
  const std::string seconds = std::to_string(kMpSeconds);
  racehosttest::Child host(
      racehosttest::SpawnIn(".", {VT_RACEHOST_BIN, "mp", "127.0.0.1", port, seconds, "host.log"}));
  ASSERT_GT(host.Pid(), 0);
  // The joining machine once the hosting one races (its log is opened when
  // its session is up); each counts its seconds from the other's car.
  while (!std::filesystem::exists("host.log") && platform::ProcessExists(host.Pid())) platform::SleepMs(20);
  racehosttest::Child client(
      racehosttest::SpawnIn(".", {VT_RACEHOST_BIN, "mp", "LOCALHOST", port, seconds, "client.log"}));
  ASSERT_GT(client.Pid(), 0);
  int hostCode = -1, clientCode = -1;
  // Bounds for a program that hangs, not for the race.
  ASSERT_TRUE(client.Wait(600000, &clientCode));
  ASSERT_TRUE(host.Wait(60000, &hostCode));
  ASSERT_EQ(hostCode, 0);
  ASSERT_EQ(clientCode, 0);
  std::map<long long, MpSample> hostOwn, hostRemote, clientOwn, clientRemote;
  MpReadLog("host.log", &hostOwn, &hostRemote);
  MpReadLog("client.log", &clientOwn, &clientRemote);
  ASSERT_FALSE(hostOwn.empty());
  ASSERT_FALSE(clientOwn.empty());
  ASSERT_FALSE(hostRemote.empty());
  ASSERT_FALSE(clientRemote.empty());
  // Each car moves on its own machine.
  const MpSample& a = hostOwn.begin()->second;
  const MpSample& b = hostOwn.rbegin()->second;
  EXPECT_GT(std::hypot(b.x - a.x, b.z - a.z), 20.0);
  int n1 = 0, n2 = 0, out1 = 0, out2 = 0;
  const double gapOnHost = MpLargestGap(hostRemote, clientOwn, &n1, &out1);
  const double gapOnClient = MpLargestGap(clientRemote, hostOwn, &n2, &out2);
  std::printf(
      "largest gap: host's copy %.2f m (%d samples, %d left out), client's copy %.2f m (%d samples, %d left "
      "out)\n",
      gapOnHost, n1, out1, gapOnClient, n2, out2);
  EXPECT_GT(n1, 50);
  EXPECT_GT(n2, 50);
  EXPECT_LT(gapOnHost, kMpMaxGap);
  EXPECT_LT(gapOnClient, kMpMaxGap);
}
