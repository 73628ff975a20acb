// The wheel: its keys, steering with Ackermann, load, slip ratio and slip
// angle with their relaxation, the tyre call and the friction circle,
// brakes and their temperature, spin with the zero-crossing lock, the
// vertical motion against the suspension, jacking, rolling resistance and
// a quarter car settling on the road.
#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwheelsettings.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/allocationcount.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/carfiles.h"
#include "support/wheelrig.h"
#include "tyresets.h"

namespace {

constexpr float kDeg = 57.29578f;

using standin::QuarterCar;

TEST(VWheel, KeysDefaultsAndConversions) {
  QuarterCar q;
  ReportCapture rc;
  q.Load(QuarterCar::DefaultIni("",
                                "camber=-2\nlock=-30\nackerman=-1.2\ntoe=0.5\nx=0.1\ninboard_brakes=1\n"
                                "steering=0\nreverse_steering=1\npowered=1\npower_gearing=2\n"
                                "max_braking=1500\ntravel\n{\ndirection=0 0 0\n}\n"));
  const VWheel& w = q.wheel;
  EXPECT_FLOAT_EQ(w.mass, 20);
  EXPECT_FLOAT_EQ(w.GetInertia(), 2);
  EXPECT_FLOAT_EQ(w.radius, 0.3f);
  EXPECT_FLOAT_EQ(w.staticCamber, -2 / kDeg);
  EXPECT_FLOAT_EQ(w.lock, 30 / kDeg);
  EXPECT_FLOAT_EQ(w.toe, 0.5f / kDeg);
  // Negative factor warns; the wheel at x > 0 keeps its sign.
  EXPECT_FLOAT_EQ(w.ackermann, -1.2f);
  EXPECT_FLOAT_EQ(w.maxHandbrakeTorque, 1500);
  EXPECT_FLOAT_EQ(w.relaxationLat, 0.91f);
  EXPECT_FLOAT_EQ(w.relaxationLong, 0.091f);
  EXPECT_FLOAT_EQ(w.optimalSlipTangent, std::tan(0.1f));
  EXPECT_FLOAT_EQ(w.powerGearing, 2);
  EXPECT_EQ(w.flags, uint32_t(VWheel::INBOARD_BRAKES | VWheel::REVERSE_STEERING | VWheel::POWERED));
  EXPECT_FLOAT_EQ(w.travelDirection.y, 1);
  EXPECT_EQ(w.position.x, 0);
  EXPECT_TRUE(rc.Warned("Wheel 0 has lock<0; not allowed; setting it to 30.00"));
  EXPECT_TRUE(rc.Warned("Wheel 0 has ackermanFactor<0, is this intended? Normally it's >1"));
  EXPECT_TRUE(rc.Warned("Wheel 0 has x offset; use wheel0.model.offset.x instead! Resetting to 0."));
  EXPECT_TRUE(rc.Warned("(wheel offsets don't add to trackwidths)"));
  EXPECT_STREQ(w.GetName(), "wheel0");
  // The centre hangs below the suspension point by the suspension's length.
  EXPECT_FLOAT_EQ(w.centre.y, 0.3f - q.suspension.GetWarpLength());
  EXPECT_FLOAT_EQ(w.brakeTemperature, 20);
}

TEST(VWheel, SteeringLockReversalAndAckermann) {
  struct Case {
    float suspX;
    std::string keys;
    float inputDeg;
    float wantDeg;
  };
  const Case cases[] = {
      {0.75f, "", 10, 10},                         // factor 1
      {0.75f, "ackerman=1.2\n", 10, 12},           // outer side: positive angles grow
      {0.75f, "ackerman=1.2\n", -10, -10},         // the other way stays
      {-0.75f, "ackerman=1.2\n", -10, -12},        // x <= 0: the factor is negated
      {-0.75f, "ackerman=1.2\n", 10, 10},          //
      {0.75f, "lock=20\n", 35, 20},                // held at the lock
      {0.75f, "lock=20\nackerman=1.5\n", 35, 30},  // lock first, then the factor
      {0.75f, "reverse_steering=1\n", 10, -10},    // rear steering
  };
  for (const Case& c : cases) {
    QuarterCar q;
    q.Load(QuarterCar::DefaultIni("x=" + std::to_string(c.suspX) + "\n", c.keys));
    q.wheel.SetSteeringAngle(c.inputDeg / kDeg);
    EXPECT_NEAR(q.wheel.steeringAngle * kDeg, c.wantDeg, 1e-4f) << c.keys << c.inputDeg;
  }
  // The effective angle adds toe and bump steer.
  QuarterCar q;
  q.Load(QuarterCar::DefaultIni("toe_change_per_m=0.5\n", "toe=1\n"));
  q.suspension.SetLength(q.suspension.GetRestLength() - 0.02f);
  q.wheel.SetSteeringAngle(0.1f);
  q.wheel.PreStep();
  EXPECT_NEAR(q.wheel.effectiveSteeringAngle, 0.1f + 1 / kDeg + 0.02f * 0.5f, 1e-6f);
}

// Load from the tyre's penetration: rate × depth plus damping on the rate
// of penetration, limited by the switches.
TEST(VWheel, LoadFromPenetration) {
  struct Case {
    float gap;       // contact point above the road (negative: pressed in)
    float maxForce;  // dbg_car.max_force
    float maxPen;    // dbg_car.max_tire_penetration
    bool wheelRoad;
    float wantLoad;
  };
  const Case cases[] = {
      {0.05f, 0, 1, true, 0},          {-0.01f, 0, 1, true, 2000},     // the default sets no limit
      {-0.02f, 0, 1, true, 4000},      {-0.02f, 3000, 1, true, 3000},  // a limit from the main settings
      {-0.02f, 0, 0.005f, true, 1000},                                 // penetration held at 5 mm
      {-0.02f, 0, 1, false, 0},                                        // no road: never touches
  };
  for (const Case& c : cases) {
    QuarterCar q;
    q.ground.settings.maxForce = c.maxForce;
    q.ground.settings.maxTirePenetration = c.maxPen;
    q.ground.settings.wheelRoad = c.wheelRoad;
    q.Load(QuarterCar::DefaultIni("", "tire_rate=200000\ntire_damping=0\n"));
    q.PlaceAbove(c.gap);
    q.wheel.PreStep();
    EXPECT_NEAR(q.wheel.load, c.wantLoad, 0.5f) << c.gap << " " << c.maxForce;
    EXPECT_EQ(q.wheel.contact, c.wantLoad > 0);
  }
}

TEST(VWheel, MaxForceDefaultGivesLoad) {
  EXPECT_EQ(VWheelSettings().maxForce, 0);
  EXPECT_EQ(VWheelSettings::FromInfo(nullptr).maxForce, 0);
  QInfo info("vorta.ini", QInfo::QUIET);
  const std::string text = "dbg_car\n{\nmax_force=5000\nfriction_circle_method=3\n}\n";
  info.ReadText(text.data(), text.size());
  const VWheelSettings s = VWheelSettings::FromInfo(&info);
  EXPECT_EQ(s.maxForce, 5000);
  EXPECT_EQ(s.frictionCircleMethod, 3);
  EXPECT_TRUE(s.lateralTireForces);
  EXPECT_TRUE(s.suspImplicitIntegration);
  EXPECT_EQ(s.damperCorrectMethod, 2);
  EXPECT_FLOAT_EQ(s.maxTanSlipAngle, 0.75f);
}

TEST(VWheel, TyreDampingBlendsWithSpin) {
  struct Case {
    float spin, wantC;
  };
  // Low-speed damping 500 at rest, 2500 from 5 rad/s.
  const Case cases[] = {{0, 500}, {2.5f, 1500}, {-2.5f, 1500}, {5, 2500}, {40, 2500}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.Load(QuarterCar::DefaultIni("", "tire_damping=2500\ntire_damping_lowspeed=500\n"));
    q.PlaceAbove(0.001f);
    q.wheel.PreStep();
    q.PlaceAbove(-0.001f);  // pressed in by 2 mm within one step: 2 m/s
    q.wheel.spinVelocity = c.spin;
    q.wheel.PreStep();
    EXPECT_NEAR(q.wheel.load, 0.001f * 200000 + 2 * c.wantC, 0.5f) << c.spin;
  }
}

// A wheel off the ground: no load, no slip, no transient states; the tyre
// is still evaluated (with zero load).
TEST(VWheel, LiftOff) {
  QuarterCar q;
  q.Load(QuarterCar::DefaultIni());
  q.ground.bodyVelocity = DVector3(1, 0, 5);
  q.PlaceAbove(-0.01f);
  q.Steps(20);
  ASSERT_TRUE(q.wheel.contact);
  EXPECT_NE(q.wheel.longState, 0);
  q.PlaceAbove(0.2f);
  q.wheel.PreStep();
  EXPECT_FALSE(q.wheel.contact);
  EXPECT_EQ(q.wheel.load, 0);
  EXPECT_EQ(q.wheel.slipAngle, 0);
  EXPECT_EQ(q.wheel.slipRatio, 0);
  EXPECT_EQ(q.wheel.latState, 0);
  EXPECT_EQ(q.wheel.longState, 0);
  EXPECT_EQ(q.wheel.longStateClamped, 0);
  EXPECT_EQ(q.wheel.tire.load, 0);
  // Whatever the tyre gives at zero load, an airborne wheel gets no force.
  q.wheel.CalcForces();
  EXPECT_EQ(q.wheel.Fx, 0);
  EXPECT_EQ(q.wheel.Fy, 0);
  EXPECT_EQ(q.wheel.tractionTorque, 0);
  // No road at all: no query and no contact.
  q.ground.hasRoad = false;
  q.PlaceAbove(-0.05f);
  q.wheel.PreStep();
  EXPECT_FALSE(q.wheel.contact);
}

// Slip ratio: the steady formula above 0.5 × relaxation length per step,
// else the relaxation model, clamped to ±1.5; reversing always relaxes.
TEST(VWheel, SlipRatioSteadyAndRelaxed) {
  struct Case {
    float v;      // forward speed, m/s
    float omega;  // spin, rad/s
    bool steady;
  };
  // Default relaxation length 0.091 m: steady above 45.5 m/s.
  const Case cases[] = {{60, 60 / 0.3f * 1.1f, true},
                        {50, 50 / 0.3f * 0.8f, true},
                        {20, 20 / 0.3f * 0.9f, false},
                        {-10, -10 / 0.3f * 0.9f, false}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(-0.01f);
    q.ground.bodyVelocity = DVector3(0, 0, c.v);
    q.wheel.spinVelocity = c.omega;
    q.wheel.PreStep();
    const float steady = c.omega * 0.3f / c.v - 1;
    if (c.steady) {
      EXPECT_FLOAT_EQ(q.wheel.slipRatio, steady);
      continue;
    }
    // Relaxation: the state follows the slip with the time constant L / |v|.
    for (int i = 0; i < 200; i++) {
      q.wheel.spinVelocity = c.omega;
      q.wheel.PreStep();
      EXPECT_LE(std::fabs(q.wheel.longStateClamped), 1.5f);
    }
    EXPECT_NEAR(q.wheel.slipRatio, steady, 2e-3f) << c.v;
    EXPECT_EQ(q.wheel.directionSign, c.v < 0 ? -1 : 1);
  }
  // A locked wheel at low speed: the state is held at 1.5.
  QuarterCar q;
  q.Load(QuarterCar::DefaultIni());
  q.PlaceAbove(-0.01f);
  q.ground.bodyVelocity = DVector3(0, 0, 5);
  for (int i = 0; i < 500; i++) {
    q.wheel.spinVelocity = 0;
    q.wheel.PreStep();
  }
  EXPECT_NEAR(q.wheel.longState, 1, 1e-3f);  // full lock: slip -1
  q.wheel.spinVelocity = -200;               // spinning backwards hard
  for (int i = 0; i < 500; i++) q.wheel.PreStep();
  EXPECT_GT(q.wheel.longState, 1.5f);
  EXPECT_FLOAT_EQ(q.wheel.longStateClamped, 1.5f);
  EXPECT_FLOAT_EQ(q.wheel.slipRatio, -1.5f);
}

TEST(VWheel, SlipAngleSteadyRelaxedAndSwitches) {
  struct Case {
    DVector3 v;
    bool noSa;
    float want;  // slip angle, radians
  };
  // L = 0.91: steady above 455 m/s forward, so these all relax; the state
  // converges to v_lat / |v_long| (the tangent), held at max_tan_sa.
  const Case cases[] = {{DVector3(1, 0, 20), false, std::atan(1 / 20.f)},
                        {DVector3(-2, 0, 10), false, std::atan(-0.2f)},
                        {DVector3(10, 0, 10), false, std::atan(0.75f)},
                        {DVector3(1, 0, 20), true, 0}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.ground.settings.noSlipAngle = c.noSa;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(-0.01f);
    q.ground.bodyVelocity = c.v;
    for (int i = 0; i < 2000; i++) q.wheel.PreStep();
    EXPECT_NEAR(q.wheel.slipAngle, c.want, 1e-3f) << c.v.x << " " << c.v.z;
  }
  // The steady formula above the relaxation speed (short length).
  QuarterCar q;
  q.Load(QuarterCar::DefaultIni("", "tire_model\n{\nrelaxation_length_lat=0.01\n}\n"));
  q.PlaceAbove(-0.01f);
  q.ground.bodyVelocity = DVector3(3, 0, 30);
  q.wheel.PreStep();
  EXPECT_FLOAT_EQ(q.wheel.slipAngle, std::atan2(3.f, 30.f));
  EXPECT_EQ(q.wheel.latState, 0);
  // Steered by the slip angle: in tyre coordinates the car's velocity is
  // turned by the steering angle.
  q.wheel.SetSteeringAngle(std::atan2(3.f, 30.f));
  q.wheel.PreStep();
  EXPECT_NEAR(q.wheel.slipAngle, 0, 1e-5f);
}

// The tyre gets the classic units; the lateral force opposes the slip.
TEST(VWheel, TyreCallUnitsAndSigns) {
  QuarterCar q;
  q.Load(QuarterCar::DefaultIni("",
                                "tire_model\n{\nrelaxation_length_lat=0.01\nrelaxation_length_long=0.01\n}\n"
                                "camber=1\n"));
  q.PlaceAbove(-0.02f);
  q.ground.bodyVelocity = DVector3(2, 0, 30);
  q.wheel.spinVelocity = 30 / 0.3f * 1.05f;
  q.wheel.PreStep();
  EXPECT_NEAR(q.wheel.tire.load, q.wheel.load * 0.001f, 1e-6f);
  EXPECT_NEAR(q.wheel.tire.slipAngle, -q.wheel.slipAngle * kDeg, 1e-4f);
  EXPECT_NEAR(q.wheel.tire.slipRatio, 5, 1e-3f);
  // x > 0: the tyre camber is the kinematic camber negated.
  EXPECT_NEAR(q.wheel.tire.camber, -1, 1e-4f);
  EXPECT_GT(q.wheel.tire.fx, 0);
  EXPECT_LT(q.wheel.tire.fy * q.wheel.slipAngle, 0);
  q.wheel.CalcForces();
  EXPECT_GT(q.wheel.Fx, 0);
  EXPECT_NEAR(q.wheel.tractionTorque, -q.wheel.Fx * 0.3f, 1e-3f);
}

// Every tyre variant of the tyre sample car, mounted on the wheel, pushes against
// the slip: small slip angles either way give a lateral force of the opposite
// sign, in the tyre model's output and in the force on the body.
TEST(VWheel, EveryTyreVariantOfTheSampleCarOpposesTheSlip) {
  // The property file is imported from beside the car file (and rewritten on
  // import), so the wheels load from a copy.
  testkit::TempDir dir;
  const std::string folder = VT_SOURCE_DIR "/data/cars/tyres/";
  testkit::WriteFile(dir.path() / "sample.tir", testkit::ReadFile(folder + "sample.tir"));
  const std::string sample = testkit::ReadFile(folder + "car.ini");
  const char* const names[4] = {"Pacejka89/96", "Magic Formula 5.2", "Pacejka2006", "Magic Formula 6.1"};
  for (int w = 0; w < 4; w++) {
    SCOPED_TRACE(names[w]);
    // The sample wheel's tyre block becomes the quarter car's wheel0 tyre.
    const std::string head = "wheel" + std::to_string(w) + "\n{\n";
    const size_t a = sample.find("  pacejka\n", sample.find(head)), b = sample.find("\n  }\n", a);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    const std::string ini = QuarterCar::DefaultIni(
        "", sample.substr(a, b + 5 - a) + "tire_model\n{\nrelaxation_length_lat=0.01\n}\n");
    testkit::WriteFile(dir.path() / "car.ini", ini);
    QInfo info((dir.path() / "car.ini").c_str(), 0);
    QuarterCar q;
    ReportCapture quiet;
    q.Load(&info);
    EXPECT_STREQ(q.wheel.tire.GetModelName(), names[w]);
    q.PlaceAbove(-0.02f);  // 4 kN
    // The force at zero slip (ply steer, conicity) for reference.
    q.ground.bodyVelocity = DVector3(0, 0, 20);
    q.wheel.spinVelocity = 20 / 0.3f;
    // A few steps each: the first sees the tyre's penetration rate.
    const auto settle = [&q] {
      for (int i = 0; i < 5; i++) q.wheel.PreStep();
      q.wheel.CalcForces();
    };
    settle();
    const float fy0 = q.wheel.tire.fy, Fy0 = q.wheel.Fy;
    for (float vLat : {0.1f, -0.1f, 0.5f, -0.5f, 1.0f, -1.0f}) {
      // 20 m/s forward, rolling freely: slip angles of 0.3 to 2.9 degrees.
      q.ground.bodyVelocity = DVector3(vLat, 0, 20);
      settle();
      ASSERT_NEAR(q.wheel.slipAngle, std::atan2(vLat, 20.0f), 1e-6f);
      // The force grows against the slip; beyond the smallest angles it
      // points against it outright.
      EXPECT_LT((q.wheel.tire.fy - fy0) * q.wheel.slipAngle, 0) << vLat;
      EXPECT_LT((q.wheel.Fy - Fy0) * vLat, 0) << vLat;
      if (std::fabs(vLat) >= 0.5f) {
        EXPECT_LT(q.wheel.Fy * vLat, 0) << vLat;
      }
      // A road tyre's cornering stiffness: 0.05 to 0.5 g per degree.
      const float perDegree = std::fabs(q.wheel.Fy - Fy0) / std::fabs(q.wheel.slipAngle * kDeg) / 4000;
      EXPECT_GT(perDegree, 0.05f) << vLat;
      EXPECT_LT(perDegree, 0.5f) << vLat;
    }
  }
}

// The driven sample car's tyre (Pacejka 89/96, which has no combined slip of
// its own) slides when its wheel locks: the force turns against the sliding
// velocity, so its lateral part falls to the share of the sideways slip,
// whatever the main settings' switches; rolling, it corners as before.
TEST(VWheel, LockedPacejka89WheelSlidesAgainstItsVelocity) {
  testkit::TempDir dir;
  const std::string sample = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
  const size_t a = sample.find("  pacejka\n", sample.find("wheel0\n{\n")), b = sample.find("\n  }\n", a);
  ASSERT_NE(b, std::string::npos);
  testkit::WriteFile(dir.path() / "car.ini",
                     QuarterCar::DefaultIni(
                         "", sample.substr(a, b + 5 - a) + "tire_model\n{\nrelaxation_length_lat=0.01\n}\n"));
  QInfo info((dir.path() / "car.ini").c_str(), 0);
  QuarterCar q;
  ReportCapture quiet;
  q.Load(&info);
  ASSERT_EQ(q.wheel.tire.GetModel(), VTireModel::MODEL_PACEJKA89);
  q.PlaceAbove(-0.02f);  // 4 kN
  const auto settle = [&q](float spin) {
    for (int i = 0; i < 100; i++) {
      q.wheel.spinVelocity = spin;
      q.wheel.PreStep();
    }
    q.wheel.spinVelocity = spin;
    q.wheel.CalcForces();
  };
  q.ground.bodyVelocity = DVector3(1.0f, 0, 20);  // 2.9 degrees of slip angle
  settle(20 / 0.3f);
  const float rollingFy = q.wheel.Fy;
  EXPECT_GT(std::fabs(rollingFy), 0.3f * 4000) << "it corners rolling";
  settle(0);
  ASSERT_LT(q.wheel.slipRatio, -0.9f) << "locked";
  const float Fx = q.wheel.Fx, Fy = q.wheel.Fy;
  EXPECT_LT(std::fabs(Fy), 0.2f * std::fabs(rollingFy)) << "locked, it loses its lateral grip";
  EXPECT_LT(Fx, -0.5f * 4000) << "and brakes";
  // Against the sliding velocity (1, 20): Fy / Fx = 1 / 20.
  EXPECT_NEAR(Fy / Fx, 1.0f / 20, 0.02f);
}

TEST(VWheel, FrictionCircleMethods) {
  struct Case {
    int method;
    bool warns;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, false}, {7, true}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.ground.settings.applyFrictionCircle = true;
    q.ground.settings.frictionCircleMethod = c.method;
    q.Load(QuarterCar::DefaultIni(
        "", "tire_model\n{\nrelaxation_length_lat=0.01\nrelaxation_length_long=0.01\n}\n"));
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(5, 0, 30);
    q.wheel.spinVelocity = 30 / 0.3f * 1.3f;
    ReportCapture rc;
    q.wheel.PreStep();
    q.wheel.CalcForces();
    q.wheel.CalcForces();
    const VTireModel& t = q.wheel.tire;
    if (c.method == 0) {
      const float r = t.fx / t.peakFx;
      EXPECT_NEAR(q.wheel.Fy, t.fy * std::sqrt(std::fmax(0.f, 1 - r * r)), 1e-2f);
    } else if (c.method == 1) {
      const float f = (t.fx / t.peakFx) * (t.fx / t.peakFx) + (t.fy / t.peakFy) * (t.fy / t.peakFy);
      if (f > 1) {
        EXPECT_NEAR(q.wheel.Fx, t.fx / std::sqrt(f), 1e-2f);
        EXPECT_NEAR(q.wheel.Fy, t.fy / std::sqrt(f), 1e-2f);
      }
    } else {
      EXPECT_NEAR(q.wheel.Fx, t.fx, 1e-2f);
    }
    // Reported once per run, whichever wheel meets it first.
    if (c.warns) {
      EXPECT_LE(rc.Warnings().size(), 1u);
    }
  }
}

