// VWheelBase: the part of a car's wheel that the driveline, its
// differential and the wheel's suspension read and write. A wheel is a
// driveline component with no children (a leaf under its differential);
// the wheel model derives from this class and fills the fields below in
// its step: the torques in its force step (before VDriveLine::CalcForces),
// its spin velocity in its integration, its load in its pre-step.
//
// Torques in N·m about the wheel's axle, positive driving the wheel
// forward; velocities in rad/s; the load in N.
//
// Used on the thread that steps the car.
#pragma once

#include <engine/vehicle/vdrivelinecomp.h>

#include <cstdint>

class VDifferential;

class VWheelBase : public VDriveLineComp {
 public:
  // Bits of flags.
  enum : uint32_t {
    STEERED = 0x1,
    POWERED = 0x2,    // driven without a differential
    HANDBRAKE = 0x4,  // set by the driveline's load from handbrakes.wheels
    INBOARD_BRAKES = 0x8,
    REVERSE_STEERING = 0x10,
  };

  VWheelBase();

  // A wheel keeps no driveline state of its own: nothing is read or
  // written, and the load always succeeds.
  bool LoadState(QByteReader* in) override;
  bool SaveState(QByteWriter* out) const override;
  // A wheel reports no reaction torque to the parts above it.
  void CalcReactionTorques() override;

  // The torque the differential takes from the wheel besides its
  // traction: rolling resistance minus brake.
  float GetWheelTorque() const { return rollingTorque - brakeTorque; }

  // Set by the car when it links a differential (VCarContext::
  // AddDifferential): the differential and the side (0 or 1) it drives.
  void SetDifferential(VDifferential* differential_, int side);
  VDifferential* GetDifferential() const { return differential; }
  int GetDifferentialSide() const { return differentialSide; }

  uint32_t flags = 0;
  // The wheel's own spin velocity; the component's rotational velocity
  // may differ from it by ±0.0001 while the wheel passes through rest.
  float spinVelocity = 0;
  // −Fx × loaded radius of this step's tyre force.
  float tractionTorque = 0;
  // Rolling-resistance torque and brake torque (the brake torque signed
  // with the spin).
  float rollingTorque = 0;
  float brakeTorque = 0;
  // Radius (m) and current vertical tyre load (N); the suspension reads
  // them (anti-pitch point, bottoming).
  float radius = 0.25f;
  float load = 0;

 private:
  VDifferential* differential = nullptr;
  int differentialSide = 0;
};
