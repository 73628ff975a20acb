// The sample car (on its road tyre) at full throttle down a straight flat
// road 8 km long (a track built in memory): it shifts up through its gears to a top speed within
// 5% of the speed at which its engine's power in top gear meets the body's
// drag (0.5 rho cx area v^3) and its tyres' rolling resistance, and brakes
// to rest again, all values finite. The sample car as shipped launches
// upright on it.
#include <dynel/pnewtonworld.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "support/shippedcars.h"

namespace {

constexpr float kTopRoadLength = 8000;  // m

class VCarTopSpeed : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::CopyShippedSampleCar();
    std::filesystem::create_directories("data/cars/sample/setup/auto");
    testkit::WriteFile("data/cars/sample/setup/auto/setup.ini",
                       "engine\n{\n  autoclutch=1\n  shifting\n  {\n    automatic=1\n  }\n}\n");
    road.AddPiece("asphalt", tracktest::Quad(-15, -kTopRoadLength - 50, 15, kTopRoadLength + 50, 0));
    tracktest::AddNode(&track, road, VTrackNode::COLLIDE | VTrackNode::SURFACE);
    tracktest::StraightSpline(&track, int(kTopRoadLength / 10) + 5, 10, 0, 20);
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    track.SetEngine(&engine);
    const std::string special = "surfaces\n{\n  road\n  {\n    type=road\n    pattern=asphalt\n  }\n}\n";
    track.special = std::make_unique<QInfo>("", QInfo::QUIET);
    track.special->ReadText(special.data(), special.size());
    {
      ReportCapture quiet;
      ASSERT_TRUE(track.LoadSurfaceTypes());
      ASSERT_TRUE(track.CreateAABBTree());
    }
    graph = std::make_unique<WorldScene>();
    VCarLinks l;
    l.world = world.get();
    l.graph = graph.get();
    l.track = &track;
    VCar::SetDefaultLinks(l);
  }
  // The sample car's first wheel's tyre on every wheel (the sample carries
  // one tyre all round; a car file that did not would be measured so).
  static void PutRoadTyreOnEveryWheel() {
    const std::string sample = testkit::ReadFile("data/cars/sample/car.ini");
    const size_t a = sample.find("wheel0\n{\n"), b = sample.find("\nwheel1\n");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    const std::string block = sample.substr(a + 9, b - (a + 9));
    std::string ini = sample.substr(0, a);
    for (int w = 0; w < 4; w++) ini += "wheel" + std::to_string(w) + "\n{\n" + block + "\n";
    testkit::WriteFile("data/cars/sample/car.ini", ini);
  }
  // The sample car with its road tyre all round, the automatic clutch and
  // gearbox, set down on the road facing along it.
  void LoadAutomaticSampleCar() {
    PutRoadTyreOnEveryWheel();
    car = std::make_unique<VCar>("sample", 0);
    car->SetSetupName("auto");
    {
      ReportCapture quiet;
      ASSERT_TRUE(car->Load());
    }
    VCarPlacement at;
    at.from = DVector3(0, 0.5f, 0);
    at.to = DVector3(0, 0.5f, 10);
    car->Warp(at);
    heading = car->GetBody()->GetRotationMatrix().m[8] > 0 ? 1.0f : -1.0f;
  }
  void TearDown() override {
    car.reset();
    VCar::SetDefaultLinks(VCarLinks());
    graph.reset();
  }
  // Steers for a point on the centre line ahead (further at speed).
  VCarControls Drive(float throttle, float brakes) {
    VCarControls r;
    r.throttle() = throttle;
    r.brakes() = brakes;
    const float ahead = std::max(15.0f, car->GetSpeed() * 1.2f);
    const DVector3 target(0, car->position.y, car->position.z + heading * ahead);
    DVector3 local;
    car->GetBody()->WorldToBodyDir(target - car->position, &local);
    r.steer() = std::clamp(std::atan2(local.x, local.z) * 57.29578f * 15.4f * 0.5f, -270.0f, 270.0f);
    return r;
  }
  void Step(const VCarControls& r) {
    car->SetControls(r);
    car->Step();
    world->Update(0.001f);
    car->PostStep();
    if (++frameClock % 16 == 0) car->Update();
  }
  int frameClock = 0;
  // Where the engine's full power in top gear meets the drag and the rolling resistance (m/s).
  float BalanceSpeed() const {
    const QInfo* f = car->GetCarFile();
    const float cx = f->GetFloat("aero.body.cx", 0), area = f->GetFloat("aero.body.area", 0);
    const float finalDrive = f->GetFloat("differential.ratio", 1);
    const VGearBox* g = car->GetGearBox();
    const float top = g->GetGearRatio(g->GetGearCount()) * finalDrive;  // index 1 is reverse
    const float radius = car->GetWheelPart(2)->radius;
    const float rolling = f->GetFloat("wheel0.rolling_coeff", 0);
    const VEngine* e = car->GetEngine();
    float best = 0;
    for (float v = 10; v < 120; v += 0.01f) {
      const float w = v / radius * top;  // engine rad/s
      const float rpm = w * 60 / 6.2831853f;
      if (rpm > e->GetMaxRPM()) break;
      const float power = e->GetMaxTorque(rpm) * w;
      const float drag = 0.5f * 1.225f * cx * area * v * v * v + rolling * car->GetMass() * 9.80665f * v;
      if (power < drag) break;
      best = v;
    }
    return best;
  }

  testkit::TempDir tempDir{true};
  tracktest::GraphicsGlobals globals;
  tracktest::Model road;
  tracktest::Engine engine;
  VTrackVRML track;
  std::unique_ptr<PNewtonWorld> world;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VCar> car;
  float heading = 1;  // the way the car faces along z
};

}  // namespace