TEST(VWheel, BrakeTorqueAbsAndHandbrake) {
  struct Case {
    float brakes;
    bool abs;
    float absFactor;
    bool handbrakeWheel;
    float handbrake;
    float spin;
    float want;
  };
  // max_braking 2000, braking_factor 0.5, max_handbrake_torque 1000.
  const Case cases[] = {
      {1, false, 1, false, 0, 10, 1000},     {0.5f, false, 1, false, 0, 10, 500},
      {0.5f, true, 0.8f, false, 0, 10, 400}, {1, true, 1.5f, false, 0, 10, 1000},
      {0, false, 1, true, 1, 10, 500},       {1, false, 1, true, 1, -10, -1500},
      {1, false, 1, false, 1, 10, 1000},
  };
  for (const Case& c : cases) {
    QuarterCar q;
    q.Load(QuarterCar::DefaultIni("", "braking_factor=0.5\nmax_handbrake_torque=1000\n"));
    q.car.driveline->SetInput(0, c.handbrake);
    if (c.handbrakeWheel) q.wheel.flags |= VWheel::HANDBRAKE;
    q.ground.brakes = c.brakes;
    q.ground.abs = c.abs;
    q.ground.absFactor = c.absFactor;
    q.PlaceAbove(0.1f);
    q.wheel.spinVelocity = c.spin;
    q.wheel.PreStep();
    q.wheel.CalcForces();
    EXPECT_FLOAT_EQ(q.wheel.brakeTorque, c.want) << c.brakes << " " << c.handbrake;
    EXPECT_FLOAT_EQ(q.wheel.brakeForce, c.want / 0.3f);
    EXPECT_FLOAT_EQ(q.wheel.GetWheelTorque(), -c.want);
  }
}

