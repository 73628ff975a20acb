// The sample car as users get it (data/cars/sample over data/cars/default,
// no set-up of its own) on a road built in memory, driven as a user would:
// left standing with nothing pressed, stalled, braked hard in a straight
// line. Each check holds against values worked out from physics and the
// car's own files.
#include <dynel/pnewtonworld.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vscene.h>
#include <engine/session/vstatspages.h>
#include <engine/track/venv.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarrobot.h>
#include <engine/vehicle/vcarstats.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vtiremodel.h>
#include <engine/vehicle/vwheel.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldsinglepolynode.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <vector>
#include "support/shippedcars.h"

namespace {

constexpr float kSampleRoadLength = 1000;  // m, each way from the origin
constexpr float kSampleDeg = 57.29578f;

// A road, the physics world and the sample car on it.
struct SampleRig {
  // The set-up the next rig's car loads ("": none, as shipped).
  static inline std::string setup;
  // The road: 30 m wide (or width), rising by `slope` (m per m) along +z. The car is
  // loaded from the folder as it stands and set down at the origin, facing +z (facing 1) or -z (-1).
  explicit SampleRig(float slope = 0, float facing = 1, float width = 30, VControlSource* controls = nullptr,
                     const Venv* environment = nullptr, float bank = 0) {
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    track.SetEngine(&engine);
    const std::string special = "surfaces\n{\n  road\n  {\n    type=road\n    pattern=asphalt\n  }\n}\n";
    track.special = std::make_unique<QInfo>("", QInfo::QUIET);
    track.special->ReadText(special.data(), special.size());
    const float x0 = -width / 2, x1 = width / 2, z0 = -kSampleRoadLength, z1 = kSampleRoadLength;
    const float y0 = z0 * slope, y1 = z1 * slope;
    // Banked by `bank` (m per m): the road rises towards -x.
    const float yl = -x0 * bank, yr = -x1 * bank;
    road.AddPiece("asphalt", {x0, y0 + yl, z0, x0, y1 + yl, z1, x1, y1 + yr, z1, x0, y0 + yl, z0, x1, y1 + yr,
                              z1, x1, y0 + yr, z0});
    tracktest::AddNode(&track, road, VTrackNode::COLLIDE | VTrackNode::SURFACE);
    // The road lines along -z, 10 m apart, on the same slope and bank.
    VSplineRep& spline = track.spline;
    spline.SetPointToPoint(true);
    for (float z = kSampleRoadLength - 10; z > -kSampleRoadLength + 5; z -= 10) {
      VSplineLine line;
      line.left[0] = -5;
      line.left[1] = z * slope + 5 * bank;
      line.left[2] = z;
      line.right[0] = 5;
      line.right[1] = z * slope - 5 * bank;
      line.right[2] = z;
      spline.AddLine(line);
    }
    spline.BuildAll();
    track.trackLength = track.spline.GetLength();
    graph = std::make_unique<WorldScene>();
    VCarLinks l;
    l.world = world.get();
    l.graph = graph.get();
    l.track = &track;
    l.controls = controls;
    l.environment = environment;
    VCar::SetDefaultLinks(l);
    ReportCapture quiet;
    ok = track.LoadSurfaceTypes() && track.CreateAABBTree();
    car = std::make_unique<VCar>("sample", 0);
    if (!setup.empty()) car->SetSetupName(setup.c_str());
    ok = ok && car->Load();
    VCarPlacement at;
    at.from = DVector3(0, 0, 0);
    at.to = DVector3(0, -10 * slope * facing, -10 * facing);
    car->Warp(at);
    heading = car->GetBody()->GetRotationMatrix().m[8] > 0 ? 1.0f : -1.0f;
  }
  ~SampleRig() {
    car.reset();
    VCar::SetDefaultLinks(VCarLinks());
    graph.reset();
  }
  void Step(const VCarControls& r) {
    car->SetControls(r);
    car->Step();
    world->Update(0.001f);
    car->PostStep();
    if (++frameClock % 16 == 0) car->Update();
  }
  void Step() { Step(VCarControls()); }
  // The body's heading about the vertical, degrees.
  float Yaw() const {
    DVector3 forward;
    car->GetBody()->BodyToWorldDir(DVector3(0, 0, 1), &forward);
    return std::atan2(forward.x, forward.z) * kSampleDeg;
  }

