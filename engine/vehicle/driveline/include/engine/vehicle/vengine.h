// VEngine: a car's engine, the root of its driveline. It turns the
// effective throttle and its speed into a torque (full-throttle torque from
// a torque curve, engine braking from a braking curve or a linear law, a
// starter), stalls and restarts around its idle, stall and start speeds,
// limits revs and speed, holds the idle throttle, runs an anti-stall
// automatic clutch and traction control, and shakes the body with cylinder
// rumble. The driver's throttle passes through SetThrottle first (per-gear
// throttle maps, shift cuts and blips, limiters, idle control).
//
// Units: rotational velocity rad/s; rpm = velocity / 2π × 60 for every
// speed setting; torque N·m; position in car coordinates (m).
//
// The car hands in: construction after the driveline; Load("engine") after
// the gearbox's load (the throttle maps follow the gear count); each step
// SetThrottle(the control record's throttle) in the car's controls, then
// CalcForces first in the step; the driveline calls CalcAccelerations and
// Integrate; once per painted frame UpdateSpeedLimiterControl (under the
// physics lock).
//
// Used on the thread that steps the car. The starter countdown is one value
// shared by all engines.
#pragma once

#include <dynel/pshaker.h>
#include <engine/vehicle/vboostaccumulator.h>
#include <engine/vehicle/vdrivelinecomp.h>
#include <marl/dvector3.h>

#include <cstdint>

class PLut;
class QCurve;
class QInfo;
class VCarContext;

class VEngine : public VDriveLineComp {
 public:
  // Bits of flags.
  enum : uint32_t {
    STALLED = 0x1,
    STARTER = 0x2,  // engine.starter: stored, no effect
    START_STALLED = 0x4,
    SHIFT_CUT = 0x8,  // throttle cut during a shift (set by the gearbox)
    TRACTION_CONTROL = 0x10,
    SHIFT_BLIP = 0x40,  // throttle blip during a shift (set by the gearbox)
    ENABLE_STALL = 0x80,
    AUTOCLUTCH_RPM = 0x100,
    SPEED_LIMITER = 0x200,
  };
  static constexpr int GEAR_MAPS = 10;
  // Steps between two plays of the starter sound.
  static constexpr int STARTER_SOUND_STEPS = 1000;
  // Cylinder count limits: fewer than MIN become 4, more than MAX become MAX.
  static constexpr int MAX_CYLINDERS = 64;
  // An engine inertia not above MIN_INERTIA (0, the default, included) is
  // replaced by FALLBACK_INERTIA with a warning (kg·m²).
  static constexpr float MIN_INERTIA = 0.001f;
  static constexpr float FALLBACK_INERTIA = 0.1f;

  explicit VEngine(VCarContext* car);
  ~VEngine() override;

  // Keys under prefix (null: "engine"), the curves, Prepare, the speed
  // checks. True.
  bool Load(QInfo* info, const char* prefix = nullptr);

  void Reset() override;
  // Slot 5: the engine torque of this step.
  void CalcForces() override;
  // Slot 6: (torque - applied clutch torque) / inertia while the clutch is
  // not locked; the driveline sets it while locked.
  void CalcAccelerations() override;
  // Slot 7: base integration (gearbox and differential), crank angle,
  // jitter, limiters, stall, automatic clutch.
  void Integrate() override;

  // The driver's throttle (0..1) into the effective throttle, written into
  // the car's control record.
  void SetThrottle(float t);
  float GetMaxTorque(float rpm) const;
  // Zero or negative for positive rpm.
  float GetBrakingTorque(float rpm) const;
  float GetIdleThrottle(float rpm) const;
  void SetRPM(float rpm);
  float GetRPM() const;
  // 0..1 through the warning range; a 128 ms blink with the speed limiter.
  float GetNormalizedRPMWarning();
  void StartJitter();
  // The jitter shaker's output (added to the rpm the sounds follow).
  float GetJitter() const { return shaker.output; }
  void UpdateSpeedLimiterControl();
  void UpdateTractionControl();
  void ApplyRumble();

