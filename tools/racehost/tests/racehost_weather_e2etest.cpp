// The race host's headless race under the shipped settings at night and in
// the rain, as `./run.sh race` runs it:
//
// - At night the local car's headlights are on from the grid, without a
//   command file's "lights on"; by day they are off.
// - In the rain the tyres grip less: the same race goes otherwise than the
//   dry one.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vviewelt.h>
#include <engine/vehicle/vcar.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <string>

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

}  // namespace weather
}  // namespace
