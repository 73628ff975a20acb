// The filters' own behaviour: construction values, the running flags, reset,
// and what the coefficients make of them (the coefficients themselves:
// tustincoefficients_test.cpp; responses: tustinresponse_test.cpp).
#include <cmath>

#include <gtest/gtest.h>

#include <dynel/tustin1storderhp.h>
#include <dynel/tustin1storderlp.h>
#include <dynel/tustin2ndorderhp.h>
#include <dynel/tustin2ndorderlp.h>
#include <dynel/tustin2ndorderlpenhanced.h>
#include <dynel/tustin3rdorderhp.h>
#include <dynel/tustindifferentiator.h>
#include <dynel/tustinintegrator.h>
#include <dynel/tustinpid.h>
#include <dynel/tustinwheelspringdamper.h>

namespace {

template <class F>
void SetUpMotionFilter(F& f) {
  f.SetSampleTime(0.001);
  f.SetOmega(20);
  f.SetZeta(0.65);
  f.CalcCoefficients();
  f.Reset(0);
}

// Not running, every Update passes the input through and leaves the filter
// at rest on it; once running, the same filter filters.
template <class F>
void ExpectPassThroughUntilRunning(F& f, const char* name) {
  EXPECT_FALSE(f.IsRunning()) << name;
  for (double v : {1.0, -3.5, 2.25}) {
    f.Update(v);
    EXPECT_EQ(f.GetOutput(), v) << name;
    for (int i = 0; i <= F::ORDER; i++) {
      EXPECT_EQ(f.GetInput(i), v) << name;
      EXPECT_EQ(f.GetOutput(i), v) << name;
    }
  }
  f.SetRunning(true);
  f.Update(10.0);
  EXPECT_NE(f.GetOutput(), 10.0) << name;
  EXPECT_TRUE(std::isfinite(f.GetOutput())) << name;
}

}  // namespace

TEST(Tustin1stOrderLp, ConstructionValuesAreSetAndCoefficientsWaitForCalc) {
  Tustin1stOrderLp lp;
  Tustin1stOrderHp hp;
  EXPECT_EQ(lp.GetSampleTime(), 1.0);
  EXPECT_EQ(lp.GetOmega(), 1.0);
  EXPECT_EQ(hp.GetOmega(), 1.0);
  EXPECT_EQ(lp.GetB(0), 0.0);
  lp.Update(5);
  EXPECT_EQ(lp.GetOutput(), 0.0);
  // At the construction values (omega T = 1): a1 = 1/3, b0 = b1 = 1/3.
  lp.CalcCoefficients();
  EXPECT_DOUBLE_EQ(lp.GetA(1), 1.0 / 3);
  EXPECT_DOUBLE_EQ(lp.GetB(0), 1.0 / 3);
  hp.CalcCoefficients();
  EXPECT_DOUBLE_EQ(hp.GetB(0), 2.0 / 3);
  EXPECT_DOUBLE_EQ(hp.GetB(1), -2.0 / 3);
}

TEST(Tustin1stOrderLp, RecomputingKeepsTheStateAndGoesOn) {
  Tustin1stOrderLp lp;
  lp.SetSampleTime(0.001);
  lp.SetOmega(20);
  lp.CalcCoefficients();
  lp.Init(1, 1);
  lp.SetOmega(50);
  lp.CalcCoefficients();
  EXPECT_EQ(lp.GetOutput(), 1.0);
  lp.Update(1);
  EXPECT_DOUBLE_EQ(lp.GetOutput(), 1.0);  // at rest on 1, still
}

