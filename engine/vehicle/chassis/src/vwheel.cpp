#include <engine/vehicle/vwheel.h>

#include <dynel/vtirecontactmodel.h>
#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vcarcontext.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheelcar.h>
#include <engine/vehicle/vwheelsettings.h>
#include <tessel/qcurve.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <world/worldskidmarknode.h>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "vcarfilename.h"
#include "vpartkeys.h"

namespace {

constexpr float kDt = 0.001f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kTwoPi = 6.28318531f;
// Bound of the transient slip states: far beyond any slip a tyre sees, it
// keeps a state finite where the explicit relaxation step would diverge
// (reversing far faster than any car).
constexpr float kMaxTransientState = 1000;
// Spin speed (rad/s) that a wheel stopped by the zero-crossing lock is left
// at for one step; at or below it the wheel counts as not turning.
constexpr float kLockedSpin = 0.0001f;

std::atomic<bool> g_warnedFrictionCircle{false};

float Dot(const DVector3& a, const DVector3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

DVector3 Cross(const DVector3& a, const DVector3& b) {
  return DVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Length(const DVector3& v) {
  return std::sqrt(Dot(v, v));
}

DVector3 Normalised(const DVector3& v, const DVector3& fallback) {
  const float l = Length(v);
  if (!(l > 1e-12f) || !std::isfinite(l)) return fallback;
  return DVector3(v.x / l, v.y / l, v.z / l);
}

float Clamp(float v, float lo, float hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// A value that is not finite becomes 0; others are held within ±bound.
float Bounded(float v, float bound) {
  if (!std::isfinite(v)) return 0;
  return Clamp(v, -bound, bound);
}

bool OppositeSigns(float a, float b) {
  return (a > 0 && b < 0) || (a < 0 && b > 0);
}

// a changed sign against b as the relaxation models count it: below 0 and
// now at least 0, or at least 0 and now below 0.
bool SignChanged(float previous, float now) {
  return (previous < 0 && now >= 0) || (previous >= 0 && now < 0);
}

// The factor applied to the longitudinal slip state when the contact
// velocity reverses. Within the tyre's grip (state up to the optimal slip
// ratio) the state is the tyre's elastic deflection over its relaxation
// length, and only a rolling tyre sheds it: a wheel that does not turn keeps
// it whole across the reversal (1) whatever car.damp_sr_reversal says.
// Otherwise a car held by its brakes, rocking about zero speed on a slope,
// lost its tyres' hold at every reversal and crept downhill. A state beyond
// the peak is sliding, not deflection, and takes the configured factor.
float ReversalFactor(float spinVelocity, float state, float peakState, float dampSrReversal) {
  const bool heldStill = std::fabs(spinVelocity) <= kLockedSpin && std::fabs(state) <= std::fabs(peakState);
  return heldStill ? 1.0f : dampSrReversal;
}

}  // namespace

VWheel::VWheel(VCarContext* car_, VWheelCar* host_) : car(car_), host(host_) {
  name = "wheel";
  radius = 0.25f;
  inertia = 2.0f;
  springDamper.SetSampleTime(kDt);
  Reset();
  brakeTemperature = 20;
}

VWheel::~VWheel() {
  // A strip this wheel was laying ends with it: left marked as extended it
  // would never be reused while other strips are free.
  if (skidStrip >= 0)
    if (WorldSkidmarkNode* skids = host->GetSkidMarks()) skids->EndStrip(skidStrip);
  FreeModels();
}

void VWheel::SetIndex(int n) {
  index = n;
  char buf[32];
  std::snprintf(buf, sizeof(buf), "wheel%d", n);
  name = buf;
}

bool VWheel::Load(QInfo* info, const char* prefix) {
  char defaultPrefix[32];
  if (!prefix || !*prefix) {
    std::snprintf(defaultPrefix, sizeof(defaultPrefix), "wheel%d", index);
    prefix = defaultPrefix;
  }
  contactModel.reset();
  slip2fc.reset();
  const VWheelSettings& settings = host->GetWheelSettings();
  VPartKeys keys(info, prefix);

  position = DVector3(keys.Float("x", 0), keys.Float("y", 0), keys.Float("z", 0));
  mass = keys.Float("mass", 20);
  if (!(mass >= 0.1f)) {
    qwarn("Wheel %d has mass %g; using 0.1", index, double(mass));
    mass = 0.1f;
  }
  inertia = keys.Float("inertia", 2.0f);
  if (!(inertia >= 0.0001f)) {
    qwarn("Wheel %d has inertia %g; using 0.0001", index, double(inertia));
    inertia = 0.0001f;
  }
  radius = keys.Float("radius", 0.25f);
  if (!(radius >= 0.01f)) {
    qwarn("Wheel %d has radius %g; using 0.01", index, double(radius));
    radius = 0.01f;
  }
  loadedRadius = radius;
  width = keys.Float("width", 0.3f);
  tireRate = keys.Float("tire_rate", 140000);
  tireDamping = keys.Float("tire_damping", 0);
  tireDampingLowSpeed = keys.Float("tire_damping_lowspeed", tireDamping);
  tireDampingThreshold = keys.Float("tire_damping_threshold", 5.0f);
  loadFilterFrequency = keys.Float("load_filter_frequency", 0);
  staticCamber = keys.Float("camber", 0) / kRadToDeg;
  float dir[3];
  keys.Floats3("travel.direction", dir);
  travelDirection = Normalised(DVector3(dir[0], dir[1], dir[2]), DVector3(0, 1, 0));
  maxBraking = keys.Float("max_braking", 2000);
  brakingFactor = keys.Float("braking_factor", 1.0f);
  maxHandbrakeTorque = keys.Float("max_handbrake_torque", maxBraking);
  // The handbrake bit belongs to the driveline's load.
  flags &= HANDBRAKE;
  if (keys.Int("inboard_brakes", 0)) flags |= INBOARD_BRAKES;
  brakeHeating = keys.Float("brake_heating", 1.0f);
  brakeDissipation = keys.Float("brake_dissipation", 1.0f);
  brakeMaxTemp = keys.Float("brake_max_temp", 1000);
  lock = keys.Float("lock", 40) / kRadToDeg;
  if (lock < 0) {
    lock = -lock;
    qwarn("Wheel %d has lock<0; not allowed; setting it to %.2f", index, double(lock * kRadToDeg));
  }
  toe = keys.Float("toe", 0) / kRadToDeg;
  ackermann = keys.Float("ackerman", 1.0f);
  if (ackermann < 0) qwarn("Wheel %d has ackermanFactor<0, is this intended? Normally it's >1", index);
  if (keys.Int("steering", 1)) flags |= STEERED;
  if (keys.Int("reverse_steering", 0)) flags |= REVERSE_STEERING;
  if (keys.Int("powered", 0)) {
    flags |= POWERED;
    powerGearing = keys.Float("power_gearing", 1.0f);
  }
  frictionRoad = keys.Float("friction_road", 1.0f);
  rollingCoeff = keys.Float("rolling_coeff", 0);
  relaxationLat = keys.Float("tire_model.relaxation_length_lat", 0.91f);
  relaxationLong = keys.Float("tire_model.relaxation_length_long", 0.091f);
  dampingSpeed = keys.Float("tire_model.damping_speed", 0);
  dampingCoeffLat = keys.Float("tire_model.damping_coefficient_lat", 0);
  dampingCoeffLong = keys.Float("tire_model.damping_coefficient_long", 0);
  dampingPredictLat = keys.Float("tire_model.damping_predict_lat", 0.5f);
  dampingPredictLong = keys.Float("tire_model.damping_predict_long", 0.06f);
  // Wheels on the other side of the car turn the other way in a corner.
  if (suspension && suspension->GetPosition().x <= 0) ackermann = -ackermann;

  loadFilter = VLoadFilter(loadFilterFrequency);

  char sub[VPartKeys::MAX_PATH + 1];
  std::snprintf(sub, sizeof(sub), "%s.pacejka", prefix);
  tire.Load(info, sub);
  optimalSlipRatio = keys.Float("pacejka.optimal_slipratio", 0.1f);
  optimalSlipAngle = keys.Float("pacejka.optimal_slipangle", 0.1f);
  optimalSlipTangent = settings.flipTan ? std::atan(optimalSlipAngle) : std::tan(optimalSlipAngle);

  if (keys.Exists("valdrin")) {
    contactModel = std::make_unique<VTireContactModel>();
    EvaluateAtRest(2000);
    VTireContactModel::Params p{};
    p.kn = tireRate;
    p.cn = 0;
    p.kt = 100 * tire.longStiffness;
    p.ks = tire.latStiffness;
    p.ct = dampingPredictLong;
    p.cs = dampingPredictLat;
    p.relaxationT = relaxationLong > 0.00001f ? radius / relaxationLong : 0;
    p.relaxationS = relaxationLat > 0.00001f ? radius / relaxationLat : 0;
    contactModel->SetParams(p);
    std::snprintf(sub, sizeof(sub), "%s.valdrin", prefix);
    if (info) contactModel->Load(*info, sub);
  }

  slip2fc = std::make_unique<QCurve>();
  slip2fcVelocityFactor = 0;
  if (settings.useSlip2fc) {
    qstring file;
    keys.String("curves.slip2fc", file);
    if (file.IsNotEmpty()) {
      if (!IsSafeRelativeName(file.cstr())) {
        qwarn("Wheel %d: curve file '%s' leaves the cars folder; not loaded", index, file.cstr());
      } else {
        qstring path = car ? car->GetCarFolder() : ".";
        path += "/";
        path += file.cstr();
        if (QFileExists(path.cstr())) {
          QInfo curveInfo(path.cstr(), QInfo::QUIET);
          slip2fc->Load(&curveInfo, "curve");
        }
      }
      if (slip2fc->GetCount() == 0) slip2fc->AddPoint(0, 1);
    }
    slip2fcVelocityFactor = keys.Float("curves.slip2fc.velocity_factor", 0);
  }
  LoadModels(info, prefix);

  Reset();
  if (position.x != 0) {
    qwarn("Wheel %d has x offset; use wheel%d.model.offset.x instead! Resetting to 0.", index, index);
    qwarn("(wheel offsets don't add to trackwidths)");
    position.x = 0;
    Reset();
  }
  EvaluateAtRest(1000);
  spinVelocity = settings.wheelRvx;
  rotationalVelocity = spinVelocity;
  return true;
}

void VWheel::EvaluateAtRest(float loadN) {
  tire.SetLoadN(loadN);
  tire.slipAngle = 0;
  tire.slipRatio = 0;
  tire.camber = 0;
  tire.Calculate();
}

float VWheel::SuspensionLengthFromRest() const {
  return suspension ? suspension->GetLength() - suspension->GetRestLength() : 0;
}

void VWheel::Reset() {
  VDriveLineComp::Reset();
  if (suspension) {
    centre = suspension->GetPosition() + position;
    centre.y -= suspension->GetWarpLength();
  } else {
    centre = position;
  }
  verticalVelocity = previousVerticalVelocity = verticalAcceleration = 0;
  spinAngle = spinVelocity = spinAcceleration = 0;
  slipAngle = tanSlipAngle = latState = previousVLat = 0;
  slipRatio = longState = longStateClamped = 0;
  previousVLong = 0;
  directionSign = 1;
  latShare = longShare = slipLength = 0;
  contact = false;
  load = tireLoad = 0;
  surfaceDistance = previousSurfaceDistance = penetrationRate = 0;
  bump = 0;
  surface.Reset();
  skidStrip = -1;
  SetSteeringAngle(0);
  if (contactModel) contactModel->Clear();
}

void VWheel::SetSteeringAngle(float a) {
  if (!std::isfinite(a)) a = 0;
  a = Clamp(a, -lock, lock);
  if (flags & REVERSE_STEERING) a = -a;
  steeringAngle = a;
  if ((ackermann > 0 && a > 0) || (ackermann < 0 && a < 0)) steeringAngle = a * std::fabs(ackermann);
}

DVector3 VWheel::CarToTire(const DVector3& v) const {
  const float a = -effectiveSteeringAngle;
  if (std::fabs(a) < 0.00001f) return v;
  const float c = std::cos(a), s = std::sin(a);
  return DVector3(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

DVector3 VWheel::TireToCar(const DVector3& v) const {
  const float a = effectiveSteeringAngle;
  if (std::fabs(a) < 0.00001f) return v;
  const float c = std::cos(a), s = std::sin(a);
  return DVector3(v.x * c + v.z * s, v.y, v.z * c - v.x * s);
}

bool VWheel::IsFront() const {
  const float z = suspension ? suspension->GetPosition().z : position.z;
  return z - (car ? car->GetCG().z : 0) > 0;
}

void VWheel::UpdateCentre() {
  if (suspension) centre.y = suspension->GetPosition().y + position.y - suspension->GetLength();
}

void VWheel::Scale(float factor) {
  mass *= factor;
  radius *= factor;
  loadedRadius *= factor;
  width *= factor;
  centre = DVector3(centre.x * factor, centre.y * factor, centre.z * factor);
}

// ---------------------------------------------------------------------------
// Pre-step

void VWheel::PreStep() {
  const VWheelSettings& settings = host->GetWheelSettings();
  tractionTorque = 0;
  totalForce = DVector3();
  Fx = Fy = 0;
  tire.fx = tire.fy = tire.mz = 0;

  const float travel = SuspensionLengthFromRest();
  effectiveSteeringAngle = steeringAngle + toe - (suspension ? travel * suspension->GetToeChangePerM() : 0);

  contactCar = DVector3(centre.x, centre.y - radius, centre.z);
  contactWorld = host->CarToWorldPos(contactCar);

  const DVector3 up = host->GetBodyUp();
  const DVector3 origin = contactWorld + up;
  const DVector3 direction(-2 * up.x, -2 * up.y, -2 * up.z);
  surface.distance = 0;
  surfaceGrip = 1;
  if (host->QuerySurface(origin, direction, &surface)) {
    const bool hit = surface.distance != 1;
    surfaceGrip = surface.grip;
    if (hit && surface.surface && surface.surface->gripDeclineDriveline > 0)
      surfaceGrip *= 1 - std::fabs(host->GetLateralOffset()) * surface.surface->gripDeclineDriveline;
    const DVector3 p(surface.x, surface.y, surface.z);
    surfaceDistance = Dot(p - contactWorld, DVector3(-up.x, -up.y, -up.z));
    surfaceMidpoint =
        DVector3((p.x + contactWorld.x) * 0.5f, (p.y + contactWorld.y) * 0.5f, (p.z + contactWorld.z) * 0.5f);
  } else {
    // No ground at all: the wheel hangs free.
    surfaceDistance = 1;
  }
  if (!std::isfinite(surfaceDistance)) surfaceDistance = 1;

  // Camber and axes.
  kinematicCamber = staticCamber + (suspension ? travel * suspension->GetCamberChangePerM() : 0);
  if ((flags & STEERED) && suspension)
    kinematicCamber += suspension->GetCamberChangeSteering() * effectiveSteeringAngle;
  tireCamber = suspension && suspension->GetPosition().x > 0 ? -kinematicCamber : kinematicCamber;
  const float cs = std::cos(effectiveSteeringAngle), ss = std::sin(effectiveSteeringAngle);
  const float cc = std::cos(tireCamber), sc = std::sin(tireCamber);
  const DVector3 axisCar = Normalised(DVector3(cs * cc, sc, -ss), DVector3(1, 0, 0));
  axisWorld = host->CarToWorldDir(axisCar);
  const DVector3 normal = Normalised(DVector3(surface.normal[0], surface.normal[1], surface.normal[2]), up);
  longDirection = Normalised(Cross(axisWorld, normal), DVector3(0, 0, 1));
  latDirection = Cross(normal, longDirection);

  ComputeLoad(settings, normal, up);
  if (car && (car->GetCarFlags() & VCarContext::CAR_NETWORK)) return;

  ComputeSlipAngle(settings);
  ComputeSlipRatio(settings);

  if (settings.enableCamber && contact) {
    const float d = Dot(normal, axisWorld);
    tireCamber = std::fabs(d) > 1 ? 0 : std::asin(d);
  }
  const int method = settings.frictionCircleMethod;
  if (method == VWheelSettings::FC_SLIP_LENGTH_SCALE || method == VWheelSettings::FC_SLIP_LENGTH) {
    latShare = std::fabs(optimalSlipTangent) > 0.00001f ? tanSlipAngle / optimalSlipTangent : 0;
    longShare = std::fabs(optimalSlipRatio) > 0.00001f ? slipRatio / optimalSlipRatio : 0;
    slipLength = std::sqrt(latShare * latShare + longShare * longShare);
  }

  // Slip velocity: the tread's rolling speed against the ground's.
  const DVector3 rolling = TireToCar(DVector3(0, 0, spinVelocity * radius));
  slipVelocity = rolling - contactVelocityCar;
  slipSpeed = Length(slipVelocity);
  gripMultiplier = 1;
  if (settings.useSlip2fc && slip2fc && slip2fc->GetCount() > 0) {
    const float x = slip2fcVelocityFactor > 0.00001f ? slipSpeed / slip2fcVelocityFactor : slipSpeed;
    gripMultiplier = slip2fc->GetValue(x);
    if (!std::isfinite(gripMultiplier)) gripMultiplier = 1;
  }

  ComputeTireForces(settings);
  if (contactModel) StepContactModel();
}

void VWheel::ComputeLoad(const VWheelSettings& settings, const DVector3& normal, const DVector3& up) {
  float d = surfaceDistance;
  if (const VSurfaceType* st = surface.surface) {
    if (st->type == VSurfaceType::KERB) {
      const VControlSource* controls = car ? car->GetControlSource() : nullptr;
      bump = (controls ? controls->GetKerbEffectOutput() : 0) * st->roadNoise;
    } else if (st->roadNoise > 0 &&
               !(car && (car->GetCarFlags() & (VCarContext::CAR_AI | VCarContext::CAR_NETWORK)))) {
      bump = st->noise.GetValue(contactWorld.x, contactWorld.z) * st->roadNoise;
    }
    const float s = Length(contactVelocityTire) * 0.3f * settings.roadNoiseFactor;
    if (s < 1) bump *= s;
    if (!std::isfinite(bump)) bump = 0;
    d += bump;
  }
  d = float(loadFilter.Step(d, kDt));
  if (!settings.wheelRoad) d = 0.1f;
  if (d < -settings.maxTirePenetration) d = -settings.maxTirePenetration;
  if (!std::isfinite(d)) d = 1;
  penetrationRate = (d - previousSurfaceDistance) * 1000;
  previousSurfaceDistance = d;

  const float w = std::fabs(spinVelocity);
  float c = tireDamping;
  if (tireDampingThreshold > 0.00001f && w < tireDampingThreshold)
    c = tireDampingLowSpeed + (tireDamping - tireDampingLowSpeed) * w / tireDampingThreshold;

  if (d < 0) {
    contact = true;
    load = -d * tireRate - penetrationRate * c;
    if (!(load > 0)) load = 0;
    // A limit of 0 (the default) is no limit.
    if (settings.maxForce > 0 && load > settings.maxForce) load = settings.maxForce;
  } else {
    contact = false;
    load = 0;
  }
  const DVector3 normalForce(normal.x * load, normal.y * load, normal.z * load);
  load = Dot(normalForce, up);
  // Extreme rates from a car file can overflow: such a tyre carries nothing.
  if (!std::isfinite(load)) load = 0;
  verticalForce = DVector3(0, load, 0);
  normalForceRest = normalForce - host->CarToWorldDir(verticalForce);
  loadedRadius = radius;
}

void VWheel::ComputeSlipAngle(const VWheelSettings& settings) {
  if (!contact || settings.noSlipAngle) {
    slipAngle = tanSlipAngle = latState = 0;
    contactVelocityCar = contactVelocityTire = DVector3();
    return;
  }
  const DVector3 at(suspension ? suspension->GetPosition().x : centre.x, car ? car->GetCG().y : 0,
                    suspension ? suspension->GetPosition().z : centre.z);
  contactVelocityCar = host->GetBodyVelocityAt(at);
  contactVelocityTire = CarToTire(contactVelocityCar);
  const float vLat = contactVelocityTire.x, vLong = contactVelocityTire.z;
  const float L = relaxationLat > 0.00001f ? relaxationLat : 0.00001f;
  if (vLong * kDt / L > 0.5f) {
    slipAngle = std::atan2(vLat, vLong);
    tanSlipAngle = settings.flipTan ? std::atan(slipAngle) : std::tan(slipAngle);
    latState = 0;
  } else {
    if (SignChanged(previousVLat, vLat)) latState *= settings.dampSrReversal;
    previousVLat = vLat;
    const float m = vLat / L - (std::fabs(vLong) / L) * latState;
    latState = Bounded(latState + m * kDt, kMaxTransientState);
    float t = latState;
    if (std::fabs(vLong) < 1 && std::fabs(vLat) < 1) t += m * dampingPredictLat;
    const float maxTan = settings.maxTanSlipAngle;
    t = Clamp(t, -maxTan, maxTan);
    if (!std::isfinite(t)) t = 0;
    tanSlipAngle = t;
    slipAngle = settings.flipTan ? std::tan(t) : std::atan(t);
    const int method = settings.frictionCircleMethod;
    if (method == VWheelSettings::FC_SLIP_LENGTH_SCALE || method == VWheelSettings::FC_SLIP_LENGTH)
      tanSlipAngle = settings.flipTan ? std::atan(slipAngle) : std::tan(slipAngle);
  }
  if (!std::isfinite(slipAngle)) slipAngle = tanSlipAngle = 0;
}

void VWheel::ComputeSlipRatio(const VWheelSettings& settings) {
  if (!contact) {
    slipRatio = longState = longStateClamped = 0;
    return;
  }
  const float v = contactVelocityTire.z;
  const float L = relaxationLong > 0.00001f ? relaxationLong : 0.00001f;
  const float w = spinVelocity;
  if (v * kDt / L > 0.5f) {
    slipRatio = w * loadedRadius / v - 1;
  } else {
    // Negated: the state is measured against the direction of travel, which
    // turns over with v.
    if (SignChanged(previousVLong, v))
      longState *= -ReversalFactor(w, longState, optimalSlipRatio, settings.dampSrReversal);
    previousVLong = v;
    directionSign = v < 0 ? -1.0f : 1.0f;
    const float R = radius;
    const float du = v >= 0 ? (v - w * R) / L - (v / L) * longState : (w * R - v) / L + (v / L) * longState;
    longState = Bounded(longState + du * kDt, kMaxTransientState);
    longStateClamped = Clamp(longState, -MAX_LONG_STATE, MAX_LONG_STATE);
    // A wheel that does not turn keeps its deflection across a reversal (see
    // ReversalFactor), so nothing else damps the car rocking on its tyres at
    // rest: look ahead along the state's rate as the lateral state does.
    float held = longStateClamped;
    if (std::fabs(w) <= kLockedSpin && std::fabs(v) < 1) held += du * dampingPredictLong;
    slipRatio = -Clamp(held, -MAX_LONG_STATE, MAX_LONG_STATE);
  }
  if (!std::isfinite(slipRatio)) slipRatio = 0;
}

void VWheel::ComputeTireForces(const VWheelSettings& settings) {
  tireLoad = load;
  if (settings.useSuspAsLoad) tireLoad = contact && suspension ? -suspension->GetWheelForce().y : 0;
  float camber = tireCamber * kRadToDeg;
  const float q2 = Dot(contactVelocityTire, contactVelocityTire);
  if (q2 < 1) camber *= q2;
  tire.camber = camber;
  const int model = tire.GetModel();
  const int method = settings.frictionCircleMethod;
  const bool pacejka = model == VTireModel::MODEL_PACEJKA89 || model == VTireModel::MODEL_PACEJKA2006;
  bool scaleMz = true;
  tire.load = tireLoad * 0.001f;
  // The force a tyre gives at zero slip (ply steer, conicity, the shifts of its fit) comes from rolling: like
  // the camber, it fades out below 1 m/s, or a car left standing would creep sideways on it for ever.
  float fx0 = 0, fy0 = 0;
  if (q2 < 1) {
    tire.slipAngle = tire.slipRatio = 0;
    tire.Calculate();
    fx0 = tire.fx * (1 - q2);
    fy0 = tire.fy * (1 - q2);
  }
  if (pacejka &&
      (method == VWheelSettings::FC_SLIP_LENGTH || method == VWheelSettings::FC_SLIP_LENGTH_SCALE)) {
    if (slipLength < 0.00001f) {
      tire.slipAngle = tire.slipRatio = 0;
      tire.Calculate();
      scaleMz = false;
    } else {
      if (method == VWheelSettings::FC_SLIP_LENGTH) {
        tire.slipAngle = -slipAngle * kRadToDeg;
        tire.slipRatio = slipRatio * 100;
      } else {
        tire.slipAngle = optimalSlipAngle * slipLength * (slipAngle < 0 ? 1.0f : -1.0f) * kRadToDeg;
        tire.slipRatio = optimalSlipRatio * slipLength * (slipRatio < 0 ? -1.0f : 1.0f) * 100;
      }
      tire.Calculate();
      const float len = slipLength < settings.maxSlipLength ? slipLength : settings.maxSlipLength;
      const float latDen = optimalSlipTangent * len, longDen = optimalSlipRatio * len;
      const float latScale = std::fabs(latDen) > 0.00001f ? std::fabs(tanSlipAngle) / latDen : 1;
      const float longScale = std::fabs(longDen) > 0.00001f ? std::fabs(slipRatio) / longDen : 1;
      if (latScale < 1) {
        tire.fy *= latScale;
        tire.mz *= latScale;
      }
      if (longScale < 1) tire.fx *= longScale;
    }
  } else {
    tire.slipAngle = -slipAngle * kRadToDeg;
    tire.slipRatio = slipRatio * 100;
    tire.Calculate();
  }
  tire.fx -= fx0;
  tire.fy -= fy0;
  if (scaleMz) {
    const float v2 = host->GetBodySpeedSquared();
    if (v2 < 1) tire.mz *= v2;
  }
  if (surface.surface && surface.surface->gripFactor != 1) {
    const float g = surface.surface->gripFactor;
    tire.fx *= g;
    tire.fy *= g;
    tire.mz *= g;
    tire.peakFx *= g;
    tire.peakFy *= g;
  }
  if (!std::isfinite(tire.fx)) tire.fx = 0;
  if (!std::isfinite(tire.fy)) tire.fy = 0;
  if (!std::isfinite(tire.mz)) tire.mz = 0;
}

void VWheel::StepContactModel() {
  const float d = surfaceDistance < 0 ? surfaceDistance : 0;
  const DVector3 sv = CarToTire(slipVelocity);
  contactModel->SetInputs(d, -sv.z, sv.x, spinVelocity, radius);
  contactModel->Step(kDt);
  load = -contactModel->GetNormalForce();
  if (!std::isfinite(load)) load = 0;
  verticalForce = DVector3(0, load, 0);
  tire.fx = tire.fy = 0;
}

// ---------------------------------------------------------------------------
// Forces

void VWheel::CalcForces() {
  const VWheelSettings& settings = host->GetWheelSettings();
  const float R = loadedRadius;
  const float w = spinVelocity;
  // Out of contact the tyre is still evaluated (at zero load), but an
  // airborne wheel takes no force from it, whatever the model gives there.
  float fx = 0, fy = 0;
  if (contactModel) {
    fx = contactModel->GetLongitudinalForce();
    fy = contactModel->GetSpareOutput();
  } else if (contact) {
    fx = tire.fx;
    fy = tire.fy;
  }
  if (!settings.lateralTireForces) fy = tire.fy = 0;
  Fx = fx * gripMultiplier * directionSign;
  Fy = fy * gripMultiplier;

  // Brakes.
  float b = host->GetBrakes();
  float absFactor = 1;
  if (host->GetABS(&absFactor)) b = std::fmin(1.0f, absFactor * b);
  float bt = maxBraking * b;
  if (flags & HANDBRAKE) {
    const VDriveLine* dl = car ? car->GetDriveLine() : nullptr;
    bt += (dl ? dl->GetHandbrake() : 0) * maxHandbrakeTorque;
  }
  bt *= brakingFactor;
  if (w < 0) bt = -bt;
  brakeTorque = std::isfinite(bt) ? bt : 0;
  brakeForce = brakeTorque / R;

  if (!std::isfinite(Fx)) Fx = 0;
  if (!std::isfinite(Fy)) Fy = 0;
  tractionTorque = -Fx * R;
  float rr = rollingCoeff * load * R;
  if (surface.surface) rr *= surface.surface->rollingResistanceFactor;
  // Rolling resistance only resists: a turning wheel is slowed, never turned back within a step, and a wheel
  // at rest is held against the tyre's torque up to the resistance (or a car left standing creeps forever
  // on the tyre's smallest deflections).
  if (std::fabs(w) > kLockedSpin) {
    rollingTorque = w > 0 ? -rr : rr;
    const float stopping = std::fabs(w) * inertia / kDt;
    if (std::fabs(rr) > stopping) rollingTorque = w > 0 ? -stopping : stopping;
  } else {
    rollingTorque = Clamp(-tractionTorque, -std::fabs(rr), std::fabs(rr));
  }

  // Grip of the car, the weather and the surface.
  const VWheelEnvironment& env = host->GetEnvironment();
  // Rain and snow each take their share, whichever of the two the settings give a grip factor.
  const float wet =
      (1 - env.rainAmount * (1 - env.rainGripFactor)) * (1 - env.snowAmount * (1 - env.snowGripFactor));
  const float grip = host->GetGripFactor() * wet * surfaceGrip;
  Fx *= grip;
  Fy *= grip;
  // The contact model or extreme grip values can overflow: no force then.
  if (!std::isfinite(Fx)) Fx = 0;
  if (!std::isfinite(Fy)) Fy = 0;

  // Viscous surfaces (mud, water) drag the wheel.
  surfaceDrag = DVector3();
  if (surface.surface && surface.surface->viscosity != 0) {
    const float V = surface.surface->viscosity;
    surfaceDrag = DVector3(-1000 * V * contactVelocityCar.x, 0, -1000 * V * contactVelocityCar.z);
    const float len = Length(surfaceDrag);
    const float tyre = std::sqrt(Fx * Fx + Fy * Fy);
    const float limit = tyre > 2 * load ? tyre : 2 * load;
    if (len > limit && len > 0) {
      const float s = limit / len;
      surfaceDrag = DVector3(surfaceDrag.x * s, 0, surfaceDrag.z * s);
    }
  }

  weight = host->WorldToCarDir(DVector3(0, -mass * env.gravity, 0));

  jackPitch = jackRoll = 0;
  if (suspension) {
    const float antiPitch = suspension->GetAntiPitch();
    const float wheelbase = host->GetWheelbase();
    if (antiPitch != 0 && std::fabs(wheelbase) > 0.00001f) {
      const float cgY = car ? car->GetCG().y : 0;
      jackPitch = 2 * antiPitch * Fx * (cgY - contactCar.y) / wheelbase;
      if (IsFront()) jackPitch = -jackPitch;
    }
    const DVector3& rc = suspension->GetRollCentre();
    const float dx = rc.x - contactCar.x;
    if (std::fabs(dx) > 0.00001f) jackRoll = (rc.y - contactCar.y) * Fy / dx;
  }
  if (settings.noJackPitch) jackPitch = 0;
  if (settings.noJackRoll) jackRoll = 0;

  const DVector3 suspForce = suspension ? suspension->GetWheelForce() : DVector3();
  totalForce = DVector3(Fy, 0, Fx) + weight + suspForce;
  totalForce.y += load - jackPitch - jackRoll;

  if (settings.applyFrictionCircle) {
    switch (settings.frictionCircleMethod) {
      case VWheelSettings::FC_SQRT_LATERAL:
        if (gripMultiplier * tire.peakFx > 0.00001f) {
          const float r = tire.fx / tire.peakFx;
          Fy = tire.fy * std::sqrt(std::fmax(0.0f, 1 - r * r));
        }
        break;
      case VWheelSettings::FC_ELLIPSE:
        if (std::fabs(tire.peakFy) >= 0.00001f && std::fabs(tire.peakFx) >= 0.00001f) {
          const float rx = tire.fx / tire.peakFx, ry = tire.fy / tire.peakFy;
          const float f = rx * rx + ry * ry;
          if (f > 1) {
            const float s = std::sqrt(f);
            Fx = tire.fx / s;
            Fy = tire.fy / s;
          }
        }
        break;
      case VWheelSettings::FC_NONE:
      case VWheelSettings::FC_SLIP_LENGTH_SCALE:
      case VWheelSettings::FC_SLIP_LENGTH:
        break;
      default:
        if (!g_warnedFrictionCircle.exchange(true))
          qwarn("VWheel(%d); unknown friction circle method %d", index, settings.frictionCircleMethod);
        break;
    }
  }

  // A Pacejka 89/96 tyre has no combined slip: locked, it would keep its full cornering force. Braked beyond
  // its optimal slip ratio its force turns towards the sliding direction, fully so when locked, as a sliding
  // tyre's does: for every car and whatever the main settings' wheel_lock_adjust switch says. A locked tread
  // slides with the force of its braking curve at that slip (the sliding friction), whichever way it slides:
  // not with the sum of its braking and its cornering force, each of which reaches the tyre's friction on its
  // own (a car sliding askew on locked wheels stopped at 1.2 times its tyres' peak friction).
  lockBlend = 0;
  if (tire.GetModel() == VTireModel::MODEL_PACEJKA89 && slipRatio < -optimalSlipRatio &&
      optimalSlipRatio < 1) {
    const float wgt = Clamp((-slipRatio - optimalSlipRatio) / (1 - optimalSlipRatio), 0, 1);
    const float v = Length(contactVelocityTire);
    if (v > 0.00001f) {
      const float mag = std::fabs(Fx);
      Fy = (1 - wgt) * Fy + wgt * mag * -contactVelocityTire.x / v;
      Fx = (1 - wgt) * Fx + wgt * mag * -contactVelocityTire.z / v;
      lockBlend = wgt;
    }
  }

  if (!std::isfinite(Fx)) Fx = 0;
  if (!std::isfinite(Fy)) Fy = 0;
  steeringTorque = pneumaticTrail = 0;
  if (flags & STEERED) {
    const float mz = tire.mz;
    const float caster = suspension ? suspension->GetCasterOffset() : 0;
    const float kingpin = suspension ? suspension->GetKingpinOffset() : 0;
    const float ratio = steer && std::fabs(steer->GetRatio()) > 0.00001f ? steer->GetRatio() : 1;
    steeringTorque = (mz + caster * Fy + kingpin * Fx) / ratio;
    const float q2 = Dot(contactVelocityTire, contactVelocityTire);
    if (q2 < 1) steeringTorque *= q2;
    pneumaticTrail = std::fabs(Fy) > 0.00001f ? mz / Fy : 0;
  }
}

void VWheel::CalcWheelAccelerations() {
  VDifferential* diff = GetDifferential();
  if (diff) {
    const int side = GetDifferentialSide();
    spinAcceleration = diff->IsWheelLocked(side) ? 0 : diff->GetOutputAcceleration(side);
  } else if (flags & POWERED) {
    const VGearBox* gb = car ? car->GetGearBox() : nullptr;
    const VDriveLine* dl = car ? car->GetDriveLine() : nullptr;
    const VEngine* engine = car ? car->GetEngine() : nullptr;
    float drive = 0;
    if (dl) drive = dl->IsLocked() ? (engine ? engine->GetTorque() : 0) : dl->GetAppliedClutchTorque();
    const float ratio = gb ? gb->GetCurrentRatio() : 1;
    spinAcceleration = (ratio * powerGearing * drive + tractionTorque + GetWheelTorque()) / inertia;
  } else {
    spinAcceleration = (tractionTorque + GetWheelTorque()) / inertia;
  }
  if (!std::isfinite(spinAcceleration)) spinAcceleration = 0;
  rotationalAcceleration = spinAcceleration;
  forceCar = TireToCar(DVector3(Fy, 0, Fx));
  verticalAcceleration = totalForce.y / mass;
}

// ---------------------------------------------------------------------------
// Integration

void VWheel::Integrate() {
  const uint32_t carFlags = car ? car->GetCarFlags() : 0;
  if (carFlags & CAR_NO_WHEEL_INTEGRATION) return;

  // Brake temperature: heated by the braking power, cooled towards the air.
  const VWheelEnvironment& env = host->GetEnvironment();
  const float ambient = env.temperature;
  float T = brakeTemperature + spinVelocity * brakeForce * kDt * brakeHeating;
  T -= (T - ambient + std::sqrt(host->GetBodySpeedSquared())) * brakeDissipation;
  if (!std::isfinite(T)) T = ambient;
  brakeTemperature = brakeMaxTemp > ambient ? Clamp(T, ambient, brakeMaxTemp) : ambient;

  const float w0 = spinVelocity;
  if (carFlags & VCarContext::CAR_NETWORK) {
    spinAngle = std::fmod(spinAngle + w0 * kDt, kTwoPi);
    if (spinAngle < 0) spinAngle += kTwoPi;
    return;
  }
  float w1 = Bounded(w0 + spinAcceleration * kDt, MAX_SPIN);
  VDifferential* diff = GetDifferential();
  if (diff) {
    // A turning wheel that comes to rest is held, whether its step crosses
    // zero or lands on it (the bounded acceleration of a braked wheel turning
    // at that bound lands on it exactly; left free, its brake, which pushes
    // one way at rest, turned it back the next step, and a car held on a
    // slope crept on that wheel).
    if (OppositeSigns(w0, w1) || (w0 != 0 && w1 == 0)) {
      diff->SetWheelLocked(GetDifferentialSide());
      w1 = w1 < 0 ? -kLockedSpin : kLockedSpin;
    }
  } else if ((w0 >= 0 && w1 < 0) || (w0 <= 0 && w1 > 0)) {
    w1 = w1 < 0 ? -kLockedSpin : kLockedSpin;
  }
  rotationalVelocity = w1;
  spinAngle = std::fmod(spinAngle + w1 * kDt, kTwoPi);
  if (spinAngle < 0) spinAngle += kTwoPi;
  if (!std::isfinite(spinAngle)) spinAngle = 0;
  spinVelocity = OppositeSigns(w0, w1) ? 0 : w1;

  IntegrateVertical();
}

void VWheel::IntegrateVertical() {
  if (!suspension) return;
  const VWheelSettings& settings = host->GetWheelSettings();
  const float m = mass;
  float v = verticalVelocity;
  float F = totalForce.y;
  float displacement = 0;
  if (settings.tustinTire) {
    const DVector3 suspWorld = host->CarToWorldPos(suspension->GetPosition());
    const DVector3 p(surface.x, surface.y, surface.z);
    const float tireIn = suspension->GetRestLength() + radius - Length(suspWorld - p);
    springDamper.SetSampleTime(kDt);
    springDamper.SetMass(m);
    springDamper.SetKa(suspension->GetK());
    springDamper.SetKb(tireRate);
    springDamper.SetCa(suspension->GetDampingRate());
    springDamper.CalcCoefficients();
    springDamper.SetEnabled(true);
    springDamper.Update(std::isfinite(tireIn) ? tireIn : 0);
    const float out = float(springDamper.GetOutput());
    const float tirePen = tireRate > 0.00001f ? suspension->GetBodyForce().y / tireRate : 0;
    displacement = suspension->GetLength() - (suspension->GetRestLength() - out + 0.75f * tirePen);
    v = float(springDamper.GetOutput(0) - springDamper.GetOutput(1)) / kDt;
    verticalAcceleration = (v - verticalVelocity) / kDt;
    if (settings.traceWheel && index == 0) {
      qdbg("wh0: tire in %.3f, out %g\n", double(tireIn), double(out));
      qdbg("tirePen %f\n", double(tirePen));
      qdbg("translate %.3f, vel %.3f\n", double(displacement), double(v));
    }
  } else {
    float Fd = suspension->GetDamperForce();
    const float Fs = suspension->GetSpringForce();
    const float kd = suspension->GetDampingRate();
    // Damper correction: a damper force that would reverse the wheel within
    // one step is cut so that the wheel just reaches the speed where it
    // balances.
    float b = 0;
    if (settings.damperCorrectMethod == 2) {
      if (std::fabs(kd) >= 0.00001f) {
        const float vStar = (F - Fd) / kd;
        const float vNext = v + F / m * kDt;
        if ((v < vStar && vStar < vNext) || (v > vStar && vStar > vNext))
          b = m * (vStar - v) / kDt - (F - Fd) - Fd;
      }
    } else if (settings.damperCorrectMethod == 1) {
      if (std::fabs(v) >= 0.00001f && ((v > 0 && F * kDt / m < -v) || (v < 0 && F * kDt / m > -v)))
        b = (m * -v / kDt - F) * 0.5f;
    }
    F += b;
    Fd += b;
    // Anti-roll bar limit: the bar may not carry this wheel's suspension
    // across its partner's length within one step.
    const VSuspension* partner = suspension->GetAntiRollPartner();
    if (settings.limitArbForces && partner) {
      const float L = suspension->GetLength(), pL = partner->GetLength();
      const float delta = L - pL;
      if (std::fabs(delta) >= 0.00001f) {
        const float bar = suspension->GetAntiRollForce();
        const float g = (v + (bar / m) * kDt) * kDt;
        if ((g > 0 && L < pL && pL < L + g) || (g < 0 && L > pL && pL > L + g)) {
          const float c = delta * m / -0.000001f - v * m / kDt - bar;
          F += c;
        }
      }
    }
    float dv;
    if (settings.suspImplicitIntegration) {
      // Implicit in the damper and the spring: ks is the slope of the
      // spring force along the wheel's upward travel (the suspension
      // shortens as the wheel rises).
      const float ks = -suspension->GetSpringRate();
      const float Fr = F - (Fd + Fs);
      verticalAcceleration = Fr / m;
      dv = (Fd * kDt / m) / (kd * kDt / m + 1) + (v * ks * kDt + Fs) / (m / kDt - ks * kDt) + Fr * kDt / m;
    } else {
      verticalAcceleration = F / m;
      dv = F / m * kDt;
    }
    v += dv;
  }
  if (!std::isfinite(v)) v = 0;
  if (settings.dampVerticalVelocityReversal && OppositeSigns(previousVerticalVelocity, v)) {
    v = previousVerticalVelocity = verticalAcceleration = 0;
  }
  if (!settings.tustinTire) displacement = (v + previousVerticalVelocity) * 0.0005f;
  if (!std::isfinite(displacement)) displacement = 0;
  // The suspension's travel ends at its minimum and maximum length: a wheel
  // that would move beyond stops there (as when the suspension refuses).
  // A car file whose limits make no range gets one a metre beyond them.
  bool held = false;
  float minL = suspension->GetMinLength(), maxL = suspension->GetMaxLength();
  if (!(maxL > minL)) {
    const float lo = std::fmin(minL, maxL), hi = std::fmax(minL, maxL);
    minL = std::isfinite(lo) ? lo - 1 : -1;
    maxL = std::isfinite(hi) ? hi + 1 : 1;
  }
  {
    const float next = suspension->GetLength() - displacement;
    if (next < minL || next > maxL || !std::isfinite(next)) {
      const float target = next < minL ? minL : next > maxL ? maxL : suspension->GetLength();
      displacement = suspension->GetLength() - target;
      held = true;
    }
  }
  if (!suspension->ApplyWheelMotion(DVector3(0, displacement, 0), DVector3(0, held ? 0 : v, 0)) || held)
    v = 0;
  previousVerticalVelocity = v;
  verticalVelocity = v;
  UpdateCentre();
}

// ---------------------------------------------------------------------------
// Damping estimate

void VWheel::DetermineDamping(VWheel* const* wheels, int count) {
  if (!host->GetWheelSettings().autoDamping) return;
  const float M = car ? car->GetBodyMass() : 0;
  if (M < 1) qerr("VWheel:DetermineDamping(); very suspicious car body mass of %.2f\n", double(M));
  const float W = M * 9.80665f;
  const float cgZ = car ? car->GetCG().z : 0;
  float front = 0, rear = 0;
  for (int i = 0; i < count; i++) {
    const VWheel* w = wheels[i];
    if (!w || !w->suspension) continue;
    const float d = w->suspension->GetPosition().z - cgZ;
    if (d >= 0)
      front = d;
    else
      rear = d;
  }
  const float wheelbase = front - rear;
  if (std::fabs(wheelbase) < 0.00001f) {
    qwarn("Wheelbase of '%s' is 0.\n", car ? car->GetCarName() : "");
    return;
  }
  const float own = (suspension ? suspension->GetPosition().z : position.z) - cgZ;
  load = own >= 0 ? 0.5f * W * std::fabs(rear) / wheelbase : 0.5f * W * std::fabs(front) / wheelbase;
  EvaluateAtRest(load);
  const float latK = std::fabs(tire.latStiffness), longK = std::fabs(tire.longStiffness);
  if (latK > 0.00001f) dampingPredictLat = std::sqrt(host->GetTotalMass() * relaxationLat / latK);
  if (longK > 0.00001f && radius > 0.00001f)
    dampingPredictLong = std::sqrt(relaxationLong * inertia / (longK * radius * radius));
  if (!std::isfinite(dampingPredictLat)) dampingPredictLat = 0.5f;
  if (!std::isfinite(dampingPredictLong)) dampingPredictLong = 0.06f;
}
