// Two racehost programs on loopback drive the sample track together: one
// hosts the multiplayer session on a free port, the other joins it; each
// asks for a stand-in car that follows the road at 20 m/s. Both write where
// every car is, 50 times a second, on the one monotonic clock; each side's
// copy of the other's car must stay within kMpMaxGap of where that car's
// own machine had it at the same moment.
#include "support/freeport.h"

#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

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

// The largest gap between a side's copies of the other's car and that
// car's own log at the nearest moment (within 15 ms), after the first
// second of the copies; the number of samples compared.
double MpLargestGap(const std::map<long long, MpSample>& copies, const std::map<long long, MpSample>& truth,
                    int* compared) {
  double worst = 0;
  *compared = 0;
  if (copies.empty()) return 1e9;
  const long long from = copies.begin()->first + 1000;
  for (const auto& [t, p] : copies) {
    if (t < from) continue;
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
                     "multiplayer\n{\n  time_per_update=50\n}\n");
  const std::string port = std::to_string(FreeUdpPort());
  const std::string seconds = std::to_string(kMpSeconds);
  std::string error;
  const int hostPid =
      platform::SpawnProcess({VT_RACEHOST_BIN, "mp", "127.0.0.1", port, seconds, "host.log"}, &error);
  ASSERT_GT(hostPid, 0) << error;
  const int clientPid =
      platform::SpawnProcess({VT_RACEHOST_BIN, "mp", "LOCALHOST", port, seconds, "client.log"}, &error);
  ASSERT_GT(clientPid, 0) << error;
  int hostCode = -1, clientCode = -1;
  const int limit = (kMpSeconds + 30) * 1000;
  const bool clientEnded = platform::WaitProcess(clientPid, limit, &clientCode) == 1;
  const bool hostEnded = platform::WaitProcess(hostPid, limit, &hostCode) == 1;
  if (!clientEnded) platform::TerminateProcess(clientPid, 1000);
  if (!hostEnded) platform::TerminateProcess(hostPid, 1000);
  ASSERT_TRUE(clientEnded && hostEnded);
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
  int n1 = 0, n2 = 0;
  const double gapOnHost = MpLargestGap(hostRemote, clientOwn, &n1);
  const double gapOnClient = MpLargestGap(clientRemote, hostOwn, &n2);
  std::printf("largest gap: host's copy %.2f m (%d samples), client's copy %.2f m (%d samples)\n", gapOnHost,
              n1, gapOnClient, n2);
  EXPECT_GT(n1, 50);
  EXPECT_GT(n2, 50);
  EXPECT_LT(gapOnHost, kMpMaxGap);
  EXPECT_LT(gapOnClient, kMpMaxGap);
}
