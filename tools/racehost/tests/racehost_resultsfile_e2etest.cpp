// The race's results.txt as the race host writes it for a user: its
// drivers named as the HUD and the results screen name them, listed among
// the race's files however the race ended (also at its time limit), and
// never listed as written when the disk refused it: then the race host
// says so and its exit code is not 0.
#include "support/freeserviceports.h"
#include "support/programrun.h"
#include "support/racefixture.h"

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kResultsWaitMs = 240000;

const std::string kResultsIni = "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\n";

racehosttest::ProgramRun ResultsRace(const std::vector<std::string>& args) {
  std::vector<std::string> argv{VT_RACEHOST_BIN, "race",  "--headless", "--size",
                                "320x240",       "--out", "race-out"};
  argv.insert(argv.end(), args.begin(), args.end());
  return racehosttest::RunProgramIn("host", argv, kResultsWaitMs);
}

// Whether the race host's closing list of the race's files names `file`.
bool ResultsListed(const std::string& output, const std::string& file) {
  const size_t list = output.find("the race's files are in");
  return list != std::string::npos && output.find("\n  " + file + "\n", list) != std::string::npos;
}

}  // namespace

TEST(RaceHostResultsFileE2E, TheDriversAreNamedAsTheHudNamesThem) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", kResultsIni + racehosttest::FreeServicePorts());
  const racehosttest::ProgramRun run = ResultsRace({"--cars", "2", "--laps", "1"});
  ASSERT_TRUE(run.ended) << run.output;
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_TRUE(ResultsListed(run.output, "results.txt")) << run.output;
  std::istringstream results(testkit::ReadFile("host/race-out/results.txt"));
  std::string line;
  std::vector<std::string> drivers(2);
  for (int row = 0; std::getline(results, line); row++) {
    if (row < 2 || line.rfind("car ", 0) == 0 || line.rfind("green ", 0) == 0) continue;
    std::istringstream in(line);
    int pos = 0, car = -1;
    std::string driver;
    in >> pos >> car >> driver;
    ASSERT_TRUE(car == 0 || car == 1) << line;
    drivers[size_t(car)] = driver;
  }
  // The settings' driver (none set: "Player") in car 0, the computer's
  // first driver in car 1.
  EXPECT_EQ(drivers, (std::vector<std::string>{"Player", "AI-1"}));
}

TEST(RaceHostResultsFileE2E, ARaceAtItsTimeLimitListsItsResults) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", kResultsIni + racehosttest::FreeServicePorts());
  // A minute of the race, far from its 99 laps.
  const racehosttest::ProgramRun run = ResultsRace({"--cars", "1", "--laps", "99", "--time-limit", "1"});
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_NE(run.output.find("the race did not end within its simulated time"), std::string::npos)
      << run.output;
  EXPECT_TRUE(ResultsListed(run.output, "results.txt")) << run.output;
  const std::string results = testkit::ReadFile("host/race-out/results.txt");
  EXPECT_NE(results.find("car 0 laps:"), std::string::npos) << results;
}

// A full disk: results.txt is the system's always-full device.
TEST(RaceHostResultsFileE2E, ResultsTheDiskRefusesAreReportedAndTheExitIsNotZero) {
  ASSERT_TRUE(fs::exists("/dev/full"));
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", kResultsIni + racehosttest::FreeServicePorts());
  fs::create_directories("host/race-out");
  fs::create_symlink("/dev/full", "host/race-out/results.txt");
  const racehosttest::ProgramRun run = ResultsRace({"--cars", "1", "--frames", "20"});
  ASSERT_TRUE(run.ended) << run.output;
  EXPECT_EQ(run.code, 1) << run.output;
  EXPECT_NE(run.output.find("racehost: can't write '"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("results.txt': No space left on device"), std::string::npos) << run.output;
  EXPECT_FALSE(ResultsListed(run.output, "results.txt")) << run.output;
}
