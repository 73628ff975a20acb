// VCar: the 1 ms step (Step, PreStep, PostStep) and the per-frame update
// (Update, lights). Nothing here allocates.
#include <engine/session/hosthooks.h>
#include <engine/session/vcarexhaust.h>
#include <engine/session/vcarlight.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vscene.h>
#include <engine/session/vviewset.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/carpilotcontroller.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vclosingroad.h>
#include <engine/vehicle/vcontrolsource.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vmodel.h>
#include <engine/vehicle/vpartialphysics.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwing.h>
#include <marl/marlrandom.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Radians in one turn. FUEL_UPDATE divides a speed in rad/s by this and multiplies by 60 to get
// rpm, so 628.3 rad/s becomes about 6000 rpm.
constexpr float kTwoPi = 6.2831853f;
}

// ---------------------------------------------------------------------------
// The stage table: the default runs the car's own parts.

void VCarStepStages::Run(VCar& car, Stage stage, int index) {
  // index picks the wheel, suspension or wing in the per-part stages and must lie below the
  // matching count; the other stages ignore it and get 0.
  switch (stage) {
    case BODY_PRE_STEP:
      car.body->PreStep();
      break;
    case WHEEL_PRE_STEP:
      car.wheels[index]->PreStep();
      break;
    case SUSPENSION_CLEAR_FORCES:
      car.suspensions[index]->ClearForces();
      break;
    case ENGINE_FORCES:
      car.engine->CalcForces();
      break;
    case AERO_STEP:
      car.partialPhysics->AeroStep();
      break;
    case WING_FORCES:
      car.wings[index]->CalcForces(car.body->GetBodyLinearVelocity(), car.body->GetDraftFactor());
      break;
    case SUSPENSION_FORCES:
      car.suspensions[index]->CalcForces();
      break;
    case WHEEL_FORCES:
      car.wheels[index]->CalcForces();
      break;
    case DRIVELINE_FORCES:
      car.driveline->CalcForces();
      break;
    case BODY_FORCES:
      car.body->CalcForces();
      break;
    case DRIVELINE_ACCELERATIONS:
      car.driveline->CalcAccelerations();
      break;
    case FUEL_UPDATE: {
      const VEngine* e = car.engine;
      const float rpm = e->GetRotationalVelocity() / kTwoPi * 60;
      // The second argument is the torque on offer at this speed: the maximum setting times the
      // torque factor, less engine braking. With 400, a factor of 1 and 50 of braking it is 350.
      car.fuel->Update(e->GetTorque(),
                       e->GetMaxTorqueSetting() * e->GetTorqueFactor() - e->GetBrakingTorque(rpm), rpm,
                       e->GetMaxRPM(), car.speed);
      break;
    }
    case WHEEL_ACCELERATIONS:
      car.wheels[index]->CalcWheelAccelerations();
      break;
    case BODY_APPLY_FORCES:
      car.body->ApplyForces();
      break;
    case FUEL_STEP:
      // The step length in seconds. Step hands viewSet the same 0.001 and PostStep hands it to the
      // body's Sync, so the three must change together.
      car.fuel->Step(0.001f);
      break;
    case BODY_STEP_STAGE:
      car.body->StepStage();
      break;
    case END_COLLISION:
      car.EndCollision();
      break;
    case WHEEL_INTEGRATE:
      car.wheels[index]->Integrate();
      break;
    case DRIVELINE_INTEGRATE:
      car.driveline->Integrate();
      break;
    case GEARBOX_VELOCITY:
      car.driveline->UpdateGearBoxVelocity();
      break;
    // The number of stages, not a stage: listed so that the switch covers the whole enum.
    case STAGE_COUNT:
      break;
  }
}

// One instance, built on the first call and shared by its users for the rest of the program;
// callers must not delete it.
VCarStepStages* VCarStepStages::Default() {
  static VCarStepStages own;
  return &own;
}

