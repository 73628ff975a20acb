// The start lights over real time injected through the timer clock: five
// stages at the default and the quick-start timing, the horns on the null
// audio device, the track's light models following the pattern, green at
// the last stage, the fade, and the repeated "trigger lights" of a host.
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstartlights.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qos.h>
#include <tessel/qtimer.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>

#include "support/testwav.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeNow() {
  return g_now;
}
std::string g_lightsConsole;
int g_overlays = 0;

class VStartLightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 10000;
    g_lightsConsole.clear();
    g_overlays = 0;
    QTimer::SetClock(FakeNow);
    VManager::SetConsolePrintHook([](const char* t) { g_lightsConsole += t; });
    VStartLights::FillRaceHooks(&hooks);
    hooks.paintOverlay = [](VRace*) { g_overlays++; };
    VRace::SetHooks(&hooks);
  }
  void TearDown() override {
    lights.reset();
    manager.reset();
    for (WorldNode*& m : models) {
      delete m;
      m = nullptr;
    }
    VRace::SetHooks(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    QTimer::SetClock(nullptr);
  }
  // The sample installation (its horns and race picture), or only what the
  // test writes.
  void Make(const std::string& raceKeys, bool sampleData = true) {
    if (sampleData) testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("vorta.ini", "audio\n{\n  enable=1\n}\nrace\n{\n" + raceKeys + "}\n");
    manager = std::make_unique<VManager>(1);
    ASSERT_TRUE(manager->Create());
    manager->SetInfoPaint(new VInfoPaint());  // no window: one without its font
    track.shortName = "oval";
    for (int k = 0; k < 3; k++) {
      track.lights[k] = ("lamp" + std::to_string(k)).c_str();
      models[k] = new WorldGroupNode(&graph, ("data/tracks/oval/lamp" + std::to_string(k) + ".dof").c_str());
      graph.AddNode(models[k]);
    }
    manager->GetScene()->SetGraph(&graph);
    manager->GetScene()->SetTrack(&track);
    manager->GetScene()->AddCar(new VSceneCar());
    race = manager->GetRace();
    lights = std::make_unique<VStartLights>();
    VStartLights::SetCurrent(lights.get());
    race->StartEvent();
    Frame();
    ASSERT_EQ(race->GetState(), VRace::START_SCENE);
  }
  void Frame() {
    race->FrameUpdate();
    race->PaintStart();
  }
  // Which light models are lit, as a bit pattern.
  int Lit() const {
    int bits = 0;
    for (int k = 0; k < 3; k++)
      if (models[k]->IsEnabled()) bits |= 1 << k;
    return bits;
  }
  std::string Info() const {
    const char* t = manager->GetInfoPaint()->GetText();
    return t ? t : "";
  }

  testkit::TempDir dir{true};
  VRaceHooks hooks;
  WorldScene graph;
  WorldNode* models[3] = {};
  VTrack track;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VStartLights> lights;
  VRace* race = nullptr;
};

}  // namespace

TEST_F(VStartLightsTest, FiveStagesOfASecondHornsNumbersModelsAndGreen) {
  Make("  show_start_numbers=1\n");
  ASSERT_TRUE(lights->HasHorns()) << "the sample installation's horns load on the null device";
  race->TriggerLights();
  ASSERT_EQ(race->GetState(), VRace::START_LIGHTS);
  const struct {
    int advance;       // ms of real time before the frame
    int stage, lit;    // what the frame shows
    int low, high;     // horns so far
    const char* info;  // the count down
  } frames[] = {
      {0, 0, 0, 0, 0, ""},    {999, 0, 0, 0, 0, ""},  {1, 1, 1, 1, 0, "3"},   {1000, 2, 3, 2, 0, "2"},
      {500, 2, 3, 2, 0, "2"}, {500, 3, 7, 3, 0, "1"}, {999, 3, 7, 3, 0, "1"},
  };
  for (const auto& f : frames) {
    g_now += f.advance;
    Frame();
    SCOPED_TRACE(g_now);
    EXPECT_EQ(race->GetState(), VRace::START_LIGHTS);
    EXPECT_EQ(race->GetLightStage(), f.stage);
    EXPECT_EQ(lights->GetShownStage(), f.stage);
    EXPECT_EQ(Lit(), f.lit);
    EXPECT_EQ(lights->GetLowHorns(), f.low);
    EXPECT_EQ(lights->GetHighHorns(), f.high);
    EXPECT_EQ(Info(), f.info);
    EXPECT_EQ(lights->GetAlpha(), 1.0f);
    // A second "trigger lights" while they run changes nothing.
    race->TriggerLights();
  }
  g_lightsConsole.clear();
  const int startAt = manager->GetTime()->GetSimTime();
  g_now += 1;  // 4 s after the trigger: the last stage, the high horn, green
  Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  EXPECT_EQ(race->GetRaceStartTime(), startAt);
  EXPECT_EQ(lights->GetShownStage(), 4);
  EXPECT_EQ(Lit(), 0);
  EXPECT_EQ(lights->GetHighHorns(), 1);
  EXPECT_EQ(lights->GetLowHorns(), 3);
  EXPECT_EQ(Info(), "") << "the count down's 0 is cleared at the start";
  EXPECT_EQ(g_lightsConsole, "#race_started\nRace has started!\n");
}

