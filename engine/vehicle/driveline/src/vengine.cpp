/*
 * Turns throttle and engine speed into torque, and governs stalling, starting, rev and speed
 * limiting, traction control, the automatic clutch and the body rumble. Load reads the keys,
 * samples the curves into tables and derives the idle values. SetThrottle leaves its result in the
 * car, CalcForces makes torque of it, CalcAccelerations gives the acceleration while the clutch
 * slips, and Integrate advances the speed. Integrate also updates the limiter countdown and the
 * STALLED flag, which steer later calls of SetThrottle and CalcForces.
 */
#include <engine/vehicle/vengine.h>

#include <dynel/plut.h>
#include <engine/session/enginehelpers.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vpartsettings.h>
#include <engine/vehicle/vwheelbase.h>
#include <marl/marlrandom.h>
#include <tessel/finddatafile.h>
#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

#include "vcarfilename.h"
#include "vpartkeys.h"

namespace {

constexpr float kTwoPi = 6.283185307f;
// The rumble cycle of a cylinder takes two crank turns, so crankAngle runs from 0 up to 4 pi.
constexpr float kFourPi = 2 * kTwoPi;
constexpr float kPi = kTwoPi / 2;
constexpr float kDegreesPerRadian = 57.29578f;
// Values of the torque and braking tables (dbg_car.engine_lut_steps).
constexpr int kMinLutSteps = 2;
constexpr int kMaxLutSteps = 10000;

// One counter for all engines: the starter sound plays at most once per
// STARTER_SOUND_STEPS steps of any engine.
int g_starterCountdown = 0;

// One turn per second is 2 pi rad/s or 60 rpm, so 104.72 rad/s reads as about 1000 rpm.
float RpmOf(float velocity) {
  return velocity / kTwoPi * 60;
}

}  // namespace

int VEngine::GetStarterCountdown() {
  return g_starterCountdown;
}

void VEngine::SetStarterCountdown(int steps) {
  g_starterCountdown = steps;
}

VEngine::VEngine(VCarContext* car_) : car(car_) {
  name = "engine";
  driveline = car ? car->GetDriveLine() : nullptr;
  for (float& m : gearMap) m = 1;
  // Created switched off; nothing in the system switches it on.
  boost.flags &= ~VBoostAccumulator::ENABLED;
  VEngine::Reset();
}

VEngine::~VEngine() {
  FreeCurves();
}

// The pointers are cleared as well as freed, because Load may run again and the torque getters
// take a null table as the sign to use their fallback.
void VEngine::FreeCurves() {
  delete torqueCurve;
  delete torqueTable;
  delete brakingCurve;
  delete brakingTable;
  torqueCurve = nullptr;
  torqueTable = nullptr;
  brakingCurve = nullptr;
  brakingTable = nullptr;
}

// Returns a table sampled from the curve file and hands out the curve itself through curveOut; the
// caller owns both. On failure both are null and whatever was allocated here is freed.
PLut* VEngine::LoadCurveTable(const char* key, const char* fileName, int steps, QCurve** curveOut) {
  *curveOut = nullptr;
  if (!IsSafeRelativeName(fileName)) {
    qwarn("VEngine:Load(); the curve file '%s' of %s leaves the cars folder; not loaded", fileName, key);
    return nullptr;
  }
  qstring path = FindDataFile(fileName, car ? car->GetCarFolder() : ".");
  QInfo info(path.cstr(), QInfo::QUIET);
  QCurve* curve = new QCurve();
  curve->Load(&info, "curve");
  const int n = curve->GetCount();
  if (n == 0) {
    qerr("VEngine:Load(); the curve %s of %s holds no points (file '%s')", fileName, key, path.cstr());
    delete curve;
    return nullptr;
  }
  const float x0 = curve->GetPoint(0)->x, x1 = curve->GetPoint(n - 1)->x;
  PLut* table = new PLut(steps);
  table->SetRange(x0, x1);
  bool usable = std::isfinite(x0) && std::isfinite(x1);
  // Samples lie evenly from the first to the last point: 5 steps over 0 to 8000 rpm fall on 0,
  // 2000, 4000, 6000 and 8000. A single value that is not finite or lies beyond LIMIT rejects the
  // whole curve.
  for (int i = 0; i < steps && usable; i++) {
    const float v = curve->GetValue(x0 + (x1 - x0) * float(i) / float(steps - 1));
    usable = std::isfinite(v) && std::fabs(v) <= VPartKeys::LIMIT;
    table->SetValue(i, v);
  }
  if (!usable) {
    qerr("VEngine:Load(); the curve %s of %s holds values out of range; not used", fileName, key);
    delete table;
    delete curve;
    return nullptr;
  }
  *curveOut = curve;
  return table;
}

