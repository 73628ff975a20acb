// The engine: its keys and curves, the torque model, the throttle path
// (gear maps, shift cut and blip, limiters, idle control, traction control),
// stalling and starting, the speed checks, the anti-stall clutch, jitter and
// rumble.
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>

#include <dynel/plut.h>
#include <engine/session/enginehelpers.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/carfiles.h"
#include "support/standincar.h"

namespace {

constexpr float kRpm = 60.0f / 6.283185307f;  // rad/s -> rpm

// Gives each test a fresh car and a temporary folder that serves as the car's folder, so curve
// files named in the ini text are found there. The helpers cover the common case of an engine
// without a driveline around it.
class VEngine_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    car.SetFolder(dir.path());
    // The starter countdown is set through a static call, so it does not belong to one car.
    // Zeroing it here keeps a starter used in one test from delaying the starter sound counted in
    // another.
    VEngine::SetStarterCountdown(0);
    testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
  }
  // One step of the engine alone (no driveline around it, the clutch open).
  void EngineStep(float throttle) {
    // CalcAccelerations leaves the engine's acceleration alone while the driveline is locked, so
    // the lock has to be cleared before each step or the engine's own torque would have no effect.
    car.driveline->ClearLocked();
    car.engine->SetThrottle(throttle);
    car.engine->CalcForces();
    car.engine->CalcAccelerations();
    car.engine->Integrate();
    car.simTime++;
  }
  // Loads the engine alone from "engine { lines }" and rest.
  void LoadEngine(const std::string& lines, const std::string& rest = "") {
    QInfo info(dir.file("car.ini").c_str(), QInfo::QUIET);
    // The rest goes after the closing brace of the engine block, so it can add top-level blocks
    // such as gearbox.
    const std::string text = "engine\n{\n" + lines + "}\n" + rest;
    info.ReadText(text.data(), text.size());
    car.engine->Load(&info, "engine");
  }
  // A plain engine: inertia 0.2, idle 1000, stall 500, start 700, the
  // sample torque curve. The keys of more come first, so they win.
  static std::string Plain(const std::string& more = "") {
    return more +
           "inertia\n{\n  engine=0.2\n}\nidle_rpm=1000\nstall_rpm=500\nstart_rpm=700\nbraking_coeff=0.6\n"
           "curve_torque=torque.crv\nmax_torque=1\nstart_stalled=0\n";
  }
  testkit::TempDir dir;
  standin::Car car;
};

TEST_F(VEngine_Test, TorqueCurveIsNormalisedIntoTheMaximumTorque) {
  // The peak lies on a value of the table (100 values over 0 .. 9900 rpm).
  testkit::WriteFile(dir.file("peak2.crv"),
                     standin::CurveText({{0, 0.5f}, {3000, 2.0f}, {6000, 1.0f}, {9900, 0}}));
  ReportCapture rc;
  // The curve peaks at 2.0, so that factor moves into the maximum torque (170 * 2 = 340) and the
  // table itself is scaled to a peak of 1. The product at any rpm stays what the file asked for:
  // at 1500 rpm, halfway between 0.5 and 2.0, it is 170 * 1.25 = 212.5.
  LoadEngine(Plain("curve_torque=peak2.crv\nmax_torque=170\n"));
  ASSERT_TRUE(car.engine->HasTorqueCurve());
  EXPECT_FLOAT_EQ(car.engine->GetMaxTorque(3000), 340);
  EXPECT_FLOAT_EQ(car.engine->GetMaxTorqueSetting(), 340);
  EXPECT_FLOAT_EQ(car.engine->GetTorqueTable()->GetMax(), 1);
  EXPECT_EQ(car.engine->GetTorqueTable()->GetCount(), 100);
  EXPECT_FLOAT_EQ(car.engine->GetPeakTorqueRPM(), 3000);
  EXPECT_NEAR(car.engine->GetMaxTorque(1500), 170 * 1.25f, 0.5f);
  EXPECT_FLOAT_EQ(car.engine->GetMaxTorque(9900), 0);
  EXPECT_FALSE(rc.Warned("needs to end at 0 torque"));
  // The level's torque factor scales it.
  car.engine->SetTorqueFactor(0.5f);
  EXPECT_FLOAT_EQ(car.engine->GetMaxTorque(3000), 170);
}