  bool ok = false;
  int frameClock = 0;
  tracktest::GraphicsGlobals globals;
  tracktest::Model road;
  tracktest::Engine engine;
  VTrackVRML track;
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VCar> car;
  float heading = 1;
};

class VCar_SampleCar : public ::testing::Test {
 protected:
  void SetUp() override { standin::CopyShippedSampleCar(); }
  testkit::TempDir tempDir{true};
};

// Placed with its engine running and nothing pressed, the car holds its
// idle for a minute, as shipped and with the idle computed from the torque
// curve and the engine braking (idle method 0, the default of a car file
// that names none); also after the engine has been nudged off its idle (a
// sag as a load comes on, a short blip of the throttle), it comes back.
TEST_F(VCar_SampleCar, HoldsItsIdleSixtySeconds) {
  struct Nudge {
    float rpm;      // added at the start
    int blipSteps;  // steps of 30% throttle at the start
  };
  for (const char* engineBlock : {"", "engine\n{\n  idle_method=0\n}\n"}) {
    for (const Nudge n : {Nudge{0, 0}, Nudge{-20, 0}, Nudge{20, 0}, Nudge{0, 200}}) {
      SCOPED_TRACE(testing::Message() << engineBlock << " nudge " << n.rpm << " rpm, blip " << n.blipSteps);
      if (*engineBlock)
        testkit::WriteFile("data/cars/sample/car.ini",
                           testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini") + engineBlock);
      SampleRig rig;
      ASSERT_TRUE(rig.ok);
      VEngine* e = rig.car->GetEngine();
      const float idle = e->GetIdleRPM();
      e->SetRPM(idle + n.rpm);
      float lo = 1e9f, hi = -1e9f;
      for (int s = 0; s < 60000; s++) {
        VCarControls r;
        if (s < n.blipSteps) r.throttle() = 0.3f;
        rig.Step(r);
        if (std::getenv("VCAR_TRACE") && s % 5000 == 0)
          std::printf("s%d rpm %.1f gear %d thr %.4f idle thr %.4f\n", s, e->GetRPM(),
                      rig.car->GetGearBox()->GetGear(), rig.car->GetThrottle(), e->GetIdleThrottleValue());
        if (s >= 5000) {
          lo = std::min(lo, e->GetRPM());
          hi = std::max(hi, e->GetRPM());
        }
      }
      EXPECT_FALSE(e->IsStalled());
      EXPECT_GT(lo, idle - 50) << "it sags";
      EXPECT_LT(hi, idle + 50) << "it races";
    }
  }
}

// A stalled engine stops and stays at 0 rpm: in neutral, and in first gear
// with the clutch closed, on a level road and facing up a 10% slope (the
// car would roll back and turn the engine backwards).
TEST_F(VCar_SampleCar, StalledEngineStaysStopped) {
  struct Case {
    int gear;  // gearbox index: 0 neutral, 2 first
    float slope;
  };
  for (const Case c : {Case{0, 0}, Case{2, 0}, Case{0, 0.1f}, Case{2, 0.1f}}) {
    SCOPED_TRACE(testing::Message() << "gear " << c.gear << " slope " << c.slope);
    SampleRig rig(c.slope);
    ASSERT_TRUE(rig.ok);
    ASSERT_EQ(rig.heading, 1.0f) << "facing up the slope";
    VEngine* e = rig.car->GetEngine();
    rig.car->GetGearBox()->SetGear(c.gear);
    e->SetRPM(0);
    float lo = 1e9f, hi = -1e9f;
    for (int s = 0; s < 10000; s++) {
      rig.Step();
      if (std::getenv("VCAR_TRACE") && s % 250 == 0)
        std::printf("s%d rpm %.2f v %.3f z %.3f locked %d gearbox %.3f\n", s, e->GetRPM(),
                    rig.car->GetSpeed(), rig.car->position.z, int(rig.car->GetDriveLine()->IsLocked()),
                    rig.car->GetGearBox()->GetRotationalVelocity());
      if (s < 100) continue;
      ASSERT_TRUE(e->IsStalled()) << "step " << s;
      lo = std::min(lo, e->GetRPM());
      hi = std::max(hi, e->GetRPM());
    }
    EXPECT_GE(lo, -1.0f) << "it never turns backwards";
    // In gear on the slope the closed clutch holds the car against the stopped engine, slipping now one way,
    // now the other: the engine twitches forwards by a few tens of rpm at most.
    EXPECT_LE(hi, c.gear == 0 ? 1.0f : 50.0f);
  }
}

// The peak braking force of the car's tyre per unit of load at the load of a
// quarter of the car's weight: its friction coefficient.
float TyreFriction(VCar* car) {
  VTireModel t = car->GetWheelPart(0)->tire;
  t.load = car->GetMass() * 9.80665f / 4 / 1000;  // kN
  t.camber = 0;
  t.slipAngle = 0;
  float best = 0;
  for (float sr = -1; sr >= -100; sr -= 0.5f) {
    t.slipRatio = sr;
    t.Calculate();
    best = std::max(best, std::fabs(t.fx) / (t.load * 1000));
  }
  return best;
}

// Braked hard in a straight line from 100 km/h (the wheels lock: the car
// has no anti-lock brakes), the car stops straight: its heading changes by
// less than 2 degrees, it keeps to its lane, and its mean deceleration lies
// within what its tyres can give.
struct Stop {
  float v0 = 0, distance = 0, worstYaw = 0, endSpeed = 0, lateral = 0;
};

// From 100 km/h on the rig's level road, brakes full until the car stands.
Stop BrakeFromHundred(SampleRig& rig) {
  Stop r;
  for (int s = 0; s < 1000; s++) rig.Step();
  rig.car->SetVelocity(DVector3(0, 0, rig.heading * 100 / 3.6f));
  for (int s = 0; s < 300; s++) rig.Step();
  r.v0 = rig.car->GetSpeed();
  const float yaw0 = rig.Yaw();
  const DVector3 p0 = rig.car->position;
  VCarControls brake;
  brake.brakes() = 1;
  for (int s = 0; s < 15000 && rig.car->GetSpeed() > 0.1f; s++) {
    rig.Step(brake);
    r.worstYaw = std::max(r.worstYaw, std::fabs(rig.Yaw() - yaw0));
  }
  const float dx = rig.car->position.x - p0.x, dz = rig.car->position.z - p0.z;
  r.distance = std::sqrt(dx * dx + dz * dz);
  r.endSpeed = rig.car->GetSpeed();
  r.lateral = std::fabs(dx);
  return r;
}

// Braked hard in a straight line from 100 km/h (the wheels lock: the car
// has no anti-lock brakes), the car stops straight: its heading changes by
// less than 2 degrees, it keeps to its lane, and its mean deceleration lies
// within what its tyres can give.
TEST_F(VCar_SampleCar, BrakesStraightFromHundred) {
  SampleRig rig;
  ASSERT_TRUE(rig.ok);
  const Stop stop = BrakeFromHundred(rig);
  ASSERT_GT(stop.v0, 26.0f);
  RecordProperty("stop_distance_m", std::to_string(stop.distance));
  RecordProperty("heading_change_deg", std::to_string(stop.worstYaw));
  EXPECT_LT(stop.endSpeed, 0.5f) << "it stops";
  EXPECT_LT(stop.worstYaw, 2.0f) << "it stops straight";
  EXPECT_LT(stop.lateral, 1.0f) << "in its lane";
  const float mu = TyreFriction(rig.car.get());
  const float decel = stop.v0 * stop.v0 / (2 * stop.distance);
  EXPECT_LE(decel, mu * 9.80665f * 1.02f) << "within the tyres' friction " << mu;
  EXPECT_GT(decel, 0.5f * 9.80665f) << "and it does brake";
}

// At 30 km/h with the brakes full the wheels lock at once (the car stands
// in neutral), whichever way the car slides over the road: straight on,
// askew, sideways or backwards. Its speed only falls, and on average by no
// more than its tyres' friction allows: a locked tread slides with its
// sliding friction, not with its braking and its cornering force at once.
TEST_F(VCar_SampleCar, LockedWheelsSlideToAStopWithinTheirFriction) {
  for (float angle : {0.0f, 20.0f, 45.0f, 90.0f, 135.0f, 180.0f}) {
    SCOPED_TRACE(angle);
    SampleRig rig;
    ASSERT_TRUE(rig.ok);
    VCar* car = rig.car.get();
    for (int s = 0; s < 1000; s++) rig.Step();
    const float a = angle / kSampleDeg, v0 = 30 / 3.6f;
    car->SetVelocity(DVector3(v0 * std::sin(a), 0, rig.heading * v0 * std::cos(a)));
    VCarControls brake;
    brake.brakes() = 1;
    float last = v0, gained = 0;
    int s = 0;
    for (; s < 3000 && (s < 5 || car->GetSpeed() > 0.5f); s++) {
      rig.Step(brake);
      if (s % 20 == 19) {
        gained = std::max(gained, car->GetSpeed() - last);
        last = car->GetSpeed();
      }
    }
    const float decel = (v0 - car->GetSpeed()) / (s * 0.001f);
    const float mu = TyreFriction(car);
    EXPECT_LT(car->GetSpeed(), 0.5f) << "it stops";
    EXPECT_LE(gained, 0.0f) << "its speed never rises";
    EXPECT_LE(decel, mu * 9.80665f * 1.02f) << "within the tyres' friction " << mu;
    EXPECT_GT(decel, 0.5f * 9.80665f) << "and it does brake";
  }
}

// What the computer driver reads of the sample car's brakes: the most it
// can brake is its tyres' braking peak (its brakes could lock the wheels),
// and the wheels' braking slip over their optimal slip ratio is about 0
// rolling and the optimal ratio's inverse (10) once full brakes lock them.
TEST_F(VCar_SampleCar, ItsDriverReadsTheTyresBrakingPeakAndALockedWheel) {
  SampleRig rig;
  ASSERT_TRUE(rig.ok);
  VCar* car = rig.car.get();
  VCarRobot robot(car);
  const float g = car->GetGravity();
  EXPECT_NEAR(robot.GetMaxBraking(), TyreFriction(car) * g, 0.02f * g);
  for (int s = 0; s < 1000; s++) rig.Step();
  car->SetVelocity(DVector3(0, 0, rig.heading * 30 / 3.6f));
  for (int s = 0; s < 300; s++) rig.Step();  // the wheels turning with the road
  EXPECT_LT(robot.GetBrakingSlip(), 0.5f) << "rolling";
  VCarControls brake;
  brake.brakes() = 1;
  for (int s = 0; s < 200; s++) rig.Step(brake);
  ASSERT_GT(car->GetSpeed(), 3.0f);
  EXPECT_NEAR(robot.GetBrakingSlip(), 1 / car->GetWheelPart(0)->optimalSlipRatio, 0.5f) << "locked";
}

// The environment's rain and snow, each with its grip factor, reach every
// wheel: on a wet or snowy road the car brakes over a longer distance, by
// about the inverse of the grip left.
TEST_F(VCar_SampleCar, RainAndSnowTakeTheirGrip) {
  float dry = 0;
  {
    SampleRig rig;
    ASSERT_TRUE(rig.ok);
    dry = BrakeFromHundred(rig).distance;
  }
  struct Case {
    const char* what;
    float rain, snow;
    float grip;  // what is left of it
  };
  for (const Case c :
       {Case{"rain", 1, 0, 0.6f}, Case{"half rain", 0.5f, 0, 0.8f}, Case{"snow", 0, 1, 0.3f}}) {
    SCOPED_TRACE(c.what);
    QInfo main("", QInfo::QUIET);
    const std::string keys =
        "environment\n{\n  rain\n  {\n    grip_factor=0.6\n  }\n  snow\n  {\n"
        "    grip_factor=0.3\n  }\n}\n";
    main.ReadText(keys.data(), keys.size());
    Venv env;
    env.LoadSettings(main);
    env.SetRain(c.rain);
    env.SetSnow(c.snow);
    SampleRig rig(0, 1, 30, nullptr, &env);
    ASSERT_TRUE(rig.ok);
    const Stop stop = BrakeFromHundred(rig);
    EXPECT_LT(stop.endSpeed, 0.5f);
    EXPECT_NEAR(stop.distance / dry, 1 / c.grip, 0.15f / c.grip) << dry << " m dry";
  }
}

// Gravity and air density are read every step: changed while the car stands,
// the tyre loads follow the new weight.
TEST_F(VCar_SampleCar, GravityIsReadEveryStep) {
  Venv env;
  SampleRig rig(0, 1, 30, nullptr, &env);
  ASSERT_TRUE(rig.ok);
  const auto loads = [&rig] {
    float sum = 0;
    for (int w = 0; w < 4; w++) sum += rig.car->GetWheelPart(w)->load;
    return sum;
  };
  for (int s = 0; s < 2000; s++) rig.Step();
  const float mass = rig.car->GetMass();
  EXPECT_NEAR(loads(), mass * 9.80665f, 0.02f * mass * 9.80665f);
  QInfo moon("", QInfo::QUIET);
  const std::string keys = "environment\n{\n  gravity=1.62\n}\n";
  moon.ReadText(keys.data(), keys.size());
  env.LoadSettings(moon);
  for (int s = 0; s < 3000; s++) rig.Step();
  EXPECT_NEAR(loads(), mass * 1.62f, 0.02f * mass * 9.80665f);
}

// Left standing on a level road with nothing pressed, the car stays put:
// under 5 mm and a hundredth of a degree in a minute, once it has settled
// on its springs (the first second).
TEST_F(VCar_SampleCar, StandsStill) {
  SampleRig rig;
  ASSERT_TRUE(rig.ok);
  for (int s = 0; s < 1000; s++) rig.Step();
  const DVector3 p0 = rig.car->position;
  const float yaw0 = rig.Yaw();
  float worst = 0;
  for (int s = 0; s < 60000; s++) {
    rig.Step();
    const float dx = rig.car->position.x - p0.x, dz = rig.car->position.z - p0.z;
    worst = std::max(worst, std::sqrt(dx * dx + dz * dz));
    if (std::getenv("VCAR_TRACE") && s % 5000 == 0) {
      std::printf("s%d dx %.5f dz %.5f yaw %.5f v %.6f", s, dx, dz, rig.Yaw() - yaw0, rig.car->GetSpeed());
      for (int w = 0; w < 4; w++) {
        const VWheel* wh = rig.car->GetWheelPart(w);
        std::printf(" | w%d spin %.5f sr %.5f Fx %.2f Fy %.2f L %.0f", w, wh->spinVelocity, wh->slipRatio,
                    wh->Fx, wh->Fy, wh->load);
      }
      std::printf("\n");
    }
  }
  RecordProperty("creep_m", std::to_string(worst));
  EXPECT_LT(worst, 0.005f);
  EXPECT_LT(std::fabs(rig.Yaw() - yaw0), 0.01f);
}

// Cornering hard at 20 m/s on a wide level pad (the engine declutched, the
// steering wheel turned by 120 degrees): the four tyre loads carry the car's
// weight and no more (they act along the rolled body's vertical, so they
// balance the weight and the cornering force along that axis), and the
// car's sideways acceleration stays within what its tyres can give.
TEST_F(VCar_SampleCar, CornersWithinItsTyres) {
  SampleRig rig(0, 1, 400);
  ASSERT_TRUE(rig.ok);
  for (int s = 0; s < 1000; s++) rig.Step();
  rig.car->SetVelocity(DVector3(0, 0, rig.heading * 20));
  const float mass = rig.car->GetMass(), g = 9.80665f;
  const float mu = TyreFriction(rig.car.get());
  float loadSum = 0, supportSum = 0, worstLateral = 0;
  DVector3 before = rig.car->GetBody()->GetLinearVelocity();
  for (int s = 0; s < 4000; s++) {
    VCarControls r;
    r.steer() = std::min(1.0f, s / 500.0f) * 120;
    r.clutch() = 1;
    rig.Step(r);
    if (s % 100 != 0) continue;
    // The acceleration over the last 0.1 s.
    const DVector3 v = rig.car->GetBody()->GetLinearVelocity();
    const DVector3 a((v.x - before.x) / 0.1f, (v.y - before.y) / 0.1f, (v.z - before.z) / 0.1f);
    before = v;
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (s >= 1000 && speed > 1)
      worstLateral = std::max(worstLateral, std::fabs(a.x * v.z - a.z * v.x) / speed);
    if (s >= 2000) {
      for (int w = 0; w < 4; w++) loadSum += rig.car->GetWheelPart(w)->load;
      // What the road must carry along the body's vertical: weight and acceleration, m (a + g) . up.
      DVector3 up;
      rig.car->GetBody()->BodyToWorldDir(DVector3(0, 1, 0), &up);
      supportSum += mass * (a.x * up.x + (a.y + g) * up.y + a.z * up.z);
    }
    if (std::getenv("VCAR_TRACE") && s % 500 == 0) {
      std::printf("s%d v %.2f y %.3f", s, rig.car->GetSpeed(), rig.car->position.y);
      for (int w = 0; w < 4; w++) {
        const VWheel* wh = rig.car->GetWheelPart(w);
        std::printf(" | w%d L %.0f Fy %.0f jr %.0f", w, wh->load, wh->Fy, wh->jackRoll);
      }
      std::printf("\n");
    }
  }
  ASSERT_GT(supportSum, 0);
  RecordProperty("load_sum_over_support", std::to_string(loadSum / supportSum));
  RecordProperty("lateral_g", std::to_string(worstLateral / g));
  EXPECT_NEAR(loadSum / supportSum, 1.0f, 0.02f) << "the loads carry the car and no more";
  EXPECT_GT(worstLateral, 0.5f * mu * g) << "it does corner hard";
  EXPECT_LE(worstLateral, mu * g * 1.03f) << "within the tyres' friction " << mu;
}

// Two cars at 30 m/s on the straight, one 7 m behind the other: the scene
// finds the car ahead, and the follower, in its slipstream, meets less drag
// than the leader (the draft cone behind a car at 30 m/s reaches 9 m back);
// alone, it meets the same.
TEST_F(VCar_SampleCar, FollowerInTheSlipstreamMeetsLessDrag) {
  for (const bool together : {true, false}) {
    SCOPED_TRACE(together);
    SampleRig rig(0, -1);
    ASSERT_TRUE(rig.ok);
    // The scene owns its cars.
    VScene scene(rig.graph.get());
    VCar* follower = rig.car.release();
    ASSERT_TRUE(scene.AddCar(follower));
    VCar* leader = new VCar("sample", 0);
    ASSERT_TRUE(scene.AddCar(leader));
    {
      ReportCapture quiet;
      ASSERT_TRUE(leader->Load());
    }
    VCarPlacement at;
    at.from = DVector3(0, 0, together ? -7.0f : -300.0f);
    at.to = DVector3(0, 0, at.from.z + 10);
    leader->Warp(at);
    VCarControls r;
    r.clutch() = 1;
    float followerDrag = 0, leaderDrag = 0;
    for (int s = 0; s < 300; s++) {
      if (s == 100) {
        follower->SetVelocity(DVector3(0, 0, -30));
        leader->SetVelocity(DVector3(0, 0, -30));
      }
      scene.FindAllNeighbours();
      for (VCar* c : {follower, leader}) {
        c->SetControls(r);
        c->Step();
      }
      rig.world->Update(0.001f);
      follower->PostStep();
      leader->PostStep();
      if (s >= 200) {
        followerDrag += follower->GetBody()->dragForce.Length();
        leaderDrag += leader->GetBody()->dragForce.Length();
      }
    }
    if (together) {
      EXPECT_EQ(follower->carAhead, leader);
      EXPECT_LT(followerDrag, 0.9f * leaderDrag) << "in the slipstream";
      EXPECT_GT(follower->GetBody()->GetDraftFactor(), 0.1f);
    } else {
      EXPECT_NEAR(followerDrag, leaderDrag, 0.02f * leaderDrag) << "alone";
    }
  }
}

// A controller whose generic buttons the test presses.
struct GenericButtons : VControlSource {
  float GetControlValue(int type) const override { return type == pressed ? 1.0f : 0.0f; }
  bool HasControl(int) const override { return true; }
  bool IsControlNegated(int) const override { return false; }
  void WaitForRelease(int type) override {
    if (type == pressed) pressed = -1;
  }
  float GetSteeringRange() const override { return UNBOUND_STEERING_RANGE; }
  uint32_t GetFlags() const override { return 0; }
  float GetForceFeedbackOutput() const override { return 0; }
  float GetKerbEffectOutput() const override { return 0; }
  void ScaleForceFeedbackLevels(float, float, float, float) override {}
  int pressed = -1;
};

std::vector<std::string> g_echoed;
void Echoed(const VCommandCall& call) {
  g_echoed.push_back(call.line);
}

// A generic button pressed once runs its command file ("ongeneric<n>",
// data/scripts/ongeneric<n>.vex) once, through the engine's command-file
// runner; a button without a file runs nothing and says nothing.
TEST_F(VCar_SampleCar, GenericButtonsRunTheirCommandFiles) {
  std::filesystem::create_directories("data/scripts");
  testkit::WriteFile("data/scripts/ongeneric2.vex", "echo second button\n");
  VCommandWords::ResetDefaults();
  ASSERT_TRUE(VCommandWords::SetHandler("echo ", Echoed));
  g_echoed.clear();
  GenericButtons buttons;
  {
    SampleRig rig(0, 1, 30, &buttons);
    ASSERT_TRUE(rig.ok);
    ReportCapture reports;
    buttons.pressed = VControlSource::GENERIC1 + 1;
    for (int s = 0; s < 100; s++) rig.Step();
    EXPECT_EQ(g_echoed, std::vector<std::string>{"echo second button"});
    buttons.pressed = VControlSource::GENERIC1;
    for (int s = 0; s < 100; s++) rig.Step();
    EXPECT_EQ(g_echoed.size(), 1u);
    EXPECT_EQ(buttons.pressed, -1) << "the press was taken";
    EXPECT_EQ(reports.Total(), 0) << reports.All();
  }
  VCommandWords::ResetDefaults();
}

// On a banked road and on a slope the car's angles against the road are
// about 0 while its angles against the world are the road's own; with no
// wheel on the ground they are 0.
TEST_F(VCar_SampleCar, RollAndPitchAgainstTheRoad) {
  struct Case {
    float slope, bank;
  };
  for (const Case c : {Case{0, 0}, Case{0, 0.1f}, Case{0.1f, 0}}) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope << " bank " << c.bank);
    SampleRig rig(c.slope, 1, 30, nullptr, nullptr, c.bank);
    ASSERT_TRUE(rig.ok);
    VCarControls hold;
    hold.brakes() = 1;
    for (int s = 0; s < 3000; s++) rig.Step(hold);
    const float roadAngle = std::atan(std::max(c.slope, c.bank)) * kSampleDeg;
    EXPECT_NEAR(std::fabs(rig.car->GetRoll() * kSampleDeg), c.bank > 0 ? roadAngle : 0, 0.7f);
    EXPECT_NEAR(std::fabs(rig.car->GetPitch() * kSampleDeg), c.slope > 0 ? roadAngle : 0, 0.7f);
    EXPECT_NEAR(rig.car->GetRollBC() * kSampleDeg, 0, 0.7f);
    EXPECT_NEAR(rig.car->GetPitchBC() * kSampleDeg, 0, 0.7f);
    // The statistics page of surfaces and attitude shows both.
    VStatsLines page;
    ASSERT_TRUE(VCarStats::WritePage(rig.car.get(), 3, 0, &page));
    std::string text;
    for (const VStatsLines::Entry& e : page.Entries()) text += e.text + "\n";
    char want[64];
    std::snprintf(want, sizeof want, "Car roll BC (deg): %.3f\n", rig.car->GetRollBC() * kSampleDeg);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    std::snprintf(want, sizeof want, "Car Pitch BC (deg): %.3f\n", rig.car->GetPitchBC() * kSampleDeg);
    EXPECT_NE(text.find(want), std::string::npos) << text;
  }
}

