/*
 * Models one corner of the suspension as a vertical spring, damper, stops and anti-roll link
 * between body and wheel. Load reads the settings and optional curves and ends in Setup, which
 * corrects inconsistent lengths and warns about doubtful ones. In a step, CalcForces turns the
 * current length and vertical speed into equal and opposite forces on body and wheel, and
 * ApplyWheelMotion feeds the wheel's movement back into that length and speed. Anti-roll bars join
 * two suspensions that read each other's length. The geometry rods serve a separate calculation of
 * the instant centre and, from it, the roll centre.
 */
#include <engine/vehicle/vsuspension.h>

#include <dynel/plut.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vpartsettings.h>
#include <engine/vehicle/vwheelbase.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "vcarfilename.h"
#include "vpartkeys.h"

// 4 + 5 * 12 = 64 bytes, in the order that SaveState writes and LoadState reads.
static_assert(VSuspension::STATE_BYTES == 64, "a float and five three-float vectors");

namespace {

// More bars than this in antirollbar.count are not read.
constexpr int kMaxAntiRollBars = 64;

// Two lines in x and y, each a point and a direction; false (and 0, 0) when
// they are parallel.
bool Intersect2D(float px, float py, float dx, float dy, float qx, float qy, float ex, float ey, float* x,
                 float* y) {
  // The cross product of the directions is 0 for parallel lines. The directions are not
  // normalised, so the threshold also depends on their lengths.
  const float cross = dx * ey - dy * ex;
  if (std::fabs(cross) < 0.00001f) {
    *x = *y = 0;
    return false;
  }
  // Solves for the step along the first line; the lines have no ends, so t may be negative or
  // above 1. From (0, 0) along (1, 0) against (2, -1) along (0, 1), cross is 1 and t is 2, giving
  // (2, 0).
  const float t = ((qx - px) * ey - (qy - py) * ex) / cross;
  *x = px + t * dx;
  *y = py + t * dy;
  return true;
}

bool ReadVector(QByteReader* in, DVector3* v) {
  v->x = in->F32LE();
  v->y = in->F32LE();
  v->z = in->F32LE();
  // The test follows all three reads, so a bad component does not leave the reader in the middle
  // of a vector.
  return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
}

void WriteVector(QByteWriter* out, const DVector3& v) {
  out->F32LE(v.x);
  out->F32LE(v.y);
  out->F32LE(v.z);
}

// A curve file of the car folder into a table of CURVE_STEPS values and its
// derivative; false (nothing made) when the table holds forces too large to
// step with.
bool LoadCurve(const VCarContext* car, const char* key, const char* fileName, PLut** table,
               PLut** derivative) {
  if (!IsSafeRelativeName(fileName)) {
    qwarn("Car %s: the curve file '%s' of %s leaves the cars folder; not loaded",
          car ? car->GetCarDirName() : "", fileName, key);
    return false;
  }
  qstring path = car ? car->GetCarFolder() : ".";
  path += "/";
  path += fileName;
  QInfo info(path.cstr());
  QCurve curve;
  curve.Load(&info, "curve");
  PLut* t = new PLut(VSuspension::CURVE_STEPS);
  t->FromCurve(&curve);
  for (int i = 0; i < t->GetCount(); i++) {
    // Written as a negated <= so that NaN, for which every comparison is false, is refused as
    // well.
    if (!(std::fabs(t->GetValueAt(i)) <= VPartKeys::LIMIT)) {
      qwarn("Car %s: the curve %s of %s holds forces out of range; not used", car ? car->GetCarDirName() : "",
            fileName, key);
      delete t;
      return false;
    }
  }
  *table = t;
  *derivative = t->CreateDerivate();
  return true;
}

}  // namespace

VSuspension::VSuspension(VCarContext* car_) : car(car_) {}

VSuspension::~VSuspension() {
  Destroy();
}

// The pointers are cleared because Load calls this before every load and the destructor calls it
// again. It also makes a reload without curves fall back to the plain rates.
void VSuspension::Destroy() {
  delete springCurve;
  delete springCurveDerivative;
  delete damperCurve;
  delete damperCurveDerivative;
  springCurve = springCurveDerivative = damperCurve = damperCurveDerivative = nullptr;
}

