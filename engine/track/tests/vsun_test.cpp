// The sun without a display: its settings, the direction for place, date
// and time, the colours and sky values of the time-of-day curves, the
// headlights at night, the fast clock, the computer's clock, the day/night
// ramp over a timed race, the visibility smoother and the track's loader.
#include <engine/track/solarpositionrecord.h>
#include <engine/track/vsun.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrack.h>

#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <world/worldshaderparams.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/weatherengine.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}

void WriteCurve(const std::string& folder, const char* name, float y0, float y24) {
  std::filesystem::create_directories(folder);
  testkit::WriteFile(
      folder + "/" + name + ".crv",
      "curve\n{\n  xmin=0\n  xmax=24\n  points=2\n  point0\n  {\n    x=0\n    y=" + std::to_string(y0) +
          "\n  }\n  point1\n  {\n    x=24\n    y=" + std::to_string(y24) + "\n  }\n}\n");
}

class VSunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    QTimer::SetClock(FakeClock);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
  // Main settings from text; the engine answers with them.
  void Settings(const std::string& text) {
    testkit::WriteFile("vorta.ini", text);
    settings = std::make_unique<QInfo>("vorta.ini");
    engine.settings = settings.get();
  }
  std::unique_ptr<VSun> MakeSun() { return std::make_unique<VSun>(&engine); }

  testkit::TempDir dir{true};
  std::unique_ptr<QInfo> settings;
  tracktest::WeatherEngine engine;
};

float Length(const float* v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

}  // namespace

TEST_F(VSunTest, DefaultsWithoutSettings) {
  VSun sun;
  EXPECT_EQ(sun.flags, VSun::ENABLED);
  EXPECT_TRUE(sun.IsEnabled());
  EXPECT_FALSE(sun.IsVisible());
  EXPECT_EQ(sun.GetTimeOfDay(), 43200);
  EXPECT_FALSE(sun.HasTimeOfDay());
  EXPECT_EQ(sun.direction[1], 1);
  EXPECT_EQ(sun.ambient[0], 0.5f);
  EXPECT_EQ(sun.whiteout, 40000);
  EXPECT_EQ(sun.rampStart, 840);
  EXPECT_EQ(sun.rampEnd, 1320);
  EXPECT_EQ(sun.day, 1);
  EXPECT_TRUE(sun.IsFlareOn());
  EXPECT_FALSE(sun.IsFastClockRunning());
  EXPECT_EQ(sun.GetRampValue(), 0);
  for (int i = 0; i < VSun::MAX_FLARE_TEXTURES; i++) EXPECT_EQ(sun.GetFlareTexture(i), nullptr);
  EXPECT_EQ(sun.GetFlareTexture(-1), nullptr);
  EXPECT_EQ(sun.GetFlareTexture(5), nullptr);
  // The engine stand-in with nothing in it: the same.
  VSun withEngine(&engine);
  EXPECT_EQ(withEngine.GetTimeOfDay(), 43200);
}

