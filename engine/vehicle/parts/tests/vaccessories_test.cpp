// The car's small parts: steering with the controller's range, wipers
// through their phases, wings, the draft cone, fuel use, the filter, the
// pulse timer, the PD controller and the average speed; the steering
// wheel's, the wipers' and the draft cone's painting and models.
#include <engine/vehicle/vaveragespeed.h>
#include <engine/vehicle/vdraftcone.h>
#include <engine/vehicle/vfilter.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vpdcontroller.h>
#include <engine/vehicle/vpulsetimer.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwing.h>
#include <engine/vehicle/vwipers.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <marl/dgl.h>
#include <marl/dglrecorder.h>
#include <marl/dmatrix4.h>
#include <support/memorytrack.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <memory>
#include <vector>

#include "support/modelcar.h"
#include "support/standincar.h"

namespace {

// A tree read from text.
struct Tree {
  explicit Tree(const std::string& text) : info("car.ini", QInfo::QUIET) {
    info.ReadText(text.data(), text.size());
  }
  QInfo info;
};

TEST(VSteer, ControllerRangeAndLinearity) {
  struct Case {
    float lockDeg, rangeDeg, inputDeg, wantDeg;
  };
  // Lock 540 on a 270 controller: 90 degrees of input give
  // (x³ × 0.5 + 0.5 x) × 270 with x = 90 / 135; a small input stays about
  // 1:1 with half the slope at the centre; the end stop reaches full lock.
  const Case cases[] = {
      {540, 270, 90, (std::pow(90.f / 135, 3.f) * 0.5f + 0.5f * 90 / 135) * 270},
      {540, 270, 1, (std::pow(1.f / 135, 3.f) * 0.5f + 0.5f / 135) * 270},
      {540, 270, 135, 270},
      {540, 270, 400, 270},  // beyond the controller: held at half the lock
      {200, 270, 90, 90},    // controller with more travel than the car: 1:1
      {200, 270, -150, -100},
  };
  for (const Case& c : cases) {
    standin::Car car;
    car.controls.steeringRange = c.rangeDeg;
    VSteer s(&car);
    Tree t("steer\n{\nlock=" + std::to_string(c.lockDeg) + "\n}\n");
    s.Load(&t.info);
    s.SetInput(c.inputDeg);
    EXPECT_NEAR(s.GetAngle() * 57.29578f, c.wantDeg, 0.05f) << c.lockDeg << " " << c.inputDeg;
  }
}

TEST(VSteer, WorkedValueAndComputerDriver) {
  standin::Car car;
  car.controls.steeringRange = 270;
  VSteer s(&car);
  Tree t("steer\n{\nlock=540\n}\n");
  s.Load(&t.info);
  s.SetInput(90);
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 130.0f, 0.1f);
  EXPECT_NEAR(s.GetLinearity(), 0.5f, 1e-6f);
  s.SetInput(1);
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 1, 0.001f);
  // The computer driver's input is used as it is, up to half the lock.
  car.flags |= VCarContext::CAR_AI;
  s.SetInput(90);
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 90, 1e-3f);
  s.SetInput(300);
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 270, 1e-3f);
  // Ratio to the steered wheel: lock 540 over a wheel lock of 30.
  s.SetSteeredWheelLock(30 / 57.29578f);
  EXPECT_NEAR(s.GetRatio(), 18, 1e-4f);
  EXPECT_NEAR(s.GetWheelAngle(30 / 57.29578f) * 57.29578f, 15, 1e-3f);
  s.SetSteeredWheelLock(0);
  EXPECT_EQ(s.GetRatio(), 1);
}

TEST(VSteer, DefaultsAndUnboundController) {
  standin::Car car;
  car.useControls = false;
  VSteer s(&car);
  Tree t("");
  s.Load(&t.info, "steer", 0.5f);
  EXPECT_FLOAT_EQ(s.radius, 0.2f);
  EXPECT_FLOAT_EQ(s.xa, 20);
  EXPECT_NEAR(s.GetLock(), 2 / 57.29578f, 1e-7f);
  // The initial input is held at half the default lock of 2 degrees.
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 0.5f, 1e-4f);
  s.SetInput(5);
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 1, 1e-4f);
}

