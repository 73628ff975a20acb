// VCar: the driver's controls through the race's limits and the driving
// aids, placement, race flags, pit stops, levels, collisions, derived values
// and the statistics getters.
#include <engine/session/vailines.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vlevel.h>
#include <engine/session/vleveltable.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarresult.h>
#include <engine/vehicle/vclosingroad.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vphysicsplugin.h>
#include <engine/vehicle/vracequery.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dmatrix3.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <cmath>
#include <cstdio>

namespace {

// Below walking pace (m/s) a car given no throttle is held by its brakes,
// as a driver's foot holds it: on the grid, after a reset, on a slope,
// whatever the tyres' smallest forces would make of it.
constexpr float kStandSpeed = 1.4f;

DVector3 Normalized(const DVector3& v) {
  const float l = v.Length();
  return l > 0 ? DVector3(v.x / l, v.y / l, v.z / l) : v;
}

DVector3 Cross(const DVector3& a, const DVector3& b) {
  return DVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

void VCar::SetControls(const VCarControls& record) {
  controls = record;
  float& throttle = controls.value[VCarControls::THROTTLE];
  float& brakes = controls.value[VCarControls::BRAKES];
  float& clutch = controls.value[VCarControls::CLUTCH];
  bool racing = true;
  if (const VRaceQuery* race = links.race) {
    racing = race->IsRacing();
    if (!racing) {
      clutch = 1;
      const float maxStart = MainFloat("controls.max_start_throttle", 1);
      if (throttle > maxStart) throttle = maxStart;
      brakes = 1;
    }
    // Driving is allowed from the start lights to the finish flag (the
    // states in which a manual gearbox may shift).
    if (!race->CanShift(false)) throttle = 0;
  }
  if (flags & CAR_THROTTLE_CUT) throttle = 0;
  ApplyPaceCarRules(&throttle, &brakes);
  // The driver's throttle, before the engine's idle control adds its own.
  const float driverThrottle = throttle;
  if (steer) steer->SetInput(controls.value[VCarControls::STEER]);
  if (engine) engine->SetThrottle(throttle);
  // ASL brakes to the computer driver's line speed; without a line (no
  // computer driver yet, or a track whose road lines have no points) it
  // does nothing, and the hand-over goes on: ABS, clutch and handbrake
  // always reach the driveline.
  aslBraking = false;
  if (flags & (FLAG_AI | CAR_ABS))
    ApplyABS(&brakes);
  else
    absActive = false;
  // Standing with no throttle (or before the start, whatever the engine
  // does in neutral) the brakes hold the car: the anti-lock brakes would
  // read its standing wheels as locked and let it roll.
  standHeld = speed < kStandSpeed && (driverThrottle <= 0 || !racing);
  if (standHeld && brakes < 1) brakes = 1;
  if (driveline) driveline->SetInput(clutch, controls.value[VCarControls::HANDBRAKE]);
}

// The pace car and its followers; nothing while the scene has none.
void VCar::ApplyPaceCarRules(float* throttle, float* brakes) {
  if (!links.scene) return;
  VSceneCar* pace = links.scene->GetPaceCar();
  if (!pace || pace == this || !(pace->flags & FLAG_PACE_CAR2)) return;
  const VCar* paceCar = dynamic_cast<const VCar*>(pace);
  if (!paceCar) return;
  float gap = paceCar->totalDistance - totalDistance;
  if (gap < 0) gap += trackLength;
  const float closing = speed - paceCar->speed;
  const float t = closing > 0.00001f ? gap / closing : 99999;
  if (t < 1 || gap < 10) {
    if (body) body->SetVelocity(body->GetLinearVelocity() * 0.99f);
    *throttle = 0;
  }
  const float minDistance = MainFloat("pacecar.min_distance", 10);
  if (t < MainFloat("pacecar.min_distance_time", 5) || gap < minDistance) {
    float F = minDistance != 10 ? 1 - (gap - 10) / (minDistance - 10) : 0;
    if (F < 0)
      F = 0;
    else
      *throttle = 0;
    if (F > *brakes) *brakes = F;
  }
}

void VCar::ApplyABS(float* brakes) {
  if (!(speed > absMinVelocity && *brakes > 0)) {
    absActive = false;
    return;
  }
  float front = 0, rear = 0;
  for (int i = 0; i < wheelCount; i++) {
    if (IsFrontWheel(i))
      front += wheels[i]->spinVelocity;
    else
      rear += wheels[i]->spinVelocity;
  }
  // Front wheels that their brakes hold stand: from step to step they turn
  // by a hair either way (a ten-thousandth of a radian a second), which the
  // ratio would read as anything from a huge lead of the rear wheels to a
  // huge lag. A tread moving less than a few millimetres a second is locked.
  constexpr float kStandingSpin = 0.01f;  // rad/s, the front wheels' sum
  const float ratio = std::fabs(front) < kStandingSpin ? absMaxRatio + 1 : rear / front;
  if (absActive) {
    if (ratio <= absMinRatio) absActive = false;
  } else if (ratio > absMaxRatio) {
    absActive = true;
  }
  if (absActive) *brakes = 0;
}

void VCar::ApplySteering() {
  for (int i = 0; i < wheelCount; i++)
    if (wheels[i]->flags & VWheelBase::STEERED)
      wheels[i]->SetSteeringAngle(steer->GetWheelAngle(wheels[i]->lock));
}

void VCar::PlaceOnGrid(const DVector3& from, const DVector3& to) {
  VCarPlacement p;
  p.from = from;
  p.to = to;
  Warp(p);
}

void VCar::ResetBody() {
  SetVelocity(DVector3(0, 0, 0));
  SetRotationalVelocity(DVector3(0, 0, 0));
  velocity.Set(0, 0, 0);
}

void VCar::Warp(const VCarPlacement& placement) {
  hasNetworkSegment = false;
  if (robot) robot->Reset();
  if (!body) return;
  const DVector3 d = Normalized(placement.from - placement.to);
  const DVector3 s = Normalized(Cross(DVector3(0, 1, 0), d));
  const DVector3 u = Normalized(Cross(d, s));
  DMatrix3 m;
  for (int r = 0; r < 3; r++) {
    const float col[3] = {r == 0   ? s.x
                          : r == 1 ? s.y
                                   : s.z,
                          r == 0   ? u.x
                          : r == 1 ? u.y
                                   : u.z,
                          r == 0   ? d.x
                          : r == 1 ? d.y
                                   : d.z};
    for (int c = 0; c < 3; c++) m.At(r, c) = col[c];
  }
  DQuaternion q;
  q.FromMatrix3(m);
  SetRotation(q);
  DVector3 pos = placement.from - d * (body->length * 0.5f);
  float lift = -10000;
  for (int i = 0; i < wheelCount; i++) {
    suspensions[i]->Reset();
    // The wheels hang at the suspensions' reset length: they just touch.
    const float l = suspensions[i]->GetWarpLength() - suspensions[i]->GetPosition().y -
                    wheels[i]->position.y + wheels[i]->radius;
    if (l > lift) lift = l;
  }
  if (wheelCount == 0) lift = 0;
  pos.y += lift + MainFloat("car.warp_offset_y", 0);
  SetPosition(pos);
  lastPlacement = placement;
  placementPosition = pos;
  // The plug-in gets a unit quaternion and the exact matrix.
  const float qn = std::sqrt(q.Dot(q));
  placementQuaternion = qn > 0 ? DQuaternion(q.w / qn, q.x / qn, q.y / qn, q.z / qn) : DQuaternion();
  placementRotation = m;
  if (physicsPlugin) {
    // "Restart" never overlaps a step.
    const bool wasPaused = vmgr && vmgr->IsPaused();
    if (vmgr && !wasPaused) vmgr->Pause(true);
    physicsPlugin->Restart();
    VortaErrorRecord error{};
    if (physicsPlugin->GetError(&error)) {
      qwarn("eTorvix/DLL plugin '%s' error: %s\n", physicsPlugin->GetName(), error.message);
      char line[400];
      std::snprintf(line, sizeof(line), "eTorvix/DLL plugin '%s' error: %s\n", physicsPlugin->GetName(),
                    error.message);
      ConsolePrint(line);
    }
    if (vmgr && !wasPaused) vmgr->Pause(false);
  }
  resetPosition = resetOffsetPosition = pos;
  resetRotation = q;
  lastX = pos.x;
  lastZ = pos.z;
  ResetRaceState();
  body->ApplyDebugVelocities(
      DVector3(MainFloat("dbg_car.vx", 0), MainFloat("dbg_car.vy", 0), MainFloat("dbg_car.vz", 0)),
      DVector3(MainFloat("dbg_car.av_pitch", 0), MainFloat("dbg_car.av_yaw", 0),
               MainFloat("dbg_car.av_roll", 0)));
  for (int i = 0; i < wheelCount; i++) wheels[i]->Reset();
  engine->Reset();
  driveline->Reset();
  gearbox->Reset();
  gearbox->SetGear((flags & CAR_AUTO_CLUTCH) ? 2 : 0);
  SyncSceneState();
}

bool VCar::WarpToPosition(int kind, int n) {
  const VTrack* t = GetTrack();
  const std::vector<VTrackPos>* list = t ? (kind == 0 ? &t->grid : &t->pit) : nullptr;
  if (!list || n < 0 || n >= int(list->size())) {
    qwarn(kind == 0 ? "Missing grid pos #%d" : "Missing pit pos #%d", n);
    return false;
  }
  const VTrackPos& p = (*list)[size_t(n)];
  VCarPlacement placement;
  placement.from = DVector3(p.from[0], p.from[1], p.from[2]);
  placement.to = DVector3(p.to[0], p.to[1], p.to[2]);
  Warp(placement);
  return true;
}

void VCar::SetPosition(const DVector3& p) {
  if (body) body->SetPosition(p);
}

void VCar::SetVelocity(const DVector3& v) {
  if (body) body->SetVelocity(v);
}

void VCar::SetRotationalVelocity(const DVector3& w) {
  if (body) body->SetOmega(w);
}

void VCar::SetRotation(const DQuaternion& q) {
  if (!body) return;
  body->SetRotation(q);
  body->UpdateRotationMatrix();
}

void VCar::Raceflag(uint32_t mask) {
  const uint32_t before = raceFlags;
  raceFlags |= mask;
  const uint32_t fresh = raceFlags & ~before;
  if (fresh & RACE_DISQUALIFIED) ConsolePrint("Car disqualified\n");
  if (fresh & RACE_CAR_PROBLEM) ConsolePrint("Raceflag: car problem\n");
  if (fresh & (RACE_DISQUALIFIED | RACE_CAR_PROBLEM)) {
    EnableAI();
    RequestPitStop();
  }
  // The driver of the local car is spared the picture of the problem.
  if (fresh && vmgr && vmgr->GetRace() && links.scene && links.scene->GetLocalCar() == this)
    vmgr->GetRace()->ProblemFade();
}

void VCar::ClearRaceflag(uint32_t mask) {
  const uint32_t before = raceFlags;
  raceFlags &= ~mask;
  // The problem is over (the car drives the right way again): the picture
  // and the sound that its flag faded come back.
  if (before && !raceFlags && vmgr && vmgr->GetRace() && links.scene && links.scene->GetLocalCar() == this)
    vmgr->GetRace()->EndProblemFade();
}

void VCar::GetRaceflagText(qstring* out) const {
  out->Clear();
  const struct {
    uint32_t bit;
    const char* text;
  } names[] = {{RACE_DISQUALIFIED, "disqualified"},
               {RACE_CAR_PROBLEM, "carproblem"},
               {RACE_WRONG_DIRECTION, "wrongdir"}};
  for (const auto& n : names)
    if (raceFlags & n.bit) {
      if (out->IsNotEmpty()) *out += ", ";
      *out += n.text;
    }
}

void VCar::RequestPitStop() {
  if (flags & (CAR_PIT_REQUEST | CAR_IN_PITS)) return;
  flags |= CAR_PIT_REQUEST;
  ConsolePrint("Car requests pitstop.\n");
}

void VCar::AddPenalty(int n) {
  penalty += n;
}

void VCar::EnableAI() {
  // The driver drives at the race's performance for this car.
  if (VRace* race = robot && vmgr ? vmgr->GetRace() : nullptr)
    robot->performance = race->GetGrid()->GetAIPerformance(sceneIndex);
  flags |= FLAG_AI;
  ApplyLevel();
}

void VCar::DisableAI() {
  flags &= ~FLAG_AI;
  ApplyLevel();
}

void VCar::ApplyLevel() {
  if (flags & FLAG_AI) {
    level = 0;
    effectiveGrip = aiGripFactor;
    if (engine) engine->SetTorqueFactor(1);
    return;
  }
  level = MainInt("race.level", 0);
  const VLevel* entry = links.levels ? links.levels->GetLevel(level) : nullptr;
  if (!entry && links.levels) entry = links.levels->GetLevel(0);
  const float entryGrip = entry ? entry->grip : 1, entryTorque = entry ? entry->torque : 1;
  const float g = MainFloat("dbg_car.grip", 0), t = MainFloat("dbg_car.torque", 0);
  effectiveGrip = gripFactor * (g > 0 ? g : entryGrip);
  if (engine) engine->SetTorqueFactor(t > 0 ? t : entryTorque);
}

void VCar::SetGripFactor(float f) {
  gripFactor = f;
  ApplyLevel();
}

void VCar::ResetRaceState() {
  for (int& t : timelineTimes) t = 0;
  nextTimeline = 0;
  currentLine = 0;
  acceleration = acceleration2 = previousAcceleration = DVector3();
  frontLoadSum = rearLoadSum = leftLoadSum = rightLoadSum = 0;
  frontBrakeSum = rearBrakeSum = cgHeight = 0;
  trackLength = lapDistance = totalDistance = lateralRoad = 0;
  speed = previousSpeed = ffValue = previousFFValue = 0;
  lastTotalDistance = 0;
  airborneTimer.Stop();
  offRoadTimer.Stop();
  standstillTimer.Stop();
  airborneTimer.Reset();
  offRoadTimer.Reset();
  standstillTimer.Reset();
  flags &= ~(CAR_PIT_REQUEST | CAR_IN_PITS | CAR_THROTTLE_CUT);
  absActive = aslBraking = false;
  carAhead = carBehind = nullptr;
  hasRoadDistance = false;
}

void VCar::UpdateDerivedValues() {
  previousAcceleration = acceleration;
  previousSpeed = speed;
  previousFFValue = ffValue;
  ffValue = links.controls ? links.controls->GetForceFeedbackOutput() : 0;
  if (body) {
    const float m = GetMass();
    DVector3 f;
    body->WorldToBodyDir(body->GetForce(), &f);
    acceleration = m > 0 ? f * (1 / m) : DVector3();
  }
  frontLoadSum = rearLoadSum = leftLoadSum = rightLoadSum = frontBrakeSum = rearBrakeSum = 0;
  float h = 0;
  for (int i = 0; i < wheelCount; i++) {
    const VWheel* w = wheels[i];
    const VSuspension* s = suspensions[i];
    if (IsFrontWheel(i)) {
      frontLoadSum += w->load;
      frontBrakeSum += std::fabs(w->brakeTorque);
    } else {
      rearLoadSum += w->load;
      rearBrakeSum += std::fabs(w->brakeTorque);
    }
    if (s->GetPosition().x > 0)
      leftLoadSum += w->load;
    else
      rightLoadSum += w->load;
    h += w->radius + s->GetLength() + w->surfaceDistance - s->GetPosition().y + cgOffset.y;
  }
  cgHeight = wheelCount > 0 ? h / float(wheelCount) : 0;
  const VTrack* t = GetTrack();
  trackLength = t ? t->trackLength : 0;
  lapDistance = 0;
  lateralRoad = 0;
  bool onRoad = false;
  if (t && wheelCount > 0) {
    const VSurfaceInfo& s = wheels[0]->surface;
    lateralRoad = s.u;
    const int lineCount = t->spline.GetLineCount();
    if ((s.flags & VSurfaceInfo::ON_SPLINE) && lineCount > 0) {
      const int index = (s.splineTriangle / 2) % lineCount;
      const VSplineLine& line = t->spline.GetLines()[index < 0 ? 0 : index];
      lapDistance = line.distance + s.v * line.length;
      if (lapDistance > trackLength) lapDistance = 0;
      onRoad = true;
    } else if (float u = 0, v = 0; VClosingRoadUV(t, s, &u, &v)) {
      // The stretch from the last line back to the line: the road all the
      // same, and the distance runs on to the track's length.
      const VSplineLine& line = t->spline.GetLines()[lineCount - 1];
      lateralRoad = u;
      lapDistance = line.distance + v * line.length;
      if (lapDistance > trackLength) lapDistance = 0;
      onRoad = true;
    }
  }
  // The laps come from the race's lap timing (none: the distance is that of
  // the current lap). Before its first crossing a car on the grid behind the
  // line is on lap -1, its total distance below 0; on the line itself it
  // counts as lap 0.
  int laps = 0;
  if (const VLapTiming* timing = VLapTiming::GetCurrent()) laps = timing->GetCurrentLap(this);
  if (laps < 0 && lapDistance < 0.01f) laps = 0;
  totalDistance = lapDistance + trackLength * float(laps);
  // Off the road the distance reads 0: where the car left the road is remembered.
  if (onRoad) {
    roadDistance = totalDistance;
    hasRoadDistance = true;
  }
  speed = body ? body->GetLinearVelocity().Length() : 0;
}

void VCar::UpdatePitStop() {
  if ((flags & CAR_IN_PITS) && !(flags & FLAG_HIDDEN)) {
    // The nearest car still racing that can be seen; alone on the track no
    // car is close.
    float nearest = -1;
    const VScene* scene = links.scene;
    for (int i = 0, n = scene ? scene->GetCarCount() : 0; i < n; i++) {
      const VSceneCar* other = scene->GetCar(i);
      if (!other || other == static_cast<const VSceneCar*>(this) || (other->flags & FLAG_HIDDEN) ||
          (other->raceFlags & (RACE_DISQUALIFIED | RACE_CAR_PROBLEM)))
        continue;
      const float d = (other->position - position).Length();
      if (nearest < 0 || d < nearest) nearest = d;
    }
    if (nearest >= 0) {
      char line[64];
      std::snprintf(line, sizeof(line), "Distance to other cars: %.2f\n", double(nearest));
      ConsolePrint(line);
    }
    if (nearest < 0 || nearest > float(MainInt("rules.pitstop_autohide_distance", 100))) {
      ConsolePrint("No cars close; hide.\n");
      Hide();
    }
  } else if (flags & CAR_PIT_REQUEST) {
    const VTrack* t = GetTrack();
    const int n = t ? t->spline.GetLineCount() : 0;
    if (n > 0 && (t->spline.GetLines()[currentLine % n].flags & 1)) {
      ConsolePrint("Pitstop entry.\n");
      flags &= ~CAR_PIT_REQUEST;
      flags |= CAR_IN_PITS;
    }
  }
}

void VCar::StartCollision(VCar* other) {
  collidedThisStep = true;
  if (flags & CAR_COLLIDING) return;
  flags |= CAR_COLLIDING;
  if (other && !(other->flags & CAR_COLLIDING)) other->StartCollision(this);
  collisionPartner = other;
  collisionImpact = !touchedLastStep;
  collisionEndTime = GetSimTime() + MainInt("dbg_car.collide_time", 0);
  if (body) {
    savedVelocity = body->GetLinearVelocity();
    savedOmega = body->GetAngularVelocity();
  }
}

void VCar::EndCollision() {
  flags &= ~CAR_COLLIDING;
  VCar* partner = collisionPartner;
  collisionPartner = nullptr;
  // Cars that keep touching start a new collision every step (the collision
  // time is 0 by default), each saving the speed of the step before: damped
  // every step, a car could never gain speed while it touches another, and
  // cars touching at a standstill (saved speed 0) were held there for good.
  // The damping takes back what an impact added, at the end of the collision
  // that the first touch started; a lasting touch is the physics' own.
  const bool impact = collisionImpact;
  collisionImpact = false;
  if (!impact) return;
  if (!vmgr || !(vmgr->GetDebugFlags() & VManager::DBG_CONSERVE_MOMENTUM) || !body) return;
  const float m1 = GetMass(), m2 = partner ? partner->GetMass() : 0;
  const float v2now = partner && partner->body ? partner->body->GetLinearVelocity().Length() : 0;
  const float v2saved = partner ? partner->savedVelocity.Length() : 0;
  float den = m1 * body->GetLinearVelocity().Length() + m2 * v2now;
  if (den < 0.00001f) return;
  float ratio = (m1 * savedVelocity.Length() + m2 * v2saved) / den;
  if (ratio < 1) {
    body->SetVelocity(body->GetLinearVelocity() * ratio);
    if (partner && partner->body) partner->body->SetVelocity(partner->body->GetLinearVelocity() * ratio);
  }
  const float w2now = partner && partner->body ? partner->body->GetAngularVelocity().Length() : 0;
  const float w2saved = partner ? partner->savedOmega.Length() : 0;
  den = m1 * body->GetAngularVelocity().Length() + m2 * w2now;
  if (den < 0.00001f) return;
  ratio = (m1 * savedOmega.Length() + m2 * w2saved) / den;
  if (ratio < 1) {
    body->SetOmega(body->GetAngularVelocity() * ratio);
    if (partner && partner->body) partner->body->SetOmega(partner->body->GetAngularVelocity() * ratio);
  }
}

namespace {

bool (*g_collisionHandler)(VCar* a, VCar* b) = nullptr;

}  // namespace

void VCar::SetCollisionHandler(bool (*handler)(VCar* a, VCar* b)) {
  g_collisionHandler = handler;
}

void VCar::OnCarCollision(VCar* a, VCar* b) {
  if (!a || !b) return;
  if ((a->flags & CAR_COLLIDING) || (b->flags & CAR_COLLIDING)) return;
  if (g_collisionHandler && g_collisionHandler(a, b)) return;
  a->StartCollision(b);
}

void VCar::Refuel() {
  if (fuel) fuel->Refill();
}

void VCar::SilenceSounds() {
  for (auto& s : sounds.sets) s.volume = 0;
  for (auto& p : sounds.producers) p.volume = 0;
}

void VCar::OutRaceResult(VCarResult* out) {
  if (flags & FLAG_NETWORK) return;
  if (links.scene && links.scene->GetLocalCar() != this) return;
  // A multi-screen set or a remote-start slave runs the race of another
  // machine, which reports it.
  if (vmgr && vmgr->GetMultiview()) return;
  if (vmgr && !vmgr->GetSlot(VManager::SLOT_AUTOJOIN).IsEmpty() && MainInt("autojoin.slave", 0) != 0) return;
  const VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  const bool qualifying = race && race->GetSessionType() != VRace::SESSION_RACE;
  if (race && race->GetEventType() == 2 && qualifying) {
    ConsolePrint("Not a racing session (in a real race); skipping database results\n");
    return;
  }
  const bool distanceRanking = MainInt(qualifying ? "race.qualify_ranking" : "race.ranking", 0) == 1;
  VCarResult r;
  r.Clear();
  if (links.mainInfo) {
    links.mainInfo->GetString("race.cid", r.cid, "");
    links.mainInfo->GetString("race.competition_id", r.competitionId, "");
  }
  r.car = folderName;
  r.car.CutUnderscoredNumber();
  if (const VTrack* t = GetTrack()) r.track = t->name;
  r.distance = int(totalDistance);
  // The lap timing's laps of this car: its best lap, the laps it completed
  // and, ranked by time, the moment it crossed the line with the last of
  // them (the results table's total); ranked by distance the race's time.
  if (const VLapTiming* timing = VLapTiming::GetCurrent()) {
    const int lap = timing->GetCurrentLap(this);
    r.laps = lap < 0 ? 0 : lap;
    r.bestLap = timing->GetBestLap(this);
    if (!distanceRanking) r.timeDriven = timing->GetLapStartTime(this, r.laps);
  }
  if (distanceRanking && race) r.timeDriven = race->GetRaceTime();
  r.heat = MainInt("race.heat", 0);
  r.level = level;
  r.penalty = penalty;
  if (penalty != 0) {
    if (distanceRanking) {
      qinfo("VCar:OutRaceResult: apply penalty (%d) to distance (%d).\n", penalty, r.distance);
      r.distance -= penalty;
    } else {
      qinfo("VCar:OutRaceResult: apply penalty (%d) to time (%d).\n", penalty, r.timeDriven);
      r.timeDriven += penalty;
    }
  }
  if (raceFlags & RACE_DISQUALIFIED) {
    ConsolePrint("Car is disqualified; zero results.\n");
    qinfo("Car is disqualified; zero results.\n");
    r.distance = r.bestLap = r.timeDriven = r.laps = r.penalty = 0;
  }
  // The telemetry log of this car is closed first; the result names its
  // file by its full path.
  VLog* log = vmgr ? vmgr->GetLog() : nullptr;
  if (log && log->IsOpen() && log->GetCar() == this) {
    const qstring name = log->GetFileName();
    log->Close();
    qstring dir;
    QGetCurrentDir(dir);
    r.logFile = dir;
    r.logFile += "/";
    r.logFile += name;
  }
  r.ghostFile.Clear();
  if (r.distance < 0) r.distance = 0;
  if (out)
    *out = r;
  else if (links.resultSink)
    links.resultSink(links.resultUser, r);
}

// --- Statistics getters -------------------------------------------------

float VCar::GetVelocityTach() const {
  if (!gearbox || wheelCount == 0) return 0;
  const VDriveLineComp* child = gearbox->GetChild(0);
  const float ratio = child ? child->GetRatio() : 1;
  const VWheel* w = wheels[wheelCount > 2 ? 2 : 0];
  return gearbox->GetRotationalVelocity() / (ratio != 0 ? ratio : 1) * w->radius;
}

float VCar::GetRoll() const {
  const DMatrix3& R = body->GetRotationMatrix();
  if (R.At(1, 0) == 0 && R.At(1, 1) == 0) return -std::atan2(R.At(0, 1), R.At(0, 0));
  return -std::atan2(-R.At(1, 0), R.At(1, 1));
}

float VCar::GetPitch() const {
  float s = body->GetRotationMatrix().At(1, 2);
  if (s > 1) s = 1;
  if (s < -1) s = -1;
  return std::asin(s);
}

float VCar::GetAngleToRoad(int column) const {
  // The mean ground normal under the wheels that touch the road (kerbs left out: they tilt by themselves).
  float n[3] = {0, 0, 0};
  int count = 0;
  for (int i = 0; i < wheelCount; i++) {
    const VWheel* w = wheels[i];
    if (!w || !w->contact) continue;
    const VSurfaceInfo& s = w->surface;
    if (s.surface && s.surface->type == VSurfaceType::KERB) continue;
    for (int k = 0; k < 3; k++) n[k] += s.normal[k];
    count++;
  }
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!count || !(len > 0.00001f) || !body) return 0;
  const DMatrix3& R = body->GetRotationMatrix();
  float d = (n[0] * R.At(0, column) + n[1] * R.At(1, column) + n[2] * R.At(2, column)) / len;
  if (!(d >= -1)) d = -1;
  if (d > 1) d = 1;
  return 1.5707963f - std::acos(d);
}

float VCar::GetRollBC() const {
  return GetAngleToRoad(0);
}

float VCar::GetPitchBC() const {
  return GetAngleToRoad(2);
}

float VCar::GetHeading() const {
  const DMatrix3& R = body->GetRotationMatrix();
  return -std::atan2(R.At(2, 0), R.At(2, 2));
}

float VCar::GetSideSlip() const {
  const DVector3& v = body->GetBodyLinearVelocity();
  const float len = v.Length();
  if (len < 0.1f) return 0;
  const float a = std::atan2(v.x, v.z);
  return a < -10 || a > 10 ? 0 : a;
}

// f and r: the mean slip angles of the front and the rear wheels.
float VCar::GetUnderOversteer() const {
  float f = 0, r = 0;
  int nf = 0, nr = 0;
  for (int i = 0; i < wheelCount; i++) {
    if (IsFrontWheel(i)) {
      f += wheels[i]->slipAngle;
      nf++;
    } else {
      r += wheels[i]->slipAngle;
      nr++;
    }
  }
  if (nf == 0 && nr == 0) return 0;
  if (nf) f /= float(nf);
  if (nr) r /= float(nr);
  const bool sameSign = (f > 0 && r > 0) || (f < 0 && r < 0);
  if (sameSign && std::fabs(f) > std::fabs(r)) return -std::fabs(f + r) / aiUndersteer;
  if (sameSign) return std::fabs(f - r) / aiOversteer;
  return (std::fabs(r) - std::fabs(f)) / aiOversteer;
}

float VCar::GetAligningTorque() const {
  float t = 0;
  for (int i = 0; i < wheelCount; i++)
    if (wheels[i]->flags & VWheelBase::STEERED) t += wheels[i]->tire.mz;
  return t;
}

// In road widths across the road (0 left edge, 1 right edge): the first two
// wheels' mean position minus the computer driver's racing line at the road
// line under the first wheel; the road's middle where there is no such line.
float VCar::GetLateralOffset() const {
  if (wheelCount < 2) return 0;
  const VSurfaceInfo& first = wheels[0]->surface;
  float line = 0.5f;
  const VAILines* lines = robot ? robot->GetLines() : nullptr;
  if (lines && first.splineTriangle >= 0)
    if (const VAILine* l = lines->GetLine(first.splineTriangle / 2)) line = l->uRacing;
  return (first.u + wheels[1]->surface.u) * 0.5f - line;
}
