// Two race hosts on loopback race each other headless, each in a folder of
// its own with the shipped settings: one hosts the race on a free port
// (--host PORT, two laps), the other joins it (--join 127.0.0.1:PORT); each
// brings its car (the computer drives it) onto the hosting machine's grid.
// Both end normally and write the same results (the same cars in the same
// order, lap times within two frames: a frame at each crossing), and each
// one's replay has the other's car where that car's own machine had it,
// second by second from the green.
// Three machines race as two do. A client killed in the middle of the race
// is dropped and the host's race goes on to its flag; a message of a
// machine that has no car holds nobody. A machine whose host is killed or
// stopped says the host is gone and ends with its files. A machine with a
// wrong key, or none, is refused and told why; so is one that finds nobody,
// and one that joins once the host's race has started.
#include "support/freeport.h"
#include "support/freeserviceports.h"
#include "support/racefixture.h"

#include <engine/net/vlinkauth.h>
#include <engine/net/vmessage.h>
#include <wirra/qnclient.h>
#include <wirra/qnmessage.h>

#include <platform/os_clock.h>
#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// m: where one machine shows another's car may be off by less than this.
// The states come 20 times a second and the lag correction carries the car
// on between them by the network's clock (the wall's), while each machine
// steps its frames on its own: measured gaps are 0.05-1.02 m, loaded or
// quiet; this holds them with a margin.
constexpr double kReplayAgreementM = 2.0;
// ms: a headless frame. Each machine sees the other's car cross a line
// within a frame of when its own machine had it cross: a lap, from one
// crossing to the next, within two.
constexpr int kFrameMs = 20;
constexpr int kLapAgreementMs = 2 * kFrameMs;
// With three machines a joiner sees the other joiner's car through the
// host: its places come two hops late, each a frame's worth of error.
constexpr int kRelayedLapAgreementMs = 2 * kLapAgreementMs;

// The shipped settings with free console ports of the test and the
// console's log, remote start's listener on a free port, and the extra
// sections.
std::string NetIni(const std::string& extra) {
  return racehosttest::ShippedIniWithConsole(FreeUdpPort(), FreeUdpPort(),
                                             racehosttest::FreeAutojoinPort() + extra);
}

// The race host started in its folder.
int NetSpawn(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{VT_RACEHOST_BIN, "race",   "--headless", "--out",
                                "race-out",      "--size", "320x240"};
  argv.insert(argv.end(), args.begin(), args.end());
  return racehosttest::SpawnIn(folder, argv);
}

// The race host started in its folder, what it prints (both streams) going
// into the file `output`.
int NetSpawnPrinting(const std::string& folder, const std::vector<std::string>& args,
                     const std::string& output) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << output;
  if (fd < 0) return 0;
  const int out = ::dup(1), err = ::dup(2);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  ::close(fd);
  const int pid = NetSpawn(folder, args);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(out);
  ::close(err);
  return pid;
}

int NetLapMs(const std::string& t) {
  int m = 0, s = 0, ms = 0;
  return std::sscanf(t.c_str(), "%d:%d.%d", &m, &s, &ms) == 3 ? (m * 60 + s) * 1000 + ms : -1;
}

// What results.txt says: the finishing order (car, grid slot, laps) and
// every car's lap times; the green on the race's clock.
struct NetResults {
  std::vector<std::array<int, 3>> order;
  std::map<int, std::vector<int>> laps;
  std::map<int, int> totals;  // ms, from the green
  std::set<int> retired;
  std::map<int, std::string> drivers;
  int green = -1;
  std::string text;
};

NetResults NetReadResults(const fs::path& path) {
  NetResults r;
  r.text = testkit::ReadFile(path.string());
  std::istringstream in(r.text);
  std::string line;
  for (int row = 0; std::getline(in, line); row++) {
    if (line.rfind("car ", 0) == 0) {
      const int car = std::atoi(line.c_str() + 4);
      std::istringstream times(line.substr(line.find("laps:") + 5));
      for (std::string t; times >> t;) r.laps[car].push_back(NetLapMs(t));
    } else if (line.rfind("green at ", 0) == 0) {
      r.green = std::atoi(line.c_str() + 9);
    } else if (row >= 2) {
      std::istringstream s(line);
      int pos = 0, car = -1, grid = 0, laps = 0;
      std::string driver, total, best, mark;
      if (s >> pos >> car >> driver >> grid >> laps) {
        r.order.push_back({car, grid, laps});
        r.drivers[car] = driver;
      }
      if (s >> total >> best) r.totals[car] = NetLapMs(total);
      if (s >> mark && mark == "retired") r.retired.insert(car);
    }
  }
  return r;
}

