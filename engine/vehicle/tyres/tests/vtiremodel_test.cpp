// Properties of the tyre force evaluation that catch real faults: peaks,
// slopes at the origin, odd symmetry, the combined-slip reduction, signs,
// units and the guards. Golden values are in tyre_golden_test.cpp.
#include <engine/vehicle/vtiremodel.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "tyresets.h"

namespace {

// 180 / pi, rounded to float.
constexpr float kDegPerRad = 57.29578f;

// Sets all four inputs on every call, so nothing of an earlier operating point carries over. Units
// are the model's own: kN, percent, degrees, degrees. The results are left in t, and coefficients
// are not touched.
void Eval(VTireModel& t, float loadKn, float slipRatioPct, float slipAngleDeg, float camberDeg) {
  t.load = loadKn;
  t.slipRatio = slipRatioPct;
  t.slipAngle = slipAngleDeg;
  t.camber = camberDeg;
  t.Calculate();
}

// Largest output over a sweep of one input.
template <typename F>
float MaxOver(float from, float to, float step, F f) {
  // Lies below any force swept here; a range with from above to would return it unchanged.
  float best = -1e30f;
  // The float steps add up with rounding, so the end point may be missed. Callers choose ranges
  // well beyond the peak and steps fine enough for their tolerance. A NaN sample loses the
  // comparison and is passed over.
  for (float x = from; x <= to; x += step) best = std::max(best, f(x));
  return best;
}

// ---------------------------------------------------------------------------
// Pacejka 89/96

TEST(VTireModel_Pacejka89, PeakOfEachCurveIsDPlusSv) {
  VTireModel t;
  SetClassicSet(t);
  for (float load : {2.0f, 4.0f, 6.0f}) {
    SCOPED_TRACE(load);
    // The optimum slip is not computed but found by sweeping. Near a maximum the curve is flat, so
    // a step of 0.01 percent costs far less than the relative 1e-4 allowed below.
    float maxFx = MaxOver(-20.0f, 100.0f, 0.01f, [&](float sr) {
      Eval(t, load, sr, 0.0f, 0.0f);
      return t.fx;
    });
    float maxFy = MaxOver(-30.0f, 30.0f, 0.005f, [&](float sa) {
      Eval(t, load, 0.0f, sa, 0.0f);
      return t.fy;
    });
    // Evaluated once more at this load so that the peaks compared below belong to a plain
    // operating point and not to the last sample of a sweep.
    Eval(t, load, 0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(maxFx, t.peakFx, 1e-4f * t.peakFx);
    EXPECT_NEAR(maxFy, t.peakFy, 1e-4f * t.peakFy);
    // Classic units: D = (b1*Fz + b2)*Fz with Fz in kN gives newtons.
    EXPECT_NEAR(t.peakFx, (-20.0f * load + 1130.0f) * load + 1.5f * load - 3.0f, 1e-3f);
  }
}

TEST(VTireModel_Pacejka89, SlopeAtTheOriginIsTheStiffnessPerPercentAndPerDegree) {
  VTireModel t;
  SetClassicSet(t);
  // A shift would move the steepest point away from zero slip, and the difference taken around 0
  // would no longer give the stiffness.
  ClearClassicShifts(t);
  const float h = 0.01f;
  // Both slips can be stepped in one evaluation because this model does not let one slip act on
  // the other force. The Magic Formula version of this test has to step them separately.
  Eval(t, 4.0f, h, h, 0.0f);
  float fxPlus = t.fx, fyPlus = t.fy;
  Eval(t, 4.0f, -h, -h, 0.0f);
  float fxMinus = t.fx, fyMinus = t.fy;
  EXPECT_NEAR((fxPlus - fxMinus) / (2 * h), t.longStiffness, 2e-3f * t.longStiffness);
  EXPECT_NEAR((fyPlus - fyMinus) / (2 * h), t.latStiffness, 2e-3f * t.latStiffness);
  // BCD = (b3*Fz^2 + b4*Fz)*exp(-b5*Fz) and a3*sin(2*atan(Fz/a4)), per percent and per degree.
  EXPECT_NEAR(t.longStiffness, (1.2f * 16 + 229.0f * 4) * std::exp(-0.02f * 4), 0.05f);
  // At 4 kN the load ratio is 4 / 12.8 = 0.3125, and the sine of twice its arc tangent is about
  // 0.569, so the result is about 1729 N per degree.
  EXPECT_NEAR(t.latStiffness, 3036.0f * std::sin(2 * std::atan(4.0f / 12.8f)), 0.05f);
}

TEST(VTireModel_Pacejka89, CurvesWithoutShiftsAreOdd) {
  VTireModel t;
  SetClassicSet(t);
  ClearClassicShifts(t);
  for (float s : {0.5f, 3.0f, 8.0f, 20.0f, 60.0f}) {
    SCOPED_TRACE(s);
    Eval(t, 4.0f, s, s, 0.0f);
    float fx = t.fx, fy = t.fy, mz = t.mz;
    Eval(t, 4.0f, -s, -s, 0.0f);
    EXPECT_FLOAT_EQ(t.fx, -fx);
    EXPECT_FLOAT_EQ(t.fy, -fy);
    EXPECT_FLOAT_EQ(t.mz, -mz);
    // Curves that are 0 everywhere would pass the symmetry checks too.
    EXPECT_NE(fx, 0.0f);
    EXPECT_NE(mz, 0.0f);
  }
}

TEST(VTireModel_Pacejka89, ForcesFollowTheSlipSignAndIgnoreTheOtherSlip) {
  VTireModel t;
  SetClassicSet(t);
  ClearClassicShifts(t);
  Eval(t, 4.0f, 5.0f, 0.0f, 0.0f);
  EXPECT_GT(t.fx, 0.0f);
  float pureFx = t.fx;
  Eval(t, 4.0f, 0.0f, 3.0f, 0.0f);
  EXPECT_GT(t.fy, 0.0f);
  float pureFy = t.fy;
  // No combined-slip reduction in this model.
  Eval(t, 4.0f, 5.0f, 3.0f, 0.0f);
  // Compared exactly: the second slip must not enter the first force at all, not even through
  // rounding.
  EXPECT_EQ(t.fx, pureFx);
  EXPECT_EQ(t.fy, pureFy);
}

TEST(VTireModel_Pacejka89, DegenerateCoefficientsFallBackToBOf99999) {
  VTireModel t;
  SetClassicSet(t);
  t.b0 = 0.0f;  // C = 0: B = 99999, sin(0) = 0, Fx = Sv
  Eval(t, 4.0f, 5.0f, 0.0f, 0.0f);
  EXPECT_EQ(t.longStiffness, 0.0f);
  // With the sine term gone only the shift remains: 1.5 * 4 - 3 = 3 N.
  EXPECT_FLOAT_EQ(t.fx, 1.5f * 4.0f - 3.0f);

  SetClassicSet(t);
  // A marker no curve would give, so that finding it again shows the stiffness was not written.
  t.latStiffness = 123.0f;
  t.a4 = 0.0f;  // lateral stiffness left as it was
  Eval(t, 4.0f, 0.0f, 2.0f, 0.0f);
  EXPECT_EQ(t.latStiffness, 123.0f);
  // The load is divided by a4 in the stiffness, so a zero must be caught before it turns the force
  // into infinity or NaN.
  EXPECT_TRUE(std::isfinite(t.fy));
}

// Calculate evaluates the three curves in one pass; every output must be
// bit for bit what the three pieces give one by one, degenerate coefficient
// sets included.
TEST(VTireModel_Pacejka89, CalculateGivesExactlyWhatThePiecesGive) {
  // Each change is applied to both tyres, so they always hold the same coefficients and can differ
  // only in the way they are evaluated.
  struct Case {
    const char* name;
    void (*change)(VTireModel&);
  };
  const Case cases[] = {
      {"classic set", [](VTireModel&) {}},
      {"no shifts", [](VTireModel& t) { ClearClassicShifts(t); }},
      {"Fx: C = 0", [](VTireModel& t) { t.b0 = 0.0f; }},
      {"Fx: D = 0", [](VTireModel& t) { t.b1 = t.b2 = 0.0f; }},
      {"Fy: C = 0", [](VTireModel& t) { t.a0 = 0.0f; }},
      {"Fy: a4 = 0", [](VTireModel& t) { t.a4 = 0.0f; }},
      {"Mz: C = 0", [](VTireModel& t) { t.c0 = 0.0f; }},
      {"Mz: D = 0", [](VTireModel& t) { t.c1 = t.c2 = 0.0f; }},
      {"all zero", [](VTireModel& t) { t.Reset(); }},
  };
  // Compares the stored bits: == would take 0.0 and -0.0 for equal and would never accept a NaN as
  // equal to itself.
  auto bits = [](float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VTireModel whole, pieces;
    SetClassicSet(whole);
    SetClassicSet(pieces);
    c.change(whole);
    c.change(pieces);
    // Left alone by a degenerate lateral curve: must stay alike too.
    whole.latStiffness = pieces.latStiffness = 7.0f;
    int compared = 0;
    for (float load : {0.0f, 0.5f, 4.0f, 9.0f}) {
      for (float camber : {-3.0f, 0.0f, 1.0f}) {
        // The step of 2.5 is exact in binary, so the sweep has 33 slips and each case makes 4 * 3
        // * 33 = 396 comparisons.
        for (float slip = -40.0f; slip <= 40.0f; slip += 2.5f) {
          whole.load = pieces.load = load;
          whole.camber = pieces.camber = camber;
          whole.slipRatio = pieces.slipRatio = slip;
          // Keeps the angle between -12 and 12 degrees while the slip ratio runs from -40 to 40
          // percent.
          whole.slipAngle = pieces.slipAngle = slip * 0.3f;
          whole.Calculate();
          // Each piece returns its force or moment and also stores its stiffness and peak in the
          // tyre, so all three must have run before those members are compared below.
          const float fx = pieces.CalcFxPacejka89();
          const float fy = pieces.CalcFyPacejka89();
          const float mz = pieces.CalcMzPacejka89();
          // ASSERT ends the test at the first mismatch, which would otherwise be repeated for
          // hundreds of operating points.
          ASSERT_EQ(bits(whole.fx), bits(fx)) << load << " " << camber << " " << slip;
          ASSERT_EQ(bits(whole.fy), bits(fy)) << load << " " << camber << " " << slip;
          ASSERT_EQ(bits(whole.mz), bits(mz)) << load << " " << camber << " " << slip;
          ASSERT_EQ(bits(whole.longStiffness), bits(pieces.longStiffness));
          ASSERT_EQ(bits(whole.latStiffness), bits(pieces.latStiffness));
          ASSERT_EQ(bits(whole.peakFx), bits(pieces.peakFx));
          ASSERT_EQ(bits(whole.peakFy), bits(pieces.peakFy));
          compared++;
        }
      }
    }
    // Guards against loops that no longer run, which would make the test pass without comparing
    // anything.
    EXPECT_GT(compared, 100);
  }
}

// Two tyres that differ only in a4, evaluated in turns at one load and then
// at loads that change every call: each lateral force is its own tyre's.
TEST(VTireModel_Pacejka89, LateralForceOfTyresInTurns) {
  // a and b are evaluated through the lateral piece alone, one after the other. wholeA and wholeB
  // hold the same coefficients and go through Calculate, giving the values to match.
  VTireModel a, b, wholeA, wholeB;
  for (VTireModel* t : {&a, &b, &wholeA, &wholeB}) SetClassicSet(*t);
  b.a4 = wholeB.a4 = a.a4 * 2.0f;
  int differing = 0;
  for (int i = 0; i < 40; i++) {
    // The first 20 rounds keep 4 kN, where a result kept for a load could wrongly serve the other
    // tyre. After that the load changes every round within 1 to 2.5 kN: i = 20 gives 2.5, i = 21
    // gives 1.0, i = 22 gives 1.25.
    const float load = i < 20 ? 4.0f : 1.0f + 0.25f * float(i % 7);
    const float slip = -10.0f + float(i);
    for (VTireModel* t : {&a, &b, &wholeA, &wholeB}) {
      t->load = load;
      t->camber = 1.0f;
      t->slipAngle = slip;
    }
    wholeA.Calculate();
    wholeB.Calculate();
    const float fyA = a.CalcFyPacejka89();
    const float fyB = b.CalcFyPacejka89();
    ASSERT_EQ(std::memcmp(&fyA, &wholeA.fy, 4), 0) << i;
    ASSERT_EQ(std::memcmp(&fyB, &wholeB.fy, 4), 0) << i;
    ASSERT_EQ(std::memcmp(&a.latStiffness, &wholeA.latStiffness, 4), 0) << i;
    ASSERT_EQ(std::memcmp(&b.latStiffness, &wholeB.latStiffness, 4), 0) << i;
    differing += fyA != fyB;
  }
  // If a4 made no difference, mixed-up tyres would go unnoticed. Not all 40 rounds are required to
  // differ, since two curves may meet at some slip.
  EXPECT_GT(differing, 30);
}

TEST(VTireModel_Pacejka89, SettersConvertFromCarUnits) {
  VTireModel a, b;
  SetClassicSet(a);
  SetClassicSet(b);
  Eval(a, 3.5f, 7.0f, 2.5f, 1.5f);
  // 3500 N become 3.5 kN, a fraction of 0.07 becomes 7 percent, and radians become degrees: the
  // same operating point as Eval set on the other tyre.
  b.SetLoadN(3500.0f);
  b.SetSlipRatioFraction(0.07f);
  b.SetSlipAngleRad(2.5f / kDegPerRad);
  b.SetCamberRad(1.5f / kDegPerRad);
  EXPECT_FLOAT_EQ(b.load, 3.5f);
  EXPECT_FLOAT_EQ(b.slipRatio, 7.0f);
  EXPECT_FLOAT_EQ(b.slipAngle, 2.5f);
  EXPECT_FLOAT_EQ(b.camber, 1.5f);
  b.Calculate();
  // Not exact, because the inputs went through a conversion and may differ in their last bits.
  EXPECT_NEAR(b.fx, a.fx, 1e-3f * std::fabs(a.fx));
  EXPECT_NEAR(b.fy, a.fy, 1e-3f * std::fabs(a.fy));
}

// ---------------------------------------------------------------------------
// Magic Formula 5.2 / 6.1 and Pacejka 2006

class VTireModel_MagicFormulaModel : public ::testing::TestWithParam<int> {};

TEST_P(VTireModel_MagicFormulaModel, PeakOfThePureSlipCurvesIsD) {
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  ClearMagicFormulaShifts(t);
  for (float load : {2.0f, 4.0f, 6.0f}) {
    SCOPED_TRACE(load);
    // Starting at 0 is enough: with the shifts cleared the driving side holds the maximum.
    float maxFx = MaxOver(0.0f, 100.0f, 0.01f, [&](float sr) {
      Eval(t, load, sr, 0.0f, 0.0f);
      return t.fx;
    });
    float maxFy = MaxOver(0.0f, 30.0f, 0.005f, [&](float sa) {
      Eval(t, load, 0.0f, sa, 0.0f);
      return t.fy;
    });
    // D = mu * Fz in newtons, the load arriving in kN.
    float Fz = load * 1000.0f;
    // The load's relative distance from the rated 4000 N. At 2 kN it is -0.5, so dx = (1.1739 +
    // 0.081975) * 2000, about 2512 N: friction falls as the load rises.
    float dfz = (Fz - 4000.0f) / 4000.0f;
    float dx = (1.1739f - 0.16395f * dfz) * Fz;
    float dy = (1.0489f - 0.18033f * dfz) * Fz;
    EXPECT_NEAR(maxFx, dx, 1e-4f * dx);
    EXPECT_NEAR(maxFy, dy, 1e-4f * dy);
  }
}

TEST_P(VTireModel_MagicFormulaModel, SlopeAtTheOriginIsTheStiffnessPerUnitSlipAndPerRadian) {
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  ClearMagicFormulaShifts(t);
  const float h = 0.01f;  // percent and degrees
  // One slip at a time, the other at 0, since these models reduce each force by the slip in the
  // other direction.
  Eval(t, 4.0f, h, 0.0f, 0.0f);
  float fxPlus = t.fx;
  Eval(t, 4.0f, -h, 0.0f, 0.0f);
  float fxMinus = t.fx;
  Eval(t, 4.0f, 0.0f, h, 0.0f);
  float fyPlus = t.fy;
  Eval(t, 4.0f, 0.0f, -h, 0.0f);
  float fyMinus = t.fy;
  // The stiffness is per unit slip and per radian while the inputs are percent and degrees, so the
  // step is converted: h * 0.01 here and h / 57.29578 below.
  EXPECT_NEAR((fxPlus - fxMinus) / (2 * h * 0.01f), t.longStiffness, 2e-3f * t.longStiffness);
  EXPECT_NEAR((fyPlus - fyMinus) / (2 * h / kDegPerRad), t.latStiffness, 2e-3f * t.latStiffness);
  // At the nominal load (4 kN = fz0): Kx = Fz*pkx1, Ky = pky1*Fz0*sin(2*atan(1/pky2)).
  EXPECT_NEAR(t.longStiffness, 4000.0f * 22.303f, 0.1f);
  // About 70100 N per radian. The set's pky1 is -21.92; the positive value expected here includes
  // the change of sign on output.
  EXPECT_NEAR(t.latStiffness, 21.92f * 4000.0f * std::sin(2 * std::atan(1 / 2.0012f)), 0.1f);
}

TEST_P(VTireModel_MagicFormulaModel, PureSlipCurvesWithoutShiftsAreOdd) {
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  ClearMagicFormulaShifts(t);
  t.qez4 = t.qez5 = 0.0f;  // the trail's curvature term is not symmetric
  for (float s : {0.5f, 3.0f, 8.0f, 20.0f}) {
    SCOPED_TRACE(s);
    // Each slip is tested alone, so no combined-slip weight enters the comparison.
    Eval(t, 4.0f, s, 0.0f, 0.0f);
    float fx = t.fx;
    Eval(t, 4.0f, -s, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(t.fx, -fx);
    Eval(t, 4.0f, 0.0f, s, 0.0f);
    float fy = t.fy, mz = t.mz;
    Eval(t, 4.0f, 0.0f, -s, 0.0f);
    EXPECT_FLOAT_EQ(t.fy, -fy);
    EXPECT_FLOAT_EQ(t.mz, -mz);
    EXPECT_NE(mz, 0.0f);
  }
}

TEST_P(VTireModel_MagicFormulaModel, CombinedSlipReducesBothForces) {
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  for (float sr : {3.0f, 10.0f, -6.0f}) {
    for (float sa : {2.0f, 6.0f, -4.0f}) {
      SCOPED_TRACE(testing::Message() << sr << "% " << sa << " deg");
      // First each slip alone for reference, then both together at the same load. The shifts stay
      // in the set, so this also holds for curves that do not pass exactly through the origin.
      Eval(t, 4.0f, sr, 0.0f, 0.0f);
      float pureFx = t.fx;
      Eval(t, 4.0f, 0.0f, sa, 0.0f);
      float pureFy = t.fy;
      Eval(t, 4.0f, sr, sa, 0.0f);
      EXPECT_LT(std::fabs(t.fx), std::fabs(pureFx));
      EXPECT_LT(std::fabs(t.fy), std::fabs(pureFy));
      // The reduction may shrink a force but must not turn it round.
      EXPECT_EQ(t.fx > 0, pureFx > 0);
      EXPECT_EQ(t.fy > 0, pureFy > 0);
    }
  }
}

TEST_P(VTireModel_MagicFormulaModel, AtZeroSlipTheCombinedWeightsAreOne) {
  // With rcx1 = 0 the longitudinal weight is cos(0)/cos(0) = 1 whatever the
  // slip angle; at zero slip ratio the lateral weight is 1 and SVyk is 0.
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  t.rcx1 = 0.0f;
  Eval(t, 4.0f, 8.0f, 0.0f, 0.0f);
  float pureFx = t.fx;
  Eval(t, 4.0f, 8.0f, 5.0f, 0.0f);
  // Exact equality is justified because the weight is a quotient of two equal cosines, so
  // multiplying by it changes no bit.
  EXPECT_EQ(t.fx, pureFx);
}

TEST_P(VTireModel_MagicFormulaModel, DrivingSlipPushesForwardAndIsoCorneringStiffnessComesOutPositive) {
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  // A precondition of the test: with a positive pky1 the checks below would say nothing about the
  // change of sign.
  ASSERT_LT(t.pky1, 0.0f);  // the set is in the ISO sign convention
  Eval(t, 4.0f, 5.0f, 0.0f, 0.0f);
  EXPECT_GT(t.fx, 0.0f);
  Eval(t, 4.0f, -5.0f, 0.0f, 0.0f);
  EXPECT_LT(t.fx, 0.0f);
  // Fy of the formula is negated on the way out.
  Eval(t, 4.0f, 0.0f, 3.0f, 0.0f);
  EXPECT_GT(t.fy, 0.0f);
  EXPECT_GT(t.latStiffness, 0.0f);
  EXPECT_GT(t.longStiffness, 0.0f);
}

TEST_P(VTireModel_MagicFormulaModel, ZeroNominalLoadOrFrictionScaleGivesNoForceRatherThanNaN) {
  VTireModel t;
  SetMagicFormulaSet(t, GetParam());
  // The rated load is the divisor of the relative load change, so without a guard this would give
  // infinity or NaN. All three outputs must be 0.
  t.fz0 = 0.0f;
  Eval(t, 4.0f, 5.0f, 3.0f, 1.0f);
  EXPECT_EQ(t.fx, 0.0f);
  EXPECT_EQ(t.fy, 0.0f);
  EXPECT_EQ(t.mz, 0.0f);
  // The whole set is written again to restore fz0, so that the friction scale is the only zero in
  // the second half.
  SetMagicFormulaSet(t, GetParam());
  t.lmuy = 0.0f;
  Eval(t, 4.0f, 5.0f, 3.0f, 1.0f);
  // Only finite values are asked for here, since the longitudinal curve still has its friction.
  EXPECT_TRUE(std::isfinite(t.fx) && std::isfinite(t.fy) && std::isfinite(t.mz));
}

// Runs each test of the suite once per model. The last argument names the instances, so a failure
// shows the model's name instead of an index.
INSTANTIATE_TEST_SUITE_P(Each, VTireModel_MagicFormulaModel,
                         ::testing::Values(VTireModel::MODEL_MF52, VTireModel::MODEL_PACEJKA2006,
                                           VTireModel::MODEL_MF61),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The default stands for MF61. A model added to the list above needs
                           // its own case here, because googletest requires the names to be
                           // unique.
                           switch (info.param) {
                             case VTireModel::MODEL_MF52:
                               return std::string("MF52");
                             case VTireModel::MODEL_PACEJKA2006:
                               return std::string("Pacejka2006");
                             default:
                               return std::string("MF61");
                           }
                         });

TEST(VTireModel_MagicFormula, MF61AndUnknownModelsEvaluateExactlyAsMF52) {
  VTireModel a, b, c;
  SetMagicFormulaSet(a, VTireModel::MODEL_MF52);
  SetMagicFormulaSet(b, VTireModel::MODEL_MF61);
  // 7 is no known model. The number is kept and evaluated by the MF 5.2 formulas, though
  // GetModelName still reports it as unknown.
  SetMagicFormulaSet(c, 7);
  for (float sr : {0.0f, 4.0f, -15.0f}) {
    for (float sa : {0.0f, 2.0f, -9.0f}) {
      Eval(a, 4.5f, sr, sa, 1.0f);
      Eval(b, 4.5f, sr, sa, 1.0f);
      Eval(c, 4.5f, sr, sa, 1.0f);
      for (const VTireModel* o : {&b, &c}) {
        // Exact comparisons: the models must run through the same arithmetic, not merely come
        // close.
        EXPECT_EQ(o->fx, a.fx);
        EXPECT_EQ(o->fy, a.fy);
        EXPECT_EQ(o->mz, a.mz);
        EXPECT_EQ(o->longStiffness, a.longStiffness);
        EXPECT_EQ(o->latStiffness, a.latStiffness);
        EXPECT_EQ(o->peakFx, a.peakFx);
        EXPECT_EQ(o->peakFy, a.peakFy);
      }
    }
  }
  EXPECT_STREQ(c.GetModelName(), "<PacejkaModel}");
}

TEST(VTireModel_MagicFormula, MF52AndPacejka2006NegateForceAndMomentAlike) {
  // Without shifts, residual moment and camber the two variants compute the
  // same pure-slip force and pneumatic-trail moment from the same (property
  // file) coefficients, and both turn them into the wheel's axes the same way.
  VTireModel mf, p6;
  SetMagicFormulaSet(mf, VTireModel::MODEL_MF52);
  SetMagicFormulaSet(p6, VTireModel::MODEL_PACEJKA2006);
  ClearMagicFormulaShifts(mf);
  ClearMagicFormulaShifts(p6);
  for (float sa : {1.0f, 4.0f}) {
    Eval(mf, 4.0f, 0.0f, sa, 0.0f);
    Eval(p6, 4.0f, 0.0f, sa, 0.0f);
    EXPECT_FLOAT_EQ(mf.fy, p6.fy);
    // With a moment of 0 the tolerance below would be 0 too, and two missing moments would agree.
    EXPECT_NE(mf.mz, 0.0f);
    EXPECT_NEAR(mf.mz, p6.mz, 1e-4f * std::fabs(mf.mz));
  }
}

TEST(VTireModel_MagicFormula, CurvatureAboveOneIsLimitedByEveryMagicFormulaVariant) {
  // A set whose curvature factor comes out at 1.5 reads as one of 1.0 under
  // MF 5.2 and Pacejka 2006 alike: longitudinal (E x) and lateral (E y).
  // Above 1 the curve turns back through zero at large slip: unlimited, the
  // force at 150 % slip pushed against the slip.
  struct Case {
    // Members are reached through pointers to members, so one loop body serves both the
    // longitudinal and the lateral curve.
    const char* what;
    float VTireModel::*e;  // the curvature's constant term; the others are cleared
    float VTireModel::*force;
    float slipRatio, slipAngle;
  };
  const Case cases[] = {
      {"longitudinal", &VTireModel::pex1, &VTireModel::fx, 30.0f, 0.0f},
      {"longitudinal, spinning", &VTireModel::pex1, &VTireModel::fx, 150.0f, 0.0f},
      {"lateral", &VTireModel::pey1, &VTireModel::fy, 0.0f, 12.0f},
      {"lateral, sliding", &VTireModel::pey1, &VTireModel::fy, 0.0f, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int model : {VTireModel::MODEL_MF52, VTireModel::MODEL_PACEJKA2006}) {
      SCOPED_TRACE(model);
      VTireModel t;
      SetMagicFormulaSet(t, model);
      // With the load, camber and sign terms at 0 the curvature factor depends on its constant
      // term alone, which the test sets to 1.0 and then to 1.5.
      t.pex2 = t.pex3 = t.pex4 = 0.0f;
      t.pey2 = t.pey3 = t.pey4 = 0.0f;
      t.*c.e = 1.0f;
      Eval(t, 4.0f, c.slipRatio, c.slipAngle, 0.0f);
      const float at1 = t.*c.force;
      t.*c.e = 1.5f;
      Eval(t, 4.0f, c.slipRatio, c.slipAngle, 0.0f);
      // Exact, because a limited 1.5 becomes the very 1.0 of the first evaluation. The long slips
      // matter most: there an unlimited factor would reverse the force and not merely change it a
      // little.
      EXPECT_EQ(t.*c.force, at1);
      EXPECT_NE(at1, 0.0f);
    }
  }
}

TEST(VTireModel_MagicFormula, Pacejka2006LeavesThePeaksAlone) {
  VTireModel t;
  SetMagicFormulaSet(t, VTireModel::MODEL_PACEJKA2006);
  // Two arbitrary marks. This model does not write the peaks, so a reader of peakFx or peakFy gets
  // whatever was stored before.
  t.peakFx = 12.0f;
  t.peakFy = 34.0f;
  Eval(t, 4.0f, 5.0f, 3.0f, 0.0f);
  EXPECT_EQ(t.peakFx, 12.0f);
  EXPECT_EQ(t.peakFy, 34.0f);
  // Shows that the evaluation did run and that the marks did not survive merely because nothing
  // happened.
  EXPECT_NE(t.fx, 0.0f);
}

// ---------------------------------------------------------------------------
// Data and small queries

TEST(VTireModel, ConstructionAndResetGiveTheDocumentedValues) {
  VTireModel t;
  EXPECT_EQ(t.model, 0);
  EXPECT_EQ(t.r0, 0.3f);
  EXPECT_EQ(t.fz0, 1500.0f);
  EXPECT_EQ(t.longv, 30.0f);
  EXPECT_EQ(t.mbelt, 0.0f);
  EXPECT_EQ(t.lfz0, 1.0f);
  EXPECT_EQ(t.lt, 1.0f);
  EXPECT_EQ(t.lkzc, 1.0f);
  EXPECT_EQ(t.pcx1, 0.0f);
  EXPECT_EQ(t.a0, 0.0f);
  EXPECT_EQ(t.fx, 0.0f);
  EXPECT_EQ(t.peakFy, 0.0f);

  // None of these is a default, so the checks after Reset can tell a value that was restored from
  // one that was kept. Coefficients go back to 0, scaling factors to 1 and the model to 0.
  t.r0 = 0.5f;
  t.load = 3.0f;
  t.pdx1 = 2.0f;
  t.lmux = 0.5f;
  t.model = 2;
  t.Reset();
  EXPECT_EQ(t.model, 0);
  EXPECT_EQ(t.pdx1, 0.0f);
  EXPECT_EQ(t.lmux, 1.0f);
  EXPECT_EQ(t.r0, 0.5f);    // dimensions kept
  EXPECT_EQ(t.load, 3.0f);  // inputs kept
}

TEST(VTireModel, ModelNamesAndPeakFrictionFollowTheModel) {
  struct Case {
    int model;
    const char* name;
    float muX, muY;
  };
  const Case cases[] = {
      {0, "Pacejka89/96", 1.13f, 1.25f},          {1, "Magic Formula 5.2", 1.1739f, 1.0489f},
      {2, "Pacejka2006", 1.13f, 1.25f},  // b2 and a2 scaled, even when 0
      {3, "Magic Formula 6.1", 1.1739f, 1.0489f}, {-1, "<PacejkaModel}", 1.13f, 1.25f},
  };
  for (const Case& c : cases) {
    VTireModel t;
    SetMagicFormulaSet(t, c.model);
    // The classic friction is per kN, hence 1130 / 1000 = 1.13 and 1250 / 1000 = 1.25. Models 1
    // and 3 must ignore both and return pdx1 and pdy1 of the set.
    t.b2 = 1130.0f;
    t.a2 = 1250.0f;
    EXPECT_STREQ(t.GetModelName(), c.name);
    EXPECT_FLOAT_EQ(t.GetPeakFrictionX(), c.muX) << c.model;
    EXPECT_FLOAT_EQ(t.GetPeakFrictionY(), c.muY) << c.model;
  }
}

TEST(VTireModel, CoefficientSlotsFollowTheEditorOrder) {
  VTireModel t;
  // The slots listed lie mostly at the borders of the groups: a in 0 to 14, b in 15 to 27, c in 28
  // to 45, scaling factors from 46 to 73. A member inserted or moved shifts the slots behind it
  // and shows up here.
  struct Slot {
    int slot;
    float VTireModel::*member;
    const char* name;
  };
  const Slot slots[] = {{0, &VTireModel::a0, "a0"},      {11, &VTireModel::a111, "a111"},
                        {14, &VTireModel::a13, "a13"},   {15, &VTireModel::b0, "b0"},
                        {27, &VTireModel::b12, "b12"},   {28, &VTireModel::c0, "c0"},
                        {45, &VTireModel::c17, "c17"},   {46, &VTireModel::lfz0, "lfz0"},
                        {64, &VTireModel::lxal, "lxal"}, {73, &VTireModel::lmy, "lmy"}};
  for (const Slot& s : slots) {
    // Every slot gets a different value, so a write that lands in a neighbouring member is
    // noticed. Whole numbers of this size are exact in float.
    t.SetCoefficient(s.slot, 100.0f + s.slot);
    EXPECT_EQ(t.*(s.member), 100.0f + s.slot) << s.slot;
    EXPECT_EQ(t.GetCoefficient(s.slot), 100.0f + s.slot);
    EXPECT_STREQ(VTireModel::GetCoefficientName(s.slot), s.name);
  }
  // 74 is the first slot past lmy. Writes outside the range are dropped, reading slot 74 gives 0,
  // and names outside it are empty strings and not null, so they can be printed without a check.
  t.SetCoefficient(74, 5.0f);
  t.SetCoefficient(-1, 5.0f);
  EXPECT_EQ(t.GetCoefficient(74), 0.0f);
  EXPECT_STREQ(VTireModel::GetCoefficientName(-1), "");
  EXPECT_STREQ(VTireModel::GetCoefficientName(VTireModel::COEFFICIENT_SLOTS), "");
  EXPECT_STREQ(VTireModel::GetCoefficientName(100000), "");
}

}  // namespace
