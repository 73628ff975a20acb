// Closed-form checks on small assemblies: an engine at full throttle driving
// a known inertia through one gear follows the exponential speed curve of
// its falling torque line; a driveline without friction keeps its energy,
// which changes only by the work of outside torques; a suspension under a
// step load follows the damped oscillator.
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>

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

constexpr double kTwoPi = 6.283185307179586;

class ClosedForm : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
    // 400 N·m at rest falling to 0 at 8000 rpm: T = T0 - c w.
    testkit::WriteFile(dir.file("line.crv"), standin::CurveText({{0, 400}, {8000, 0}}));
  }
  // The stand-in car with overlay keys, wheels in the air.
  void Load(const std::string& overlay) {
    ReportCapture quiet;
    ASSERT_TRUE(car.LoadText(standin::SampleCarIni(), dir.path(), overlay));
  }
  // Engine, gearbox and wheels turning as one at engine speed w (rad/s).
  void Spin(float w, float spreadOfWheels = 0) {
    const float R = car.engine->GetCumulativeRatio();
    car.engine->SetRotationalVelocity(w);
    for (int i = 2; i < 4; i++) {
      const float s = w / R + (i == 2 ? -spreadOfWheels : spreadOfWheels);
      car.wheels[i].spinVelocity = s;
      car.wheels[i].SetRotationalVelocity(s);
    }
    car.driveline->UpdateGearBoxVelocity();
    car.driveline->SetLocked(true);
  }
  // Kinetic energy of the tree (J): engine and gear at engine speed, the
  // differential at its input speed, the wheels.
  double Energy() const {
    const double we = car.engine->GetRotationalVelocity();
    const double w0 = car.wheels[2].GetRotationalVelocity(), w1 = car.wheels[3].GetRotationalVelocity();
    const double wd = (w0 + w1) * 0.5 * car.differentials[0]->GetRatio();
    return 0.5 * ((car.engine->GetInertia() + car.gearbox->GetInertia()) * we * we +
                  car.differentials[0]->GetInertia() * wd * wd + car.wheels[2].GetInertia() * w0 * w0 +
                  car.wheels[3].GetInertia() * w1 * w1);
  }
  testkit::TempDir dir;
  standin::Car car;
};

TEST_F(ClosedForm, FullThrottleThroughOneGearIntoAKnownInertia) {
  Load("engine\n{\n  curve_torque=line.crv\n  max_rpm=100000\n}\nclutch\n{\n  max_torque=1000\n}\n");
  car.gearbox->SetGear(2);  // first gear: 3.5 x 3.9
  const double R = 3.5 * 3.9, Rd = 3.9;
  ASSERT_NEAR(car.engine->GetCumulativeRatio(), R, 1e-5);
  // Everything that turns, seen at the wheels: engine and gear at the total
  // reduction, the differential at the final drive, the two wheels.
  const double J = (0.15 + 0.02) * R * R + 0.05 * Rd * Rd + 2 * 1.2;
  const double T0 = 400, c = T0 / (8000 / 60.0 * kTwoPi);
  const double wInf = T0 / c, tau = J / (R * R * c);
  const double w0 = 1000 / 60.0 * kTwoPi;
  Spin(float(w0));
  car.throttleInput = 1;
  int step = 0;
  for (double t : {0.1, 0.25, 0.5, 1.0, 2.0}) {
    for (; step < int(t * 1000 + 0.5); step++) car.Step();
    const double expected = wInf + (w0 - wInf) * std::exp(-t / tau);
    const double got = car.engine->GetRotationalVelocity();
    EXPECT_NEAR(got, expected, expected * 0.003) << "t=" << t;
    EXPECT_TRUE(car.driveline->IsLocked()) << "t=" << t;
    // The wheels follow at the engine's speed over the total reduction.
    EXPECT_NEAR(car.wheels[2].GetRotationalVelocity() * R, got, got * 1e-3) << "t=" << t;
  }
}