TEST_F(VEngine_Test, CurveProblemsAreReported) {
  // This curve stops at 200 instead of 0. That is only reported; the curve is still used, unlike
  // the other cases, which leave the engine without one.
  testkit::WriteFile(dir.file("open.crv"), standin::CurveText({{0, 100}, {5000, 200}}));
  struct Case {
    const char* key;
    const char* message;
    bool curve;
  } cases[] = {
      {"curve_torque=open.crv\n", "The torque curve needs to end at 0 torque (is now 200.00)", true},
      {"curve_torque=\n", "No torque curve (torque.crv?) present; you really should have one", false},
      {"curve_torque=missing.crv\n", "the curve missing.crv of engine.curve_torque holds no points", false},
      // Curve files stay inside the installation's cars folder.
      {"curve_torque=../../../etc/passwd\n",
       "the curve file '../../../etc/passwd' of engine.curve_torque leaves the cars folder", false},
      {"curve_torque=/etc/passwd\n", "the curve file '/etc/passwd' of engine.curve_torque leaves", false},
  };
  for (const Case& c : cases) {
    ReportCapture rc;
    LoadEngine(Plain(c.key));
    EXPECT_TRUE(rc.Reported(c.message)) << c.key << rc.All();
    EXPECT_EQ(car.engine->HasTorqueCurve(), c.curve) << c.key;
    if (!c.curve) {
      // Without a curve GetMaxTorque still gives a usable torque, 100 at 2500 rpm with the
      // max_torque of 1 from Plain, so the car can be driven after a bad file.
      EXPECT_FLOAT_EQ(car.engine->GetMaxTorque(2500), 100) << c.key;
    }
  }
}

TEST_F(VEngine_Test, BrakingTorque) {
  ReportCapture quiet;
  LoadEngine(Plain("braking_coeff=0.6\nbraking_offset=12\n"));
  // Braking torque is negative and grows with revolutions per second: 3000 rpm is 50 per second,
  // so 0.6 * 50 + 12 gives -42. At rest only the offset of 12 remains.
  EXPECT_FLOAT_EQ(car.engine->GetBrakingTorque(3000), -(0.6f * 50 + 12));
  EXPECT_FLOAT_EQ(car.engine->GetBrakingTorque(0), -12);
  testkit::WriteFile(dir.file("braking.crv"), standin::CurveText({{0, 10}, {6000, 70}}));
  LoadEngine(Plain("braking_torque_curve=braking.crv\n"));
  // The curve holds positive values and the result is negated: 3000 rpm lies halfway between 10
  // and 70, hence -40. The curve replaces the coefficient and is not added to it, since the 0.6
  // from Plain would otherwise contribute another -30.
  EXPECT_NEAR(car.engine->GetBrakingTorque(3000), -40, 0.01f);
}

TEST_F(VEngine_Test, IdleThrottleHoldsTheIdleSpeed) {
  ReportCapture quiet;
  LoadEngine(Plain());
  const float tmax = car.engine->GetMaxTorque(1000), tb = car.engine->GetBrakingTorque(1000);
  // At throttle t the torque is t * tmax + (1 - t) * tb, and this c is where that sum is zero.
  // With tb = -10 (0.6 * 1000 / 60) and a tmax of, say, 90, c would be 10 / 100 = 0.1.
  const float c = -tb / (tmax - tb);
  EXPECT_FLOAT_EQ(car.engine->GetIdleThrottleValue(), c);
  car.engine->SetThrottle(0);
  EXPECT_FLOAT_EQ(car.throttle, c);
  car.engine->SetRPM(1000);
  car.engine->CalcForces();
  // With the pedal released at exactly the idle speed, drive and braking cancel, so the engine
  // neither gains nor loses speed.
  EXPECT_NEAR(car.engine->GetTorque(), 0, 1e-3);
  // A free engine let go above or below its idle speed settles there: the
  // idle throttle follows the rpm (more below the idle, less above it).
  for (const float start : {1200.0f, 1050.0f, 950.0f, 700.0f}) {
    car.engine->SetRPM(start);
    // Every start value lies above the stall speed of 500, so the engine can recover by throttle
    // alone. The long run leaves time to settle, as the correcting torque shrinks when the rpm
    // nears the idle speed.
    for (int i = 0; i < 15000; i++) EngineStep(0);
    EXPECT_FALSE(car.engine->IsStalled()) << start;
    EXPECT_NEAR(car.engine->GetRPM(), 1000, 10) << start;
  }
  car.engine->SetRPM(900);
  car.engine->SetThrottle(0);
  EXPECT_GT(car.throttle, c) << "below the idle it opens";
  car.engine->SetRPM(1100);
  car.engine->SetThrottle(0);
  EXPECT_LT(car.throttle, c) << "above it it closes";
}