TEST(VWheel, BrakeTemperature) {
  struct Case {
    float dissipation, speed, spin, brakes;
    float want;
  };
  // Heating ω × brake force × 0.001 × heating; cooling (T - ambient +
  // speed) × dissipation; held within ambient (20) and brake_max_temp 600.
  const float F = 2000 / 0.3f;
  const Case cases[] = {
      {0, 0, 30, 1, 20 + 30 * F * 0.001f},            // no cooling
      {0.1f, 0, 30, 1, 20 + 30 * F * 0.001f * 0.9f},  // heated, then cooled
      {1, 0, 30, 1, 20},                              // default: all cooled away
      {0.1f, 5, 0, 0, 20},                            // cool brakes stay at ambient
      {0, 0, 100, 1, 600},                            // held at the maximum
  };
  for (const Case& c : cases) {
    QuarterCar q;
    q.Load(QuarterCar::DefaultIni(
        "", "brake_dissipation=" + std::to_string(c.dissipation) + "\nbrake_max_temp=600\n"));
    q.PlaceAbove(0.1f);
    q.ground.brakes = c.brakes;
    q.ground.bodyVelocity = DVector3(0, 0, c.speed);
    q.wheel.spinVelocity = c.spin;
    q.wheel.PreStep();
    q.wheel.CalcForces();
    q.wheel.CalcWheelAccelerations();
    q.wheel.Integrate();
    EXPECT_NEAR(q.wheel.brakeTemperature, c.want, 1e-2f) << c.dissipation << " " << c.spin;
  }
}