// Whether two machines' results hold the same cars in the same order: two
// cars may change places only in a dead heat (their totals on the first
// machine within the lap times' agreement).
::testing::AssertionResult NetSameOrder(const NetResults& a, const NetResults& b, int agreementMs) {
  if (a.order.size() != b.order.size()) return ::testing::AssertionFailure() << "not the same cars";
  for (size_t i = 0; i < a.order.size(); i++) {
    if (a.order[i] == b.order[i]) continue;
    const int x = a.order[i][0], y = b.order[i][0];
    const bool deadHeat = a.order[i][2] == b.order[i][2] && a.totals.count(x) && a.totals.count(y) &&
                          std::abs(a.totals.at(x) - a.totals.at(y)) <= agreementMs;
    if (!deadHeat)
      return ::testing::AssertionFailure() << "place " << i + 1 << ": car " << x << " and car " << y;
  }
  return ::testing::AssertionSuccess();
}

// Each car's place in a replay (race.rpl) by its time (ms of the race's
// clock): the cars' state commands of every frame.
typedef std::map<int, std::array<double, 3>> NetPath;

float NetF32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
int NetS16(const uint8_t* p) {
  return int16_t(uint16_t(p[0] | p[1] << 8));
}
int32_t NetS32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// wheels: the cars' wheel count (the state command's length depends on it).
std::vector<NetPath> NetReadReplay(const fs::path& path, int wheels) {
  const std::string bytes = testkit::ReadFile(path.string());
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  std::vector<NetPath> paths;
  if (n < 84 || std::memcmp(b, "RPLY", 4) != 0) return paths;
  const int cars = NetS32(b + 76);
  if (cars < 1 || cars > 20) return paths;
  paths.resize(size_t(cars));
  size_t at = 80 + 64 * size_t(cars);
  if (at + 4 > n || std::memcmp(b + at, "DATA", 4) != 0) return {};
  at += 4;
  const size_t stateBytes = 2 + 4 * (3 + 4 + 1 + 3 * size_t(wheels) + 1 + 3) + 4;
  while (at + 6 <= n) {
    const int length = NetS16(b + at);
    if (length < 6 || at + size_t(length) > n) break;
    const int time = NetS32(b + at + 2);
    size_t c = at + 6;
    const size_t end = at + size_t(length);
    int selected = -1;
    while (c + 2 <= end) {
      const int id = NetS16(b + c);
      if (id == 0 && c + 4 <= end) {
        selected = NetS16(b + c + 2);
        c += 4;
      } else if (id == 2 && c + stateBytes <= end) {
        if (selected >= 0 && selected < cars)
          paths[size_t(selected)][time] = {NetF32(b + c + 2), NetF32(b + c + 6), NetF32(b + c + 10)};
        c += stateBytes;
      } else if (id == 1) {
        c += 14;
      } else if (id == 4) {
        c += 30;
      } else if (id == 5 || id == 7) {
        c += 4;
      } else if (id == 6) {
        c += 20;
      } else if (id == 9) {
        c += 70;
      } else {
        break;  // nothing this test reads
      }
    }
    at = end;
  }
  return paths;
}

// The place at a time, between the two frames around it; false beyond the
// recording.
bool NetPlaceAt(const NetPath& path, int t, std::array<double, 3>* out) {
  auto after = path.lower_bound(t);
  if (after == path.end() || after == path.begin()) return false;
  auto before = std::prev(after);
  const double f =
      after->first == before->first ? 0 : double(t - before->first) / (after->first - before->first);
  for (int i = 0; i < 3; i++) (*out)[i] = before->second[i] + f * (after->second[i] - before->second[i]);
  return true;
}

double NetDistance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// The race hosts a test started, ended with the test whatever its outcome
// (a stopped one is let go on first).
struct NetStarted {
  std::vector<int> pids;
  int Add(int pid) {
    if (pid > 0) pids.push_back(pid);
    return pid;
  }
  ~NetStarted() {
    for (int pid : pids) {
      if (platform::WaitProcess(pid, 0) != 0) continue;
      ::kill(pid, SIGCONT);
      platform::TerminateProcess(pid, 1000);
      platform::WaitProcess(pid, 2000);
    }
  }
};

bool NetLogSays(const std::string& path, const std::string& words, int ms) {
  return platform::PollUntil([&] { return testkit::ReadFile(path).find(words) != std::string::npos; }, ms,
                             10);
}

// The settings with these lines added to the shipped race section.
std::string NetIniWithRace(const std::string& extra, const std::string& raceLines) {
  std::string ini = NetIni(extra);
  const std::string race = "race\n{\n";
  const size_t at = ini.find(race);
  EXPECT_NE(at, std::string::npos) << "the shipped race settings";
  if (at != std::string::npos) ini.insert(at + race.size(), raceLines);
  return ini;
}

