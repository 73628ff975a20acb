#include <dynel/vtirespringdamper.h>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A spring-damper set up from scratch with these values at T 0.001.
TustinWheelSpringDamper Fresh(double m, double ka, double kb, double ca, double cb) {
  TustinWheelSpringDamper f;
  f.SetSampleTime(0.001);
  f.SetMass(m);
  f.SetKa(ka);
  f.SetKb(kb);
  f.SetCa(ca);
  f.SetCb(cb);
  f.CalcCoefficients();
  return f;
}

void ExpectSameCoefficients(const TustinWheelSpringDamper& a, const TustinWheelSpringDamper& b) {
  for (int i = 0; i <= 2; i++) EXPECT_EQ(a.GetB(i), b.GetB(i)) << "b" << i;
  for (int i = 1; i <= 2; i++) EXPECT_EQ(a.GetA(i), b.GetA(i)) << "a" << i;
}

}  // namespace

TEST(VTireSpringDamper, SetUpIsTheWheelDefault) {
  const VTireSpringDamper s;
  const TustinWheelSpringDamper& f = s.GetFilter();
  EXPECT_EQ(s.GetStepTime(), 0.001);
  EXPECT_EQ(f.GetSampleTime(), 0.001);
  EXPECT_TRUE(f.IsEnabled());
  EXPECT_EQ(f.GetState(), TustinWheelSpringDamper::STATE_RESET);
  EXPECT_EQ(f.GetMass(), 20.0);
  EXPECT_EQ(f.GetKa(), 20000.0);
  EXPECT_EQ(f.GetCa(), 4000.0);
  EXPECT_EQ(f.GetKb(), 240000.0);
  EXPECT_EQ(f.GetCb(), 0.0);
  const VTireSpringDamper::Params& st = s.GetStored();
  EXPECT_EQ(st.m, 20.0);
  EXPECT_EQ(st.ka, 20000.0);
  EXPECT_EQ(st.kb, 240000.0);
  EXPECT_EQ(st.ca, 4000.0);
  EXPECT_EQ(st.cb, 0.0);
  ExpectSameCoefficients(f, Fresh(20, 20000, 240000, 4000, 0));
  for (int i = 0; i <= 2; i++) EXPECT_EQ(f.GetOutput(i), 0.0);
  EXPECT_EQ(s.GetOutput(), 0.0);
  EXPECT_EQ(s.GetLastInput(), 0.0);
  EXPECT_EQ(s.GetVelocity(), 0.0);
  EXPECT_EQ(s.GetPreviousVelocity(), 0.0);
  EXPECT_EQ(s.GetDifferentiator().GetSampleTime(), 1.0);
}

// The wheel hands in its mass, the suspension's spring and damper and its tyre
// rate, with no tyre damping (cb 0, as the set-up's): those must reach the
// filter. The same values again change nothing.
TEST(VTireSpringDamper, SetParamsTakesTheWheelsValuesOnceTheyDiffer) {
  VTireSpringDamper s;
  EXPECT_FALSE(s.SetParams(20, 20000, 240000, 4000, 0));
  ExpectSameCoefficients(s.GetFilter(), Fresh(20, 20000, 240000, 4000, 0));

  EXPECT_TRUE(s.SetParams(35, 45000, 180000, 3200, 0));
  const TustinWheelSpringDamper& f = s.GetFilter();
  EXPECT_EQ(f.GetMass(), 35.0);
  EXPECT_EQ(f.GetKa(), 45000.0);
  EXPECT_EQ(f.GetKb(), 180000.0);
  EXPECT_EQ(f.GetCa(), 3200.0);
  EXPECT_EQ(f.GetCb(), 0.0);
  ExpectSameCoefficients(f, Fresh(35, 45000, 180000, 3200, 0));
  // The stored m and cb follow; the stored rates stay the base values.
  EXPECT_EQ(s.GetStored().m, 35.0);
  EXPECT_EQ(s.GetStored().cb, 0.0);
  EXPECT_EQ(s.GetStored().ka, 20000.0);
  EXPECT_EQ(s.GetStored().ca, 4000.0);

  EXPECT_FALSE(s.SetParams(35, 45000, 180000, 3200, 0));
  EXPECT_TRUE(s.SetParams(35, 45000, 180000, 3200, 50));
  EXPECT_EQ(s.GetFilter().GetCb(), 50.0);
}

TEST(VTireSpringDamper, StepFiltersAndGivesTheChangePerStep) {
  VTireSpringDamper s;
  TustinWheelSpringDamper ref = Fresh(20, 20000, 240000, 4000, 0);
  ref.SetEnabled(true);
  ref.Reset(0);
  double last = 0, lastVelocity = 0;
  for (int k = 0; k < 300; k++) {
    const double x = 0.01 * std::sin(k * 0.05);
    s.Step(x);
    ref.Update(x);
    EXPECT_EQ(s.GetLastInput(), x);
    EXPECT_EQ(s.GetOutput(), ref.GetOutput()) << k;
    EXPECT_NEAR(s.GetVelocity(), s.GetOutput() - last, 1e-15) << k;
    EXPECT_EQ(s.GetPreviousVelocity(), lastVelocity) << k;
    last = s.GetOutput();
    lastVelocity = s.GetVelocity();
  }
}

// The wheel's values arrive while the filter runs: the new coefficients give
// the output a component at half the step rate, on which the Tustin
// differentiator's pole at z = -1 keeps ringing; the velocity (the mean of two
// of its outputs) settles at 0 with the wheel, at the static share
// kb / (ka + kb) of the held input.
TEST(VTireSpringDamper, VelocitySettlesAfterTheParametersChangeWhileRunning) {
  VTireSpringDamper s;
  for (int k = 0; k < 100; k++) s.Step(0.02);
  ASSERT_TRUE(s.SetParams(25, 30000, 200000, 3000, 0));
  for (int k = 0; k < 2000; k++) s.Step(0.02);
  EXPECT_NEAR(s.GetOutput(), 0.02 * 200000 / 230000, 1e-12);
  EXPECT_NEAR(s.GetVelocity(), 0.0, 1e-15);
  EXPECT_NEAR(s.GetPreviousVelocity(), 0.0, 1e-15);
  const TustinDifferentiator<1>& d = s.GetDifferentiator();
  EXPECT_GT(std::fabs(d.GetOutput()), 1e-6);
  EXPECT_NEAR(d.GetOutput(0), -d.GetOutput(1), 1e-15);
}