// Spin: ω' = ω + α × 0.001 within ±1000; a sign change stops at 0 (the
// component turning at ±0.0001); under a differential the side locks.
TEST(VWheel, SpinZeroCrossingAndLimit) {
  struct Case {
    float spin, torque;  // wheel torque from the rolling term, N·m (inertia 2)
    float wantSpin, wantComponent;
  };
  const Case cases[] = {
      {10, -1000, 9.5f, 9.5f},                                      // braking, not yet through 0
      {0.2f, -1000, 0, -0.0001f},                                   // crosses: stops, the component creeps
      {-0.2f, 1000, 0, 0.0001f},      {0, 1000, 0.0001f, 0.0001f},  // from rest: 0.0001 for one step
      {0, -1000, -0.0001f, -0.0001f}, {999.9f, 1000, 1000, 1000},   // held at 1000
      {-999.9f, -1000, -1000, -1000},
  };
  for (const Case& c : cases) {
    QuarterCar q;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(0.1f);
    q.wheel.spinVelocity = c.spin;
    q.wheel.PreStep();
    q.wheel.CalcForces();
    q.wheel.brakeTorque = 0;
    q.wheel.rollingTorque = c.torque;
    q.wheel.CalcWheelAccelerations();
    q.wheel.Integrate();
    EXPECT_FLOAT_EQ(q.wheel.spinVelocity, c.wantSpin) << c.spin << " " << c.torque;
    EXPECT_FLOAT_EQ(q.wheel.GetRotationalVelocity(), c.wantComponent);
    EXPECT_GE(q.wheel.spinAngle, 0);
    EXPECT_LT(q.wheel.spinAngle, 6.2832f);
  }
}

