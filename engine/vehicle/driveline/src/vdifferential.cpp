/*
 * Splits the driveline's input torque between two wheels and works out the accelerations of the
 * input and of each side. Load reads the type and its settings, and Link must supply the engine
 * and both wheels before Distribute or Integrate does anything. Distribute gathers the wheel
 * torques, gets a locking torque from CalcLockingTorque according to type, then solves for the
 * accelerations. Two separate lock states persist between steps: lockedBits marks wheels held
 * still, lockedFlag marks the two sides turning together.
 */
#include <engine/vehicle/vdifferential.h>

#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vwheelbase.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cfloat>
#include <cmath>

#include "vpartkeys.h"

static_assert(VDifferential::STATE_BYTES == 16, "the base record, a float and a 32-bit integer");

namespace {

// Degrees in car files, radians inside.
constexpr float kDegreesPerRadian = 57.29578f;
// Gear ratios (the final drive) beyond this are refused at load.
constexpr float kMaxRatio = 1000.0f;

// A quotient whose divisor is (nearly) 0 counts as 0: inertias of 0 in a
// car file must not make the accelerations infinite.
float Div(float num, float den) {
  return std::fabs(den) < 0.00001f ? 0.0f : num / den;
}

float Bound(float a) {
  const float m = VDifferential::MAX_ACCELERATION;
  return a < -m ? -m : a > m ? m : a;
}

// Zero counts as positive, so a difference falling from above to exactly 0 is no sign change.
float Sign(float x) {
  return x < 0 ? -1.0f : 1.0f;
}

}  // namespace

VDifferential::VDifferential(VCarContext* car_) : car(car_) {
  name = "differential";
  VDifferential::Reset();
}

bool VDifferential::Load(QInfo* info, const char* prefix) {
  VPartKeys keys(info, prefix);
  type = keys.Int("type", 0);
  float r;
  if (!keys.Exists("ratio")) {
    qwarn("No differential ratio in car.ini; using gearbox.end_ratio instead");
    qwarn("(this is obsolete; use differential.diff<x>.ratio from now on)");
    r = VPartKeys::Check("gearbox.end_ratio", info ? info->GetFloat("gearbox.end_ratio", 0) : 0, 0,
                         kMaxRatio);
  } else {
    r = keys.Float("ratio", 0, kMaxRatio);
  }
  SetRatio(r);
  inertia = keys.Float("inertia", 0);
  friction = keys.Float("friction", 0);
  output0 = keys.Int("output0", 2);
  output1 = keys.Int("output1", 3);
  if (type == VISCOUS) lockingCoefficient = keys.Float("locking_coeff", 0);
  if (type == SALISBURY) {
    powerAngle = keys.Float("power_angle", 60) / kDegreesPerRadian;
    coastAngle = keys.Float("coast_angle", 30) / kDegreesPerRadian;
    clutches = keys.Int("clutches", 0);
    clutchFactor = keys.Float("clutch_factor", 1);
  }
  if (type == SALISBURY || type == LSD) preload = keys.Float("preload", 0);
  if (type == LSD) {
    powerRatio = keys.Float("power_ratio", 0);
    coastRatio = keys.Float("coast_ratio", 0);
  }
  if (type == SALISBURY) {
    // In float: a clutch count near the integer limit must not overflow.
    const float plates = 2.0f * float(clutches) + 1.0f;
    // With the default angles (60 and 30 degrees), 2 clutches and factor 1 there are 5 plates:
    // power ratio 0.5 × 5 = 2.5, coast ratio 0.866 × 5 = 4.33.
    powerRatio = std::cos(powerAngle) * plates * clutchFactor;
    coastRatio = std::cos(coastAngle) * plates * clutchFactor;
  }
  return true;
}

void VDifferential::Link(VEngine* engine_, VWheelBase* w0, VWheelBase* w1) {
  engine = engine_;
  wheel0 = w0;
  wheel1 = w1;
}

void VDifferential::SetOutput(int side, int wheelIndex) {
  if (side == 1)
    output1 = wheelIndex;
  else
    output0 = wheelIndex;
}

// Also drops the engine and wheel pointers, so Link must be called again before the differential
// works.
void VDifferential::Reset() {
  inputTorque = 0;
  tractionTorque0 = tractionTorque1 = 0;
  wheelTorque0 = wheelTorque1 = 0;
  wheelInertia0 = wheelInertia1 = 0;
  lockingTorque = 0;
  speedDifference = 0;
  lockedBits = 0;
  inputAcceleration = 0;
  halfDifference = 0;
  outputAcceleration0 = outputAcceleration1 = 0;
  meanWheelSpeed = 0;
  biasRatio = 1;
  engine = nullptr;
  wheel0 = wheel1 = nullptr;
  VDriveLineComp::Reset();
}

