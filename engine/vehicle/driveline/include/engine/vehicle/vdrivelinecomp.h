// VDriveLineComp: one rotating part of a car's drivetrain (engine, gearbox,
// differential, wheel), a node of the driveline tree with at most two
// children. Its ratio turns speeds on its output (child) side into speeds
// on its input (parent) side; the driveline (VDriveLine) keeps the
// cumulative ratios and effective inertias of the tree up to date and runs
// the per-step calls.
//
// Units: rotational velocity rad/s, acceleration rad/s², torque N·m,
// inertia kg·m². Integration is an explicit Euler step of 0.001 s.
//
// The tree does not own its components: the car creates and deletes them.
// Used on the thread that steps the car.
#pragma once

#include <tessel/qstring.h>

#include <cstddef>

class QByteReader;
class QByteWriter;
class VDriveLine;

class VDriveLineComp {
 public:
  // Fixed step of the simulation (s).
  static constexpr float STEP = 0.001f;
  // Bound of every component's rotational velocity (rad/s, about 950,000
  // rpm): far beyond any real part; it keeps a diverging set-up finite.
  static constexpr float MAX_ROTATIONAL_VELOCITY = 100000.0f;
  // Bytes of the state record: velocity and acceleration, two
  // little-endian floats.
  static constexpr size_t STATE_BYTES = 2 * 4;

  VDriveLineComp();
  virtual ~VDriveLineComp();
  VDriveLineComp(const VDriveLineComp&) = delete;
  VDriveLineComp& operator=(const VDriveLineComp&) = delete;

  // Velocity, acceleration and friction torque to 0.
  virtual void Reset();
  // The state record of the kind (this base: STATE_BYTES). A record that
  // does not hold valid values (too short, a value that is not finite) is
  // reported, consumed as far as it goes and not applied: false.
  virtual bool LoadState(QByteReader* in);
  virtual bool SaveState(QByteWriter* out) const;
  // Reaction and braking torque: the children are asked first, their sums
  // taken to this component's input side (times the inverse ratio).
  virtual void CalcReactionTorques();
  virtual void CalcForces();
  virtual void CalcAccelerations();
  // Euler step of the velocity, then child 0 and child 1.
  virtual void Integrate();

  // Stores the component as child 0, else child 1, and becomes its parent;
  // a third child is refused with a warning. Returns the component.
  VDriveLineComp* AddChild(VDriveLineComp* comp);
  // Child 0 or 1 (null when absent); another n warns and gives null.
  VDriveLineComp* GetChild(int n) const;
  // A ratio below 0.00001 in magnitude (or not a number) becomes 1 with a
  // warning; negative ratios are kept.
  void SetRatio(float r);
  // With two children the mean of their results, with one its result, with
  // none the own velocity; times the own ratio. On the gearbox: the input
  // speed implied by the driven wheels.
  float CalcRotationalVelocityFromChildren() const;

  const char* GetName() const { return name.cstr(); }
  VDriveLineComp* GetParent() const { return parent; }
  void SetParent(VDriveLineComp* p) { parent = p; }
  float GetInertia() const { return inertia; }
  void SetInertia(float i) { inertia = i; }
  float GetRatio() const { return ratio; }
  float GetInverseRatio() const { return inverseRatio; }
  float GetFriction() const { return friction; }
  void SetFriction(float f) { friction = f; }
  float GetEffectiveInertia() const { return effectiveInertia; }
  float GetCumulativeRatio() const { return cumulativeRatio; }
  float GetReactionTorque() const { return reactionTorque; }
  float GetBrakingTorque() const { return brakingTorque; }
  float GetFrictionTorque() const { return frictionTorque; }
  float GetTorque() const { return torque; }
  float GetRotationalVelocity() const { return rotationalVelocity; }
  void SetRotationalVelocity(float v) { rotationalVelocity = v; }
  float GetRotationalAcceleration() const { return rotationalAcceleration; }
  void SetRotationalAcceleration(float a) { rotationalAcceleration = a; }

 protected:
  // The base record's two values, read without applying them (false when
  // the reader ran short or a value is not finite).
  static bool ReadBaseState(QByteReader* in, float* velocity, float* acceleration);
  void ApplyBaseState(float velocity, float acceleration);
  // Keeps a velocity finite and within MAX_ROTATIONAL_VELOCITY.
  static float BoundVelocity(float v);

  friend class VDriveLine;

  qstring name;
  VDriveLineComp* parent = nullptr;
  VDriveLineComp* child[2] = {nullptr, nullptr};
  // The owning driveline: only the engine (the root) sets it.
  VDriveLine* driveline = nullptr;
  float inertia = 0.01f;
  float ratio = 1;
  float inverseRatio = 1;
  // Friction torque magnitude; only the differential loads and uses it.
  float friction = 0;
  // This component and all below it, seen from the wheel side.
  float effectiveInertia = 0;
  // Product of the ratios along the child-0 chain down to the leaf.
  float cumulativeRatio = 0;
  float reactionTorque = 0;
  float brakingTorque = 0;
  // Friction torque of the last step; only the differential sets it.
  float frictionTorque = 0;
  // The component's own driving torque (the engine's output).
  float torque = 0;
  float rotationalVelocity = 0;
  float rotationalAcceleration = 0;
};
