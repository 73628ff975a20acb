// VWheelSettings: the main settings' switches that change how every car's
// wheels compute load, slip and forces and integrate (dbg_car.* and a few
// others). The car fills one from the engine's main tree when it is
// created and hands it to its wheels; the defaults are those of an empty
// main tree. A plain record, read on the thread that steps the car.
#pragma once

class QInfo;

struct VWheelSettings {
  enum FrictionCircle {
    FC_SQRT_LATERAL = 0,  // Fy scaled by √(1 - (fx/peakFx)²)
    FC_ELLIPSE = 1,       // both scaled back onto the ellipse of the peaks
    FC_NONE = 2,
    FC_SLIP_LENGTH_SCALE = 3,  // evaluate at the combined slip, scale back
    FC_SLIP_LENGTH = 4,        // evaluate at the separate slips, scale down
  };

  bool noSlipAngle = false;          // dbg_car.no_sa
  bool enableCamber = false;         // dbg_car.enable_camber
  bool useSuspAsLoad = false;        // dbg_car.use_susp_as_load
  bool lateralTireForces = true;     // dbg_car.lateral_tire_forces
  bool wheelRoad = true;             // dbg_car.wheel_road
  bool noJackPitch = false;          // dbg_car.no_jack_pitch
  bool noJackRoll = false;           // dbg_car.no_jack_roll
  bool applyFrictionCircle = false;  // dbg_car.apply_friction_circle
  int frictionCircleMethod = 0;      // dbg_car.friction_circle_method
  bool useSlip2fc = false;           // dbg_car.use_slip2fc
  bool wheelLockAdjust = false;      // dbg_car.wheel_lock_adjust
  bool flipTan = false;              // dbg_car.flip_tan
  float maxTanSlipAngle = 0.75f;     // dbg_car.max_tan_sa
  float maxSlipLength = 999;         // dbg_car.max_slip_len
  float maxTirePenetration = 1.0f;   // dbg_car.max_tire_penetration
  // dbg_car.max_force: upper limit of a tyre's load (N); 0 (the default)
  // sets no limit, so that a main tree without the key gives the tyres
  // their load.
  float maxForce = 0;
  bool tustinTire = false;                    // dbg_car.tustin_tire
  bool suspImplicitIntegration = true;        // dbg_car.susp_implicit_integration
  bool dampVerticalVelocityReversal = false;  // dbg_car.damp_vertical_velocity_reversal
  bool limitArbForces = false;                // dbg_car.limit_arb_forces
  int damperCorrectMethod = 2;                // dbg_car.damper_correct_method
  bool autoDamping = false;                   // dbg_car.auto_damping
  float wheelRvx = 0;                         // dbg_car.wheel_rvx
  float dampSrReversal = 0;                   // car.damp_sr_reversal
  float roadNoiseFactor = 0.1f;               // dbg_controls.road_noise_factor
  // dbg_car.trace_wheel: the first wheel's spring-damper path prints its
  // values every step (a debugging aid; off, nothing is formatted).
  bool traceWheel = false;

  // The switches of a main tree (null: the defaults above). Values that are
  // not finite take the default.
  static VWheelSettings FromInfo(const QInfo* info);
};