bool VEngine::Load(QInfo* info, const char* prefix) {
  const char* P = prefix && *prefix ? prefix : "engine";
  VPartKeys keys(info, P);
  const char* carName = car ? car->GetCarDirName() : "";
  position.x = keys.Float("x", 0);
  position.y = keys.Float("y", 0);
  position.z = keys.Float("z", 0);
  size = keys.Float("size", 0.25f);
  mass = keys.Float("mass", 0);
  maxRPM = keys.Float("max_rpm", 30000);
  idleRPM = keys.Float("idle_rpm", 1000);
  idleMethod = keys.Int("idle_method", 0) == 1 ? 1 : 0;
  idleThrottleSetting = keys.Float("idle_throttle", 0);
  torqueReaction = keys.Float("torque_reaction", 0);
  maxTorque = keys.Float("max_torque", 340);
  qstring torqueFile, brakingFile;
  keys.String("curve_torque", torqueFile);
  inertia = keys.Float("inertia.engine", 0);
  // The engine's acceleration divides by its inertia: 0 (the default when
  // no car file sets it) would give speeds that are not finite.
  if (!(inertia > MIN_INERTIA)) {
    qwarn("[%s] engine inertia %s.inertia.engine=%g is too small; using %g", carName, P, double(inertia),
          double(FALLBACK_INERTIA));
    inertia = FALLBACK_INERTIA;
  }
  engineFriction = keys.Float("friction", 0);
  brakingCoefficient = keys.Float("braking_coeff", 0);
  brakingOffset = keys.Float("braking_offset", 0);
  keys.String("braking_torque_curve", brakingFile);
  // This also drops run-time flags such as STALLED and SPEED_LIMITER. Reset, reached through
  // Prepare, sets STALLED again for a car that starts stalled.
  flags = 0;
  if (keys.Int("starter", 1)) flags |= STARTER;
  if (keys.Int("start_stalled", 1)) flags |= START_STALLED;
  if (keys.Int("enable_stall", 1)) flags |= ENABLE_STALL;
  starterTorque = keys.Float("starter_torque", 0);
  stallRPM = keys.Float("stall_rpm", 0);
  startRPM = keys.Float("start_rpm", 0);
  autoClutchRPM = keys.Float("autoclutch_rpm", 0);
  // The flag records that the car file fixed the target. The value alone could not tell, because
  // Integrate stores its computed target in autoClutchRPM too.
  if (autoClutchRPM != 0) flags |= AUTOCLUTCH_RPM;
  minWarnRPM = keys.Float("min_warn_rpm", 0);
  // With a max_rpm of 8000 the warning range defaults to 5600 up to 7200.
  if (minWarnRPM == 0) minWarnRPM = 0.7f * maxRPM;
  maxWarnRPM = keys.Float("max_warn_rpm", 0);
  if (maxWarnRPM == 0) maxWarnRPM = 0.9f * maxRPM;

  VPartKeys root(info, nullptr);
  const VGearBox* gearbox = car ? car->GetGearBox() : nullptr;
  const int gears = gearbox ? gearbox->GetGearCount() : 0;
  for (float& m : gearMap) m = 1;
  char key[48];
  // Entry d serves gear d + 1, as SetThrottle looks up gearMap[g - 1]. The gear count is read
  // here, so the gearbox has to know its gears before the engine loads; without a gearbox all
  // entries stay 1.
  for (int d = 0; d < gears && d < GEAR_MAPS; d++) {
    std::snprintf(key, sizeof(key), "gearbox.gear%d.engine_map", d);
    gearMap[d] = root.Float(key, 1.0f);
  }
  tcMaxVelocityRatio = root.Float("traction_control.max_velocity_ratio", 0);
  tcMinVelocityRatio = root.Float("traction_control.min_velocity_ratio", 0);
  tcMinVelocity = root.Float("traction_control.min_velocity", 0);
  if (root.Int("traction_control.enable", 0)) flags |= TRACTION_CONTROL;
  // The setting can switch traction control on for a car whose file leaves it off, but cannot
  // switch it off.
  if (car && car->GetSettings().tractionControl) flags |= TRACTION_CONTROL;

  jitterAmplitude = keys.Float("jitter.amplitude", 0);
  jitterTimeMin = keys.Int("jitter.time_min", 0);
  jitterTimeVar = keys.Int("jitter.time_var", 0);
  jitterFrequencyMin = keys.Int("jitter.frequency_min", 0);
  jitterFrequencyVar = keys.Int("jitter.frequency_var", 0);
  // Spreads are divisors of a random number.
  if (jitterTimeVar <= 0) jitterTimeVar = 1;
  if (jitterFrequencyVar <= 0) jitterFrequencyVar = 1;
  cylinders = keys.Int("cylinders", 4);
  if (cylinders < 1) {
    qwarn("Car engine needs at least 1 cylinder (engine.cylinders in car.ini); was set to %d, corrected to 4",
          cylinders);
    cylinders = 4;
  } else if (cylinders > MAX_CYLINDERS) {
    // The rumble visits every cylinder every step.
    qwarn("[%s] %s.cylinders=%d; at most %d are simulated", carName, P, cylinders, MAX_CYLINDERS);
    cylinders = MAX_CYLINDERS;
  }
  cylinderAngle = keys.Float("cylinder_angle", 0) / kDegreesPerRadian;
  rumbleAmplitude = keys.Float("rumble_amplitude", 0);
  rumbleMaxRPM = keys.Float("rumble_maxrpm", 20000);
  rumbleFactor = keys.Float("rumble_rpm_factor", 1.0f);
  revLimiterTime = keys.Int("rev_limiter_time", 50);
  speedLimiterVelocity = keys.Float("speedlimiter.velocity", 22.22f);
  speedLimiterTime = keys.Int("speedlimiter.time", 10);

  int steps = car ? car->GetSettings().engineLutSteps : 100;
  // Two entries are the least that work, because LoadCurveTable divides by steps - 1.
  if (steps < kMinLutSteps || steps > kMaxLutSteps) {
    qwarn("dbg_car.engine_lut_steps=%d not in %d..%d; using 100", steps, kMinLutSteps, kMaxLutSteps);
    steps = 100;
  }
  FreeCurves();
  peakTorqueRPM = 0;
  if (torqueFile.IsEmpty()) {
    qerr("No torque curve (torque.crv?) present; you really should have one");
  } else {
    std::snprintf(key, sizeof(key), "%s.curve_torque", P);
    torqueTable = LoadCurveTable(key, torqueFile.cstr(), steps, &torqueCurve);
    if (torqueTable) {
      const float end = torqueCurve->GetValue(100000);
      if (std::fabs(end) > 0.00001f)
        qwarn("The torque curve needs to end at 0 torque (is now %.2f)", double(end));
      torqueCurve->GetMaxY(&peakTorqueRPM);
      const float peak = torqueTable->GetMax();
      // Moves the peak of the table into maxTorque without changing their product: a peak of 0.8
      // with max_torque 340 becomes a peak of 1 with 272. A peak near 0 cannot be divided by and
      // is left alone.
      if (peak > 0.00001f) {
        torqueTable->Scale(1.0f / peak);
        maxTorque *= peak;
      }
    }
  }
  if (brakingFile.IsNotEmpty()) {
    std::snprintf(key, sizeof(key), "%s.braking_torque_curve", P);
    brakingTable = LoadCurveTable(key, brakingFile.cstr(), steps, &brakingCurve);
  }
  Prepare();
  CheckSpeeds();
  return true;
}