TEST(VWheel, SpinUnderADifferentialLocksItsSide) {
  QuarterCar q;
  q.Load(QuarterCar::DefaultIni());
  VDifferential diff(&q.car);
  q.wheel.SetDifferential(&diff, 1);
  q.PlaceAbove(0.1f);
  q.wheel.spinVelocity = 0.2f;
  // The differential's output acceleration of side 1 drives the wheel.
  q.wheel.PreStep();
  q.wheel.CalcForces();
  q.wheel.CalcWheelAccelerations();
  EXPECT_EQ(q.wheel.spinAcceleration, diff.GetOutputAcceleration(1));
  q.wheel.spinAcceleration = -500;
  q.wheel.Integrate();
  EXPECT_TRUE(diff.IsWheelLocked(1));
  EXPECT_FALSE(diff.IsWheelLocked(0));
  EXPECT_EQ(q.wheel.spinVelocity, 0);
  EXPECT_FLOAT_EQ(q.wheel.GetRotationalVelocity(), -0.0001f);
  // While locked the wheel gets no acceleration.
  q.wheel.CalcWheelAccelerations();
  EXPECT_EQ(q.wheel.spinAcceleration, 0);
}

TEST(VWheel, RollingResistanceJackingAndDrag) {
  VSurfaceType mud;
  mud.viscosity = 0.5f;
  mud.rollingResistanceFactor = 3;
  struct Case {
    const VSurfaceType* surface;
    float spin;
    float wantRollingSign;
  };
  const Case cases[] = {{nullptr, 10, -1}, {nullptr, -10, 1}, {&mud, 10, -3}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.ground.surfaceType = c.surface;
    q.Load(QuarterCar::DefaultIni("anti_pitch=0.5\nroll_center\n{\nx=0\ny=0.2\n}\n", "rolling_coeff=0.02\n"));
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(0.5f, 0, 3);
    q.wheel.spinVelocity = c.spin;
    q.wheel.PreStep();
    q.wheel.CalcForces();
    const VWheel& w = q.wheel;
    EXPECT_NEAR(w.rollingTorque, c.wantRollingSign * 0.02f * w.load * 0.3f, 1e-2f);
    // Pitch jacking, negated in front of the centre of gravity (z 1.3 > 0).
    EXPECT_NEAR(w.jackPitch, -2 * 0.5f * w.Fx * (0 - w.contactCar.y) / 2.5f, 1e-2f);
    const DVector3& rc = q.suspension.GetRollCentre();
    EXPECT_NEAR(w.jackRoll, (rc.y - w.contactCar.y) * w.Fy / (rc.x - w.contactCar.x), 1e-2f);
    const DVector3 sf = q.suspension.GetWheelForce();
    EXPECT_NEAR(w.totalForce.y, -w.mass * 9.80665f + sf.y + w.load - w.jackPitch - w.jackRoll, 1e-1f);
    if (c.surface) {
      // Drag against the contact velocity, at most the tyre force or twice the load.
      EXPECT_LT(w.surfaceDrag.x, 0);
      EXPECT_LT(w.surfaceDrag.z, 0);
      EXPECT_NEAR(w.surfaceDrag.z / w.surfaceDrag.x, 3 / 0.5f, 1e-3f);
    } else {
      EXPECT_EQ(w.surfaceDrag.z, 0);
    }
  }
}

