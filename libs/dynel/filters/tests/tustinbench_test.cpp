// The three self-test benches run to their 2000 rows, and their tables against
// the exact responses of the continuous systems (continuoussystem.h), with the
// timing and tolerance of tustinresponse_test.cpp: a jump that first shows at
// sample k counts as made half a sample before it, and values must lie within
// (w T)^2 / 2 of the largest magnitude of their column, w the fastest pole.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <dynel/tustinfilterbench.h>
#include <dynel/tustinmotionbench.h>
#include <dynel/tustinspringdamperbench.h>

#include "continuoussystem.h"

namespace {

double Tolerance(const ContinuousSystem& c, double t, double peak) {
  const double wt = c.FastestPole() * t;
  return 0.5 * wt * wt * peak;
}

}  // namespace

TEST(TustinFilterBench, StepResponsesFollowTheContinuousSystems) {
  auto bench = std::make_unique<TustinFilterBench>();
  bench->Run();
  const double t = TustinFilterBench::SAMPLE_TIME;
  const std::vector<double> den = {1, 26, 400};  // omega 20, zeta 0.65
  struct Column {
    int column;
    ContinuousSystem system;
  } const columns[] = {
      {TustinFilterBench::COL_POSITION, {{400}, den}},
      {TustinFilterBench::COL_VELOCITY, {{400, 0}, den}},
      {TustinFilterBench::COL_ACCELERATION, {{400, 0, 0}, den}},
      {TustinFilterBench::COL_HP2, {{1, 0, 0}, den}},
      {TustinFilterBench::COL_HP3, {{400, 0, 0, 0}, {1, 26, 400, 400}}},
  };
  for (int i = 0; i < TustinFilterBench::ROWS; i++) {
    ASSERT_DOUBLE_EQ(bench->Get(i, TustinFilterBench::COL_TIME), i * t);
    ASSERT_EQ(bench->Get(i, TustinFilterBench::COL_INPUT), 1.0);
  }
  for (const Column& c : columns) {
    double peak = 0, worst = 0;
    for (int i = 0; i < TustinFilterBench::ROWS; i++)
      peak = std::fmax(peak, std::fabs(c.system.Step((i + 0.5) * t)));
    for (int i = 0; i < TustinFilterBench::ROWS; i++)
      worst = std::fmax(worst, std::fabs(bench->Get(i, c.column) - c.system.Step((i + 0.5) * t)));
    EXPECT_LE(worst, Tolerance(c.system, t, peak)) << "column " << c.column;
  }
  // Filtered, not passed through: the low-pass starts near 0 and settles on 1.
  EXPECT_LT(bench->Get(0, TustinFilterBench::COL_POSITION), 0.001);
  EXPECT_NEAR(bench->Get(TustinFilterBench::ROWS - 1, TustinFilterBench::COL_POSITION), 1.0, 1e-6);
  EXPECT_NEAR(bench->Get(TustinFilterBench::ROWS - 1, TustinFilterBench::COL_HP2), 0.0, 1e-6);
  EXPECT_EQ(bench->Get(TustinFilterBench::ROWS, 0), 0.0);
}

