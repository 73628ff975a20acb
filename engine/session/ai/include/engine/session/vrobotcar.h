// VRobotCar: what a computer driver needs of the car it drives (and of the
// cars around it) beyond the scene car: the wheels' place on the road, the
// car's size, steering and braking limits, its gearbox and its controls.
// The car model implements it; tests use small stand-ins.
//
// Units: metres, seconds, radians; u runs across the road from 0 at the
// left edge to 1 at the right edge, v between two spline lines (0..1).
// Called on the thread that steps the cars.
#pragma once

class VSceneCar;

class VRobotCar {
 public:
  virtual ~VRobotCar() = default;

  // The car in the scene (flags, body, track distance); never null.
  virtual VSceneCar* GetSceneCar() const = 0;
  // Wheels 0 and 1 are the front wheels.
  virtual int GetRobotWheelCount() const = 0;
  // Whether wheel i stands on the spline road; then its u and v.
  virtual bool GetWheelRoad(int i, float* u, float* v) const = 0;
  // Wheel i's signed sideways offset from the car's centre (m).
  virtual float GetWheelLateralOffset(int i) const = 0;
  // The spline line the car is on (from its first wheel).
  virtual int GetCurrentLine() const = 0;
  virtual float GetTrackWidth() const = 0;  // m, between the wheels
  virtual float GetLength() const = 0;      // m
  // Estimated greatest braking deceleration (m/s^2, > 0).
  virtual float GetMaxBraking() const = 0;
  // The braking slip of the wheel braked hardest over its tyre's optimal
  // slip ratio, where the tyre brakes hardest: below 1 the tread grips,
  // above it slides, a locked wheel reads the optimal ratio's inverse
  // (10 for a tyre at its best at 10 %). 0 while no wheel brakes.
  virtual float GetBrakingSlip() const { return 0; }
  // The front wheel's greatest steering angle and the steering lock (rad).
  virtual float GetMaxSteerAngle() const = 0;
  virtual float GetSteeringLock() const = 0;
  // m between the front and the rear axle.
  virtual float GetWheelBase() const { return 0.6f * GetLength(); }
  // Under- (+) or oversteer (-) measure; the driver limits it to -1..1.
  virtual float GetUnderOversteer() const = 0;
  // Gearbox index: 0 neutral, 1 reverse, 2 the first forward gear.
  virtual void SetGear(int index) = 0;
  // The driver's control record: steering wheel angle (degrees), throttle
  // and brakes (0..1); every other control released.
  virtual void SetRobotControls(float steerDegrees, float throttle, float brakes) = 0;
  // The name its AI line file is read under, and its top speed for the
  // track's default lines (m/s).
  virtual const char* GetAIName() const = 0;
  virtual float GetAIMaxVelocity() const = 0;
  // False for a car marked to load no AI lines.
  virtual bool LoadsAILines() const { return true; }
  // The car was loaded again (perhaps with other tyres or brakes): what was
  // worked out of its parts (GetMaxBraking) is worked out again.
  virtual void CarReloaded() {}
};
