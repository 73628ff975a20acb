// VPartSettings: the engine-wide switches from the main settings that a
// car's parts consult. The car fills one from the engine manager when it is
// created (FromManager) and keeps it; the defaults are the manager's own
// defaults, so a car without a manager behaves as with an empty vorta.ini.
// A plain record, read on the thread that steps the car.
#pragma once

class VManager;

struct VPartSettings {
  // assist.auto_shift: every gearbox shifts by itself.
  bool autoShift = false;
  // assist.auto_clutch: the car's automatic-clutch flag (the car folds it
  // into its own flag at load; the gearbox also reads it here).
  bool autoClutch = false;
  // assist.traction_control: every engine's traction control is on.
  bool tractionControl = false;
  // dbg_controls.update: 0 lets the engine's anti-stall clutch override a
  // driver who presses the clutch harder.
  bool controlsUpdate = true;
  // dbg_car.move_cg: suspension positions are taken relative to the car's
  // centre-of-gravity offset.
  bool moveCG = true;
  // dbg_car.simple_susp_live_rate_slope: the damping coefficient and its
  // slope are the bump rate.
  bool simpleSuspLiveRateSlope = true;
  // dbg_car.engine_lut_steps: values of the engine's torque and braking
  // tables.
  int engineLutSteps = 100;
  // engine.controls.bad_shift_penalty (ms), stored by the gearbox only.
  int badShiftPenalty = 250;

  // The manager's switches and main-tree values; the defaults above for a
  // null manager.
  static VPartSettings FromManager(const VManager* manager);
};