// The continuous spring-damper, segment by segment: m y'' + (ca + cb) y' + (ka +
// kb) y = kb u + cb u', with the damping switched where the table's velocity
// changes sign (the bench's rule), and velocity jumping by cb du / m where the
// input jumps.
TEST(TustinSpringDamperBench, ResponseFollowsTheSwitchedContinuousSystem) {
  auto bench = std::make_unique<TustinSpringDamperBench>();
  bench->Run();
  using B = TustinSpringDamperBench;
  const double t = B::SAMPLE_TIME;
  const double m = 10, kb = 120000, cb = 10, ka = 120000, caFull = 2000;
  const double caRebound = caFull * B::REBOUND_DAMPING;
  // State of the continuous system at time `from` and its segment's constants.
  double y = 0, v = 0, from = 0, u = 0, ca = caFull;
  auto at = [&](double tau, double* yy, double* vv) {
    const double k = ka + kb, c = ca + cb, yinf = kb * u / k;
    const double sigma = c / (2 * m), wd = std::sqrt(k / m - sigma * sigma);
    const double a = y - yinf, b = (v + sigma * a) / wd, s = tau - from;
    const double e = std::exp(-sigma * s), cs = std::cos(wd * s), sn = std::sin(wd * s);
    *yy = yinf + e * (a * cs + b * sn);
    *vv = e * (-sigma * (a * cs + b * sn) + wd * (b * cs - a * sn));
  };
  auto moveTo = [&](double tau) {
    double yy, vv;
    at(tau, &yy, &vv);
    y = yy;
    v = vv;
    from = tau;
  };
  int toFull = 0, toRebound = 0;
  double peak = 0, worst = 0;
  double previousVelocity = 0;
  for (int i = 0; i < B::ROWS; i++) {
    // A jump of the input first seen at row i: at i T in the shifted time.
    const double in = bench->Get(i, B::COL_INPUT);
    ASSERT_EQ(in, B::Input(i));
    if (in != u) {
      moveTo(i * t);
      v += cb * (in - u) / m;
      u = in;
    }
    double yy, vv;
    at((i + 0.5) * t, &yy, &vv);
    peak = std::fmax(peak, std::fabs(yy));
    worst = std::fmax(worst, std::fabs(bench->Get(i, B::COL_OUTPUT) - yy));
    // The bench switches after row i, so row i + 1 runs on the new damping.
    const double vel = bench->Get(i, B::COL_VELOCITY);
    if ((previousVelocity < 0 && vel > 0) || (previousVelocity > 0 && vel < 0)) {
      moveTo((i + 1) * t);
      ca = vel > 0 ? caFull : caRebound;
      (vel > 0 ? toFull : toRebound)++;
    }
    previousVelocity = vel;
    // The velocity column is the output's change over the step, per second.
    const double change = (bench->Get(i, B::COL_OUTPUT) - (i ? bench->Get(i - 1, B::COL_OUTPUT) : 0.0)) / t;
    ASSERT_NEAR(vel, change, 1e-9) << i;
    ASSERT_DOUBLE_EQ(bench->Get(i, B::COL_TIME), i * t);
    ASSERT_EQ(bench->Get(i, B::COL_SPARE), 0.0);
  }
  const ContinuousSystem resonance({kb}, {m, caFull + cb, ka + kb});
  EXPECT_LE(worst, Tolerance(resonance, t, peak));
  EXPECT_GT(toFull, 0);
  EXPECT_GT(toRebound, 0);
  // Settled at the static gain kb / (ka + kb) of each half period's input.
  EXPECT_NEAR(bench->Get(249, B::COL_OUTPUT), 0.05, 1e-6);
  EXPECT_NEAR(bench->Get(499, B::COL_OUTPUT), -0.05, 1e-6);
}