TEST_F(VEngine_Test, ZeroBrakingAtIdleWarns) {
  ReportCapture rc;
  // With no braking there is nothing for the idle throttle to balance: c = 0 / tmax = 0. The
  // engine reports this, because a throttle of 0 can't hold a speed against any other load.
  LoadEngine(Plain("braking_coeff=0\n"));
  EXPECT_TRUE(rc.Warned("VEngine: engine braking torque at rpm=1000 is 0; that's not realistic"));
  EXPECT_EQ(car.engine->GetIdleThrottleValue(), 0);
}

TEST_F(VEngine_Test, ThrottlePath) {
  ReportCapture quiet;
  // The engine_map of gear1 lands in GetGearMap(1), the slot that the cases below select as
  // reverse. First gear, index 2, keeps its default map.
  LoadEngine(Plain(), "gearbox\n{\n  gear1\n  {\n    engine_map=0\n  }\n}\n");
  const float idle = car.engine->GetIdleThrottleValue();
  EXPECT_FLOAT_EQ(car.engine->GetGearMap(1), 0);
  // The pedal works on the range above the idle throttle: out = idle + (1 - idle) * mapped pedal,
  // so a released pedal still idles and a full one gives exactly 1. A pedal of 0.5 stays 0.5 on
  // the linear map and becomes 0.5 cubed, 0.125, on the cubic one. A shift cut falls back to the
  // idle throttle rather than to 0, and a blip uses car.blipThrottle whatever the pedal says.
  struct Case {
    const char* what;
    int gear;
    uint32_t flags;
    float in, out;
  } cases[] = {
      {"neutral, linear", 0, 0, 0.5f, idle + (1 - idle) * 0.5f},
      {"reverse, map 0 linear", 1, 0, 0.5f, idle + (1 - idle) * 0.5f},
      {"first gear, map 1 cubic", 2, 0, 0.5f, idle + (1 - idle) * 0.125f},
      {"full", 3, 0, 1, 1},
      {"shift cut", 3, VEngine::SHIFT_CUT, 1, idle},
      {"shift blip", 3, VEngine::SHIFT_BLIP, 0, 0.4f},
  };
  car.blipThrottle = 0.4f;
  for (const Case& c : cases) {
    car.gearbox->SetGear(c.gear);
    // Both shift flags are cleared first so that the cut of one case can't carry over into the
    // blip case after it.
    car.engine->ClearFlags(VEngine::SHIFT_CUT | VEngine::SHIFT_BLIP);
    car.engine->SetFlags(c.flags);
    car.engine->SetThrottle(c.in);
    EXPECT_FLOAT_EQ(car.throttle, c.out) << c.what;
    EXPECT_FLOAT_EQ(car.engine->GetEffectiveThrottle(), c.out) << c.what;
  }
  // The second argument runs opposite to the gear map's number: linearity 0 gives the cube, while
  // map 0 is the linear one.
  EXPECT_FLOAT_EQ(ApplyLinearity(0.5f, 0), 0.125f);
}

