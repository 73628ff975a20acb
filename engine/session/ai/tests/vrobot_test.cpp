// The computer driver on a straight road of 100 lines 5 m apart and 10 m
// wide: revs and neutral on the grid, first gear at the start, following
// the racing line, following and overtaking the car ahead, recovery after
// 5 s off the road unless a car is near, and a learned lap saved and read
// back. The cars are stand-ins whose wheels report the road directly.
#include <engine/session/vailines.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include "support/greenrace.h"
#include "support/roadcar.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 100;
constexpr float kGap = 5, kWidth = 10;  // m

std::vector<std::string> g_console;
std::vector<VSceneCar*> g_robotPlaced;

class VRobotTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(""); }
  void Make(const std::string& ini) {
    g_console.clear();
    g_robotPlaced.clear();
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
    track = std::make_unique<VTrack>();
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    VManager::SetConsolePrintHook([](const char* text) { g_console.push_back(text); });
    scene = manager->GetScene();
    race = manager->GetRace();
    robottest::MakeStraightRoad(track.get(), kLines, kGap, kWidth);
    scene->SetTrack(track.get());
    VRobot::SetPlaceCarOnTrack([](VSceneCar* c) { g_robotPlaced.push_back(c); });
  }
  void TearDown() override {
    VRobot::SetPlaceCarOnTrack(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    VRace::SetHooks(nullptr);
    if (scene) scene->SetTrack(nullptr);
    manager.reset();
  }
  robottest::RoadCar* Add(float x, float z, float speed, bool ai = true) {
    robottest::RoadCar* c = robottest::NewRoadCar(x, z, speed, ai, "racer", kWidth, kGap);
    EXPECT_TRUE(scene->AddCar(c));
    return c;
  }
  static VRobot* R(robottest::RoadCar* c) { return c->robot; }
  // The race from waiting to running (the lights go green at once).
  void Run() { ASSERT_EQ(racetest::StartRaceAtOnce(race), VRace::RUNNING); }
  void Advance(int ms) { manager->GetTime()->AddSimTime(ms); }
  // 10 ms on: the driver looks at the road and sets the car's controls.
  void Drive(robottest::RoadCar* c) {
    Advance(10);
    R(c)->Update();
    R(c)->ApplyControls();
  }
  void SetLines(float u, float velocity) { robottest::SetAllRacingLines(scene, u, velocity); }

  testkit::TempDir dir{true};
  std::unique_ptr<VTrack> track;
  std::unique_ptr<VManager> manager;
  VScene* scene = nullptr;
  VRace* race = nullptr;
};

}  // namespace

TEST_F(VRobotTest, LinesComeFromTheTracksRoad) {
  robottest::RoadCar* c = Add(5, 100, 0);
  ASSERT_EQ(R(c)->GetLines()->GetCount(), kLines);
  EXPECT_EQ(R(c)->GetLearnedLines()->GetCount(), kLines);
  EXPECT_EQ(R(c)->GetState(), VRobot::STATE_START);
  EXPECT_STREQ(VRobot::GetStateName(3), "recover");
  EXPECT_STREQ(VRobot::GetStateName(9), "state9");
  EXPECT_STREQ(VRobot::GetSubstateName(1), "obstacle");
  EXPECT_STREQ(VRobot::GetSubstateName(-2), "substate-2");
}

TEST_F(VRobotTest, OnTheGridNeutralAndBlipsThenFirstGearAtTheStart) {
  robottest::RoadCar* c = Add(5, 100, 0);
  float low = 1, high = 0;
  for (int t = 0; t < 3000; t += 10) {
    Drive(c);
    EXPECT_EQ(c->gear, 0);
    const float s = float(manager->GetTime()->GetSimTime()) / 1000;
    const float p = std::fmax(0.0f, (std::sin(s * (0.1f * std::sin(2 * s) + 5)) + 0.5f) * 0.3333f) / 2;
    EXPECT_NEAR(c->throttle, p, 1e-5) << t;
    EXPECT_EQ(c->brakes, 0);
    low = std::fmin(low, c->throttle);
    high = std::fmax(high, c->throttle);
  }
  EXPECT_EQ(low, 0);
  EXPECT_GT(high, 0.2f);
  EXPECT_LE(high, 0.25f);
  Run();
  R(c)->Update();
  EXPECT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING);
  EXPECT_EQ(c->gear, 2) << "the first forward gear";
}