// The names must stand in the order of the Stage enum, and a new stage needs one here too: a
// missing last entry would be a null pointer. A number out of range gives an empty string instead.
const char* VCarStepStages::GetName(int stage) {
  static const char* const kNames[STAGE_COUNT] = {"body pre-step",
                                                  "wheel pre-step",
                                                  "suspension clear forces",
                                                  "engine forces",
                                                  "aero step",
                                                  "wing forces",
                                                  "suspension forces",
                                                  "wheel forces",
                                                  "driveline forces",
                                                  "body forces",
                                                  "driveline accelerations",
                                                  "fuel update",
                                                  "wheel accelerations",
                                                  "body apply forces",
                                                  "fuel step",
                                                  "body step stage",
                                                  "end collision",
                                                  "wheel integrate",
                                                  "driveline integrate",
                                                  "gearbox velocity"};
  return stage >= 0 && stage < STAGE_COUNT ? kNames[stage] : "";
}

// Moves the car by one step along one of several paths: host skip, remote car, physics plug-in or
// the car's own stages. PostStep is not called from here; it has to follow, as it measures the way
// the car went.
void VCar::Step() {
  if (!loaded) return;
  ReadEnvironment();
  if (viewSet) viewSet->Update(0.001f);
  // The pre-step still runs, so wheel contact, the timers and segmentStart stay current while no
  // forces or integration run. The light pulse stands still too.
  if (HostSkipsSimulation()) {
    PreStep();
    return;
  }
  lightPulse->Advance(1.0f);
  VCarStepStages& run = *stepStages;
  using S = VCarStepStages;
  if (flags & FLAG_NETWORK) {
    // A remote car: its lag correction places it (none yet: it keeps its
    // pose) and runs its pre-step; the wheels integrate.
    PreStep();
    UpdateExhausts();
    for (int i = 0; i < wheelCount; i++) run.Run(*this, S::WHEEL_INTEGRATE, i);
    run.Run(*this, S::BODY_STEP_STAGE, 0);
    if ((flags & CAR_COLLIDING) && GetSimTime() >= collisionEndTime) run.Run(*this, S::END_COLLISION, 0);
    UpdateWheelEffects();
    return;
  }
  ApplySteering();
  PreStep();
  UpdateExhausts();
  // True ends the step here: the stages below, UpdateGenericModels and UpdateWheelEffects are then
  // not run by Step.
  if (StepPhysicsPlugin()) return;

  // The car's own model, in its fixed order.
  run.Run(*this, S::ENGINE_FORCES, 0);
  // One aero step takes the place of the wing stages; running both would count the air forces
  // twice.
  if (partialPhysics->GetFlags() & VPartialPhysics::AERO)
    run.Run(*this, S::AERO_STEP, 0);
  else
    for (int i = 0; i < wingCount; i++) run.Run(*this, S::WING_FORCES, i);
  // Whole passes, not one loop per wheel: the suspensions are all done before the first wheel
  // computes its forces, so no wheel works with a mix of old and new suspension values.
  for (int i = 0; i < wheelCount; i++) run.Run(*this, S::SUSPENSION_FORCES, i);
  for (int i = 0; i < wheelCount; i++) run.Run(*this, S::WHEEL_FORCES, i);
  run.Run(*this, S::DRIVELINE_FORCES, 0);
  run.Run(*this, S::BODY_FORCES, 0);
  run.Run(*this, S::DRIVELINE_ACCELERATIONS, 0);
  run.Run(*this, S::FUEL_UPDATE, 0);
  for (int i = 0; i < wheelCount; i++) run.Run(*this, S::WHEEL_ACCELERATIONS, i);
  run.Run(*this, S::BODY_APPLY_FORCES, 0);
  run.Run(*this, S::FUEL_STEP, 0);
  run.Run(*this, S::BODY_STEP_STAGE, 0);
  // Tested after the body has stepped. With collisionEndTime at 5000, the step at 4999 leaves the
  // collision running and the one at 5000 ends it.
  if ((flags & CAR_COLLIDING) && GetSimTime() >= collisionEndTime) run.Run(*this, S::END_COLLISION, 0);
  for (int i = 0; i < wheelCount; i++) run.Run(*this, S::WHEEL_INTEGRATE, i);
  run.Run(*this, S::DRIVELINE_INTEGRATE, 0);
  // Last, because the gearbox speed is to follow the driveline speeds that have just been
  // integrated.
  run.Run(*this, S::GEARBOX_VELOCITY, 0);
  body->UpdateGenericModels();
  UpdateWheelEffects();
  // The state message to network peers comes with the network layer.
}

