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
constexpr float kTwoPi = 6.2831853f;
}

// Advances the car by one simulated millisecond. The step ends early if the host skips the
// simulation, if the car is remote, or if a physics plug-in has done the work. Otherwise the car's
// own model runs: forces first, then accelerations, then integration. Later calls use what earlier
// ones computed, so keep the order.
void VCar::Step() {
  if (!loaded) return;
  if (viewSet) viewSet->Update(0.001f);
  if (HostSkipsSimulation()) {
    PreStep();
    return;
  }
  // The same millisecond that the view set gets as 0.001 is passed here as 1.0. The pulse stands
  // still while the host skips the simulation, because that path has already returned.
  lightPulse->Advance(1.0f);
  if (flags & FLAG_NETWORK) {
    // A remote car: its lag correction places it (none yet: it keeps its
    // pose) and runs its pre-step; the wheels integrate.
    PreStep();
    UpdateExhausts();
    for (int i = 0; i < wheelCount; i++) wheels[i]->Integrate();
    body->StepStage();
    if ((flags & CAR_COLLIDING) && GetSimTime() >= collisionEndTime) EndCollision();
    UpdateWheelEffects();
    return;
  }
  ApplySteering();
  PreStep();
  UpdateExhausts();
  // A true result ends the step here, so this method makes none of the calls below, including the
  // fuel update and the end of a collision.
  if (StepPhysicsPlugin()) return;

  // The car's own model, in its fixed order.
  engine->CalcForces();
  // Read once before the loop, so every wing works with the same body velocity and draft factor.
  const DVector3 velocityCar = body->GetBodyLinearVelocity();
  const float draft = body->GetDraftFactor();
  // A partial plug-in with the AERO flag replaces all the wings; the two are not added together.
  if (partialPhysics->GetFlags() & VPartialPhysics::AERO)
    partialPhysics->AeroStep();
  else
    for (int i = 0; i < wingCount; i++) wings[i]->CalcForces(velocityCar, draft);
  for (int i = 0; i < wheelCount; i++) suspensions[i]->CalcForces();
  for (int i = 0; i < wheelCount; i++) wheels[i]->CalcForces();
  driveline->CalcForces();
  body->CalcForces();
  driveline->CalcAccelerations();
  // Converts radians per second to revolutions per minute: 628.3 / 6.2831853 * 60 is about 6000.
  const float rpm = engine->GetRotationalVelocity() / kTwoPi * 60;
  fuel->Update(engine->GetTorque(),
               engine->GetMaxTorqueSetting() * engine->GetTorqueFactor() - engine->GetBrakingTorque(rpm), rpm,
               engine->GetMaxRPM(), speed);
  for (int i = 0; i < wheelCount; i++) wheels[i]->CalcWheelAccelerations();
  body->ApplyForces();
  fuel->Step(0.001f);
  body->StepStage();
  if ((flags & CAR_COLLIDING) && GetSimTime() >= collisionEndTime) EndCollision();
  for (int i = 0; i < wheelCount; i++) wheels[i]->Integrate();
  driveline->Integrate();
  driveline->UpdateGearBoxVelocity();
  body->UpdateGenericModels();
  UpdateWheelEffects();
  // The state message to network peers comes with the network layer.
}