bool VSuspension::Load(QInfo* info, const char* prefix) {
  Destroy();
  const size_t len = prefix ? std::strlen(prefix) : 0;
  // The last character of the prefix is the index, so "susp2" gives 2; a prefix has to end in a
  // single digit.
  index = len ? prefix[len - 1] - '0' : 0;
  VPartKeys keys(info, prefix);
  const char* carName = car ? car->GetCarDirName() : "";

  position.x = keys.Float("x", (index & 1) ? -0.4f : 0.4f);
  position.y = keys.Float("y", 0);
  position.z = keys.Float("z", index == 0 || index == 1 ? -1.0f : 1.0f);
  rollCentre.x = keys.Float("roll_center.x", 0);
  rollCentre.y = keys.Float("roll_center.y", 0);
  // Defaults to the position just read, so position.z has to be read first.
  rollCentre.z = keys.Float("roll_center.z", position.z);
  toeChangePerM = keys.Float("toe_change_per_m", 0);
  camberChangePerM = keys.Float("camber_change_per_m", 0);
  camberChangeSteering = keys.Float("camber_change_steering", 0);
  casterAngle = keys.Float("caster_angle", 0);
  casterOffset = keys.Float("caster_offset", 0);
  kingpinAngle = keys.Float("kingpin_angle", 0);
  kingpinOffset = keys.Float("kingpin_offset", 0);
  antiPitch = keys.Float("anti_pitch", 0);
  restLength = keys.Float("restlen", 0.5f);
  minLength = keys.Float("minlen", 0.1f);
  maxLength = keys.Float("maxlen", 1.0f);
  warpLength = keys.Float("warplen", 0);
  // 0 means not set and becomes the middle of the travel: with the defaults (0.1 + 1.0) * 0.5 =
  // 0.55. Reset starts from this length.
  if (warpLength == 0) warpLength = (minLength + maxLength) * 0.5f;

  qstring curveName;
  keys.String("k_curve", curveName);
  // With a curve the spring force comes from the table, but k still enters the sag in Setup and
  // GetSpringEnergy, so it gets a fixed value.
  if (curveName.IsNotEmpty() &&
      LoadCurve(car, keys.Path("k_curve"), curveName.cstr(), &springCurve, &springCurveDerivative))
    k = 1000;
  else
    k = keys.Float("k", 7500);
  kFactor = keys.Float("k_factor", 1.0f);
  bumpStopLength = keys.Float("bumpstop_len", 0);
  bumpStopK = keys.Float("bumpstop_k", 0);
  bumpStopDamping = keys.Float("bumpstop_damping", 0);
  reboundStopLength = keys.Float("reboundstop_len", 0);
  reboundStopK = keys.Float("reboundstop_k", 0);
  reboundStopDamping = keys.Float("reboundstop_damping", 0);

  keys.String("damper_curve", curveName);
  if (curveName.IsNotEmpty() &&
      LoadCurve(car, keys.Path("damper_curve"), curveName.cstr(), &damperCurve, &damperCurveDerivative)) {
    bumpFunction = reboundFunction = LUT;
  } else {
    // One direction: function code (checked), rate and cap.
    auto direction = [&](const char* which, float def, int* function, float* rate, float* max) {
      char key[32];
      std::snprintf(key, sizeof(key), "%s_function", which);
      *function = keys.Int(key, 0);
      // An unknown code becomes LINEAR here, because the switches on it would otherwise return 0
      // and leave the suspension undamped.
      if (*function < 0 || *function > LUT) {
        qwarn("Car %s: %s function %d is unknown", carName, which, *function);
        *function = LINEAR;
      }
      std::snprintf(key, sizeof(key), "%s_rate", which);
      *rate = keys.Float(key, def);
      std::snprintf(key, sizeof(key), "%s_max", which);
      *max = keys.Float(key, def);
    };
    // The second number is the default for both rate and cap, so an unset bump_max is 2000 even
    // where bump_rate is given.
    direction("bump", 2000, &bumpFunction, &bumpRate, &bumpMax);
    direction("rebound", 2200, &reboundFunction, &reboundRate, &reboundMax);
  }
  damperFactor = keys.Float("damper_factor", 1.0f);

  char key[40];
  for (int i = 0; i < GEOMETRY_RODS; i++) {
    float v[3];
    std::snprintf(key, sizeof(key), "geometry.rod%d.from", i);
    keys.Floats3(key, v);
    rods[i].from = DVector3(v[0], v[1], v[2]);
    std::snprintf(key, sizeof(key), "geometry.rod%d.to", i);
    keys.Floats3(key, v);
    rods[i].to = DVector3(v[0], v[1], v[2]);
    // Calculations use the working end, while the loaded end is kept for ResetGeometry and
    // SaveGeometry.
    rods[i].toWork = rods[i].to;
  }
  // Moves the mounting point and roll centre by the centre of gravity offset. This comes before
  // Setup, which works with the moved position.
  if (car && car->GetSettings().moveCG) {
    const DVector3 offset = car->GetCGOffset();
    position -= offset;
    rollCentre -= offset;
  }
  // The radius is read from the top level of the file, as Setup needs one even when no wheel is
  // attached; an attached wheel's own radius takes precedence.
  std::snprintf(key, sizeof(key), "wheel%d.radius", index);
  treeWheelRadius = VPartKeys(info, nullptr).Float(key, 0);
  Setup();
  return true;
}