// Prepares contact, timers and the start of the step's path. Step calls it on each path past its
// loaded check, also when the simulation is skipped.
void VCar::PreStep() {
  if (!loaded) return;
  VCarStepStages& run = *stepStages;
  run.Run(*this, VCarStepStages::BODY_PRE_STEP, 0);
  for (int i = 0; i < wheelCount; i++) {
    run.Run(*this, VCarStepStages::WHEEL_PRE_STEP, i);
    run.Run(*this, VCarStepStages::SUSPENSION_CLEAR_FORCES, i);
  }
  // Filled after the wheel pre-steps, so the state handed over holds this step's contact, and
  // before Step reaches StepPhysicsPlugin.
  if (partialPhysics->IsActive()) {
    partialPhysics->SetStepState(GetSimTime());
    VortaCarState state;
    FillCarState(&state);
    partialPhysics->SetCarState(state);
  }
  // Measures one unbroken halt: reaching a speed of 1 sets the time back to zero. Start is called
  // again on each slow step, so it must leave a running timer alone.
  if (body->GetLinearVelocity().Length() < 1.0f) {
    standstillTimer.Start();
  } else {
    standstillTimer.Stop();
    standstillTimer.Reset();
  }
  // Wheel 0 stands for the whole car here: its surface decides the line, the off-road state and
  // the airborne state, and its centre draws the path for the timelines.
  if (wheelCount > 0) {
    const VWheel* w = wheels[0];
    const VSurfaceInfo& s = w->surface;
    if (s.flags & VSurfaceInfo::ON_SPLINE) {
      if (s.splineTriangle >= 0) currentLine = s.splineTriangle / 2;
      // Stopped but not reset here, so separate trips off the road add up, unlike the standstill
      // time.
      offRoadTimer.Stop();
    } else if (float u = 0, v = 0; VClosingRoadUV(GetTrack(), s, &u, &v)) {
      // The closing piece of road counts as the last line: with 200 lines that is 199.
      currentLine = GetTrack()->spline.GetLineCount() - 1;
      offRoadTimer.Stop();
    } else if (s.surface && w->surfaceDistance < 0.99f && s.surface->type == 0) {
      // Away from the spline, a surface of type 0 closer than 0.99 still counts as road.
      // currentLine keeps its last value.
      offRoadTimer.Stop();
    } else {
      offRoadTimer.Start();
    }
    UpdatePitStop();
    // The same 0.99 limit as in the road test above; keep the two equal, or a wheel could count as
    // touching the road and airborne at once.
    if (w->surfaceDistance >= 0.99f)
      airborneTimer.Start();
    else
      airborneTimer.Stop();
    // The start of this step's path, taken before the body moves. PostStep takes the end from the
    // same wheel centre.
    body->BodyToWorldPos(wheels[0]->centre, &segmentStart);
  } else {
    UpdatePitStop();
  }
}