// Prepares a step before any new forces are computed; it also runs for remote cars and while the
// host skips the simulation. It clears the suspension forces, hands the partial plug-in the car's
// state and updates the timers. Wheel 0 stands for the whole car when the track line, off-road and
// airborne states are decided.
void VCar::PreStep() {
  if (!loaded) return;
  body->PreStep();
  for (int i = 0; i < wheelCount; i++) {
    wheels[i]->PreStep();
    suspensions[i]->ClearForces();
  }
  if (partialPhysics->IsActive()) {
    // The plug-in gets the step time and the car state here, ahead of the AeroStep call that Step
    // may make later.
    partialPhysics->SetStepState(GetSimTime());
    VortaCarState state;
    FillCarState(&state);
    partialPhysics->SetCarState(state);
  }
  if (body->GetLinearVelocity().Length() < 1.0f) {
    standstillTimer.Start();
  } else {
    standstillTimer.Stop();
    // Reset as well as stopped, so the next standstill is timed from zero and not added to the
    // last one.
    standstillTimer.Reset();
  }
  if (wheelCount > 0) {
    const VWheel* w = wheels[0];
    const VSurfaceInfo& s = w->surface;
    if (s.flags & VSurfaceInfo::ON_SPLINE) {
      if (s.splineTriangle >= 0) currentLine = s.splineTriangle / 2;
      offRoadTimer.Stop();
    } else if (float u = 0, v = 0; VClosingRoadUV(GetTrack(), s, &u, &v)) {
      // The closing road has no line of its own and counts as the last one: on a track with 200
      // lines this gives 199.
      currentLine = GetTrack()->spline.GetLineCount() - 1;
      offRoadTimer.Stop();
    } else if (s.surface && w->surfaceDistance < 0.99f && s.surface->type == 0) {
      offRoadTimer.Stop();
    } else {
      // Reached when wheel 0 is on neither the spline nor the closing road, and it has no surface,
      // a surface type other than 0, or a surface distance of at least 0.99. currentLine keeps its
      // last value.
      offRoadTimer.Start();
    }
    UpdatePitStop();
    if (w->surfaceDistance >= 0.99f)
      airborneTimer.Start();
    else
      airborneTimer.Stop();
    // Start of the path wheel 0 covers in this step. PostStep sets the end, and the pair is tested
    // against timelines and trigger lines.
    body->BodyToWorldPos(wheels[0]->centre, &segmentStart);
  } else {
    UpdatePitStop();
  }
}

