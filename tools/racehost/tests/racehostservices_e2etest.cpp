// The race host's network services on loopback, with free ports: its
// console answers a command line on the command port and "ping" on the
// ping port while the race runs, and one race host starts, breaks off and
// ends a second one by remote start over the shared-key handshake.
#include "support/freeport.h"

#include <platform/os_clock.h>
#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/loopbackudp.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string SvcIni(const std::string& extra) {
  return "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n" + extra;
}

std::string SvcConsole(int port, int portMT) {
  return "console\n{\n  port=" + std::to_string(port) + "\n  port_mt=" + std::to_string(portMT) +
         "\n  logfile=console.log\n}\n";
}

// A folder with the sample installation, its settings and a dump folder
// for the console's log.
void SvcFolder(const std::string& name, const std::string& ini) {
  namespace fs = std::filesystem;
  const fs::path back = fs::current_path();
  fs::create_directory(name);
  fs::current_path(name);
  testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
  fs::create_directories("data/dump");
  testkit::WriteFile("vorta.ini", ini);
  fs::current_path(back);
}

// The race host started in a folder of its own.
int SvcSpawn(const std::string& folder, const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  std::vector<std::string> argv{VT_RACEHOST_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string error;
  const int pid = platform::SpawnProcess(argv, &error);
  fs::current_path(back);
  EXPECT_GT(pid, 0) << error;
  return pid;
}

bool SvcWait(int pid, int ms, int* code) {
  if (platform::WaitProcess(pid, ms, code) == 1) return true;
  platform::TerminateProcess(pid, 1000);
  return false;
}

// The simulated time of the console line "RaceHost: remote start <word>
// at <ms> ms" (-1: no such line).
int SvcRemoteAt(const std::string& log, const std::string& word) {
  const std::string key = "RaceHost: remote start " + word + " at ";
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

}  // namespace

TEST(RaceHostServices, TheConsolePortsAnswerDuringARace) {
  testkit::TempDir dir(true);
  const int port = FreeUdpPort(), portMT = FreeUdpPort();
  SvcFolder("host", SvcIni(SvcConsole(port, portMT) + "autojoin\n{\n  port=" + std::to_string(FreeUdpPort()) +
                           "\n}\n"));
  const int pid = SvcSpawn("host", {"ringwood", "1", "12"});
  ASSERT_GT(pid, 0);
  testkit::LoopbackUdp peer;
  std::string got;
  // "ping" on the ping port, once the race host is up.
  bool pinged = false;
  const uint64_t start = platform::MonotonicMs();
  while (!pinged && platform::MonotonicMs() - start < 20000 && platform::ProcessExists(pid)) {
    peer.Send(portMT, "ping");
    pinged = peer.Recv(&got, 200) && got == "ping ok";
  }
  EXPECT_TRUE(pinged);
  // A command line on the command port runs, and its output comes back.
  peer.Send(port, "echo during the race");
  bool echoed = false;
  for (int i = 0; i < 20 && !echoed && peer.Recv(&got, 500); i++) echoed = got == "during the race";
  EXPECT_TRUE(echoed);
  int code = -1;
  ASSERT_TRUE(SvcWait(pid, 60000, &code));
  EXPECT_EQ(code, 0);
  const std::string log = testkit::ReadFile("host/data/dump/console.log");
  EXPECT_NE(log.find("during the race"), std::string::npos) << log;
}

TEST(RaceHostServices, RemoteStartStartsBreaksAndEndsASecondHost) {
  testkit::TempDir dir(true);
  const std::string ajPort = std::to_string(FreeUdpPort());
  SvcFolder("controller", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                                 "\n  key=shared-secret\n}\n"));
  SvcFolder("slave", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                            "\n  key=shared-secret\n  slave=1\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n"));
  // The slave waits up to a minute; the controller races for 5 s and then
  // ends it.
  const int slave = SvcSpawn("slave", {"ringwood", "1", "60"});
  const int controller = SvcSpawn("controller", {"ringwood", "1", "5"});
  ASSERT_GT(slave, 0);
  ASSERT_GT(controller, 0);
  const uint64_t start = platform::MonotonicMs();
  int code = -1, slaveCode = -1;
  ASSERT_TRUE(SvcWait(controller, 60000, &code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(SvcWait(slave, 10000, &slaveCode));
  EXPECT_EQ(slaveCode, 0);
  EXPECT_LT(platform::MonotonicMs() - start, 50000u) << "QUIT ended the slave before its own time";
  const std::string log = testkit::ReadFile("slave/data/dump/console.log");
  EXPECT_NE(log.find("RaceHost: waiting for remote start"), std::string::npos) << log;
  EXPECT_NE(log.find("RaceHost: remote start SET_RACE"), std::string::npos) << log;
  const int started = SvcRemoteAt(log, "START"), broken = SvcRemoteAt(log, "BREAK"),
            ended = SvcRemoteAt(log, "QUIT");
  ASSERT_GE(started, 0) << log;
  ASSERT_GE(broken, 0) << log;
  ASSERT_GE(ended, 0) << log;
  // The slave's race ran between START and BREAK and stood still after it.
  EXPECT_GT(broken, started + 1000) << log;
  EXPECT_EQ(ended, broken) << log;
  EXPECT_LT(log.find("remote start START"), log.find("remote start BREAK"));
  EXPECT_LT(log.find("remote start BREAK"), log.find("remote start QUIT"));
}

TEST(RaceHostServices, ASlaveTakesNothingFromAControllerWithoutTheKey) {
  testkit::TempDir dir(true);
  const std::string ajPort = std::to_string(FreeUdpPort());
  SvcFolder("controller", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                                 "\n  key=a-guess\n}\n"));
  SvcFolder("slave", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                            "\n  key=shared-secret\n  slave=1\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n"));
  const int slave = SvcSpawn("slave", {"ringwood", "1", "8"});
  const int controller = SvcSpawn("controller", {"ringwood", "1", "4"});
  int code = -1, slaveCode = -1;
  ASSERT_TRUE(SvcWait(controller, 60000, &code));
  ASSERT_TRUE(SvcWait(slave, 60000, &slaveCode));
  EXPECT_EQ(slaveCode, 0);
  const std::string log = testkit::ReadFile("slave/data/dump/console.log");
  EXPECT_NE(log.find("RaceHost: waiting for remote start"), std::string::npos) << log;
  EXPECT_EQ(log.find("RaceHost: remote start"), std::string::npos) << log;
}
