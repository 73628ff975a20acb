// The weather without a display: main settings with capped grip factors
// and the standard gravity, rain and snow that exclude each other on the
// rain node, thunder only in the rain, the rain curve's period, the wind
// from a track's keys, the sky values and the track loader's weather.
#include <engine/track/venv.h>
#include <engine/track/vtrack.h>

#include <tessel/qcurve.h>
#include <tessel/qinfo.h>
#include <world/worldrainnode.h>
#include <world/worldshaderparams.h>
#include <world/worldwind.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <support/weatherengine.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

class VenvTest : public ::testing::Test {
 protected:
  void Settings(const std::string& text) {
    testkit::WriteFile("vorta.ini", text);
    settings = std::make_unique<QInfo>("vorta.ini");
    engine.settings = settings.get();
  }
  void RainCurve(const char* name, float xmax, float y0, float y1) {
    testkit::WriteFile(name, "curve\n{\n  xmin=0\n  xmax=" + std::to_string(xmax) +
                                 "\n  points=2\n  point0\n  {\n    x=0\n    y=" + std::to_string(y0) +
                                 "\n  }\n  point1\n  {\n    x=" + std::to_string(xmax) +
                                 "\n    y=" + std::to_string(y1) + "\n  }\n}\n");
  }

  testkit::TempDir dir{true};
  std::unique_ptr<QInfo> settings;
  tracktest::WeatherEngine engine;
};

}  // namespace

TEST_F(VenvTest, SettingsWithCappedGripFactors) {
  const struct {
    const char* value;
    float grip;
    const char* warning;
  } cases[] = {{"1.4", 1, "environment.rain.grip_factor (1.40) is too high (maximum=1); capped"},
               {"-0.2", 0, "environment.rain.grip_factor (-0.20) is too low (minimum=0); capped"},
               {"0.6", 0.6f, nullptr}};
  for (const auto& c : cases) {
    Settings(std::string("environment\n{\n  rain\n  {\n    grip_factor=") + c.value + "\n  }\n  snow\n  {\n" +
             "    grip_factor=" + c.value + "\n  }\n}\n");
    ReportCapture rc;
    Venv env(&engine);
    EXPECT_FLOAT_EQ(env.GetRainGrip(), c.grip) << c.value;
    EXPECT_FLOAT_EQ(env.GetSnowGrip(), c.grip) << c.value;
    if (c.warning) {
      EXPECT_TRUE(rc.Warned(c.warning)) << rc.All();
      std::string snow = c.warning;
      snow.replace(snow.find("rain"), 4, "snow");
      EXPECT_TRUE(rc.Warned(snow)) << rc.All();
    } else {
      EXPECT_EQ(rc.Total(), 0) << rc.All();
    }
  }
}

TEST_F(VenvTest, AirTemperatureAndGravity) {
  // Without the keys: the standard gravity (free bodies fall), 20 degrees,
  // and air density 0.
  Settings("");
  Venv env(&engine);
  EXPECT_FLOAT_EQ(env.GetGravity(), Venv::DEFAULT_GRAVITY);
  EXPECT_EQ(env.GetTemperature(), 20);
  EXPECT_EQ(env.GetAirDensity(), 0);
  EXPECT_EQ(env.GetRain(), 0);
  EXPECT_EQ(env.GetSnow(), 0);
  EXPECT_EQ(env.GetClouds(), 1);
  EXPECT_EQ(env.GetCloudHeight(), 20000);
  EXPECT_FLOAT_EQ(env.GetCloudSpeed()[0], 0.1f);
  EXPECT_EQ(env.GetSunny(), 1);
  // Given values are taken, a gravity of 0 too.
  Settings("environment\n{\n  gravity=1.62\n  temperature=-5\n  air_density=1.2\n}\n");
  Venv moon(&engine);
  EXPECT_FLOAT_EQ(moon.GetGravity(), 1.62f);
  EXPECT_FLOAT_EQ(moon.GetTemperature(), -5);
  EXPECT_FLOAT_EQ(moon.GetAirDensity(), 1.2f);
  Settings("environment\n{\n  gravity=0\n}\n");
  Venv none(&engine);
  EXPECT_EQ(none.GetGravity(), 0);
  // No engine at all: the defaults.
  Venv bare;
  EXPECT_FLOAT_EQ(bare.GetGravity(), Venv::DEFAULT_GRAVITY);
}