// The record holds the angle; loading takes the input afresh.
TEST(VSteer, StateRecord) {
  standin::Car car;
  car.controls.steeringRange = 900;
  VSteer s(&car);
  Tree t("steer\n{\nlock=540\n}\n");
  s.Load(&t.info);
  s.SetInput(30);
  std::vector<uint8_t> bytes;
  QByteWriter out(&bytes);
  ASSERT_TRUE(s.SaveState(&out));
  ASSERT_EQ(bytes.size(), 4u);
  float saved;
  std::memcpy(&saved, bytes.data(), 4);
  EXPECT_FLOAT_EQ(saved, s.GetAngle());
  QByteReader in(bytes.data(), bytes.size());
  EXPECT_TRUE(s.LoadState(&in, 10));
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 10, 1e-4f);
  ReportCapture rc;
  QByteReader shortRecord(bytes.data(), 3);
  EXPECT_FALSE(s.LoadState(&shortRecord, 0));
  EXPECT_NEAR(s.GetAngle() * 57.29578f, 10, 1e-4f);
  EXPECT_TRUE(rc.Warned("VSteer:LoadState(); damaged state record; not applied"));
}

TEST(VWipers, CountLimits) {
  struct Case {
    int count;
    int want;
    bool warns;
  };
  const Case cases[] = {{0, 0, false}, {3, 3, false}, {4, 3, true}, {-1, 3, true}};
  for (const Case& c : cases) {
    ReportCapture rc;
    VWipers w;
    Tree t("wipers\n{\ncount=" + std::to_string(c.count) + "\n}\n");
    w.Load(&t.info);
    EXPECT_EQ(w.GetCount(), c.want);
    EXPECT_EQ(rc.Warned("VWipers:Load(); wipers.count=" + std::to_string(c.count) + ", only 3 supported"),
              c.warns);
  }
}

class VWipers_Phases : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree t("wipers\n{\ncount=1\nwiper0\n{\nmin_angle=10\nmax_angle=100\n}\n}\n");
    w.Load(&t.info);
  }
  float AngleDeg() const { return w.GetWiper(0).angle * 57.29578f; }
  VWipers w{&car};
  standin::Car car;
};

TEST_F(VWipers_Phases, ModeCycleAndNames) {
  const char* names[] = {"Off", "Interval", "Normal", "Fast"};
  for (int m = 0; m < 4; m++) EXPECT_STREQ(VWipers::GetModeName(m), names[m]);
  EXPECT_STREQ(VWipers::GetModeName(7), "<wiper_mode_unknown>");
  EXPECT_EQ(w.GetMode(), VWipers::OFF);
  w.NextMode();
  EXPECT_EQ(w.GetMode(), VWipers::INTERVAL);
  w.NextMode();
  EXPECT_EQ(w.GetMode(), VWipers::NORMAL);
  w.NextMode();
  EXPECT_EQ(w.GetMode(), VWipers::FAST);
  w.NextMode();
  EXPECT_EQ(w.GetMode(), VWipers::FAST);
  EXPECT_TRUE(w.IsStopRequested());
}

TEST_F(VWipers_Phases, NormalSweepsAndFastStopsAtTheTurn) {
  w.NextMode();
  w.NextMode();  // Normal, the cycle began at 0
  struct Sample {
    int ms;
    float deg;
  };
  // |sin(ms × 0.002)| between 10 and 100 degrees.
  const Sample s[] = {{0, 10},
                      {400, 10 + 90 * std::sin(0.8f)},
                      {785, 10 + 90 * std::sin(1.57f)},
                      {1571, 10 + 90 * std::fabs(std::sin(3.142f))}};
  for (const Sample& x : s) {
    w.Update(x.ms);
    EXPECT_NEAR(AngleDeg(), x.deg, 0.01f) << x.ms;
  }
  // Fast runs twice as fast; the stop request ends on the next down stroke.
  w.NextMode();
  w.Update(1571 + 100);
  w.NextMode();
  int t = 1571 + 100;
  while (w.GetMode() != VWipers::OFF && t < 5000) w.Update(t += 10);
  EXPECT_EQ(w.GetMode(), VWipers::OFF);
  EXPECT_FALSE(w.IsStopRequested());
  // At the next turn of the fast sweep: |sin(2 × 0.002 t)| peaks at
  // t = (π/2 + kπ) / 0.004, the first after 1671 ms at about 1963 ms.
  EXPECT_NEAR(t, (3.14159f / 2 + 2 * 3.14159f) / 0.004f, 12);
  w.Update(t + 10);
  EXPECT_NEAR(AngleDeg(), 10, 1e-4f);
}

