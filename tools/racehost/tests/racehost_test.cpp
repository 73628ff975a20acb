// The headless race host on the sample track: cars on the grid, frames
// stepped under an injected clock, the live replay recording them, and a
// crossed trigger line's command reaching the interpreter on the main
// thread; the same with the physics thread.
#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() {
  return g_now.load();
}

class RaceHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    g_now = 100;
    QTimer::SetClock(FakeNow);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostTest, DrivesCarsOnTheSampleTrack) {
  RaceHost::Options o;
  o.cars = 3;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  ASSERT_GE(host.GetTrack()->grid.size(), 1u);
  const DVector3 start = host.GetCar(0)->position;
  host.Start();
  for (int i = 0; i < 10; i++) {
    g_now += 50;
    host.Frame();
  }
  VManager* m = host.GetManager();
  EXPECT_EQ(m->GetTime()->GetSimTime(), 500);
  EXPECT_EQ(host.GetCar(2)->steps, 500);
  const DVector3 end = host.GetCar(0)->position;
  const float dx = end.x - start.x, dz = end.z - start.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 10.0f, 0.01f) << "20 m/s for 0.5 s";
  VReplay* replay = m->GetReplay(0);
  EXPECT_EQ(replay->GetFirstTime(), 0);
  EXPECT_EQ(replay->GetLastTime(), 400);
  // Played back at 250 ms the first car is where it was then (a frame
  // stamped t holds the state after the step at t: one step further).
  ASSERT_TRUE(replay->Play(250));
  const float px = host.GetCar(0)->position.x - start.x, pz = host.GetCar(0)->position.z - start.z;
  EXPECT_NEAR(std::sqrt(px * px + pz * pz), 5.02f, 0.001f);
}

TEST_F(RaceHostTest, TheThreadedStepperCatchesUpEachFrame) {
  RaceHost::Options o;
  o.cars = 10;
  o.threaded = true;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  ASSERT_TRUE(host.GetManager()->GetPhysicsThread()->IsThreaded());
  host.Start();
  for (int i = 0; i < 5; i++) {
    g_now += 40;
    host.Frame();
    EXPECT_GE(host.GetManager()->GetTime()->GetSimTime(), 40 * (i + 1));
  }
  host.GetManager()->Pause(true);
  const int t = host.GetManager()->GetTime()->GetSimTime();
  EXPECT_EQ(host.GetCar(9)->steps, t);
}

TEST_F(RaceHostTest, TheRaceRunsThroughTheHostsFrames) {
  testkit::WriteFile("vorta.ini", "race\n{\n  quickstart=1\n  max_time_race=1\n}\n");
  RaceHost host(RaceHost::Options{});
  ASSERT_TRUE(host.IsOk());
  VRace* race = host.GetManager()->GetRace();
  race->StartEvent();
  host.Start();
  g_now += 10;
  host.Frame();
  EXPECT_EQ(race->GetState(), VRace::START_SCENE);
  race->TriggerLights();
  g_now += 10;
  host.Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  for (int i = 0; i < 12 && race->GetState() == VRace::RUNNING; i++) {
    g_now += 100;
    host.Frame();
  }
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED) << "the one-second limit ended the race";
}

namespace {
int g_aiUpdates = 0;
std::vector<std::string> g_calls;
}  // namespace

// The scene's step and frame under the host: neighbours along the lap, the
// wheel-effect, driver and replay periods, the ghost car kept hidden without
// a playback, the listener at the focused car's camera, and the race reset
// that puts the cars back on the grid after the "onreset" event.
TEST_F(RaceHostTest, TheSceneStepsItsCarsAtTheirPeriods) {
  RaceHost::Options o;
  o.cars = 3;
  o.speed = 0;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  VScene* scene = m->GetScene();
  const float lap = host.GetTrack()->trackLength;
  ASSERT_GT(lap, 400) << "the sample track's road gives its lap";
  VSceneHooks hooks;
  hooks.robotUpdate = [](VSceneCar*) { g_aiUpdates++; };
  hooks.resetMovables = [](VTrack*) { g_calls.push_back("movables"); };
  VRaceHooks raceHooks;
  raceHooks.event = [](const char* name) { g_calls.push_back(name); };
  VScene::SetHooks(&hooks);
  VRace::SetHooks(&raceHooks);
  g_aiUpdates = 0;
  g_calls.clear();

  RaceHost::Car* a = host.GetCar(0);
  RaceHost::Car* b = host.GetCar(1);
  RaceHost::Car* c = host.GetCar(2);
  a->trackDistance = lap - 20;  // just before the line
  b->trackDistance = 30;        // just past it: 50 m ahead of a
  c->trackDistance = 200;
  c->flags |= VSceneCar::FLAG_AI;
  const DVector3 gridA = a->position;
  RaceHost::Car ghost;
  scene->SetGhostCar(&ghost);
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  scene->SetFocusCar(a);

  host.Start();
  for (int i = 0; i < 10; i++) {
    g_now += 50;
    host.Frame();
  }
  EXPECT_EQ(m->GetTime()->GetSimTime(), 500);
  EXPECT_EQ(a->carAhead, b) << "ahead across the start line";
  EXPECT_EQ(b->carBehind, a);
  EXPECT_EQ(a->carBehind, nullptr);
  EXPECT_EQ(c->carAhead, nullptr) << "170 m away is no neighbour";
  EXPECT_EQ(c->carBehind, nullptr);
  EXPECT_EQ(a->effects, 5) << "fx.interval 100";
  EXPECT_EQ(g_aiUpdates, 50) << "one computer-driven car, every 10 ms";
  EXPECT_EQ(m->GetReplay(0)->GetLastTime(), 400) << "replay.interval 100";
  EXPECT_TRUE(ghost.flags & VSceneCar::FLAG_HIDDEN) << "no ghost playback";
  if (m->GetAudio()) {
    DVector3 eye = a->GetCameraEye(scene->GetCameraIndex());
    EXPECT_TRUE(scene->GetListener().placed);
    EXPECT_FLOAT_EQ(scene->GetListener().position.x, eye.x);
    EXPECT_FLOAT_EQ(scene->GetListener().position.z, eye.z);
  }

  a->position.x += 50;
  m->GetRace()->StartEvent();  // a session start resets the race
  EXPECT_EQ(g_calls, (std::vector<std::string>{"onreset", "movables", "postreset"}));
  EXPECT_FLOAT_EQ(a->position.x, gridA.x) << "back on its grid slot";
  EXPECT_FLOAT_EQ(a->position.z, gridA.z);
  VScene::SetHooks(nullptr);
  VRace::SetHooks(nullptr);
}
