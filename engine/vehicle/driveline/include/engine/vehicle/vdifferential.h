// VDifferential: a car's differential, the driveline component under the
// gearbox whose two children are the driven wheels (output 0 as child 0,
// output 1 as child 1) and whose ratio is the final drive. Once per step the
// driveline hands it the torque and inertia arriving from the clutch side
// (Distribute); it splits the drive between its wheels by its type and
// gives the input acceleration (spread back up to the gearbox and engine)
// and one spin acceleration per wheel (the wheels integrate them).
//
// Two kinds of lock: per side, a wheel held at rest by its brake (the
// locked bits, set by the wheel, cleared here once the brake can no longer
// hold it); and, for the Salisbury and LSD types, both sides turning as one
// (the locked flag).
//
// Units: N·m, kg·m², rad/s, rad/s². Used on the thread that steps the car;
// the statistics pages read the values under the physics lock.
#pragma once

#include <engine/vehicle/vdrivelinecomp.h>

#include <cstdint>

class QInfo;
class VCarContext;
class VEngine;
class VWheelBase;

class VDifferential : public VDriveLineComp {
 public:
  enum Type { FREE = 0, VISCOUS = 1, SALISBURY = 2, LSD = 3, LOCKED = 4 };
  // Bound of the input and output accelerations (rad/s²).
  static constexpr float MAX_ACCELERATION = 200.0f;
  // Base record, mean wheel speed (float), locked bits (32-bit integer).
  static constexpr size_t STATE_BYTES = VDriveLineComp::STATE_BYTES + 4 + 4;

  explicit VDifferential(VCarContext* car);

  // Keys under the prefix ("differential" or "differentials.diff0"); the
  // old gearbox.end_ratio when the prefix has no ratio. True.
  bool Load(QInfo* info, const char* prefix);
  // The engine and the wheels of output 0 and 1 (the car's AddDifferential
  // also tells each wheel its differential and side). Without all three the
  // differential does nothing.
  void Link(VEngine* engine_, VWheelBase* wheel0, VWheelBase* wheel1);

  // Everything of a step to 0, bias ratio 1, the links cleared, then the
  // base reset; the locked flag stays.
  void Reset() override;
  bool LoadState(QByteReader* in) override;
  bool SaveState(QByteWriter* out) const override;
  // The mean spin velocity of the two wheels (read by the next step's
  // friction); no Euler step: the car integrates the wheels.
  void Integrate() override;

  // The per-step split. inputTorque: the torque at the differential's
  // input (the root's cumulative ratio times the torque through the
  // clutch); inputInertia: the inertia of the drive side above the wheels,
  // seen at the wheels.
  void Distribute(float inputTorque, float inputInertia);
  // The locking torque of the type for the values Distribute gathered.
  float CalcLockingTorque();
  // Side 0 or 1: that wheel came to rest and is held.
  void SetWheelLocked(int side);
  bool IsWheelLocked(int side) const { return side >= 0 && side <= 1 && (lockedBits & (1 << side)) != 0; }

  const char* GetTypeName() const;
  VCarContext* GetCar() const { return car; }
  int GetType() const { return type; }
  int GetOutput(int side) const { return side == 1 ? output1 : output0; }
  void SetOutput(int side, int wheelIndex);
  float GetInputAcceleration() const { return inputAcceleration; }
  float GetOutputAcceleration(int side) const {
    return side == 1 ? outputAcceleration1 : outputAcceleration0;
  }
  float GetHalfDifference() const { return halfDifference; }
  float GetInputTorque() const { return inputTorque; }
  float GetTractionTorque(int side) const { return side == 1 ? tractionTorque1 : tractionTorque0; }
  float GetWheelTorque(int side) const { return side == 1 ? wheelTorque1 : wheelTorque0; }
  float GetLockingTorque() const { return lockingTorque; }
  float GetBiasRatio() const { return biasRatio; }
  float GetSpeedDifference() const { return speedDifference; }
  float GetMeanWheelSpeed() const { return meanWheelSpeed; }
  int GetLockedBits() const { return lockedBits; }
  bool IsLocked() const { return lockedFlag; }
  float GetPreload() const { return preload; }
  float GetPowerRatio() const { return powerRatio; }
  float GetCoastRatio() const { return coastRatio; }
  float GetLockingCoefficient() const { return lockingCoefficient; }
  // The console's tuning commands: the locking coefficient (Viscous only)
  // and the power ratio, coast ratio and preload (LSD only); false and
  // nothing changed for another type.
  bool SetLockingCoefficient(float c);
  bool SetPowerRatio(float r);
  bool SetCoastRatio(float r);
  bool SetPreload(float p);

 private:
  VCarContext* car;
  VEngine* engine = nullptr;
  VWheelBase* wheel0 = nullptr;
  VWheelBase* wheel1 = nullptr;
  int type = FREE;
  float lockingCoefficient = 0;
  int output0 = 0, output1 = 0;
  float preload = 0;
  float powerRatio = 0, coastRatio = 0;
  float powerAngle = 0, coastAngle = 0;  // rad
  int clutches = 0;
  float clutchFactor = 0;
  float inputTorque = 0;
  float tractionTorque0 = 0, tractionTorque1 = 0;
  float wheelTorque0 = 0, wheelTorque1 = 0;
  float wheelInertia0 = 0, wheelInertia1 = 0;
  float lockingTorque = 0;
  float speedDifference = 0;
  float biasRatio = 1;
  int lockedBits = 0;
  bool lockedFlag = false;
  float inputAcceleration = 0;
  float halfDifference = 0;
  float outputAcceleration0 = 0, outputAcceleration1 = 0;
  float meanWheelSpeed = 0;
  bool unknownTypeReported = false;
};