TEST_F(VEngine_Test, IdleControlOpensTheThrottleBelowItsTarget) {
  ReportCapture quiet;
  LoadEngine(Plain("idle_method=1\nidle_throttle=0.05\n"));
  const float tmax = car.engine->GetMaxTorque(1000), tb = car.engine->GetBrakingTorque(1000);
  const float c = -tb / (tmax - tb);
  EXPECT_FLOAT_EQ(car.engine->GetIdleThrottleValue(), 0.05f);
  // The target uses the stall rpm as read.
  EXPECT_FLOAT_EQ(car.engine->GetIdleControlTarget(), (1000 - c * 500) / (1 - c));
  const float target = car.engine->GetIdleControlTarget();
  car.engine->SetRPM(600);
  car.engine->SetThrottle(0);
  // At 600 rpm the engine is 100 above the stall speed, so the line is still close to full
  // throttle: about 0.82 for a target of 1056.
  EXPECT_FLOAT_EQ(car.throttle, 1 - (600 - 500) / (target - 500));
  car.engine->SetRPM(target + 10);
  car.engine->SetThrottle(0);
  // Above the target the line no longer applies and the configured idle_throttle takes over.
  EXPECT_FLOAT_EQ(car.throttle, 0.05f);
}

TEST_F(VEngine_Test, SpeedChecks) {
  // The expected order is stall below idle and stall below start. A stall speed of 950 is too
  // close to the idle of 1000 and becomes 900. One of 1200 is above the idle, is corrected for
  // that, and then fails the closeness check too, hence two warnings but the same 900. A start
  // speed below the stall speed warns and leaves the stall speed at 500.
  struct Case {
    const char* lines;
    float stall;
    int warnings;
  } cases[] = {{"idle_rpm=1000\nstall_rpm=950\nstart_rpm=1100\n", 900, 1},
               {"idle_rpm=1000\nstall_rpm=1200\nstart_rpm=1100\n", 900, 2},
               {"idle_rpm=1000\nstall_rpm=500\nstart_rpm=400\n", 500, 1},
               {"idle_rpm=1000\nstall_rpm=500\nstart_rpm=700\n", 500, 0}};
  for (const Case& c : cases) {
    ReportCapture rc;
    LoadEngine(std::string("inertia\n{\n  engine=0.2\n}\ncurve_torque=torque.crv\nbraking_coeff=0.5\n") +
               c.lines);
    EXPECT_FLOAT_EQ(car.engine->GetStallRPM(), c.stall) << c.lines;
    EXPECT_EQ(rc.Count("[standin] Stall RPM"), c.warnings) << c.lines << rc.All();
  }
  ReportCapture rc;
  LoadEngine(
      "inertia\n{\n  "
      "engine=0.2\n}\ncurve_torque=torque.crv\nbraking_coeff=0.5\nidle_rpm=1000\nstall_rpm=1200\n");
  EXPECT_TRUE(rc.Warned("so car will stall all the time; correcting stall_rpm"));
  EXPECT_TRUE(rc.Warned("too close to idle RPM (1000.0), bad for idle throttling. Correcting to 900.0"));
}

TEST_F(VEngine_Test, InertiaOfZeroIsCorrected) {
  ReportCapture rc;
  LoadEngine("curve_torque=torque.crv\nbraking_coeff=0.5\nstart_stalled=0\n");
  EXPECT_TRUE(rc.Warned("[standin] engine inertia engine.inertia.engine=0 is too small; using 0.1"));
  // Acceleration is torque divided by inertia, so an inertia of 0 would make the rotational
  // velocity infinite or NaN in the first step. The loop below drives the engine at full throttle
  // to show that it stays finite.
  EXPECT_FLOAT_EQ(car.engine->GetInertia(), VEngine::FALLBACK_INERTIA);
  // Written directly, so the torque does not pass through the gear maps and limiters of
  // SetThrottle.
  car.throttle = 1;
  for (int i = 0; i < 100; i++) {
    car.engine->CalcForces();
    car.engine->CalcAccelerations();
    car.engine->Integrate();
    ASSERT_TRUE(std::isfinite(car.engine->GetRotationalVelocity()));
  }
}

TEST_F(VEngine_Test, CylinderCountIsChecked) {
  // Zero is replaced by a default of 4, and a huge count is cut to the maximum, which bounds the
  // work done per cylinder. A null message marks the value that is kept as it is.
  struct Case {
    int in, out;
    const char* message;
  } cases[] = {
      {0, 4,
       "Car engine needs at least 1 cylinder (engine.cylinders in car.ini); was set to 0, corrected to 4"},
      {6, 6, nullptr},
      {1000000, VEngine::MAX_CYLINDERS, "engine.cylinders=1000000; at most 64 are simulated"}};
  for (const Case& c : cases) {
    ReportCapture rc;
    LoadEngine(Plain("cylinders=" + std::to_string(c.in) + "\n"));
    EXPECT_EQ(car.engine->GetCylinders(), c.out);
    if (c.message) {
      EXPECT_TRUE(rc.Warned(c.message)) << rc.All();
    }
  }
}

