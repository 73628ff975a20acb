// The suspension: its keys and defaults with their checks, the spring
// (rate or curve), bump and rebound stops, the five damper functions and
// the damper curve, their slopes, anti-roll bars, geometry and the state
// record.
#include <engine/vehicle/vsuspension.h>

#include <dynel/plut.h>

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

class VSuspension_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Curve files named in the settings are looked up from this folder, which lets
    // SpringAndDamperCurves write its own.
    car.SetFolder(dir.path());
    // With this switch on, the damping rate and slope give the bump rate in both directions, and
    // the rebound rows of DamperFunctions would fail.
    car.settings.simpleSuspLiveRateSlope = false;
  }
  // Loads s from "<prefix> { lines }" and rest.
  void Load(VSuspension& s, const std::string& lines, const char* prefix = "susp0",
            const std::string& rest = "") {
    // The text comes from memory through ReadText; car.ini is not written here. The tree is a
    // local that dies on return, so whatever s needs later, for instance in Setup, has to be taken
    // during Load.
    QInfo info(dir.file("car.ini").c_str(), QInfo::QUIET);
    const std::string text = std::string(prefix) + "\n{\n" + lines + "}\n" + rest;
    info.ReadText(text.data(), text.size());
    s.Load(&info, prefix);
  }
  // A force step at length l and compression speed v.
  static float ForceAt(VSuspension& s, float l, float v) {
    s.SetLength(l);
    s.ApplyWheelMotion(DVector3(), DVector3(0, v, 0));
    s.CalcForces();
    return s.GetWheelForce().y;
  }
  // Declared before car, so the folder is created first and removed after the car is destroyed.
  testkit::TempDir dir;
  standin::Car car;
};

// A standard front-left position, a linear spring and linear dampers.
const char kPlain[] = "x=0.7\nz=1.2\nrestlen=0.4\nminlen=0.1\nmaxlen=0.6\nk=30000\n";

// The number in the prefix gives the index, and the index picks the default position. The default
// warp length is the middle of the travel, (0.1 + 1.0) / 2 = 0.55, while the starting length is
// the rest length, 0.5.
TEST_F(VSuspension_Test, DefaultsOfAnEmptySubtree) {
  VSuspension s(&car);
  ReportCapture rc;
  Load(s, "", "susp1");
  EXPECT_EQ(s.GetIndex(), 1);
  EXPECT_FLOAT_EQ(s.GetPosition().x, -0.4f);
  EXPECT_FLOAT_EQ(s.GetPosition().y, 0);
  EXPECT_FLOAT_EQ(s.GetPosition().z, -1);
  EXPECT_FLOAT_EQ(s.GetRestLength(), 0.5f);
  EXPECT_FLOAT_EQ(s.GetMinLength(), 0.1f);
  EXPECT_FLOAT_EQ(s.GetMaxLength(), 1.0f);
  EXPECT_FLOAT_EQ(s.GetWarpLength(), 0.55f);
  EXPECT_FLOAT_EQ(s.GetLength(), 0.5f);
  EXPECT_FLOAT_EQ(s.GetK(), 7500);
  EXPECT_EQ(s.GetBumpFunction(), VSuspension::LINEAR);
  EXPECT_EQ(s.GetReboundFunction(), VSuspension::LINEAR);
  EXPECT_FLOAT_EQ(s.GetBumpRate(), 2000);
  EXPECT_FLOAT_EQ(s.GetReboundRate(), 2200);
  EXPECT_FLOAT_EQ(s.GetRollCentre().z, -1);
  EXPECT_TRUE(rc.Warned("Car standin susp1: non-standard position; expected x<0 and z>0"));
  // The default z of -1 at susp1 causes the single report. The count has to be taken before susp2
  // loads, because its default z of 1 is also on the wrong side for that index.
  EXPECT_EQ(rc.Total(), 1) << rc.All();
  VSuspension e(&car);
  Load(e, "", "susp2");
  EXPECT_FLOAT_EQ(e.GetPosition().x, 0.4f);
  EXPECT_FLOAT_EQ(e.GetPosition().z, 1);
}