void VCar::PostStep() {
  if (!loaded) return;
  body->Sync(0.001f);
  const DVector3& p = body->GetPosition();
  // Height is left out, so the odometer counts level distance: 3 along x and 4 along z add 5,
  // however much the car climbs.
  const float dx = p.x - lastX, dz = p.z - lastZ;
  odometer += std::sqrt(dx * dx + dz * dz);
  lastX = p.x;
  lastZ = p.z;
  UpdateDerivedValues();
  if (wheelCount > 0) body->BodyToWorldPos(wheels[0]->centre, &segmentEnd);
  // Another machine's car is put in place before its step (its lag
  // correction, which runs its pre-step): its way over the timelines runs
  // from where the last step left it.
  if ((flags & FLAG_NETWORK) && wheelCount > 0) {
    // The first time there is no earlier end, so the start from PreStep stands. From then on each
    // path begins where the last one ended and no line can fall into a gap.
    if (hasNetworkSegment) segmentStart = networkSegmentEnd;
    networkSegmentEnd = segmentEnd;
    hasNetworkSegment = true;
  }
  if (const VTrack* t = GetTrack()) {
    if (t->GetTimeLineCount() > 0) {
      // The scene's lap timing, when there is one, knows the line to cross
      // next (it starts over when the race resets).
      VLapTiming* timing = sceneIndex >= 0 ? VLapTiming::GetCurrent() : nullptr;
      if (timing) nextTimeline = timing->GetNextTimeLine(this);
      // Keeps the index valid for this track: with 3 lines, an index of 3 becomes 0.
      if (nextTimeline >= t->GetTimeLineCount()) nextTimeline = 0;
      const VTimeLine* line = t->GetTimeLine(nextTimeline);
      // Only the line due next is tested, so lines crossed out of order do not count, and one step
      // can count at most one timeline.
      if (line && line->IsCrossed(segmentStart, segmentEnd)) {
        // Lines beyond MAX_TIMELINES still count and move the index on; they just have no slot for
        // their time.
        if (nextTimeline < MAX_TIMELINES) timelineTimes[nextTimeline] = GetSimTime();
        timelineCrossings++;
        if (timing) timing->CrossTimeline(this, GetSimTime());
        nextTimeline = (nextTimeline + 1) % t->GetTimeLineCount();
      }
    }
    triggerCrossings += t->CheckTriggerLines(segmentStart, segmentEnd);
  }
  SyncSceneState();
  partialPhysics->PumpDebugStrings();
  // With no clock linked the car counts its own steps. Raised last, so the times stored above
  // belong to this step.
  if (!links.simTime) ownTime++;
}

// The scene's copy of the body: pose, velocity and track distance.
void VCar::SyncSceneState() {
  position = body->GetPosition();
  velocity = body->GetLinearVelocity();
  const DMatrix3& r = body->GetRotationMatrix();
  for (int i = 0; i < 9; i++) rotation[i] = r.m[i];
  trackDistance = totalDistance;
}

void VCar::Update() {
  if (!loaded) return;
  // Shadows show unless the car is seen from one of its own in-car cameras
  // (one that shows its interior or none of it): its chase camera sees it
  // from outside, with its shadow.
  uint32_t cameraFlags = 0;
  // With no view camera the car counts as seen from outside, and cameraFlags is not looked at.
  const bool outside =
      !(GetViewCamera(&cameraFlags) && (cameraFlags & (VBodyCar::CAMERA_INTERIOR | VBodyCar::CAMERA_NO_CAR)));
  SetFlag(CAR_OUTSIDE_VIEW, outside);
  if (links.controls) {
    // Controls 1 to 4 run ongeneric1 to ongeneric4. Waiting for release makes a held button run
    // its file once, not in every frame.
    for (int g = 0; g < 4; g++)
      if (links.controls->GetControlValue(VControlSource::GENERIC1 + g) != 0) {
        links.controls->WaitForRelease(VControlSource::GENERIC1 + g);
        char name[16];
        std::snprintf(name, sizeof(name), "ongeneric%d", g + 1);
        RunCommandFile(name);
      }
  }
  if (!(flags & FLAG_NETWORK) && wheelCount > 0) {
    const VSurfaceInfo& s = wheels[0]->surface;
    // The reset point follows the car only in the middle of the road. At u = 0.05 it stays at the
    // last good place, so a reset does not put the car back on the edge.
    if ((s.flags & VSurfaceInfo::ON_SPLINE) && s.u > 0.1f && s.u < 0.9f) {
      resetPosition = body->GetPosition();
      resetOffsetPosition = resetPosition;
    }
    // lastTotalDistance is stored in the same frames that compare it. Going from 120 to 119.5 at
    // speed 3 raises the flag, at speed 0.5 it clears it; a last value of 0 means nothing to
    // compare with yet.
    if (GetStepFlags() & 1) {
      if (lastTotalDistance != 0 && totalDistance < lastTotalDistance && speed > 1.0f)
        Raceflag(RACE_WRONG_DIRECTION);
      else
        ClearRaceflag(RACE_WRONG_DIRECTION);
      lastTotalDistance = totalDistance;
    }
  }
  UpdateLights();
  body->Update();
  UpdateSound();
  for (int i = 0; i < wheelCount; i++) wheels[i]->UpdateGraphics();
  UpdateSceneNodes();
  if (!(flags & FLAG_NETWORK)) {
    engine->UpdateSpeedLimiterControl();
    gearbox->ProcessShiftRequests();
    if (pilot) pilot->Update();
  }
}