TEST_F(VSunTest, FlareSettingsKeepTextureIndicesInTheSlots) {
  Settings(
      "fx\n{\n  sun\n  {\n    texture=-3 0 1 4 5 99 2 -1\n    length=1 0.5 0.2 0 -0.3 -0.6 -1 -1.5\n"
      "    size=1 0.5 0.25 0.1 0.2 0.3 0.4 0.5\n    flare=0\n    visibility_method=1\n  }\n}\n");
  auto sun = MakeSun();
  const int expected[VSun::MAX_FLARES] = {0, 0, 1, 4, 4, 4, 2, 0};
  for (int i = 0; i < VSun::MAX_FLARES; i++) EXPECT_EQ(sun->flareTexture[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(sun->flareLength[7], -1.5f);
  EXPECT_FLOAT_EQ(sun->flareSize[2], 0.25f);
  EXPECT_FALSE(sun->IsFlareOn());
  EXPECT_EQ(sun->visibilityMethod, 1);
}

TEST_F(VSunTest, SouthAtNoonInSummer) {
  VSun sun;
  sun.latitude = 52;
  sun.longitude = 5;
  sun.timezone = 1;
  sun.year = 2008;
  sun.month = 7;
  sun.day = 20;
  sun.SetTimeOfDay(12 * 3600, false);
  EXPECT_GT(sun.direction[1], 0);
  EXPECT_GT(sun.direction[2], 0);  // north is -z
  EXPECT_NEAR(Length(sun.direction), 1, 1e-6);
  // The same as the algorithm: y is the cosine of the zenith angle, and an
  // azimuth offset turns the sun about y.
  SolarPositionRecord r;
  r.year = 2008, r.month = 7, r.day = 20, r.hour = 12, r.timezone = 1, r.longitude = 5, r.latitude = 52;
  ASSERT_EQ(CalculateSolarPosition(r), 0);
  EXPECT_NEAR(sun.direction[1], std::cos(r.zenith / 57.29578), 1e-5);
  EXPECT_NEAR(std::atan2(sun.direction[0], -sun.direction[2]) * 57.29578, r.azimuth - 360 * (r.azimuth > 180),
              1e-3);
  const float y = sun.direction[1];
  sun.azimuthOffset = 180;
  sun.SetTimeOfDay(12 * 3600, false);
  EXPECT_NEAR(sun.direction[1], y, 1e-6);
  EXPECT_LT(sun.direction[2], 0);
  // Morning sun in the east (+x), evening sun in the west.
  sun.azimuthOffset = 0;
  sun.SetTimeOfDay(8 * 3600, false);
  EXPECT_GT(sun.direction[0], 0);
  sun.SetTimeOfDay(19 * 3600, false);
  EXPECT_LT(sun.direction[0], 0);
  // Midnight: below the horizon.
  sun.SetTimeOfDay(0, false);
  EXPECT_LT(sun.direction[1], 0);
}

TEST_F(VSunTest, InvalidTimesWarnAndAreUsedAsGiven) {
  VSun sun;
  sun.day = 20;
  {
    ReportCapture rc;
    sun.SetTimeOfDay(86400, false);
    EXPECT_TRUE(rc.Warned("VSun:SetTimeOfDay() invalid t (86400)"));
  }
  EXPECT_EQ(sun.GetTimeOfDay(), 86400);
  // Hour 24, minute 0, second 0: midnight at the day's end.
  VSun other;
  other.day = 21;
  other.SetTimeOfDay(0, false);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(sun.direction[i], other.direction[i], 1e-5);
  qstring text;
  sun.SetTimeOfDay(13 * 3600 + 5 * 60 + 9, false);
  sun.GetTimeString(text);
  EXPECT_STREQ(text.cstr(), "13:05:09");
  sun.SetTimeHHMM("0730");
  EXPECT_EQ(sun.GetTimeOfDay(), 7 * 3600 + 30 * 60);
  // What is no time of day is refused and the time stays.
  for (const char* bad : {"-844904", "99999999999999999999", "2400", "0760"}) {
    ReportCapture refused;
    sun.SetTimeHHMM(bad);
    EXPECT_EQ(sun.GetTimeOfDay(), 7 * 3600 + 30 * 60) << bad;
    EXPECT_TRUE(refused.Warned("is not a time of day")) << bad;
  }
  // A negative time warns and does not stop the sun.
  ReportCapture rc;
  sun.SetTimeOfDay(-5, false);
  EXPECT_TRUE(rc.Warned("invalid t (-5)"));
}

TEST_F(VSunTest, RejectedSolarInputKeepsThePreviousDirection) {
  VSun sun;
  sun.day = 20;
  sun.SetTimeOfDay(10 * 3600, false);
  float before[3] = {sun.direction[0], sun.direction[1], sun.direction[2]};
  const struct {
    const char* what;
    float VSun::*field;
    float value;
  } cases[] = {{"timezone", &VSun::timezone, 13},     {"latitude", &VSun::latitude, 95},
               {"longitude", &VSun::longitude, -200}, {"month", &VSun::month, 13},
               {"year", &VSun::year, 7000},           {"timezone NaN", &VSun::timezone, std::nanf("")}};
  for (const auto& c : cases) {
    VSun s;
    s.day = 20;
    s.SetTimeOfDay(10 * 3600, false);
    s.*c.field = c.value;
    s.SetTimeOfDay(15 * 3600, false);
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.direction[i], before[i]) << c.what;
    EXPECT_EQ(s.GetTimeOfDay(), 15 * 3600) << c.what;
  }
  // Hour 25 is refused too.
  sun.SetTimeOfDay(25 * 3600, false);
  for (int i = 0; i < 3; i++) EXPECT_EQ(sun.direction[i], before[i]);
}

TEST_F(VSunTest, CurvesGiveColoursSkyNightAndHeadlights) {
  // Diffuse and ambient rise over the day; night is 1 until 6:00 (a curve
  // from 1 at 0:00 to -3 at 24:00 crosses 0 at 6:00).
  for (int n = 0; n < VTOD::MAX_CURVE; n++) WriteCurve("tod", VTOD::GetCurveName(n), 0, 2.4f);
  WriteCurve("tod", "night", 1, -3);
  VTOD tod;
  tod.LoadBatch("tod", nullptr);
  engine.tod = &tod;
  Settings("ini\n{\n  auto_lights=1\n}\n");
  WorldShaderParams params;
  float sky[4] = {9, 9, 9, 7};
  auto sun = MakeSun();
  sun->SetSkyColour(sky);
  sun->diffuse[3] = 0.25f;
  sun->SetTimeOfDay(10 * 3600, false);
  EXPECT_NEAR(sun->diffuse[0], 1.0f, 1e-3);
  EXPECT_NEAR(sun->ambient[2], 1.0f, 1e-3);
  EXPECT_EQ(sun->diffuse[3], 0.25f);  // alphas stay
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(sun->specular[i], sun->diffuse[i]);
    EXPECT_EQ(sky[i], sun->ambient[i]);
  }
  EXPECT_EQ(sky[3], 7);
  EXPECT_LT(sun->GetNight(), 0);
  EXPECT_FALSE(sun->AreHeadlightsOn());
  ASSERT_EQ(engine.lights.size(), 1u);
  EXPECT_FALSE(engine.lights.back());
  EXPECT_EQ(engine.envMapInvalidated, 1);
  sun->SetTimeOfDay(3 * 3600, false);
  EXPECT_GT(sun->GetNight(), 0);
  EXPECT_TRUE(sun->AreHeadlightsOn());
  EXPECT_TRUE(engine.lights.back());
  // Without ini.auto_lights the cars are left alone; the night value is
  // still there to read.
  Settings("ini\n{\n  auto_lights=0\n}\n");
  auto quiet = MakeSun();
  engine.lights.clear();
  quiet->SetTimeOfDay(3 * 3600, false);
  EXPECT_GT(quiet->GetNight(), 0);
  EXPECT_FALSE(quiet->AreHeadlightsOn());
  EXPECT_TRUE(engine.lights.empty());
}

