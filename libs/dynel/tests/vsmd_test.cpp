// The spring-mass-damper smoother: its step against the closed-form
// response, the switch-off, the leash, and its settings.
#include <dynel/vsmd.h>

#include <cmath>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qinfo.h>

TEST(VSMD, FollowsTheClosedFormStepResponse) {
  // Critically damped: m 1, k 100, c 20 (omega 10). x(t) = 1 - (1 + w t) e^(-w t).
  VSMD s(1, 100, 20);
  s.Reset(DVector3(0, 0, 0), nullptr);
  s.SetTarget(DVector3(1, 0, 0), nullptr);
  const float dt = 0.0001f;
  // 5000 steps of 0.1 ms cover 0.5 s, checked every 0.1 s. The curve gives about 0.26 at the first
  // check and 0.96 at the last.
  for (int i = 1; i <= 5000; i++) {
    s.Step(dt);
    if (i % 1000 == 0) {
      const float t = float(i) * dt;
      const float want = 1 - (1 + 10 * t) * std::exp(-10 * t);
      EXPECT_NEAR(s.position.x, want, 2e-3) << t;
    }
  }
  EXPECT_NEAR(s.GetLag(), 1 - s.position.x, 1e-6);
}

TEST(VSMD, ZeroSpringOrLeashFollowsTheTargetExactly) {
  VSMD s(1, 0, 10);
  s.SetTarget(DVector3(3, 4, 5), nullptr);
  // With k = 0 the position jumps in SetTarget itself, before any Step.
  EXPECT_EQ(s.position, DVector3(3, 4, 5));
  s.Step(0.01f);
  EXPECT_EQ(s.position, DVector3(3, 4, 5));
  VSMD t(1, 100, 10);
  t.maxdist = 0;
  t.SetTarget(DVector3(1, 1, 1), nullptr);
  EXPECT_EQ(t.position, DVector3(1, 1, 1));
}

TEST(VSMD, LeashPullsBackOrJumps) {
  // With a weak spring, no damping and a single 1 ms step, the spring hardly moves anything, so
  // what the checks see is the leash at work.
  VSMD s(1, 1, 0);
  s.maxdist = 10;
  s.Reset(DVector3(0, 0, 0), nullptr);
  s.SetTarget(DVector3(40, 0, 0), nullptr);  // 40 > sqrt(10.5) * 10 = 32.4: jumps
  s.Step(0.001f);
  EXPECT_EQ(s.position, DVector3(40, 0, 0));
  s.Reset(DVector3(0, 0, 0), nullptr);
  s.SetTarget(DVector3(15, 0, 0), nullptr);  // beyond the leash: pulled onto it
  // 15 is more than 10 but less than 32.4, so the position ends 10 short of the target, near x =
  // 5.
  s.Step(0.001f);
  EXPECT_NEAR(s.GetLag(), 10, 1e-4);
}

TEST(VSMD, SettingsLoadSaveAndMassCorrection) {
  QInfo info("");
  VSMD s(1, 0, 0);
  {
    ReportCapture rc;
    // Only the mass is set. The values checked below for the other settings are what Load uses
    // when a key is absent.
    info.SetFloat("cam.mass", 0);
    s.Load(&info, "cam");
    EXPECT_TRUE(rc.Reported("VSMD: mass can't be close to 0; boosted to 1 kg (cam.mass)"));
  }
  EXPECT_FLOAT_EQ(s.mass, 1);
  EXPECT_FLOAT_EQ(s.k, 0);
  EXPECT_FLOAT_EQ(s.damping, 10);
  EXPECT_FLOAT_EQ(s.maxdist, 10);
  VSMD a(2.5f, 40, 3);
  a.maxdist = 7;
  a.Save(&info, "x");
  // Starts with values that differ from those saved, so each match must come from Load.
  VSMD b(1, 1, 1);
  b.Load(&info, "x");
  EXPECT_FLOAT_EQ(b.mass, 2.5f);
  EXPECT_FLOAT_EQ(b.k, 40);
  EXPECT_FLOAT_EQ(b.damping, 3);
  EXPECT_FLOAT_EQ(b.maxdist, 7);
}