TEST(VWheel, GripOfCarWeatherAndSurface) {
  struct Case {
    float carGrip, rain, rainGrip, snow, snowGrip, want;
  };
  const Case cases[] = {{1, 0, 1, 0, 1, 1},
                        {0.8f, 0, 1, 0, 1, 0.8f},
                        {1, 1, 0.5f, 0, 1, 0.5f},
                        {1, 0.5f, 0.6f, 0, 1, 0.8f},
                        {1, 0, 1, 1, 0.5f, 0.5f},
                        {1, 1, 0.6f, 0, 0.3f, 0.6f},             // rain, with a snow factor in the settings
                        {1, 1, 0.5f, 0.5f, 0.4f, 0.5f * 0.7f}};  // each takes its share
  float reference = 0;
  for (const Case& c : cases) {
    QuarterCar q;
    q.ground.gripFactor = c.carGrip;
    q.ground.environment.rainAmount = c.rain;
    q.ground.environment.rainGripFactor = c.rainGrip;
    q.ground.environment.snowAmount = c.snow;
    q.ground.environment.snowGripFactor = c.snowGrip;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(1, 0, 10);
    q.wheel.spinVelocity = 10 / 0.3f * 1.05f;
    for (int i = 0; i < 50; i++) q.wheel.PreStep();
    q.wheel.CalcForces();
    if (reference == 0) reference = q.wheel.Fy;
    EXPECT_NEAR(q.wheel.Fy, reference * c.want, std::fabs(reference) * 1e-4f);
  }
}

TEST(VWheel, SteeringColumnTorque) {
  QuarterCar q;
  VSteer steer(&q.car);
  steer.ratio = 15;
  q.wheel.SetSteer(&steer);
  q.Load(QuarterCar::DefaultIni("caster_offset=0.02\nkingpin_offset=0.01\n"));
  q.PlaceAbove(-0.02f);
  q.ground.bodyVelocity = DVector3(1, 0, 20);
  q.wheel.spinVelocity = 20 / 0.3f;
  for (int i = 0; i < 50; i++) q.wheel.PreStep();
  q.wheel.CalcForces();
  const VWheel& w = q.wheel;
  EXPECT_NEAR(w.steeringTorque, (w.tire.mz + 0.02f * w.Fy + 0.01f * w.Fx) / 15, 1e-3f);
  EXPECT_NEAR(w.pneumaticTrail, w.tire.mz / w.Fy, 1e-5f);
  q.wheel.flags &= ~VWheel::STEERED;
  q.wheel.CalcForces();
  EXPECT_EQ(q.wheel.steeringTorque, 0);
}