TEST_F(VEngine_Test, StalledEngineNeedsTheStarter) {
  ReportCapture quiet;
  LoadEngine(Plain("start_stalled=1\nstarter_torque=80\n"));
  ASSERT_TRUE(car.engine->IsStalled());
  EXPECT_EQ(car.engine->GetRPM(), 0);
  car.throttle = 1;
  car.engine->CalcForces();
  // A stalled engine produces no drive even at full throttle; only the braking torque is left.
  EXPECT_FLOAT_EQ(car.engine->GetTorque(), car.engine->GetBrakingTorque(0));
  for (int i = 0; i < 100; i++) EngineStep(1);
  EXPECT_TRUE(car.engine->IsStalled());
  EXPECT_EQ(car.engine->GetRPM(), 0);
  EXPECT_EQ(car.soundPlays[VCarContext::SOUND_STARTER], 0);

  // Holding the starter turns the engine until it runs; the sound plays at
  // most once per 1000 steps.
  car.controls.Set(VControlSource::STARTER, 1);
  car.engine->CalcForces();
  // The starter's torque is added to the braking torque, so a starter weaker than the braking
  // could not turn the engine.
  EXPECT_FLOAT_EQ(car.engine->GetTorque(), car.engine->GetBrakingTorque(0) + 80);
  int steps = 0;
  // The cap on the steps makes a starter that never succeeds fail the checks below instead of
  // hanging the test.
  while (car.engine->IsStalled() && steps < 5000) {
    EngineStep(0);
    steps++;
  }
  EXPECT_FALSE(car.engine->IsStalled());
  EXPECT_GE(car.engine->GetRPM(), 700);
  const int plays = car.soundPlays[VCarContext::SOUND_STARTER];
  // One play at the start and another for each further 1000 steps: 2300 steps would give 1 + 2 =
  // 3.
  EXPECT_EQ(plays, 1 + (steps) / 1000) << steps;
}

TEST_F(VEngine_Test, RunningEngineStallsBelowItsStallSpeed) {
  ReportCapture quiet;
  LoadEngine(Plain());
  car.engine->SetRPM(400);
  // The stall check is part of Integrate; setting the rpm below 500 does not stall the engine by
  // itself.
  car.engine->Integrate();
  EXPECT_TRUE(car.engine->IsStalled());
  LoadEngine(Plain("enable_stall=0\n"));
  car.engine->SetRPM(400);
  car.engine->Integrate();
  EXPECT_FALSE(car.engine->IsStalled());
  // With stalling disabled the rpm is raised to the stall speed instead, so 400 becomes 500 and
  // the engine keeps running.
  EXPECT_NEAR(car.engine->GetRPM(), 500, 0.01f);
}

TEST_F(VEngine_Test, RevLimiterCutsTheThrottleForItsTime) {
  ReportCapture quiet;
  LoadEngine(Plain("max_rpm=5000\nrev_limiter_time=50\n"));
  car.engine->SetRPM(5100);
  // Integrate sees 5100 rpm over the 5000 limit and starts the countdown; each later Integrate
  // takes one off it.
  car.engine->Integrate();
  EXPECT_EQ(car.engine->GetLimiterCountdown(), 50);
  int cut = 0;
  for (int i = 0; i < 60; i++) {
    // Holding the rpm under the limit keeps the countdown from being restarted. Of the 60 passes,
    // 50 then see a throttle of 0 and the last 10 see full throttle. The limiter cuts to 0, not to
    // the idle throttle as a shift cut does.
    car.engine->SetRPM(4000);
    car.engine->SetThrottle(1);
    if (car.throttle == 0) cut++;
    car.engine->Integrate();
  }
  EXPECT_EQ(cut, 50);
  EXPECT_EQ(car.throttle, 1);
}

