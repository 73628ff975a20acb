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

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr float kMgrGap = 5, kMgrWidth = 10;  // m between lines, road width

// A car that reports the road of a straight track along +z: u = x / 10.
struct MgrRoadCar : VSceneCar {
  int gear = -1;
  float steer = 0, throttle = 0, brakes = 0;
  int controls = 0;  // control records handed over
  void Put(float x, float z, float speed) {
    position.Set(x, 0, z);
    velocity.Set(0, 0, speed);
    trackDistance = z;
  }
};

struct MgrRoadLink : VRobotCar {
  explicit MgrRoadLink(MgrRoadCar* c_) : c(c_) {}
  VSceneCar* GetSceneCar() const override { return c; }
  int GetRobotWheelCount() const override { return 4; }
  bool GetWheelRoad(int i, float* u, float* v) const override {
    const float x = c->position.x + GetWheelLateralOffset(i);
    if (x < 0 || x > kMgrWidth) return false;
    *u = x / kMgrWidth;
    *v = std::fmod(c->position.z, kMgrGap) / kMgrGap;
    return true;
  }
  float GetWheelLateralOffset(int i) const override { return i % 2 ? -0.8f : 0.8f; }
  int GetCurrentLine() const override { return int(c->position.z / kMgrGap); }
  float GetTrackWidth() const override { return 1.6f; }
  float GetLength() const override { return 4; }
  float GetMaxBraking() const override { return 10; }
  float GetMaxSteerAngle() const override { return 0.5f; }
  float GetSteeringLock() const override { return 6; }
  float GetUnderOversteer() const override { return 0; }
  void SetGear(int index) override { c->gear = index; }
  void SetRobotControls(float steerDegrees, float throttle, float brakes) override {
    c->steer = steerDegrees;
    c->throttle = throttle;
    c->brakes = brakes;
    c->controls++;
  }
  const char* GetAIName() const override { return "mgrracer"; }
  float GetAIMaxVelocity() const override { return 50; }
  MgrRoadCar* c;
};

std::unique_ptr<VTrack> MgrStraightTrack(int lines) {
  auto t = std::make_unique<VTrack>();
  t->SetDir("track");
  t->spline.Reserve(lines);
  for (int i = 0; i < lines; i++) {
    VSplineLine l;
    l.left[2] = l.right[2] = float(i) * kMgrGap;
    l.right[0] = kMgrWidth;
    t->spline.AddLine(l);
  }
  t->spline.BuildAll();
  t->trackLength = t->spline.GetLength();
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
  MgrRoadCar* Add(float x, float z, float speed, bool ai) {
    auto* c = new MgrRoadCar();
    c->flags = ai ? uint32_t(VSceneCar::FLAG_AI) : 0u;
    c->Put(x, z, speed);
    c->robot = new VRobot(std::make_unique<MgrRoadLink>(c));
    EXPECT_TRUE(scene->AddCar(c));
    return c;
  }
  void SetAllLines(float u, float velocity) {
    for (int i = 0; i < scene->GetCarCount(); i++) {
      VAILines* l = scene->GetCar(i)->robot->GetLines();
      for (int k = 0; k < l->GetCount(); k++) {
        l->GetLine(k)->uRacing = u;
        l->GetLine(k)->velocity = velocity;
      }
    }
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VTrack> track;
  std::unique_ptr<VManager> manager;
  VScene* scene = nullptr;
};

}  // namespace

TEST_F(VRobotManager, TheManagersStepDrivesComputerCarsAtTheirPeriod) {
  MgrRoadCar* ai = Add(5, 102, 0, true);  // 40 % along its line
  MgrRoadCar* human = Add(5, 60, 0, false);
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
  MgrRoadCar* c = Add(5, 100, 0, true);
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
  MgrRoadCar* c = Add(5, 100, 12, true);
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