  uint32_t GetFlags() const { return flags; }
  void SetFlags(uint32_t f) { flags |= f; }
  void ClearFlags(uint32_t f) { flags &= ~f; }
  bool IsStalled() const { return (flags & STALLED) != 0; }
  bool IsTractionControlActive() const { return tractionActive != 0; }
  float GetEffectiveThrottle() const { return effectiveThrottle; }
  float GetIdleThrottleValue() const { return idleThrottle; }
  float GetIdleControlTarget() const { return idleControlTarget; }
  float GetIdleRPM() const { return idleRPM; }
  float GetStallRPM() const { return stallRPM; }
  float GetStartRPM() const { return startRPM; }
  float GetMaxRPM() const { return maxRPM; }
  float GetPeakTorqueRPM() const { return peakTorqueRPM; }
  float GetAutoClutchRPM() const { return autoClutchRPM; }
  float GetMaxTorqueSetting() const { return maxTorque; }
  float GetStarterTorque() const { return starterTorque; }
  float GetTorqueFactor() const { return torqueFactor; }
  // The car's level (VCar::ApplyLevel).
  void SetTorqueFactor(float f) { torqueFactor = f; }
  float GetTorqueReaction() const { return torqueReaction; }
  float GetMass() const { return mass; }
  const DVector3& GetPosition() const { return position; }
  float GetGearMap(int i) const { return i >= 0 && i < GEAR_MAPS ? gearMap[i] : 1; }
  int GetCylinders() const { return cylinders; }
  float GetCrankAngle() const { return crankAngle; }
  int GetLimiterCountdown() const { return limiterCountdown; }
  bool HasTorqueCurve() const { return torqueTable != nullptr; }
  const PLut* GetTorqueTable() const { return torqueTable; }
  const PShaker& GetShaker() const { return shaker; }
  // The shared starter countdown (steps until the sound may play again).
  static int GetStarterCountdown();
  static void SetStarterCountdown(int steps);

 private:
  void Prepare();
  // The idle control's throttle at rpm: 1 at the stall rpm falling to 0 at the idle-control target.
  float IdleControlThrottle(float rpm) const;
  void CheckSpeeds();
  void FreeCurves();
  // A curve file found in the car folder, sampled into a new table of
  // steps values between its first and last point; null when the file
  // holds no points (reported).
  PLut* LoadCurveTable(const char* key, const char* fileName, int steps, QCurve** curveOut);

  VCarContext* car;
  DVector3 position;
  float size = 0.25f;
  float mass = 0;
  uint32_t flags = 0;
  int idleMethod = 0;
  float maxRPM = 30000, idleRPM = 500, idleControlTarget = 500, stallRPM = 400, startRPM = 500;
  float autoClutchRPM = 0, peakTorqueRPM = 0;
  float minWarnRPM = 0, maxWarnRPM = 0;
  float engineFriction = 0;
  float brakingCoefficient = 0, brakingOffset = 0;
  float idleThrottle = 0, idleThrottleSetting = 0, oneMinusIdleThrottle = 1;
  QCurve* torqueCurve = nullptr;
  PLut* torqueTable = nullptr;
  QCurve* brakingCurve = nullptr;
  PLut* brakingTable = nullptr;
  float maxTorque = 0, torqueFactor = 1, starterTorque = 50;
  float gearMap[GEAR_MAPS];
  float tcMaxVelocityRatio = 0, tcMinVelocityRatio = 0, tcMinVelocity = 0;
  uint8_t tractionActive = 0;
  float jitterAmplitude = 0;
  int jitterFrequencyMin = 0, jitterFrequencyVar = 1, jitterTimeMin = 0, jitterTimeVar = 1;
  float effectiveThrottle = 0;
  float torqueReaction = 0;
  int limiterCountdown = 0, revLimiterTime = 0;
  float speedLimiterVelocity = 1000;
  int speedLimiterTime = 0;
  float crankAngle = 0;
  int cylinders = 4;
  float cylinderAngle = 0;
  float rumbleAmplitude = 0, rumbleMaxRPM = 20000, rumbleFactor = 0;
  DVector3 bank[2];
  PShaker shaker;
  VBoostAccumulator boost;
  bool warnRangeReported = false;
};
