/*
 * Copies the live state of one VCar into the plain records that the controllers read, and passes
 * control records, the control source and the take-over on to the car. The member getters refuse a
 * null car and leave the rest to static Fill functions, which refuse a car that is not loaded or
 * has no body before they write to the record. The link keeps nothing but a bare pointer, so a
 * call reads the car as it stands at that moment. The manager is optional: without it the
 * take-over shows no text and the records lack the level and the default surface.
 */
#include <engine/input/vcarlocallink.h>
#include <engine/input/vchaircarstate.h>
#include <engine/input/vmotioncarstate.h>
#include <engine/input/vsteeringfeedback.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vlevel.h>
#include <engine/session/vleveltable.h>
#include <engine/session/vmanager.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <tessel/qlanguage.h>

namespace {
// 180 divided by pi, for turning radians into degrees.
constexpr float kDegrees = 57.29578f;
}

bool VCarLocalLink::IsComputerDriven() const {
  // With no car linked this is false, as is the network query below.
  return car && (car->flags & VSceneCar::FLAG_AI);
}

bool VCarLocalLink::IsNetworkCar() const {
  return car && (car->flags & VSceneCar::FLAG_NETWORK);
}

void VCarLocalLink::TakeOver() {
  if (!car) return;
  // The change of driver comes first and does not depend on the manager, so it happens even where
  // no text can be shown.
  car->EnableAI();
  if (vmgr && vmgr->GetInfoPaint()) {
    QLanguage* lang = vmgr->GetLanguageUC();
    // The key itself serves as the text when there is no language object or the lookup gives null,
    // so SetText gets a real string either way.
    const char* text = lang ? lang->GetString("racing.safety_error", "racing.safety_error") : nullptr;
    vmgr->GetInfoPaint()->SetText(text ? text : "racing.safety_error");
  }
}

void VCarLocalLink::SetControls(const VCarControls& controls) {
  if (car) car->SetControls(controls);
}

void VCarLocalLink::SetControlSource(VControlSource* source) {
  if (car) car->SetControlSource(source);
}

bool VCarLocalLink::GetChairCarState(VChairCarState& out) const {
  return car && FillChairCarState(*car, out);
}

bool VCarLocalLink::FillChairCarState(const VCar& car, VChairCarState& out) {
  const VBody* body = car.GetBody();
  if (!car.IsLoaded() || !body) return false;
  // Starting from a fresh record gives the fields not set below their defaults: paceNoteImage
  // stays -1, trackLength stays 0, and a missing engine, gearbox or steering leaves zeros instead
  // of values from an earlier step.
  out = VChairCarState();
  out.timeMs = car.GetSimTime();
  const DVector3& a = car.GetAcceleration();
  out.acceleration[0] = a.x;
  out.acceleration[1] = a.y;
  out.acceleration[2] = a.z;
  for (int i = 0; i < 9; i++) out.rotation[i] = body->GetRotationMatrix().m[i];
  const DVector3& p = body->GetPosition();
  const DVector3& v = body->GetLinearVelocity();
  out.position[0] = p.x;
  out.position[1] = p.y;
  out.position[2] = p.z;
  out.velocity[0] = v.x;
  out.velocity[1] = v.y;
  out.velocity[2] = v.z;
  out.speed = v.Length();
  out.aligningTorque = car.GetAligningTorque();
  const int n = car.GetWheelCount();
  // The arrays hold four wheels. A car with six reports its first four, and the count is cut with
  // them so that a reader looping to wheelCount stays inside the arrays.
  out.wheelCount = n < VChairCarState::MAX_WHEELS ? n : VChairCarState::MAX_WHEELS;
  for (int i = 0; i < out.wheelCount; i++) {
    const VWheel* w = car.GetWheelPart(i);
    const VSuspension* s = car.GetSuspension(i);
    out.wheelRotationalVelocity[i] = w ? w->GetRotationalVelocity() : 0;
    // Positive while the spring is compressed: a rest length of 0.30 m and a current length of
    // 0.25 m give 0.05.
    out.springTravel[i] = s ? s->GetRestLength() - s->GetLength() : 0;
  }
  if (const VEngine* e = car.GetEngine()) {
    out.engineRotationalVelocity = e->GetRotationalVelocity();
    out.engineTorque = e->GetTorque();
    out.speedLimiter = (e->GetFlags() & VEngine::SPEED_LIMITER) != 0;
  }
  if (const VGearBox* g = car.GetGearBox()) out.gear = g->GetGear();
  if (const VSteer* s = car.GetSteering()) out.steeringAngle = s->GetAngle();
  out.lapDistance = car.GetLapDistance();
  // The angles are scaled from radians here, because the chair record wants degrees: 0.1 becomes
  // about 5.73.
  out.pitch = car.GetPitch() * kDegrees;
  out.roll = car.GetRoll() * kDegrees;
  out.gravity = car.GetGravity();
  out.headlights = car.GetLights();
  const VCarControls& c = car.GetControls();
  out.throttle = c.value[VCarControls::THROTTLE];
  out.brakes = c.value[VCarControls::BRAKES];
  out.clutch = c.value[VCarControls::CLUTCH];
  out.handbrake = c.value[VCarControls::HANDBRAKE];
  out.carFolder = car.GetShortName();
  if (const VTrack* t = car.GetTrack()) {
    // The folder's own name, without "data/tracks/".
    const char* dir = t->GetDir().cstr();
    // A std::string must not be assigned a null pointer, so a null directory becomes an empty
    // name.
    out.trackFolder = dir ? dir : "";
    // For "data/tracks/abc" the last slash is at index 11, so 12 characters are erased and "abc"
    // remains. A path without a slash is kept whole.
    const size_t slash = out.trackFolder.find_last_of('/');
    if (slash != std::string::npos) out.trackFolder.erase(0, slash + 1);
  }
  return true;
}

