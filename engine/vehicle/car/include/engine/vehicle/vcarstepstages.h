// The car's parts as its step calls them, one stage at a time, in the fixed
// order VCar::Step and VCar::PreStep keep. The step hands every call of a
// part (the engine's forces, wing 2's forces, wheel 0's integration ...) to
// its stage table; the table a car starts with, Default(), runs the car's
// own parts. Tests give a car a table of their own (VCar::SetStepStages)
// that records each call and passes it on to the default, so the order the
// step keeps can be read back without touching the parts.
//
// One virtual call per stage call, no allocation; the table is not owned by
// the car and must outlive its use.
#pragma once

class VCar;

class VCarStepStages {
 public:
  enum Stage {
    // VCar::PreStep
    BODY_PRE_STEP,
    WHEEL_PRE_STEP,           // index: the wheel
    SUSPENSION_CLEAR_FORCES,  // index: the suspension
    // The car's own model in VCar::Step
    ENGINE_FORCES,
    AERO_STEP,    // the partial-physics plug-in's aerodynamics
    WING_FORCES,  // index: the wing
    SUSPENSION_FORCES,
    WHEEL_FORCES,
    DRIVELINE_FORCES,
    BODY_FORCES,
    DRIVELINE_ACCELERATIONS,
    FUEL_UPDATE,
    WHEEL_ACCELERATIONS,
    BODY_APPLY_FORCES,
    FUEL_STEP,
    BODY_STEP_STAGE,
    END_COLLISION,  // only once the collision's end time has passed
    WHEEL_INTEGRATE,
    DRIVELINE_INTEGRATE,
    GEARBOX_VELOCITY,
    STAGE_COUNT
  };

  virtual ~VCarStepStages() = default;

  // One call of one stage for `car`; index: the wheel, suspension or wing
  // the stage is called for (0 for stages of a single part).
  virtual void Run(VCar& car, Stage stage, int index);

  // The table that runs the car's own parts (shared, stateless).
  static VCarStepStages* Default();
  // "engine forces", "wheel integrate" ...; "" out of range.
  static const char* GetName(int stage);
};
