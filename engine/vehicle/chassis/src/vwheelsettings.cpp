/*
 * Builds the wheel settings from an info file, starting from the struct's own defaults. Each field
 * is passed as the default of its own lookup, so a missing key leaves it unchanged. Two local
 * helpers turn raw values into finite floats and switches.
 */
#include <engine/vehicle/vwheelsettings.h>

#include <tessel/qinfo.h>

#include <cmath>

namespace {

float Float(const QInfo* info, const char* key, float def) {
  // An infinite or NaN value falls back to def, which itself goes unchecked.
  const float v = info->GetFloat(key, def);
  return std::isfinite(v) ? v : def;
}

bool Bool(const QInfo* info, const char* key, bool def) {
  // Any non-zero integer switches on, so 2 and -1 both read as true.
  return info->GetInt(key, def ? 1 : 0) != 0;
}

}  // namespace

VWheelSettings VWheelSettings::FromInfo(const QInfo* info) {
  VWheelSettings s;
  if (!info) return s;
  s.noSlipAngle = Bool(info, "dbg_car.no_sa", s.noSlipAngle);
  s.enableCamber = Bool(info, "dbg_car.enable_camber", s.enableCamber);
  s.useSuspAsLoad = Bool(info, "dbg_car.use_susp_as_load", s.useSuspAsLoad);
  s.lateralTireForces = Bool(info, "dbg_car.lateral_tire_forces", s.lateralTireForces);
  s.wheelRoad = Bool(info, "dbg_car.wheel_road", s.wheelRoad);
  s.noJackPitch = Bool(info, "dbg_car.no_jack_pitch", s.noJackPitch);
  s.noJackRoll = Bool(info, "dbg_car.no_jack_roll", s.noJackRoll);
  s.applyFrictionCircle = Bool(info, "dbg_car.apply_friction_circle", s.applyFrictionCircle);
  // Read as an integer because it picks a method; Bool would collapse 3 to true.
  s.frictionCircleMethod = info->GetInt("dbg_car.friction_circle_method", s.frictionCircleMethod);
  s.useSlip2fc = Bool(info, "dbg_car.use_slip2fc", s.useSlip2fc);
  s.wheelLockAdjust = Bool(info, "dbg_car.wheel_lock_adjust", s.wheelLockAdjust);
  s.flipTan = Bool(info, "dbg_car.flip_tan", s.flipTan);
  s.maxTanSlipAngle = Float(info, "dbg_car.max_tan_sa", s.maxTanSlipAngle);
  s.maxSlipLength = Float(info, "dbg_car.max_slip_len", s.maxSlipLength);
  // Caps tyre depth before load is computed: 0.005 at a rate of 200000 gives 1000.
  s.maxTirePenetration = Float(info, "dbg_car.max_tire_penetration", s.maxTirePenetration);
  // Zero sets no limit; 3000 holds a load of 4000 at 3000.
  s.maxForce = Float(info, "dbg_car.max_force", s.maxForce);
  s.tustinTire = Bool(info, "dbg_car.tustin_tire", s.tustinTire);
  s.suspImplicitIntegration = Bool(info, "dbg_car.susp_implicit_integration", s.suspImplicitIntegration);
  s.dampVerticalVelocityReversal =
      Bool(info, "dbg_car.damp_vertical_velocity_reversal", s.dampVerticalVelocityReversal);
  s.limitArbForces = Bool(info, "dbg_car.limit_arb_forces", s.limitArbForces);
  s.damperCorrectMethod = info->GetInt("dbg_car.damper_correct_method", s.damperCorrectMethod);
  s.autoDamping = Bool(info, "dbg_car.auto_damping", s.autoDamping);
  s.wheelRvx = Float(info, "dbg_car.wheel_rvx", s.wheelRvx);
  // This key sits under car, not dbg_car, and is a number despite its switch-like neighbours.
  s.dampSrReversal = Float(info, "car.damp_sr_reversal", s.dampSrReversal);
  s.roadNoiseFactor = Float(info, "dbg_controls.road_noise_factor", s.roadNoiseFactor);
  s.traceWheel = Bool(info, "dbg_car.trace_wheel", s.traceWheel);
  return s;
}
