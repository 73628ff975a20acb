// The race host's headless race under the shipped settings at night and in
// the rain, as `./run.sh race` runs it:
//
// - At night the local car's headlights are on from the grid, without a
//   command file's "lights on"; by day they are off.
// - At noon set as the time of day the sky is blue, as it is without a time
//   of day (which is noon too).
// - The grid's picture shows the cars standing on the grid before the start.
// - In the rain the tyres grip less: the same race goes otherwise than the
//   dry one.
// - At night in the rain the three cars' headlights on the wet grid do not
//   turn the road ahead white.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewelt.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qimage.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "../../../engine/session/tests/support/racepictures.h"

#include "support/racefixture.h"

namespace {
namespace weather {

constexpr int kW = 320, kH = 240;

class RaceHostWeatherE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace("Race host weather test", kW, kH)); }
  void TearDown() override { racehosttest::CloseRace(); }

  // The test's copy of the sample track with this weather key in its env
  // block.
  static void SetTrackWeather(const char* key) {
    const std::string special = testkit::ReadFile("data/tracks/ringwood/special.ini");
    const size_t at = special.find("  clouds=0.5\n");
    ASSERT_NE(at, std::string::npos);
    testkit::WriteFile("data/tracks/ringwood/special.ini",
                       special.substr(0, at) + "  " + key + "\n" + special.substr(at));
  }

  testkit::TempDir dir{true};
};

TEST_F(RaceHostWeatherE2E, AtNightTheLocalCarsHeadlightsAreOnAndByDayOff) {
  const struct {
    const char* hhmm;
    bool lit;
  } cases[] = {{"2300", true}, {"1200", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hhmm);
    RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
    o.out = std::string("race-") + c.hhmm;
    o.stopAfterFrames = 60;
    o.settings = std::string("fx\n{\n  sun\n  {\n    time_of_day=") + c.hhmm + "\n  }\n}\n";
    int frames = 0, lit = 0;
    o.onFrame = [&](RaceHost& host) {
      frames++;
      if (host.GetVehicle(0)->GetViewValue(VViewElt::VAR_LIGHTS) > 0) lit++;
    };
    ASSERT_EQ(RunRaceHostRace(o), 0);
    EXPECT_EQ(lit, c.lit ? frames : 0) << "of " << frames << " frames";
  }
}

TEST_F(RaceHostWeatherE2E, AtNoonTheSkyIsBlueAsWithoutATimeOfDay) {
  const char* const times[] = {"", "1200"};
  for (const char* hhmm : times) {
    SCOPED_TRACE(*hhmm ? hhmm : "no time of day");
    constexpr int kShotW = kW, kShotH = kH;
    RaceHostRaceOptions o = racehosttest::RaceOptions(kShotW, kShotH, 5);
    o.out = std::string("race-sky") + hhmm;
    o.stopAfterFrames = 150;
    if (*hhmm) o.settings = std::string("fx\n{\n  sun\n  {\n    time_of_day=") + hhmm + "\n  }\n}\n";
    ASSERT_EQ(RunRaceHostRace(o), 0);
    QImage image((o.out + "/1-grid.tga").c_str());
    ASSERT_TRUE(image.IsRead());
    ASSERT_EQ(image.GetWidth(), kShotW);
    const racepictures::Picture grid = racepictures::FromPixels(kShotW, kShotH, image.GetBuffer(), 4, true);
    // The sky's mean colour between the HUD's boxes above the horizon.
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = 420 * kShotH / 600; y < 480 * kShotH / 600; y++)
      for (int x = 230 * kShotW / 800; x < 570 * kShotW / 800; x++) {
        const racepictures::Rgb c = grid.At(x, y);
        r += c.r;
        g += c.g;
        b += c.b;
        n++;
      }
    r /= n;
    g /= n;
    b /= n;
    std::fprintf(stderr, "%s: the sky %ld %ld %ld\n", *hhmm ? hhmm : "no time of day", r, g, b);
    EXPECT_GT(b - r, 60) << "blue, not grey: " << r << " " << g << " " << b;
    EXPECT_GT(b, 150) << "a bright sky";
  }
}

