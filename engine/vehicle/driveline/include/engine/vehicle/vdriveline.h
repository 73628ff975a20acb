// VDriveLine: a car's drivetrain as a whole. It holds the tree of rotating
// components (engine at the root, the gearbox as its child, differential 0
// under the gearbox, the two driven wheels under the differential) and what
// sits between the parts: the clutch (pedal, application curve, maximum
// torque, the torque it passes, whether it is locked) and the handbrake
// lever; it keeps the cumulative ratios and effective inertias of the tree
// and runs the per-step force, acceleration and integration calls.
//
// The car hands in, in this order:
//   construction   VDriveLine(car), before the engine, gearbox and body;
//   loading        Load(car.ini) after the wheels, then Assemble() at the
//                  end of the car's load (engine, gearbox, differentials
//                  and wheels made and loaded);
//   gear change    the car's PrepareDriveLine: CalcCumulativeRatios,
//                  CalcEffectiveInertia, CalcPostClutchInertia;
//   controls       SetInput(clutch pedal, handbrake lever) every step;
//   each 1 ms step engine CalcForces; suspensions; wheels' CalcForces;
//                  CalcForces(); body forces; CalcAccelerations(); wheels'
//                  accelerations and integration; Integrate();
//                  UpdateGearBoxVelocity().
//
// Units: rad/s, rad/s², N·m, kg·m²; the clutch pedal and handbrake 0..1.
// Used on the thread that steps the car; HUD views and statistics read the
// clutch values under the physics lock.
#pragma once

#include <cstddef>

class QByteReader;
class QByteWriter;
class QInfo;
class VCarContext;
class VDriveLineComp;
class VGearBox;

class VDriveLine {
 public:
  // Blend of the clutch curve: c = (1 - L)·a³ + L·a.
  static constexpr float CLUTCH_LINEARITY = 0.3f;
  // A locked clutch lets go when engine and gearbox input differ by more
  // than this (rad/s).
  static constexpr float MAX_LOCKED_SLIP = 5.0f;
  // Bytes of the state record: pre-clutch, post-clutch and total inertia
  // (floats), the locked flag (one byte, 0 or 1), the applied clutch torque
  // (float); little-endian.
  static constexpr size_t STATE_BYTES = 3 * 4 + 1 + 4;

  explicit VDriveLine(VCarContext* car);
  ~VDriveLine();
  VDriveLine(const VDriveLine&) = delete;
  VDriveLine& operator=(const VDriveLine&) = delete;

  // differentials.count, the differential (made here and handed to the
  // car), clutch.max_torque and handbrakes.wheels. True.
  bool Load(QInfo* info);
  // Wires the tree from the car's parts: the engine as root, the gearbox
  // as its child, differential 0 under the gearbox, each differential's
  // two output wheels under it; then the inertias and ratios.
  void Assemble();

  void SetRoot(VDriveLineComp* comp) { root = comp; }
  VDriveLineComp* GetRoot() const { return root; }
  void SetGearBox(VGearBox* g) { gearbox = g; }
  VGearBox* GetGearBox() const { return gearbox; }
  void SetDifferentialCount(int n) { differentialCount = n; }

  void CalcPreClutchInertia();
  void CalcPostClutchInertia();
  void CalcCumulativeRatios();
  void CalcEffectiveInertia();

  // The raw pedal a (clamped to 0..1; 0 engaged, 1 open) through the curve;
  // the clutch torque becomes (1 - curve) × maximum torque.
  void SetClutchApplication(float application);
  // Driver input: the clutch (ignored while the automatic clutch drives
  // it) and the handbrake lever.
  void SetInput(float clutch, float handbrake_);

  void CalcForces();
  void CalcAccelerations();
  void Integrate();
  void UpdateGearBoxVelocity();
  // Clears the automatic-clutch and locked flags (the car's warp).
  void Reset();

  bool HasOneDifferential() const { return differentialCount == 1; }
  bool IsLocked() const { return locked; }
  void SetLocked(bool on) { locked = on; }
  void ClearLocked() { locked = false; }
  bool IsAutomaticClutch() const { return automaticClutch; }
  // Set by the engine's anti-stall clutch and a timed shift with autoclutch;
  // while set, SetInput ignores the driver's clutch.
  void SetAutomaticClutch(bool on) { automaticClutch = on; }
  float GetClutchApplication() const { return clutchApplication; }
  float GetClutchPedal() const { return clutchPedal; }
  float GetClutchMaxTorque() const { return clutchMaxTorque; }
  // The maximum torque; the clutch torque follows at the next application.
  void SetClutchMaxTorque(float t) { clutchMaxTorque = t; }
  float GetClutchTorque() const { return clutchTorque; }
  float GetAppliedClutchTorque() const { return appliedClutchTorque; }
  float GetHandbrake() const { return handbrake; }
  float GetPreClutchInertia() const { return preClutchInertia; }
  float GetPostClutchInertia() const { return postClutchInertia; }
  float GetTotalInertia() const { return totalInertia; }

  // State record (STATE_BYTES); a record with a value that is not finite or
  // a locked byte other than 0 and 1 is reported and not applied.
  bool LoadState(QByteReader* in);
  bool SaveState(QByteWriter* out) const;

  // Debug print of the clutch and the tree (qdbg).
  void Dump(const char* label) const;

 private:
  static void CumulativeRatios(VDriveLineComp* c);
  static void EffectiveInertia(VDriveLineComp* c);
  void DumpComp(const VDriveLineComp* comp, int depth) const;

  VDriveLineComp* root = nullptr;
  VGearBox* gearbox = nullptr;
  VCarContext* car;
  int differentialCount = 0;
  float preClutchInertia = 0;
  float postClutchInertia = 0;
  float totalInertia = 0;
  float clutchApplication = 0;
  float clutchPedal = 1;
  float clutchMaxTorque = 100;
  float clutchTorque = 0;
  bool automaticClutch = false;
  float handbrake = 0;
  bool locked = true;
  float appliedClutchTorque = 0;
};
