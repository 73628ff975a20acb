// A broken installation stops the race before its start: a car file cut in
// half or with words where numbers go, a track without its road, settings
// cut in half or overwritten with random bytes. The race host refuses the
// race at once, the engine's report names the file and what is wrong with
// it, and the exit code is 1; no race is run and no results are written.
#include "support/freeport.h"
#include "support/racefixture.h"

#include <racehost/racehostrace.h>

#include <marl/dglobal.h>
#include <platform/os_clock.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kInstallW = 320, kInstallH = 240;

// A file of the sample installation cut short inside a block: its first
// half and on to just past the next '{'.
std::string InstallFirstHalf(const std::string& relative) {
  const std::string text = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/" + relative);
  const size_t open = text.find('{', text.size() / 2);
  return text.substr(0, open == std::string::npos ? text.size() / 2 : open + 1);
}

// The sample cars as the test's own folder (their files linked), so that one
// file can be replaced without touching the installation.
void InstallOwnCarsFolder() {
  fs::remove("data/cars");
  testkit::LinkInstalledFolder(fs::path(VT_SOURCE_DIR) / "data/cars", "data/cars");
}

void InstallReplaceFile(const fs::path& path, const std::string& bytes) {
  fs::remove(path);
  testkit::WriteFile(path.string(), bytes);
}

// The sample car's car.ini with its first `from` replaced by `to`.
void InstallCarIniWith(const std::string& from, const std::string& to) {
  InstallOwnCarsFolder();
  std::string text = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/cars/sample/car.ini");
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  InstallReplaceFile("data/cars/sample/car.ini", text);
}

struct InstallBroken {
  const char* name;
  std::function<void()> breakIt;
  const char* file;    // the file the report names
  const char* reason;  // and what it says is wrong
};

}  // namespace

TEST(RaceHostInstallE2E, BrokenInstallationsAreRefusedBeforeTheStartNamingFileAndReason) {
  std::string random;
  uint32_t state = 12345;
  for (int i = 0; i < 4096; i++) {
    state = state * 1103515245u + 12345u;
    random += char(state >> 16);
  }
  const std::vector<InstallBroken> cases = {
      {"car.ini cut in half",
       [] {
         InstallOwnCarsFolder();
         InstallReplaceFile("data/cars/sample/car.ini", InstallFirstHalf("cars/sample/car.ini"));
       },
       "data/cars/sample/car.ini", "brackets don't match"},
      {"car.ini with a word for a number",
       [] {
         InstallOwnCarsFolder();
         std::string text = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/cars/sample/car.ini");
         const size_t at = text.find("box_offset=0 -0.275 0");
         ASSERT_NE(at, std::string::npos);
         text.replace(at, 21, "box_offset=0 low 0");
         InstallReplaceFile("data/cars/sample/car.ini", text);
       },
       "data/cars/sample/car.ini", "'body.box_offset' is not a number ('0 low 0')"},
      {"car.ini with a word for a tyre coefficient", [] { InstallCarIniWith("a3=3036", "a3=lots"); },
       "data/cars/sample/car.ini", "'wheel0.pacejka.a3' is not a number ('lots')"},
      {"car without body.dof",
       [] {
         InstallOwnCarsFolder();
         fs::remove("data/cars/sample/body.dof");
       },
       "body.dof", "model missing or unreadable"},
      {"driving lines cut in half",
       [] {
         InstallReplaceFile("data/tracks/ringwood/ai/default.ini",
                            InstallFirstHalf("tracks/ringwood/ai/default.ini"));
       },
       "data/tracks/ringwood/ai/default.ini", "brackets don't match"},
      {"driving lines of random bytes",
       [&random] { InstallReplaceFile("data/tracks/ringwood/ai/default.ini", random); },
       "data/tracks/ringwood/ai/default.ini", "not a text file"},
      {"driving lines with a word for a speed",
       [] {
         std::string text =
             testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood/ai/default.ini");
         const size_t at = text.find("velocity=", text.find("line7\n"));
         ASSERT_NE(at, std::string::npos);
         text.replace(at, text.find('\n', at) - at, "velocity=fast");
         InstallReplaceFile("data/tracks/ringwood/ai/default.ini", text);
       },
       "data/tracks/ringwood/ai/default.ini", "'lines.line7.velocity' is not a number ('fast')"},
      {"track without road.dof", [] { fs::remove("data/tracks/ringwood/road.dof"); }, "road.dof",
       "model missing or unreadable"},
      {"vorta.ini cut in half", [] { InstallReplaceFile("data/vorta.ini", InstallFirstHalf("vorta.ini")); },
       "vorta.ini", "brackets don't match"},
      {"vorta.ini of random bytes", [&random] { InstallReplaceFile("data/vorta.ini", random); }, "vorta.ini",
       "not a text file"},
  };
  for (const InstallBroken& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir(true);
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    fs::create_directories("data/dump");
    c.breakIt();
    ASSERT_NO_FATAL_FAILURE(
        testkit::OpenTestApp("racehost", "Race host installation test", kInstallW, kInstallH));
    marlGetDGlobal();
    int code = -1;
    std::string reports;
    {
      ReportCapture capture;
      RaceHostRaceOptions o;
      o.headless = true;
      o.out = "race-out";
      o.width = kInstallW;
      o.height = kInstallH;
      o.cars = 1;
      o.timeLimit = 1;
      int frames = 0;
      o.onFrame = [&frames](RaceHost&) { frames++; };
      code = RunRaceHostRace(o);
      reports = capture.All();
      EXPECT_EQ(frames, 0) << "no frame of the race ran";
    }
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    EXPECT_EQ(code, 1);
    EXPECT_NE(reports.find(c.file), std::string::npos) << reports;
    EXPECT_NE(reports.find(c.reason), std::string::npos) << reports;
    EXPECT_FALSE(fs::exists("race-out/results.txt"));
  }
}

