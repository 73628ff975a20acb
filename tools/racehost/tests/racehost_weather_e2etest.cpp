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
// - At night, dry and in the rain, each car's headlights light the road in
//   front of it in the grid's picture.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewelt.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qimage.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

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

// The grid's picture at night with the lights of some cars on, and where
// the road in front of each car lies in it.
struct GridAtNight {
  racepictures::Picture picture;
  // Per car: the picture's pixels of the road 4 to 30 m in front of it
  // (x, y from the bottom) that the picture shows (no car stands before
  // them).
  std::vector<std::vector<std::pair<int, int>>> ahead;
};

// A race broken off on the grid just after its picture (taken at the 100th
// frame, once the fade-in is over), at night, in which the cars of the bits
// of `lit` have their lights on (bit 0: car 0). The road in front of each
// car is found from the cars on the grid and the camera of the picture.
GridAtNight RaceOnTheGridAtNight(const std::string& out, unsigned lit) {
  GridAtNight grid;
  RaceHostRaceOptions o = racehosttest::RaceOptions(kW, kH, 5);
  o.out = out;
  o.stopAfterFrames = 120;
  o.settings = "fx\n{\n  sun\n  {\n    time_of_day=2300\n  }\n}\nini\n{\n  auto_lights=1\n}\n";
  bool taken = false;
  o.onFrame = [&](RaceHost& host) {
    const int cars = host.GetManager()->GetScene()->GetCarCount();
    // The lights as the test wants them for the next frame (the dark and
    // the rain switch every car's on).
    for (int i = 0; i < cars; i++) host.GetVehicle(i)->SetLights((lit >> i) & 1);
    if (taken || !std::filesystem::exists(out + "/1-grid.tga")) return;
    // The grid's picture was taken: its camera, while the cars stand still.
    taken = true;
    const DMatrix4 vp = host.GetManager()->GetSceneGraph()->GetViewProjection();
    // Where a world point lies in the picture (false: behind the camera).
    auto project = [&](const DVector3& p, float* px, float* py) {
      const float cw = vp.m[3] * p.x + vp.m[7] * p.y + vp.m[11] * p.z + vp.m[15];
      if (cw <= 0.1f) return false;
      *px = ((vp.m[0] * p.x + vp.m[4] * p.y + vp.m[8] * p.z + vp.m[12]) / cw + 1) * 0.5f * kW;
      *py = ((vp.m[1] * p.x + vp.m[5] * p.y + vp.m[9] * p.z + vp.m[13]) / cw + 1) * 0.5f * kH;
      return true;
    };
    // The cars in the picture, each the box around its body's corners: the
    // road behind them is not seen.
    std::vector<racepictures::Box> bodies;
    for (int i = 0; i < cars; i++) {
      const VCar* car = host.GetVehicle(i);
      DBox box;
      if (!car->GetBody() || !car->GetBody()->GetBoundingBox(&box)) continue;
      DMatrix4 m;
      car->GetCarMatrix(&m);
      racepictures::Box seen;
      bool whole = true;
      for (int corner = 0; corner < 8; corner++) {
        const DVector3 local(corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                             corner & 4 ? box.max.z : box.min.z);
        const DVector3 world(m.m[0] * local.x + m.m[4] * local.y + m.m[8] * local.z + m.m[12],
                             m.m[1] * local.x + m.m[5] * local.y + m.m[9] * local.z + m.m[13],
                             m.m[2] * local.x + m.m[6] * local.y + m.m[10] * local.z + m.m[14]);
        float x, y;
        if (project(world, &x, &y))
          seen.Take(int(x), int(y));
        else
          whole = false;
      }
      // A car partly behind the camera is out of the picture (the grid's
      // camera follows car 0 from behind).
      if (whole) bodies.push_back(seen);
    }
    grid.ahead.resize(size_t(cars));
    for (int i = 0; i < cars; i++) {
      const VCar* car = host.GetVehicle(i);
      const DVector3 forward(car->rotation[2], 0, car->rotation[8]),
          side(car->rotation[8], 0, -car->rotation[2]);
      for (int d = 4; d <= 30; d++)
        for (int across = -2; across <= 2; across++) {
          const DVector3 above =
              car->position + forward * float(d) + side * float(across) + DVector3(0, 20, 0);
          VSurfaceInfo ground;
          ground.distance = 0;
          host.GetTrack()->GetSurfaceInfo(above, DVector3(0, -40, 0), &ground);
          if (ground.distance >= 1) continue;
          float x, y;
          if (!project(DVector3(ground.x, ground.y, ground.z), &x, &y)) continue;
          const int px = int(x), py = int(y);
          if (px < 1 || px >= kW - 1 || py < 1 || py >= kH - 1) continue;
          const bool hidden = std::any_of(bodies.begin(), bodies.end(), [&](const racepictures::Box& b) {
            return px >= b.x0 - 2 && px <= b.x1 + 2 && py >= b.y0 - 2 && py <= b.y1 + 2;
          });
          if (!hidden) grid.ahead[size_t(i)].emplace_back(px, py);
        }
    }
  };
  EXPECT_EQ(RunRaceHostRace(o), 0);
  EXPECT_TRUE(taken) << "the grid's picture";
  QImage image((out + "/1-grid.tga").c_str());
  if (image.IsRead() && image.GetWidth() == kW && image.GetHeight() == kH)
    grid.picture = racepictures::FromPixels(kW, kH, image.GetBuffer(), 4, true);
  return grid;
}