TEST_F(VSunTest, FastClockRunsAndWraps) {
  Settings("fx\n{\n  sun\n  {\n    time_of_day=1200\n    fast_time_factor=60\n  }\n}\n");
  auto sun = MakeSun();
  EXPECT_TRUE(sun->IsFastClockRunning());
  EXPECT_EQ(sun->GetTimeOfDay(), 12 * 3600);
  g_now += 1000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 12 * 3600 + 60);
  // Twelve real minutes are twelve hours: midnight.
  g_now += 12 * 60 * 1000 - 1000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 0);
  // A new time continues from there.
  sun->SetTimeOfDay(6 * 3600, true);
  g_now += 2000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 6 * 3600 + 120);
  // Factor 0 while running stops the clock; the time stays.
  sun->SetFastTime(0);
  EXPECT_FALSE(sun->IsFastClockRunning());
  g_now += 5000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 6 * 3600 + 120);
  // Factor 0 while stopped does nothing; a positive one starts it.
  sun->SetFastTime(0);
  EXPECT_FALSE(sun->IsFastClockRunning());
  sun->SetFastTime(2);
  EXPECT_TRUE(sun->IsFastClockRunning());
  g_now += 10000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 6 * 3600 + 120 + 20);
  sun->StopFastTime();
  EXPECT_FALSE(sun->IsFastClockRunning());
}

TEST_F(VSunTest, FastTimeWithoutAFactorLeavesTheTimeStanding) {
  // fx.sun.fast_time starts the clock before any factor is known: with
  // factor 0 it would divide by 0 and then read midnight every frame.
  Settings("fx\n{\n  sun\n  {\n    fast_time=1\n    time_of_day=1500\n  }\n}\n");
  std::unique_ptr<VSun> sun;
  {
    ReportCapture rc;
    sun = MakeSun();
    EXPECT_TRUE(rc.Warned("VSun:StartFastClock(); fast time factor 0.000 is not above 0"));
  }
  EXPECT_FALSE(sun->IsFastClockRunning());
  g_now += 60000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 15 * 3600);
  // With a factor it runs.
  sun->SetFastTime(60);
  g_now += 1000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 15 * 3600 + 60);
}

TEST_F(VSunTest, ComputerClockFollowsRealTime) {
  // A given start time with the computer's clock: factor 1.
  Settings("fx\n{\n  sun\n  {\n    auto_time_of_day=1\n    time_of_day=0930\n  }\n}\n");
  auto sun = MakeSun();
  EXPECT_TRUE(sun->flags & VSun::CLOCK_TIME);
  EXPECT_TRUE(sun->IsFastClockRunning());
  EXPECT_EQ(sun->GetFastFactor(), 1);
  EXPECT_EQ(sun->GetTimeOfDay(), 9 * 3600 + 30 * 60);
  g_now += 90 * 1000;
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 9 * 3600 + 31 * 60 + 30);
  // Without a start time: the computer's hours and minutes.
  Settings("fx\n{\n  sun\n  {\n    auto_time_of_day=1\n  }\n}\n");
  auto now = MakeSun();
  EXPECT_TRUE(now->HasTimeOfDay());
  EXPECT_EQ(now->GetTimeOfDay() % 60, 0);
  EXPECT_GE(now->GetTimeOfDay(), 0);
  EXPECT_LT(now->GetTimeOfDay(), 86400);
}

