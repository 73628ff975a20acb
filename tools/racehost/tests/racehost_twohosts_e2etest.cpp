// Two race hosts on one machine, as a user starts them: a script folder
// that the other one is compiling into (its compiled file still under its
// temporary ".part" name) loads only finished files, and a second race host
// whose network ports the first holds says in words which port is taken and
// what goes without it, and races on.
#include "support/freeport.h"
#include "support/freeserviceports.h"
#include "support/programrun.h"
#include "support/racefixture.h"

#include <platform/os_clock.h>
#include <platform/os_process.h>
#include <testkit/files.h>
#include <testkit/loopbackudp.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTwoHostsWaitMs = 120000;

const std::string kTwoHostsIni = "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n";

}  // namespace

TEST(RaceHostTwoHostsE2E, AScriptFileStillBeingWrittenIsNotLoaded) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host",
                           kTwoHostsIni + racehosttest::FreeServicePorts() + "scripts\n{\n  load_vsx=1\n}\n");
  // The cars' folder is the test's own: the scripts compile beside their
  // sources as they load.
  fs::remove("host/data/cars");
  testkit::CopyInstalledFolder(fs::path(VT_SOURCE_DIR) / "data/cars", "host/data/cars");
  // The other race host's compiled traction control, half written.
  const std::string source = testkit::ReadFile("host/data/cars/sample/scripts/physics/tractioncontrol.vsx");
  testkit::WriteFile("host/data/cars/sample/scripts/physics/tractioncontrol.vcx.3fa2c01b.part",
                     source.substr(0, source.size() / 2));
  const racehosttest::ProgramRun run =
      racehosttest::RunProgramIn("host",
                                 {VT_RACEHOST_BIN, "race", "--headless", "--size", "320x240", "--cars", "1",
                                  "--frames", "20", "--out", "race-out"},
                                 kTwoHostsWaitMs);
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(run.output.find("Failed to load script"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find(".part"), std::string::npos) << run.output;
  // Its own compiled script is there.
  EXPECT_TRUE(fs::is_regular_file("host/data/cars/sample/scripts/physics/tractioncontrol.vcx"));
}

TEST(RaceHostTwoHostsE2E, ASecondHostSaysWhichPortIsTakenAndWhatIsOff) {
  testkit::TempDir dir(true);
  const int port = FreeUdpPort(), portMT = FreeUdpPort(), ajPort = FreeUdpPort();
  const std::string ini = kTwoHostsIni + "console\n{\n  port=" + std::to_string(port) +
                          "\n  port_mt=" + std::to_string(portMT) +
                          "\n}\nautojoin\n{\n  port=" + std::to_string(ajPort) + "\n}\n";
  racehosttest::HostFolder("first", ini);
  racehosttest::HostFolder("second", ini);
  // The first holds the ports until the test ends it.
  const int first = racehosttest::SpawnIn("first", {VT_RACEHOST_BIN, "ringwood", "1", "600"});
  ASSERT_GT(first, 0);
  testkit::LoopbackUdp peer;
  std::string got;
  bool up = false;
  const uint64_t start = platform::MonotonicMs();
  while (!up && platform::MonotonicMs() - start < 60000 && platform::ProcessExists(first)) {
    peer.Send(portMT, "ping");
    up = peer.Recv(&got, 200) && got == "ping ok";
  }
  racehosttest::ProgramRun second;
  if (up)
    second = racehosttest::RunProgramIn("second", {VT_RACEHOST_BIN, "ringwood", "1", "1"}, kTwoHostsWaitMs);
  int code = -1;
  racehosttest::WaitOrEnd(first, 0, &code);
  ASSERT_TRUE(up) << "the first race host answers on its ping port";
  ASSERT_TRUE(second.ended) << second.output;
  // The second races on without the ports.
  EXPECT_EQ(second.code, 0) << second.output;
  const std::string taken = ": the port is taken (another program, perhaps another race host, holds it)";
  for (const std::string& said :
       {"VConsole: can't open UDP network socket at port " + std::to_string(port) + taken +
            "; the console takes no commands over the network",
        "VConsole: can't open UDP network socket (MT) at port " + std::to_string(portMT) + taken +
            "; no ping/info port",
        "Autojoin: can't create server on port " + std::to_string(ajPort) +
            ". Check firewall settings, or are you running Vorta twice? Here the port is taken (another "
            "program, perhaps another race host, holds it); remote start is off"})
    EXPECT_NE(second.output.find(said), std::string::npos) << said << "\n" << second.output;
}
