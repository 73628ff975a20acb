// The race host's network services on loopback, with free ports: its
// console answers a command line on the command port and "ping" on the
// ping port while the race runs, and one race host starts, breaks off and
// ends a second one by remote start over the shared-key handshake.
#include "support/freeport.h"
#include "support/freeserviceports.h"
#include "support/racefixture.h"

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

namespace fs = std::filesystem;

namespace {

std::string SvcIni(const std::string& extra) {
  return "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n" + extra;
}

std::string SvcConsole(int port, int portMT) {
  return "console\n{\n  port=" + std::to_string(port) + "\n  port_mt=" + std::to_string(portMT) +
         "\n  logfile=console.log\n}\n";
}

// The race host started in a folder of its own.
int SvcSpawn(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv{VT_RACEHOST_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return racehosttest::SpawnIn(folder, argv);
}

// The simulated time of the console line "RaceHost: remote start <word>
// at <ms> ms" (-1: no such line).
int SvcRemoteAt(const std::string& log, const std::string& word) {
  const std::string key = "RaceHost: remote start " + word + " at ";
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

}  // namespace

// The race runs on until the test ends it (99 laps; the console's "race
// end" waves the flag once the console has answered and the race runs),
// however fast or slow the machine races.
TEST(RaceHostServices, TheConsolePortsAnswerDuringARace) {
  testkit::TempDir dir(true);
  const int port = FreeUdpPort(), portMT = FreeUdpPort();
  racehosttest::HostFolder(
      "host", racehosttest::ShippedIniWithConsole(
                  port, portMT, "autojoin\n{\n  port=" + std::to_string(FreeUdpPort()) + "\n}\n"));
  racehosttest::Child host(SvcSpawn("host", {"race", "--headless", "--laps", "99", "--cars", "1", "--out",
                                             "race-out", "--time-limit", "600", "--wall-limit", "300"}));
  ASSERT_GT(host.Pid(), 0);
  testkit::LoopbackUdp peer;
  std::string got;
  // "ping" on the ping port, once the race host is up.
  bool pinged = false;
  while (!pinged && platform::ProcessExists(host.Pid())) {
    peer.Send(portMT, "ping");
    pinged = peer.Recv(&got, 200) && got == "ping ok";
  }
  ASSERT_TRUE(pinged);
  // A command line on the command port runs, and its output comes back
  // with the frame that runs the line.
  peer.Send(port, "echo during the race");
  bool echoed = false;
  while (!echoed && platform::ProcessExists(host.Pid()))
    echoed = peer.Recv(&got, 500) && got == "during the race";
  EXPECT_TRUE(echoed);
  // The flag, once the race runs: every car ends its race at the line.
  while (testkit::ReadFile("host/data/dump/console.log").find("Race has started!") == std::string::npos &&
         platform::ProcessExists(host.Pid()))
    platform::SleepMs(20);
  peer.Send(port, "race end");
  int code = -1;
  ASSERT_TRUE(host.Wait(120000, &code));
  EXPECT_EQ(code, 0);
  const std::string log = testkit::ReadFile("host/data/dump/console.log");
  EXPECT_NE(log.find("during the race"), std::string::npos) << log;
  EXPECT_NE(log.find("Finish flag waved"), std::string::npos) << log;
}

// The controller waits for its slave (autojoin.slaves=1) and races 5 s
// from its start; the slave waits for START as long as the test lets it.
TEST(RaceHostServices, RemoteStartStartsBreaksAndEndsASecondHost) {
  testkit::TempDir dir(true);
  const std::string ajPort = std::to_string(FreeUdpPort());
  racehosttest::HostFolder("controller",
                           SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                                  "\n  key=shared-secret\n  slaves=1\n}\n"));
  racehosttest::HostFolder(
      "slave", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                      "\n  key=shared-secret\n  slave=1\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n"));
  racehosttest::Child slave(SvcSpawn("slave", {"ringwood", "1", "3600"}));
  racehosttest::Child controller(SvcSpawn("controller", {"ringwood", "1", "5"}));
  ASSERT_GT(slave.Pid(), 0);
  ASSERT_GT(controller.Pid(), 0);
  int code = -1, slaveCode = -1;
  ASSERT_TRUE(controller.Wait(300000, &code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(slave.Wait(60000, &slaveCode)) << "QUIT did not end the slave";
  EXPECT_EQ(slaveCode, 0);
  const std::string log = testkit::ReadFile("slave/data/dump/console.log");
  EXPECT_NE(log.find("RaceHost: waiting for remote start"), std::string::npos) << log;
  EXPECT_NE(log.find("RaceHost: remote start SET_RACE"), std::string::npos) << log;
  const int started = SvcRemoteAt(log, "START"), broken = SvcRemoteAt(log, "BREAK"),
            ended = SvcRemoteAt(log, "QUIT");
  ASSERT_GE(started, 0) << log;
  ASSERT_GE(broken, 0) << log;
  ASSERT_GE(ended, 0) << log;
  // The slave's race ran between START and BREAK and stood still after it.
  EXPECT_GT(broken, started) << log;
  EXPECT_EQ(ended, broken) << log;
  EXPECT_LT(log.find("remote start START"), log.find("remote start BREAK"));
  EXPECT_LT(log.find("remote start BREAK"), log.find("remote start QUIT"));
  const std::string controllerLog = testkit::ReadFile("controller/data/dump/console.log");
  EXPECT_NE(controllerLog.find("RaceHost: waiting for 1 remote-start slave"), std::string::npos)
      << controllerLog;
  EXPECT_NE(controllerLog.find("RaceHost: remote start: 1 slave ready"), std::string::npos) << controllerLog;
}

TEST(RaceHostServices, ASlaveTakesNothingFromAControllerWithoutTheKey) {
  testkit::TempDir dir(true);
  const std::string ajPort = std::to_string(FreeUdpPort());
  racehosttest::HostFolder("controller", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) +
                                                "autojoin\n{\n  port=" + ajPort + "\n  key=a-guess\n}\n"));
  racehosttest::HostFolder(
      "slave", SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                      "\n  key=shared-secret\n  slave=1\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n"));
  racehosttest::Child slave(SvcSpawn("slave", {"ringwood", "1", "8"}));
  racehosttest::Child controller(SvcSpawn("controller", {"ringwood", "1", "4"}));
  int code = -1, slaveCode = -1;
  ASSERT_TRUE(controller.Wait(60000, &code));
  ASSERT_TRUE(slave.Wait(60000, &slaveCode));
  EXPECT_EQ(slaveCode, 0);
  const std::string log = testkit::ReadFile("slave/data/dump/console.log");
  EXPECT_NE(log.find("RaceHost: waiting for remote start"), std::string::npos) << log;
  EXPECT_EQ(log.find("RaceHost: remote start"), std::string::npos) << log;
}