// A peer of the test's on the host's port that proves the race's key as a
// machine that joins does, and sends what the test gives it; it answers
// nothing else.
class NetPeer {
 public:
  NetPeer(int port, const char* key) : auth("VNetwork", key) {
    auth.ClientReset();
    connecting = client.Connect("127.0.0.1", port, 1);
  }
  // Pumps the connection up to ms for the host's proof of the key.
  bool Prove(int ms) {
    return connecting && platform::PollUntil(
                             [&] {
                               Pump();
                               return auth.IsServerAuthenticated();
                             },
                             ms, 5);
  }
  void Pump() {
    while (auth.ClientReceive(&client, &reply)) {
    }
    client.Flush();
  }
  bool Send(const std::vector<uint8_t>& fields) {
    QNMessage m;
    m.Reset(true);
    for (uint8_t b : fields) m.AddChar(char(b));
    m.SetReliable();
    const bool sent = client.Send(&m);
    client.Flush();
    return sent;
  }

 private:
  QNClient client{1};
  VLinkAuth auth;
  QNMessage reply;
  bool connecting = false;
};

// A UDP port that sends every datagram back where it came from, until the
// object goes.
class NetEcho {
 public:
  NetEcho() {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port = ntohs(a.sin_port);
    echo = std::thread([this] {
      char buf[2048];
      while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t n = sizeof(from);
        const ssize_t got = ::recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got > 0) ::sendto(fd, buf, size_t(got), 0, reinterpret_cast<sockaddr*>(&from), n);
      }
    });
  }
  ~NetEcho() {
    stop = true;
    if (echo.joinable()) echo.join();
    if (fd >= 0) ::close(fd);
  }
  int port = 0;

 private:
  int fd = -1;
  std::atomic<bool> stop{false};
  std::thread echo;
};