TEST_F(VRobotTest, FollowsTheRacingLineAtItsSpeed) {
  robottest::RoadCar* c = Add(5, 102, 0);
  SetLines(0.8f, 30);
  Run();
  R(c)->Update();  // to driving
  R(c)->Update();
  R(c)->ApplyControls();
  // Line 20, two lines ahead is line 22 (z 110) and the next 115: 40 % of
  // the way between them; the racing line at x 8.
  EXPECT_EQ(R(c)->GetSector(), 20);
  EXPECT_NEAR(R(c)->target.z, 112, 1e-4);
  EXPECT_GT(R(c)->target.x, 5) << "towards the racing line";
  EXPECT_GT(R(c)->steerInput, 0);
  EXPECT_GT(c->steer, 0) << "steers towards +x";
  // Standing 40 % along its line: 40 % of the target line's speed, a
  // little less off its way to the racing line (at most a fifth less).
  EXPECT_LT(R(c)->desiredVel, 12);
  EXPECT_GT(R(c)->desiredVel, 12 * 0.8f);
  EXPECT_GT(c->throttle, 0);
  EXPECT_EQ(c->brakes, 0);
  // Far too fast: the defaults brake.
  c->Put(8, 150, 60);
  for (int i = 0; i < 3; i++) R(c)->Update();
  R(c)->ApplyControls();
  EXPECT_LE(R(c)->desiredVel, 30.5f);
  EXPECT_GT(R(c)->desiredVel, 30 * 0.8f);
  EXPECT_GT(c->brakes, 0);
  EXPECT_EQ(c->throttle, 0);
  // The scene's hooks run the same calls.
  VSceneHooks hooks;
  VRobot::InstallHooks(&hooks);
  EXPECT_FALSE(hooks.robotLearning(c));
  c->Put(8, 150, 0);
  hooks.robotUpdate(c);
  EXPECT_GT(c->throttle, 0);
  for (int i = 0; i < 1000; i++) hooks.robotControl(c);
}

// Braking hard, the driver keeps its wheels turning: a wheel slipping past
// half again its tyre's optimal slip ratio takes the pedal off until the
// wheel grips again, then it goes back to a little less than where the
// wheel locked, and creeps back up while the wheels grip. Slower than
// walking pace the brakes hold whatever the wheels do.
TEST_F(VRobotTest, BrakingHardTheDriverLetsALockingWheelTurnAgain) {
  robottest::RoadCar* c = Add(5, 102, 0);
  SetLines(0.5f, 30);
  Run();
  // At the lines' speed, then far too fast on the same line.
  c->Put(5, 150, 30);
  for (int i = 0; i < 3; i++) R(c)->Update();
  c->Put(5, 150, 60);
  const struct {
    float slip, brakes, within;
  } steps[] = {
      {0, 1, 0},             // far too fast: all it has
      {10, 0, 0},            // a wheel locks: off
      {2, 0, 0},             // still sliding: off
      {1.2f, 0, 0},          // nearly gripping: off
      {0.5f, 0.85f, 0.01f},  // gripping: back, short of the lock
      {0.8f, 0.86f, 0.01f},  // creeping up
      {3, 0, 0},             // locks again: off
      {0.9f, 0.73f, 0.01f},  // back, short of the new lock
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.slip);
    c->brakingSlip = s.slip;
    Drive(c);
    EXPECT_EQ(c->throttle, 0);
    EXPECT_NEAR(c->brakes, s.brakes, s.within);
  }
  // A second of grip: the pedal all the way down again.
  c->brakingSlip = 0.5f;
  for (int i = 0; i < 100; i++) {
    Drive(c);
  }
  EXPECT_EQ(c->brakes, 1);
  // At a crawl the brakes hold, wheels locked or not.
  SetLines(0.5f, 0);
  c->Put(5, 200, 2);
  R(c)->Update();
  c->Put(5, 205, 2);  // the next line: its speed all the way
  c->brakingSlip = 10;
  for (int i = 0; i < 3; i++) {
    Drive(c);
    EXPECT_GT(c->brakes, 0.2f);
  }
}

