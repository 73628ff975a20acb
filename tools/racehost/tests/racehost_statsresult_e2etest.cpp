// The race host's race mode headless (one sample car with its computer
// driver, two laps) with the statistics client switched on: the finished
// race's result reaches a statistics server on 127.0.0.1 with the laps, the
// best lap and the time of the race that the race's own results list; with
// the text transport and a server that never answers the race still ends
// (the result goes out between frames, its wait on the wall clock) and the
// failure is reported once.
#include <racehost/racehostrace.h>

#include <engine/net/vstatsclient.h>
#include <engine/session/vmanager.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include "support/cannedhttpserver.h"
#include "support/racefixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kStatsResultW = 640, kStatsResultH = 480;

// "m:ss.mmm" as ms (-1 for anything else).
int StatsResultMs(const std::string& text) {
  int m = 0, s = 0, ms = 0;
  if (std::sscanf(text.c_str(), "%d:%d.%d", &m, &s, &ms) != 3) return -1;
  return (m * 60 + s) * 1000 + ms;
}

// The query's values by name.
std::map<std::string, std::string> StatsResultQuery(const std::string& target) {
  std::map<std::string, std::string> out;
  std::istringstream in(target.substr(target.find('?') + 1));
  for (std::string pair; std::getline(in, pair, '&');) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) out[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  return out;
}

class RaceHostStatsResultE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        racehosttest::OpenRace("Race host statistics result test", kStatsResultW, kStatsResultH));
    InstallStatsClient();
  }
  void TearDown() override {
    VManager::SetStatsClientMaker(nullptr);
    racehosttest::CloseRace();
  }
  // One car, two laps, headless, with these settings; the exit code.
  int Race(const std::string& settings) {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kStatsResultW, kStatsResultH, 10);
    o.settings = settings;
    o.cars = 1;
    o.laps = 2;
    return RunRaceHostRace(o);
  }

  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostStatsResultE2E, TheFinishedRacesLapsBestLapAndTimeReachTheServer) {
  CannedHttpServer server;
  ASSERT_GT(server.port, 0);
  server.Reply("/zezizevedi/ext_addraceresult", "ok");
  ASSERT_EQ(Race("statsclient\n{\n  enable=1\n  host=127.0.0.1\n  port_http=" + std::to_string(server.port) +
                 "\n}\nrace\n{\n  cid=7\n}\n"),
            0);
  // The race's own results: car 0, its two laps, its total and best lap.
  std::istringstream results(testkit::ReadFile("race-out/results.txt"));
  std::string line, head, first;
  std::getline(results, head);
  std::getline(results, line);
  std::getline(results, first);
  std::istringstream row(first);
  int pos = 0, car = -1, grid = 0, laps = 0;
  std::string driver, total, best;
  row >> pos >> car >> driver >> grid >> laps >> total >> best;
  ASSERT_EQ(car, 0) << first;
  ASSERT_EQ(laps, 2) << first;
  ASSERT_GT(StatsResultMs(best), 0) << first;

  std::string sent;
  for (const std::string& t : server.Targets())
    if (t.rfind("/zezizevedi/ext_addraceresult?", 0) == 0) {
      EXPECT_TRUE(sent.empty()) << "one result: " << t;
      sent = t;
    }
  ASSERT_FALSE(sent.empty()) << "the result reached the server";
  std::map<std::string, std::string> q = StatsResultQuery(sent);
  EXPECT_EQ(q["cid"], "7");
  EXPECT_EQ(q["car"], "sample");
  EXPECT_EQ(q["track"], "Ringwood") << "the track's name";
  EXPECT_EQ(q["laps"], "2") << sent;
  EXPECT_EQ(std::stoi(q["bestlap"]), StatsResultMs(best)) << sent;
  // The results' total counts from the green; the engine's time driven from
  // the race clock's start.
  const std::string text = testkit::ReadFile("race-out/results.txt");
  const size_t at = text.find("green at ");
  ASSERT_NE(at, std::string::npos) << text;
  const int green = std::atoi(text.c_str() + at + 9);
  EXPECT_EQ(std::stoi(q["time_driven"]), StatsResultMs(total) + green) << sent << ": the results' total";
  EXPECT_GT(std::stoi(q["time_driven"]), 2 * StatsResultMs(best) - 1) << sent;
  EXPECT_GT(std::stoi(q["distance"]), 1500) << sent << ": two laps of the sample track";
}

TEST_F(RaceHostStatsResultE2E, WithTheTextTransportAndASilentServerTheRaceEndsAndTheFailureIsReportedOnce) {
  // A port that takes datagrams and never answers.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const int port = ntohs(a.sin_port);
  ReportCapture reports;
  const int code =
      Race("statsclient\n{\n  enable=1\n  use_http=0\n  host=127.0.0.1\n  port=" + std::to_string(port) +
           "\n  timeout=1500\n}\n");
  ::close(fd);
  EXPECT_EQ(code, 0) << "the race ended";
  EXPECT_EQ(reports.Count("Unable to connect. No response from server."), 1) << reports.All();
  EXPECT_EQ(reports.Count("could not be sent"), 0) << reports.All();
}