// The driveline page shows the engine's stall state, its torque band at the
// current rpm and the tank; the controls page the assists and the wipers; the
// computer-driver page the driver's state and, for a computer-driven car, the
// cars around it.
TEST_F(VCar_SampleCar, DrivelineAndDriverPagesShowTheirLines) {
  SampleRig rig;
  ASSERT_TRUE(rig.ok);
  auto text = [&](int sub) {
    VStatsLines page;
    EXPECT_TRUE(VCarStats::WritePage(rig.car.get(), 8, sub, &page));
    std::string all;
    for (const VStatsLines::Entry& e : page.Entries()) all += e.text + "\n";
    return all;
  };
  const std::string driveline = text(0);
  for (const char* label : {"Engine stalled: ", "Engine rpm maxT: ", "Engine rpm minT: ", "Fueltank: "})
    EXPECT_NE(driveline.find(label), std::string::npos) << label << "\n" << driveline;
  EXPECT_NE(driveline.find(" L (max "), std::string::npos) << driveline;

  // The controls page: the throttle at the valve, the assists and the wipers.
  VStatsLines controls;
  ASSERT_TRUE(VCarStats::WritePage(rig.car.get(), 4, 0, &controls));
  std::string shown;
  for (const VStatsLines::Entry& e : controls.Entries()) shown += e.text + "\n";
  for (const char* line : {"Actual throttle at valve%: ", "TC enabled: 0\n", "ABS active: 0\n",
                           "ASL enabled: 0\n", "PMD enabled: 0\n"})
    EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
  if (rig.car->GetWipers()) {
    EXPECT_NE(shown.find("Wipers: 0 ("), std::string::npos) << shown;
  }

  rig.car->flags |= VSceneCar::FLAG_AI;
  const std::string driver = text(1);
  for (const char* line : {"AI enabled: 1\n", "AI state: start\n", "AI substate: clear\n", "AI sector: ",
                           "Desired vel: ", "OppFront#: -1\n", "OppLeft#: -1\n", "OppRight#: -1\n"})
    EXPECT_NE(driver.find(line), std::string::npos) << line << "\n" << driver;
  EXPECT_EQ(driver.find("Opp. distance"), std::string::npos) << driver;  // nobody in front
}