// Needs the tables and the final maxTorque in place, since the idle throttle is solved from the
// torques at the idle rpm.
void VEngine::Prepare() {
  const float c = GetIdleThrottle(idleRPM);
  if (std::fabs(GetBrakingTorque(idleRPM)) < 0.00001f)
    qwarn("VEngine: engine braking torque at rpm=%.f is 0; that's not realistic", double(idleRPM));
  // The idle-control target: the rpm at which a throttle falling linearly from 1 at the stall rpm reaches 0,
  // so that it gives c (no net torque) at the idle rpm.
  idleControlTarget = std::fabs(1 - c) < 0.00001f ? idleRPM : (idleRPM - c * stallRPM) / (1 - c);
  idleThrottle = idleMethod == 1 ? idleThrottleSetting : c;
  oneMinusIdleThrottle = 1 - idleThrottle;
  // The banks lean half the cylinder angle to either side of the vertical: 90 degrees gives about
  // (0.71, 0.71, 0) and (-0.71, 0.71, 0). ApplyRumble pushes along these directions.
  const float h = cylinderAngle * 0.5f;
  bank[0] = DVector3(std::sin(h), std::cos(h), 0);
  bank[1] = DVector3(-std::sin(h), std::cos(h), 0);
  Reset();
  boost.Reset();
  boost.input = maxTorque;
}