// A row without a message must load in complete silence. The other rows look just for their own
// message, so further warnings may come with it: a minlen pulled down to the rest length leaves no
// bump space at all. In the third row minlen 0.8 ends at the rest length 0.5, not at the maximum
// 0.6. In the fifth a rest length of 1.2 beyond the maximum starts the suspension at 1.0 without a
// report.
TEST_F(VSuspension_Test, ChecksAndCorrections) {
  struct Case {
    const char* lines;
    const char* message;
    float minlen, length;
  } cases[] = {
      {"x=0.7\nz=1\nbump_function=7\n", "Car standin: bump function 7 is unknown", 0.1f, 0.5f},
      {"x=0.7\nz=1\nrebound_function=-1\n", "Car standin: rebound function -1 is unknown", 0.1f, 0.5f},
      {"x=0.7\nz=1\nminlen=0.8\nmaxlen=0.6\nrestlen=0.5\n",
       "Car 'standin' suspension0 is bad: minLength>maxLength (0.80>0.60)", 0.5f, 0.5f},
      {"x=0.7\nz=1\nminlen=0.3\nrestlen=0.2\n",
       "Car 'standin' suspension0 is bad: minLength>restLength (0.30>0.20)", 0.2f, 0.2f},
      {"x=0.7\nz=1\nrestlen=1.2\nmaxlen=1.0\n", nullptr, 0.1f, 1.0f},
      {"x=0.7\nz=1\nk=1000\n", "Car 'standin' suspension 0 will bottom out all the time. k=1000N/m,", 0.1f,
       0.5f},
  };
  for (const Case& c : cases) {
    VSuspension s(&car);
    ReportCapture rc;
    Load(s, c.lines);
    if (c.message) {
      EXPECT_TRUE(rc.Warned(c.message)) << c.lines << rc.All();
    } else {
      EXPECT_EQ(rc.Total(), 0) << c.lines << rc.All();
    }
    EXPECT_FLOAT_EQ(s.GetMinLength(), c.minlen) << c.lines;
    EXPECT_FLOAT_EQ(s.GetLength(), c.length) << c.lines;
  }
  // The bottoming warning's other two lines.
  VSuspension s(&car);
  ReportCapture rc;
  // The load of 2451.66 N over k=1000 gives 2.45 m, against 0.5 - 0.1 = 0.4 m of room. The default
  // k of 7500 gives about 0.33 m, which fits, so the rows with default k and lengths do not draw
  // this warning.
  Load(s, "x=0.7\nz=1\nk=1000\n");
  EXPECT_TRUE(rc.Warned("approx. load = 2451.66N, so deflection will be 2.45m."));
  EXPECT_TRUE(rc.Warned("However, there's only 0.40m of bump space (minLen-restLen)"));
  // warplen: 0.3 stays, 0 is the middle of the travel.
  VSuspension w(&car);
  Load(w, std::string(kPlain) + "warplen=0.3\n");
  EXPECT_FLOAT_EQ(w.GetWarpLength(), 0.3f);
  // Reset puts the length at the warp length, 0.3 here, and not at the rest length of 0.4 that
  // Load starts from.
  w.Reset();
  EXPECT_FLOAT_EQ(w.GetLength(), 0.3f);
}

// Four wheels are checked by quadrant and two wheels for x=0 with the front one first; three
// wheels are not checked, so even -5, -5 passes. The wheel count also changes the message from
// "Car" to "Bike".
TEST_F(VSuspension_Test, PositionChecksByWheelCount) {
  struct Case {
    int wheels;
    const char* prefix;
    const char* lines;
    const char* message;
  } cases[] = {
      {4, "susp0", "x=-0.7\nz=1\n", "Car standin susp0: non-standard position; expected x>0 and z>0"},
      {4, "susp2", "x=0.7\nz=1\n", "Car standin susp2: non-standard position; expected x>0 and z<0"},
      {4, "susp3", "x=0.7\nz=-1\n", "Car standin susp3: non-standard position; expected x<0 and z<0"},
      {4, "susp3", "x=-0.7\nz=-1\n", nullptr},
      {2, "susp0", "x=0.1\nz=1\n", "Bike standin susp0: non-standard position; expected x=0 and z>0"},
      {2, "susp1", "x=0\nz=1\n", "Bike standin susp1: non-standard position; expected x=0 and z<0"},
      {2, "susp1", "x=0\nz=-1\n", nullptr},
      {3, "susp0", "x=-5\nz=-5\n", nullptr},
      {4, "susp0", "x=nan\nz=1\n", nullptr},  // refused, the default 0.4 is used
  };
  for (const Case& c : cases) {
    car.wheelCount = c.wheels;
    VSuspension s(&car);
    ReportCapture rc;
    Load(s, c.lines, c.prefix);
    if (c.message) {
      EXPECT_TRUE(rc.Warned(c.message)) << c.lines << rc.All();
    } else {
      // Just the position warning must be absent; other reports do not fail the row.
      EXPECT_FALSE(rc.Warned("non-standard position")) << c.lines << rc.All();
    }
  }
}