// The car's shadow image (car.shadow.texture, found in its folder) is the
// simple shadow's texture, drawn by the shader "carSimpleShadow"; an image
// that does not read leaves the shadow plain, with a warning that names it.
TEST_F(VCar_SampleCar, SimpleShadowTakesItsImage) {
  // A 2 x 2 uncompressed 32-bit TGA, grey and half transparent.
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 2;
  tga[14] = 2;
  tga[16] = 32;
  tga[17] = 8;
  for (int i = 0; i < 4; i++) tga += std::string("\x40\x40\x40\x80", 4);
  testkit::WriteFile("data/cars/sample/shadow.tga", tga);
  testkit::WriteFile("data/cars/sample/bad.tga", "not an image");
  const std::string shipped = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
  for (const char* image : {"shadow.tga", "bad.tga"}) {
    SCOPED_TRACE(image);
    // The shipped car names its own shadow image: the test's takes its place.
    std::string ini = shipped;
    const size_t at = ini.find("texture=shadow.tga");
    ASSERT_NE(at, std::string::npos);
    ini.replace(at, std::string("texture=shadow.tga").size(), std::string("texture=") + image);
    testkit::WriteFile("data/cars/sample/car.ini", ini);
    ReportCapture reports;
    SampleRig rig;
    ASSERT_TRUE(rig.ok);
    const WorldSinglePolyNode* shadow = rig.car->GetSimpleShadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_STREQ(shadow->GetShader()->GetName(), "carSimpleShadow");
    if (std::string(image) == "shadow.tga") {
      EXPECT_NE(shadow->GetTexture(), nullptr);
    } else {
      EXPECT_EQ(shadow->GetTexture(), nullptr);
      bool named = false;
      for (const std::string& w : reports.Warnings()) named = named || w.find("bad.tga") != std::string::npos;
      EXPECT_TRUE(named) << reports.All();
    }
  }
}

