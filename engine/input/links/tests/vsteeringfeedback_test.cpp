// The steering feedback as a table: the steered wheels' torque, kerb and
// road sums, road noise at walking pace, the filter below the damping
// speed, the car's factor and the centre softening with its floor.
#include <engine/input/vsteeringfeedback.h>
#include <engine/vehicle/vfilter.h>

#include <gtest/gtest.h>

namespace {

VSteeringFeedbackCar SteerFbCar(float speed) {
  VSteeringFeedbackCar c;
  c.speed = speed;
  c.wheelCount = 4;
  // Two steered front wheels on road, a rear wheel on a kerb, one without
  // a surface.
  c.wheel[0] = {true, 3.0f, true, 0, 0.5f, 1};
  c.wheel[1] = {true, 2.0f, true, 0, 0.25f, 1};
  c.wheel[2] = {false, 100.0f, true, 5, 2.0f, 1.5f};
  c.wheel[3] = {false, 100.0f, false, 0, 9.0f, 1};
  c.hasDefaultSurface = true;
  c.defaultSteerNoise = 0.125f;
  c.steerLeft = 1;  // far from the centre: no softening
  return c;
}

}  // namespace

TEST(VSteeringFeedbackTest, SumsFilterFactorAndCentreSoftening) {
  struct Case {
    const char* what;
    float speed, steerLeft, steerRight, factor;
    bool filtered;
    float threshold, squeeze, minFactor;
    float torque, kerb, road;
  } cases[] = {
      // T = 5 (the steered wheels only); K = 2 x 1.5; R = 0.5 + 0.25 + 0.125.
      {"plain", 10, 1, 0, 1, false, 0, 1, 1, 5, 3, 0.875f},
      {"factor", 10, 1, 0, 2, false, 0, 1, 1, 10, 3, 0.875f},
      {"road noise scales with speed below 1 m/s", 0.5f, 1, 0, 1, false, 0, 1, 1, 5, 3, 0.4375f},
      // Centre: s = 2 x |0.25 - 0| = 0.5: W x 0.25, above the 0.1 floor.
      {"softened", 10, 0.25f, 0, 1, false, 0, 2, 0.1f, 1.25f, 3, 0.875f},
      // s = 0.1: W x 0.01 = 0.05 is under the floor of 5 x 0.5.
      {"floor", 10, 0.05f, 0, 1, false, 0, 2, 0.5f, 2.5f, 3, 0.875f},
      {"slow: no softening", 1, 0.05f, 0, 1, false, 2, 2, 0.5f, 5, 3, 0.875f},
      // Filter above the damping speed: set to T.
      {"filter bypassed", 10, 1, 0, 1, true, 5, 1, 1, 5, 3, 0.875f},
      // Below: one 1 ms step at rate 1/damping (damping 0.01: 0.1 of T).
      {"filter follows", 2, 1, 0, 1, true, 5, 1, 1, 0.5f, 3, 0.875f},
  };
  for (const Case& c : cases) {
    VSteeringFeedbackCar car = SteerFbCar(c.speed);
    car.steerLeft = c.steerLeft;
    car.steerRight = c.steerRight;
    car.factor = c.factor;
    VFilter filter(0.01f);
    if (c.filtered) car.filter = &filter;
    VSteeringFeedbackSettings s;
    s.dampingThreshold2 = c.threshold * c.threshold;
    s.centerVelocityThreshold = 2;
    s.centerSqueeze = c.squeeze;
    s.centerMinFactor = c.minFactor;
    const VSteeringFeedback fb = ComputeSteeringFeedback(car, s);
    EXPECT_NEAR(fb.torque, c.torque, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(fb.kerb, c.kerb) << c.what;
    EXPECT_FLOAT_EQ(fb.road, c.road) << c.what;
    EXPECT_FLOAT_EQ(fb.speed, c.speed) << c.what;
  }
}

TEST(VSteeringFeedbackTest, NoDefaultSurfaceAndBadValues) {
  VSteeringFeedbackCar car = SteerFbCar(10);
  car.hasDefaultSurface = false;
  VSteeringFeedbackSettings s;
  EXPECT_FLOAT_EQ(ComputeSteeringFeedback(car, s).road, 0.75f);
  car.wheelCount = 99;  // more than the record holds: only its wheels count
  EXPECT_FLOAT_EQ(ComputeSteeringFeedback(car, s).torque, 5);
  car.wheelCount = 4;
  car.wheel[0].torque = 3e38f;
  car.wheel[1].torque = 3e38f;
  EXPECT_EQ(ComputeSteeringFeedback(car, s).torque, 0) << "an overflow gives no torque";
}
