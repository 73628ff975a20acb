// Step and sine responses of the filters against the exact responses of the
// continuous systems they stand for (continuoussystem.h), at T = 0.001 s and
// 0.005 s.
//
// Timing: the trapezoid rule behind the bilinear transform sees a step that
// arrives at sample 0 (input 0 before) as a ramp across the sample before it,
// centred half a sample early. So output k of a step is compared with the
// continuous step response at (k + 1/2) T; a sine, which has no jump, at k T.
//
// Tolerance: the bilinear transform is second-order accurate, so outputs must
// lie within (w T)^2 / 2 of the largest magnitude the continuous response
// reaches, w being the system's fastest pole (rad/s). (Measured: at most two
// thirds of that, the velocity's step; a wrong coefficient misses by the
// order of the response itself.)
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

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

#include "continuoussystem.h"

namespace {

// A filter set up for sample time T and at rest on 0; each call takes one
// input sample and gives the output.
using Filter = std::function<double(double)>;

struct System {
  const char* name;
  std::vector<double> num, den;
  std::function<Filter(double t)> make;
};

template <class F>
Filter Run(std::shared_ptr<F> f, int channel = 0) {
  return [f, channel](double x) {
    (void)channel;  // read by the enhanced filter only
    f->Update(x);
    if constexpr (std::is_same_v<F, Tustin2ndOrderLpEnhanced>) return f->GetResult().Element(channel);
    return f->GetOutput();
  };
}

Filter LowPass1(double t, double w) {
  auto f = std::make_shared<Tustin1stOrderLp>();
  f->SetSampleTime(t);
  f->SetOmega(w);
  f->CalcCoefficients();
  f->Init(0, 0);
  return Run(f);
}

Filter HighPass1(double t, double w) {
  auto f = std::make_shared<Tustin1stOrderHp>();
  f->SetSampleTime(t);
  f->SetOmega(w);
  f->CalcCoefficients();
  f->Init(0, 0);
  return Run(f);
}

// A motion-cue filter at rest on 0 and running. For the enhanced low-pass,
// channel 0 is the low-pass and 1, 2 its velocity and acceleration.
template <class F>
Filter Motion(double t, double w, double z, double lambda = 0, int channel = 0) {
  auto f = std::make_shared<F>();
  f->SetSampleTime(t);
  f->SetOmega(w);
  f->SetZeta(z);
  if constexpr (std::is_same_v<F, Tustin3rdOrderHp>) f->SetLambda(lambda);
  f->CalcCoefficients();
  f->Reset(0);
  f->SetRunning(true);
  return Run(f, channel);
}

Filter SpringDamper(double t, double m, double ka, double ca, double kb, double cb) {
  auto f = std::make_shared<TustinWheelSpringDamper>();
  f->SetSampleTime(t);
  f->SetMass(m);
  f->SetKa(ka);
  f->SetCa(ca);
  f->SetKb(kb);
  f->SetCb(cb);
  f->SetEnabled(true);
  f->CalcCoefficients();
  f->Reset(0);
  return Run(f);
}

const std::vector<System>& Systems() {
  static const std::vector<System> s = {
      {"1st-order low-pass w 20", {20}, {1, 20}, [](double t) { return LowPass1(t, 20); }},
      {"1st-order high-pass w 20", {1, 0}, {1, 20}, [](double t) { return HighPass1(t, 20); }},
      {"2nd-order low-pass w 20 z 0.65",
       {400},
       {1, 26, 400},
       [](double t) { return Motion<Tustin2ndOrderLpEnhanced>(t, 20, 0.65); }},
      {"2nd-order low-pass w 30 z 1.5",
       {900},
       {1, 90, 900},
       [](double t) { return Motion<Tustin2ndOrderLpEnhanced>(t, 30, 1.5); }},
      {"its velocity s H",
       {400, 0},
       {1, 26, 400},
       [](double t) { return Motion<Tustin2ndOrderLpEnhanced>(t, 20, 0.65, 0, 1); }},
      {"its acceleration s^2 H",
       {400, 0, 0},
       {1, 26, 400},
       [](double t) { return Motion<Tustin2ndOrderLpEnhanced>(t, 20, 0.65, 0, 2); }},
      {"2nd-order high-pass w 20 z 0.65",
       {1, 0, 0},
       {1, 26, 400},
       [](double t) { return Motion<Tustin2ndOrderHp>(t, 20, 0.65); }},
      {"3rd-order high-pass w 20 z 0.65 l 1",
       {400, 0, 0, 0},
       {1, 26, 400, 400},
       [](double t) { return Motion<Tustin3rdOrderHp>(t, 20, 0.65, 1); }},
      {"3rd-order high-pass w 50 z 0.3 l 4",
       {2500, 0, 0, 0},
       {1, 30, 2500, 10000},
       [](double t) { return Motion<Tustin3rdOrderHp>(t, 50, 0.3, 4); }},
      {"wheel spring-damper (wheel set-up)",
       {0, 240000},
       {20, 4000, 260000},
       [](double t) { return SpringDamper(t, 20, 20000, 4000, 240000, 0); }},
      {"wheel spring-damper (self-test set-up)",
       {10, 120000},
       {10, 2010, 240000},
       [](double t) { return SpringDamper(t, 10, 120000, 2000, 120000, 10); }},
  };
  return s;
}

constexpr double kSampleTimes[] = {0.001, 0.005};
constexpr double kDuration = 1.0;  // s

}  // namespace