void VCar::FireBackfire() {
  if (exhaustCount == 0) return;
  // A percentage: at 30 the draws 0 to 29 fire and 30 to 99 do not. At 100 or more no number is
  // drawn, and at 0 or less it never fires.
  if (backfireLikeliness < 100 && int(marlRandom() % 100) >= backfireLikeliness) return;
  // At most a minute each: the car file's values are not trusted to keep
  // the end time within range.
  constexpr int kLongest = 60000;
  const int spread = std::clamp(backfireVariance, 0, kLongest);
  // The + 1 makes the upper end reachable: a spread of 50 gives 0 to 50. It is drawn once, so the
  // exhausts all get the same length.
  const int variance = spread > 0 ? int(marlRandom() % uint32_t(spread + 1)) : 0;
  const int length = std::clamp(backfireTime, 0, kLongest) + variance;
  for (int i = 0; i < exhaustCount; i++)
    if (exhaustEffects[i]) {
      exhaustEffects[i]->SetTiming(length, backfireTimeout);
      exhaustEffects[i]->Restart();
    }
  backfireUntil = GetSimTime() + length;
}

void VCar::UpdateExhausts() {
  // A negative backfireUntil means no backfire is running; FireBackfire sets the end time and this
  // method puts it back to -1 once it is reached.
  if (backfireUntil < 0) return;
  const int t = GetSimTime();
  if (t >= backfireUntil) {
    backfireUntil = -1;
    return;
  }
  for (int i = 0; i < exhaustCount; i++)
    if (exhaustEffects[i]) exhaustEffects[i]->Update(t);
}

bool VCar::IsBraking() const {
  // absActive counts as well, so the brake lights do not flicker when the brake value drops while
  // ABS is at work.
  return GetBrakes() > 0.1f || absActive;
}

void VCar::UpdateLights() {
  // A press toggles the lights once, as the control then waits for release. AI and remote cars do
  // not read the controls here.
  if (!(flags & (FLAG_AI | FLAG_NETWORK)) && links.controls &&
      links.controls->GetControlValue(VControlSource::LIGHTS) != 0) {
    links.controls->WaitForRelease(VControlSource::LIGHTS);
    lightsOn = !lightsOn;
  }
  const bool hidden = (flags & FLAG_HIDDEN) != 0;
  const bool pulse = !hidden && lightPulse->GetState() != 0;
  const bool brake = !hidden && IsBraking();
  const bool reverse = gearbox && gearbox->GetGear() == 1;  // gear index 1: reverse
  if (body) {
    auto show = [this](int i, bool on) {
      if (VModel* m = body->GetLightModel(i)) {
        if (on)
          m->Show();
        else
          m->Hide();
      }
    };
    const bool lit = lightsOn && !hidden;
    show(VBody::LIGHTROAD_L, lit);
    show(VBody::LIGHTROAD_R, lit);
    show(VBody::LIGHT_L, lit && pulse);
    show(VBody::LIGHT_R, lit && pulse);
    show(VBody::BRAKE_L, brake);
    show(VBody::BRAKE_R, brake);
    show(VBody::REVERSE_L, reverse);
    show(VBody::REVERSE_R, reverse);
  }
  if (carLight) {
    if (lightsOn && !hidden)
      carLight->Show();
    else
      carLight->Hide();
  }
  // Worked out afresh on each call: the rule picks the brake state, the lights with the pulse or
  // the lights alone, and a hidden car has no flare lit.
  for (int i = 0; i < flareCount; i++) {
    bool lit = false;
    if (!hidden) {
      switch (flareRule[i]) {
        case FLARE_BRAKE:
          lit = brake;
          break;
        case FLARE_REAR:
          lit = lightsOn && pulse;
          break;
        default:
          lit = lightsOn;
          break;
      }
    }
    flareLit[i] = lit;
  }
}