TEST_F(VRobotTest, ASlidingCarIsCaughtWithoutThrottleAndAtSpeedALineIsRejoinedWithinTheTyresGrip) {
  // The racing line along the road's middle (x 5); the body heads along +z.
  // The front wheels' angle is the steering input times half their lock;
  // the lateral acceleration a wheel angle asks for at speed v is
  // v^2 x angle / wheel base (the stand-in's 2.4 m).
  robottest::RoadCar* c = Add(5, 102, 0);
  SetLines(0.5f, 40);
  Run();
  R(c)->Update();  // to driving
  const float half = 0.25f, base = 2.4f;
  const auto wheelAt = [&](float x, float speed, float slip) {
    c->Put(x, 102, speed);
    c->velocity.Set(speed * std::sin(slip), 0, speed * std::cos(slip));
    R(c)->Update();
    R(c)->ApplyControls();
    return R(c)->steerInput * half;
  };
  // Sliding at 25 m/s, its velocity 0.2 rad toward +x of its heading, on
  // the line: the wheels turn toward +x (toward where it slides), nearly as
  // far as the slide, not to the lock, and the throttle is shut.
  // Slower than the line asks, it gives throttle; sliding, none.
  wheelAt(5, 25, 0);
  EXPECT_GT(c->throttle, 0);
  for (const float slip : {0.2f, -0.2f}) {
    SCOPED_TRACE(slip);
    const float wheel = wheelAt(5, 25, slip);
    EXPECT_GT(wheel * slip, 0) << "countersteers";
    EXPECT_GT(std::fabs(wheel), 0.5f * std::fabs(slip));
    EXPECT_LE(std::fabs(wheel), std::fabs(slip));
    EXPECT_EQ(c->throttle, 0) << "no throttle in a slide";
  }
  // 1 m left of the line, no slide: at a walking pace and at 30 m/s it
  // steers back toward the line; at 30 m/s no more than 1 g across, and
  // far less angle than slowly.
  const float slow = wheelAt(4, 3, 0), fast = wheelAt(4, 30, 0);
  EXPECT_GT(slow, 0);
  EXPECT_GT(fast, 0);
  EXPECT_LT(30 * 30 * fast / base, 9.81f);
  EXPECT_LT(fast, slow / 2);
}

// A stand-in car moved as its driver's controls ask, 10 ms at a time: full
// throttle 4 m/s^2, full brakes 10, its front wheels at the steering output
// times half their lock, about its 2.4 m wheel base; backwards in reverse
// (gear index 1).
struct Moved {
  float x, z, heading = 0, speed = 0;
  void Step(robottest::RoadCar* c, VRobot* r) {
    const float was = speed;
    speed += (c->gear == 1 ? -4 : 4) * c->throttle * 0.01f;
    speed -= (speed > 0 ? 10 : -10) * c->brakes * 0.01f;
    if (c->brakes > 0 && speed * was < 0) speed = 0;
    heading += speed * std::tan(r->steerOut * 0.25f) / 2.4f * 0.01f;
    x += speed * std::sin(heading) * 0.01f;
    z += speed * std::cos(heading) * 0.01f;
    c->Put(x, z, 0);
    c->velocity.Set(speed * std::sin(heading), 0, speed * std::cos(heading));
    c->rotation[0] = c->rotation[8] = std::cos(heading);
    c->rotation[2] = std::sin(heading);
    c->rotation[6] = -std::sin(heading);
  }
  // Whether the 4 m by 1.7 m stand-in touches another standing square to
  // the road.
  bool Touches(const VSceneCar* other) const {
    return std::fabs(x - other->position.x) < 1.7f && std::fabs(z - other->position.z) < 4;
  }
};

