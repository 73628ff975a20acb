// The driveline: the component tree and its ratios and inertias, the clutch
// curve and its input, the force step (neutral, the clutch torque's sign),
// the lock and unlock rule, loading, the state record and the dump.
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vdrivelinecomp.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/carfiles.h"
#include "support/standincar.h"

namespace {

// A component whose torque a test sets.
class TestComp : public VDriveLineComp {
 public:
  explicit TestComp(const char* n = "comp") { name = n; }
  // Writes the torque directly, so the lock rule can be tested through Integrate() without a force
  // step before it.
  void SetTorque(float t) { torque = t; }
};

// A gearbox that can change its ratio inside its own integration (a gear
// change during the step).
class ShiftingGearBox : public VGearBox {
 public:
  // With ratio 2, a gearbox at 50 rad/s matches a root at 100 rad/s; the lock table below is built
  // on this.
  ShiftingGearBox() : VGearBox(nullptr) { SetRatio(2); }
  // The base integrates first and the ratio changes afterwards, so the driveline finds another
  // ratio after the step than before it.
  void Integrate() override {
    VGearBox::Integrate();
    if (newRatio != 0) SetRatio(newRatio);
  }
  // 0 means no gear change, which leaves the ratio at 2.
  float newRatio = 0;
};

class VDriveLine_Car : public ::testing::Test {
 protected:
  // The curve file must be in the directory before Load() passes that directory to the car.
  void SetUp() override {
    testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
  }
  void Load(const std::string& extra = "") {
    ReportCapture quiet;
    // A fatal assertion in a helper leaves only the helper; the calling test carries on with a car
    // that did not load.
    ASSERT_TRUE(car.LoadText(standin::SampleCarIni(extra), dir.path()));
  }
  testkit::TempDir dir;
  standin::Car car;
};

// A refused child is still returned, so the return value cannot show the failure. The warning and
// the child's null parent do.
TEST(VDriveLineComp, ChildrenAreAtMostTwo) {
  TestComp parent("p"), a("a"), b("b"), c("c");
  ReportCapture rc;
  EXPECT_EQ(parent.AddChild(&a), &a);
  EXPECT_EQ(parent.AddChild(&b), &b);
  EXPECT_EQ(a.GetParent(), &parent);
  EXPECT_EQ(parent.AddChild(&c), &c);
  EXPECT_TRUE(rc.Warned("VDriveLineComp:AddChild() failed; already has 2 children"));
  EXPECT_EQ(c.GetParent(), nullptr);
  EXPECT_EQ(parent.GetChild(0), &a);
  EXPECT_EQ(parent.GetChild(1), &b);
  EXPECT_EQ(parent.GetChild(2), nullptr);
  EXPECT_TRUE(rc.Warned("VDriveLineComp:GetChild(2) out of range"));
  EXPECT_EQ(parent.GetChild(-1), nullptr);
}

// Negative ratios pass unchanged. Magnitudes near zero and values that are not finite become 1,
// which keeps the inverse ratio finite; the cases place the limit between 0.000009 and 0.00002.
TEST(VDriveLineComp, RatioNearZeroBecomesOne) {
  struct Case {
    float in, ratio;
    bool warns;
  } cases[] = {{2, 2, false},  {-3.5f, -3.5f, false}, {0.00002f, 0.00002f, false},
               {0, 1, true},   {0.000009f, 1, true},  {-0.000009f, 1, true},
               {NAN, 1, true}, {INFINITY, 1, true}};
  for (const Case& c : cases) {
    TestComp comp;
    ReportCapture rc;
    comp.SetRatio(c.in);
    EXPECT_FLOAT_EQ(comp.GetRatio(), c.ratio) << c.in;
    EXPECT_FLOAT_EQ(comp.GetInverseRatio(), 1 / c.ratio) << c.in;
    EXPECT_EQ(rc.Warned("must be >0; adjusted to 1"), c.warns) << c.in;
  }
}

// The calculation recurses down the tree: the wheels' mean is 15, times 4 gives 60 at the
// differential, times 3 gives 180 at the gearbox. A component without children returns its own
// velocity.
TEST(VDriveLineComp, VelocityFromChildrenIsTheirMeanTimesRatio) {
  TestComp gearbox("g"), diff("d"), w0("w0"), w1("w1");
  gearbox.SetRatio(3);
  diff.SetRatio(4);
  gearbox.AddChild(&diff);
  diff.AddChild(&w0);
  diff.AddChild(&w1);
  w0.SetRotationalVelocity(10);
  w1.SetRotationalVelocity(20);
  EXPECT_FLOAT_EQ(diff.CalcRotationalVelocityFromChildren(), 60);
  EXPECT_FLOAT_EQ(gearbox.CalcRotationalVelocityFromChildren(), 180);
  EXPECT_FLOAT_EQ(w0.CalcRotationalVelocityFromChildren(), 10);
}

TEST(VDriveLineComp, StateRecordRoundTripsAndRefusesDamage) {
  TestComp a;
  a.SetRotationalVelocity(12.5f);
  a.SetRotationalAcceleration(-3.25f);
  std::vector<uint8_t> bytes;
  QByteWriter w(&bytes);
  ASSERT_TRUE(a.SaveState(&w));
  ASSERT_EQ(bytes.size(), VDriveLineComp::STATE_BYTES);
  // Fixed bytes pin the order and the byte order: 12.5 is 0x41480000 and -3.25 is 0xC0500000, each
  // stored with its low byte first.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0x00, 0x48, 0x41, 0x00, 0x00, 0x50, 0xC0}));
  TestComp b;
  QByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(b.LoadState(&r));
  EXPECT_EQ(b.GetRotationalVelocity(), 12.5f);
  EXPECT_EQ(b.GetRotationalAcceleration(), -3.25f);

  ReportCapture rc;
  // Five bytes hold the velocity but only part of the acceleration, so this record ends inside its
  // second field.
  QByteReader shortRead(bytes.data(), 5);
  EXPECT_FALSE(b.LoadState(&shortRead));
  // 0x7FC00000 is a quiet NaN. Both refused records must leave the velocity of the earlier good
  // load in place.
  const uint8_t nan[8] = {0, 0, 0xC0, 0x7F, 0, 0, 0, 0};
  QByteReader nanRead(nan, 8);
  EXPECT_FALSE(b.LoadState(&nanRead));
  EXPECT_EQ(b.GetRotationalVelocity(), 12.5f);
  EXPECT_EQ(rc.Count("damaged state record"), 2);
}

// Infinite or huge accelerations end at the limit of their sign. NaN has no sign to go by and
// compares false with every bound, so it is expected to give 0.
TEST(VDriveLineComp, VelocityStaysBoundedAndFinite) {
  TestComp a;
  a.SetRotationalVelocity(VDriveLineComp::MAX_ROTATIONAL_VELOCITY);
  a.SetRotationalAcceleration(1e30f);
  a.Integrate();
  EXPECT_EQ(a.GetRotationalVelocity(), VDriveLineComp::MAX_ROTATIONAL_VELOCITY);
  a.SetRotationalAcceleration(NAN);
  a.Integrate();
  EXPECT_EQ(a.GetRotationalVelocity(), 0);
  a.SetRotationalAcceleration(-INFINITY);
  a.Integrate();
  EXPECT_EQ(a.GetRotationalVelocity(), -VDriveLineComp::MAX_ROTATIONAL_VELOCITY);
}

TEST(VDriveLine, ClutchCurve) {
  VDriveLine dl(nullptr);
  dl.SetClutchMaxTorque(500);
  struct Case {
    float pedal, clamped, application;
  } cases[] = {{0, 0, 0},
               {1, 1, 1},
               {0.5f, 0.5f, 0.7f * 0.125f + 0.15f},
               {0.2f, 0.2f, 0.7f * 0.008f + 0.06f},
               {-1, 0, 0},
               {2, 1, 1},
               {NAN, 0, 0}};
  for (const Case& c : cases) {
    dl.SetClutchApplication(c.pedal);
    EXPECT_FLOAT_EQ(dl.GetClutchPedal(), c.clamped) << c.pedal;
    EXPECT_FLOAT_EQ(dl.GetClutchApplication(), c.application) << c.pedal;
    EXPECT_FLOAT_EQ(dl.GetClutchTorque(), (1 - c.application) * 500) << c.pedal;
  }
}

// The pressed pedal means no torque passes until an input arrives, although the lock flag starts
// out true. Tests that need an open clutch therefore clear the flag first.
TEST(VDriveLine, ConstructedWithTheClutchPressed) {
  VDriveLine dl(nullptr);
  EXPECT_EQ(dl.GetClutchPedal(), 1);
  EXPECT_EQ(dl.GetClutchApplication(), 1);
  EXPECT_EQ(dl.GetClutchTorque(), 0);
  EXPECT_EQ(dl.GetClutchMaxTorque(), 100);
  EXPECT_TRUE(dl.IsLocked());
}

TEST(VDriveLine, InputIgnoresTheDriverWhileTheAutomaticClutchDrives) {
  VDriveLine dl(nullptr);
  dl.SetInput(0.25f, 0.5f);
  EXPECT_FLOAT_EQ(dl.GetClutchPedal(), 0.25f);
  EXPECT_FLOAT_EQ(dl.GetHandbrake(), 0.5f);
  dl.SetAutomaticClutch(true);
  // The automatic clutch holds back only the pedal value. The handbrake still comes from the
  // driver and is clamped, so 3 becomes 1 and -1 becomes 0.
  dl.SetInput(0.9f, 3);
  EXPECT_FLOAT_EQ(dl.GetClutchPedal(), 0.25f);
  EXPECT_FLOAT_EQ(dl.GetHandbrake(), 1);
  dl.SetInput(0.9f, -1);
  EXPECT_FLOAT_EQ(dl.GetHandbrake(), 0);
  // Sets the lock so that the check after Reset() proves it was cleared.
  dl.SetLocked(true);
  dl.Reset();
  EXPECT_FALSE(dl.IsAutomaticClutch());
  EXPECT_FALSE(dl.IsLocked());
}

TEST_F(VDriveLine_Car, AssemblyWiresTheTree) {
  Load();
  VDriveLine* dl = car.driveline;
  EXPECT_EQ(dl->GetRoot(), car.engine);
  EXPECT_EQ(car.engine->GetChild(0), car.gearbox);
  EXPECT_EQ(car.gearbox->GetChild(0), car.differentials[0]);
  EXPECT_EQ(car.differentials[0]->GetChild(0), &car.wheels[2]);
  EXPECT_EQ(car.differentials[0]->GetChild(1), &car.wheels[3]);
  EXPECT_TRUE(dl->HasOneDifferential());
  // Only the engine's own 0.15 lies before the clutch; the gearbox and all below it count as after
  // it.
  EXPECT_FLOAT_EQ(dl->GetPreClutchInertia(), 0.15f);
  EXPECT_EQ(car.wheels[2].GetDifferential(), car.differentials[0]);
  EXPECT_EQ(car.wheels[3].GetDifferentialSide(), 1);
}

// No step runs between SetGear() and the checks, so ratios and inertias must be current as soon as
// the gear is set.
TEST_F(VDriveLine_Car, RatiosAndInertiasFollowTheGear) {
  Load();
  car.gearbox->SetGear(2);  // first gear, 3.5
  const float R = 3.5f * 3.9f;
  EXPECT_FLOAT_EQ(car.wheels[2].GetCumulativeRatio(), 1);
  EXPECT_FLOAT_EQ(car.differentials[0]->GetCumulativeRatio(), 3.9f);
  EXPECT_FLOAT_EQ(car.gearbox->GetCumulativeRatio(), R);
  EXPECT_FLOAT_EQ(car.engine->GetCumulativeRatio(), R);
  // An inertia seen at the wheels grows with the square of the reduction below it: 0.05 * 3.9^2 +
  // 2.4 = 3.16 for the differential, and 0.02 * 13.65^2 more gives 6.89 at the gearbox.
  const float diffEff = 0.05f * 3.9f * 3.9f + 2 * 1.2f;
  const float gearEff = 0.02f * R * R + diffEff;
  EXPECT_NEAR(car.differentials[0]->GetEffectiveInertia(), diffEff, 1e-4);
  EXPECT_NEAR(car.gearbox->GetEffectiveInertia(), gearEff, 1e-3);
  EXPECT_NEAR(car.engine->GetEffectiveInertia(), 0.15f * R * R + gearEff, 1e-3);
  EXPECT_NEAR(car.driveline->GetPostClutchInertia(), gearEff, 1e-3);
  // The total adds the engine's inertia without the squared reduction, giving about 7.04, unlike
  // the engine's effective inertia of about 34.8 above.
  EXPECT_NEAR(car.driveline->GetTotalInertia(), gearEff + 0.15f, 1e-3);

  car.gearbox->SetGear(6);  // fifth gear, 0.9
  EXPECT_FLOAT_EQ(car.engine->GetCumulativeRatio(), 0.9f * 3.9f);
}

TEST_F(VDriveLine_Car, NeutralIsAlwaysOpen) {
  Load();
  for (float pedal : {0.0f, 0.5f, 1.0f}) {
    car.clutch = pedal;
    // Locked anew for each pedal position, so it is the step itself that has to open the clutch,
    // even with the pedal fully released.
    car.driveline->SetLocked(true);
    car.Step();
    EXPECT_FALSE(car.driveline->IsLocked()) << pedal;
    EXPECT_EQ(car.driveline->GetClutchTorque(), 0) << pedal;
    EXPECT_EQ(car.driveline->GetAppliedClutchTorque(), 0) << pedal;
  }
}

TEST_F(VDriveLine_Car, ClutchTorqueActsAgainstTheSlip) {
  Load();
  car.gearbox->SetGear(2);
  car.driveline->ClearLocked();
  // A released pedal gives the full 500 as the torque's size, leaving only its sign to the speeds.
  car.driveline->SetClutchApplication(0);
  const float r = car.gearbox->GetRatio();
  struct Case {
    float engine, gearbox, sign;
  } cases[] = {{300, 10, 1}, {10, 300 / r, -1}, {35, 10, -1}};  // equal input speeds: negative
  for (const Case& c : cases) {
    car.engine->SetRotationalVelocity(c.engine);
    car.gearbox->SetRotationalVelocity(c.gearbox);
    car.driveline->CalcForces();
    EXPECT_FLOAT_EQ(car.driveline->GetAppliedClutchTorque(), c.sign * 500) << c.engine;
  }
}

// The lock rule in isolation: root and gearbox velocities before the step,
// the root's acceleration through it.
struct LockCase {
  // Names the case in a failure message.
  const char* what;
  bool lockedBefore;
  float root, gearbox, rootAcceleration, torque, clutchTorque, newRatio;
  bool lockedAfter;
};

// Slip is the root's velocity less twice the gearbox's. An open clutch locks when the slip changes
// sign within the step, the ratio stays the same and the clutch can carry the torque. A locked one
// opens when the slip exceeds 5 or the torque exceeds what the clutch can hold.
TEST(VDriveLine, LockAndUnlockRule) {
  const LockCase cases[] = {
      // slip 10 -> -10 rad/s within the step, the clutch holds: locks
      {"crossing", false, 110, 50, -20000, 50, 100, 0, true},
      {"not crossing", false, 110, 50, -5000, 50, 100, 0, false},
      {"slip exactly 0", false, 100, 50, -20000, 50, 100, 0, false},
      {"clutch too weak", false, 110, 50, -20000, 150, 100, 0, false},
      {"gear change in the step", false, 110, 50, -20000, 50, 100, 3, false},
      {"locked, small slip", true, 103, 50, 0, 50, 100, 0, true},
      {"locked, slip above 5", true, 106, 50, 0, 50, 100, 0, false},
      {"locked, too much torque", true, 100, 50, 0, 150, 100, 0, false},
  };
  for (const LockCase& c : cases) {
    TestComp root("engine");
    ShiftingGearBox gearbox;
    root.AddChild(&gearbox);
    VDriveLine dl(nullptr);
    dl.SetRoot(&root);
    dl.SetGearBox(&gearbox);
    dl.SetClutchMaxTorque(c.clutchTorque);
    // With the pedal at 0 the clutch torque equals the maximum, so the table's value is what the
    // rule compares against.
    dl.SetClutchApplication(0);
    dl.SetLocked(c.lockedBefore);
    root.SetRotationalVelocity(c.root);
    root.SetRotationalAcceleration(c.rootAcceleration);
    root.SetTorque(c.torque);
    gearbox.SetRotationalVelocity(c.gearbox);
    // Takes effect inside dl.Integrate(). With ratio 3 the slip also changes sign, from 10 to 90 -
    // 150 = -60, yet this must not count as the sides meeting.
    gearbox.newRatio = c.newRatio;
    dl.Integrate();
    EXPECT_EQ(dl.IsLocked(), c.lockedAfter) << c.what;
    if (c.lockedAfter && !c.lockedBefore) {
      // Integration alone would leave the root at 90; locking sets it to the gearbox's input
      // speed, 50 * 2.
      EXPECT_FLOAT_EQ(root.GetRotationalVelocity(), 100) << c.what;
    }
  }
}

TEST_F(VDriveLine_Car, WithoutClutchMaxTorqueTheCarCannotDrive) {
  testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
  std::string ini = standin::SampleCarIni();
  const std::string clutch = "clutch\n{\n  max_torque=500\n}\n";
  // The text must match the sample car's clutch block exactly. If it does not, find() returns npos
  // and erase() throws std::out_of_range.
  ini.erase(ini.find(clutch), clutch.size());
  ReportCapture rc;
  car.LoadText(ini, dir.path());
  EXPECT_TRUE(rc.Warned("no clutch.max_torque; the clutch passes no torque"));
  // Loading without the key gives 0 and does not keep the constructor's 100.
  EXPECT_EQ(car.driveline->GetClutchMaxTorque(), 0);
  car.gearbox->SetGear(2);
  car.driveline->ClearLocked();
  car.throttleInput = 1;
  car.Steps(500);
  EXPECT_FALSE(car.driveline->IsLocked());
  EXPECT_EQ(car.wheels[2].GetRotationalVelocity(), 0);
}

TEST_F(VDriveLine_Car, DifferentialCountsAndHandbrakeWheels) {
  struct Case {
    const char* extra;
    bool countWarning, obsoleteWarning;
    float ratio;
    uint32_t handbrakes;  // bit per wheel
  } cases[] = {
      {"", false, false, 3.9f, 0},
      {"differentials\n{\n  count=2\n  diff0\n  {\n    ratio=4.1\n  }\n}\n", true, false, 4.1f, 0},
      {"differentials\n{\n  count=1\n  diff0\n  {\n    ratio=4.3\n  }\n}\n", false, false, 4.3f, 0},
      {"handbrakes\n{\n  wheels=2,3\n}\n", false, false, 3.9f, 0xC},
      {"handbrakes\n{\n  wheels=49x0\n}\n", false, false, 3.9f, 0x1},
  };
  for (const Case& c : cases) {
    // A new car for each case keeps the differentials and handbrake flags of one case out of the
    // next.
    standin::Car fresh;
    ReportCapture rc;
    fresh.LoadText(standin::SampleCarIni(c.extra), dir.path());
    EXPECT_EQ(rc.Warned("unsupported number of differentials (2); forcing to 1 diff"), c.countWarning)
        << c.extra;
    ASSERT_EQ(fresh.differentialCount, 1);
    EXPECT_FLOAT_EQ(fresh.differentials[0]->GetRatio(), c.ratio) << c.extra;
    uint32_t bits = 0;
    // Collecting the flags into one mask also catches a wheel marked by mistake: wheels 2 and 3
    // give 0xC, and the list 49x0 marks wheel 0 alone.
    for (int i = 0; i < 4; i++)
      if (fresh.wheels[i].flags & VWheelBase::HANDBRAKE) bits |= 1u << i;
    EXPECT_EQ(bits, c.handbrakes) << c.extra;
  }
}

TEST_F(VDriveLine_Car, ForceStepBeforeAssemblyWarns) {
  // This driveline has a car but no root or gearbox, so each call must report that and return
  // without touching the tree.
  VDriveLine dl(&car);
  ReportCapture rc;
  dl.CalcForces();
  EXPECT_TRUE(rc.Warned("VDriveLine:CalcForces(); driveline not built yet"));
  dl.CalcPreClutchInertia();
  dl.CalcPostClutchInertia();
  EXPECT_EQ(rc.Count("no root component"), 2);
}

TEST(VDriveLine, StateRecordRoundTripsAndRefusesDamage) {
  VDriveLine a(nullptr);
  TestComp root;
  a.SetRoot(&root);
  // Needs the root set above; a component whose inertia was never set supplies the 0.01.
  a.CalcPreClutchInertia();  // 0.01
  a.SetLocked(true);
  std::vector<uint8_t> bytes;
  QByteWriter w(&bytes);
  ASSERT_TRUE(a.SaveState(&w));
  ASSERT_EQ(bytes.size(), VDriveLine::STATE_BYTES);
  // Three 4-byte floats (pre-clutch, post-clutch and total inertia) come first, which puts the
  // locked byte at offset 12.
  EXPECT_EQ(bytes[12], 1);
  VDriveLine b(nullptr);
  // A new driveline starts locked, so without this the check after loading would pass even if the
  // byte were never read.
  b.ClearLocked();
  QByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(b.LoadState(&r));
  EXPECT_FLOAT_EQ(b.GetPreClutchInertia(), 0.01f);
  EXPECT_TRUE(b.IsLocked());

  ReportCapture rc;
  bytes[12] = 2;  // a locked byte other than 0 and 1
  QByteReader bad(bytes.data(), bytes.size());
  b.ClearLocked();
  EXPECT_FALSE(b.LoadState(&bad));
  EXPECT_FALSE(b.IsLocked());
  // One byte short of the 17-byte record: the cut falls in the last float, the applied clutch
  // torque.
  QByteReader shortRead(bytes.data(), 16);
  EXPECT_FALSE(b.LoadState(&shortRead));
  EXPECT_EQ(rc.Count("VDriveLine:LoadState(); damaged state record"), 2);
}

TEST_F(VDriveLine_Car, DumpPrintsTheClutchAndTheTree) {
  Load();
  car.gearbox->SetGear(2);
  ReportCapture rc;
  car.driveline->Dump("test");
  // One line for the clutch and five for the tree: engine, gearbox, differential and two wheels.
  // The assertion is fatal because the indexing below would otherwise run past the end.
  ASSERT_GE(rc.Debug().size(), 6u);
  EXPECT_NE(rc.Debug()[0].find("Driveline (test); clutch: app="), std::string::npos);
  EXPECT_NE(rc.Debug()[1].find("comp. 'engine', ratio 1.00 (cum. 13.65"), std::string::npos) << rc.Debug()[1];
  // rfind() with position 0 tests for a prefix, so the two spaces of indentation added per tree
  // level are checked as well.
  EXPECT_EQ(rc.Debug()[2].rfind("  comp. 'gearbox', ratio 3.50", 0), 0u) << rc.Debug()[2];
  EXPECT_EQ(rc.Debug()[3].rfind("    comp. 'differential', ratio 3.90", 0), 0u) << rc.Debug()[3];
  EXPECT_EQ(rc.Debug()[4].rfind("      comp. 'wheel'", 0), 0u) << rc.Debug()[4];
}

}  // namespace