TEST_F(VEngine_Test, SpeedLimiter) {
  ReportCapture quiet;
  LoadEngine(Plain("speedlimiter\n{\n  velocity=20\n  time=10\n}\nmin_warn_rpm=3000\nmax_warn_rpm=5000\n"));
  // The control toggles it once per press.
  car.controls.Set(VControlSource::SPEEDLIMITER, 1);
  car.engine->UpdateSpeedLimiterControl();
  // The control is still held, so this second call must not toggle the limiter back off. The
  // counters below confirm that the side effects happened once as well.
  car.engine->UpdateSpeedLimiterControl();
  EXPECT_TRUE(car.engine->GetFlags() & VEngine::SPEED_LIMITER);
  EXPECT_EQ(car.commandFiles, 1);
  EXPECT_EQ(car.consoleLines, 1);
  EXPECT_EQ(car.controls.waitCalls, 1);
  // Over the speed it cuts the throttle.
  car.speed = 25;
  car.engine->SetRPM(3000);
  car.engine->Integrate();
  // The speed limiter shares the rev limiter's countdown, loaded here with its own time of 10.
  EXPECT_EQ(car.engine->GetLimiterCountdown(), 10);
  // The warning blinks every 128 ms.
  car.simTime = 0x80;
  // The blink follows bit 0x80 of simTime: set at 128, clear at 256. The rpm sits at the bottom of
  // the warning range, where the range alone would give 0, so the 1 comes from the limiter.
  EXPECT_EQ(car.engine->GetNormalizedRPMWarning(), 1);
  car.simTime = 0x100;
  EXPECT_EQ(car.engine->GetNormalizedRPMWarning(), 0);
  // Off again on the next press.
  car.controls.Set(VControlSource::SPEEDLIMITER, 0);
  // No engine update runs between release and press, so it is the controls that notice the
  // release; the engine only asks them to wait for it, which waitCalls counts.
  car.controls.Set(VControlSource::SPEEDLIMITER, 1);
  car.engine->UpdateSpeedLimiterControl();
  EXPECT_FALSE(car.engine->GetFlags() & VEngine::SPEED_LIMITER);
  EXPECT_EQ(car.consoleLines, 2);
  // A computer-driven car ignores the control.
  car.flags |= VCarContext::CAR_AI;
  car.controls.Set(VControlSource::SPEEDLIMITER, 0);
  car.controls.Set(VControlSource::SPEEDLIMITER, 1);
  car.engine->UpdateSpeedLimiterControl();
  EXPECT_FALSE(car.engine->GetFlags() & VEngine::SPEED_LIMITER);
}

TEST_F(VEngine_Test, RPMWarningRange) {
  ReportCapture rc;
  LoadEngine(Plain("max_rpm=8000\n"));  // 5600 .. 7200
  // Without warning keys the range is 70 to 90 percent of max_rpm. The value rises linearly across
  // it and is clamped at both ends: 6400 gives (6400 - 5600) / 1600 = 0.5.
  struct Case {
    float rpm, value;
  } cases[] = {{5000, 0}, {5600, 0}, {6400, 0.5f}, {7200, 1}, {7500, 1}};
  for (const Case& c : cases) {
    car.engine->SetRPM(c.rpm);
    EXPECT_NEAR(car.engine->GetNormalizedRPMWarning(), c.value, 1e-4) << c.rpm;
  }
  // A range of 0.05 rpm is too small to divide by, so the result is fixed at 1. The value is read
  // again and again while driving, which is why the warning must come only once in two calls.
  LoadEngine(Plain("min_warn_rpm=5000\nmax_warn_rpm=5000.05\n"));
  rc.Clear();
  EXPECT_EQ(car.engine->GetNormalizedRPMWarning(), 1);
  EXPECT_EQ(car.engine->GetNormalizedRPMWarning(), 1);
  EXPECT_EQ(rc.Count("warn rpm range is too small"), 1);
}