TEST(Tustin2ndOrderLp, PassesInputThroughUntilRunning) {
  Tustin2ndOrderLp lp;
  SetUpMotionFilter(lp);
  ExpectPassThroughUntilRunning(lp, "2nd-order low-pass");
  Tustin2ndOrderHp hp2;
  SetUpMotionFilter(hp2);
  ExpectPassThroughUntilRunning(hp2, "2nd-order high-pass");
  Tustin3rdOrderHp hp3;
  hp3.SetLambda(1);
  SetUpMotionFilter(hp3);
  ExpectPassThroughUntilRunning(hp3, "3rd-order high-pass");
  Tustin2ndOrderLpEnhanced en;
  SetUpMotionFilter(en);
  ExpectPassThroughUntilRunning(en, "enhanced low-pass");
}

TEST(Tustin2ndOrderLp, ConstructionValues) {
  Tustin2ndOrderLp lp;
  EXPECT_EQ(lp.GetSampleTime(), 1.0);
  EXPECT_EQ(lp.GetOmega(), 1.0);
  EXPECT_EQ(lp.GetZeta(), 1.0);
  Tustin3rdOrderHp hp3;
  EXPECT_EQ(hp3.GetLambda(), 0.0);
  EXPECT_EQ(hp3.GetZeta(), 1.0);
}

TEST(Tustin2ndOrderLp, ResetPutsTheFilterAtRest) {
  Tustin2ndOrderLp lp;
  SetUpMotionFilter(lp);
  lp.SetRunning(true);
  lp.Reset(0.4);
  for (int k = 0; k < 50; k++) {
    lp.Update(0.4);
    ASSERT_NEAR(lp.GetOutput(), 0.4, 1e-12);
  }
  Tustin2ndOrderHp hp;
  SetUpMotionFilter(hp);
  hp.SetRunning(true);
  hp.Reset(0.4);
  EXPECT_EQ(hp.GetOutput(), 0.4);
}

TEST(Tustin2ndOrderLpEnhanced, ResetGivesPositionAndNoMotion) {
  Tustin2ndOrderLpEnhanced f;
  SetUpMotionFilter(f);
  f.Reset(0.7);
  const VectorTemplate3<double> r = f.GetResult();
  EXPECT_EQ(r.Element(0), 0.7);
  EXPECT_EQ(r.Element(1), 0.0);
  EXPECT_EQ(r.Element(2), 0.0);
  // At rest: running on on the same value keeps it so.
  f.SetRunning(true);
  for (int k = 0; k < 20; k++) f.Update(0.7);
  EXPECT_NEAR(f.GetResult().Element(0), 0.7, 1e-12);
  EXPECT_NEAR(f.GetResult().Element(1), 0.0, 1e-12);
  EXPECT_NEAR(f.GetResult().Element(2), 0.0, 1e-9);
}

// Stopped while moving, the low-pass follows the input at once; velocity and
// acceleration stay where running left them.
TEST(Tustin2ndOrderLpEnhanced, NotRunningHoldsPositionAndKeepsMotion) {
  Tustin2ndOrderLpEnhanced f;
  SetUpMotionFilter(f);
  f.SetRunning(true);
  for (int k = 0; k < 50; k++) f.Update(1.0);
  const VectorTemplate3<double> moving = f.GetResult();
  ASSERT_GT(moving.Element(1), 1.0);
  f.SetRunning(false);
  f.Update(0.3);
  EXPECT_EQ(f.GetResult().Element(0), 0.3);
  EXPECT_EQ(f.GetResult().Element(1), moving.Element(1));
  EXPECT_EQ(f.GetResult().Element(2), moving.Element(2));
}

// s H and s^2 H are the Tustin derivatives of H: from rest, the mean of two
// consecutive velocities is the position's difference over T, and likewise
// for the acceleration.
TEST(Tustin2ndOrderLpEnhanced, VelocityAndAccelerationAreDerivativesOfThePosition) {
  Tustin2ndOrderLpEnhanced f;
  SetUpMotionFilter(f);
  f.SetRunning(true);
  const double t = f.GetSampleTime();
  VectorTemplate3<double> prev = f.GetResult();
  for (int k = 0; k < 500; k++) {
    f.Update(k < 250 ? 1.0 : std::sin(k * 0.05));
    const VectorTemplate3<double> r = f.GetResult();
    EXPECT_NEAR((r.Element(1) + prev.Element(1)) / 2, (r.Element(0) - prev.Element(0)) / t, 1e-9) << k;
    EXPECT_NEAR((r.Element(2) + prev.Element(2)) / 2, (r.Element(1) - prev.Element(1)) / t, 1e-6) << k;
    prev = r;
  }
}