// The spring gives (length - 0.4) * 30000, negative when compressed: 0.13 m gives -0.27 * 30000 =
// -8100. Both stops start 0.02 m inside their zones: 100000 * 0.0004 / 0.05 = 800 N for bump and
// 80000 * 0.0004 / 0.04 = 800 N for rebound. Stop damping acts only while moving further into the
// stop, so the bump row at speed -2 keeps its 800 N.
TEST_F(VSuspension_Test, SpringAndStops) {
  VSuspension s(&car);
  Load(s, std::string(kPlain) +
              "bumpstop_len=0.05\nbumpstop_k=100000\nbumpstop_damping=500\n"
              "reboundstop_len=0.04\nreboundstop_k=80000\nreboundstop_damping=300\n");
  struct Case {
    float length, speed, spring, bump, rebound;
  } cases[] = {
      {0.4f, 0, 0, 0, 0},
      {0.3f, 0, -3000, 0, 0},
      {0.5f, 0, 3000, 0, 0},
      // Inside the bump zone (0.1 .. 0.15): -k d^2 / len, less damping while compressing.
      {0.13f, 0, -8100, -100000 * 0.02f * 0.02f / 0.05f, 0},
      {0.13f, 2, -8100, -100000 * 0.02f * 0.02f / 0.05f - 1000, 0},
      {0.13f, -2, -8100, -100000 * 0.02f * 0.02f / 0.05f, 0},
      // Inside the rebound zone (0.56 .. 0.6).
      {0.58f, 0, 5400, 0, 80000 * 0.02f * 0.02f / 0.04f},
      {0.58f, -1, 5400, 0, 80000 * 0.02f * 0.02f / 0.04f + 300},
  };
  for (const Case& c : cases) {
    s.SetLength(c.length);
    // The zero first vector leaves the length just set as it is. The y of the second is the
    // compression speed, positive while the suspension shortens.
    s.ApplyWheelMotion(DVector3(), DVector3(0, c.speed, 0));
    s.CalcForces();
    EXPECT_NEAR(s.GetSpringForce(), c.spring, 0.01f) << c.length << " " << c.speed;
    EXPECT_NEAR(s.GetBumpStopForce(), c.bump, 0.01f) << c.length << " " << c.speed;
    EXPECT_NEAR(s.GetReboundStopForce(), c.rebound, 0.01f) << c.length << " " << c.speed;
    // The damper has to be in the sum: at speed 2 the default bump rate of 2000 adds -4000 N. The
    // body gets the same total with the opposite sign.
    const float F = s.GetSpringForce() + s.GetBumpStopForce() + s.GetReboundStopForce() + s.GetDamperForce();
    EXPECT_FLOAT_EQ(s.GetWheelForce().y, F);
    EXPECT_FLOAT_EQ(s.GetBodyForce().y, -F);
  }
  // The factor doubles the reported rate, but the energy is still worked out with the unscaled k:
  // 0.5 * 30000 * 0.1 * 0.1 = 150.
  s.SetKFactor(2);
  EXPECT_FLOAT_EQ(s.GetSpringRate(), 60000);
  s.SetLength(0.3f);
  EXPECT_FLOAT_EQ(s.GetSpringEnergy(), 0.5f * 30000 * 0.01f);
}

// At or below minlen the load of the attached wheel is taken off the spring force: at 0.1 m, -9000
// becomes -13000. A length of 0.12 is inside the bump zone but has not reached minlen, so nothing
// is added. The 0.08 row also shows that SetLength accepts a length below the minimum.
TEST_F(VSuspension_Test, BottomingAddsTheTyreLoad) {
  struct Case {
    const char* lines;
    float length;
    bool added;
  } cases[] = {{"bumpstop_len=0.05\nbumpstop_k=1000\n", 0.1f, true},
               {"bumpstop_len=0.05\nbumpstop_k=1000\n", 0.08f, true},
               {"bumpstop_len=0.05\nbumpstop_k=1000\n", 0.12f, false},
               {"bumpstop_len=0\n", 0.1f, false}};  // the bump-stop zone is empty
  for (const Case& c : cases) {
    VSuspension s(&car);
    Load(s, std::string(c.lines) + kPlain);
    car.wheels[0].load = 4000;
    s.SetWheel(&car.wheels[0]);
    s.SetLength(c.length);
    s.CalcForces();
    const float spring = (c.length - 0.4f) * 30000;
    EXPECT_NEAR(s.GetSpringForce(), c.added ? spring - 4000 : spring, 0.01f) << c.lines << c.length;
  }
}