// Reads the whole record into locals first, in SaveState's order, so a refused record leaves the
// state untouched.
bool VDifferential::LoadState(QByteReader* in) {
  float v, a;
  bool ok = ReadBaseState(in, &v, &a);
  const float mean = in->F32LE();
  const int32_t bits = in->S32LE();
  ok = ok && in->Ok() && std::isfinite(mean);
  // Only 0 to 3 can occur: a replay holding another value is damaged.
  if (ok && (bits < 0 || bits > 3)) {
    qwarn("VDifferential:LoadState(); locked bits %d not in 0..3; state not applied", int(bits));
    return false;
  }
  if (!ok) {
    qwarn("VDifferential:LoadState(); damaged state record; not applied");
    return false;
  }
  ApplyBaseState(v, a);
  meanWheelSpeed = mean;
  lockedBits = bits;
  return true;
}

bool VDifferential::SaveState(QByteWriter* out) const {
  VDriveLineComp::SaveState(out);
  out->F32LE(meanWheelSpeed);
  out->S32LE(lockedBits);
  return out->Ok();
}

void VDifferential::Integrate() {
  if (!engine || !wheel0 || !wheel1) return;
  // The next Distribute takes the direction of friction from this mean.
  meanWheelSpeed = (wheel0->spinVelocity + wheel1->spinVelocity) * 0.5f;
}

void VDifferential::SetWheelLocked(int side) {
  if (side == 0 || side == 1) lockedBits |= 1 << side;
}

// v is the input torque; m is added to the wheel inertias, so it acts as the inertia on the input
// side. The torques must be stored in the members before CalcLockingTorque, which reads them
// there.
void VDifferential::Distribute(float v, float m) {
  if (!engine || !wheel0 || !wheel1) return;
  inputTorque = v;
  const float I0 = wheelInertia0 = wheel0->GetInertia();
  const float I1 = wheelInertia1 = wheel1->GetInertia();
  float f = 0;
  // Friction opposes the mean rotation and is split evenly; within ±0.01 rad/s it is 0, so it
  // cannot flip sign around rest.
  if (meanWheelSpeed > 0.01f)
    f = -friction;
  else if (meanWheelSpeed < -0.01f)
    f = friction;
  frictionTorque = f;
  tractionTorque0 = wheel0->tractionTorque + f * 0.5f;
  tractionTorque1 = wheel1->tractionTorque + f * 0.5f;
  wheelTorque0 = wheel0->GetWheelTorque();
  wheelTorque1 = wheel1->GetWheelTorque();
  const float T0 = tractionTorque0, T1 = tractionTorque1, B0 = wheelTorque0, B1 = wheelTorque1;

  float h = CalcLockingTorque();
  float A, W;
  switch (lockedBits) {
    case 0:
      A = B0 + T0;
      W = B1 + T1;
      break;
    case 1:  // side 0 held
      W = B1 + T1;
      // A becomes the torque that keeps side 0 still. Free type, both inertias 1, m 2, v 6, W 0: A
      // = -12 / 6 = -2, so a = 1 and d = 1, and the sides get 0 and 2.
      A = Div(m * W - 2 * v * I1 - h * (m + 2 * I1), m + 4 * I1);
      // A - T0 is what the wheel's own torque must supply to hold it. If B0 is too small the hold
      // ends, but only from the next step, as A is kept for this one.
      if (std::fabs(B0) < std::fabs(A - T0)) lockedBits = 0;
      break;
    case 2:  // side 1 held
      A = B0 + T0;
      W = Div(m * A - 2 * v * I0 + h * (m + 2 * I0), m + 4 * I0);
      if (std::fabs(B1) < std::fabs(W - T1)) lockedBits = 0;
      break;
    case 3:  // both held
      // Both sides cancel the input, so every acceleration is 0. With v 100 and no traction each
      // side must supply 50: B0 = -60 and B1 = -40 leave only bit 0 set.
      A = W = -v * 0.5f;
      h = 0;
      lockedBits =
          (std::fabs(B0) >= std::fabs(A - T0) ? 1 : 0) | (std::fabs(B1) >= std::fabs(A - T1) ? 2 : 0);
      break;
    default:
      // Unreachable: only SetWheelLocked and a checked state record write
      // the bits. Treated as no side held.
      qwarn("VDifferential:Distribute(); locked bits %d not in 0..3; cleared", lockedBits);
      lockedBits = 0;
      A = B0 + T0;
      W = B1 + T1;
      break;
  }
  lockingTorque = h;

  // d is half the difference between the sides' accelerations; a positive d or h favours side 1.
  float d = type == LOCKED ? 0.0f : Div(W - A + h, I0 + I1);
  // The Viscous type's speed difference: one step closes it exactly
  // instead of reversing it.
  const float delta = speedDifference;
  // The sides gain 2 × e on each other in a step, hence the limit of half the difference: delta
  // -0.4 and e 0.3 cut e to 0.2, which closes 0.4. Other types leave delta at its reset value of
  // 0.
  if (std::fabs(delta) > 0.01f) {
    const float e = d * STEP;
    if (e > 0 && delta < 0 && e > -delta / 2)
      d = std::fabs(delta / 2) / STEP;
    else if (e <= 0 && delta > 0 && e < -delta / 2)
      d = -(delta / 2) / STEP;
  }
  halfDifference = d;

  const float a = Bound(Div(v + A + W, I0 + I1 + m));
  inputAcceleration = a;
  outputAcceleration0 = Bound(a - d);
  outputAcceleration1 = Bound(a + d);

  if ((type == SALISBURY || type == LSD) && !lockedFlag) {
    const float r0 = child[0] ? child[0]->GetRotationalVelocity() : 0;
    const float r1 = child[1] ? child[1]->GetRotationalVelocity() : 0;
    const float next0 = r0 + outputAcceleration0 * STEP, next1 = r1 + outputAcceleration1 * STEP;
    // The sides would pass each other within this step, so they count as locked from the next one.
    if (Sign(r0 - r1) != Sign(next0 - next1)) lockedFlag = true;
  }
}