TEST(TustinDifferentiator, ConstructedForUnitSampleTime) {
  TustinDifferentiator<1> d1;
  EXPECT_EQ(d1.GetB(0), 2.0);
  EXPECT_EQ(d1.GetB(1), -2.0);
  EXPECT_EQ(d1.GetA(1), -1.0);
  TustinDifferentiator<2> d2;
  EXPECT_EQ(d2.GetB(0), 4.0);
  EXPECT_EQ(d2.GetB(1), -8.0);
  EXPECT_EQ(d2.GetB(2), 4.0);
  EXPECT_EQ(d2.GetA(1), -2.0);
  EXPECT_EQ(d2.GetA(2), -1.0);
  TustinIntegrator<1> i;
  EXPECT_EQ(i.GetB(0), 0.5);
  EXPECT_EQ(i.GetB(1), 0.5);
  EXPECT_EQ(i.GetA(1), 1.0);
}

TEST(TustinDifferentiator, ConstantAfterInitGivesZero) {
  TustinDifferentiator<1> d;
  d.SetSampleTime(0.001);
  d.CalcCoefficients();
  d.Init(3.5, 0);
  for (int k = 0; k < 10; k++) {
    d.Update(3.5);
    EXPECT_EQ(d.GetOutput(), 0.0);
  }
}

// A single jump leaves the bare Tustin derivative alternating by 2 jump / T;
// the mean of two outputs is the plain difference and settles at once.
TEST(TustinDifferentiator, JumpAlternatesButTheMeanOfTwoOutputsSettles) {
  TustinDifferentiator<1> d;
  d.Init(0, 0);
  d.Update(1.0);
  for (int k = 1; k < 10; k++) {
    d.Update(1.0);
    EXPECT_EQ(std::fabs(d.GetOutput()), 2.0) << k;
    EXPECT_EQ((d.GetOutput(0) + d.GetOutput(1)) / 2, 0.0) << k;
  }
}

TEST(TustinPID, ScaleStartsAtUnitPidAndNoValueIsLeftUnset) {
  TustinPID p;
  EXPECT_EQ(p.GetSampleTime(), 1.0);
  EXPECT_EQ(p.GetScale(), 0.5);
  EXPECT_EQ(p.GetKp(), 0.0);
  for (int i = 0; i <= 2; i++) EXPECT_EQ(p.GetB(i), 0.0);
  EXPECT_EQ(p.GetA(1), 0.0);
  EXPECT_EQ(p.GetA(2), 1.0);
  p.Update(4);
  EXPECT_EQ(p.GetOutput(), 0.0);
  // At T 1 and the construction scale: Kp alone is a plain gain.
  p.SetGains(3, 0, 0);
  p.CalcCoefficients();
  p.Init(0, 0);
  for (int k = 0; k < 5; k++) {
    p.Update(2);
    EXPECT_DOUBLE_EQ(p.GetOutput(), 6.0) << k;
  }
}

TEST(TustinWheelSpringDamper, ConstructionValues) {
  TustinWheelSpringDamper f;
  EXPECT_EQ(f.GetSampleTime(), 1.0);
  EXPECT_EQ(f.GetMass(), 10.0);
  EXPECT_EQ(f.GetKa(), 10000.0);
  EXPECT_EQ(f.GetCa(), 5000.0);
  EXPECT_EQ(f.GetKb(), 250000.0);
  EXPECT_EQ(f.GetCb(), 3000.0);
  EXPECT_EQ(f.GetState(), TustinWheelSpringDamper::STATE_IDLE);
  EXPECT_FALSE(f.IsEnabled());
  f.Update(0.25);  // disabled: passes through
  EXPECT_EQ(f.GetOutput(), 0.25);
}

