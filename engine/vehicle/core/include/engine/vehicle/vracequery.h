// VRaceQuery: what a car's parts ask of the race session: may a car shift
// now, and is the race running. The race session answers it; a car driving
// outside a race hands its parts none, which counts as free driving:
// shifting allowed and racing.
//
// Read on the thread that steps the cars and by a car's per-frame update.
#pragma once

class VRaceQuery {
 public:
  // Race states, by number.
  enum State {
    WAIT_FOR_CARS = 0,
    START_SCENE = 1,
    START_LIGHTS = 2,
    RUNNING = 3,
    FINISH_FLAG = 4,
    ALL_CARS_FINISHED = 5,
    FADING_OUT = 6,
    INACTIVE = 7,
  };

  virtual ~VRaceQuery() = default;

  // Whether a car whose gearbox is automatic (or not) may shift now.
  virtual bool CanShift(bool automaticGearbox) const = 0;
  // True while the race runs (the clutch of a timed shift then follows the
  // shift profile; before, it is held fully pressed).
  virtual bool IsRacing() const = 0;

  // The rules by race state, for a session that keeps a state number:
  //   state          CanShift (manual)  CanShift (automatic)  IsRacing
  //   Start lights   yes                no                    no
  //   Running        yes                yes                   yes
  //   Finish flag    yes                yes                   yes
  //   any other      no                 no                    no
  static bool CanShiftInState(int state, bool automaticGearbox);
  static bool IsRacingState(int state);
};