TEST_F(VenvTest, RainAndSnowExcludeEachOtherOnTheRainNode) {
  Venv env;
  WorldRainNode node(nullptr, "rain");
  env.SetRainNode(&node);
  env.SetRain(0.5f);
  EXPECT_EQ(node.GetPrecipitation(), WorldRainNode::RAIN);
  EXPECT_FLOAT_EQ(node.GetIntensity(), 0.5f);
  // Snow 0 keeps the rain but shows snow with amount 0.
  env.SetSnow(0);
  EXPECT_FLOAT_EQ(env.GetRain(), 0.5f);
  EXPECT_EQ(node.GetPrecipitation(), WorldRainNode::SNOW);
  EXPECT_EQ(node.GetIntensity(), 0);
  env.SetSnow(0.3f);
  EXPECT_EQ(env.GetRain(), 0);
  EXPECT_FLOAT_EQ(env.GetSnow(), 0.3f);
  EXPECT_FLOAT_EQ(node.GetIntensity(), 0.3f);
  env.SetRain(0.2f);
  EXPECT_EQ(env.GetSnow(), 0);
  EXPECT_EQ(node.GetPrecipitation(), WorldRainNode::RAIN);
  // Amounts are held within 0..1.
  const struct { float in, out; } cases[] = {{-1, 0}, {2, 1}, {0.25f, 0.25f}, {std::nanf(""), 0}};
  for (const auto& c : cases) {
    env.SetRain(c.in);
    EXPECT_EQ(env.GetRain(), c.out);
    env.SetSnow(c.in);
    EXPECT_EQ(env.GetSnow(), c.out);
    env.SetThunder(c.in);
    EXPECT_EQ(env.GetThunder(), c.out);
  }
  // A node set later shows what is set now.
  env.SetSnow(0.7f);
  WorldRainNode later(nullptr, "rain");
  env.SetRainNode(&later);
  EXPECT_EQ(later.GetPrecipitation(), WorldRainNode::SNOW);
  EXPECT_FLOAT_EQ(later.GetIntensity(), 0.7f);
  env.SetRainNode(nullptr);
  env.SetRain(1);  // no node: nothing to show, nothing breaks
}

TEST_F(VenvTest, ThunderClapsOnlyInTheRain) {
  Venv env(&engine);
  // Rain without thunder: the lightning runs but claps nothing.
  env.SetRain(1);
  env.SetThunder(0);
  for (int i = 0; i < 40000; i++) env.UpdateStep();
  EXPECT_TRUE(engine.thunder.empty());
  EXPECT_EQ(env.GetLightning().GetIntensity(), 0);
  // Thunder without rain: the lightning does not advance.
  env.SetRain(0);
  env.SetThunder(1);
  for (int i = 0; i < 40000; i++) env.UpdateStep();
  EXPECT_TRUE(engine.thunder.empty());
  // Both: bursts of 1 to 5 flashes play thunder2 to thunder6.
  env.SetRain(0.5f);
  bool flashed = false;
  for (int i = 0; i < 60000; i++) {
    env.UpdateStep();
    flashed = flashed || env.GetLightning().GetIntensity() > 0;
  }
  ASSERT_FALSE(engine.thunder.empty());
  EXPECT_TRUE(flashed);
  for (int n : engine.thunder) {
    EXPECT_GE(n, 2);
    EXPECT_LE(n, Venv::THUNDER_SAMPLES);
  }
  // No engine: the steps run silently.
  Venv bare;
  bare.SetRain(1);
  bare.SetThunder(1);
  for (int i = 0; i < 30000; i++) bare.UpdateStep();
}

TEST_F(VenvTest, RainCurveRepeatsOverItsPeriod) {
  Venv env(&engine);
  RainCurve("rain.crv", 600, 0, 1);
  ASSERT_TRUE(env.LoadRainCurve("rain.crv"));
  const struct {
    int ms;
    float rain;
  } cases[] = {{0, 0}, {300 * 1000, 0.5f}, {300 * 1000 + 999, 0.5f}, {900 * 1000, 0.5f}, {1200 * 1000, 0}};
  for (const auto& c : cases) {
    engine.simTimeMs = c.ms;
    env.UpdateFrame();
    EXPECT_NEAR(env.GetRain(), c.rain, 1e-3) << c.ms;
  }
  // The rain sound follows the amount.
  ASSERT_FALSE(engine.rainVolumes.empty());
  // xmax below 1: evaluated at 0 for the whole run.
  RainCurve("short.crv", 0.5f, 0.8f, 0.1f);
  ASSERT_TRUE(env.LoadRainCurve("short.crv"));
  for (int ms : {0, 250, 70000}) {
    engine.simTimeMs = ms;
    env.UpdateFrame();
    EXPECT_NEAR(env.GetRain(), 0.8f, 1e-3) << ms;
  }
  // A missing file warns and keeps the curve.
  {
    ReportCapture rc;
    EXPECT_FALSE(env.LoadRainCurve("nothing.crv"));
    EXPECT_TRUE(rc.Warned("Venv:LoadRainCurve(nothing.crv); no such file"));
  }
  EXPECT_NE(env.GetRainCurve(), nullptr);
  env.ClearRainCurve();
  env.SetRain(0.3f);
  env.UpdateFrame();
  EXPECT_FLOAT_EQ(env.GetRain(), 0.3f);
}

