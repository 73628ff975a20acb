// VCarRobot: the simulated car as its computer driver sees it (VRobotCar):
// the wheels' place on the road from their surface records, the car's size
// and steering limits, its gearbox, and its control record. The car makes
// one for its driver when it loads; the driver owns it.
//
// The thread that steps the car.
#pragma once

#include <engine/session/vrobotcar.h>

class VCar;

class VCarRobot : public VRobotCar {
 public:
  explicit VCarRobot(VCar* car_) : car(car_) {}

  VSceneCar* GetSceneCar() const override;
  int GetRobotWheelCount() const override;
  bool GetWheelRoad(int i, float* u, float* v) const override;
  float GetWheelLateralOffset(int i) const override;
  int GetCurrentLine() const override;
  float GetTrackWidth() const override;
  float GetLength() const override;
  float GetMaxBraking() const override;
  float GetBrakingSlip() const override;
  float GetMaxSteerAngle() const override;
  float GetSteeringLock() const override;
  float GetWheelBase() const override;
  float GetUnderOversteer() const override;
  void SetGear(int index) override;
  void SetRobotControls(float steerDegrees, float throttle, float brakes) override;
  const char* GetAIName() const override;
  float GetAIMaxVelocity() const override;
  void CarReloaded() override { maxBraking = 0; }

 private:
  VCar* car;
  mutable float maxBraking = 0;  // m/s^2, once worked out (per load of the car)
};