TEST_F(VEngine_Test, TractionControlCutsTheThrottleWhileTheDrivenWheelsSpin) {
  ReportCapture quiet;
  ASSERT_TRUE(
      car.LoadText(standin::SampleCarIni(), dir.path(),
                   "traction_control\n{\n  enable=1\n  max_velocity_ratio=1.2\n  min_velocity_ratio=1.05\n"
                   "  min_velocity=2\n}\n"));
  ASSERT_TRUE(car.engine->GetFlags() & VEngine::TRACTION_CONTROL);
  car.speed = 10;
  for (int i = 0; i < 2; i++) car.wheels[i].SetRotationalVelocity(30);
  // The ratio is rear to front wheel speed, with the front at 30, and the order of the steps
  // matters because the control remembers its state. 33 gives 1.1, under the 1.2 that switches it
  // on; 37 gives 1.23 and does. Back at 33 it stays on, since 1.1 is still above the 1.05 that
  // releases it; 31 gives 1.03 and does. 35, at 1.17, then lies between the two limits and leaves
  // it off.
  struct Case {
    float rear;
    bool active;
  } steps[] = {{33, false}, {37, true}, {33, true}, {31, false}, {35, false}};
  for (const auto& s : steps) {
    for (int i = 2; i < 4; i++) car.wheels[i].SetRotationalVelocity(s.rear);
    car.engine->SetThrottle(1);
    EXPECT_EQ(car.engine->IsTractionControlActive(), s.active) << s.rear;
    EXPECT_EQ(car.throttle, s.active ? 0 : 1) << s.rear;
  }
  // Below its minimum speed it does nothing.
  car.speed = 1;
  // The wheels spin at twice the front speed, far over the limit, so only the car speed of 1,
  // under min_velocity=2, keeps the control off.
  for (int i = 2; i < 4; i++) car.wheels[i].SetRotationalVelocity(60);
  car.engine->SetThrottle(1);
  EXPECT_FALSE(car.engine->IsTractionControlActive());
}

TEST_F(VEngine_Test, AntiStallClutch) {
  ReportCapture quiet;
  ASSERT_TRUE(car.LoadText(standin::SampleCarIni(), dir.path(), "engine\n{\n  autoclutch=1\n}\n"));
  car.gearbox->SetGear(2);
  // No autoclutch_rpm: the target is idle + (peak - idle) * throttle.
  car.throttle = 0.5f;
  car.engine->SetRPM(1500);
  car.engine->Integrate();
  // Idle is 900 and peak torque lies at 4000 in the sample car, so half throttle gives 2450 rpm.
  const float target = 900 + (4000 - 900) * 0.5f;
  EXPECT_FLOAT_EQ(car.engine->GetAutoClutchRPM(), target);
  EXPECT_TRUE(car.driveline->IsAutomaticClutch());
  // The pedal goes from 0 at the target to 1 at the idle speed: near 1500 rpm it is about 950 /
  // 1550 = 0.61. It reads the rpm back because Integrate may have moved it from the 1500 set
  // above.
  EXPECT_NEAR(car.driveline->GetClutchPedal(), (target - car.engine->GetRPM()) / (target - 900), 1e-3);
  // A driver pressing harder takes over.
  car.clutch = 1;
  car.engine->Integrate();
  EXPECT_FALSE(car.driveline->IsAutomaticClutch());
  car.clutch = 0;
  car.throttle = 0;
  car.engine->SetRPM(3000);
  // At zero throttle the target drops to the idle speed of 900, and an engine at 3000 needs no
  // help against stalling.
  car.engine->Integrate();
  EXPECT_FALSE(car.driveline->IsAutomaticClutch());
}

TEST_F(VEngine_Test, NoFuelNoDrive) {
  ReportCapture quiet;
  LoadEngine(Plain());
  car.engine->SetRPM(3000);
  car.throttle = 1;
  car.hasFuel = false;
  car.engine->CalcForces();
  // Without fuel full throttle adds nothing, so only -0.6 * 50 = -30 remains.
  EXPECT_FLOAT_EQ(car.engine->GetTorque(), car.engine->GetBrakingTorque(3000));
}