// Damping coefficient and force per function: c(s) and F = -c(v) v.
TEST_F(VSuspension_Test, DamperFunctions) {
  // The rate is force over speed, the slope is how the force changes with speed. For function 1 at
  // 0.5 m/s the rate is 2000 * 0.5 = 1000 and the slope 2 * 2000 * 0.5 = 2000. For function 2 at 2
  // m/s the capped 2000 N over 2 gives 1000, while the slope stays at the 2000 of the uncapped
  // part. Bump and rebound have different settings so that a mixed-up direction shows.
  struct Case {
    int function;
    float speed, rate, force, slope;
  } cases[] = {
      {0, 0.5f, 2000, -1000, 2000},
      {0, -0.5f, 2200, 1100, 2200},
      {1, 0.5f, 1000, -500, 2000},  // rate s: -rate |v| v
      {1, -0.5f, 1100, 550, 2200},
      {2, 2, 1000, -2000, 2000},  // digressive: min(rate s, max), magnitude 2000 not 4000
      {2, 0.5f, 2000, -1000, 2000},
      {3, 0.25f, 4000, -1000, 2000},  // sqrt: rate sqrt(s) / s; slope rate / (2 sqrt(s))
      {3, -0.25f, 4400, 1100, 2200},
      {4, 0.5f, 0, 0, 0},  // "lut" without a curve damps nothing
  };
  for (const Case& c : cases) {
    VSuspension s(&car);
    const std::string f = std::to_string(c.function);
    Load(s, std::string(kPlain) + "bump_function=" + f + "\nrebound_function=" + f +
                "\nbump_rate=2000\nbump_max=2000\nrebound_rate=2200\nrebound_max=2200\n");
    s.ApplyWheelMotion(DVector3(), DVector3(0, c.speed, 0));
    EXPECT_FLOAT_EQ(s.GetDampingRate(), c.rate) << c.function << " " << c.speed;
    EXPECT_FLOAT_EQ(s.GetDampingSlope(), c.slope) << c.function << " " << c.speed;
    s.SetLength(0.4f);
    s.CalcForces();
    EXPECT_FLOAT_EQ(s.GetDamperForce(), c.force) << c.function << " " << c.speed;
    // The factor reaches the damper force at the next CalcForces, so the step has to be run again
    // before reading it.
    s.SetDamperFactor(0.5f);
    s.CalcForces();
    EXPECT_FLOAT_EQ(s.GetDamperForce(), c.force * 0.5f) << c.function << " " << c.speed;
  }
  EXPECT_STREQ(VSuspension::DamperFunctionName(2), "digressive");
  EXPECT_STREQ(VSuspension::DamperFunctionName(5), "damp_func_?");
  // At rest: no coefficient; the slope of the direction.
  VSuspension s(&car);
  Load(s, kPlain);
  // Force over speed has no value at zero speed, so the rate is given as 0. The slope treats
  // standing still as bump and gives 2000, not the rebound 2200.
  EXPECT_EQ(s.GetDampingRate(), 0);
  EXPECT_EQ(s.GetDampingSlope(), 2000);
  // The manager's simple switch: the bump rate for both.
  car.settings.simpleSuspLiveRateSlope = true;
  // The speed is in rebound on purpose: without the switch both getters would give 2200.
  s.ApplyWheelMotion(DVector3(), DVector3(0, -0.5f, 0));
  EXPECT_EQ(s.GetDampingRate(), 2000);
  EXPECT_EQ(s.GetDampingSlope(), 2000);
}

