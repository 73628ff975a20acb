// Lag correction as tables: linear and cubic placement over time, the 4 s
// clamp, the 2 m warp, a new curve from the shown place and tangent, the
// correction time's floor, and states that arrive out of order.
#include <engine/net/vlagcorrection.h>

#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kLagEps = 1e-4f;

// A body with a mass that records what the correction did to it.
struct LagFakeBody : VLagBody {
  DVector3 pos;
  DQuaternion rot;
  DVector3 vel;
  DVector3 force, torque;
  int preSteps = 0, warps = 0;
  float wheelSpeed = 0;
  DVector3 GetPosition() const override { return pos; }
  void SetPosition(const DVector3& p) override { pos = p; }
  DQuaternion GetRotation() const override { return rot; }
  void SetRotation(const DQuaternion& q) override { rot = q; }
  void SetVelocity(const DVector3& v) override { vel = v; }
  void SpinWheels(float speed) override { wheelSpeed = speed; }
  void PreStep() override { preSteps++; }
  void WarpRotation(const DQuaternion& q) override {
    warps++;
    rot = q;
  }
  float GetMass() const override { return 1000; }
  DVector3 GetInertia() const override { return DVector3(1, 2, 3); }
  void AddWorldForce(const DVector3& f) override { force += f; }
  void AddWorldTorque(const DVector3& t) override { torque += t; }
};

void LagExpectNear(const DVector3& a, const DVector3& b, float eps = kLagEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class VLagCorrectionTest : public ::testing::Test {
 protected:
  void SetUp() override { VLagCorrection::SetSettings(1000, 1.0f); }
  void TearDown() override { VLagCorrection::ClearSettings(); }
  LagFakeBody body;
  VLagCorrection lag;
};

}  // namespace

TEST_F(VLagCorrectionTest, CorrectFactorZeroGivesATenthOfASecond) {
  ReportCapture capture;
  VLagCorrection::SetSettings(1000, 0.0f, "race.ini");
  EXPECT_FLOAT_EQ(VLagCorrection::GetCorrectionTime(), 0.1f);
  EXPECT_TRUE(capture.Warned("race.ini:multiplayer.time_per_update is too low"));
  EXPECT_TRUE(capture.Warned("Using 0.1s for correction time"));
}

TEST_F(VLagCorrectionTest, LinearBlendOverTime) {
  lag.Reset(body);
  // Two states one second apart; the newest arrives at sim 0 / net 1000.
  lag.AddState(body, 0, DVector3(0, 0, 0), DVector3(10, 0, 0), DQuaternion(), 0, 0, true);
  lag.AddState(body, 1000, DVector3(10, 0, 0), DVector3(10, 0, 0), DQuaternion(), 0, 1000, true);
  const struct {
    int ms;  // after the newest arrived (sim and net alike)
    float x;
  } rows[] = {{0, 10}, {500, 15}, {1000, 20}, {3000, 40}, {4000, 50}, {5000, 50}, {9000, 50}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    lag.InterpolateLinear(body, r.ms, 1000 + r.ms);
    EXPECT_NEAR(body.pos.x, r.x, 1e-3f);
  }
}

TEST_F(VLagCorrectionTest, LinearRotationStopsWithThePosition) {
  lag.Reset(body);
  DQuaternion turned;
  turned.FromAxisAngle(DVector3(0, 1, 0), 0.1f);  // 0.1 rad a second
  lag.AddState(body, 1000, DVector3(), DVector3(1, 0, 0), turned, 0, 1000, true);
  lag.InterpolateLinear(body, 4000, 5000);
  const DQuaternion at4 = lag.GetInterpolatedRotation();
  lag.InterpolateLinear(body, 20000, 21000);
  const DQuaternion at20 = lag.GetInterpolatedRotation();
  EXPECT_NEAR(at4.Dot(at20), 1.0f, 1e-5f);
  const DVector3 p4 = body.pos;
  lag.InterpolateLinear(body, 6000, 7000);
  LagExpectNear(body.pos, p4);
}