TEST_F(VRobotTest, ACarStoppedBehindAStandingCarDrivesRoundIt) {
  // A car stands on the racing line (a car put back, or stopped); a
  // computer car 11 m behind it drives up to it and stops (6 m between
  // their middles, 2 m between the cars), as it follows a car ahead. It
  // waits, then goes round: within 20 s it has passed the standing car,
  // never touching it.
  // The sample settings' steering: at once what the driver aims for.
  Make("ai\n{\n  pid_steering\n  {\n    proportional=100\n  }\n}\n");
  robottest::RoadCar* c = Add(5, 109, 0);
  robottest::RoadCar* standing = Add(5, 120, 0, false);
  SetLines(0.5f, 15);
  Run();
  Moved m{5, 109};
  float stoppedAt = -1;
  bool touched = false;
  int passedAt = -1;
  for (int ms = 0; ms < 20000 && passedAt < 0; ms += 10) {
    Drive(c);
    for (int i = 0; i < 10; i++) R(c)->SmoothTarget();
    m.Step(c, R(c));
    if (m.Touches(standing)) touched = true;
    if (m.z > standing->position.z + 6) passedAt = ms;
    if (ms > 500 && std::fabs(m.speed) < 0.1f && stoppedAt < 0) stoppedAt = m.z;
  }
  EXPECT_GT(stoppedAt, 110) << "it drove up to it and stopped";
  EXPECT_GE(passedAt, 0) << "still behind it at " << m.x << " " << m.z;
  EXPECT_FALSE(touched);
  EXPECT_GT(m.x, -0.5f) << "on the road";
  EXPECT_LT(m.x, 10.5f);
}

TEST_F(VRobotTest, GoingRoundAStandingCarThatLeavesTheSceneTheDriverForgetsIt) {
  // The standing car being gone round leaves the scene (another machine of
  // a network race ends): the driver forgets it and drives on at its line's
  // speed, forward.
  Make("ai\n{\n  pid_steering\n  {\n    proportional=100\n  }\n}\n");
  robottest::RoadCar* c = Add(5, 114, 0);
  robottest::RoadCar* standing = Add(5, 120, 0, false);
  SetLines(0.5f, 15);
  Run();
  Moved m{5, 114};
  bool reversed = false;
  for (int ms = 0; ms < 4000 && !reversed; ms += 10) {
    Drive(c);
    m.Step(c, R(c));
    reversed = c->gear == 1;
  }
  ASSERT_TRUE(reversed) << "it waited, then backs up to go round";
  ASSERT_TRUE(scene->RemoveCar(standing));
  for (int ms = 0; ms < 1000; ms += 10) {
    Drive(c);
    m.Step(c, R(c));
  }
  EXPECT_EQ(c->gear, 2) << "forward again";
  EXPECT_GT(R(c)->desiredVel, 10) << "at its line's speed, no longer at a crawl";
  EXPECT_EQ(R(c)->GetOppFront(), nullptr);
  for (int i = 0; i < VRobot::MAX_OPPONENTS; i++) EXPECT_EQ(R(c)->GetOpponent(i).car, nullptr) << i;
}

TEST_F(VRobotTest, BackingUpToGoRoundTheDriverLeavesRoomForTheCarBehind) {
  // Stopped 2 m behind a standing car with another queued 2 m behind it,
  // the driver backs up no closer than 1.5 m to the car behind and, with no
  // room to turn out, waits there (nothing behind: it backs up 3 m and
  // turns out past the standing car); it touches neither.
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "a car queued behind" : "nothing behind");
    Make("ai\n{\n  pid_steering\n  {\n    proportional=100\n  }\n}\n");
    robottest::RoadCar* c = Add(5, 114, 0);
    robottest::RoadCar* standing = Add(5, 120, 0, false);
    robottest::RoadCar* behind = queued ? Add(5, 108, 0, false) : nullptr;
    SetLines(0.5f, 15);
    Run();
    Moved m{5, 114};
    float least = 114;
    std::string touched;
    for (int ms = 0; ms < 8000; ms += 10) {
      Drive(c);
      for (int i = 0; i < 10; i++) R(c)->SmoothTarget();
      m.Step(c, R(c));
      least = std::fmin(least, m.z);
      if (touched.empty() && (m.Touches(standing) || (behind && m.Touches(behind))))
        touched = std::to_string(ms) + " ms at " + std::to_string(m.x) + " " + std::to_string(m.z);
    }
    if (queued)
      EXPECT_GE(least, 108 + 4 + 1.5f - 0.2f) << "its back within 1.5 m of the car behind";
    else
      EXPECT_LT(least, 112) << "room to turn out";
    EXPECT_EQ(touched, "");
    scene->RemoveAllCars();
  }
}