bool VSuspension::Setup() {
  length = restLength <= maxLength ? restLength : maxLength;
  const char* carName = car ? car->GetCarDirName() : "";
  const float radius = wheel ? wheel->radius : treeWheelRadius;
  const int wheels = car ? car->GetWheelCount() : 0;
  const float bodyMass = car ? car->GetBodyMass() : 0;
  const float g = car ? car->GetGravity() : 9.80665f;
  // Each wheel carries an equal share of the body. For 1200 kg on four wheels and k = 30000 that
  // is 300 kg, and the spring sags by about 0.098 m.
  const float m = bodyMass / float(wheels > 0 ? wheels : 1);
  // A spring of no rate has no static deflection to speak of here.
  const float sag = std::fabs(k) > 0.00001f ? g * m / k : 0;
  const float contact = position.y - restLength + sag - radius;
  const DVector3 cg = car ? car->GetCG() : DVector3();
  // An antiPitch of 1 puts the point at the height of the centre of gravity; other values move it
  // off by the remaining share of the distance to the contact height.
  antiPitchPoint = DVector3(cg.x, cg.y - (contact - cg.y) * (1 - antiPitch), cg.z);

  // The minimum is first brought down to the maximum and then, for a plain spring, to the rest
  // length, so that the bump space below is measured from corrected limits.
  if (maxLength < minLength) {
    qwarn("Car '%s' suspension%d is bad: minLength>maxLength (%.2f>%.2f)", carName, index, double(minLength),
          double(maxLength));
    minLength = maxLength;
  }
  if (!springCurve) {
    if (restLength < minLength) {
      qwarn("Car '%s' suspension%d is bad: minLength>restLength (%.2f>%.2f)", carName, index,
            double(minLength), double(restLength));
      minLength = restLength;
    }
    const double load = double(bodyMass) * 0.25 * double(g);
    const double deflection = load / double(k);
    const double space = std::fabs(double(minLength) - double(restLength));
    // Only a warning; no setting is changed. With the default k of 7500 and lengths 0.5 and 0.1, a
    // body of 1300 kg loads the corner with about 3187 N and needs 0.425 m, more than the 0.4 m
    // there is.
    if (space <= deflection) {
      qwarn("Car '%s' suspension %d will bottom out all the time. k=%.fN/m,", carName, index, double(k));
      qwarn("approx. load = %.2fN, so deflection will be %.2fm.", load, deflection);
      qwarn("However, there's only %.2fm of bump space (minLen-restLen)", space);
    }
  }
  const float x = position.x, z = position.z;
  // Even indices belong at positive x and odd ones at negative x, with 0 and 1 at positive z. The
  // comparisons are strict, so a coordinate of 0 passes on a car, whereas a bike needs x to be
  // exactly 0.
  if (wheels == 4) {
    if (index == 0 && (x < 0 || z < 0))
      qwarn("Car %s susp0: non-standard position; expected x>0 and z>0", carName);
    else if (index == 1 && (x > 0 || z < 0))
      qwarn("Car %s susp1: non-standard position; expected x<0 and z>0", carName);
    else if (index == 2 && (x < 0 || z > 0))
      qwarn("Car %s susp2: non-standard position; expected x>0 and z<0", carName);
    else if (index == 3 && (x > 0 || z > 0))
      qwarn("Car %s susp3: non-standard position; expected x<0 and z<0", carName);
  } else if (wheels == 2) {
    if (index == 0 && (x != 0 || z < 0))
      qwarn("Bike %s susp0: non-standard position; expected x=0 and z>0", carName);
    else if (index == 1 && (x != 0 || z > 0))
      qwarn("Bike %s susp1: non-standard position; expected x=0 and z<0", carName);
  }
  return true;
}