TEST_F(VLagCorrectionTest, CubicCurveEndsWhereTheStateWillBe) {
  lag.Reset(body);
  body.pos.Set(0, 0, 0);
  lag.AddState(body, 1000, DVector3(1, 0, 0), DVector3(4, 0, 0), DQuaternion(), 0, 1000, false);
  ASSERT_TRUE(lag.HasCurve());
  // tau 0: where the car was shown; tau 1: the state one T later.
  LagExpectNear(lag.CurveAt(0), DVector3(0, 0, 0));
  LagExpectNear(lag.CurveAt(1), DVector3(5, 0, 0));
  const struct {
    int ms;
    bool curve;
  } rows[] = {{0, true}, {500, true}, {999, true}, {1000, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    lag.InterpolateCubic(body, r.ms);
    EXPECT_EQ(lag.HasCurve(), r.curve);
  }
  // After the curve: straight on from the newest state.
  lag.InterpolateCubic(body, 2000);
  LagExpectNear(body.pos, DVector3(1 + 4 * 2, 0, 0));
}

TEST_F(VLagCorrectionTest, NewCurveStartsAtTheShownPlaceAndTangent) {
  lag.Reset(body);
  lag.AddState(body, 1000, DVector3(0, 0, 10), DVector3(0, 0, 10), DQuaternion(), 0, 1000, false);
  lag.Update(body, 400, 1400, false);
  const DVector3 shown = body.pos;
  const DVector3 tangent = lag.CurveTangentAt(0.4f);
  lag.AddState(body, 1400, DVector3(1, 0, 15), DVector3(0, 0, 10), DQuaternion(), 400, 1400, false);
  LagExpectNear(lag.CurveAt(0), shown);
  DVector3 t0 = lag.CurveTangentAt(0);
  // Same direction as the running curve (its length is the new segment's).
  DVector3 a = tangent, b = t0;
  a.Normalize();
  b.Normalize();
  EXPECT_NEAR(a.Dot(b), 1.0f, 1e-4f);
  LagExpectNear(lag.CurveAt(1), DVector3(1, 0, 25));
}

TEST_F(VLagCorrectionTest, JumpOfMoreThanTwoMetresIsAWarp) {
  lag.Reset(body);
  lag.AddState(body, 1000, DVector3(1, 0, 0), DVector3(), DQuaternion(), 0, 1000, true);
  lag.AddState(body, 2000, DVector3(50, 0, 0), DVector3(), DQuaternion(), 0, 2000, true);
  lag.Update(body, 1000, 2000, true);
  EXPECT_NEAR(body.pos.x, 50, kLagEps);
  EXPECT_EQ(body.warps, 1);
  EXPECT_EQ(body.force, DVector3());
  EXPECT_EQ(body.torque, DVector3());
  // A small step pushes towards the new place, scaled by the span and mass.
  lag.AddState(body, 3000, DVector3(51, 0, 0), DVector3(), DQuaternion(), 1000, 3000, true);
  lag.Update(body, 2000, 3000, true);
  EXPECT_EQ(body.warps, 1);
  EXPECT_NEAR(body.force.x, 1.0f * 1000 * 1000, 1.0f);
}

TEST_F(VLagCorrectionTest, OlderStateChangesNothing) {
  lag.Reset(body);
  lag.AddState(body, 1000, DVector3(0, 0, 0), DVector3(), DQuaternion(), 0, 1000, true);
  lag.AddState(body, 2000, DVector3(1, 0, 0), DVector3(), DQuaternion(), 0, 2000, true);
  lag.AddState(body, 1500, DVector3(9, 0, 0), DVector3(), DQuaternion(), 0, 2100, true);
  EXPECT_EQ(lag.GetNewestTime(), 2000);
  EXPECT_EQ(lag.GetPreviousTime(), 1000);
  LagExpectNear(lag.GetNewestPosition(), DVector3(1, 0, 0));
  // The correcting force still points to the newest place.
  body.pos.Set(0, 0, 0);
  lag.Update(body, 1000, 2000, true);
  EXPECT_GT(body.force.x, 0);
}

TEST_F(VLagCorrectionTest, UpdateSpinsWheelsAndRunsThePreStep) {
  lag.Reset(body);
  lag.AddState(body, 1000, DVector3(), DVector3(3, 0, 4), DQuaternion(), 0, 1000, false);
  EXPECT_EQ(body.vel, DVector3(3, 0, 4));
  lag.Update(body, 10, 1010, false);
  EXPECT_FLOAT_EQ(body.wheelSpeed, 5);
  EXPECT_EQ(body.preSteps, 1);
}