// The other way: values the readers read as numbers and the DOS end-of-file
// mark are raced, in the car's file as in the settings.
TEST(RaceHostInstallE2E, ValuesTheReadersReadAreRaced) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"manual_box=$1 (hexadecimal)", [] { InstallCarIniWith("manual_box=1", "manual_box=$1"); }},
      {"manual_box=2*2 (an expression)", [] { InstallCarIniWith("manual_box=1", "manual_box=2*2"); }},
      {"manual_box with a comment after it",
       [] { InstallCarIniWith("manual_box=1", "manual_box=1 ; the keys' box"); }},
      {"car.ini ending in the end-of-file mark",
       [] {
         InstallOwnCarsFolder();
         InstallReplaceFile(
             "data/cars/sample/car.ini",
             testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/cars/sample/car.ini") + "\x1A");
       }},
      {"vorta.ini ending in the end-of-file mark",
       [] {
         InstallReplaceFile("data/vorta.ini",
                            testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/vorta.ini") + "\x1A");
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    testkit::TempDir dir(true);
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    fs::create_directories("data/dump");
    ASSERT_NO_FATAL_FAILURE(change());
    ASSERT_NO_FATAL_FAILURE(
        testkit::OpenTestApp("racehost", "Race host installation test", kInstallW, kInstallH));
    marlGetDGlobal();
    int code = -1, frames = 0;
    std::string reports;
    {
      ReportCapture capture;
      RaceHostRaceOptions o;
      o.headless = true;
      o.out = "race-out";
      o.width = kInstallW;
      o.height = kInstallH;
      o.cars = 1;
      o.laps = 1;
      o.timeLimit = 5;
      o.onFrame = [&frames](RaceHost&) { frames++; };
      code = RunRaceHostRace(o);
      reports = capture.All();
    }
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    EXPECT_EQ(code, 0) << reports;
    EXPECT_GT(frames, 0);
    EXPECT_EQ(reports.find("is not a number"), std::string::npos) << reports;
    EXPECT_EQ(reports.find("not a text file"), std::string::npos) << reports;
  }
}

// The race host program itself, headless on the test's display (where a
// message box of the system would open and wait for a click): each broken
// installation and each failure that the engine reports in a message box
// (the track, the car, the settings, the network) is printed, no dialog opens, the run ends with exit code 1 and
// its output names the file or the machine.
TEST(RaceHostInstallE2E, AHeadlessRaceOpensNoDialogAndEndsNamingWhatFailed) {
  const std::string absentPort = std::to_string(FreeUdpPort());
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::vector<std::string> extra;  // options after the race's own
    const char* named;               // in the output
    bool dialog;                     // the engine asked for a message box
  } const cases[] = {
      {"track without road.dof",
       [] { fs::remove("data/tracks/ringwood/road.dof"); },
       {},
       "road.dof: model missing or unreadable",
       true},
      {"car.ini cut in half",
       [] {
         InstallOwnCarsFolder();
         InstallReplaceFile("data/cars/sample/car.ini", InstallFirstHalf("cars/sample/car.ini"));
       },
       {},
       "data/cars/sample/car.ini",
       false},
      {"vorta.ini cut in half",
       [] {
         const std::string text = testkit::ReadFile("vorta.ini");
         InstallReplaceFile("vorta.ini", text.substr(0, text.find('{', text.size() / 2) + 1));
       },
       {},
       "vorta.ini",
       false},
      {"a network race joined where no machine hosts",
       [] {},
       {"--join", "127.0.0.1:" + absentPort},
       "127.0.0.1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir(true);
    racehosttest::HostFolder(
        "host", "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\nconsole\n{\n  port=" +
                    std::to_string(FreeUdpPort()) + "\n  port_mt=" + std::to_string(FreeUdpPort()) +
                    "\n}\nautojoin\n{\n  port=" + std::to_string(FreeUdpPort()) + "\n}\n");
    fs::current_path("host");
    c.breakIt();
    fs::current_path("..");
    // The output through a shell of its own: the program's argv as given.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$0\" \"$@\" > ../output.txt 2>&1",
                                     VT_RACEHOST_BIN,
                                     "race",
                                     "--headless",
                                     "--laps",
                                     "1",
                                     "--cars",
                                     "1",
                                     "--out",
                                     "race-out"};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    const uint64_t start = platform::MonotonicMs();
    racehosttest::Child host(racehosttest::SpawnIn("host", argv));
    ASSERT_GT(host.Pid(), 0);
    int code = -1;
    const bool ended = host.Wait(120000, &code);
    const std::string output = testkit::ReadFile("output.txt");
    std::printf("%s: ended after %.1f s with %d\n", c.name, double(platform::MonotonicMs() - start) / 1000,
                code);
    ASSERT_TRUE(ended) << "the race host waited (for a dialog?)\n" << output;
    EXPECT_EQ(code, 1) << output;
    EXPECT_NE(output.find(c.named), std::string::npos) << output;
    if (c.dialog) {
      EXPECT_NE(output.find("(headless: no dialog is shown)"), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists("host/race-out/results.txt"));
  }
}

// Without any display no OpenGL context can be made: a headless race and
// a headless replay refuse to run (their pictures would be black) with a
// line saying why and exit code 1. The replay is the race's own, raced on
// the test's display first.
TEST(RaceHostInstallE2E, AHeadlessRunWithoutADisplayFailsWithExitOne) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", "physics\n{\n  async=0\n}\naudio\n{\n  enable=0\n}\nconsole\n{\n  port=" +
                                       std::to_string(FreeUdpPort()) +
                                       "\n  port_mt=" + std::to_string(FreeUdpPort()) +
                                       "\n}\nautojoin\n{\n  port=" + std::to_string(FreeUdpPort()) + "\n}\n");
  auto run = [](const std::vector<std::string>& args, bool display, std::string* output) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    if (!display) argv.insert(argv.end(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" > ../output.txt 2>&1", VT_RACEHOST_BIN});
    argv.insert(argv.end(), args.begin(), args.end());
    racehosttest::Child host(racehosttest::SpawnIn("host", argv));
    int code = -1;
    EXPECT_TRUE(host.Wait(300000, &code));
    *output = testkit::ReadFile("output.txt");
    return code;
  };
  std::string output;
  ASSERT_EQ(run({"race", "--headless", "--laps", "1", "--cars", "1", "--out", "race-out"}, true, &output), 0)
      << output;
  ASSERT_TRUE(fs::is_regular_file("host/race-out/race.rpl")) << output;
  const std::vector<std::string> runs[] = {
      {"race", "--headless", "--laps", "1", "--cars", "1", "--out", "race-2"},
      {"replay", "race-out/race.rpl", "--headless", "--out", "replay-out"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(run(args, false, &output), 1) << output;
    EXPECT_NE(output.find("racehost: no OpenGL context could be made"), std::string::npos) << output;
  }
  EXPECT_FALSE(fs::exists("host/race-2/results.txt"));
  EXPECT_FALSE(fs::exists("host/replay-out/replay.txt"));
}