class RaceHostNetRaceE2E : public ::testing::Test {
 protected:
  // Both machines' folders; the host's port.
  void SetUp() override {
    port = std::to_string(FreeUdpPort());
    racehosttest::HostFolder("host", NetIni(extra));
    racehosttest::HostFolder("client", NetIni(extra));
  }
  // The host, what it prints going into host-output.txt.
  int Host(const char* laps = "1") {
    return NetSpawnPrinting("host", {"--host", port, "--laps", laps, "--wall-limit", "150"},
                            "host-output.txt");
  }
  // Whether the host takes its frames, waiting on its grid for the machines
  // it expects: it answers a machine that joins at once then (a machine
  // gives up after its connect attempts, and a host starting up on a busy
  // computer answers nobody for a while).
  ::testing::AssertionResult HostWaits() {
    if (NetLogSays("host-output.txt", "racehost: the race waits on its grid for", 120000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << testkit::ReadFile("host-output.txt");
  }
  // The joining machine, once the host waits for it.
  int Client() {
    const ::testing::AssertionResult waits = HostWaits();
    EXPECT_TRUE(waits);
    return waits ? NetSpawn("client", {"--join", "127.0.0.1:" + port, "--wall-limit", "150"}) : 0;
  }
  void RaceThree(int thirdAfterMs);

  testkit::TempDir dir{true};
  std::string port;
  // Both machines know the race's key; a machine that stops answering is
  // given up after 4 s (a loaded computer may hold a machine's frame for a
  // second or two).
  std::string extra = "multiplayer\n{\n  key=e2e-race-key\n  pace_timeout=4000\n}\n";
};

}  // namespace

TEST_F(RaceHostNetRaceE2E, TwoMachinesRaceTwoLapsToTheSameResults) {
  const int host = Host("2");
  const int client = Client();
  ASSERT_GT(host, 0);
  ASSERT_GT(client, 0);
  int hostCode = -1, clientCode = -1;
  const bool hostEnded = racehosttest::WaitOrEnd(host, 170000, &hostCode);
  const bool clientEnded = racehosttest::WaitOrEnd(client, 20000, &clientCode);
  ASSERT_TRUE(hostEnded && clientEnded);
  EXPECT_EQ(hostCode, 0);
  EXPECT_EQ(clientCode, 0);
  NetResults h = NetReadResults("host/race-out/results.txt");
  NetResults c = NetReadResults("client/race-out/results.txt");
  // The lights started on the host reached the client: both went green.
  ASSERT_GE(h.green, 0) << h.text;
  ASSERT_GE(c.green, 0) << c.text;
  // The same two cars in the same order, from the host's grid, each with
  // its two laps.
  ASSERT_EQ(h.order.size(), 2u) << h.text;
  EXPECT_TRUE(NetSameOrder(h, c, kLapAgreementMs)) << h.text << "\n" << c.text;
  // The drivers as the HUD names them: each machine's race.driver.
  EXPECT_NE(h.text.find(" Host "), std::string::npos) << h.text;
  EXPECT_NE(h.text.find(" Guest "), std::string::npos) << h.text;
  for (int car = 0; car < 2; car++) {
    SCOPED_TRACE("car " + std::to_string(car));
    ASSERT_EQ(h.laps[car].size(), 2u) << h.text;
    ASSERT_EQ(c.laps[car].size(), 2u) << c.text;
    for (size_t lap = 0; lap < 2; lap++) {
      EXPECT_GT(h.laps[car][lap], 20000) << h.text;
      EXPECT_LE(std::abs(h.laps[car][lap] - c.laps[car][lap]), kLapAgreementMs) << h.text << "\n" << c.text;
    }
    // The totals, from each machine's green, agree as the laps do.
    ASSERT_TRUE(h.totals.count(car) && c.totals.count(car)) << h.text << "\n" << c.text;
    EXPECT_LE(std::abs(h.totals[car] - c.totals[car]), kLapAgreementMs) << h.text << "\n" << c.text;
  }
  // Each machine's replay has the other's car where its own machine had
  // it, at every whole second from the green.
  const std::vector<NetPath> hp = NetReadReplay("host/race-out/race.rpl", 4);
  const std::vector<NetPath> cp = NetReadReplay("client/race-out/race.rpl", 4);
  ASSERT_EQ(hp.size(), 2u);
  ASSERT_EQ(cp.size(), 2u);
  int compared = 0;
  double worst[2] = {0, 0};
  for (int s = 1;; s++) {
    std::array<double, 3> own[2], copy[2];
    // The host's own car where the host had it and where the client had
    // it; the client's the other way round. The cars' indices are those of
    // the host's grid on both machines: the host's car is the one its
    // driver drives.
    const int hostCar = h.drivers[0] == "Host" ? 0 : 1, clientCar = 1 - hostCar;
    if (!NetPlaceAt(hp[hostCar], h.green + s * 1000, &own[0]) ||
        !NetPlaceAt(cp[hostCar], c.green + s * 1000, &copy[0]) ||
        !NetPlaceAt(cp[clientCar], c.green + s * 1000, &own[1]) ||
        !NetPlaceAt(hp[clientCar], h.green + s * 1000, &copy[1]))
      break;
    for (int car = 0; car < 2; car++) {
      const double d = NetDistance(own[car], copy[car]);
      worst[car] = std::max(worst[car], d);
      EXPECT_LT(d, kReplayAgreementM) << "car " << car << " at " << s << " s";
    }
    compared++;
  }
  std::printf("%d seconds compared; largest gap: the host's car %.2f m, the client's %.2f m\n", compared,
              worst[0], worst[1]);
  EXPECT_GT(compared, 30) << "the race's whole lap";
}

TEST_F(RaceHostNetRaceE2E, AClientKilledInTheRaceIsDroppedAndTheHostFinishes) {
  const int host = Host();
  const int client = Client();
  ASSERT_GT(host, 0);
  ASSERT_GT(client, 0);
  // Halfway: the client's race has gone green (its console's log says so)
  // and run on a little.
  const bool green = platform::PollUntil(
      [] {
        return testkit::ReadFile("client/data/dump/console.log").find("Race has started!") !=
               std::string::npos;
      },
      120000, 20);
  if (green) platform::SleepMs(1500);
  ::kill(client, SIGKILL);
  int clientCode = -1, hostCode = -1;
  platform::WaitProcess(client, 5000, &clientCode);
  ASSERT_TRUE(green) << testkit::ReadFile("client/data/dump/console.log");
  ASSERT_TRUE(racehosttest::WaitOrEnd(host, 150000, &hostCode));
  EXPECT_EQ(hostCode, 0);
  NetResults h = NetReadResults("host/race-out/results.txt");
  // The host's car finished its lap; the client's car left the race.
  ASSERT_EQ(h.order.size(), 1u) << h.text;
  EXPECT_EQ(h.drivers[h.order[0][0]], "Host") << h.text;
  EXPECT_EQ(h.order[0][2], 1) << h.text;
  const std::string log = testkit::ReadFile("host/data/dump/console.log");
  EXPECT_NE(log.find("dropped"), std::string::npos) << log;
}

TEST_F(RaceHostNetRaceE2E, AMachineWithAWrongKeyOrNoneIsRefused) {
  const int host = Host();
  ASSERT_GT(host, 0);
  NetStarted started;
  started.Add(host);
  const struct {
    const char* what;
    const char* key;
    const char* why;
  } cases[] = {{"a wrong key", "  key=not-the-race-key\n", "the host refused this machine's key"},
               {"no key", "", "the host asks for a key, and this machine has none"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(HostWaits());
    testkit::WriteFile("client/vorta.ini",
                       NetIni(std::string("multiplayer\n{\n  timeout_connect=3000\n  connect_attempts=3\n") +
                              c.key + "}\n"));
    const int client = started.Add(NetSpawnPrinting(
        "client", {"--join", "127.0.0.1:" + port, "--wall-limit", "150"}, "client-output.txt"));
    ASSERT_GT(client, 0);
    int code = -1;
    ASSERT_TRUE(racehosttest::WaitOrEnd(client, 60000, &code));
    EXPECT_EQ(code, 1) << "the client could not join";
    EXPECT_FALSE(fs::exists("client/race-out/results.txt"));
    const std::string said = testkit::ReadFile("client-output.txt");
    EXPECT_NE(said.find("racehost: can't join the race at 127.0.0.1:" + port + ": " + c.why),
              std::string::npos)
        << said;
  }
  int hostCode = -1;
  platform::TerminateProcess(host, 2000);
  platform::WaitProcess(host, 5000, &hostCode);
  const std::string log = testkit::ReadFile("host/data/dump/console.log");
  EXPECT_NE(log.find("did not prove multiplayer.key"), std::string::npos) << log;
}

TEST_F(RaceHostNetRaceE2E, AMachineJoiningARaceThatHasStartedIsRefusedAndTheHostRacesOn) {
  // The host races alone: it expects only its own car, and its start scene
  // and lights are short.
  std::string ini =
      NetIni("multiplayer\n{\n  key=e2e-race-key\n  pace_timeout=1500\n  expected_clients=1\n}\n");
  const std::string race = "race\n{\n  laps=3\n}\n";
  const size_t at = ini.find(race);
  ASSERT_NE(at, std::string::npos) << "the shipped race settings";
  ini.replace(at, race.size(),
              "race\n{\n  laps=3\n  expected_cars=1\n  startscene_time=0\n  time_per_light=100\n}\n");
  testkit::WriteFile("host/vorta.ini", ini);
  const int host = Host("2");
  ASSERT_GT(host, 0);
  const bool green = platform::PollUntil(
      [] {
        return testkit::ReadFile("host/data/dump/console.log").find("Race has started!") != std::string::npos;
      },
      60000, 20);
  if (!green) platform::TerminateProcess(host, 2000);
  ASSERT_TRUE(green) << testkit::ReadFile("host/data/dump/console.log");
  // Alone and headless the host races as fast as it can: its two laps take
  // a second or two, no longer than a machine takes to start up on a busy
  // computer, and a host whose race has ended answers nobody. So the host
  // stands still while the machine that joins starts up, and races on
  // once that machine asks to join: the machine meets a race that is on.
  ::kill(host, SIGSTOP);
  // The host's lights are out: the machine that joins now is told so and
  // ends (it would wait 120 s at its start otherwise).
  const uint64_t asked = platform::MonotonicMs();
  const int client =
      NetSpawnPrinting("client", {"--join", "127.0.0.1:" + port, "--wall-limit", "120"}, "client-output.txt");
  const bool asking =
      client > 0 && platform::PollUntil(
                        [] {
                          return testkit::ReadFile("client/data/dump/console.log").find("Connecting to") !=
                                 std::string::npos;
                        },
                        60000, 10);
  ::kill(host, SIGCONT);
  ASSERT_GT(client, 0);
  EXPECT_TRUE(asking) << testkit::ReadFile("client-output.txt");
  int clientCode = -1;
  const bool clientEnded = racehosttest::WaitOrEnd(client, 30000, &clientCode);
  std::printf("the joining machine ended after %.1f s\n", double(platform::MonotonicMs() - asked) / 1000);
  const std::string said = testkit::ReadFile("client-output.txt");
  EXPECT_TRUE(clientEnded) << said;
  EXPECT_EQ(clientCode, 1) << said;
  EXPECT_NE(said.find("racehost: can't join the race on 127.0.0.1:" + port +
                      ": the host says \"The race has already started.\""),
            std::string::npos)
      << said;
  EXPECT_FALSE(fs::exists("client/race-out/results.txt"));
  // The host's race went on as it was: its own car, its lap, its results.
  int hostCode = -1;
  ASSERT_TRUE(racehosttest::WaitOrEnd(host, 150000, &hostCode));
  EXPECT_EQ(hostCode, 0);
  NetResults h = NetReadResults("host/race-out/results.txt");
  ASSERT_EQ(h.order.size(), 1u) << h.text;
  EXPECT_EQ(h.order[0][0], 0) << h.text;
  EXPECT_EQ(h.order[0][2], 2) << h.text;
}

// Three machines race two laps: the host expects three machines and their
// three cars, each machine in a folder of its own; the third machine joins
// thirdAfterMs after the first stands on the grid (the host and the first
// wait on the grid meanwhile). Every machine ends normally with the same
// results: every car left the grid and raced its laps.
void RaceHostNetRaceE2E::RaceThree(int thirdAfterMs) {
  const std::string raceLines = "  expected_cars=3\n";
  const std::string key =
      "multiplayer\n{\n  key=e2e-race-key\n  pace_timeout=4000\n  expected_clients=3\n}\n";
  testkit::WriteFile("host/vorta.ini", NetIniWithRace(key, raceLines));
  racehosttest::HostFolder("third", NetIni(extra));
  const char* folders[3] = {"host", "client", "third"};
  NetStarted started;
  const int host = started.Add(
      NetSpawnPrinting("host", {"--host", port, "--laps", "2", "--wall-limit", "150"}, "host.txt"));
  ASSERT_GT(host, 0);
  ASSERT_TRUE(NetLogSays("host.txt", "racehost: the race waits on its grid for", 120000))
      << testkit::ReadFile("host.txt");
  const int first = started.Add(
      NetSpawnPrinting("client", {"--join", "127.0.0.1:" + port, "--wall-limit", "150"}, "client.txt"));
  ASSERT_GT(first, 0);
  ASSERT_TRUE(NetLogSays("client/data/dump/console.log", "This is a local", 120000))
      << testkit::ReadFile("client/data/dump/console.log");
  if (thirdAfterMs > 0) platform::SleepMs(thirdAfterMs);
  const int third = started.Add(
      NetSpawnPrinting("third", {"--join", "127.0.0.1:" + port, "--wall-limit", "150"}, "third.txt"));
  ASSERT_GT(third, 0);
  int codes[3] = {-1, -1, -1};
  const bool ended[3] = {racehosttest::WaitOrEnd(host, 170000, &codes[0]),
                         racehosttest::WaitOrEnd(first, 20000, &codes[1]),
                         racehosttest::WaitOrEnd(third, 20000, &codes[2])};
  NetResults r[3];
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(folders[i]);
    const std::string said = testkit::ReadFile(std::string(folders[i]) + ".txt");
    EXPECT_TRUE(ended[i]) << said;
    EXPECT_EQ(codes[i], 0) << said;
    r[i] = NetReadResults(std::string(folders[i]) + "/race-out/results.txt");
    ASSERT_GE(r[i].green, 0) << r[i].text;
    ASSERT_EQ(r[i].order.size(), 3u) << r[i].text;
  }
  for (int i = 1; i < 3; i++) {
    SCOPED_TRACE(folders[i]);
    EXPECT_TRUE(NetSameOrder(r[0], r[i], kRelayedLapAgreementMs)) << r[0].text << "\n" << r[i].text;
    for (int car = 0; car < 3; car++) {
      SCOPED_TRACE("car " + std::to_string(car));
      ASSERT_EQ(r[0].laps[car].size(), 2u) << r[0].text;
      ASSERT_EQ(r[i].laps[car].size(), 2u) << r[i].text;
      for (size_t lap = 0; lap < 2; lap++) {
        // Every car left the grid and raced its laps.
        EXPECT_GT(r[0].laps[car][lap], 20000) << r[0].text;
        EXPECT_LE(std::abs(r[0].laps[car][lap] - r[i].laps[car][lap]), kRelayedLapAgreementMs)
            << r[0].text << "\n"
            << r[i].text;
      }
      EXPECT_LE(std::abs(r[0].totals[car] - r[i].totals[car]), kRelayedLapAgreementMs) << r[0].text << "\n"
                                                                                       << r[i].text;
    }
  }
}

TEST_F(RaceHostNetRaceE2E, ThreeMachinesRaceTwoLapsToTheSameResults) {
  RaceThree(0);
}

TEST_F(RaceHostNetRaceE2E, ThreeMachinesRaceWhenTheThirdJoinsLate) {
  // The host and the first machine stand on the grid a while first.
  RaceThree(12000);
}

TEST_F(RaceHostNetRaceE2E, AStatusOfAMachineWithoutACarHoldsNobody) {
  NetStarted started;
  const int host = started.Add(Host("2"));
  const int client = started.Add(Client());
  ASSERT_GT(host, 0);
  ASSERT_GT(client, 0);
  ASSERT_TRUE(NetLogSays("client/data/dump/console.log", "Race has started!", 120000))
      << testkit::ReadFile("client/data/dump/console.log");
  // A machine that knows the key says it has a car (it has none): one
  // status of 10 bytes (time stamp, kind, cars, shown).
  NetPeer peer(std::stoi(port), "e2e-race-key");
  ASSERT_TRUE(peer.Prove(20000));
  ASSERT_TRUE(peer.Send({uint8_t(VMessage::CLIENT_STATUS), 1, 0, 0, 0, 1}));
  int hostCode = -1, clientCode = -1;
  bool hostEnded = false;
  platform::PollUntil(
      [&] {
        peer.Pump();
        return (hostEnded = platform::WaitProcess(host, 0, &hostCode) == 1);
      },
      170000, 10);
  ASSERT_TRUE(hostEnded);
  ASSERT_TRUE(racehosttest::WaitOrEnd(client, 20000, &clientCode));
  EXPECT_EQ(hostCode, 0);
  EXPECT_EQ(clientCode, 0);
  const std::string hostLog = testkit::ReadFile("host/data/dump/console.log");
  EXPECT_NE(hostLog.find("InClientStatus (cars=1)"), std::string::npos) << "the status reached the host";
  EXPECT_EQ(hostLog.find("dropped"), std::string::npos) << hostLog;
  NetResults h = NetReadResults("host/race-out/results.txt");
  NetResults c = NetReadResults("client/race-out/results.txt");
  ASSERT_EQ(h.order.size(), 2u) << h.text;
  EXPECT_TRUE(NetSameOrder(h, c, kLapAgreementMs)) << h.text << "\n" << c.text;
  for (int car = 0; car < 2; car++) EXPECT_EQ(h.laps[car].size(), 2u) << h.text;
}

TEST_F(RaceHostNetRaceE2E, AMachineWhoseHostIsGoneSaysSoAndEndsWithItsFiles) {
  const struct {
    const char* what;
    int signal;
  } cases[] = {{"the host killed", SIGKILL}, {"the host stopped", SIGSTOP}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("client/race-out");
    fs::remove("client/data/dump/console.log");
    NetStarted started;
    const int host = started.Add(Host("2"));
    ASSERT_GT(host, 0);
    ASSERT_TRUE(HostWaits());
    const int client = started.Add(NetSpawnPrinting(
        "client", {"--join", "127.0.0.1:" + port, "--wall-limit", "150"}, "client-output.txt"));
    ASSERT_GT(client, 0);
    ASSERT_TRUE(NetLogSays("client/data/dump/console.log", "Race has started!", 120000))
        << testkit::ReadFile("client/data/dump/console.log");
    ::kill(host, c.signal);
    const uint64_t lost = platform::MonotonicMs();
    int code = -1;
    const bool ended = platform::WaitProcess(client, 10000, &code) == 1;
    std::printf("the joining machine ended %.1f s after its host was lost\n",
                double(platform::MonotonicMs() - lost) / 1000);
    const std::string said = testkit::ReadFile("client-output.txt");
    EXPECT_TRUE(ended) << said;
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find("racehost: the host of the race at 127.0.0.1:" + port + " is gone"),
              std::string::npos)
        << said;
    // Its files: the results with the host's car retired, the replay.
    NetResults r = NetReadResults("client/race-out/results.txt");
    ASSERT_EQ(r.order.size(), 2u) << r.text;
    // The host's car: the one its driver drives (race.driver, "Host" unless
    // set). Not the one on the first grid slot: the grid's slots go in the
    // order the cars are asked for, and a machine that joins may ask before
    // the host's own car does.
    std::set<int> hostCars;
    for (const auto& [car, driver] : r.drivers)
      if (driver == "Host") hostCars.insert(car);
    EXPECT_EQ(hostCars.size(), 1u) << r.text;
    EXPECT_EQ(r.retired, hostCars) << r.text;
    EXPECT_TRUE(fs::exists("client/race-out/race.rpl"));
  }
}