TEST_F(VWipers_Phases, IntervalRestsAfterOneStroke) {
  w.NextMode();  // Interval from 0
  int turn = -1, restart = -1;
  float last = 0;
  for (int t = 0; t <= 4000; t += 5) {
    w.Update(t);
    const float a = AngleDeg();
    if (turn < 0 && t > 0 && a < last) turn = t;
    if (turn >= 0 && restart < 0 && a > 10.0001f && t > turn + 5) restart = t;
    if (turn >= 0 && restart < 0 && t > turn) {
      EXPECT_NEAR(a, 10, 1e-4f) << t;  // dropped to its minimum
    }
    last = a;
  }
  // The up stroke peaks at π/2 / 0.002 ms, then rests 1000 ms.
  EXPECT_NEAR(turn, 785, 6);
  EXPECT_NEAR(restart - turn, 1000, 15);
}

TEST(VWipers, StopWithoutWipersIsImmediate) {
  VWipers w;
  for (int i = 0; i < 4; i++) w.NextMode();
  w.Update(5);
  EXPECT_EQ(w.GetMode(), VWipers::OFF);
}

TEST(VWing, ForcesFromTerms) {
  struct Case {
    float angleDeg, offsetDeg, vz, draft;
  };
  const Case cases[] = {{10, 0, 30, 0}, {10, 5, -30, 0}, {0, 0, 50, 0}, {20, 0, 40, 0.25f}, {20, 0, 40, 3}};
  const float rho = 1.2f, span = 1.5f, cord = 0.4f, down = 2.0f, drag = 0.5f;
  for (const Case& c : cases) {
    standin::Car car;
    car.settings.moveCG = false;
    VWing wing(&car);
    Tree t("aero\n{\nwing0\n{\nspan=1.5\ncord=0.4\ncoeff_down=2\ncoeff_drag=0.5\ncenter=0 0.8 -1.9\nangle=" +
           std::to_string(c.angleDeg) + "\nangle_offset=" + std::to_string(c.offsetDeg) + "\n}\n}\n");
    wing.Load(&t.info, "aero.wing0", rho);
    wing.CalcForces(DVector3(3, 1, c.vz), c.draft);
    const float a = (c.angleDeg + c.offsetDeg) / 57.29578f;
    const float k = span * -0.5f * cord;
    const float d = c.draft > 1 ? 1 : c.draft;
    const float q = (1 - d) * c.vz * c.vz;
    EXPECT_NEAR(wing.force.y, a * k * down * rho * q, 1e-3f);
    EXPECT_NEAR(wing.force.z, a * k * drag * rho * q, 1e-3f);
    EXPECT_EQ(wing.force.x, 0);
    if (c.angleDeg + c.offsetDeg == 0 || c.draft >= 1) {
      EXPECT_EQ(wing.force.y, 0);
      EXPECT_EQ(wing.force.z, 0);
    }
    car.bodyForce = DVector3();
    wing.ApplyForce();
    EXPECT_FLOAT_EQ(car.bodyForce.y, wing.force.y);
  }
}

TEST(VWing, ExtremeValuesGiveNoForce) {
  VWing wing;
  Tree t("w\n{\nspan=1e7\ncord=1e7\ncoeff_down=1e7\ncoeff_drag=1e7\nangle=1e7\n}\n");
  wing.Load(&t.info, "w", 1.2f);
  wing.CalcForces(DVector3(0, 0, 1e7f), 0);
  EXPECT_EQ(wing.force.y, 0);
  EXPECT_EQ(wing.force.z, 0);
}