TEST_F(ClosedForm, FreeRollingDrivelineKeepsItsEnergy) {
  // No torque curve (100 N·m at full throttle, nothing at 0), no engine
  // braking, no friction anywhere, the wheels in the air.
  Load(
      "engine\n{\n  curve_torque=\n  braking_coeff=0\n  braking_offset=0\n  stall_rpm=0\n  start_rpm=0\n"
      "  enable_stall=0\n}\n");
  car.gearbox->SetGear(4);
  Spin(300, 5);  // the two wheels at different speeds through the free differential
  const double e0 = Energy();
  const float w2 = car.wheels[2].GetRotationalVelocity();
  for (int i = 0; i < 10000; i++) car.Step();
  EXPECT_NEAR(Energy(), e0, e0 * 1e-6);
  EXPECT_FLOAT_EQ(car.wheels[2].GetRotationalVelocity(), w2);
  EXPECT_TRUE(car.driveline->IsLocked());
}

TEST_F(ClosedForm, OutsideTorquesChangeTheEnergyByTheirWork) {
  Load(
      "engine\n{\n  curve_torque=\n  braking_coeff=0\n  braking_offset=0\n  stall_rpm=0\n  start_rpm=0\n"
      "  enable_stall=0\n}\n");
  car.gearbox->SetGear(4);
  Spin(300, 5);
  const double e0 = Energy();
  double work = 0;
  // Equal and opposite torques on the two driven wheels (the road pushing
  // one, holding the other): the carrier stays, the wheels part.
  const float torque = 20;
  for (int i = 0; i < 2000; i++) {
    car.driveline->SetInput(0, 0);
    car.engine->SetThrottle(0);
    car.engine->CalcForces();
    car.wheels[2].tractionTorque = torque;
    car.wheels[3].tractionTorque = -torque;
    const double a0 = car.wheels[2].GetRotationalVelocity(), a1 = car.wheels[3].GetRotationalVelocity();
    car.driveline->CalcForces();
    car.driveline->CalcAccelerations();
    car.wheels[2].Integrate();
    car.wheels[3].Integrate();
    car.driveline->Integrate();
    car.driveline->UpdateGearBoxVelocity();
    const double b0 = car.wheels[2].GetRotationalVelocity(), b1 = car.wheels[3].GetRotationalVelocity();
    work += torque * (a0 + b0) * 0.5 * 0.001 - torque * (a1 + b1) * 0.5 * 0.001;
  }
  EXPECT_GT(work, 100);
  EXPECT_NEAR(Energy() - e0, work, work * 1e-3);
  EXPECT_NEAR(car.wheels[2].GetRotationalVelocity() - car.wheels[3].GetRotationalVelocity(),
              -10 + 2 * torque / 1.2f * 2.0f, 1e-2);
}

TEST_F(ClosedForm, SuspensionStepResponseIsTheDampedOscillator) {
  car.settings.simpleSuspLiveRateSlope = false;
  VSuspension s(&car);
  const std::string text =
      "susp0\n{\n  x=0.7\n  z=1\n  restlen=0.4\n  minlen=0.0\n  maxlen=0.8\n  k=40000\n  bump_function=0\n"
      "  rebound_function=0\n  bump_rate=2000\n  rebound_rate=2000\n}\n";
  QInfo info("car.ini", QInfo::QUIET);
  info.ReadText(text.data(), text.size());
  {
    ReportCapture quiet;
    s.Load(&info, "susp0");
  }
  // A 250 kg corner dropped onto the suspension at rest: the compression x
  // obeys m x'' = m g - k x - c x'.
  const double m = 250, g = 9.81, k = 40000, c = 2000;
  const double wn = std::sqrt(k / m), zeta = c / (2 * std::sqrt(k * m)), wd = wn * std::sqrt(1 - zeta * zeta);
  const double xInf = m * g / k;
  double x = 0, v = 0;
  s.SetLength(0.4f);
  for (int i = 1; i <= 1500; i++) {
    s.ApplyWheelMotion(DVector3(), DVector3(0, float(v), 0));
    s.CalcForces();
    // The body is pushed up by the suspension's body force.
    const double a = g - s.GetBodyForce().y / m;
    v += a * 0.001;
    x += v * 0.001;
    s.SetLength(float(0.4 - x));
    if (i % 100 == 0) {
      const double t = i * 0.001;
      const double expected =
          xInf * (1 - std::exp(-zeta * wn * t) * (std::cos(wd * t) + zeta * wn / wd * std::sin(wd * t)));
      EXPECT_NEAR(x, expected, xInf * 0.02) << "t=" << t;
    }
  }
  EXPECT_NEAR(x, xInf, xInf * 0.01);
}

}  // namespace
