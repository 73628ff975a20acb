// The race host's headless race and its replay, as `racehost race
// --headless` and `racehost replay FILE --headless` run them:
//
// - The race's replay (race.rpl) played back puts every car within a few
//   centimetres of where the race had it at the same moment, with a
//   picture of each moment.
// - camera.initial_mode and camera.initial_car_camera each give their own
//   picture of the grid.
// - A race paused by the console's "pause" ends at its wall-clock limit and
//   says why; a race that did not finish lists no lap it did not complete.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qimage.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../../../engine/session/tests/support/racepictures.h"
#include "support/racefixture.h"

namespace fs = std::filesystem;
using racepictures::Picture;

namespace {
namespace replay {

constexpr int kW = 320, kH = 240;

Picture LoadShot(const fs::path& path) {
  QImage image(path.string().c_str());
  if (!image.IsRead() || image.GetWidth() != kW || image.GetHeight() != kH) return Picture{};
  return racepictures::FromPixels(kW, kH, image.GetBuffer(), 4, true);
}

struct Place {
  double x = 0, y = 0, z = 0;
};

class RaceHostReplayE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    fs::create_directories("data/dump");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host replay test", kW, kH));
    marlGetDGlobal();
  }
  void TearDown() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // A headless race of frames 20 ms frames (0: to its end) into out.
  static RaceHostRaceOptions Options(const char* out, int frames, const std::string& settings = "") {
    RaceHostRaceOptions o;
    o.headless = true;
    o.out = out;
    o.width = kW;
    o.height = kH;
    o.stopAfterFrames = frames;
    o.timeLimit = 5;
    o.settings = settings;
    return o;
  }

  testkit::TempDir dir{true};
};

TEST_F(RaceHostReplayE2E, TheReplayPutsEveryCarWhereTheRaceHadIt) {
  // Where the race had each car at whole seconds of the race.
  std::map<int, std::vector<Place>> race;
  RaceHostRaceOptions o = Options("race-out", 1500);
  o.onFrame = [&](RaceHost& host) {
    const int now = host.GetManager()->GetTime()->GetSimTime();
    if (now % 1000 != 0 || now < 2000) return;
    VScene* scene = host.GetManager()->GetScene();
    std::vector<Place>& at = race[now];
    at.clear();
    for (int i = 0; i < scene->GetCarCount(); i++) {
      const VSceneCar* c = scene->GetCar(i);
      at.push_back({c->position.x, c->position.y, c->position.z});
    }
  };
  ASSERT_EQ(RunRaceHostRace(o), 0);
  ASSERT_TRUE(fs::is_regular_file("race-out/race.rpl"));
  ASSERT_GE(race.size(), 20u);

  RaceHostReplayOptions r = racehosttest::ReplayOptions(kW, kH);
  const std::vector<int> moments = {5000, 12000, 20000, 27000};
  r.moments = moments;
  ASSERT_EQ(RunRaceHostReplay(r), 0);
  // "time car x y z" per car and moment.
  std::map<int, std::vector<Place>> played;
  std::istringstream in(testkit::ReadFile("replay-out/replay.txt"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int t = 0, car = 0;
    Place p;
    ASSERT_TRUE(l >> t >> car >> p.x >> p.y >> p.z) << line;
    played[t].push_back(p);
  }
  for (int t : moments) {
    SCOPED_TRACE("at " + std::to_string(t) + " ms");
    ASSERT_EQ(race.count(t), 1u);
    ASSERT_EQ(played[t].size(), race[t].size()) << "every car of the race is in the replay";
    for (size_t i = 0; i < race[t].size(); i++) {
      const Place& a = race[t][i];
      const Place& b = played[t][i];
      EXPECT_LT(std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)),
                0.05)
          << "car " << i << " raced at " << a.x << " " << a.y << " " << a.z << ", replayed at " << b.x << " "
          << b.y << " " << b.z;
    }
    const Picture shot = LoadShot("replay-out/replay-" + std::to_string(t) + ".tga");
    EXPECT_TRUE(racepictures::NotBlackNorOneColour(shot)) << racepictures::Describe(shot);
  }
  // A file that is no replay is refused with its reason.
  testkit::WriteFile("broken.rpl", "RPLY and then nothing of a replay");
  r.file = "broken.rpl";
  r.out = "replay-broken";
  EXPECT_EQ(RunRaceHostReplay(r), 1);
}

TEST_F(RaceHostReplayE2E, InitialCameraSettingsGiveTheirOwnPictures) {
  const struct {
    const char* out;
    const char* settings;
  } cases[] = {
      {"chase", ""},
      {"bonnet", "camera\n{\n  initial_car_camera=1\n}\n"},
      {"track", "camera\n{\n  initial_mode=1\n}\n"},
  };
  std::vector<Picture> grid;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    // Frames enough for the grid picture, taken once the fade-in is over.
    ASSERT_EQ(RunRaceHostRace(Options(c.out, 240, c.settings)), 0);
    grid.push_back(LoadShot(fs::path(c.out) / "1-grid.tga"));
    EXPECT_TRUE(racepictures::NotBlackNorOneColour(grid.back())) << racepictures::Describe(grid.back());
  }
  for (size_t a = 0; a < grid.size(); a++)
    for (size_t b = a + 1; b < grid.size(); b++)
      EXPECT_GT(racepictures::ChangedShare(grid[a], grid[b], 0, 0, kW, kH, 12), 0.05f)
          << cases[a].out << " and " << cases[b].out << " give the same picture";
}

TEST_F(RaceHostReplayE2E, APausedRaceEndsAtItsWallClockLimitAndAnUnfinishedRaceListsNoFalseLap) {
  RaceHostRaceOptions o = Options("paused", 0);
  o.wallLimit = 8;
  bool paused = false;
  o.onFrame = [&](RaceHost& host) {
    // After 5 s of the race (the cars have crossed the line from the
    // grid, none has completed a lap), the console pauses it.
    if (!paused && host.GetManager()->GetTime()->GetSimTime() >= 5000) {
      ExecCommand("pause", VCMD_CONSOLE);
      paused = true;
    }
  };
  testing::internal::CaptureStderr();
  const int code = RunRaceHostRace(o);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(paused);
  EXPECT_NE(said.find("the race did not end within 8 s of wall-clock time (paused at 0:05."),
            std::string::npos)
      << said;
  // No car completed a lap: no best lap in the results (their totals are
  // the race time each car ran) and no lap time in the laps.
  const std::string results = testkit::ReadFile("paused/results.txt");
  ASSERT_FALSE(results.empty());
  std::istringstream in(results);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    const std::string times = line.rfind("car ", 0) == 0
                                  ? line.substr(line.find("laps:") + 5)
                                  : (line.size() > 40 ? line.substr(40) : std::string());
    EXPECT_EQ(times.find(':'), std::string::npos) << "a lap that was not driven";
  }
}

}  // namespace replay
}  // namespace