TEST(VWing, CentreRelativeToTheCG) {
  standin::Car car;
  car.cgOffset = DVector3(0, 0.3f, 0.1f);
  VWing wing(&car);
  Tree t("w\n{\ncenter=0 1 2\n}\n");
  wing.Load(&t.info, "w", 1.2f);
  EXPECT_FLOAT_EQ(wing.center.y, 0.7f);
  EXPECT_FLOAT_EQ(wing.center.z, 1.9f);
  wing.SetAngle(0.1f);
  EXPECT_FLOAT_EQ(wing.angle, 0.1f);
}

TEST(VDraftCone, FactorAcrossTheCones) {
  VDraftCone cone;                                  // default scales 0.3/0.1 rear, 0.06/0.02 front
  cone.Set(DVector3(0, 0, 0), DVector3(0, 0, 50));  // moving along +z at 50 m/s
  struct Case {
    DVector3 p;
    float want;
  };
  // Behind: length 15 m; half width at 7.5 m is 0.5 × 50 × 0.1 = 2.5 m.
  const Case cases[] = {
      {DVector3(0, 0, 0), 1},                  // at the origin plane
      {DVector3(5, 0, 0.005f), 1},             // on the plane, aside
      {DVector3(0, 0, -7.5f), 0.5f},           // on the axis halfway
      {DVector3(1.25f, 0, -7.5f), 0.25f},      // halfway out
      {DVector3(0, 0, -15), 0},                // the cone's end
      {DVector3(0, 0, -16), 0},                // beyond
      {DVector3(2.5f, 0, -7.5f), 0},           // the edge
      {DVector3(0, 0, 1.5f), 0.5f},            // ahead: length 3 m
      {DVector3(0.25f, 0, 1.5f), 0.5f * 0.5f}  // half width there 0.5 m
  };
  for (const Case& c : cases) EXPECT_NEAR(cone.GetFactor(c.p), c.want, 1e-5f) << c.p.x << " " << c.p.z;
  // At rest the cones have no length.
  cone.Set(DVector3(), DVector3());
  EXPECT_EQ(cone.GetFactor(DVector3(0, 0, -1)), 0);
  EXPECT_EQ(cone.direction.z, 1);
}

TEST(VDraftCone, TwoSourcesNeverExceedOne) {
  EXPECT_FLOAT_EQ(VDraftCone::Combine(0.3f, 0.4f), 0.7f);
  EXPECT_FLOAT_EQ(VDraftCone::Combine(0.8f, 0.9f), 1);
  EXPECT_FLOAT_EQ(VDraftCone::Combine(0, 0), 0);
  EXPECT_FLOAT_EQ(VDraftCone::Combine(NAN, 0.5f), 0);
}

TEST(VDraftCone, LoadsScales) {
  VDraftCone cone;
  Tree t("aero\n{\ndraft\n{\nscale_lon_rear=1\nscale_lat_front=0.5\n}\n}\n");
  cone.Load(&t.info);
  EXPECT_FLOAT_EQ(cone.scaleLonRear, 1);
  EXPECT_FLOAT_EQ(cone.scaleLatRear, 0.1f);
  EXPECT_FLOAT_EQ(cone.scaleLonFront, 0.06f);
  EXPECT_FLOAT_EQ(cone.scaleLatFront, 0.5f);
}

TEST(VFuelModel, CapacityUsesTheFilesDensity) {
  struct Case {
    std::string keys;
    float kg;
  };
  const Case cases[] = {{"", 28}, {"max=40\nrof=750\n", 30}, {"max=60\n", 42}, {"rof=0\n", 28}};
  for (const Case& c : cases) {
    VFuelModel f;
    Tree t("fuel\n{\n" + c.keys + "}\n");
    f.Load(&t.info);
    EXPECT_FLOAT_EQ(f.GetCapacity(), c.kg) << c.keys;
    EXPECT_FLOAT_EQ(f.GetFuel(), c.kg);
  }
}