TEST_F(VRobotTest, FollowsASlowCarAheadAndOvertakesAFastApproach) {
  robottest::RoadCar* c = Add(5, 100, 12);
  robottest::RoadCar* ahead = Add(5, 113, 10, false);
  SetLines(0.5f, 40);
  Run();
  R(c)->Update();
  R(c)->Update();
  // 13 m ahead at 2 m/s closing: time to impact 0.5 s; braking time 0.5 s.
  ASSERT_NE(R(c)->GetOppFront(), nullptr);
  EXPECT_EQ(R(c)->GetOppFront()->car, ahead);
  EXPECT_NEAR(R(c)->GetOppFront()->timeToImpact, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(R(c)->desiredVel, 10) << "follows at the speed of the car ahead";
  EXPECT_EQ(R(c)->GetSubstate(), VRobot::SUBSTATE_OBSTACLE);

  // Closing at 20 m/s: slows to 95 % of it and moves out to pass.
  c->Put(5, 100, 30);
  R(c)->Update();
  EXPECT_NEAR(R(c)->GetOppFront()->timeToImpact, (13 - 12) / 20.0f, 1e-4);
  EXPECT_FLOAT_EQ(R(c)->desiredVel, 9.5f);
  EXPECT_NE(R(c)->uAvoid, R(c)->uGoal);
  const float before = R(c)->uSmooth;
  for (int i = 0; i < 500; i++) R(c)->SmoothTarget();
  EXPECT_GT(std::fabs(R(c)->uSmooth - before), 0.01f) << "the target slides aside";

  // Gone: the driver follows the line again.
  ahead->flags |= VSceneCar::FLAG_HIDDEN;
  R(c)->Update();
  EXPECT_EQ(R(c)->GetOppFront(), nullptr);
  EXPECT_EQ(R(c)->GetSubstate(), VRobot::SUBSTATE_CLEAR);
}

TEST_F(VRobotTest, ACarThatHasSeenItsFlagIsTrafficUntilItStandsClearAtTheSide) {
  // A car past its flag standing on the racing line (a driver's car stopped
  // past the line, a computer car slowing down to pull over) is a car ahead
  // to brake for; pulled over to the side of the road it is no traffic.
  const struct {
    float x;  // m across the 10 m road
    bool ahead;
  } cases[] = {{5, true}, {4, true}, {1, false}, {9, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE("finished car at x " + std::to_string(k.x));
    Make("");
    robottest::RoadCar* c = Add(5, 100, 30);
    robottest::RoadCar* finished = Add(k.x, 130, 0, false);
    SetLines(0.5f, 30);
    Run();
    finished->flags |= VSceneCar::FLAG_FINISHED;
    R(c)->Update();
    R(c)->Update();
    if (k.ahead) {
      ASSERT_NE(R(c)->GetOppFront(), nullptr);
      EXPECT_EQ(R(c)->GetOppFront()->car, finished);
    } else {
      EXPECT_EQ(R(c)->GetOppFront(), nullptr);
    }
    scene->RemoveAllCars();
  }
}

TEST_F(VRobotTest, IgnoreCarsWritesNoOpponents) {
  Make("ai\n{\n  ignore_cars=1\n}\n");
  robottest::RoadCar* c = Add(5, 100, 30);
  Add(5, 113, 10, false);
  Run();
  R(c)->Update();
  R(c)->Update();
  EXPECT_EQ(R(c)->GetOppFront(), nullptr);
  EXPECT_EQ(R(c)->GetOpponent(1).car, nullptr);
  EXPECT_EQ(R(c)->GetSubstate(), VRobot::SUBSTATE_CLEAR);
}

TEST_F(VRobotTest, OffTheRoadFiveSecondsIsPutBackUnlessACarIsNear) {
  const struct {
    float otherZ;
    bool placed;
  } cases[] = {{160, true}, {140, false}};
  for (const auto& k : cases) {
    Make("");
    robottest::RoadCar* c = Add(5, 100, 0);
    robottest::RoadCar* other = Add(5, k.otherZ, 0, false);
    (void)other;
    Run();
    R(c)->Update();
    c->offRoad = true;
    R(c)->Update();
    ASSERT_EQ(R(c)->GetState(), VRobot::STATE_RECOVER);
    Advance(5000);
    R(c)->Update();
    EXPECT_TRUE(g_robotPlaced.empty()) << "not before 5 s";
    Advance(1);
    R(c)->Update();
    EXPECT_EQ(g_robotPlaced.size(), k.placed ? 1u : 0u) << k.otherZ;
    EXPECT_EQ(R(c)->GetState(), k.placed ? VRobot::STATE_DRIVING : VRobot::STATE_RECOVER);
    // Back on the road by itself.
    c->offRoad = false;
    if (!k.placed) {
      R(c)->Update();
      EXPECT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING);
      EXPECT_EQ(R(c)->GetRecoverStart(), 0);
    }
    scene->RemoveAllCars();
  }
  ReportCapture rc;
  robottest::RoadCar* c = Add(5, 100, 0);
  R(c)->CheckRecovery();
  EXPECT_TRUE(rc.Reported("VRobot:CheckRecovery(); not in state RECOVER"));
}

TEST_F(VRobotTest, ACarOnItsSideOrRoofOverTheRoadIsPutBackAfterFiveSeconds) {
  // Its wheels still find the road under them, but the car cannot drive:
  // lying on its side (up axis level) or roof (up axis down) it waits to be
  // put back as a car off the road does; tilted 45 degrees it drives on.
  const struct {
    float upY;
    bool placed;
  } cases[] = {{0, true}, {-1, true}, {0.7f, false}};
  for (const auto& k : cases) {
    Make("");
    robottest::RoadCar* c = Add(5, 100, 0);
    Run();
    R(c)->Update();
    ASSERT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING);
    c->rotation[4] = k.upY;
    R(c)->Update();
    EXPECT_EQ(R(c)->GetState(), k.placed ? VRobot::STATE_RECOVER : VRobot::STATE_DRIVING) << k.upY;
    Advance(5001);
    R(c)->Update();
    EXPECT_EQ(g_robotPlaced.size(), k.placed ? 1u : 0u) << k.upY;
    EXPECT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING);
    scene->RemoveAllCars();
  }
}