TEST(TustinResponse, StepFollowsTheContinuousSystem) {
  for (const System& s : Systems()) {
    const ContinuousSystem c(s.num, s.den);
    for (double t : kSampleTimes) {
      const Filter f = s.make(t);
      const int n = int(kDuration / t);
      std::vector<double> want(static_cast<size_t>(n)), got(static_cast<size_t>(n));
      double peak = 0;
      for (int k = 0; k < n; k++) {
        got[size_t(k)] = f(1.0);
        want[size_t(k)] = c.Step((k + 0.5) * t);
        peak = std::fmax(peak, std::fabs(want[size_t(k)]));
      }
      const double wt = c.FastestPole() * t;
      const double tol = 0.5 * wt * wt * peak;
      double worst = 0;
      for (int k = 0; k < n; k++) worst = std::fmax(worst, std::fabs(got[size_t(k)] - want[size_t(k)]));
      EXPECT_LE(worst, tol) << s.name << " at T " << t;
    }
  }
}

TEST(TustinResponse, SineFollowsTheContinuousSystem) {
  for (const System& s : Systems()) {
    const ContinuousSystem c(s.num, s.den);
    // Half the fastest pole: inside the pass band of the low-passes, on the
    // slope of the high-passes.
    const double w = 0.5 * c.FastestPole();
    for (double t : kSampleTimes) {
      const Filter f = s.make(t);
      const int n = int(kDuration / t);
      double peak = 0, worst = 0;
      for (int k = 0; k < n; k++) {
        const double got = f(std::sin(w * k * t));
        const double want = c.Sine(w, k * t);
        peak = std::fmax(peak, std::fabs(want));
        worst = std::fmax(worst, std::fabs(got - want));
      }
      const double wt = c.FastestPole() * t;
      EXPECT_LE(worst, 0.5 * wt * wt * peak) << s.name << " at T " << t;
    }
  }
}