TEST(VFuelModel, RateConsumptionAndStep) {
  VFuelModel f;
  Tree t("fuel\n{\nbsfc=0.0001\nrof=720\ntype=3\n}\n");
  f.Load(&t.info);
  EXPECT_EQ(f.type, 1);
  f.Update(200, 400, 3000, 6000, 20);
  const float L = 0.5f, R = 0.5f;
  const float rate =
      0.0001f * (2.04f - 2.81f * L + 1.82f * L * L) * (0.76f + 0.58f * R) * 200 * 3000 * 2 * 3.14159265f / 60;
  EXPECT_NEAR(f.GetRate(), rate, rate * 1e-5f);
  EXPECT_NEAR(f.GetConsumption(), rate / 720 / 20 * 100000, 1e-2f);
  const float before = f.GetFuel();
  f.Step(0.001f);
  EXPECT_NEAR(f.GetFuel(), before - 0.001f * rate * 0.001f, 1e-6f);
  EXPECT_NEAR(f.GetAverageConsumption(), f.GetConsumption(), 1e-4f);
  // Engine braking uses nothing; a standing car has no figure.
  f.Update(-50, 400, 3000, 6000, 0.05f);
  EXPECT_EQ(f.GetRate(), 0);
  EXPECT_EQ(f.GetConsumption(), 0);
  // The tank never goes below empty.
  f.Update(400, 400, 6000, 6000, 50);
  f.SetFuel(1e-9f);
  f.Step(0.001f);
  EXPECT_EQ(f.GetFuel(), 0);
  EXPECT_TRUE(f.IsEmpty());
  f.Refill();
  EXPECT_FLOAT_EQ(f.GetFuel(), f.GetCapacity());
}

TEST(VFilter, ZeroDampingAndSteps) {
  ReportCapture rc;
  VFilter z(0);
  EXPECT_TRUE(rc.Warned("VFilter; can't use 0 damping; forcing to 1"));
  EXPECT_EQ(z.GetDamping(), 1);
  VFilter f(0.1f);
  EXPECT_FLOAT_EQ(f.GetRate(), 10);
  f.Update(1);
  EXPECT_FLOAT_EQ(f.GetValue(), 0.01f);
  for (int i = 0; i < 5000; i++) f.Update(1);
  EXPECT_NEAR(f.GetValue(), 1, 1e-5f);
}

TEST(VPulseTimer, PeriodsAndAdvance) {
  VPulseTimer p;
  int on = 0;
  for (int i = 0; i < 501; i++) {
    on += p.GetState();
    p.Tick();
  }
  EXPECT_EQ(on, 501);
  int off = 0;
  for (int i = 0; i < 500; i++) {
    off += 1 - p.GetState();
    p.Tick();
  }
  EXPECT_EQ(off, 500);
  EXPECT_EQ(p.GetCounter(), 0);
  EXPECT_EQ(p.GetState(), 1);
  p.Advance(1);
  EXPECT_EQ(p.GetCounter(), 1);
  p.Advance(0.5f);  // under a whole second: no tick
  EXPECT_EQ(p.GetCounter(), 1);
  p.Reset();
  p.SetPeriods(0, 5);
  p.Advance(1);  // a first period of 0 stops Advance
  EXPECT_EQ(p.GetCounter(), 0);
  p.flags = 0;
  p.Tick();
  EXPECT_EQ(p.GetCounter(), 0);
  // Huge periods from a file do not overflow the cycle.
  VPulseTimer big;
  big.SetPeriods(2147483647, 2147483647);
  big.Tick();
  EXPECT_EQ(big.GetCounter(), 1);
}

TEST(VPDController, OutputAndLoad) {
  VPDController pd;
  Tree t("ai\n{\nsteer\n{\nproportional=2\nderivative=0.5\nintegral=9\n}\n}\n");
  pd.Load(&t.info, "ai.steer");
  EXPECT_FLOAT_EQ(pd.proportional, 2);
  EXPECT_FLOAT_EQ(pd.integral, 9);
  pd.Update(1, 0.01f);
  EXPECT_FLOAT_EQ(pd.derivativeValue, -100);
  EXPECT_FLOAT_EQ(pd.GetOutput(), -100 * 0.5f + 1 * 2);
  pd.Update(0.5f, 0.01f);
  EXPECT_FLOAT_EQ(pd.derivativeValue, 50);
  EXPECT_FLOAT_EQ(pd.GetOutput(), 50 * 0.5f + 0.5f * 2);
  VPDController def;
  def.Load(nullptr, "x");
  EXPECT_EQ(def.proportional, 1);
  EXPECT_EQ(def.derivative, 0);
}