// The two corrections can follow each other: a stall rpm of 1200 with an idle rpm of 1000 first
// becomes 1000 and then 900.
void VEngine::CheckSpeeds() {
  const char* carName = car ? car->GetCarDirName() : "";
  if (stallRPM >= idleRPM) {
    qwarn("[%s] Stall RPM (%.1f) >= idle RPM (%.1f), so car will stall all the time; correcting stall_rpm",
          carName, double(stallRPM), double(idleRPM));
    stallRPM = idleRPM;
  }
  if (stallRPM >= idleRPM - 100) {
    qwarn("[%s] Stall RPM (%.1f) too close to idle RPM (%.1f), bad for idle throttling. Correcting to %.1f",
          carName, double(stallRPM), double(idleRPM), double(idleRPM - 100));
    stallRPM = idleRPM - 100;
  }
  // This only warns. With stall 900 and start 800, an engine that stalls at 890 counts as started
  // again on the next step if it is still above 800.
  if (stallRPM >= startRPM)
    qwarn("[%s] Stall RPM (%.1f) >= start RPM (%.1f), so car may automagically start up", carName,
          double(stallRPM), double(startRPM));
}

// The base Reset zeroes the speed, so it has to run before the idle speed is set. SPEED_LIMITER is
// not cleared.
void VEngine::Reset() {
  VDriveLineComp::Reset();
  boost.Reset();
  if (flags & START_STALLED) {
    flags |= STALLED;
    rotationalVelocity = 0;
  } else {
    flags &= ~STALLED;
    rotationalVelocity = idleRPM * kTwoPi / 60;
  }
  flags &= ~(SHIFT_CUT | SHIFT_BLIP);
  limiterCountdown = 0;
  tractionActive = 0;
}

// Falls in a line from 1 at the stall rpm to 0 at idleControlTarget. With stall 500, idle 1000 and
// an idle throttle of 0.2, Prepare puts the target at 1125, and 1000 rpm gives 1 - 500 / 625 =
// 0.2. A range below 1 or NaN counts as 1, which keeps the division sound.
float VEngine::IdleControlThrottle(float rpm) const {
  float range = idleControlTarget - stallRPM;
  if (!(range >= 1)) range = 1;
  const float d = 1 - (rpm - stallRPM) / range;
  if (!(d >= 0)) return 0;
  return d > 1 ? 1 : d;
}

