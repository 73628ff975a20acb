// The race host's command line as a user types it: a number of the
// stand-in, multiplayer and multi-screen forms (or of the race form) outside
// its range is refused before anything starts, with exit code 2 and the
// range; a stand-in form that cannot make its own settings is refused
// rather than run on (and rewrite) the installation's.
// The traces of a start that a user can do nothing about wait for a debug
// level.
#include "support/freeserviceports.h"
#include "support/programrun.h"
#include "support/racefixture.h"

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kCommandLineWaitMs = 60000;

const std::string kCommandLineIni = "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n";

}  // namespace

TEST(RaceHostCommandLineE2E, NumbersOutOfTheirRangeAreRefusedWithTheRange) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", kCommandLineIni);
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      // 3000000 s overflowed the milliseconds: no time was simulated.
      {{"ringwood", "1", "3000000"}, "seconds: '3000000' is out of range (1-86400)"},
      {{"ringwood", "21", "1"}, "cars: '21' is out of range (1-20)"},
      {{"ringwood", "two"}, "cars: 'two' is out of range (1-20)"},
      {{"ringwood", "1", "1", "2"}, "async: '2' is out of range (0-1)"},
      {{"mp", "127.0.0.1", "70000", "1", "mp.log"}, "port: '70000' is out of range (1-65535)"},
      {{"mp", "127.0.0.1", "25000", "-5", "mp.log"}, "seconds: '-5' is out of range (1-86400)"},
      {{"mv", "master", "0", "1", "mv.log", "2", "1"}, "port: '0' is out of range (1-65535)"},
      {{"mv", "master", "25010", "1", "mv.log", "2", "9"}, "slaves: '9' is out of range (0-8)"},
      {{"mv", "master", "25010", "1", "mv.log", "99", "1"}, "cars: '99' is out of range (1-20)"},
      // The late slaves and those at the start together are as many as the
      // link takes.
      {{"mv", "master", "25010", "1", "mv.log", "2", "7", "2"}, "late: '2' is out of range (0-1)"},
      {{"mv", "slave", "25010", "1", "mv.log", "left"}, "offset_x: 'left' is out of range (-32768-32767)"},
      {{"race", "--headless", "--cars", "21"}, "--cars: '21' is out of range (1-20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> argv{VT_RACEHOST_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const racehosttest::ProgramRun run = racehosttest::RunProgramIn("host", argv, kCommandLineWaitMs);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_NE(run.output.find(std::string("racehost: ") + c.said), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("simulated"), std::string::npos) << run.output;
  }
}

// The settings of a stand-in run live in the system's temporary folder;
// where that folder cannot be used the run is refused with the reason, and
// the installation's settings stay as they were.
TEST(RaceHostCommandLineE2E, AStandInRunThatCannotMakeItsOwnSettingsIsRefused) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", kCommandLineIni);
  // A file where the temporary folder should be.
  testkit::WriteFile("not-a-folder", "x");
  const std::string tmp = "TMPDIR=" + (std::filesystem::current_path() / "not-a-folder").string();
  const std::string installed = testkit::ReadFile("host/data/vorta.ini");
  const std::vector<std::vector<std::string>> forms = {
      {"ringwood", "1", "1", "1"},
      {"mp", "127.0.0.1", "25000", "1", "mp.log"},
      {"mv", "master", "25010", "1", "mv.log", "1", "0"},
  };
  for (const auto& args : forms) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> argv{VT_RACEHOST_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    const racehosttest::ProgramRun run = racehosttest::RunProgramIn("host", argv, kCommandLineWaitMs, {tmp});
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("racehost: can't make this run's own settings in"), std::string::npos)
        << run.output;
    EXPECT_EQ(testkit::ReadFile("host/vorta.ini"), kCommandLineIni);
    EXPECT_EQ(testkit::ReadFile("host/data/vorta.ini"), installed);
  }
}

// dbg_car.wheel_lock_adjust no longer switches anything (a locked tyre's
// force always turns toward the way it slides): a run that sets it is told.
TEST(RaceHostCommandLineE2E, TheWheelLockSwitchThatIsGoneIsNamed) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder(
      "host", kCommandLineIni + racehosttest::FreeServicePorts() + "dbg_car\n{\n  wheel_lock_adjust=1\n}\n");
  const racehosttest::ProgramRun run =
      racehosttest::RunProgramIn("host",
                                 {VT_RACEHOST_BIN, "race", "--headless", "--size", "320x240", "--cars", "1",
                                  "--frames", "5", "--out", "race-out"},
                                 kCommandLineWaitMs);
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("dbg_car.wheel_lock_adjust is gone and changes nothing"), std::string::npos)
      << run.output;
}

// The start's traces that a user can do nothing about (the display's
// missing frame-lock entry points, the sampling period of a log that is
// off) are printed only at a debug level (dev.debug).
TEST(RaceHostCommandLineE2E, TheStartsTracesWaitForADebugLevel) {
  testkit::TempDir dir(true);
  const struct {
    const char* dev;  // the settings' dev block, or none
    bool traced;
  } cases[] = {{"", false}, {"dev\n{\n  debug=0\n}\n", false}, {"dev\n{\n  debug=1\n}\n", true}};
  const char* const traces[] = {"wglEnableFrameLockI3D not found.", "wglQueryFrameLockMasterI3D not found.",
                                "VLog: log.period may not be 0."};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dev);
    const std::string folder = "host" + std::to_string(n++);
    racehosttest::HostFolder(folder, kCommandLineIni + racehosttest::FreeServicePorts() + c.dev);
    const racehosttest::ProgramRun run =
        racehosttest::RunProgramIn(folder,
                                   {VT_RACEHOST_BIN, "race", "--headless", "--size", "320x240", "--cars", "1",
                                    "--frames", "3", "--out", "race-out"},
                                   kCommandLineWaitMs);
    ASSERT_TRUE(run.ended) << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
    for (const char* t : traces)
      EXPECT_EQ(run.output.find(t) != std::string::npos, c.traced) << t << "\n" << run.output;
    EXPECT_EQ(run.output.find(" not found.") != std::string::npos, c.traced) << run.output;
  }
}