TEST_F(VSuspension_Test, SpringAndDamperCurves) {
  // A progressive spring: force over length, falling as the suspension
  // extends; a damper: force over speed.
  testkit::WriteFile(dir.file("spring.crv"),
                     standin::CurveText({{0.1f, 20000}, {0.2f, 8000}, {0.4f, 2000}, {0.6f, 0}}));
  testkit::WriteFile(dir.file("damper.crv"),
                     standin::CurveText({{-1, -3000}, {0, 0}, {0.2f, 800}, {1, 2000}}));
  VSuspension s(&car);
  ReportCapture rc;
  Load(s, std::string(kPlain) + "k_curve=spring.crv\ndamper_curve=damper.crv\n");
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  ASSERT_TRUE(s.HasSpringCurve());
  ASSERT_TRUE(s.HasDamperCurve());
  // With a curve the k=30000 of kPlain does not hold and GetK gives 1000. The bottoming warning
  // that this k draws without a curve stays away, as the report count above shows.
  EXPECT_EQ(s.GetK(), 1000);
  EXPECT_EQ(s.GetBumpFunction(), VSuspension::LUT);
  EXPECT_STREQ(VSuspension::DamperFunctionName(s.GetReboundFunction()), "lut");
  s.SetLength(0.3f);
  s.ApplyWheelMotion(DVector3(), DVector3(0, 0.1f, 0));
  s.CalcForces();
  EXPECT_NEAR(s.GetSpringForce(), -5000, 30);
  EXPECT_NEAR(s.GetDamperForce(), -400, 10);
  // Slopes from the derivative tables, in force per metre and per m/s: at
  // 0.3 m the spring curve falls by 30000 N/m; the damper rises by 4000 per
  // m/s below 0.2 m/s; its first cell has the first segment's slope.
  EXPECT_NEAR(s.GetSpringRate(), -30000, 300);
  EXPECT_NEAR(s.GetDampingRate(), 4000, 40);
  EXPECT_NEAR(s.GetDampingSlope(), 4000, 40);
  s.ApplyWheelMotion(DVector3(), DVector3(0, -0.9f, 0));
  EXPECT_NEAR(s.GetDampingRate(), 3000, 30);
  // This is the curve's first point, so the slope has to come from the segment after it: (8000 -
  // 20000) / 0.1 = -120000.
  s.SetLength(0.1f);
  EXPECT_NEAR(s.GetSpringRate(), -120000, 1200);
}

// Curve files stay inside the installation's cars folder: a name that
// leaves it loads nothing, and the plain settings apply.
TEST_F(VSuspension_Test, CurvesOutsideTheCarsFolder) {
  // The names leave by climbing up, by an absolute path and by a drive letter. Both keys use the
  // same name, so a load has to refuse it twice.
  for (const char* name : {"../../x/spring.crv", "/etc/passwd", "c:\\spring.crv"}) {
    VSuspension s(&car);
    ReportCapture rc;
    Load(s, std::string(kPlain) + "k_curve=" + name + "\ndamper_curve=" + name + "\n");
    EXPECT_TRUE(
        rc.Warned(std::string("the curve file '") + name + "' of susp0.k_curve leaves the cars folder"))
        << rc.All();
    EXPECT_TRUE(rc.Warned("susp0.damper_curve leaves the cars folder"));
    EXPECT_FALSE(s.HasSpringCurve());
    EXPECT_FALSE(s.HasDamperCurve());
    // A refused damper curve must not leave the function at LUT, which without a curve damps
    // nothing.
    EXPECT_NE(s.GetBumpFunction(), VSuspension::LUT);
  }
}

// One bad end drops the whole bar: c and d are valid ends of bars 2 and 1, yet they get no
// partner. The suspensions are not loaded from settings, as LoadAntiRollBars works on the array
// passed to it.
TEST_F(VSuspension_Test, AntiRollBars) {
  VSuspension a(&car), b(&car), c(&car), d(&car);
  VSuspension* all[4] = {&a, &b, &c, &d};
  const std::string text =
      "antirollbar\n{\n  count=3\n  arb0\n  {\n    susp_left=0\n    susp_right=1\n    k=20000\n  }\n"
      "  arb1\n  {\n    susp_left=5\n    susp_right=3\n    k=1\n  }\n"
      "  arb2\n  {\n    susp_left=2\n    susp_right=-1\n    k=1\n  }\n}\n";
  QInfo info("car.ini", QInfo::QUIET);
  info.ReadText(text.data(), text.size());
  ReportCapture rc;
  VSuspension::LoadAntiRollBars(&info, all, 4);
  EXPECT_TRUE(rc.Warned("Out of range left suspension (5) in antirollbar 1; arb ignored"));
  EXPECT_TRUE(rc.Warned("Out of range right suspension (-1) in antirollbar 2; arb ignored"));
  EXPECT_EQ(a.GetAntiRollPartner(), &b);
  EXPECT_EQ(b.GetAntiRollPartner(), &a);
  EXPECT_EQ(c.GetAntiRollPartner(), nullptr);
  EXPECT_EQ(d.GetAntiRollPartner(), nullptr);
  // Both lengths are set before either CalcForces because each side reads its partner's length.
  // The difference of 0.04 m times 20000 gives 800 N with opposite signs.
  a.SetLength(0.30f);
  b.SetLength(0.34f);
  a.CalcForces();
  b.CalcForces();
  EXPECT_NEAR(a.GetAntiRollForce(), -0.04f * 20000, 0.01f);
  EXPECT_NEAR(b.GetAntiRollForce(), 0.04f * 20000, 0.01f);
}