float VEngine::GetMaxTorque(float rpm) const {
  if (!torqueTable) return 100;
  return maxTorque * torqueTable->GetValue(rpm) * torqueFactor;
}

// The result is negative when the engine is being slowed, so callers add it. Without a table, a
// coefficient of 0.5 and an offset of 10 give -(25 + 10) = -35 at 3000 rpm.
float VEngine::GetBrakingTorque(float rpm) const {
  if (brakingTable) return -brakingTable->GetValue(rpm);
  return -(brakingCoefficient * rpm / 60 + brakingOffset);
}

float VEngine::GetIdleThrottle(float rpm) const {
  const float tmax = GetMaxTorque(rpm), tb = GetBrakingTorque(rpm);
  if (std::fabs(tb) < 0.00001f || std::fabs(tmax - tb) < 0.00001f) return 0;
  // Solves tb + (tmax - tb) * t = 0, the same blend CalcForces uses: tmax 180 and tb -20 give 20 /
  // 200 = 0.1.
  return -tb / (tmax - tb);
}

void VEngine::SetRPM(float rpm) {
  rotationalVelocity = BoundVelocity(rpm * kTwoPi / 60);
}

float VEngine::GetRPM() const {
  return RpmOf(rotationalVelocity);
}

// The first case that applies wins: a running limiter, a shift cut, a shift blip, and only then
// the requested throttle t.
void VEngine::SetThrottle(float t) {
  float eff;
  if (limiterCountdown > 0) {
    eff = 0;
  } else if (flags & SHIFT_CUT) {
    eff = idleThrottle;
  } else if (flags & SHIFT_BLIP) {
    eff = car ? car->GetBlipThrottle() : 0;
  } else {
    const VGearBox* gearbox = car ? car->GetGearBox() : nullptr;
    const int g = gearbox ? gearbox->GetGear() : 0;
    if (g >= 1 && g <= GEAR_MAPS) t = ApplyLinearity(t, gearMap[g - 1]);
    // Idle method 0: the throttle that gives no net torque at the idle rpm holds the idle only at that one
    // speed; with a torque curve that rises faster than the engine braking, a car idling on it sags into a
    // stall or races to the rev limit after the smallest nudge. The idle throttle therefore follows the rpm
    // as idle control does: c at the idle rpm, more below it (up to 1 at the stall rpm), less above it (none
    // from the idle-control target up), so the engine settles back on its idle.
    float idle = idleThrottle;
    if (idleMethod == 0) {
      // The same line as idle control's, written through the idle rpm so that it gives c there exactly.
      float range = idleRPM - stallRPM;
      if (!(range >= 1)) range = 1;
      // (The rpm read back from the rotational velocity is off by a rounding; at the idle rpm it is c.)
      const float below = idleRPM - GetRPM();
      // With an idle throttle of 0.2, idle 1000 and stall 500, a speed of 900 rpm gives 0.2 + 0.8
      // * 100 / 500 = 0.36.
      if (std::fabs(below) > 0.01f) idle = idleThrottle + (1 - idleThrottle) * below / range;
      if (!(idle >= 0)) idle = 0;
      if (idle > 1) idle = 1;
    }
    // The pedal covers the range the idle leaves free, so it has no dead travel: idle 0.1 with
    // half pedal gives 0.55.
    eff = idle + (1 - idle) * t;
    if (!(eff >= 0)) eff = 0;
    if (eff > 1) eff = 1;
  }
  // Placed after all the cases above, so idle control can also lift a throttle that the limiter or
  // a shift has cut, once the rpm is below the target.
  if (idleMethod == 1) {
    const float rpm = GetRPM();
    if (rpm < idleControlTarget) {
      const float d = IdleControlThrottle(rpm);
      if (eff < d) eff = d;
    }
  }
  effectiveThrottle = eff;
  if (!car) return;
  car->SetThrottle(eff);
  // Has to follow car->SetThrottle, because it reads that throttle and may overwrite it with 0.
  // effectiveThrottle keeps the value from before the cut.
  if ((flags & TRACTION_CONTROL) || (car->GetCarFlags() & VCarContext::CAR_AI)) UpdateTractionControl();
}

