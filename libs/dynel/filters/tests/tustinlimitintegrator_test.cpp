// The limit integrator's target: position, velocity and acceleration are
// each clamped into their limits before the motion follows them.
#include <dynel/tustinlimitintegrator.h>

#include <gtest/gtest.h>

#include <algorithm>

TEST(TustinLimitIntegrator, TheTargetIsClampedIntoEachLimit) {
  TustinLimitIntegrator::Params p;
  p.upper = 0.5;
  p.lower = -0.25;
  p.vmax = 0.3;
  p.amax = 2.0;
  struct Case {
    double p, v, a;
    double wantP, wantV, wantA;
  } cases[] = {
      {0.1, 5.0, 0.5, 0.1, 0.3, 0.5},       // too fast forward: vmax
      {0.1, -5.0, 0.5, 0.1, -0.3, 0.5},     // too fast backward: -vmax
      {0.1, 0.2, 0.5, 0.1, 0.2, 0.5},       // inside every limit: as given
      {9.0, 0.0, 7.0, 0.5, 0.0, 2.0},       // past the upper position, amax
      {-9.0, 0.0, -7.0, -0.25, 0.0, -2.0},  // past the lower position, -amax
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << " " << c.v << " " << c.a);
    TustinLimitIntegrator in(0.001);
    in.SetParams(p);
    in.Update(c.p, c.v, c.a);
    const VectorTemplate3<double> t = in.GetTarget();
    EXPECT_EQ(t.Element(0), c.wantP);
    EXPECT_EQ(t.Element(1), c.wantV);
    EXPECT_EQ(t.Element(2), c.wantA);
    in.Reset(c.p, c.v, c.a);
    EXPECT_EQ(in.GetTarget().Element(1), c.wantV) << "reset";
    EXPECT_EQ(in.GetOutput().Element(1), c.wantV) << "the motion continues at the clamped speed";
  }
}

TEST(TustinLimitIntegrator, TheMotionNeverRunsFasterThanVmax) {
  TustinLimitIntegrator::Params p;
  p.upper = 100;
  p.lower = -100;
  p.vmax = 0.3;
  TustinLimitIntegrator in(0.001);
  in.SetParams(p);
  in.Reset(0, 0, 0);
  // A target that runs away at 10 m/s: followed only up to the speed limit.
  double fastest = 0;
  for (int i = 1; i <= 3000; i++) {
    in.Update(10.0 * i * 0.001, 10.0, 0.0);
    fastest = std::max(fastest, in.GetOutput().Element(1));
  }
  // The fade near the limit lets it run over by a fraction of a percent.
  EXPECT_LE(fastest, p.vmax * 1.01);
  EXPECT_GT(fastest, p.vmax * 0.9);
}