void VSuspension::LoadAntiRollBars(QInfo* info, VSuspension* const* suspensions, int count) {
  if (!info || !suspensions) return;
  int bars = info->GetInt("antirollbar.count", 0);
  if (bars > kMaxAntiRollBars) {
    qwarn("antirollbar.count=%d; only the first %d are read", bars, kMaxAntiRollBars);
    bars = kMaxAntiRollBars;
  }
  VPartKeys keys(info, "antirollbar");
  char key[40];
  for (int i = 0; i < bars; i++) {
    std::snprintf(key, sizeof(key), "arb%d.susp_left", i);
    const int left = keys.Int(key, 0);
    std::snprintf(key, sizeof(key), "arb%d.susp_right", i);
    const int right = keys.Int(key, 0);
    std::snprintf(key, sizeof(key), "arb%d.k", i);
    const float rate = keys.Float(key, 0);
    // A bad index drops only this bar, and the loop goes on with the next. A negative count reads
    // none.
    if (left < 0 || left >= count) {
      qwarn("Out of range left suspension (%d) in antirollbar %d; arb ignored", left, i);
      continue;
    }
    if (right < 0 || right >= count) {
      qwarn("Out of range right suspension (%d) in antirollbar %d; arb ignored", right, i);
      continue;
    }
    if (!suspensions[left] || !suspensions[right]) continue;
    // Both ends are linked, since each suspension works out only its own half of the bar's force.
    // There is room for one partner, so a later bar on the same suspension replaces the earlier
    // one.
    suspensions[left]->SetAntiRoll(suspensions[right], rate);
    suspensions[right]->SetAntiRoll(suspensions[left], rate);
  }
}

// The partner is not owned, yet CalcForces reads its length, so it must stay alive as long as the
// link does.
void VSuspension::SetAntiRoll(VSuspension* partner, float rate) {
  arbPartner = partner;
  arbRate = rate;
}

void VSuspension::CalcForces() {
  const float L = length, v = velocity.y;
  // Negative means compressed: at length 0.4 with rest length 0.5 and k = 7500 the spring gives
  // -750 N. A curve is looked up by the length itself, not by the deflection, and its value is
  // negated to fit this sign.
  springForce.y = springCurve ? -springCurve->GetValue(L) : (L - restLength) * k;
  if (L < bumpStopLength + minLength) {
    if (bumpStopLength > 0.00001f) {
      const float d = bumpStopLength + minLength - L;
      // The stop stiffens with the square of the depth d and reaches bumpStopK * bumpStopLength at
      // full depth. With K = 20000, a stop of 0.05 and d = 0.03 it gives -360 N.
      bumpStopForce.y = -bumpStopK * d * d / bumpStopLength;
      // Positive speed is the wheel moving up, so the stop damps only while it is being compressed
      // and does not hold the wheel back on its way out.
      if (v > 0) bumpStopForce.y -= bumpStopDamping * v;
    }
    // Bottomed out: the tyre carries the load straight into the body.
    if (L <= minLength && wheel) springForce.y -= wheel->load;
  } else {
    bumpStopForce.y = 0;
  }
  if (L > maxLength - reboundStopLength) {
    if (reboundStopLength > 0.00001f) {
      const float d = L - (maxLength - reboundStopLength);
      // The mirror image of the bump stop: a positive force that pulls body and wheel together,
      // damped only while the suspension extends.
      reboundStopForce.y = reboundStopK * d * d / reboundStopLength;
      if (v < 0) reboundStopForce.y -= reboundStopDamping * v;
    }
  } else {
    reboundStopForce.y = 0;
  }
  // A damper curve gives the force directly from the speed; otherwise the force is a coefficient
  // times the speed. Both oppose the motion.
  damperForce.y = damperCurve ? -damperCurve->GetValue(v) : -GetDampingRate() * v;
  damperForce.y *= damperFactor;
  // With lengths 0.45 here and 0.5 at the partner and a rate of 10000 this side gets -500 N and
  // the other +500 N. The two match only if both run CalcForces before either length changes.
  if (arbPartner) antiRollForce.y = (L - arbPartner->length) * arbRate;
  const float F = damperForce.y + springForce.y + antiRollForce.y + bumpStopForce.y + reboundStopForce.y;
  // A compressed spring makes F negative, which pushes the body up and the wheel down by the same
  // amount.
  bodyForce = DVector3(0, -F, 0);
  wheelForce = DVector3(0, F, 0);
}