TEST_F(VenvTest, WindFromTheTrackKeys) {
  WorldShaderParams sky;
  Venv env;
  env.SetSky(&sky);
  const struct {
    const char* keys;
    bool wind;
  } cases[] = {{"", true},
               {"env\n{\n  wind\n  {\n    power=0\n    power_variance=0\n  }\n}\n", false},
               {"env\n{\n  wind\n  {\n    power=0\n    power_variance=0.2\n  }\n}\n", true}};
  for (const auto& c : cases) {
    testkit::WriteFile("special.ini", c.keys);
    QInfo tree("special.ini");
    env.LoadWind(tree);
    EXPECT_EQ(sky.wind != nullptr, c.wind) << c.keys;
  }
  // The information goes to the log.
  EXPECT_NE(testkit::ReadFile("QLOG.txt")
                .find("Venv: No wind available in this track. Particles will not have "
                      "windinfluence."),
            std::string::npos);
  testkit::WriteFile(
      "special.ini",
      "env\n{\n  wind\n  {\n    direction=0 0 2\n    power=3\n    power_variance=1\n"
      "    power_changerate=2\n    direction_variance=5\n    direction_changerate=4\n  }\n}\n");
  QInfo tree("special.ini");
  env.LoadWind(tree);
  ASSERT_NE(sky.wind, nullptr);
  EXPECT_FLOAT_EQ(sky.wind->direction.z, 1);
  EXPECT_FLOAT_EQ(sky.wind->power, 3);
  EXPECT_FLOAT_EQ(sky.wind->powerVariance, 1);
  EXPECT_FLOAT_EQ(sky.wind->powerChangeRate, 2);
  EXPECT_EQ(sky.wind->directionVariance, 5);
  EXPECT_FLOAT_EQ(sky.wind->directionChangeRate, 4);
  // The frame advances it by the simulated time since the last frame.
  env.SetEngine(&engine);
  engine.simTimeMs = 1000;
  env.UpdateFrame();
  const float phase = sky.wind->phase;
  engine.simTimeMs = 1500;
  env.UpdateFrame();
  EXPECT_NE(sky.wind->phase, phase);
}

TEST_F(VenvTest, CloudsGoIntoTheSky) {
  WorldShaderParams sky;
  Venv env;
  env.SetClouds(0.3f);  // no sky yet: stored only
  env.SetSky(&sky);
  env.SetClouds(0.4f);
  env.SetCloudHeight(3000);
  env.SetCloudSpeed(0.2f, -0.5f);
  env.SetSunny(2);  // not clamped
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::CLOUDS], 0.4f);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::CLOUD_HEIGHT], 3000);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::CLOUD_SPEED], 0.2f);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::CLOUD_SPEED + 1], -0.5f);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::SUNNY], 2);
  EXPECT_FLOAT_EQ(env.GetSunny(), 2);
}

TEST_F(VenvTest, TrackLoadSetsTheWeather) {
  Settings("");
  Venv env(&engine);
  WorldShaderParams sky;
  env.SetSky(&sky);
  engine.env = &env;
  std::filesystem::create_directories("t");
  RainCurve("t/rain.crv", 100, 0.2f, 0.2f);
  testkit::WriteFile(
      "t/special.ini",
      "env\n{\n  rain=0.5\n  snow=0.3\n  thunder=0.7\n  clouds=0.2\n  cloudheight=900\n  sunny=0.4\n"
      "  cloudspeed=0.3 0.6\n  rain_curve=rain.crv\n}\n");
  VTrack t;
  t.SetEngine(&engine);
  t.SetDir("t");
  {
    ReportCapture rc;
    ASSERT_TRUE(t.LoadSpecial());
    EXPECT_EQ(rc.Count("Both env.rain and env.snow"), 1) << rc.All();
  }
  EXPECT_EQ(env.GetRain(), 0);
  EXPECT_FLOAT_EQ(env.GetSnow(), 0.3f);
  EXPECT_FLOAT_EQ(env.GetThunder(), 0.7f);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::CLOUDS], 0.2f);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::CLOUD_HEIGHT], 900);
  EXPECT_FLOAT_EQ(sky.word[WorldShaderParams::SUNNY], 0.4f);
  EXPECT_FLOAT_EQ(env.GetCloudSpeed()[1], 0.6f);
  EXPECT_NE(sky.wind, nullptr);
  ASSERT_NE(env.GetRainCurve(), nullptr);
  // The next track without a rain curve drops the old one, which would
  // otherwise keep setting its rain; unset cloud speed keeps the current.
  testkit::WriteFile("t/special.ini", "env\n{\n  rain=0.25\n}\n");
  VTrack u;
  u.SetEngine(&engine);
  u.SetDir("t");
  ASSERT_TRUE(u.LoadSpecial());
  EXPECT_EQ(env.GetRainCurve(), nullptr);
  EXPECT_FLOAT_EQ(env.GetRain(), 0.25f);
  EXPECT_EQ(env.GetSnow(), 0);
  EXPECT_FLOAT_EQ(env.GetCloudSpeed()[1], 0.6f);
}