// One wheel under a body corner dropped onto the road settles where the
// spring carries the corner and the tyre carries corner and wheel.
TEST(VWheel_QuarterCar, SettlesAtTheStaticLoad) {
  struct Case {
    bool implicit;
    int damperCorrect;
    float cornerMass;
  };
  const Case cases[] = {{true, 2, 300}, {false, 2, 300}, {true, 1, 250}, {true, 0, 400}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.ground.settings.suspImplicitIntegration = c.implicit;
    q.ground.settings.damperCorrectMethod = c.damperCorrect;
    q.cornerMass = c.cornerMass;
    q.bodyFree = true;
    q.Load(QuarterCar::DefaultIni());
    // A tyre without shifts: no lateral force at rest, so no roll jacking.
    ClearClassicShifts(q.wheel.tire);
    q.PlaceAbove(0.05f);  // dropped from 5 cm
    q.Steps(6000);
    const float g = 9.80665f;
    const float wantLoad = (c.cornerMass + 20) * g;
    // The implicit step balances the spring at the end of the step: a bias
    // of k dt² / m (0.2 %) of the spring force remains, a little more while
    // the reversal correction (method 1) acts near rest.
    EXPECT_NEAR(q.wheel.load, wantLoad, wantLoad * 0.005f) << c.implicit << c.damperCorrect;
    EXPECT_NEAR(q.suspension.GetRestLength() - q.suspension.GetLength(), c.cornerMass * g / 40000, 2e-4f);
    EXPECT_NEAR(-q.wheel.surfaceDistance, wantLoad / 200000, wantLoad * 0.005f / 200000);
    EXPECT_NEAR(q.wheel.verticalVelocity, 0, 1e-3f);
    EXPECT_NEAR(q.ground.bodyVelocity.y, 0, 1e-3f);
  }
}

// A braked wheel of a moving car stops and never turns backwards.
TEST(VWheel_QuarterCar, BrakedWheelStopsWithoutReversing) {
  QuarterCar q;
  q.bodyFree = true;
  q.moveAlong = true;
  q.Load(QuarterCar::DefaultIni());
  q.PlaceAbove(-0.015f);
  q.Steps(500);
  q.ground.bodyVelocity.z = 10;
  q.wheel.spinVelocity = 10 / 0.3f;
  q.ground.brakes = 1;
  float minSpin = 0;
  for (int i = 0; i < 8000; i++) {
    q.Step();
    minSpin = std::fmin(minSpin, q.wheel.spinVelocity);
    ASSERT_TRUE(std::isfinite(q.wheel.spinVelocity));
  }
  EXPECT_GE(minSpin, -0.0001f);
  EXPECT_LE(std::fabs(q.wheel.spinVelocity), 0.0001f);
  EXPECT_LE(std::fabs(q.wheel.GetRotationalVelocity()), 0.0001f);
  EXPECT_NEAR(q.ground.bodyVelocity.z, 0, 0.05f);
}

// Once loaded, a step allocates nothing, whatever path the switches choose.
TEST(VWheel, NoAllocationPerStep) {
  for (int variant = 0; variant < 3; variant++) {
    QuarterCar q;
    q.bodyFree = true;
    q.moveAlong = true;
    q.ground.settings.tustinTire = variant == 1;
    q.ground.settings.frictionCircleMethod = variant == 2 ? 3 : 0;
    q.ground.settings.applyFrictionCircle = variant == 0;
    q.Load(QuarterCar::DefaultIni("", variant == 2 ? "valdrin\n{\n}\nload_filter_frequency=20\n" : ""));
    q.PlaceAbove(-0.01f);
    q.ground.bodyVelocity = DVector3(1, 0, 10);
    q.Steps(50);
    const long before = testkit::Allocations();
    q.Steps(500);
    EXPECT_EQ(testkit::Allocations() - before, 0) << variant;
  }
}

TEST(VWheel, DetermineDampingFromTheStaticLoad) {
  // Two wheels, front at z 1.3 and rear at z -1.2 (wheelbase 2.5).
  QuarterCar front, rear;
  front.ground.settings.autoDamping = true;
  rear.ground.settings.autoDamping = true;
  front.Load(QuarterCar::DefaultIni());
  rear.Load(QuarterCar::DefaultIni("z=-1.2\n"));
  front.car.bodyMass = rear.car.bodyMass = 1000;
  VWheel* wheels[] = {&front.wheel, &rear.wheel};
  front.wheel.DetermineDamping(wheels, 2);
  rear.wheel.DetermineDamping(wheels, 2);
  const float W = 1000 * 9.80665f;
  EXPECT_NEAR(front.wheel.load, 0.5f * W * 1.2f / 2.5f, 0.01f);
  EXPECT_NEAR(rear.wheel.load, 0.5f * W * 1.3f / 2.5f, 0.01f);
  const VTireModel& t = front.wheel.tire;
  EXPECT_NEAR(front.wheel.dampingPredictLat, std::sqrt(1000 * 0.91f / std::fabs(t.latStiffness)), 1e-5f);
  EXPECT_NEAR(front.wheel.dampingPredictLong,
              std::sqrt(0.091f * 2 / (std::fabs(t.longStiffness) * 0.3f * 0.3f)), 1e-5f);
  // Every wheel at the centre of gravity: the wheelbase is 0.
  QuarterCar middle;
  middle.ground.settings.autoDamping = true;
  middle.Load(QuarterCar::DefaultIni("z=0\n"));
  ReportCapture rc;
  VWheel* one[] = {&middle.wheel};
  middle.wheel.DetermineDamping(one, 1);
  EXPECT_TRUE(rc.Warned("Wheelbase of 'Stand-in' is 0."));
  // Without the switch nothing changes.
  QuarterCar off;
  off.Load(QuarterCar::DefaultIni());
  VWheel* w1[] = {&off.wheel, &rear.wheel};
  off.wheel.DetermineDamping(w1, 2);
  EXPECT_FLOAT_EQ(off.wheel.dampingPredictLat, 0.5f);
}

