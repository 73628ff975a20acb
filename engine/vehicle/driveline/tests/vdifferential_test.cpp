// The differential: loading per type and the type names, the per-step split
// for every type (torque split, locking torque, bias ratio, friction), the
// held-wheel cases, the overshoot limit, the ±200 bounds, and the state
// record.
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vengine.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qinfo.h>
#include <testkit/reportcapture.h>

#include "support/standincar.h"

namespace {

// A differential loaded from a tree holding the given lines under
// "differential".
void LoadDiff(VDifferential& d, const std::string& lines, const std::string& rest = "") {
  QInfo info("car.ini", QInfo::QUIET);
  const std::string text = "differential\n{\n" + lines + "}\n" + rest;
  info.ReadText(text.data(), text.size());
  d.Load(&info, "differential");
}

// One differential between two wheels, engine-linked.
class VDifferential_Split : public ::testing::Test {
 protected:
  VDifferential_Split() : engine(nullptr), diff(nullptr) {
    diff.AddChild(&w0);
    diff.AddChild(&w1);
    diff.Link(&engine, &w0, &w1);
  }
  void Wheels(float inertia0, float inertia1, float traction0, float traction1, float brake0 = 0,
              float brake1 = 0) {
    w0.SetInertia(inertia0);
    w1.SetInertia(inertia1);
    w0.tractionTorque = traction0;
    w1.tractionTorque = traction1;
    w0.brakeTorque = brake0;
    w1.brakeTorque = brake1;
  }
  void Spin(float s0, float s1) {
    w0.spinVelocity = s0;
    w1.spinVelocity = s1;
    w0.SetRotationalVelocity(s0);
    w1.SetRotationalVelocity(s1);
  }
  VEngine engine;
  standin::Wheel w0, w1;
  VDifferential diff;
};

TEST(VDifferential, TypeNames) {
  struct Case {
    int type;
    float power, coast;
    const char* name;
  } cases[] = {{0, 0, 0, "Free"},
               {1, 0, 0, "Viscous"},
               {2, 0, 0, "Salisbury"},
               {3, 0.3f, 0.3f, "LSD 2-way"},
               {3, 0.3f, 0, "LSD 1-way"},
               {3, 0.3f, 0.1f, "LSD 1.5-way"},
               {3, 0.2f, 0.3f, "LSD 2-way"},
               {3, 0.3f, -0.1f, "LSD 1-way"},
               {4, 0, 0, "Locked"},
               {5, 0, 0, "<unknown_diff_type>"},
               {-1, 0, 0, "<unknown_diff_type>"}};
  for (const Case& c : cases) {
    VDifferential d(nullptr);
    char lines[128];
    std::snprintf(lines, sizeof(lines), "type=%d\nratio=3\npower_ratio=%g\ncoast_ratio=%g\n", c.type,
                  double(c.power), double(c.coast));
    LoadDiff(d, lines);
    EXPECT_STREQ(d.GetTypeName(), c.name) << c.type << " " << c.power << "/" << c.coast;
  }
}

TEST(VDifferential, LoadReadsTheKeysOfItsType) {
  VDifferential d(nullptr);
  LoadDiff(d, "type=2\nratio=3.7\ninertia=0.1\nfriction=4\npreload=30\n");
  EXPECT_EQ(d.GetType(), VDifferential::SALISBURY);
  EXPECT_FLOAT_EQ(d.GetRatio(), 3.7f);
  EXPECT_FLOAT_EQ(d.GetInertia(), 0.1f);
  EXPECT_FLOAT_EQ(d.GetFriction(), 4);
  EXPECT_EQ(d.GetOutput(0), 2);
  EXPECT_EQ(d.GetOutput(1), 3);
  // No angle or clutch keys: cos 60 and cos 30.
  EXPECT_NEAR(d.GetPowerRatio(), 0.5f, 1e-6);
  EXPECT_NEAR(d.GetCoastRatio(), 0.8660254f, 1e-6);
  EXPECT_FLOAT_EQ(d.GetPreload(), 30);

  VDifferential s(nullptr);
  LoadDiff(s, "type=2\nratio=3\npower_angle=45\ncoast_angle=0\nclutches=2\nclutch_factor=0.5\n");
  EXPECT_NEAR(s.GetPowerRatio(), 0.70710678f * 5 * 0.5f, 1e-5);
  EXPECT_NEAR(s.GetCoastRatio(), 2.5f, 1e-5);

  // Keys of other types are not read.
  VDifferential f(nullptr);
  LoadDiff(f, "type=0\nratio=3\npreload=30\nlocking_coeff=9\npower_ratio=0.4\noutput0=0\noutput1=1\n");
  EXPECT_EQ(f.GetPreload(), 0);
  EXPECT_EQ(f.GetLockingCoefficient(), 0);
  EXPECT_EQ(f.GetPowerRatio(), 0);
  EXPECT_EQ(f.GetOutput(0), 0);
  EXPECT_EQ(f.GetOutput(1), 1);
  VDifferential v(nullptr);
  LoadDiff(v, "type=1\nratio=3\nlocking_coeff=9\n");
  EXPECT_FLOAT_EQ(v.GetLockingCoefficient(), 9);
}

TEST(VDifferential, MissingRatioFallsBackOnTheGearboxEndRatio) {
  struct Case {
    const char* rest;
    float ratio;
    bool nearZeroWarning;
  } cases[] = {{"gearbox\n{\n  end_ratio=3.5\n}\n", 3.5f, false}, {"", 1, true}};
  for (const Case& c : cases) {
    VDifferential d(nullptr);
    ReportCapture rc;
    LoadDiff(d, "type=0\n", c.rest);
    EXPECT_FLOAT_EQ(d.GetRatio(), c.ratio);
    EXPECT_TRUE(rc.Warned("No differential ratio in car.ini; using gearbox.end_ratio instead"));
    EXPECT_TRUE(rc.Warned("(this is obsolete; use differential.diff<x>.ratio from now on)"));
    EXPECT_EQ(rc.Warned("must be >0; adjusted to 1"), c.nearZeroWarning);
  }
}

TEST(VDifferential, TuningCommandsOnlyReachTheirType) {
  VDifferential lsd(nullptr), viscous(nullptr);
  LoadDiff(lsd, "type=3\nratio=3\n");
  LoadDiff(viscous, "type=1\nratio=3\n");
  EXPECT_TRUE(lsd.SetPowerRatio(0.4f));
  EXPECT_TRUE(lsd.SetCoastRatio(0.2f));
  EXPECT_TRUE(lsd.SetPreload(40));
  EXPECT_FALSE(lsd.SetLockingCoefficient(3));
  EXPECT_TRUE(viscous.SetLockingCoefficient(3));
  EXPECT_FALSE(viscous.SetPreload(40));
  EXPECT_FLOAT_EQ(lsd.GetPowerRatio(), 0.4f);
  EXPECT_FLOAT_EQ(viscous.GetLockingCoefficient(), 3);
  EXPECT_EQ(viscous.GetPreload(), 0);
}

// The split of every type, no wheel held: inertias 1 and 1, input inertia
// 2, a table of torques and spins.
struct SplitCase {
  const char* what;
  const char* lines;
  float traction0, traction1, brake0, brake1, spin0, spin1, input;
  float locking, out0, out1, bias;
};

TEST_F(VDifferential_Split, EveryTypeSplitsItsTorque) {
  const SplitCase cases[] = {
      {"free, drive only", "type=0\n", 0, 0, 0, 0, 0, 0, 100, 0, 25, 25, 1},
      // A = -10, W = -30: d = -10, a = -10.
      {"free, uneven traction", "type=0\n", -10, -30, 0, 0, 0, 0, 0, 0, 0, -20, 3},
      {"locked type", "type=4\n", -10, -30, 0, 0, 0, 0, 0, 0, -10, -10, 3},
      // Delta = 4: h = -5 * 4, d = -10: the faster wheel 1 slows.
      {"viscous", "type=1\nlocking_coeff=5\n", 0, 0, 0, 0, 10, 14, 0, -20, 10, -10, 1},
      // S0 = -100, S1 = -40, drive: R = 0.5 of the smaller, negated (wheel 1
      // faster).
      {"salisbury", "type=2\n", -100, -40, 0, 0, 10, 12, 20, -20, -50, -10, 2.5f},
      {"lsd under drive", "type=3\npower_ratio=0.5\ncoast_ratio=0.25\n", -100, -40, 0, 0, 12, 10, 20, 20, -70,
       10, 2.5f},
      {"lsd coasting", "type=3\npower_ratio=0.5\ncoast_ratio=0.25\n", -100, -40, 0, 0, 12, 10, -20, 10, -75,
       -5, 2.5f},
      {"lsd preload", "type=3\npower_ratio=0.5\ncoast_ratio=0.25\npreload=50\n", -100, -40, 0, 0, 12, 10, 20,
       50, -85, 25, 2.5f},
      // Brakes count in the sides' torques (B = rolling - brake).
      {"free, braked", "type=0\n", 0, 0, 30, 10, 5, 5, 0, 0, -20, 0, 1},
  };
  for (const SplitCase& c : cases) {
    VDifferential d(nullptr);
    LoadDiff(d, c.lines, "");
    d.AddChild(&w0);  // children already had a parent: fine for a test
    d.AddChild(&w1);
    d.Link(&engine, &w0, &w1);
    Wheels(1, 1, c.traction0, c.traction1, c.brake0, c.brake1);
    Spin(c.spin0, c.spin1);
    d.Distribute(c.input, 2);
    EXPECT_FLOAT_EQ(d.GetLockingTorque(), c.locking) << c.what;
    EXPECT_FLOAT_EQ(d.GetOutputAcceleration(0), c.out0) << c.what;
    EXPECT_FLOAT_EQ(d.GetOutputAcceleration(1), c.out1) << c.what;
    EXPECT_FLOAT_EQ(d.GetBiasRatio(), c.bias) << c.what;
    EXPECT_FLOAT_EQ(d.GetInputTorque(), c.input) << c.what;
  }
}

TEST_F(VDifferential_Split, BiasRatio) {
  struct Case {
    float t0, t1, bias;
  } cases[] = {{2, -4, 2}, {-4, 2, 2}, {3, 0.00001f, 1}, {3, 0, 1}, {0, 5, FLT_MAX}, {5, 5, 1}};
  for (const Case& c : cases) {
    Wheels(1, 1, c.t0, c.t1);
    diff.Distribute(0, 2);
    EXPECT_FLOAT_EQ(diff.GetBiasRatio(), c.bias) << c.t0 << "/" << c.t1;
  }
}

TEST_F(VDifferential_Split, FrictionFollowsTheMeanWheelSpeed) {
  VDifferential d(nullptr);
  LoadDiff(d, "type=0\nratio=3\nfriction=8\n");
  d.Link(&engine, &w0, &w1);
  Wheels(1, 1, 0, 0);
  struct Case {
    float mean, friction;
  } cases[] = {{0.01f, 0}, {-0.01f, 0}, {0.02f, -8}, {-0.02f, 8}, {0, 0}};
  for (const Case& c : cases) {
    Spin(c.mean, c.mean);
    d.Integrate();
    EXPECT_FLOAT_EQ(d.GetMeanWheelSpeed(), c.mean);
    d.Distribute(0, 2);
    EXPECT_FLOAT_EQ(d.GetFrictionTorque(), c.friction) << c.mean;
    EXPECT_FLOAT_EQ(d.GetTractionTorque(0), c.friction / 2) << c.mean;
    EXPECT_FLOAT_EQ(d.GetTractionTorque(1), c.friction / 2) << c.mean;
  }
}

TEST_F(VDifferential_Split, HeldWheels) {
  // Side 0 held by a strong brake: A from the closed formula, the bit stays.
  Wheels(1, 1, 0, -10, 500, 0);
  diff.SetWheelLocked(0);
  diff.Distribute(100, 2);
  // W = -10; A = (2 * -10 - 2 * 100 * 1 - 0) / (2 + 4) = -36.67.
  EXPECT_EQ(diff.GetLockedBits(), 1);
  EXPECT_TRUE(diff.IsWheelLocked(0));
  const float A = (2 * -10.0f - 2 * 100.0f) / 6;
  EXPECT_FLOAT_EQ(diff.GetInputAcceleration(), (100 + A - 10) / 4);

  // A weak brake lets go: |B0| < |A - T0|.
  Wheels(1, 1, 0, -10, 20, 0);
  diff.Distribute(100, 2);
  EXPECT_EQ(diff.GetLockedBits(), 0);

  // Side 1 held.
  Wheels(1, 1, -10, 0, 0, 500);
  diff.SetWheelLocked(1);
  diff.Distribute(100, 2);
  EXPECT_EQ(diff.GetLockedBits(), 2);

  // Both held, no input torque: A = W = 0; each side stays while |B| >= |T|.
  Wheels(1, 1, -5, -50, 10, 10);
  diff.SetWheelLocked(0);
  diff.SetWheelLocked(1);
  diff.Distribute(0, 2);
  EXPECT_EQ(diff.GetLockedBits(), 1);
  EXPECT_EQ(diff.GetLockingTorque(), 0);
  diff.SetWheelLocked(1);
  Wheels(1, 1, -5, -5, 10, 10);
  diff.Distribute(0, 2);
  EXPECT_EQ(diff.GetLockedBits(), 3);
  EXPECT_FLOAT_EQ(diff.GetInputAcceleration(), 0);
}

TEST_F(VDifferential_Split, AccelerationsStayWithinBounds) {
  Wheels(1, 1, 0, 0);
  diff.Distribute(1e7f, 2);
  EXPECT_EQ(diff.GetInputAcceleration(), 200);
  EXPECT_EQ(diff.GetOutputAcceleration(0), 200);
  EXPECT_EQ(diff.GetOutputAcceleration(1), 200);
  diff.Distribute(-1e7f, 2);
  EXPECT_EQ(diff.GetInputAcceleration(), -200);
  EXPECT_EQ(diff.GetOutputAcceleration(1), -200);
  // The half difference itself is not bounded, the sides are.
  Wheels(1, 1, 1e6f, -1e6f);
  diff.Distribute(0, 2);
  EXPECT_FLOAT_EQ(diff.GetHalfDifference(), -1e6f);
  EXPECT_EQ(diff.GetOutputAcceleration(0), 200);
  EXPECT_EQ(diff.GetOutputAcceleration(1), -200);
  // Inertias of 0: no division by zero, nothing infinite.
  Wheels(0, 0, 10, 10);
  diff.Distribute(10, 0);
  EXPECT_EQ(diff.GetInputAcceleration(), 0);
  EXPECT_EQ(diff.GetHalfDifference(), 0);
}

TEST_F(VDifferential_Split, ViscousOvershootIsCut) {
  struct Case {
    float spin1, coefficient, half;
  } cases[] = {{10.005f, 200000, -5.0f * 200000 * 0.005f / 1000}, {11, 200000, -500}, {9, 200000, 500}};
  for (const Case& c : cases) {
    VDifferential d(nullptr);
    LoadDiff(d, "type=1\nratio=3\n");
    d.SetLockingCoefficient(c.coefficient);
    d.Link(&engine, &w0, &w1);
    Wheels(100, 100, 0, 0);
    Spin(10, c.spin1);
    d.Distribute(0, 2);  // the speed difference of this step
    d.Distribute(0, 2);  // limited by it
    EXPECT_NEAR(d.GetHalfDifference(), c.half, std::fabs(c.half) * 1e-3) << c.spin1;
  }
}

TEST_F(VDifferential_Split, LimitedSlipLocksWhenTheSidesMeet) {
  VDifferential d(nullptr);
  LoadDiff(d, "type=3\nratio=3\npower_ratio=0.5\ncoast_ratio=0.5\npreload=100\n");
  d.AddChild(&w0);
  d.AddChild(&w1);
  d.Link(&engine, &w0, &w1);
  Wheels(1, 1, -100, -10);
  // Wheel 1 far slower: the difference keeps its sign within the step.
  Spin(10, 5);
  d.Distribute(0, 2);
  EXPECT_FALSE(d.IsLocked());
  // Wheel 1 slower by less than one step's closing: the difference changes
  // sign, the sides lock.
  Spin(10, 9.99f);
  d.Distribute(0, 2);
  EXPECT_TRUE(d.IsLocked());
  // Locked: the locking torque evens the sides, both wheels turn together;
  // the preload (100) holds the lock against a difference of 90.
  d.Distribute(50, 2);
  EXPECT_FLOAT_EQ(d.GetLockingTorque(), -90);
  EXPECT_FLOAT_EQ(d.GetHalfDifference(), 0);
  EXPECT_FLOAT_EQ(d.GetOutputAcceleration(0), d.GetOutputAcceleration(1));
  EXPECT_TRUE(d.IsLocked());
  // A difference beyond the preload with a bias above the ratio lets go.
  Wheels(1, 1, -300, -10);
  d.Distribute(50, 2);
  EXPECT_FALSE(d.IsLocked());
}

TEST(VDifferential, NoLinksNoWork) {
  VDifferential d(nullptr);
  standin::Wheel w;
  d.Link(nullptr, &w, &w);
  d.Distribute(100, 1);
  d.Integrate();
  EXPECT_EQ(d.GetInputAcceleration(), 0);
  EXPECT_EQ(d.GetInputTorque(), 0);
}

TEST_F(VDifferential_Split, UnknownTypeWarnsOnce) {
  VDifferential d(nullptr);
  LoadDiff(d, "type=7\nratio=3\n");
  d.Link(&engine, &w0, &w1);
  Wheels(1, 1, 0, 0);
  ReportCapture rc;
  for (int i = 0; i < 5; i++) d.Distribute(10, 2);
  EXPECT_EQ(rc.Count("VDifferential:CalcLockingTorque(); unknown diff type"), 1);
  EXPECT_EQ(d.GetLockingTorque(), 0);
}

TEST_F(VDifferential_Split, StateRecordRoundTripsAndRefusesBadLockedBits) {
  Spin(4, 6);
  diff.Integrate();
  diff.SetWheelLocked(1);
  diff.SetRotationalVelocity(7);
  std::vector<uint8_t> bytes;
  QByteWriter w(&bytes);
  ASSERT_TRUE(diff.SaveState(&w));
  ASSERT_EQ(bytes.size(), VDifferential::STATE_BYTES);
  EXPECT_EQ(bytes[12], 2);

  VDifferential d(nullptr);
  QByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(d.LoadState(&r));
  EXPECT_EQ(d.GetLockedBits(), 2);
  EXPECT_FLOAT_EQ(d.GetMeanWheelSpeed(), 5);
  EXPECT_FLOAT_EQ(d.GetRotationalVelocity(), 7);

  // A replay with locked bits 4 (or -1) is damaged: refused, not fatal.
  for (uint8_t bad : {uint8_t(4), uint8_t(0xFF)}) {
    std::vector<uint8_t> damaged = bytes;
    for (int i = 12; i < 16; i++) damaged[i] = bad;
    if (bad == 4)
      for (int i = 13; i < 16; i++) damaged[i] = 0;
    VDifferential e(nullptr);
    ReportCapture rc;
    QByteReader dr(damaged.data(), damaged.size());
    EXPECT_FALSE(e.LoadState(&dr));
    EXPECT_TRUE(rc.Warned("not in 0..3; state not applied"));
    EXPECT_EQ(e.GetLockedBits(), 0);
    EXPECT_EQ(e.GetRotationalVelocity(), 0);
  }
}

}  // namespace