TEST_F(VSunTest, DayNightRampSweepsOverATimedRace) {
  Settings("fx\n{\n  sun\n  {\n    day_night_ramp=1\n  }\n}\n");
  auto sun = MakeSun();
  EXPECT_TRUE(sun->flags & VSun::DAY_NIGHT_RAMP);
  const struct {
    float fraction;
    int time;
  } cases[] = {{0.5f, 18 * 3600}, {0.1f, 14 * 3600}, {0.3f, 14 * 3600}, {0.7f, 22 * 3600}, {1.5f, 22 * 3600}};
  for (const auto& c : cases) {
    engine.raceFraction = c.fraction;
    sun->HandleTimeOfDay();
    EXPECT_EQ(sun->GetTimeOfDay(), c.time) << c.fraction;
  }
  EXPECT_EQ(sun->GetRampValue(), 1);
  // No race running: the time stays (no fast clock).
  engine.raceFraction = -1;
  sun->SetTimeOfDay(1000, false);
  sun->HandleTimeOfDay();
  EXPECT_EQ(sun->GetTimeOfDay(), 1000);
  // Without the ramp switch a race does not move the time.
  Settings("");
  auto plain = MakeSun();
  engine.raceFraction = 0.5f;
  plain->HandleTimeOfDay();
  EXPECT_EQ(plain->GetTimeOfDay(), 43200);
}

TEST_F(VSunTest, SmoothedVisibilityFollowsOnePercentPerMillisecond) {
  VSun sun;
  sun.flags |= VSun::VISIBLE;
  sun.Update(0.001f);
  EXPECT_NEAR(sun.GetVisibility(), 0.01f, 1e-6);
  for (int i = 0; i < 1000; i++) sun.Update(0.001f);
  EXPECT_GT(sun.GetVisibility(), 0.99f);
  sun.flags &= ~VSun::VISIBLE;
  const float v = sun.GetVisibility();
  sun.Update(0.001f);
  EXPECT_NEAR(sun.GetVisibility(), v * 0.99f, 1e-6);
  sun.SetVisibility(0);
  EXPECT_EQ(sun.GetVisibility(), 0);
}

TEST_F(VSunTest, DirectionIsNormalisedAndZeroPointsUp) {
  VSun sun;
  sun.SetDirection(0, 3, 4);
  EXPECT_FLOAT_EQ(sun.direction[1], 0.6f);
  EXPECT_FLOAT_EQ(sun.direction[2], 0.8f);
  sun.SetDirection(0.001f, 0, 0);
  EXPECT_EQ(sun.direction[1], 1);
  sun.SetDirection(std::nanf(""), 0, 0);
  EXPECT_EQ(sun.direction[1], 1);
}

TEST_F(VSunTest, TrackTimeIsTakenForTheTracksPlace) {
  // The settings' start time is set before the track's place is known; the
  // loader takes the direction again for the place, and gfx.time wins.
  Settings("fx\n{\n  sun\n  {\n    time_of_day=1200\n  }\n}\n");
  std::filesystem::create_directories("t");
  testkit::WriteFile("t/special.ini",
                     "gfx\n{\n  sun=1 2 3\n  {\n    latitude=-33.87\n    longitude=151.21\n    timezone=10\n"
                     "    month=1\n    day=15\n  }\n}\n");
  VTrack t;
  t.SetEngine(&engine);
  t.SetDir("t");
  ASSERT_TRUE(t.LoadSpecial());
  ASSERT_TRUE(t.sun);
  EXPECT_EQ(t.sun->GetTimeOfDay(), 12 * 3600);
  // Sydney at noon in January: high, and to the north (-z).
  EXPECT_GT(t.sun->direction[1], 0.9f);
  EXPECT_LT(t.sun->direction[2], 0);
  EXPECT_EQ(t.sun->position[2], 3);

  testkit::WriteFile("t/special.ini", "gfx\n{\n  time=1800\n  sun=1 2 3\n}\n");
  VTrack u;
  u.SetEngine(&engine);
  u.SetDir("t");
  ASSERT_TRUE(u.LoadSpecial());
  EXPECT_EQ(u.sun->GetTimeOfDay(), 18 * 3600);
  // Without any time the direction is the configured position.
  Settings("");
  VTrack v;
  v.SetEngine(&engine);
  v.SetDir("t");
  testkit::WriteFile("t/special.ini", "gfx\n{\n  sun=0 3 4\n}\n");
  ASSERT_TRUE(v.LoadSpecial());
  EXPECT_FALSE(v.sun->HasTimeOfDay());
  EXPECT_EQ(v.sun->direction[1], 3);
}