// The state table: Update disabled -> idle and output = input; Reset -> reset;
// Update enabled -> running.
TEST(TustinWheelSpringDamper, StateFollowsUpdateAndReset) {
  TustinWheelSpringDamper f;
  f.SetSampleTime(0.001);
  f.CalcCoefficients();
  f.Reset(0.1);
  EXPECT_EQ(f.GetState(), TustinWheelSpringDamper::STATE_RESET);
  EXPECT_EQ(f.GetOutput(1), 0.1);
  f.SetEnabled(true);
  f.Update(0.2);
  EXPECT_EQ(f.GetState(), TustinWheelSpringDamper::STATE_RUNNING);
  EXPECT_NE(f.GetOutput(), 0.2);
  f.SetEnabled(false);
  f.Update(0.3);
  EXPECT_EQ(f.GetState(), TustinWheelSpringDamper::STATE_IDLE);
  for (int i = 0; i <= 2; i++) {
    EXPECT_EQ(f.GetInput(i), 0.3);
    EXPECT_EQ(f.GetOutput(i), 0.3);
  }
}

// Not running, new coefficients set the older output so that the present
// output satisfies the new difference equation's first terms; running, the
// history is left alone.
TEST(TustinWheelSpringDamper, CoefficientsWhileNotRunningAdjustTheOlderOutput) {
  TustinWheelSpringDamper f;
  f.SetSampleTime(0.001);
  f.SetEnabled(true);
  f.CalcCoefficients();
  f.Reset(0.02);
  f.SetKa(40000);
  f.CalcCoefficients();
  const double want = (0.02 - (f.GetB(0) + f.GetB(1) + f.GetB(2)) * 0.02) / f.GetA(1);
  EXPECT_DOUBLE_EQ(f.GetOutput(1), want);
  EXPECT_EQ(f.GetOutput(0), 0.02);

  f.Update(0.02);
  const double y1 = f.GetOutput(1);
  f.SetKa(20000);
  f.CalcCoefficients();
  EXPECT_EQ(f.GetOutput(1), y1);
}

// a1 = 0 where 8m = 2(ka + kb)T^2 (here m 1, ka + kb 16, T 0.5): the
// adjustment is skipped instead of dividing by zero.
TEST(TustinWheelSpringDamper, ZeroA1DoesNotBreakTheReset) {
  TustinWheelSpringDamper f;
  f.SetSampleTime(0.5);
  f.SetMass(1);
  f.SetKa(6);
  f.SetKb(10);
  f.SetCb(0);
  f.Reset(1.0);
  f.CalcCoefficients();
  EXPECT_EQ(f.GetA(1), 0.0);
  EXPECT_EQ(f.GetOutput(1), 1.0);
  f.SetEnabled(true);
  for (int k = 0; k < 20; k++) {
    f.Update(1.0);
    ASSERT_TRUE(std::isfinite(f.GetOutput())) << k;
  }
}

// cb = 0: the input reaches the output only through the tyre spring kb (the
// b are kb T^2 / D times 1, 2, 1); with kb 0 too, nothing reaches it.
TEST(TustinWheelSpringDamper, WithoutTyreDampingOnlyTheTyreSpringCouples) {
  TustinWheelSpringDamper f;
  f.SetSampleTime(0.001);
  f.SetCb(0);
  f.CalcCoefficients();
  EXPECT_DOUBLE_EQ(f.GetB(1), 2 * f.GetB(0));
  EXPECT_DOUBLE_EQ(f.GetB(2), f.GetB(0));
  f.SetKb(0);
  f.SetEnabled(true);
  f.CalcCoefficients();
  f.Reset(0);
  for (int k = 0; k < 100; k++) {
    f.Update(0.05);
    ASSERT_EQ(f.GetOutput(), 0.0) << k;
  }
}