TEST_F(VSuspension_Test, CentreOfGravityOffsetAndScale) {
  // Set before Load, which subtracts the offset from the position and the roll centre: 0.7 - 0.1 =
  // 0.6 and, for the roll centre, 0.1 - 0.2 = -0.1. With moveCG off the position stays as written.
  car.cgOffset = DVector3(0.1f, 0.2f, 0.3f);
  VSuspension s(&car);
  Load(s, std::string(kPlain) + "y=0.5\nroll_center\n{\n  y=0.1\n}\n");
  EXPECT_FLOAT_EQ(s.GetPosition().x, 0.6f);
  EXPECT_FLOAT_EQ(s.GetPosition().y, 0.3f);
  EXPECT_FLOAT_EQ(s.GetPosition().z, 0.9f);
  EXPECT_FLOAT_EQ(s.GetRollCentre().y, -0.1f);
  car.settings.moveCG = false;
  VSuspension t(&car);
  Load(t, kPlain);
  EXPECT_FLOAT_EQ(t.GetPosition().x, 0.7f);
  // Scale changes the current length along with the rest length, so a suspension at rest stays at
  // rest.
  t.Scale(2);
  EXPECT_FLOAT_EQ(t.GetPosition().x, 1.4f);
  EXPECT_FLOAT_EQ(t.GetRestLength(), 0.8f);
  EXPECT_FLOAT_EQ(t.GetLength(), 0.8f);
}

TEST_F(VSuspension_Test, AntiPitchPoint) {
  car.cg = DVector3(0, 0.4f, 0.1f);
  car.bodyMass = 1200;
  car.gravity = 10;
  VSuspension s(&car);
  Load(s, std::string(kPlain) + "y=0.5\nanti_pitch=0.25\n", "susp0", "wheel0\n{\n  radius=0.3\n}\n");
  // m = 300 kg per wheel; contact = 0.5 - 0.4 + 10 * 300 / 30000 - 0.3.
  const float contact = 0.5f - 0.4f + 0.1f - 0.3f;
  EXPECT_NEAR(s.GetAntiPitchPoint().y, 0.4f - (contact - 0.4f) * 0.75f, 1e-5);
  EXPECT_FLOAT_EQ(s.GetAntiPitchPoint().z, 0.1f);
  // An attached wheel's radius wins over the tree's.
  car.wheels[0].radius = 0.5f;
  s.SetWheel(&car.wheels[0]);
  // SetWheel comes first and Setup then works the point out again. The radius of 0.5 lowers the
  // contact by 0.2, to -0.3, and moves the point to 0.925.
  s.Setup();
  EXPECT_NEAR(s.GetAntiPitchPoint().y, 0.4f - (contact - 0.2f - 0.4f) * 0.75f, 1e-5);
}