TEST_F(VCarTopSpeed, FullThrottleReachesThePowerAndDragBalance) {
  ASSERT_NO_FATAL_FAILURE(LoadAutomaticSampleCar());
  const float balance = BalanceSpeed();
  ASSERT_GT(balance, 40.0f) << "a road car of 110 kW";
  float top = 0, lastTop = 0;
  int topGear = 0, steps = 0;
  // Until the speed stops rising (no new top in 5 s) or the road ends.
  int sinceRise = 0;
  while (std::fabs(car->position.z) < kTopRoadLength - 300 && sinceRise < 5000 && steps < 400000) {
    Step(Drive(1, 0));
    const float v = car->GetSpeed();
    ASSERT_TRUE(std::isfinite(v) && std::isfinite(car->position.x) && std::isfinite(car->position.z));
    if (v > top + 0.01f) {
      top = v;
      sinceRise = 0;
    } else {
      sinceRise++;
    }
    topGear = std::max(topGear, car->GetGearBox()->GetGear());
    steps++;
    if (std::getenv("VCAR_TRACE") && steps % 500 == 0)
      std::printf("s%d v %.2f gear %d rpm %.0f x %.2f z %.1f y %.2f clutch %.2f\n", steps, v,
                  car->GetGearBox()->GetGear(), car->GetEngine()->GetRPM(), car->position.x, car->position.z,
                  car->position.y, car->GetControls().value[VCarControls::CLUTCH]);
  }
  lastTop = car->GetSpeed();
  RecordProperty("top_speed", std::to_string(top));
  RecordProperty("balance_speed", std::to_string(balance));
  EXPECT_EQ(topGear, car->GetGearBox()->GetGearCount()) << "shifted up to top gear";
  EXPECT_NEAR(top, balance, balance * 0.05f) << "after " << steps << " steps";
  EXPECT_NEAR(lastTop, top, top * 0.02f) << "it holds its top speed";
  EXPECT_LT(std::fabs(car->position.x), 5.0f) << "on the road";
  // And brakes to rest.
  for (int i = 0; i < 30000 && car->GetSpeed() > 0.2f; i++) Step(Drive(0, 1));
  EXPECT_LT(car->GetSpeed(), 0.5f);
}