// K / s: the trapezoid rule integrates a step exactly: K (k + 1/2) T; a sine
// within the second-order error.
TEST(TustinResponse, IntegratorIntegrates) {
  for (double t : kSampleTimes) {
    TustinIntegrator<1> f;
    f.SetGain(2.5);
    f.SetSampleTime(t);
    f.CalcCoefficients();
    f.Init(0, 0);
    for (int k = 0; k < int(kDuration / t); k++) {
      f.Update(1.0);
      ASSERT_NEAR(f.GetOutput(), 2.5 * (k + 0.5) * t, 1e-12) << "T " << t << " sample " << k;
    }
    const double w = 10;
    f.Init(0, 0);
    double worst = 0;
    for (int k = 0; k < int(kDuration / t); k++) {
      f.Update(std::sin(w * k * t));
      worst = std::fmax(worst, std::fabs(f.GetOutput() - 2.5 * (1 - std::cos(w * k * t)) / w));
    }
    EXPECT_LE(worst, 0.5 * (w * t) * (w * t) * 2.5 * 2 / w) << "T " << t;
  }
}

// s from a start that matches the signal (Init with the sine's value and
// slope at t = 0): w cos(w t) within the second-order error. Started at rest
// instead, the mismatch would alternate for ever (the pole at z = -1).
TEST(TustinResponse, DifferentiatorDifferentiatesFromAMatchingStart) {
  const double w = 10;
  for (double t : kSampleTimes) {
    TustinDifferentiator<1> f;
    f.SetSampleTime(t);
    f.CalcCoefficients();
    f.Init(0, w);
    double worst = 0;
    for (int k = 1; k < int(kDuration / t); k++) {
      f.Update(std::sin(w * k * t));
      worst = std::fmax(worst, std::fabs(f.GetOutput() - w * std::cos(w * k * t)));
    }
    EXPECT_LE(worst, 0.5 * (w * t) * (w * t) * w) << "T " << t;
  }
}

// s^2 is the square of s: from rest it equals two first-order differentiators
// in a row on any input; on t^2 from a matching start it gives 2. (Its double
// pole at z = -1 makes any mismatch of the start grow step by step, so there
// is no long sine run from rest.)
TEST(TustinResponse, SecondDifferentiatorIsTheSquareOfTheFirst) {
  for (double t : kSampleTimes) {
    TustinDifferentiator<2> d2;
    TustinDifferentiator<1> d1a, d1b;
    d2.SetSampleTime(t);
    d2.CalcCoefficients();
    d1a.SetSampleTime(t);
    d1a.CalcCoefficients();
    d1b.SetSampleTime(t);
    d1b.CalcCoefficients();
    for (int k = 0; k < 200; k++) {
      const double x = std::sin(3.0 * k * t) + 0.2 * std::cos(17.0 * k * t) - 0.2;
      d2.Update(x);
      d1a.Update(x);
      d1b.Update(d1a.GetOutput());
      ASSERT_NEAR(d2.GetOutput(), d1b.GetOutput(), 1e-9 * (1 + std::fabs(d2.GetOutput()))) << "T " << t;
    }
    // t^2: inputs at -2T and -T, outputs 2, then t = 0, T, ...
    d2.Init(4 * t * t, 2.0);
    d2.Shift(t * t);
    for (int k = 0; k < 100; k++) {
      d2.Update((k * t) * (k * t));
      ASSERT_NEAR(d2.GetOutput(), 2.0, 1e-6) << "T " << t << " sample " << k;
    }
  }
}

// With c = 1/(2T) the PID is Kp + Ki / s (+ Kd s): on a step from rest
// Kp + Ki (k + 1/2) T.
TEST(TustinResponse, PidOnAStepIsProportionalPlusIntegral) {
  for (double t : kSampleTimes) {
    TustinPID f;
    f.SetSampleTime(t);
    f.SetScale(1.0 / (2.0 * t));
    f.SetGains(2.0, 3.0, 0.0);
    f.CalcCoefficients();
    for (int k = 0; k < int(kDuration / t); k++) {
      f.Update(1.0);
      ASSERT_NEAR(f.GetOutput(), 2.0 + 3.0 * (k + 0.5) * t, 1e-9) << "T " << t << " sample " << k;
    }
  }
}