// The slip-to-friction curve: from the car folder, inside the cars folder
// only; a missing file gives the single point (0, 1).
TEST(VWheel, SlipToFrictionCurve) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("slip.crv"), standin::CurveText({{0, 1}, {10, 0.5f}}));
  struct Case {
    std::string file;
    float wantAt5;  // grip multiplier at a slip speed of 5 m/s (velocity factor 1)
    bool warns;
  };
  const Case cases[] = {
      {"slip.crv", 0.75f, false}, {"missing.crv", 1, false}, {"../../../etc/passwd", 1, true}};
  for (const Case& c : cases) {
    QuarterCar q;
    q.car.SetFolder(dir.path().string());
    q.ground.settings.useSlip2fc = true;
    ReportCapture rc;
    q.Load(QuarterCar::DefaultIni("", "curves\n{\nslip2fc=" + c.file + "\n}\n"));
    EXPECT_EQ(rc.Warned("leaves the cars folder"), c.warns) << c.file;
    q.PlaceAbove(-0.01f);
    q.ground.bodyVelocity = DVector3(0, 0, 5);
    q.wheel.spinVelocity = 0;  // locked: slip speed 5 m/s
    q.wheel.PreStep();
    EXPECT_NEAR(q.wheel.slipSpeed, 5, 1e-4f);
    EXPECT_NEAR(q.wheel.gripMultiplier, c.wantAt5, 1e-4f) << c.file;
  }
}

// The combined-slip methods evaluate the tyre at the combined slip and
// scale the forces back by each slip's share.
TEST(VWheel, CombinedSlipMethods) {
  for (int method : {3, 4}) {
    QuarterCar q;
    q.ground.settings.frictionCircleMethod = method;
    q.Load(QuarterCar::DefaultIni(
        "", "tire_model\n{\nrelaxation_length_lat=0.01\nrelaxation_length_long=0.01\n}\n"));
    q.PlaceAbove(-0.02f);
    q.ground.bodyVelocity = DVector3(3, 0, 30);
    q.wheel.spinVelocity = 30 / 0.3f * 1.05f;
    q.wheel.PreStep();
    const VWheel& w = q.wheel;
    EXPECT_NEAR(w.latShare, w.tanSlipAngle / std::tan(0.1f), 1e-4f);
    EXPECT_NEAR(w.longShare, w.slipRatio / 0.1f, 1e-4f);
    EXPECT_NEAR(w.slipLength, std::sqrt(w.latShare * w.latShare + w.longShare * w.longShare), 1e-4f);
    if (method == 3) {
      // Evaluated at the optimal slips times the combined length.
      EXPECT_NEAR(w.tire.slipRatio, 0.1f * w.slipLength * 100, 1e-3f);
      EXPECT_NEAR(w.tire.slipAngle, -0.1f * w.slipLength * kDeg, 1e-3f);
    } else {
      EXPECT_NEAR(w.tire.slipRatio, w.slipRatio * 100, 1e-3f);
    }
    EXPECT_TRUE(std::isfinite(w.tire.fx) && std::isfinite(w.tire.fy));
    // No slip at all: evaluated at zero slip.
    q.ground.bodyVelocity = DVector3(0, 0, 30);
    q.wheel.spinVelocity = 30 / 0.3f;
    q.wheel.PreStep();
    EXPECT_NEAR(q.wheel.slipLength, 0, 1e-5f);
  }
}

// The spring-damper path and its trace: silent unless the trace is asked
// for, then a few lines per step for wheel 0.
TEST(VWheel, SpringDamperPathAndTrace) {
  for (bool trace : {false, true}) {
    QuarterCar q;
    q.ground.settings.tustinTire = true;
    q.ground.settings.traceWheel = trace;
    q.bodyFree = true;
    q.Load(QuarterCar::DefaultIni());
    q.PlaceAbove(0.01f);
    ReportCapture rc;
    q.Steps(300);
    EXPECT_TRUE(std::isfinite(q.wheel.verticalVelocity));
    EXPECT_TRUE(std::isfinite(q.suspension.GetLength()));
    if (trace) {
      EXPECT_EQ(rc.Debug().size(), 3u * 300);
    } else {
      EXPECT_TRUE(rc.Debug().empty());
    }
  }
}

// A network car: load only, no slip; its wheels only turn.
TEST(VWheel, NetworkCarOnlyTurns) {
  QuarterCar q;
  q.car.flags |= VCarContext::CAR_NETWORK;
  q.Load(QuarterCar::DefaultIni());
  q.PlaceAbove(-0.01f);
  q.ground.bodyVelocity = DVector3(2, 0, 10);
  q.wheel.spinVelocity = 10;
  q.wheel.PreStep();
  EXPECT_GT(q.wheel.load, 0);
  EXPECT_EQ(q.wheel.slipAngle, 0);
  q.wheel.spinAcceleration = 500;
  q.wheel.Integrate();
  EXPECT_EQ(q.wheel.spinVelocity, 10);
  EXPECT_NEAR(q.wheel.spinAngle, 0.01f, 1e-6f);
  // A car whose wheels are integrated elsewhere: nothing at all.
  q.car.flags = VWheel::CAR_NO_WHEEL_INTEGRATION;
  q.wheel.Integrate();
  EXPECT_NEAR(q.wheel.spinAngle, 0.01f, 1e-6f);
}

}  // namespace