// Compares the mean speed of the driven wheels with that of the others. The cut starts above
// tcMaxVelocityRatio and ends only at or below tcMinVelocityRatio, so it does not flutter: with
// limits 1.3 and 1.1, speeds of 60 against 40 (1.5) start it and 48 against 40 (1.2) keep it. The
// caller must have checked car for null.
void VEngine::UpdateTractionControl() {
  const VGearBox* gearbox = car->GetGearBox();
  // Without an activation ratio (a car file that sets none) any rolling car
  // would count as spinning its wheels: a computer-driven car could never
  // accelerate. Traction control then stays off.
  if (!(tcMaxVelocityRatio > 0) || !(car->GetSpeed() > tcMinVelocity && idleThrottle < car->GetThrottle() &&
                                     !(gearbox && gearbox->IsShifting()))) {
    tractionActive = 0;
    return;
  }
  float front = 0, rear = 0;
  int frontCount = 0, rearCount = 0;
  for (int i = 0; i < car->GetWheelCount(); i++) {
    const VWheelBase* w = car->GetWheel(i);
    if (!w) continue;
    if (car->IsFrontWheel(i)) {
      front += w->GetRotationalVelocity();
      frontCount++;
    } else {
      rear += w->GetRotationalVelocity();
      rearCount++;
    }
  }
  if (frontCount) front /= float(frontCount);
  if (rearCount) rear /= float(rearCount);
  const VDifferential* diff = car->GetDifferentialCount() > 0 ? car->GetDifferential(0) : nullptr;
  const bool frontDriven = diff && diff->GetOutput(0) == 0;
  const float num = frontDriven ? front : rear, den = frontDriven ? rear : front;
  // Undriven wheels that stand still cannot be divided by; the minimum ratio stands in and ends a
  // running cut.
  const float ratio = std::fabs(den) <= 0.00001f ? tcMinVelocityRatio : num / den;
  if (tractionActive) {
    if (tcMinVelocityRatio >= ratio) tractionActive = 0;
  } else if (ratio > tcMaxVelocityRatio) {
    tractionActive = 1;
  }
  if (tractionActive) car->SetThrottle(0);
}

void VEngine::CalcForces() {
  const float rpm = GetRPM();
  // The counter falls once for each engine that is stepped, so several cars run it down faster
  // than one.
  if (g_starterCountdown > 0) g_starterCountdown--;
  const bool ai = car && (car->GetCarFlags() & VCarContext::CAR_AI);
  float T;
  if (flags & STALLED) {
    T = GetBrakingTorque(rpm);
    const VControlSource* src = car ? car->GetControlSource() : nullptr;
    if (ai || (src && src->GetControlValue(VControlSource::STARTER) > 0)) {
      T += starterTorque;
      if (g_starterCountdown == 0) {
        if (!ai && car) car->PlaySound(VCarContext::SOUND_STARTER);
        g_starterCountdown = STARTER_SOUND_STEPS;
      }
    }
  } else {
    float pluginTorque = 0;
    if (car && !car->HasFuel()) {
      T = GetBrakingTorque(rpm);
    } else if (car && car->StepEnginePlugin(&pluginTorque)) {
      T = pluginTorque;
    } else {
      const float tb = GetBrakingTorque(rpm);
      // Throttle blends from engine braking to full torque: -20 and 200 at throttle 0.5 give 90.
      // The car's throttle is read, not effectiveThrottle, because traction control may have set
      // it to 0.
      T = tb + (GetMaxTorque(rpm) - tb) * (car ? car->GetThrottle() : effectiveThrottle);
    }
    boost.input = rpm;
  }
  T += boost.output;
  boost.input = T;
  torque = T;
  ApplyRumble();
}