bool VSuspension::ApplyWheelMotion(const DVector3& displacement, const DVector3& velocity_) {
  // The wheel moving up shortens the suspension. The length is not clamped to its limits here; the
  // stops in CalcForces push back instead.
  length -= displacement.y;
  velocity.y = velocity_.y;
  return true;
}

float VSuspension::GetSpringRate() const {
  if (springCurveDerivative) return springCurveDerivative->GetValue(length) * kFactor;
  return k * kFactor;
}

// The damping coefficient c(s) of a function at speed s > 0.
float VSuspension::DampingRateFor(float s, bool rebound) const {
  const int function = rebound ? reboundFunction : bumpFunction;
  const float rate = rebound ? reboundRate : bumpRate;
  const float max = rebound ? reboundMax : bumpMax;
  switch (function) {
    case LINEAR:
      return rate;
    case EXPONENTIAL:
      return rate * s;
    case DIGRESSIVE:
      return std::fmin(rate * s, max) / s;
    case SQRT:
      return rate * std::sqrt(s) / s;
    default:
      return 0;
  }
}

float VSuspension::GetDampingRate() const {
  const float v = velocity.y;
  // Near standstill the coefficient is 0, which also keeps DampingRateFor from dividing by zero.
  if (std::fabs(v) < 0.00001f) return 0;
  if (car && car->GetSettings().simpleSuspLiveRateSlope) return bumpRate;
  if (damperCurveDerivative) return std::fabs(damperCurveDerivative->GetValue(v));
  // DampingRateFor takes a positive speed, so the sign is removed here and passed on as the
  // direction.
  return v < 0 ? DampingRateFor(-v, true) : DampingRateFor(v, false);
}

// The slope of force over speed, where GetDampingRate gives force divided by speed. EXPONENTIAL
// with rate 2000 at 0.5 m/s has a force of 500 N, a coefficient of 1000 and a slope of 2000.
float VSuspension::GetDampingSlope() const {
  const float v = velocity.y;
  if (car && car->GetSettings().simpleSuspLiveRateSlope) return bumpRate;
  if (damperCurveDerivative) return std::fabs(damperCurveDerivative->GetValue(v));
  // At standstill this returns the plain rate rather than 0, and keeps the SQRT case from dividing
  // by zero.
  if (std::fabs(v) < 0.00001f) return v < 0 ? reboundRate : bumpRate;
  const bool rebound = v < 0;
  const float s = std::fabs(v);
  const float rate = rebound ? reboundRate : bumpRate;
  switch (rebound ? reboundFunction : bumpFunction) {
    case LINEAR:
      return rate;
    case EXPONENTIAL:
      return 2 * rate * s;
    case DIGRESSIVE:
      return rate;
    case SQRT:
      return rate / (2 * std::sqrt(s));
    default:
      return 0;
  }
}

const char* VSuspension::DamperFunctionName(int code) {
  static const char* const kNames[] = {"linear", "exponential", "digressive", "sqrt", "lut"};
  return code >= 0 && code <= LUT ? kNames[code] : "damp_func_?";
}

void VSuspension::Reset() {
  // Starts from the warp length, not from the rest length that Setup put here.
  length = warpLength;
  velocity = DVector3();
  springForce = damperForce = antiRollForce = DVector3();
  bodyForce = wheelForce = DVector3();
}

void VSuspension::ClearForces() {
  // Clears just the two results; the spring and damper parts keep their last values.
  bodyForce = wheelForce = DVector3();
}

void VSuspension::Scale(float factor) {
  position *= factor;
  restLength *= factor;
  minLength *= factor;
  maxLength *= factor;
  warpLength *= factor;
  rollCentre *= factor;
  instantCentre *= factor;
  antiPitchPoint *= factor;
  // The current length is scaled with its limits, so the suspension keeps its place within the
  // travel.
  length *= factor;
}