// The settings of a race host in the race mode: the shipped ones (the
// computer drivers hold their line with them), with the console's ports of
// the test and its log, and the extra sections.
std::string SvcRaceIni(const std::string& extra) {
  return racehosttest::ShippedIniWithConsole(FreeUdpPort(), FreeUdpPort(), extra);
}

// The race mode takes part in remote start as the stand-in race does: as a
// slave its race waits for the controller's START, stands on BREAK and ends
// on QUIT (broken off, exit code 3); as the controller it waits for its
// slave (autojoin.slaves=1), starts it with its own start and ends the
// slave's session when its race has ended. Nothing is left to the machine's
// speed: the slave's race stands on its grid for a car that never comes
// (race.expected_cars 3 of 2), so only BREAK ends its running; each
// controller waits for its slave.
TEST(RaceHostServices, TheRaceModeTakesPartInRemoteStart) {
  const std::vector<std::string> race = {"race",   "--headless", "--laps", "1",
                                         "--cars", "2",          "--out",  "race-out"};
  struct Case {
    const char* what;
    bool controllerRaces;
    std::vector<std::string> controller, slave;
    int slaveCode;
  } cases[] = {
      {"a slave in the race mode", false, {"ringwood", "1", "5"}, race, 3},
      {"a controller in the race mode", true, race, {"ringwood", "1", "3600"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir(true);
    const std::string ajPort = std::to_string(FreeUdpPort());
    const std::string controllerIni =
        "autojoin\n{\n  port=" + ajPort + "\n  key=shared-secret\n  slaves=1\n}\n";
    const std::string slaveIni =
        "autojoin\n{\n  port=" + ajPort +
        "\n  key=shared-secret\n  slave=1\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n";
    const std::string standIn = SvcConsole(FreeUdpPort(), FreeUdpPort());
    std::string slaveRaceIni = SvcRaceIni(slaveIni);
    const size_t raceAt = slaveRaceIni.find("\nrace\n{\n");
    ASSERT_NE(raceAt, std::string::npos) << "the shipped race section";
    slaveRaceIni.insert(raceAt + 8, "  expected_cars=3\n");
    racehosttest::HostFolder("controller",
                             c.controllerRaces ? SvcRaceIni(controllerIni) : SvcIni(standIn + controllerIni));
    racehosttest::HostFolder("slave", c.controllerRaces ? SvcIni(standIn + slaveIni) : slaveRaceIni);
    racehosttest::Child slave(SvcSpawn("slave", c.slave));
    racehosttest::Child controller(SvcSpawn("controller", c.controller));
    ASSERT_GT(slave.Pid(), 0);
    ASSERT_GT(controller.Pid(), 0);
    int code = -1, slaveCode = -1;
    ASSERT_TRUE(controller.Wait(300000, &code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(slave.Wait(60000, &slaveCode)) << "QUIT did not end the slave";
    EXPECT_EQ(slaveCode, c.slaveCode);
    const std::string log = testkit::ReadFile("slave/data/dump/console.log");
    EXPECT_NE(log.find("RaceHost: waiting for remote start"), std::string::npos) << log;
    const int started = SvcRemoteAt(log, "START"), broken = SvcRemoteAt(log, "BREAK"),
              ended = SvcRemoteAt(log, "QUIT");
    ASSERT_GE(started, 0) << log;
    ASSERT_GE(broken, 0) << log;
    ASSERT_GE(ended, 0) << log;
    EXPECT_GT(broken, started) << "the slave's race ran between START and BREAK\n" << log;
    EXPECT_EQ(ended, broken) << log;
  }
}

// A race whose working folder is removed while it runs (a test's folder
// taken down under it, say) ends with a line naming the output folder and
// exit code 1, not an abort on the file-system error. The race is held on
// its grid as a remote-start slave while its folder goes; its controller
// then starts and ends it.
TEST(RaceHostServices, ARaceWhoseFolderWasRemovedEndsWithALineNotAnAbort) {
  testkit::TempDir dir(true);
  const std::string ajPort = std::to_string(FreeUdpPort());
  std::string slaveIni =
      SvcRaceIni("autojoin\n{\n  port=" + ajPort +
                 "\n  key=shared-secret\n  slave=1\n}\nmultiplayer\n{\n  server=127.0.0.1\n}\n");
  racehosttest::HostFolder("slave", slaveIni);
  racehosttest::HostFolder("controller",
                           SvcIni(SvcConsole(FreeUdpPort(), FreeUdpPort()) + "autojoin\n{\n  port=" + ajPort +
                                  "\n  key=shared-secret\n  slaves=1\n}\n"));
  racehosttest::Child slave(racehosttest::SpawnIn(
      "slave", {"/bin/sh", "-c", "exec \"$0\" \"$@\" > ../slave-output.txt 2>&1", VT_RACEHOST_BIN, "race",
                "--headless", "--laps", "1", "--cars", "1", "--out", "race-out"}));
  ASSERT_GT(slave.Pid(), 0);
  while (testkit::ReadFile("slave/data/dump/console.log").find("RaceHost: waiting for remote start") ==
             std::string::npos &&
         platform::ProcessExists(slave.Pid()))
    platform::SleepMs(20);
  ASSERT_TRUE(platform::ProcessExists(slave.Pid())) << testkit::ReadFile("slave-output.txt");
  fs::remove_all("slave");
  racehosttest::Child controller(SvcSpawn("controller", {"ringwood", "1", "1"}));
  ASSERT_GT(controller.Pid(), 0);
  int code = -1, slaveCode = -1;
  ASSERT_TRUE(controller.Wait(300000, &code));
  ASSERT_TRUE(slave.Wait(60000, &slaveCode));
  const std::string output = testkit::ReadFile("slave-output.txt");
  EXPECT_EQ(slaveCode, 1) << output;
  EXPECT_NE(output.find("racehost: the output folder 'race-out' is gone"), std::string::npos) << output;
}

// A run of the stand-in form sets physics.async for itself, and the engine
// writes a changed settings tree back when it closes (a run whose track
// could not be loaded wrote async=0 into vorta.ini): a run, whether its
// track loads or not, leaves the folder's vorta.ini and the installation's
// as they were. --help prints the forms; an option no form takes is
// refused before anything starts.
TEST(RaceHostServices, AStandInRunLeavesVortaIniAsItWasAndHelpPrintsTheForms) {
  testkit::TempDir dir(true);
  const std::string ini = SvcIni(racehosttest::FreeServicePorts());
  racehosttest::HostFolder("host", ini);
  const std::string installed = testkit::ReadFile("host/data/vorta.ini");
  const struct {
    const char* track;
    int code;
  } runs[] = {{"ringwood", 0}, {"no_such_track", 1}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.track);
    const int pid = SvcSpawn("host", {run.track, "1", "1", "1"});  // async=1 over the file's 0
    ASSERT_GT(pid, 0);
    int code = -1;
    ASSERT_TRUE(racehosttest::WaitOrEnd(pid, 60000, &code));
    EXPECT_EQ(code, run.code);
    EXPECT_EQ(testkit::ReadFile("host/vorta.ini"), ini);
    EXPECT_EQ(testkit::ReadFile("host/data/vorta.ini"), installed);
  }
  int code = -1;

  std::string help;
  if (std::FILE* p = popen(("'" + std::string(VT_RACEHOST_BIN) + "' --help 2>&1").c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) help.append(buffer, n);
    EXPECT_EQ(pclose(p), 0) << help;
  }
  EXPECT_NE(help.find("usage: racehost race"), std::string::npos) << help;
  EXPECT_NE(help.find("racehost replay FILE"), std::string::npos) << help;
  const int bad = SvcSpawn("host", {"--laps", "3"});
  ASSERT_GT(bad, 0);
  ASSERT_TRUE(racehosttest::WaitOrEnd(bad, 20000, &code));
  EXPECT_EQ(code, 2);
  EXPECT_EQ(testkit::ReadFile("host/vorta.ini"), ini);
}