// While the clutch is locked, VDriveLine::CalcAccelerations derives the engine's value from the
// differential, so nothing is written here. Slipping, a torque of 200 against a clutch torque of
// 80 with inertia 0.2 gives 600 rad/s per second.
void VEngine::CalcAccelerations() {
  const VDriveLine* dl = car ? car->GetDriveLine() : nullptr;
  if (dl && dl->IsLocked()) return;
  const float clutch = dl ? dl->GetAppliedClutchTorque() : 0;
  rotationalAcceleration = (torque - clutch) / inertia;
}

void VEngine::Integrate() {
  VDriveLineComp::Integrate();
  crankAngle += rotationalVelocity * STEP;
  // Rounding down with floor copes with several turns at once and with reverse rotation: -1
  // becomes about 11.57. The next test catches NaN and a result rounded up to 4 pi itself.
  if (crankAngle >= kFourPi || crankAngle < 0) crankAngle -= kFourPi * std::floor(crankAngle / kFourPi);
  if (!(crankAngle >= 0 && crankAngle < kFourPi)) crankAngle = 0;
  if (car && (car->GetStepFlags() & 1)) shaker.Update(10);

  float rpm = GetRPM();
  // A running cut counts down to 0 before the rpm is tested again, and SetThrottle closes the
  // throttle meanwhile. The speed limiter below sets its own time anew on each step the car is too
  // fast.
  if (limiterCountdown > 0)
    limiterCountdown--;
  else if (rpm > maxRPM)
    limiterCountdown = revLimiterTime;
  if ((flags & SPEED_LIMITER) && car && car->GetSpeed() > speedLimiterVelocity)
    limiterCountdown = speedLimiterTime;

  if (!(flags & STALLED)) {
    // Without ENABLE_STALL the engine is held at the stall rpm and cannot die.
    if (rpm < stallRPM) {
      if (flags & ENABLE_STALL)
        flags |= STALLED;
      else
        rotationalVelocity = stallRPM * kTwoPi / 60;
    }
  } else if (rpm >= startRPM) {
    flags &= ~STALLED;
  } else if (rotationalVelocity < 0) {
    // The engine braking of a stopped engine holds it still: it never drives the engine backwards.
    rotationalVelocity = 0;
  }

  if (car) {
    const uint32_t carFlags = car->GetCarFlags();
    const bool ai = (carFlags & VCarContext::CAR_AI) != 0;
    VDriveLine* dl = car->GetDriveLine();
    if (dl && (ai || (carFlags & VCarContext::CAR_AUTO_CLUTCH))) {
      // Read again, because the stall handling above may have changed the speed.
      rpm = GetRPM();
      const float driver = ai ? 0 : car->GetClutch();
      // With idle 1000, peak torque at 5000 and half throttle the target is 3000; at 2000 rpm the
      // clutch below then gets (3000 - 2000) / 2000 = 0.5.
      const float target =
          (flags & AUTOCLUTCH_RPM) ? autoClutchRPM : idleRPM + (peakTorqueRPM - idleRPM) * car->GetThrottle();
      autoClutchRPM = target;
      if (rpm < target) {
        // A target equal to the idle rpm divides by 0; the infinite result is cut to 1, a fully
        // open clutch. A target below the idle rpm gives a negative value, which becomes 0.
        float f = (target - rpm) / (target - idleRPM);
        if (!(f >= 0)) f = std::isnan(f) ? 1.0f : 0.0f;
        if (f > 1) f = 1;
        // The automatic clutch takes over where it presses further than the driver does, or
        // whenever controlsUpdate is off. Once it is released, SetInput obeys the pedal again.
        if (f > driver || !car->GetSettings().controlsUpdate) {
          dl->SetAutomaticClutch(true);
          dl->SetClutchApplication(f);
        } else {
          dl->SetAutomaticClutch(false);
        }
      } else {
        dl->SetAutomaticClutch(false);
      }
    }
  }
  boost.Step(STEP);
}