float VDifferential::CalcLockingTorque() {
  const float T0 = tractionTorque0, T1 = tractionTorque1;
  if (std::fabs(T1) > 0.00001f) {
    // Torques of 100 and 400 give 0.25, inverted to 4.
    float b = std::fabs(T0 / T1);
    // The ratio of the larger torque to the smaller: with no traction on
    // one side it is as large as a float holds (never infinite).
    if (b < 1) b = b > 1.0f / FLT_MAX ? 1.0f / b : FLT_MAX;
    biasRatio = b;
  } else {
    biasRatio = 1;
  }
  const float w0 = wheel0 ? wheel0->spinVelocity : 0;
  const float w1 = wheel1 ? wheel1->spinVelocity : 0;
  switch (type) {
    case FREE:
    case LOCKED:
      return 0;
    case VISCOUS:
      speedDifference = w1 - w0;
      return -lockingCoefficient * speedDifference;
    case SALISBURY:
    case LSD: {
      const float R = inputTorque > 0 ? powerRatio : coastRatio;
      const float S0 = wheelTorque0 + T0, S1 = wheelTorque1 + T1;
      if (lockedFlag) {
        // This cancels the torque difference, so with no wheel held d becomes 0 and the sides keep
        // equal accelerations.
        const float h = S0 - S1;
        // Unlocking needs both a difference above the preload and a bias above R: with preload 50,
        // R 2.5 and a difference of 80, a bias of 4 unlocks and 2 does not.
        if (preload < std::fabs(S0 - S1) && R < biasRatio) lockedFlag = false;
        return h;
      }
      const float s = std::fabs(S0) < std::fabs(S1) ? S0 : S1;
      // The weaker side sets the locking torque, with the preload as its floor: sides of 40 and
      // 100 with R 2.5 and preload 50 give 100.
      float h = std::fmax(preload, std::fabs(s * R));
      // The locking torque speeds up the slower side.
      if (w1 > w0) h = -h;
      return h;
    }
    default:
      // Reported once per differential, not every step.
      if (!unknownTypeReported) qwarn("VDifferential:CalcLockingTorque(); unknown diff type");
      unknownTypeReported = true;
      return 0;
  }
}

const char* VDifferential::GetTypeName() const {
  switch (type) {
    case FREE:
      return "Free";
    case VISCOUS:
      return "Viscous";
    case SALISBURY:
      return "Salisbury";
    case LSD:
      // Power and coast ratios of 3 and 3 read as 2-way, 3 and 0 as 1-way, 3 and 1.5 as 1.5-way.
      if (powerRatio <= coastRatio) return "LSD 2-way";
      return coastRatio <= 0 ? "LSD 1-way" : "LSD 1.5-way";
    case LOCKED:
      return "Locked";
    default:
      return "<unknown_diff_type>";
  }
}

bool VDifferential::SetLockingCoefficient(float c) {
  if (type != VISCOUS) return false;
  lockingCoefficient = c;
  return true;
}

// A Salisbury is refused because its ratios are derived from angles and plates at load; false
// means nothing changed.
bool VDifferential::SetPowerRatio(float r) {
  if (type != LSD) return false;
  powerRatio = r;
  return true;
}

bool VDifferential::SetCoastRatio(float r) {
  if (type != LSD) return false;
  coastRatio = r;
  return true;
}

bool VDifferential::SetPreload(float p) {
  if (type != LSD) return false;
  preload = p;
  return true;
}