// The rods are taken as lines in x and y: y = x and y = 2 - x meet at (1, 1). There the rods
// differ in z, and the 0.7 of rod1 is the one used. A coordinate left out, like the z of rod1's
// "from", reads as 0.
TEST_F(VSuspension_Test, Geometry) {
  VSuspension s(&car);
  Load(s, std::string(kPlain) +
              "geometry\n{\n  rod0\n  {\n    from=0 0 0\n    to=1 1 0.5\n  }\n  rod1\n  {\n    from=0 2\n"
              "    to=1 1 0.7\n  }\n}\n");
  EXPECT_FLOAT_EQ(s.GetRod(1).from.y, 2);
  EXPECT_FLOAT_EQ(s.GetRod(1).from.z, 0);
  ASSERT_TRUE(s.CalcInstantCentre());
  EXPECT_FLOAT_EQ(s.GetInstantCentre().x, 1);
  EXPECT_FLOAT_EQ(s.GetInstantCentre().y, 1);
  EXPECT_FLOAT_EQ(s.GetInstantCentre().z, 0.7f);
  // From (1, 1) towards the wheel point (3, 0): meets x = cg.x = 0 at y = 1.5.
  ASSERT_TRUE(s.CalcRollCentre(DVector3(3, 0, 0)));
  EXPECT_FLOAT_EQ(s.GetRollCentre().x, 0);
  EXPECT_FLOAT_EQ(s.GetRollCentre().y, 1.5f);
  // Parallel rods: no instant centre.
  VSuspension p(&car);
  Load(p, std::string(kPlain) +
              "geometry\n{\n  rod0\n  {\n    to=1 0 0\n  }\n  rod1\n  {\n    from=0 1 0\n"
              "    to=2 1 0\n  }\n}\n");
  // The result has to be checked before the point is used: on failure the centre here still reads
  // 0.
  EXPECT_FALSE(p.CalcInstantCentre());
  EXPECT_EQ(p.GetInstantCentre().x, 0);
  // The rods are written back.
  QInfo out(dir.file("out.ini").c_str(), QInfo::QUIET);
  s.SaveGeometry(&out, "susp0");
  qstring v;
  out.GetString("susp0.geometry.rod0.to", v);
  EXPECT_STREQ(v.cstr(), "1.000000 1.000000 0.500000");
  // Rod 4 was never given, yet it is written too, as zeros.
  out.GetString("susp0.geometry.rod4.from", v);
  EXPECT_STREQ(v.cstr(), "0.000000 0.000000 0.000000");
}

TEST_F(VSuspension_Test, StateRecordRoundTripsAndRefusesDamage) {
  VSuspension s(&car);
  Load(s, kPlain);
  s.SetLength(0.33f);
  s.ApplyWheelMotion(DVector3(), DVector3(0, 0.7f, 0));
  s.CalcForces();
  std::vector<uint8_t> bytes;
  QByteWriter w(&bytes);
  ASSERT_TRUE(s.SaveState(&w));
  ASSERT_EQ(bytes.size(), VSuspension::STATE_BYTES);
  VSuspension t(&car);
  Load(t, kPlain);
  QByteReader r(bytes.data(), bytes.size());
  ASSERT_TRUE(t.LoadState(&r));
  // Exact comparisons, because the record has to bring back the same floats. The forces are read
  // without a CalcForces on t, so they must come from the record itself.
  EXPECT_EQ(t.GetLength(), 0.33f);
  EXPECT_EQ(t.GetCompressionSpeed(), 0.7f);
  EXPECT_EQ(t.GetBodyForce().y, s.GetBodyForce().y);
  EXPECT_EQ(t.GetSpringForce(), s.GetSpringForce());
  EXPECT_EQ(t.GetDamperForce(), s.GetDamperForce());
  std::vector<uint8_t> again;
  QByteWriter w2(&again);
  t.SaveState(&w2);
  // Saving again must give the same bytes, which would catch a stored value that is not restored.
  EXPECT_EQ(again, bytes);

  ReportCapture rc;
  std::vector<uint8_t> damaged = bytes;
  damaged[20] = 0xFF;
  damaged[21] = 0xFF;
  damaged[22] = 0xFF;
  damaged[23] = 0xFF;  // a NaN in the body force
  VSuspension u(&car);
  Load(u, kPlain);
  QByteReader dr(damaged.data(), damaged.size());
  EXPECT_FALSE(u.LoadState(&dr));
  // Cut off after 40 bytes, short of a full record.
  QByteReader sr(bytes.data(), 40);
  EXPECT_FALSE(u.LoadState(&sr));
  // A length no car file could give (1e30 m): the next step's forces would
  // not be finite.
  std::vector<uint8_t> far = bytes;
  // The length comes first in the record, low byte first.
  far[0] = 0xCA;
  far[1] = 0xF2;
  far[2] = 0x49;
  far[3] = 0x71;
  QByteReader fr(far.data(), far.size());
  EXPECT_FALSE(u.LoadState(&fr));
  EXPECT_EQ(rc.Count("VSuspension:LoadState(); damaged state record"), 3);
  // The damaged and the cut-off record both begin with a length of 0.33, so finding the rest
  // length here shows that a refused record does not change it even in part.
  EXPECT_FLOAT_EQ(u.GetLength(), 0.4f);
}

}  // namespace
