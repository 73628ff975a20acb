// VLagCorrection: moves a network car smoothly between the states that
// arrive for it (one every multiplayer.time_per_update ms). Each network
// car has one. AddState takes every received state; Update, every
// simulation step of the car, places its body on a blend toward the newest
// state, turns it toward the newest rotation and spins its wheels; Reset
// (a warp) starts over from where the car stands.
//
// Two methods: linear (multiplayer.linear_interpolation) blends two
// extrapolations; cubic (the default) runs a Bézier curve from the shown
// position and tangent to where the newest state will be one correction
// time T later, then extrapolates from the newest state.
//
// T = time_per_update (s) x multiplayer.lag.correct_factor K, at least
// 0.00001 s (else 0.1 s, warned); read once, shared by all cars. Ages of
// states are seconds; times are ms (sim: the simulation clock, net: the
// session's network time). A state older than the newest one is dropped
// whole, so the newest time never runs backwards. In linear mode both the
// position and the rotation stop extrapolating 4 s after the last state.
//
// Main thread, or the thread that steps the cars (never both).
#pragma once

#include <marl/dquaternion.h>
#include <marl/dvector3.h>

#include <cstdint>

class QInfo;

// The body a correction moves (the car model's body, or a scene car's
// plain fields).
class VLagBody {
 public:
  virtual ~VLagBody() = default;
  virtual DVector3 GetPosition() const = 0;
  virtual void SetPosition(const DVector3& p) = 0;
  virtual DQuaternion GetRotation() const = 0;
  // The body takes the rotation (and rebuilds its matrix).
  virtual void SetRotation(const DQuaternion& q) = 0;
  // The body's and the car's linear velocity (m/s).
  virtual void SetVelocity(const DVector3& v) = 0;
  // Each wheel spins at speed (m/s; the sign of the first wheel's spin
  // kept) over its radius.
  virtual void SpinWheels(float speed) { (void)speed; }
  // The car's pre-step; the body's forces reset, its angular velocity 0.
  virtual void PreStep() {}
  // The car takes a rotation whole (a jump of more than 2 m).
  virtual void WarpRotation(const DQuaternion& q) { SetRotation(q); }
  virtual float GetMass() const { return 0; }
  // Principal moments of inertia (kg m²).
  virtual DVector3 GetInertia() const { return DVector3(); }
  virtual void AddWorldForce(const DVector3& f) { (void)f; }
  virtual void AddWorldTorque(const DVector3& t) { (void)t; }
};

class VLagCorrection {
 public:
  enum : uint32_t { FLAG_CURVE = 0x1 };
  static constexpr float MAX_AGE = 4.0f;         // s: extrapolation stops growing
  static constexpr float MIN_AGE = -2.0f;        // s
  static constexpr float WARP_DISTANCE2 = 4.0f;  // m²: farther jumps are warps

  // --- Process-wide settings ------------------------------------------------------
  // From the main settings (null: defaults); mainIniName names the file in
  // the warning.
  static void LoadSettings(const QInfo* info, const char* mainIniName = "vorta.ini");
  // As LoadSettings, from values (ms, factor).
  static void SetSettings(int timePerUpdateMs, float correctFactor, const char* mainIniName = "vorta.ini");
  // T back to 0: the next Update reads the settings again.
  static void ClearSettings();
  static float GetCorrectionTime();
  static float GetCorrectFactor();

  VLagCorrection();
  // Starts over at the body's place: velocities zero, rotations the body's.
  void Reset(const VLagBody& body);
  void AddState(VLagBody& body, int32_t time, const DVector3& position, const DVector3& velocity,
                const DQuaternion& rotation, int simNow, int32_t netNow, bool linear);
  void Update(VLagBody& body, int simNow, int32_t netNow, bool linear);
  void InterpolateLinear(VLagBody& body, int simNow, int32_t netNow);
  void InterpolateCubic(VLagBody& body, int simNow);

  // Reset ran (a new correction starts at its car's place first).
  bool IsStarted() const { return started; }
  uint32_t GetFlags() const { return flags; }
  bool HasCurve() const { return (flags & FLAG_CURVE) != 0; }
  int32_t GetNewestTime() const { return newestTime; }
  int32_t GetPreviousTime() const { return previousTime; }
  const DVector3& GetNewestPosition() const { return newestPosition; }
  const DVector3& GetNewestVelocity() const { return newestVelocity; }
  const DVector3& GetInterpolatedPosition() const { return interpolatedPosition; }
  const DQuaternion& GetInterpolatedRotation() const { return interpolatedRotation; }
  const DQuaternion& GetPreviousRotation() const { return previousRotation; }
  // The curve P(tau) = a tau³ + b tau² + c tau + d and its derivative.
  DVector3 CurveAt(float tau) const;
  DVector3 CurveTangentAt(float tau) const;

 private:
  uint32_t flags = 0;
  bool started = false;
  bool hasState = false;
  DVector3 previousPosition, previousVelocity;
  int32_t newestTime = 0, previousTime = 0;
  int32_t receiptNetTime = 0;
  int receiptSimTime = 0;
  DVector3 newestPosition, newestVelocity;
  DVector3 interpolatedPosition;
  DQuaternion previousRotation, newestRotation, interpolatedRotation;
  DVector3 a, b, c, d;
};
