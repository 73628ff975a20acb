// The race host's race mode headless, as `./run.sh race` runs it without a
// display: three sample cars with computer drivers race the shipped laps
// (three) on the sample track at the shipped settings, through the manager's
// own entries, to every car's flag. The race ends normally, its pictures are
// taken at their moments and its results are written to the output folder;
// the race's records (lap log, last-race summary, ghost, replay) are checked
// in a test of their own.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/racefixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 640, kH = 480;

// Lines of a text file.
std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> out;
  std::istringstream in(testkit::ReadFile(path.string()));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

int CountContaining(const std::vector<std::string>& lines, const std::string& what) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(what) != std::string::npos;
  return n;
}

class RaceHostRaceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample installation with its own track folder (the race writes
    // its lap records and ghosts there) and the shipped settings.
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace("Race host race test", kW, kH));
  }
  void TearDown() override { racehosttest::CloseRace(); }
  // The race as `./run.sh race` runs it; its exit code.
  int Race(const char* settings = "") {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 15);
    o.settings = settings;
    return RunRaceHostRace(o);
  }

  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostRaceE2E, ThreeComputerCarsRaceTheShippedLapsToTheFlagWithPicturesAndResults) {
  ASSERT_EQ(Race(), 0) << "the race ended with every car flagged";
  // The pictures of the grid, the green, the first lap, car 0's flag and
  // the end (the shipped settings start at once: race.quickstart shows no
  // lights).
  EXPECT_FALSE(fs::exists("race-out/2-lights.tga"));
  for (const char* name : {"1-grid.tga", "3-green.tga", "4-lap1.tga", "5-flag.tga", "6-end.tga"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(fs::path("race-out") / name));
    // A 640 x 480 picture of 32 bits and its header.
    EXPECT_GE(fs::file_size(fs::path("race-out") / name), size_t(kW) * kH * 3);
  }
  // Three results in finishing order, each with the three laps and a
  // whole lap as its best.
  const std::vector<std::string> results = Lines("race-out/results.txt");
  ASSERT_GE(results.size(), 8u) << testkit::ReadFile("race-out/results.txt");
  EXPECT_EQ(results[0], "race on ringwood, 3 laps, 3 cars");
  std::vector<int> cars;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(results[size_t(2 + i)]);
    std::istringstream in(results[size_t(2 + i)]);
    int pos = 0, car = -1, grid = 0, laps = 0;
    std::string driver, total, best;
    in >> pos >> car >> driver >> grid >> laps >> total >> best;
    EXPECT_EQ(pos, i + 1);
    // The drivers as the HUD names them.
    EXPECT_EQ(driver, car == 0 ? std::string("Player") : "AI-" + std::to_string(car));
    EXPECT_EQ(laps, 3);
    EXPECT_EQ(grid, car + 1) << "car i started from slot i";
    // The lap times' bounds from the track and the car: racehost_field_e2etest.cpp.
    EXPECT_EQ(best.rfind("0:", 0), 0u) << "a lap of under a minute";
    cars.push_back(car);
  }
  std::sort(cars.begin(), cars.end());
  EXPECT_EQ(cars, (std::vector<int>{0, 1, 2}));
  // Every car's three lap times.
  int lapLines = 0;
  for (const std::string& l : results) {
    if (l.rfind("car ", 0) != 0) continue;
    lapLines++;
    std::istringstream in(l.substr(l.find("laps:") + 5));
    int times = 0;
    for (std::string t; in >> t;) times += t.find(':') != std::string::npos;
    EXPECT_EQ(times, 3) << l;
  }
  EXPECT_EQ(lapLines, 3);
  // The lap records of the sample track took the race's best lap.
  EXPECT_TRUE(fs::is_regular_file("race-out/bestlaps.ini"));
  // The race's settings went to its own file; the installation's are as
  // shipped.
  EXPECT_NE(testkit::ReadFile("race-out/racehost.ini").find("width=640"), std::string::npos);
  EXPECT_EQ(testkit::ReadFile("data/vorta.ini"),
            testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/vorta.ini"));
}