bool VCarLocalLink::GetMotionCarState(VMotionCarState& out) const {
  return car && FillMotionCarState(*car, out);
}

bool VCarLocalLink::FillMotionCarState(const VCar& car, VMotionCarState& out) {
  const VBody* body = car.GetBody();
  if (!car.IsLoaded() || !body) return false;
  out = VMotionCarState();
  const DVector3& a = car.GetAcceleration();
  out.acceleration[0] = a.x, out.acceleration[1] = a.y, out.acceleration[2] = a.z;
  out.accFactor = car.GetAccFactor();
  const DVector3& f = body->GetForce();
  out.bodyForce[0] = f.x, out.bodyForce[1] = f.y, out.bodyForce[2] = f.z;
  const float mass = car.GetMass();
  // Keeps the record's rule that the mass is above 0. A NaN also ends up as 1, since its
  // comparison is false.
  out.mass = mass > 0 ? mass : 1;
  out.speed = body->GetLinearVelocity().Length();
  // The car keeps no angular acceleration of its own: the body's serves both.
  const DVector3& w = body->GetAngularAcceleration();
  for (float* v : {out.bodyAngularAcceleration, out.carAngularAcceleration})
    v[0] = w.x, v[1] = w.y, v[2] = w.z;
  // The seat tilts by the car's angles against the road, not by the road's own banking and slope.
  out.roll = car.GetRollBC();
  // Both angles stay in radians here, unlike the degrees of the chair record.
  out.pitch = car.GetPitchBC();
  if (vmgr && vmgr->GetLevels() && vmgr->GetLevels()->GetCount() > 0) {
    VLevelTable* levels = vmgr->GetLevels();
    VLevel* level = levels->GetLevel(car.GetLevel());
    // When the lookup of the car's own level gives null, entry 0 stands in. If that is null too,
    // hasLevel stays false and the switch keeps its default of 1.
    if (!level) level = levels->GetLevel(0);
    if (level) {
      out.hasLevel = true;
      out.systemModelSwitch = level->systemModelSwitch;
    }
  }
  if (const VGearBox* g = car.GetGearBox()) out.gearCount = g->GetGearCount();
  if (const VEngine* e = car.GetEngine()) out.engineRotationalVelocity = e->GetRotationalVelocity();
  out.stateFlags = car.raceFlags;
  return true;
}

bool VCarLocalLink::GetSteeringFeedbackCar(VSteeringFeedbackCar& out) {
  // The default surface comes from the manager's current track, not from the track the car itself
  // points to; with no manager there is none.
  return car && FillSteeringFeedbackCar(*car, vmgr ? vmgr->GetCurrentTrack() : nullptr, out);
}

// Unlike the other two Fill functions this one does not reset the record: steerLeft and steerRight
// are written only when the car has a control source, and otherwise keep what the caller passed
// in.
bool VCarLocalLink::FillSteeringFeedbackCar(VCar& car, const VTrack* track, VSteeringFeedbackCar& out) {
  const VBody* body = car.GetBody();
  if (!car.IsLoaded() || !body) return false;
  out.speed = body->GetLinearVelocity().Length();
  out.wheelCount = 0;
  // The limit applies to the slots filled, not to the car's wheel index. Null wheels are skipped
  // without leaving a gap, so if wheel 1 of three is null, wheels 0 and 2 land in slots 0 and 1.
  for (int i = 0; i < car.GetWheelCount() && out.wheelCount < VSteeringFeedbackCar::MAX_WHEELS; i++) {
    const VWheel* w = car.GetWheelPart(i);
    if (!w) continue;
    VSteeringFeedbackWheel& fw = out.wheel[out.wheelCount++];
    fw.steered = (w->flags & VWheelBase::STEERED) != 0;
    fw.torque = w->steeringTorque;
    fw.hasSurface = w->surface.surface != nullptr;
    fw.surfaceType = fw.hasSurface ? w->surface.surface->type : 0;
    fw.steerNoise = fw.hasSurface ? w->surface.surface->steerNoise : 0;
    // A factor of 1 lets a kerb's noise into the rumble unscaled.
    fw.kerbFactor = 1;
  }
  const VSurfaceType* def = track ? track->GetSurfaceType(0) : nullptr;
  out.hasDefaultSurface = def != nullptr;
  out.defaultSteerNoise = def ? def->steerNoise : 0;
  if (const VControlSource* controls = car.GetControlSource()) {
    out.steerLeft = controls->GetControlValue(VControlSource::STEERLEFT);
    out.steerRight = controls->GetControlValue(VControlSource::STEERRIGHT);
  }
  out.factor = car.GetFFFactor();
  // This is the car's own filter, not a copy. ComputeSteeringFeedback changes its state, so
  // computing twice from one record moves the filter twice.
  out.filter = car.GetFFFilter();
  return true;
}