TEST_F(VEngine_Test, JitterRestartsTheShaker) {
  ReportCapture quiet;
  LoadEngine(
      Plain("jitter\n{\n  amplitude=0.5\n  time_min=100\n  time_var=50\n  frequency_min=20\n"
            "  frequency_var=10\n}\n"));
  car.engine->SetRPM(2000);
  car.engine->StartJitter();
  const PShaker& s = car.engine->GetShaker();
  EXPECT_EQ(s.time, 0);
  // The values are drawn at random, so only their ranges can be checked. The duration is time_min
  // plus up to time_var, converted from milliseconds to seconds: 0.1 up to 0.15. The frequency is
  // 20 plus up to 10.
  EXPECT_GE(s.amplitude, 250 * 0.5f);
  EXPECT_LT(s.amplitude, 500 * 0.5f);
  EXPECT_GE(s.duration, 0.1f);
  EXPECT_LT(s.duration, 0.15f);
  EXPECT_GE(s.frequency, 20);
  EXPECT_LT(s.frequency, 30);
  // It advances by 10 ms on every 16th step.
  car.steps = 16;
  car.engine->Integrate();
  EXPECT_FLOAT_EQ(car.engine->GetShaker().time, 0.01f);
  car.steps = 17;
  car.engine->Integrate();
  EXPECT_FLOAT_EQ(car.engine->GetShaker().time, 0.01f);
  // Without an amplitude nothing restarts.
  LoadEngine(Plain());
  car.engine->StartJitter();
  // A restart sets the time to 0, as seen above, so any other value shows that StartJitter left
  // the shaker alone.
  EXPECT_NE(car.engine->GetShaker().time, 0);
}

TEST_F(VEngine_Test, RumbleShakesTheBody) {
  ReportCapture quiet;
  LoadEngine(Plain("cylinders=4\ncylinder_angle=90\nrumble_amplitude=100\nrumble_maxrpm=5000\n"));
  car.engine->SetRPM(1000);
  float sum = 0;
  for (int i = 0; i < 100; i++) {
    // Cleared on each pass so that the bound below applies to the force of a single step and not
    // to a running total.
    car.bodyForce = DVector3();
    car.engine->CalcForces();
    car.engine->Integrate();
    sum += std::fabs(car.bodyForce.x) + std::fabs(car.bodyForce.y);
    // The rumble fades linearly with rpm: 100 * (1 - 1000 / 5000) = 80. The 0.7072 is the sine of
    // 45 degrees, half the cylinder angle of 90, rounded up.
    EXPECT_LE(std::fabs(car.bodyForce.y), 2 * 80 * 0.7072f + 0.01f);
  }
  // The bound above would also hold if there were no force at all, so the sum proves that the body
  // was shaken.
  EXPECT_GT(sum, 0);
  // Above rumble_maxrpm the fade would turn negative; the rumble has to stop there instead.
  car.engine->SetRPM(6000);
  car.bodyForce = DVector3();
  car.engine->CalcForces();
  EXPECT_EQ(car.bodyForce.y, 0);
}

TEST_F(VEngine_Test, ClutchSlipDrivesTheUnlockedEngine) {
  ReportCapture quiet;
  ASSERT_TRUE(car.LoadText(standin::SampleCarIni(), dir.path()));
  car.gearbox->SetGear(2);
  car.driveline->ClearLocked();
  car.engine->SetRPM(3000);
  car.driveline->SetClutchApplication(0.5f);
  // The driveline goes first because the engine's acceleration uses the clutch torque it works out
  // here. The 0.15 below is the sample car's engine inertia.
  car.driveline->CalcForces();
  car.engine->CalcForces();
  car.engine->CalcAccelerations();
  EXPECT_FLOAT_EQ(car.engine->GetRotationalAcceleration(),
                  (car.engine->GetTorque() - car.driveline->GetAppliedClutchTorque()) / 0.15f);
  // Locked: the driveline drives it.
  car.driveline->SetLocked(true);
  car.engine->SetRotationalAcceleration(7);
  car.engine->CalcAccelerations();
  // While locked, engine and driveline turn as one, so CalcAccelerations must keep the value it
  // was given.
  EXPECT_EQ(car.engine->GetRotationalAcceleration(), 7);
}

TEST_F(VEngine_Test, TableStepsOutOfRangeAreRefused) {
  // 1 << 30 is 1073741824 steps, which would make an enormous table. Values outside 2..10000 fall
  // back to 100 before the table is built.
  car.settings.engineLutSteps = 1 << 30;
  ReportCapture rc;
  LoadEngine(Plain());
  EXPECT_TRUE(rc.Warned("dbg_car.engine_lut_steps=1073741824 not in 2..10000; using 100"));
  EXPECT_EQ(car.engine->GetTorqueTable()->GetCount(), 100);
}

}  // namespace