// Console text (the command files' echoes) while a test watches.
std::string g_console;
void ConsoleText(const char* text) {
  g_console += text;
}

// A shown text that names a locale key the installation lacks ("?key?").
bool NamesAMissingKey(const char* text) {
  if (!text) return false;
  const char* a = std::strchr(text, '?');
  while (a) {
    const char* b = std::strchr(a + 1, '?');
    if (!b) return false;
    bool key = b > a + 1;
    for (const char* c = a + 1; c < b; c++)
      key = key && (std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_');
    if (key) return true;
    a = b;
  }
  return false;
}

// What the race end and the race frame write through the engine's own
// flows: the lap log with its session line, a line per lap and the local
// car's race-end line, the last-race summary, the ghost of the heat saved
// with ghost.auto_save, each command file run once per its moment, and the
// replay recorded during the race, which loads with its three cars and puts
// them where they were.
TEST_F(RaceHostRaceE2E, RaceEndWritesTheLapLogSummaryGhostAndReplay) {
  // The race's command files echo their names.
  const char* events[] = {"onreset", "postreset", "onrestart", "on_allfinished", "onlap"};
  fs::remove("data/scripts");
  fs::create_directories("data/scripts");
  for (const char* e : events)
    testkit::WriteFile((fs::path("data/scripts") / (std::string(e) + ".vex")).string(),
                       "echo <" + std::string(e) + ">\n");
  g_console.clear();
  VManager::SetConsolePrintHook(ConsoleText);
  // Every car's place at each whole second of the race, and every text the
  // race shows.
  struct Place {
    int time;
    DVector3 at[3];
  };
  std::vector<Place> places;
  std::vector<std::string> missing;
  std::vector<float> pace;
  RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 15);
  o.settings = "ghost\n{\n  auto_save=1\n}\nrace\n{\n  heat=e2e\n}\n";
  o.onFrame = [&](RaceHost& host) {
    VManager* m = host.GetManager();
    VScene* scene = m->GetScene();
    const int now = m->GetTime()->GetSimTime();
    if (now % 1000 == 0 && scene->GetCarCount() == 3 && m->GetRace()->GetState() >= VRace::RUNNING) {
      Place p{now, {}};
      for (int i = 0; i < 3; i++) {
        VCarReplayState st;
        scene->GetCar(i)->GetReplayState(&st);
        p.at[i] = st.position;
      }
      places.push_back(p);
    }
    if (pace.empty() && m->GetRace()->GetState() >= VRace::RUNNING)
      for (int i = 0; i < scene->GetCarCount(); i++)
        pace.push_back(host.GetVehicle(i)->robot ? host.GetVehicle(i)->robot->performance : -1.0f);
    if (VInfoPaint* info = m->GetInfoPaint(); info && NamesAMissingKey(info->GetText()))
      missing.push_back(info->GetText());
  };
  ASSERT_EQ(RunRaceHostRace(o), 0);
  VManager::SetConsolePrintHook(nullptr);
  EXPECT_TRUE(missing.empty()) << missing.front();
  // The computer drivers at the shipped pace (race.ai.performance is not
  // set: every car at 1.0).
  EXPECT_EQ(pace, (std::vector<float>{1.0f, 1.0f, 1.0f}));
  // The lap log: the session line first, nine lap lines, the race end of
  // the local car (every car is offered; the line is the local driver's).
  const std::vector<std::string> laplog = Lines("data/dump/laplog.txt");
  ASSERT_FALSE(laplog.empty());
  EXPECT_EQ(laplog[0].find(": laps "), std::string::npos) << "the session line first: " << laplog[0];
  EXPECT_EQ(CountContaining(laplog, ": laps "), 9) << testkit::ReadFile("data/dump/laplog.txt");
  EXPECT_EQ(CountContaining(laplog, "[RACE_END] laps 3 "), 1) << testkit::ReadFile("data/dump/laplog.txt");
  EXPECT_TRUE(fs::is_regular_file("race-out/laplog.txt"));
  // Each car's driver: the settings' driver in car 0, the computer drivers
  // AI-1 and AI-2 in the others.
  EXPECT_EQ(CountContaining(laplog, "driver \"Player\""), 4);
  EXPECT_EQ(CountContaining(laplog, "driver \"AI-1\""), 3);
  EXPECT_EQ(CountContaining(laplog, "driver \"AI-2\""), 3);
  EXPECT_EQ(CountContaining(laplog, "<unknown>"), 0);
  // The fuel used in each lap: what the tank lost in it, never a negative
  // amount.
  for (const std::string& line : laplog) {
    const size_t at = line.find(" fuel_use_l ");
    if (at == std::string::npos) continue;
    EXPECT_GE(std::stod(line.substr(at + 12)), 0.0) << line;
  }
  // The last race's cars.
  const std::string summary = testkit::ReadFile("short_term.ini");
  EXPECT_NE(summary.find("cars=3"), std::string::npos) << summary;
  EXPECT_TRUE(fs::is_regular_file("race-out/short_term.ini"));
  // The ghost of the heat ("ghost save heat" and race.heat).
  EXPECT_TRUE(fs::is_regular_file("data/tracks/ringwood/ghosts/heate2e.ghost"));
  EXPECT_TRUE(fs::is_regular_file("race-out/heate2e.ghost"));
  // The command files at their moments: the session's reset once (before
  // and after it), the flag once, a line crossing for every car at the
  // start and at each of its three laps; no restart.
  const auto count = [](const char* e) {
    const std::string tag = "<" + std::string(e) + ">";
    int n = 0;
    for (size_t at = g_console.find(tag); at != std::string::npos; at = g_console.find(tag, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("onreset"), 1) << g_console;
  EXPECT_EQ(count("postreset"), 1);
  EXPECT_EQ(count("onrestart"), 0);
  EXPECT_EQ(count("on_allfinished"), 1);
  EXPECT_EQ(count("onlap"), 3 * 4);
  EXPECT_LT(g_console.find("<postreset>"), g_console.find("<onlap>"));
  EXPECT_LT(g_console.rfind("<onlap>"), g_console.find("<on_allfinished>"));
  // The replay loads with its three cars and puts them where they were.
  ASSERT_TRUE(fs::is_regular_file("race-out/race.rpl"));
  ASSERT_GE(places.size(), 60u) << "a place a second of a race of minutes";
  RaceHost::Options ho;
  ho.car = "sample";
  ho.cars = 0;
  ho.managerTrack = true;
  RaceHost host(ho);
  ASSERT_TRUE(host.IsOk());
  VReplay* replay = host.GetManager()->GetReplay(1);
  ASSERT_NE(replay, nullptr);
  ASSERT_TRUE(replay->Load("race-out/race.rpl"));
  VScene* scene = host.GetManager()->GetScene();
  ASSERT_EQ(scene->GetCarCount(), 3);
  int played = 0;
  for (const Place& p : places) {
    if (p.time < replay->GetFirstTime() || p.time >= replay->GetLastTime()) continue;
    ASSERT_TRUE(replay->Play(p.time)) << p.time;
    played++;
    for (int i = 0; i < 3; i++) {
      VCarReplayState st;
      scene->GetCar(i)->GetReplayState(&st);
      SCOPED_TRACE("car " + std::to_string(i) + " at " + std::to_string(p.time) + " ms");
      EXPECT_LT((st.position - p.at[i]).Length(), 0.01f);
    }
  }
  EXPECT_GE(played, int(places.size()) / 2) << "the replay holds most of the race";
}

// The race host as the race mode starts it (the sample cars on the
// manager's track, with the controllers): the scene's, the session's and the
// step's tables are the engine's, and the race's is a copy of the engine's
// with the one slot the host supplies (putting a car back on the road).
TEST_F(RaceHostRaceE2E, TheHostKeepsTheEnginesTablesAndAddsOnlyItsOwnSlot) {
  RaceHost::Options o;
  o.car = "sample";
  o.cars = 3;
  o.managerTrack = true;
  o.controllers = true;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  EXPECT_EQ(&VScene::GetHooks(), &VManagerHooks::Scene());
  EXPECT_EQ(&VSessionControl::GetHooks(), &VManagerHooks::Session());
  EXPECT_EQ(&VPhysicsThread::GetHooks(), &VManagerHooks::Step())
      << "the controllers run in the engine's step";
  VRaceHooks race = VRace::GetHooks();
  ASSERT_NE(race.placeCarOnTrack, nullptr);
  EXPECT_NE(race.placeCarOnTrack, VManagerHooks::Race().placeCarOnTrack) << "the host's own";
  race.placeCarOnTrack = VManagerHooks::Race().placeCarOnTrack;
  EXPECT_EQ(std::memcmp(&race, &VManagerHooks::Race(), sizeof race), 0) << "every other slot is the engine's";
  // Out of a multiplayer session the host starts its own race.
  ASSERT_NE(race.isHost, nullptr);
  EXPECT_TRUE(race.isHost());
}

// The race run in its own output folder (as `./run.sh race` runs it
// without a display): the records the engine writes into the working folder
// are already there; they are listed, and nothing is copied onto itself.
TEST_F(RaceHostRaceE2E, RunInItsOutputFolderTheRecordsThereAreListed) {
  testkit::WriteFile("short_term.ini", "[last race]\n");
  RaceHostRaceOptions o;
  o.headless = true;
  o.out = ".";
  o.width = kW;
  o.height = kH;
  o.stopAfterFrames = 20;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = RunRaceHostRace(o);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err.find("can't copy"), std::string::npos) << err;
  EXPECT_NE(out.find("\n  short_term.ini\n"), std::string::npos) << out;
  EXPECT_EQ(testkit::ReadFile("short_term.ini"), "[last race]\n");
}

// With the telemetry log on (log.type=2), a race that reaches its end
// writes two signal files into data/dump, as README says: the race's own,
// closed when every car has seen the flag, and one started then, in which
// the cars are logged through the end.
TEST_F(RaceHostRaceE2E, ALoggedRaceWritesItsSignalFileToTheFlagAndASecondOneAfterIt) {
  ASSERT_EQ(Race("race\n{\n  laps=1\n}\nlog\n{\n  enable=1\n  type=2\n}\n"), 0);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator("data/dump"))
    if (e.path().extension() == ".vtd") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  for (const fs::path& f : files) EXPECT_EQ(f.filename().string().rfind("race_", 0), 0u) << f;
  // The first holds the race (a lap of about 45 s), the second the 3 s
  // after the flag.
  EXPECT_GT(fs::file_size(files[0]), 4 * fs::file_size(files[1]));
  EXPECT_GT(fs::file_size(files[1]), 0u);
}