TEST_F(RaceHostWeatherE2E, TheGridsPictureShowsTheCarsStandingOnTheGrid) {
  RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
  o.out = "race-grid";
  o.stopAfterFrames = 300;
  o.firstFrames = 200;
  // The race's state and the fastest car's speed at each moment of the race.
  struct Moment {
    int state = -1;
    float fastest = 0;
  };
  std::map<int, Moment> moments;
  o.onFrame = [&](RaceHost& host) {
    Moment m;
    m.state = host.GetManager()->GetRace()->GetState();
    for (int i = 0; i < host.GetManager()->GetScene()->GetCarCount(); i++)
      m.fastest = std::max(m.fastest, host.GetVehicle(i)->GetSpeed());
    moments[host.GetManager()->GetTime()->GetSimTime()] = m;
  };
  ASSERT_EQ(RunRaceHostRace(o), 0);
  // Which of the first frames the grid's picture is (the same picture), and
  // that frame's moment of the race (frames.txt: frame, time, ...).
  const std::string grid = testkit::ReadFile("race-grid/1-grid.tga");
  ASSERT_FALSE(grid.empty());
  std::istringstream lines(testkit::ReadFile("race-grid/frames.txt"));
  int frame = 0, time = 0, found = -1;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream l(line);
    ASSERT_TRUE(l >> frame >> time) << line;
    char name[32];
    std::snprintf(name, sizeof name, "race-grid/frame-%03d.tga", frame);
    if (testkit::ReadFile(name) == grid) {
      found = time;
      break;
    }
  }
  ASSERT_GE(found, 0) << "the grid's picture is one of the first frames";
  ASSERT_EQ(moments.count(found), 1u);
  std::fprintf(stderr, "the grid's picture at %d ms: state %d, the fastest car %.2f m/s\n", found,
               moments[found].state, double(moments[found].fastest));
  EXPECT_LT(moments[found].state, VRace::RUNNING) << "before the start";
  EXPECT_LT(moments[found].fastest, 0.5f) << "every car standing";
}

TEST_F(RaceHostWeatherE2E, InTheRainTheSameRaceGoesOtherwise) {
  // Where the local car is after 40 s of the same race, dry and in the rain.
  auto race = [&](const char* out) {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
    o.out = out;
    o.cars = 1;
    o.stopAfterFrames = 2000;
    DVector3 at;
    o.onFrame = [&](RaceHost& host) { at = host.GetVehicle(0)->position; };
    EXPECT_EQ(RunRaceHostRace(o), 0);
    return at;
  };
  const DVector3 dry = race("race-dry");
  ASSERT_NO_FATAL_FAILURE(SetTrackWeather("rain=1"));
  const DVector3 wet = race("race-wet");
  EXPECT_GT((dry - wet).Length(), 0.5f)
      << "dry at " << dry.x << " " << dry.z << ", in the rain at " << wet.x << " " << wet.z;
}

TEST_F(RaceHostWeatherE2E, AtNightInTheRainTheGridsLightsDoNotTurnTheRoadWhite) {
  ASSERT_NO_FATAL_FAILURE(SetTrackWeather("rain=1"));
  const std::string night = "fx\n{\n  sun\n  {\n    time_of_day=2300\n  }\n}\n";
  // The grid's picture: the three cars' lights fall on the wet road ahead
  // of the local car.
  RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
  o.out = "race-wet-night";
  o.stopAfterFrames = 150;
  o.settings = night + "ini\n{\n  auto_lights=1\n}\n";
  ASSERT_EQ(RunRaceHostRace(o), 0);
  QImage image("race-wet-night/1-grid.tga");
  ASSERT_TRUE(image.IsRead());
  ASSERT_EQ(image.GetWidth(), kW);
  const racepictures::Picture grid = racepictures::FromPixels(kW, kH, image.GetBuffer(), 4, true);
  // The road ahead of the car, just above its roof, between the HUD's boxes.
  const float ahead = racepictures::MeanLuma(grid, kW * 2 / 5, kH * 48 / 100, kW * 3 / 5, kH * 55 / 100);
  std::fprintf(stderr, "the wet road ahead at night under three cars' lights: %.1f\n", double(ahead));
  EXPECT_LT(ahead, 160) << racepictures::Describe(grid);
}

}  // namespace weather
}  // namespace