TEST_F(VStartLightsTest, TheLightsFadeOverTheSecondSecondAfterTheStart) {
  Make("");
  race->TriggerLights();
  g_now += 4000;
  Frame();
  ASSERT_EQ(race->GetState(), VRace::RUNNING);
  const struct {
    int at;  // ms after the start
    float alpha;
  } fade[] = {{999, 1.0f}, {1000, 1.0f}, {1500, 128 / 255.0f}, {2003, 0.0f}};
  const uint32_t start = g_now;
  for (const auto& f : fade) {
    g_now = start + f.at;
    const int overlays = g_overlays;
    Frame();
    EXPECT_NEAR(lights->GetAlpha(), f.alpha, 1e-6) << f.at;
    EXPECT_EQ(g_overlays, overlays + 1) << f.at;
    EXPECT_TRUE(race->GetLightTimer()->IsRunning()) << f.at;
    // The copies of a host's "trigger lights" change nothing, and say nothing.
    g_lightsConsole.clear();
    race->TriggerLights();
    EXPECT_EQ(g_lightsConsole, "");
  }
  // v falls below 0: the timer stops and that frame paints no overlay.
  g_now = start + 2005;
  int overlays = g_overlays;
  Frame();
  EXPECT_FALSE(race->GetLightTimer()->IsRunning());
  EXPECT_EQ(g_overlays, overlays);
  overlays = g_overlays;
  Frame();
  EXPECT_EQ(g_overlays, overlays + 1);
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  // A trigger now, idle and running, does not restart the race.
  race->TriggerLights();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
}

TEST_F(VStartLightsTest, QuickStartGoesGreenAfterFourMilliseconds) {
  Make("  quickstart=1\n");
  race->TriggerLights();
  g_now += 3;
  Frame();
  EXPECT_EQ(race->GetState(), VRace::START_LIGHTS);
  EXPECT_EQ(race->GetLightStage(), 3);
  EXPECT_EQ(lights->GetLowHorns(), 1) << "one horn per change of stage seen";
  g_now += 1;
  Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  EXPECT_EQ(lights->GetHighHorns(), 1);
}

TEST_F(VStartLightsTest, NoLowHornSilencesBothAndHiddenLightsStillLightTheModels) {
  QCreateDir("data");
  QCreateDir("data/audio");
  testsupport::WriteWav("data/audio/horn_hi.wav");
  Make("  show_start_lights=0\n", false);
  EXPECT_FALSE(lights->HasHorns());
  race->TriggerLights();
  g_now += 2000;
  Frame();
  EXPECT_EQ(race->GetLightStage(), 2);
  EXPECT_EQ(lights->GetAlpha(), 0.0f);
  EXPECT_EQ(Lit(), 3);
  g_now += 2000;
  Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  EXPECT_EQ(lights->GetLowHorns() + lights->GetHighHorns(), 0);
}

TEST_F(VStartLightsTest, AHostSendsTriggerLightsTenTimesInOneFrameOnly) {
  static int sent = 0;
  sent = 0;
  hooks.isHost = [] { return true; };
  hooks.outCommand = [](const char* command) {
    EXPECT_STREQ(command, "trigger lights");
    sent++;
  };
  Make("  startscene_time=1\n");
  manager->GetTime()->AddSimTime(1001);
  Frame();
  EXPECT_EQ(sent, 10);
  EXPECT_EQ(race->GetState(), VRace::START_LIGHTS) << "the host runs its own lights at once";
  Frame();
  EXPECT_EQ(sent, 10);
}