TEST_F(VRobotTest, TwoCarsStuckSideBySideAreBothPutBack) {
  // Two computer cars off the road beside each other: one waiting to be
  // put back does not count as a car near the other. The first put back
  // drives again and is traffic; the second waits until it has gone.
  robottest::RoadCar* a = Add(5, 100, 0);
  robottest::RoadCar* b = Add(5, 103, 0);
  Run();
  for (robottest::RoadCar* c : {a, b}) {
    R(c)->Update();
    c->offRoad = true;
    R(c)->Update();
    ASSERT_EQ(R(c)->GetState(), VRobot::STATE_RECOVER);
  }
  Advance(5001);
  R(a)->Update();
  R(b)->Update();
  ASSERT_EQ(g_robotPlaced.size(), 1u);
  EXPECT_EQ(g_robotPlaced[0], a);
  EXPECT_EQ(R(a)->GetState(), VRobot::STATE_DRIVING);
  EXPECT_EQ(R(b)->GetState(), VRobot::STATE_RECOVER);
  a->offRoad = false;
  a->Put(5, 160, 10);
  R(b)->Update();
  ASSERT_EQ(g_robotPlaced.size(), 2u);
  EXPECT_EQ(g_robotPlaced[1], b);
  EXPECT_EQ(R(b)->GetState(), VRobot::STATE_DRIVING);
}

TEST_F(VRobotTest, PutBackOnItsLapsPlaceAlongTheRoad) {
  // Without a placement hook the car goes to the road's middle where it
  // last was on the road, at that place on its lap: its distance counts
  // the laps done (and is below 0 behind the line before the first). Off
  // the road a car has no lap distance (its laps' length only).
  VRobot::SetPlaceCarOnTrack(nullptr);
  const float lap = track->trackLength;
  const struct {
    float distance, z;
  } cases[] = {{100, 100}, {2 * lap + 100, 100}, {lap + 42.5f, 42.5f}, {-lap + 30, 30}};
  for (const auto& k : cases) {
    Make("");
    VRobot::SetPlaceCarOnTrack(nullptr);
    robottest::RoadCar* c = Add(2, 0, 0);
    Run();
    c->trackDistance = k.distance;
    R(c)->Update();  // off the grid
    R(c)->Update();  // driving on the road
    c->offRoad = true;
    c->trackDistance = std::floor(k.distance / lap) * lap;
    R(c)->Update();
    Advance(5001);
    R(c)->Update();
    EXPECT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING) << k.distance;
    EXPECT_NEAR(c->position.z, k.z, 0.01f) << k.distance;
    EXPECT_NEAR(c->position.x, kWidth / 2, 0.01f) << k.distance;
    scene->RemoveAllCars();
  }
}