// As shipped, the sample car's simple shadow has its own image (shadow.tga,
// made by tools/car/make_sample_car).
TEST_F(VCar_SampleCar, ShipsWithItsShadowImage) {
  ReportCapture reports;
  SampleRig rig;
  ASSERT_TRUE(rig.ok);
  ASSERT_NE(rig.car->GetSimpleShadow(), nullptr);
  EXPECT_NE(rig.car->GetSimpleShadow()->GetTexture(), nullptr) << reports.All();
}

// Standing settled on a level road: the tyre loads add up to the car's
// weight and split between the axles by the centre of gravity; each spring
// is pressed by what it carries over its rate.
TEST_F(VCar_SampleCar, StaticLoadsAndSpringsAsTheFileSays) {
  SampleRig rig;
  ASSERT_TRUE(rig.ok);
  VCarControls hold;
  hold.brakes() = 1;
  for (int s = 0; s < 3000; s++) rig.Step(hold);
  VCar* car = rig.car.get();
  const float g = 9.80665f, mass = car->GetMass();
  float front = 0, rear = 0, wheelMass = 0;
  for (int w = 0; w < 4; w++) {
    const VWheel* wh = car->GetWheelPart(w);
    (car->IsFrontWheel(w) ? front : rear) += wh->load;
    wheelMass += wh->mass;
  }
  EXPECT_NEAR(front + rear, mass * g, 0.01f * mass * g);
  // The sprung mass splits by the centre of gravity's distances to the axles; each axle carries its wheels.
  const float sprung = (mass - wheelMass) * g, wheelbase = car->GetWheelbase();
  ASSERT_GT(wheelbase, 0);
  EXPECT_NEAR(front, sprung * car->GetRearDistance() / wheelbase + wheelMass * g / 2, 0.02f * mass * g);
  EXPECT_NEAR(rear, sprung * car->GetFrontDistance() / wheelbase + wheelMass * g / 2, 0.02f * mass * g);
  for (int w = 0; w < 4; w++) {
    SCOPED_TRACE(w);
    const VWheel* wh = car->GetWheelPart(w);
    const VSuspension* su = car->GetSuspension(w);
    const float carried = wh->load - wh->mass * g;
    EXPECT_NEAR(su->GetRestLength() - su->GetLength(), carried / su->GetK(), 0.05f * carried / su->GetK());
  }
}