// The headless start as README gives it: without start settings the race
// host sets a 3 s start scene and lights of 1 ms; settings that set only
// the start scene's time get race.quickstart=1; the user's quickstart stays.
TEST_F(RaceHostRaceE2E, TheHeadlessStartSettingsAreTheRaceHostsUnlessTheSettingsChoose) {
  const struct {
    const char* race;                          // the settings' race block
    int quickstart, startscene, timePerLight;  // in racehost.ini; -1: not there
  } cases[] = {
      {"", 0, 3, 1},
      {"  startscene_time=5\n", 1, 5, -1},
      {"  quickstart=1\n", 1, -1, -1},
      {"  quickstart=0\n  startscene_time=2\n", 0, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.race);
    fs::remove_all("race-out");
    RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 15);
    o.settings = std::string("race\n{\n") + c.race + "}\n";
    o.stopAfterFrames = 2;
    ASSERT_EQ(RunRaceHostRace(o), 0);
    QInfo written("race-out/racehost.ini", QInfo::QUIET);
    EXPECT_EQ(written.GetInt("race.quickstart", -1), c.quickstart);
    EXPECT_EQ(written.GetInt("race.startscene_time", -1), c.startscene);
    EXPECT_EQ(written.GetInt("race.time_per_light", -1), c.timePerLight);
  }
}