TEST(VAverageSpeed, Kmh) {
  EXPECT_FLOAT_EQ(GetAverageSpeedKmh(1000, 36), 100);
  EXPECT_EQ(GetAverageSpeedKmh(1000, 0), 0);
  EXPECT_EQ(GetAverageSpeedKmh(1000, -1), 0);
}

TEST(VDraftCone, PaintsBothCones) {
  VDraftCone cone;
  cone.Set(DVector3(1, 0, 0), DVector3(0, 0, 20));
  DVector3 rear[3], front[3];
  cone.GetCone(true, rear);
  cone.GetCone(false, front);
  // Behind the car: 20 × 0.3 = 6 m long, 20 × 0.1 = 2 m either side.
  EXPECT_NEAR(rear[1].z, -6, 1e-5f);
  EXPECT_NEAR(std::fabs(rear[1].x - rear[2].x), 4, 1e-5f);
  EXPECT_NEAR(front[1].z, 20 * 0.06f, 1e-5f);
  EXPECT_EQ(rear[0].x, 1);
  // The far corners lie on the cone's edge: factor 0 there.
  EXPECT_NEAR(cone.GetFactor(DVector3(rear[1].x, 0, rear[1].z + 0.001f)), 0, 1e-3f);
  DGLRecorder rec(&DGL::Stubs());
  cone.Paint();
  EXPECT_EQ(rec.Count("glPointSize", 5), 1);
  EXPECT_EQ(rec.Count("glBegin", GL_POINTS), 2);
  EXPECT_EQ(rec.Count("glBegin", GL_LINE_LOOP), 2);
  EXPECT_EQ(rec.Count("glBegin", GL_TRIANGLES), 2);
  EXPECT_EQ(rec.Count("glVertex3f"), 18);
}

// The steering wheel's and the wipers' models on a car with a scene.
class AccessoryModels : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<WorldScene>();
    models.Place(scene.get(), dir.path().string());
    ASSERT_TRUE(standin::WriteModel(dir.file("wheel.dof"), 2));
    ASSERT_TRUE(standin::WriteModel(dir.file("low.dof"), 1));
    car.settings.moveCG = false;
    car.controls.steeringRange = 900;
    carMatrix.Translate(10, 0, 0);
  }
  void TearDown() override { scene.reset(); }

  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  std::unique_ptr<WorldScene> scene;
  standin::ModelCar models;
  standin::Car car;
  DMatrix4 carMatrix;
};

using VSteer_Models = AccessoryModels;

TEST_F(VSteer_Models, NodesFollowTheBodyAndTheAngle) {
  VSteer s(&car, &models);
  Tree t(
      "steer\n{\nx=0.3\ny=0.8\nz=0.5\nxa=20\nlock=540\nmodel\n{\nfile=wheel.dof\n}\n"
      "model_low\n{\nfile=low.dof\n}\n}\n");
  s.Load(&t.info);
  ASSERT_TRUE(s.GetModel()->IsLoaded());
  ASSERT_TRUE(s.GetLowModel()->IsLoaded());
  s.SetInput(90);
  s.UpdateNodes(carMatrix);
  for (const VModel* m : {s.GetModel(), s.GetLowModel()}) {
    const DMatrix4& n = m->GetTransformNode()->local;
    EXPECT_NEAR(n.At(0, 3), 10.3f, 1e-5f);
    EXPECT_NEAR(n.At(1, 3), 0.8f, 1e-5f);
    EXPECT_NEAR(n.At(2, 3), 0.5f, 1e-5f);
    // Tilted by xa about x: the wheel's axis (z) leans; turned by -angle
    // about that axis.
    const float xa = 20 / 57.29578f, a = s.GetAngle();
    EXPECT_NEAR(n.At(1, 2), -std::sin(xa), 1e-5f);
    EXPECT_NEAR(n.At(2, 2), std::cos(xa), 1e-5f);
    EXPECT_NEAR(n.At(0, 0), std::cos(a), 1e-5f);
    EXPECT_NEAR(n.At(1, 0), -std::sin(a) * std::cos(xa), 1e-5f);
  }
}