// Finishes a step once the body has moved. Sync comes first because the odometer, the end of wheel
// 0's path and the scene copy are all taken from the body afterwards. Timelines and trigger lines
// are then tested against the path that PreStep began.
void VCar::PostStep() {
  if (!loaded) return;
  body->Sync(0.001f);
  const DVector3& p = body->GetPosition();
  const float dx = p.x - lastX, dz = p.z - lastZ;
  // Only x and z count, so height changes add nothing: moving 3 in x and 4 in z adds 5.
  odometer += std::sqrt(dx * dx + dz * dz);
  lastX = p.x;
  lastZ = p.z;
  UpdateDerivedValues();
  if (wheelCount > 0) body->BodyToWorldPos(wheels[0]->centre, &segmentEnd);
  if (const VTrack* t = GetTrack()) {
    if (t->GetTimeLineCount() > 0) {
      // The scene's lap timing, when there is one, knows the line to cross
      // next (it starts over when the race resets).
      VLapTiming* timing = sceneIndex >= 0 ? VLapTiming::GetCurrent() : nullptr;
      if (timing) nextTimeline = timing->GetNextTimeLine(this);
      // An index beyond this track's timelines starts over at the first one, which keeps the
      // lookup in range.
      if (nextTimeline >= t->GetTimeLineCount()) nextTimeline = 0;
      // Only the expected line is tested, so crossing another timeline out of turn has no effect
      // here.
      const VTimeLine* line = t->GetTimeLine(nextTimeline);
      if (line && line->IsCrossed(segmentStart, segmentEnd)) {
        // The bound protects the fixed array; a line beyond it still counts as a crossing and
        // still reaches the lap timing.
        if (nextTimeline < MAX_TIMELINES) timelineTimes[nextTimeline] = GetSimTime();
        timelineCrossings++;
        if (timing) timing->CrossTimeline(this, GetSimTime());
        // Wraps after the last line: with 3 timelines, 2 is followed by 0. With a lap timing
        // present, its own answer replaces this value in the next step.
        nextTimeline = (nextTimeline + 1) % t->GetTimeLineCount();
      }
    }
    triggerCrossings += t->CheckTriggerLines(segmentStart, segmentEnd);
  }
  SyncSceneState();
  partialPhysics->PumpDebugStrings();
  // Without a linked clock the car counts its own milliseconds, one per step.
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
  // Shadows show unless the car is seen from its own in-car camera.
  bool outside = true;
  if (links.scene && links.scene->GetFocusCar() == this &&
      links.scene->GetCamMode() == VScene::CAM_MODE_CAR && links.scene->IsInOwnCarCamera(this))
    outside = false;
  SetFlag(CAR_OUTSIDE_VIEW, outside);
  if (links.controls) {
    for (int g = 0; g < 4; g++)
      if (links.controls->GetControlValue(VControlSource::GENERIC1 + g) != 0) {
        // Called before the command file runs, so that holding the button does not run the file
        // again every frame.
        links.controls->WaitForRelease(VControlSource::GENERIC1 + g);
        char name[16];
        // g runs from 0 to 3, which gives ongeneric1 to ongeneric4; 10 characters and the
        // terminator fit in the buffer.
        std::snprintf(name, sizeof(name), "ongeneric%d", g + 1);
        RunCommandFile(name);
      }
  }
  if (!(flags & FLAG_NETWORK) && wheelCount > 0) {
    const VSurfaceInfo& s = wheels[0]->surface;
    // The reset position is renewed only while wheel 0 is on the spline with u strictly between
    // 0.1 and 0.9. At 0.95 the earlier position stays.
    if ((s.flags & VSurfaceInfo::ON_SPLINE) && s.u > 0.1f && s.u < 0.9f) {
      resetPosition = body->GetPosition();
      resetOffsetPosition = resetPosition;
    }
    if (GetStepFlags() & 1) {
      // A total distance that shrinks between two checks means driving backwards: from 1200 to
      // 1199 at speed 5 raises the flag. A last value of 0 counts as no earlier sample, and the
      // speed limit keeps a nearly standing car from raising it.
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
  // A likeliness of 30 fires when the draw from 0 to 99 is below 30. At 100 or more it fires
  // without a draw, and at 0 or less it does not fire.
  if (backfireLikeliness < 100 && int(marlRandom() % 100) >= backfireLikeliness) return;
  // At most a minute each: the car file's values are not trusted to keep
  // the end time within range.
  constexpr int kLongest = 60000;
  const int spread = std::clamp(backfireVariance, 0, kLongest);
  // The + 1 makes the range inclusive: a spread of 200 adds 0 to 200 ms. A spread of 0 skips the
  // draw.
  const int variance = spread > 0 ? int(marlRandom() % uint32_t(spread + 1)) : 0;
  const int length = std::clamp(backfireTime, 0, kLongest) + variance;
  for (int i = 0; i < exhaustCount; i++)
    if (exhaustEffects[i]) {
      exhaustEffects[i]->SetTiming(length, backfireTimeout);
      exhaustEffects[i]->Restart();
    }
  // All exhausts share this end time, and UpdateExhausts keeps their effects going until it is
  // reached.
  backfireUntil = GetSimTime() + length;
}

void VCar::UpdateExhausts() {
  // A negative end time means that no backfire is running, so most steps stop here.
  if (backfireUntil < 0) return;
  const int t = GetSimTime();
  // The end time itself is already outside the backfire, so one of length 0 is cleared without
  // updating any effect.
  if (t >= backfireUntil) {
    backfireUntil = -1;
    return;
  }
  for (int i = 0; i < exhaustCount; i++)
    if (exhaustEffects[i]) exhaustEffects[i]->Update(t);
}

bool VCar::IsBraking() const {
  // Active ABS counts as braking even when the brake value is 0.1 or lower.
  return GetBrakes() > 0.1f || absActive;
}

// Works out the light states once per frame and applies them to the body's light models, the car
// light and the flares. A hidden car gets no road lights, brake lights or flares, while lightsOn
// keeps its value for when it shows again.
void VCar::UpdateLights() {
  if (!(flags & (FLAG_AI | FLAG_NETWORK)) && links.controls &&
      links.controls->GetControlValue(VControlSource::LIGHTS) != 0) {
    // The value stays nonzero while the button is held, so without this wait the lights would
    // toggle every frame.
    links.controls->WaitForRelease(VControlSource::LIGHTS);
    lightsOn = !lightsOn;
  }
  const bool hidden = (flags & FLAG_HIDDEN) != 0;
  const bool pulse = !hidden && lightPulse->GetState() != 0;
  const bool brake = !hidden && IsBraking();
  const bool reverse = gearbox && gearbox->GetGear() == 1;  // gear index 1: reverse
  if (body) {
    auto show = [this](int i, bool on) {
      // A body may lack any of these light models; a missing one is skipped.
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
  for (int i = 0; i < flareCount; i++) {
    // Worked out afresh for each flare, so a hidden car's flares all end up dark. Rear flares also
    // follow the pulse, as the LIGHT_L and LIGHT_R models do.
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