// The mean brightness of the picture around these pixels (3 x 3 each).
float MeanLumaAround(const racepictures::Picture& p, const std::vector<std::pair<int, int>>& pixels) {
  double sum = 0;
  long n = 0;
  for (const auto& [x, y] : pixels)
    for (int dy = -1; dy <= 1; dy++)
      for (int dx = -1; dx <= 1; dx++) {
        sum += p.At(x + dx, y + dy).Luma();
        n++;
      }
  return n ? float(sum / double(n)) : 0.0f;
}

// Dry or in the rain, one car's lights against none (alone) or against all
// three cars' (among the others).
struct Headlights {
  const char* weather;
  int car;
  bool amongOthers;
};

void PrintTo(const Headlights& h, std::ostream* os) {
  *os << h.weather << ", car " << h.car << (h.amongOthers ? " among the others" : " alone");
}

class RaceHostHeadlightsE2E : public RaceHostWeatherE2E, public ::testing::WithParamInterface<Headlights> {};

// The grid at night, then the same with one car's lights switched: the road
// in front of the car is brighter in the picture with its lights on than
// off, whether its lights are the only ones (against a dark grid) or the
// three cars' lights fall on the road together (against the grid without
// its lights): on a road the others already light, each car's own still
// shows.
TEST_P(RaceHostHeadlightsE2E, AtNightACarsLightsLightTheRoadInFrontOfIt) {
  const Headlights c = GetParam();
  if (std::string(c.weather) == "rain") {
    ASSERT_NO_FATAL_FAILURE(SetTrackWeather("rain=1"));
  }
  constexpr unsigned kAll = 7;
  const unsigned own = 1u << c.car;
  const GridAtNight on = RaceOnTheGridAtNight("grid-on", c.amongOthers ? kAll : own);
  const GridAtNight off = RaceOnTheGridAtNight("grid-off", c.amongOthers ? kAll & ~own : 0);
  ASSERT_EQ(on.picture.w, kW);
  ASSERT_EQ(off.picture.w, kW);
  ASSERT_EQ(on.ahead.size(), 3u) << "three cars";
  // The grid's camera follows car 0 from behind; the others stand behind
  // it: the road in front of each is in the picture beside and beyond it.
  const auto& ahead = on.ahead[size_t(c.car)];
  ASSERT_GE(ahead.size(), 10u);
  const float lit = MeanLumaAround(on.picture, ahead), dark = MeanLumaAround(off.picture, ahead);
  std::fprintf(stderr,
               "%s, %s: the road in front of car %d (%zu points): %.1f with its lights off, %.1f on\n",
               c.weather, c.amongOthers ? "among the others" : "alone", c.car, ahead.size(), double(dark),
               double(lit));
  EXPECT_GT(lit, dark + (c.amongOthers ? 10 : 20)) << racepictures::Describe(on.picture);
}

// Dry, each car's lights alone and among the others; in the rain (whose
// races paint several times slower) among the others, as the grid's
// picture shows them.
std::vector<Headlights> HeadlightCases() {
  std::vector<Headlights> cases;
  for (int car = 0; car < 3; car++) {
    cases.push_back(Headlights{"dry", car, false});
    cases.push_back(Headlights{"dry", car, true});
  }
  // The wet grid draws several times slower: its case is the front car's,
  // whose light the scene takes last.
  cases.push_back(Headlights{"rain", 0, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Weather, RaceHostHeadlightsE2E, ::testing::ValuesIn(HeadlightCases()),
                         [](const ::testing::TestParamInfo<Headlights>& info) {
                           return std::string(info.param.weather) + "Car" + std::to_string(info.param.car) +
                                  (info.param.amongOthers ? "AmongTheOthers" : "Alone");
                         });

}  // namespace weather
}  // namespace
