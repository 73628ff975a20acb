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
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <atomic>
#include <filesystem>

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