TEST_F(VRobotTest, ACarParkedAfterItsFlagKeepsNoCarOffTheRoad) {
  // A car that has seen the flag stands at the side of the road for good:
  // a car still racing that left the road beside it is put back all the
  // same. For a car that has finished too it is a car near it.
  for (const bool ownFlag : {false, true}) {
    SCOPED_TRACE(ownFlag ? "finished" : "racing");
    Make("");
    robottest::RoadCar* parked = Add(1, 100, 0);
    robottest::RoadCar* c = Add(5, 103, 0);
    Run();
    parked->flags |= VSceneCar::FLAG_FINISHED;
    if (ownFlag) c->flags |= VSceneCar::FLAG_FINISHED;
    R(c)->Update();
    c->offRoad = true;
    R(c)->Update();
    ASSERT_EQ(R(c)->GetState(), VRobot::STATE_RECOVER);
    Advance(5001);
    R(c)->Update();
    EXPECT_EQ(R(c)->GetState(), ownFlag ? VRobot::STATE_RECOVER : VRobot::STATE_DRIVING);
    EXPECT_EQ(g_robotPlaced.size(), ownFlag ? 0u : 1u);
    scene->RemoveAllCars();
    g_robotPlaced.clear();
  }
}

TEST_F(VRobotTest, PutBackWhereItsFirstWheelLastWasOnTheRoad) {
  // The car's distance comes from its first wheel (on the right here, at
  // +0.8 m): with that wheel over the edge and the other still on the road
  // the distance reads the lap's start. The car is put back where the first
  // wheel left the road, not at the line.
  VRobot::SetPlaceCarOnTrack(nullptr);
  robottest::RoadCar* c = Add(5, 0, 0);
  Run();
  c->Put(5, 120, 0);
  R(c)->Update();  // off the grid
  R(c)->Update();  // driving on the road at 120 m
  c->Put(kWidth - 0.5f, 130, 0);
  c->trackDistance = 0;  // the first wheel is off the road
  R(c)->Update();
  ASSERT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING) << "a wheel is still on the road";
  c->offRoad = true;
  R(c)->Update();
  Advance(5001);
  R(c)->Update();
  EXPECT_EQ(R(c)->GetState(), VRobot::STATE_DRIVING);
  EXPECT_NEAR(c->position.z, 120, 0.01f);
}

TEST_F(VRobotTest, LearnsALapAndSavesIt) {
  robottest::RoadCar* c = Add(3, -2, 20, false);
  {
    ReportCapture rc;
    R(c)->Learn();
    EXPECT_TRUE(rc.Reported("VRobot:Learn() called without STATE_LEARN"));
  }
  EXPECT_FALSE(R(c)->SaveLearnedLine()) << "no lap yet";
  R(c)->SetLearning(true);
  VSceneHooks hooks;
  VRobot::InstallHooks(&hooks);
  EXPECT_TRUE(hooks.robotLearning(c));
  // Along x = 3 at 20 m/s, one step per metre.
  for (float z = -2; z < kLines * kGap; z += 1) {
    c->Put(3, z, 20);
    hooks.robotLearn(c);
  }
  ASSERT_GE(g_console.size(), size_t(kLines));
  EXPECT_EQ(g_console[0], "AI line 0 recorded, 1%\n");
  EXPECT_EQ(g_console[kLines - 1], "AI line 99 recorded, 100%\n");
  EXPECT_EQ(g_console[kLines], "AI: lap completed; Ctrl-F7 to save.\n");
  VAILines* lines = R(c)->GetLines();
  ASSERT_TRUE(lines->IsComplete());
  for (int i = 0; i < kLines; i++) {
    EXPECT_NEAR(lines->GetLine(i)->uRacing, 0.3f, 0.02f) << i;
    EXPECT_EQ(lines->GetLine(i)->velocity, 20);
  }
  ASSERT_TRUE(R(c)->SaveLearnedLine());
  // A new driver of the same car reads them back.
  robottest::RoadCar* d = Add(3, 0, 0, true);
  EXPECT_NEAR(R(d)->GetLines()->GetLine(50)->uRacing, 0.3f, 0.02f);
  EXPECT_EQ(R(d)->GetLines()->GetLine(50)->velocity, 20);
  R(c)->SetLearning(false);
  EXPECT_EQ(R(c)->GetState(), VRobot::STATE_START);
}