// The sample car as shipped, set down on the flat road and at full throttle
// from rest for 5 s: it stays upright (roll and pitch within a few degrees,
// every wheel on the ground nearly all the time once it has landed) and
// gathers speed straight ahead.
TEST_F(VCarTopSpeed, SampleCarAsShippedLaunchesUpright) {
  for (const float drop : {0.0f}) {
    SCOPED_TRACE(drop);
    car = std::make_unique<VCar>("sample", 0);
    car->SetSetupName("auto");
    {
      ReportCapture quiet;
      ASSERT_TRUE(car->Load());
    }
    ASSERT_EQ(car->GetWheelCount(), 4);
    VCarPlacement at;
    at.from = DVector3(0, drop, 0);
    at.to = DVector3(0, drop, 10);
    car->Warp(at);
    heading = car->GetBody()->GetRotationMatrix().m[8] > 0 ? 1.0f : -1.0f;
    const float startZ = car->position.z;
    constexpr int kLaunchSteps = 5000;
    float worstPitch = 0, worstRoll = 0;
    int grounded[4] = {}, landedSteps = 0;
    bool landed = false;
    for (int s = 0; s < kLaunchSteps; s++) {
      Step(Drive(1, 0));
      ASSERT_TRUE(std::isfinite(car->position.x) && std::isfinite(car->position.y) &&
                  std::isfinite(car->position.z))
          << "step " << s;
      // The body's forward and sideways axes against the horizontal.
      DVector3 forward, side;
      car->GetBody()->BodyToWorldDir(DVector3(0, 0, 1), &forward);
      car->GetBody()->BodyToWorldDir(DVector3(1, 0, 0), &side);
      const float pitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * 57.29578f;
      const float roll = std::asin(std::clamp(side.y, -1.0f, 1.0f)) * 57.29578f;
      worstPitch = std::max(worstPitch, std::fabs(pitch));
      worstRoll = std::max(worstRoll, std::fabs(roll));
      bool all = true;
      for (int w = 0; w < 4; w++) all = all && car->GetWheelPart(w)->contact;
      landed = landed || all;
      if (landed) {
        landedSteps++;
        for (int w = 0; w < 4; w++)
          if (car->GetWheelPart(w)->contact) grounded[w]++;
      }
      if (std::getenv("VCAR_TRACE") && s % 50 == 0) {
        std::printf("s%d v %.2f gear %d pitch %.2f roll %.2f y %.3f", s, car->GetSpeed(),
                    car->GetGearBox()->GetGear(), pitch, roll, car->position.y);
        for (int w = 0; w < 4; w++) {
          const VWheel* wh = car->GetWheelPart(w);
          std::printf(" | w%d c%d L %.0f sr %.3f fx %.0f fy %.0f", w, int(wh->contact), wh->load,
                      wh->slipRatio, wh->tire.fx, wh->tire.fy);
        }
        std::printf("\n");
      }
    }
    RecordProperty(drop > 0 ? "dropped_worst_pitch_deg" : "worst_pitch_deg", std::to_string(worstPitch));
    RecordProperty(drop > 0 ? "dropped_worst_roll_deg" : "worst_roll_deg", std::to_string(worstRoll));
    EXPECT_LT(worstPitch, 5.0f) << "it does not rear up";
    EXPECT_LT(worstRoll, 5.0f) << "it does not roll over";
    ASSERT_GT(landedSteps, kLaunchSteps * 9 / 10) << "it lands at once";
    for (int w = 0; w < 4; w++)
      EXPECT_GT(grounded[w], landedSteps * 95 / 100) << "wheel " << w << " on the ground";
    EXPECT_GT(car->GetSpeed(), 15.0f) << "it gathers speed";
    EXPECT_GT((car->position.z - startZ) * heading, 30.0f) << "forward";
    EXPECT_LT(std::fabs(car->position.x), 1.0f) << "straight ahead";
  }
}

// The full-throttle start from rest as the keyboard sends it (throttle 1 from
// the first step, the automatic clutch and gearbox): the car never gains
// kinetic energy faster than its engine's peak power gives it, so it takes
// at least m v^2 / (2 P) to any speed; and it gets there (100 km/h within
// twice that time and a second).
TEST_F(VCarTopSpeed, FullThrottleStartKeepsWithinThePowerBound) {
  ASSERT_NO_FATAL_FAILURE(LoadAutomaticSampleCar());
  // Settle on the springs, in neutral with the brakes on.
  for (int s = 0; s < 1000; s++) Step(Drive(0, 1));
  // The engine's peak power over its speeds (W).
  const VEngine* e = car->GetEngine();
  float power = 0;
  for (float rpm = 500; rpm <= e->GetMaxRPM(); rpm += 10)
    power = std::max(power, e->GetMaxTorque(rpm) * rpm * 6.2831853f / 60);
  const float mass = car->GetMass();
  ASSERT_GT(power, 50000.0f);
  const float target = 100 / 3.6f;
  int steps = 0;
  float worst = 1e9f;  // the least time left to spare against the bound (s)
  while (car->GetSpeed() < target && steps < 20000) {
    Step(Drive(1, 0));
    steps++;
    const float v = car->GetSpeed();
    const float bound = mass * v * v / (2 * power);  // s from rest to v at full power
    worst = std::min(worst, steps * 0.001f - bound);
  }
  const float bound = mass * target * target / (2 * power);
  RecordProperty("time_to_100_ms", std::to_string(steps));
  RecordProperty("power_bound_ms", std::to_string(int(bound * 1000)));
  EXPECT_GE(worst, 0.0f) << "faster than the engine's power allows; 100 km/h after " << steps << " ms";
  EXPECT_LT(steps * 0.001f, 2 * bound + 1) << "it reaches 100 km/h";
}
