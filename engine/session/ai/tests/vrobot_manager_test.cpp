// The manager and the computer drivers: the manager's own step drives the
// computer cars at the AI update period without a host's scene slots; a
// re-bind of the cars' track state gives each driver the current track's
// lines (and learning starts over them); the drivers read the manager's
// switches ai.ignore_cars and ai.drive_alongside as they are at the time.
// Cars are stand-ins on straight roads whose wheels report the road
// directly.
#include <engine/session/vailines.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include "support/greenrace.h"
#include "support/roadcar.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kMgrGap = 5, kMgrWidth = 10;  // m between lines, road width

std::unique_ptr<VTrack> MgrStraightTrack(int lines) {
  auto t = std::make_unique<VTrack>();
  robottest::MakeStraightRoad(t.get(), lines, kMgrGap, kMgrWidth);
  return t;
}

class VRobotManager : public ::testing::Test {
 protected:
  void SetUp() override { Make("", ""); }
  // A manager from vorta.ini: the AI period 20 ms and further keys of the
  // "ai" block, then other blocks.
  void Make(const std::string& aiKeys, const std::string& other) {
    // No host: the scene's own slots.
    VScene::SetHooks(nullptr);
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
    testkit::WriteFile("vorta.ini", "ai\n{\n  time_per_update=20\n" + aiKeys + "}\n" + other);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    scene = manager->GetScene();
    track = MgrStraightTrack(100);
    scene->SetTrack(track.get());
  }
  void TearDown() override {
    VRace::SetHooks(nullptr);
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
  }
  robottest::RoadCar* Add(float x, float z, float speed, bool ai) {
    robottest::RoadCar* c = robottest::NewRoadCar(x, z, speed, ai, "mgrracer", kMgrWidth, kMgrGap);
    EXPECT_TRUE(scene->AddCar(c));
    return c;
  }
  void SetAllLines(float u, float velocity) { robottest::SetAllRacingLines(scene, u, velocity); }

  testkit::TempDir dir{true};
  std::unique_ptr<VTrack> track;
  std::unique_ptr<VManager> manager;
  VScene* scene = nullptr;
};

}  // namespace

TEST_F(VRobotManager, TheManagersStepDrivesComputerCarsAtTheirPeriod) {
  robottest::RoadCar* ai = Add(5, 102, 0, true);  // 40 % along its line
  robottest::RoadCar* human = Add(5, 60, 0, false);
  SetAllLines(0.5f, 30);
  ASSERT_EQ(racetest::StartRaceAtOnce(manager->GetRace()), VRace::RUNNING);
  VPhysicsThread* stepper = manager->GetPhysicsThread();
  ASSERT_NE(stepper, nullptr);
  VTime* time = manager->GetTime();
  const int start = time->GetSimTime();
  time->SetNextAIUpdate(start);
  for (int i = 0; i < 100; i++) stepper->Step();
  // Every 20 ms (ai.time_per_update): 5 updates in 100 steps, the first at
  // once (to driving, first gear), each handing the car its controls.
  EXPECT_EQ(time->GetSimTime(), start + 100);
  EXPECT_EQ(time->GetNextAIUpdate(), start + 100);
  EXPECT_EQ(ai->controls, 5);
  EXPECT_EQ(ai->robot->GetState(), VRobot::STATE_DRIVING);
  EXPECT_EQ(ai->gear, 2);
  EXPECT_GT(ai->throttle, 0) << "standing below the line's 30 m/s";
  // A car its driver does not drive gets nothing from it.
  EXPECT_EQ(human->controls, 0);
  EXPECT_EQ(human->robot->GetState(), VRobot::STATE_START);
}

TEST_F(VRobotManager, ARebindGivesEveryDriverTheCurrentTracksLines) {
  robottest::RoadCar* c = Add(5, 100, 0, true);
  ASSERT_EQ(c->robot->GetLines()->GetCount(), 100);
  c->robot->SetLearning(true);
  // The next track is shorter: 40 lines.
  std::unique_ptr<VTrack> next = MgrStraightTrack(40);
  scene->SetTrack(next.get());
  manager->ResetCarsTrackState();
  EXPECT_EQ(c->robot->GetLines()->GetCount(), 40);
  EXPECT_EQ(c->robot->GetTrackLines()->GetCount(), 40);
  // Learning records over the new track's lines from its first.
  EXPECT_EQ(c->robot->GetLearnedLines()->GetCount(), 40);
  EXPECT_EQ(c->robot->GetSector(), 0);
  EXPECT_FLOAT_EQ(c->robot->GetLearnedLines()->GetLine(39)->left[2], 39 * kMgrGap);
  scene->SetTrack(track.get());
  manager->ResetCarsTrackState();
  EXPECT_EQ(c->robot->GetLines()->GetCount(), 100);
}

TEST_F(VRobotManager, DriversReadTheManagersSwitchesAsTheyAreNow) {
  Add(5, 113, 10, false);  // car 0: 13 m ahead, 2 m/s slower
  robottest::RoadCar* c = Add(5, 100, 12, true);
  SetAllLines(0.5f, 40);
  ASSERT_EQ(racetest::StartRaceAtOnce(manager->GetRace()), VRace::RUNNING);
  c->robot->Update();  // to driving
  const struct {
    bool ignoreCars;
    bool seesTheCarAhead;
  } cases[] = {{false, true}, {true, false}, {false, true}};
  for (const auto& k : cases) {
    manager->SetDebugFlag(VManager::DBG_AI_IGNORE_CARS, k.ignoreCars);
    c->robot->Update();
    EXPECT_EQ(c->robot->GetOppFront() != nullptr, k.seesTheCarAhead) << "ignore " << k.ignoreCars;
  }
  // The line's speed; then, driving alongside car 0 ahead, 1.2 x its own.
  EXPECT_NEAR(c->robot->futureVel, 40, 1e-3);
  manager->SetDebugFlag(VManager::DBG_AI_DRIVE_ALONGSIDE, true);
  c->robot->Update();
  EXPECT_NEAR(c->robot->futureVel, 12 * 1.2f, 1e-3);
}

TEST_F(VRobotManager, TheSwitchesComeFromTheMainSettings) {
  const struct {
    const char* aiKeys;
    const char* other;
    uint32_t bit;
  } cases[] = {
      {"", "gfx\n{\n  show_ai_lines=1\n}\n", VManager::DBG_SHOW_AI_LINES},
      {"  ignore_cars=1\n", "", VManager::DBG_AI_IGNORE_CARS},
      {"  drive_alongside=1\n", "", VManager::DBG_AI_DRIVE_ALONGSIDE},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(manager->GetDebugFlags() & k.bit, 0u) << k.aiKeys << k.other;
    Make(k.aiKeys, k.other);
    EXPECT_NE(manager->GetDebugFlags() & k.bit, 0u) << k.aiKeys << k.other;
    Make("", "");
  }
}
