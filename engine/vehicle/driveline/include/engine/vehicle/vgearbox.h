// VGearBox: a car's gearbox, the driveline component between the engine
// and the differential whose ratio and inertia are those of the selected
// gear. Up to nine gears besides neutral (reverse and eight forward
// gears). It decides when to shift (automatic shift points, the shift
// buttons, the direct gear buttons) and runs each shift as a timed sequence
// of declutching, neutral and re-engaging that can drive the clutch for the
// driver.
//
// Gear indices: 0 neutral, 1 reverse, 2 first gear ... 9 eighth gear. Shift
// times are ms of simulated time.
//
// Threads: Integrate on the thread that steps the car; ProcessShiftRequests
// once per painted frame from the car's update (under the physics lock), so
// a shift request waits for the next frame: its latency follows the frame
// rate.
#pragma once

#include <engine/vehicle/vdrivelinecomp.h>

#include <cstdint>

class QInfo;
class VCarContext;

class VGearBox : public VDriveLineComp {
 public:
  // Gear slots: neutral plus nine gears.
  static constexpr int MAX_GEAR = 9;
  static constexpr int GEAR_SLOTS = MAX_GEAR + 1;
  // Bits of flags.
  enum : uint32_t { AUTOMATIC = 1, FAST = 2 };
  // Steps a computer-driven car waits between shifts.
  static constexpr int AI_SHIFT_LOCKOUT = 300;
  // Base record, then gear index, shift start and target gear (32-bit
  // integers).
  static constexpr size_t STATE_BYTES = VDriveLineComp::STATE_BYTES + 3 * 4;

  explicit VGearBox(VCarContext* car);

  // Shift keys under prefix.shifting (null: "engine") and the gears under
  // "gearbox". True.
  bool Load(QInfo* info, const char* prefix = nullptr);
  // The base reset, then neutral, no shift, no latch, no lockout.
  void Reset() override;
  // A record whose gear index or target is outside 0..9 (or a value not
  // finite) is reported and not applied. A loaded gear takes its ratio and
  // inertia at once, and the car recalculates its driveline.
  bool LoadState(QByteReader* in) override;
  bool SaveState(QByteWriter* out) const override;
  // Base integration (the differential below), lockout, shift timing.
  void Integrate() override;

  // An index outside 0..9 warns and changes nothing; otherwise the gear's
  // ratio and inertia, and the car recalculates its driveline.
  void SetGear(int index);
  // Once per painted frame: automatic shifting, direct gear buttons, the
  // shift buttons.
  void ProcessShiftRequests();

  bool IsAutomatic() const;
  bool IsShifting() const { return shiftStart != 0; }
  float GetCurrentRatio() const { return ratios[gear]; }
  // The console's "gearratio": the table only; the current ratio follows
  // at the next SetGear. Indices outside 0..9 are ignored.
  void SetGearRatio(int index, float r);
  float GetGearRatio(int index) const { return index >= 0 && index < GEAR_SLOTS ? ratios[index] : 0; }
  float GetGearInertia(int index) const { return index >= 0 && index < GEAR_SLOTS ? inertias[index] : 0; }

  // "N", "R", "1st" .. "8th", "G??".
  const char* GetGearName() const;
  char GetGearChar() const;
  // 0 neutral, -1 reverse, 1 first gear ...; SetGearNumber stores the
  // index only (ratio and inertia unchanged).
  int GetGearNumber() const;
  void SetGearNumber(int n);
  int GetGear() const { return gear; }
  int GetGearCount() const { return gearCount; }
  int GetTargetGear() const { return targetGear; }
  int GetShiftStart() const { return shiftStart; }
  int GetLockout() const { return lockout; }
  int GetButtonLatch() const { return buttonLatch; }
  uint32_t GetFlags() const { return flags; }
  float GetShiftUpRPM() const { return shiftUpRPM; }
  float GetShiftDownRPM() const { return shiftDownRPM; }
  float GetSpeedShiftAllow() const { return speedShiftAllow; }
  int GetBadShiftPenalty() const { return badShiftPenalty; }

 private:
  void ShiftUp(int now);
  void ShiftDown(int now);
  void ProcessDirectButtons(int now);
  bool FreeShifting() const;
  void StartShift(int now, const int timing[3]);
  void PlayShiftSample(bool in);

  VCarContext* car;
  uint32_t flags = 0;
  float ratios[GEAR_SLOTS];
  int gearCount = 4;
  float inertias[GEAR_SLOTS];
  // Declutch, neutral and clutch times (ms) of up- and down-shifts and of
  // the running shift.
  int upTiming[3] = {0, 0, 0};
  int downTiming[3] = {0, 0, 0};
  int activeTiming[3] = {0, 0, 0};
  float shiftUpRPM = 3500, shiftDownRPM = 2000;
  float speedShiftAllow = 1000;
  int badShiftPenalty = 250;
  int gear = 0;
  // Simulated time (ms) at which the running shift began; 0: none.
  int shiftStart = 0;
  // Steps before a new shift may be asked for.
  int lockout = 0;
  int engageDelay = 0;
  // When the direct buttons last selected neutral (0: never), and the gear
  // left then.
  int neutralTime = 0;
  int gearBeforeNeutral = 0;
  int targetGear = 0;
  // The control (SHIFTUP or SHIFTDOWN) whose release is awaited; -1: none.
  int buttonLatch = -1;
};