TEST_F(RaceHostNetRaceE2E, AMachineThatFindsNoRaceIsToldWhy) {
  // Nobody at a free port, and a port that sends everything back.
  NetEcho echo;
  ASSERT_GT(echo.port, 0);
  const struct {
    const char* what;
    std::string port;
  } cases[] = {{"nothing listening", std::to_string(FreeUdpPort())}, {"an echo", std::to_string(echo.port)}};
  testkit::WriteFile(
      "client/vorta.ini",
      NetIni("multiplayer\n{\n  key=e2e-race-key\n  timeout_connect=1000\n  connect_attempts=1\n}\n"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NetStarted started;
    const int client = started.Add(NetSpawnPrinting(
        "client", {"--join", "127.0.0.1:" + c.port, "--wall-limit", "60"}, "client-output.txt"));
    ASSERT_GT(client, 0);
    int code = -1;
    ASSERT_TRUE(racehosttest::WaitOrEnd(client, 60000, &code));
    EXPECT_EQ(code, 1);
    const std::string said = testkit::ReadFile("client-output.txt");
    EXPECT_NE(said.find("racehost: can't join the race at 127.0.0.1:" + c.port + ": nobody answered"),
              std::string::npos)
        << said;
  }
}

TEST_F(RaceHostNetRaceE2E, AHostOpenToEveryAddressWithoutAKeyIsRefused) {
  testkit::WriteFile("host/vorta.ini", NetIni("multiplayer\n{\n  allow_remote=1\n}\n"));
  NetStarted started;
  const int host = started.Add(
      NetSpawnPrinting("host", {"--host", port, "--laps", "1", "--wall-limit", "60"}, "host-output.txt"));
  ASSERT_GT(host, 0);
  int code = -1;
  ASSERT_TRUE(racehosttest::WaitOrEnd(host, 60000, &code));
  EXPECT_EQ(code, 1);
  const std::string said = testkit::ReadFile("host-output.txt");
  EXPECT_NE(
      said.find("racehost: multiplayer.allow_remote=1 opens the race to every address: set multiplayer.key"),
      std::string::npos)
      << said;
  EXPECT_FALSE(fs::exists("host/race-out/results.txt"));
}

TEST_F(RaceHostNetRaceE2E, AHostWhoseMachinesDoNotAllJoinSaysSoAndBreaksTheRaceOff) {
  // The host waits for its machines within multiplayer.expected_clients_timeout:
  // nobody comes; a machine comes whose key the host refuses; of two
  // machines expected one comes (it stands on the grid; the host expects
  // as many cars as there are then, race.expected_cars as shipped, or one
  // more). A machine that comes does so while the host waits: those hosts
  // wait longer.
  const struct {
    const char* what;
    int timeout;            // s
    int expected;           // machines, the host's own counted
    int cars;               // race.expected_cars
    const char* joinerKey;  // nullptr: nobody joins
  } cases[] = {{"nobody joins", 4, 2, 2, nullptr},
               {"the joining machine's key is refused", 20, 2, 2, "  key=not-the-race-key\n"},
               {"one of two machines joins, its car all the host expects", 20, 3, 2, "  key=e2e-race-key\n"},
               {"one of two machines joins, a car short", 20, 3, 3, "  key=e2e-race-key\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("host/race-out");
    fs::remove_all("client/race-out");
    const std::string multiplayer =
        "multiplayer\n{\n  key=e2e-race-key\n  pace_timeout=4000\n  expected_clients=" +
        std::to_string(c.expected) + "\n  expected_clients_timeout=" + std::to_string(c.timeout) + "\n}\n";
    testkit::WriteFile("host/vorta.ini",
                       NetIniWithRace(multiplayer, "  expected_cars=" + std::to_string(c.cars) + "\n"));
    NetStarted started;
    const uint64_t began = platform::MonotonicMs();
    const int host = started.Add(
        NetSpawnPrinting("host", {"--host", port, "--laps", "1", "--wall-limit", "150"}, "host-output.txt"));
    ASSERT_GT(host, 0);
    // The host says it waits before anyone joins: every machine it expects
    // but its own.
    ASSERT_TRUE(NetLogSays("host-output.txt",
                           "racehost: the race waits on its grid for " + std::to_string(c.expected - 1) +
                               " more machine(s) to join (multiplayer.expected_clients=" +
                               std::to_string(c.expected) + ", this one counted)",
                           60000))
        << testkit::ReadFile("host-output.txt");
    int client = 0;
    if (c.joinerKey) {
      testkit::WriteFile("client/vorta.ini",
                         NetIni(std::string("multiplayer\n{\n  pace_timeout=4000\n") + c.joinerKey + "}\n"));
      client = started.Add(NetSpawnPrinting("client", {"--join", "127.0.0.1:" + port, "--wall-limit", "150"},
                                            "client-output.txt"));
      ASSERT_GT(client, 0);
    }
    int hostCode = -1;
    const bool hostEnded = racehosttest::WaitOrEnd(host, 100000, &hostCode);
    const double waited = double(platform::MonotonicMs() - began) / 1000;
    std::printf("the host ended after %.1f s (its time-out %d s)\n", waited, c.timeout);
    const std::string said = testkit::ReadFile("host-output.txt");
    ASSERT_TRUE(hostEnded) << said;
    EXPECT_EQ(hostCode, 1) << said;
    // It broke the race off at its time-out: no sooner, and not at its
    // wall-clock limit.
    EXPECT_NE(said.find("racehost: not every machine joined within multiplayer.expected_clients_timeout=" +
                        std::to_string(c.timeout) + " s; the race is broken off"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("racehost: the network race ended before its flag"), std::string::npos) << said;
    EXPECT_EQ(said.find("wall-clock"), std::string::npos) << said;
    EXPECT_GE(waited, c.timeout) << said;
    // Its files, of a race that never went green.
    const NetResults h = NetReadResults("host/race-out/results.txt");
    EXPECT_LT(h.green, 0) << h.text;
    if (!c.joinerKey) continue;
    int clientCode = -1;
    ASSERT_TRUE(racehosttest::WaitOrEnd(client, 30000, &clientCode));
    EXPECT_EQ(clientCode, 1);
    const std::string clientSaid = testkit::ReadFile("client-output.txt");
    if (c.expected == 2) {
      // Refused, the machine ends at once; the host waited on.
      EXPECT_NE(clientSaid.find("racehost: can't join the race at 127.0.0.1:" + port +
                                ": the host refused this machine's key"),
                std::string::npos)
          << clientSaid;
      EXPECT_NE(testkit::ReadFile("host/data/dump/console.log").find("did not prove multiplayer.key"),
                std::string::npos);
    } else {
      // The machine that came stood on the grid until its host was gone.
      EXPECT_NE(clientSaid.find("racehost: joined the race at 127.0.0.1:" + port), std::string::npos)
          << clientSaid;
      EXPECT_NE(clientSaid.find("racehost: the host of the race at 127.0.0.1:" + port + " is gone"),
                std::string::npos)
          << clientSaid;
    }
  }
}