bool VSuspension::LoadState(QByteReader* in) {
  const float l = in->F32LE();
  DVector3 v, body, wheelF, spring, damper;
  bool ok = std::isfinite(l);
  // ReadVector stands before && ok so that it runs even after an earlier failure, and the reader
  // passes over the whole record.
  ok = ReadVector(in, &v) && ok;
  ok = ReadVector(in, &body) && ok;
  ok = ReadVector(in, &wheelF) && ok;
  ok = ReadVector(in, &spring) && ok;
  ok = ReadVector(in, &damper) && ok;
  // Length and speed are the next step's inputs: within what a setting may
  // hold, so the forces stay finite.
  ok = ok && std::fabs(l) <= VPartKeys::LIMIT && std::fabs(v.y) <= VPartKeys::LIMIT;
  if (!ok || !in->Ok()) {
    qwarn("VSuspension:LoadState(); damaged state record; not applied");
    return false;
  }
  length = l;
  velocity = v;
  bodyForce = body;
  wheelForce = wheelF;
  springForce = spring;
  damperForce = damper;
  return true;
}

bool VSuspension::SaveState(QByteWriter* out) const {
  out->F32LE(length);
  WriteVector(out, velocity);
  WriteVector(out, bodyForce);
  WriteVector(out, wheelForce);
  WriteVector(out, springForce);
  WriteVector(out, damperForce);
  return out->Ok();
}

void VSuspension::SaveGeometry(QInfo* info, const char* prefix) const {
  if (!info) return;
  char path[VPartKeys::MAX_PATH + 1], value[96];
  for (int i = 0; i < GEOMETRY_RODS; i++) {
    const Rod& r = rods[i];
    std::snprintf(path, sizeof(path), "%s.geometry.rod%d.from", prefix ? prefix : "", i);
    // Writes the loaded rod ends rather than the working ones, in the keys and the three-number
    // form that Load reads.
    std::snprintf(value, sizeof(value), "%f %f %f", double(r.from.x), double(r.from.y), double(r.from.z));
    info->SetString(path, value);
    std::snprintf(path, sizeof(path), "%s.geometry.rod%d.to", prefix ? prefix : "", i);
    std::snprintf(value, sizeof(value), "%f %f %f", double(r.to.x), double(r.to.y), double(r.to.z));
    info->SetString(path, value);
  }
}

void VSuspension::ResetGeometry() {
  // Call this before CalcInstantCentre to work from the loaded geometry again.
  for (Rod& r : rods) r.toWork = r.to;
}

bool VSuspension::CalcInstantCentre() {
  const Rod& a = rods[0];
  const Rod& b = rods[1];
  float x, y;
  // Treats the first two rods as endless lines seen along z and takes their crossing. Parallel
  // rods give x = y = 0 and false, and the instant centre is overwritten all the same.
  const bool ok = Intersect2D(a.from.x, a.from.y, a.toWork.x - a.from.x, a.toWork.y - a.from.y, b.from.x,
                              b.from.y, b.toWork.x - b.from.x, b.toWork.y - b.from.y, &x, &y);
  instantCentre = DVector3(x, y, b.toWork.z);
  return ok;
}

bool VSuspension::CalcRollCentre(const DVector3& wheelPoint) {
  const float cgx = car ? car->GetCG().x : 0;
  float x, y;
  // Needs CalcInstantCentre first. The line from the instant centre through the wheel point is cut
  // with the vertical through the centre of gravity: from (-1, 0.4) through (1, 0) with cgx = 0 it
  // gives (0, 0.2).
  const bool ok = Intersect2D(instantCentre.x, instantCentre.y, wheelPoint.x - instantCentre.x,
                              wheelPoint.y - instantCentre.y, cgx, 0, 0, -1, &x, &y);
  // Replaces the roll centre that Load read, even when the line is vertical and the result is
  // false.
  rollCentre = DVector3(x, y, 0);
  return ok;
}

float VSuspension::GetSpringEnergy() const {
  const float d = length - restLength;
  // Half k times the deflection squared: 0.1 m at k = 7500 stores 37.5 J, whether stretched or
  // compressed.
  return 0.5f * k * d * d;
}

float VSuspension::GetWheelEnergy(float wheelMass) const {
  return 0.5f * wheelMass * velocity.y * velocity.y;
}
