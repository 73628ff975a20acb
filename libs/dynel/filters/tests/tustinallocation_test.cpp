// No allocation per sample: the test program's global operator new counts
// every allocation; each filter and tyre filter is stepped many times with
// the counter read before and after.
#include <cmath>

#include <gtest/gtest.h>
#include <testkit/allocationcount.h>

#include <dynel/tustin1storderhp.h>
#include <dynel/tustin1storderlp.h>
#include <dynel/tustin2ndorderhp.h>
#include <dynel/tustin2ndorderlpenhanced.h>
#include <dynel/tustin3rdorderhp.h>
#include <dynel/tustinintegrator.h>
#include <dynel/tustinlimitintegrator.h>
#include <dynel/tustinpid.h>
#include <dynel/vloadfilter.h>
#include <dynel/vrelaxationfilter.h>
#include <dynel/vtirecontactmodel.h>
#include <dynel/vtirespringdamper.h>

TESTKIT_COUNT_ALLOCATIONS()

TEST(TustinAllocation, CounterSeesAllocations) {
  // Guards the next test, which a counter stuck at zero would let pass. The delete adds nothing to
  // the count.
  const long before = testkit::Allocations();
  delete new int(3);
  EXPECT_EQ(testkit::Allocations() - before, 1);
}

TEST(TustinAllocation, NoAllocationPerSample) {
  Tustin1stOrderLp lp1;
  Tustin1stOrderHp hp1;
  Tustin2ndOrderLpEnhanced lp2;
  Tustin2ndOrderHp hp2;
  Tustin3rdOrderHp hp3;
  TustinIntegrator<1> integrator;
  TustinPID pid;
  TustinLimitIntegrator limiter;
  VTireSpringDamper springDamper;
  VLoadFilter load(20.0f);
  VRelaxationFilter relax(30.0f);
  VTireContactModel contact;
  lp1.CalcCoefficients();
  hp1.CalcCoefficients();
  lp2.CalcCoefficients();
  // Until set running, the second- and third-order filters copy input to output, and the loop
  // would not exercise their difference equations.
  lp2.SetRunning(true);
  hp2.CalcCoefficients();
  hp2.SetRunning(true);
  hp3.CalcCoefficients();
  hp3.SetRunning(true);
  contact.SetInputs(-0.001f, 10, 0.1f, 33, 0.3f);

  // Read after construction and set-up, so only allocations inside the loop count, the first pass
  // included.
  const long before = testkit::Allocations();
  double sum = 0;
  for (int k = 0; k < 10000; k++) {
    // A sawtooth: 0 to 0.099 over 100 samples, then a jump back to 0.
    const double x = (k % 100) * 0.001;
    lp1.Update(x);
    hp1.Update(x);
    lp2.Update(x);
    hp2.Update(x);
    hp3.Update(x);
    integrator.Update(x);
    pid.Update(x);
    const VectorTemplate3<double> cue = lp2.GetResult();
    limiter.Update(cue.Element(0), cue.Element(1), cue.Element(2));
    // At k = 0 the values equal those of construction and SetParams returns early; from k = 1 on,
    // cb flips between 1 and 0, so each later pass recalculates the coefficients.
    springDamper.SetParams(20, 20000, 240000, 4000, float(k % 2));
    springDamper.Step(x);
    load.Step(x, 0.001);
    relax.Step(float(x), 0.001f);
    contact.Step(0.001f);
    sum += lp1.GetOutput() + limiter.GetOutput().Element(0) + springDamper.GetVelocity() + load.GetOutput() +
           relax.GetValue() + contact.GetLongitudinalForce();
  }
  EXPECT_EQ(testkit::Allocations() - before, 0);
  // A NaN or infinity in a summed output stays in sum to the end, so one check covers the whole
  // loop.
  EXPECT_TRUE(std::isfinite(sum));
}