void VEngine::ApplyRumble() {
  const float rpm = GetRPM();
  if (!(rumbleAmplitude > 0 && rpm < rumbleMaxRPM && rumbleMaxRPM > 0) || !car) return;
  // Rumble fades in a line with speed: amplitude 40 and rumbleMaxRPM 20000 leave 30 at 5000 rpm.
  const float a = (1 - rpm / rumbleMaxRPM) * rumbleAmplitude;
  const float step = kFourPi / float(cylinders);
  float theta = crankAngle;
  float sum[2] = {0, 0};
  for (int k = 0; k < cylinders; k++) {
    // A cylinder pushes with +a from pi to 2 pi and with -a from there to 3 pi, and is idle
    // otherwise. Even cylinders act on bank 0, odd ones on bank 1. Four cylinders at crank angle
    // 0.5 stand at about 0.5, 3.64, 6.78 and 9.92, so bank 1 gets +a and bank 0 gets -a.
    if (theta >= kPi && theta < 3 * kPi) sum[k % 2] += theta < kTwoPi ? a : -a;
    theta += step;
    if (theta > kFourPi) theta -= kFourPi;
  }
  for (int b = 0; b < 2; b++) car->AddBodyForceAtBodyPos(bank[b] * sum[b], position);
}

void VEngine::StartJitter() {
  if (jitterAmplitude == 0) return;
  // In float first: a huge rpm must not overflow the integer.
  float q = GetRPM() * 0.25f;
  if (!(q <= 850)) q = std::isnan(q) ? 0.0f : 850.0f;
  // 2000 rpm gives q = 500 and n = 250, to which a random part below 250 is added. The test for n
  // > 0 keeps the remainder from dividing by 0 at low rpm.
  int n = int(q) / 2;
  if (n > 0) n += marlRandom() % n;
  shaker.amplitude = float(n) * jitterAmplitude;
  shaker.duration = float(marlRandom() % jitterTimeVar + jitterTimeMin) * 0.001f;
  shaker.frequency = float(marlRandom() % jitterFrequencyVar + jitterFrequencyMin);
  shaker.time = 0;
}

float VEngine::GetNormalizedRPMWarning() {
  // With the speed limiter on, the warning blinks: bit 0x80 flips every 128 units of simulation
  // time.
  if (flags & SPEED_LIMITER) return car && (car->GetSimTime() & 0x80) ? 1.0f : 0.0f;
  const float range = maxWarnRPM - minWarnRPM;
  if (!(range > 0.1f)) {
    // Once per engine: dashboards ask every frame.
    if (!warnRangeReported)
      qwarn(
          "VEngine:GetNormalizedRPMWarning(); warn rpm range is too small, separate min_warn_rpm and "
          "max_warn_rpm "
          "in car.ini");
    warnRangeReported = true;
    return 1;
  }
  const float rpm = GetRPM();
  if (rpm < minWarnRPM) return 0;
  if (rpm > maxWarnRPM) return 1;
  // A range of 5600 to 7200 gives 0.5 at 6400 rpm.
  return (rpm - minWarnRPM) / range;
}

void VEngine::UpdateSpeedLimiterControl() {
  if (!car || (car->GetCarFlags() & (VCarContext::CAR_AI | VCarContext::CAR_NETWORK))) return;
  VControlSource* src = car->GetControlSource();
  if (!src || src->GetControlValue(VControlSource::SPEEDLIMITER) == 0) return;
  // One press is meant to toggle once; a control that still read as pressed would flip the limiter
  // on every call.
  src->WaitForRelease(VControlSource::SPEEDLIMITER);
  if (flags & SPEED_LIMITER) {
    flags &= ~SPEED_LIMITER;
    car->ConsolePrint("Speed limiter off\n");
  } else {
    car->RunCommandFile("onspeedlimiter");
    flags |= SPEED_LIMITER;
    car->ConsolePrint("Speed limiter on\n");
  }
}