// With the automatic set-up (automatic clutch and shifting), from rest at
// full throttle: 0-100 km/h takes at least the time the engine's peak power
// needs for the car's kinetic energy, and no more than three times it; with
// the clutch closed the driven wheels turn at the engine's speed over the
// gear and final drive ratios.
TEST_F(VCar_SampleCar, AcceleratesWithinItsPower) {
  std::filesystem::create_directories("data/cars/sample/setup/auto");
  testkit::WriteFile("data/cars/sample/setup/auto/setup.ini",
                     "engine\n{\n  autoclutch=1\n  shifting\n  {\n    automatic=1\n  }\n}\n");
  SampleRig::setup = "auto";
  SampleRig rig(0, 1, 30);
  SampleRig::setup.clear();
  ASSERT_TRUE(rig.ok);
  VCar* car = rig.car.get();
  const VEngine* e = car->GetEngine();
  float peak = 0;
  for (float rpm = 500; rpm <= e->GetMaxRPM(); rpm += 10)
    peak = std::max(peak, e->GetMaxTorque(rpm) * rpm * 6.2831853f / 60);
  ASSERT_GT(peak, 50000.0f);
  const float finalDrive = car->GetCarFile()->GetFloat("differential.ratio", 1);
  VCarControls go;
  go.throttle() = 1;
  int s = 0, checked = 0;
  float worstRatio = 0;
  for (; s < 30000 && car->GetSpeed() < 100 / 3.6f; s++) {
    rig.Step(go);
    const VGearBox* gb = car->GetGearBox();
    if (car->GetDriveLine()->IsLocked() && gb->GetGear() >= 3 && !gb->IsShifting() && s % 100 == 0) {
      const float wheels =
          (car->GetWheelPart(2)->GetRotationalVelocity() + car->GetWheelPart(3)->GetRotationalVelocity()) / 2;
      const float want = e->GetRotationalVelocity() / (gb->GetGearRatio(gb->GetGear()) * finalDrive);
      worstRatio = std::max(worstRatio, std::fabs(wheels / want - 1));
      checked++;
    }
  }
  const float t = s * 0.001f;
  const float mass = car->GetMass(), v = 100 / 3.6f;
  const float bound = 0.5f * mass * v * v / peak;
  RecordProperty("zero_to_100_s", std::to_string(t));
  RecordProperty("energy_bound_s", std::to_string(bound));
  EXPECT_GE(t, bound) << "no faster than its power allows";
  EXPECT_LE(t, 3 * bound) << "a road car of its power";
  EXPECT_GT(checked, 10);
  EXPECT_LT(worstRatio, 0.01f) << "wheel speed = engine speed / (gear x final drive)";
}