// The chain's columns against the continuous chain: the first-order low-pass
// L, and L times the second-order low-pass H for the cue's position (s L H
// and s^2 L H for its velocity and acceleration). The square wave is a sum of
// steps; of the sine part only the steady state is known, so the second after
// each of its ends is skipped. The limit integrator must keep its limits.
TEST(TustinMotionBench, ChainFollowsTheContinuousSystemAndKeepsItsLimits) {
  auto bench = std::make_unique<TustinMotionBench>();
  bench->Run();
  using B = TustinMotionBench;
  const B::Signal& sig = bench->GetSignal();
  const double t = B::SAMPLE_TIME;
  const double wl = B::LOWPASS_OMEGA, w = B::OMEGA, z = B::ZETA;
  const std::vector<double> den = {1, wl + 2 * z * w, w * w + 2 * z * w * wl,
                                   w * w * wl};  // (s + wl)(s^2 + ..)
  struct Column {
    int column;
    ContinuousSystem system;
    double dc;  // gain at s = 0
  } const columns[] = {
      {B::COL_LOWPASS, {{wl}, {1, wl}}, 1.0},
      {B::COL_POSITION, {{w * w * wl}, den}, 1.0},
      {B::COL_VELOCITY, {{w * w * wl, 0}, den}, 0.0},
      {B::COL_ACCELERATION, {{w * w * wl, 0, 0}, den}, 0.0},
  };
  // The signal's jumps up to 12000 ms: (first sample at the new level, size).
  std::vector<std::pair<double, double>> jumps;
  for (int ms = 1; ms < 12000; ms++)
    if (bench->Value(ms) != bench->Value(ms - 1))
      jumps.push_back({ms, bench->Value(ms) - bench->Value(ms - 1)});
  ASSERT_EQ(jumps.size(), 11u);  // into the square wave, 9 edges, out of it

  for (const Column& c : columns) {
    double peak = 0, worst = 0;
    for (int i = 0; i < B::ROWS; i++) {
      const double ms = bench->Get(i, B::COL_TIME);
      ASSERT_EQ(ms, double(i * B::ROW_STEPS));
      ASSERT_EQ(bench->Get(i, B::COL_SIGNAL), bench->Value(ms));
      double want = sig.offset * c.dc;
      if (ms < 12000) {
        for (const auto& j : jumps)
          if (j.first <= ms) want += j.second * c.system.Step((ms - j.first + 0.5) * 0.001);
      } else if (ms >= 13000 && ms < 42000) {
        const double u = (ms - 12000) * sig.step;
        // sin(f3 u) (a1 sin(f2 u) + a0) as sines and cosines of u.
        const double lo = sig.f3 - sig.f2, hi = sig.f3 + sig.f2;
        auto cosSteady = [&](double f) { return c.system.SineSteady(f, u + M_PI / (2 * f)); };
        want += sig.a0 * c.system.SineSteady(sig.f3, u) + sig.a1 / 2 * (cosSteady(lo) - cosSteady(hi));
      } else if (ms < 43000) {
        continue;
      }
      peak = std::fmax(peak, std::fabs(want));
      worst = std::fmax(worst, std::fabs(bench->Get(i, c.column) - want));
    }
    EXPECT_LE(worst, Tolerance(c.system, t, peak)) << "column " << c.column;
  }

  const TustinLimitIntegrator::Params& p = bench->GetLimiter().GetParams();
  double fastest = 0;
  for (int i = 0; i < B::ROWS; i++) {
    const double pos = bench->Get(i, B::COL_LIMITED_POSITION), vel = bench->Get(i, B::COL_LIMITED_VELOCITY);
    const double acc = bench->Get(i, B::COL_LIMITED_ACCELERATION);
    ASSERT_GE(pos, p.lower - 1e-9) << i;
    ASSERT_LE(pos, p.upper + 1e-9) << i;
    ASSERT_LE(std::fabs(vel), p.vmax * 1.001) << i;
    ASSERT_LE(std::fabs(acc), std::fmax(p.amax, p.brakeDecel) + 1e-12) << i;
    fastest = std::fmax(fastest, std::fabs(vel));
  }
  // The last target, clamped: the cue's motion within the limits.
  const VectorTemplate3<double> target = bench->GetLimiter().GetTarget();
  EXPECT_LE(std::fabs(target.Element(1)), p.vmax);
  EXPECT_NEAR(target.Element(0), bench->Get(B::ROWS - 1, B::COL_POSITION), 1e-9);
  // The cue's speed exceeds the limit, so the limit was reached...
  EXPECT_GT(fastest, p.vmax * 0.95);
  // ... and at rest on the offset before the square wave and at the end.
  EXPECT_NEAR(bench->Get(39, B::COL_LIMITED_POSITION), sig.offset, 1e-9);
  EXPECT_NEAR(bench->Get(B::ROWS - 1, B::COL_LIMITED_POSITION), sig.offset, 1e-6);
}