TEST_F(VSteer_Models, PaintsTheModelForTheViewOrADisc) {
  VSteer s(&car, &models);
  Tree t("steer\n{\nmodel\n{\nfile=wheel.dof\n}\nmodel_low\n{\nfile=low.dof\n}\n}\n");
  s.Load(&t.info);
  auto calls = [&](VSteer& steer, VSteer::View view) {
    DGLRecorder rec(&DGL::Stubs());
    steer.Paint(view);
    EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
    return rec.Calls().size();
  };
  EXPECT_EQ(calls(s, VSteer::VIEW_NONE), 0u);
  const size_t inside = calls(s, VSteer::VIEW_INSIDE), outside = calls(s, VSteer::VIEW_OUTSIDE);
  // Two pieces inside, the low model's one from outside.
  EXPECT_GT(inside, outside);
  // Without models: a disc of the radius.
  VSteer bare(&car);
  Tree r("steer\n{\nradius=0.25\n}\n");
  bare.Load(&r.info);
  EXPECT_EQ(bare.GetModel(), nullptr);
  DGLRecorder rec(&DGL::Stubs());
  bare.Paint(VSteer::VIEW_OUTSIDE);
  EXPECT_EQ(rec.Count("glBegin", GL_TRIANGLE_FAN), 1);
  EXPECT_EQ(rec.Count("glVertex3f"), 26);
}

using VWipers_Models = AccessoryModels;

TEST_F(VWipers_Models, BladesLoadAndFollowTheirAngle) {
  ReportCapture rc;
  VWipers w(&car, &models);
  Tree t(
      "wipers\n{\ncount=2\nwiper0\n{\nx=0.2\ny=1\nz=0.9\nxa=30\nmin_angle=0\nmax_angle=90\n"
      "file=wheel.dof\n}\nwiper1\n{\nmax_angle=90\n}\n}\n");
  w.Load(&t.info);
  EXPECT_TRUE(rc.Warned("Can't load wiper 3D model 1"));
  EXPECT_FALSE(rc.Warned("Can't load wiper 3D model 0"));
  ASSERT_NE(w.GetModel(0), nullptr);
  EXPECT_TRUE(w.GetModel(0)->IsLoaded());
  EXPECT_EQ(w.GetModel(2), nullptr);
  w.NextMode();
  w.NextMode();  // Normal
  const int quarter = int(3.14159265f / 2 / 0.002f);
  w.Update(quarter, &carMatrix);
  const VWipers::Wiper& b = w.GetWiper(0);
  EXPECT_NEAR(b.angle, 90 / 57.29578f, 1e-3f);
  const DMatrix4& n = w.GetModel(0)->GetTransformNode()->local;
  EXPECT_EQ(n, b.matrix);
  EXPECT_NEAR(n.At(0, 3), 10.2f, 1e-5f);
  EXPECT_NEAR(n.At(2, 3), 0.9f, 1e-5f);
  // Tilted by -xa about x, turned by the blade's angle about z: the x axis
  // points along -y of the tilted frame at 90 degrees.
  const float xa = -30 / 57.29578f;
  EXPECT_NEAR(n.At(2, 2), std::cos(xa), 1e-5f);
  EXPECT_NEAR(n.At(0, 0), std::cos(b.angle), 1e-3f);
  EXPECT_NEAR(n.At(1, 0), std::sin(b.angle) * std::cos(xa), 1e-3f);
  // Without the car's matrix the blades move but no node is touched.
  w.Update(2 * quarter);
  EXPECT_EQ(w.GetModel(0)->GetTransformNode()->local, n);
}

}  // namespace