// The same run twice gives the same trace, bit for bit.
TEST_F(VCar_SampleCar, TraceIsDeterministic) {
  std::vector<float> trace[2];
  for (int run = 0; run < 2; run++) {
    SampleRig rig;
    ASSERT_TRUE(rig.ok);
    rig.car->GetGearBox()->SetGear(2);
    for (int s = 0; s < 4000; s++) {
      VCarControls r;
      r.throttle() = s > 500 ? 0.6f : 0;
      r.clutch() = s < 500 ? 1.0f : std::max(0.0f, 1 - (s - 500) / 800.0f);
      r.steer() = s > 2000 ? 60.0f : 0;
      rig.Step(r);
      if (s % 50 == 0)
        for (float f :
             {rig.car->position.x, rig.car->position.y, rig.car->position.z, rig.car->GetEngine()->GetRPM()})
          trace[run].push_back(f);
    }
  }
  ASSERT_EQ(trace[0].size(), trace[1].size());
  EXPECT_TRUE(std::memcmp(trace[0].data(), trace[1].data(), trace[0].size() * sizeof(float)) == 0);
}

// Off the road the car's track distance reads 0; the distance where it left
// the road is kept for putting it back.
TEST_F(VCar_SampleCar, KeepsWhereItLeftTheRoad) {
  SampleRig rig(0, -1);
  ASSERT_TRUE(rig.ok);
  VCar* car = rig.car.get();
  for (int s = 0; s < 500; s++) rig.Step();
  ASSERT_TRUE(car->hasRoadDistance);
  const float onRoad = car->trackDistance;
  EXPECT_GT(onRoad, 900.0f) << "the road's lines run from z = 990 towards -z";
  EXPECT_NEAR(car->roadDistance, onRoad, 0.01f);
  // Sideways off the lines' road (10 m wide) onto the verge.
  car->SetVelocity(DVector3(12, 0, 0));
  for (int s = 0; s < 1500; s++) rig.Step();
  ASSERT_GT(car->position.x, 6.0f);
  EXPECT_EQ(car->trackDistance, 0.0f);
  EXPECT_TRUE(car->hasRoadDistance);
  EXPECT_NEAR(car->roadDistance, onRoad, 2.0f);
}

}  // namespace
