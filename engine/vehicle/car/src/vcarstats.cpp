/*
 * Builds the text pages of a car's statistics and supplies single values of a car for graphs.
 * Install hands VStatsPages two callbacks; a page request then goes through WriterPage to
 * WritePage, which casts the scene car to VCar and picks a page function by page and sub-page. The
 * page functions read the car, and some of them also the global manager's time, scene, race or
 * replay, and append labelled lines to the VStatsLines they are given. A graph takes two steps: a
 * name is looked up for its code and unit, then ReadGraphVar turns the code into the value of that
 * moment.
 */
#include <engine/vehicle/vcarstats.h>

#include <engine/session/vdriver.h>
#include <engine/session/vevent.h>
#include <engine/session/vexternallink.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vstandings.h>
#include <engine/session/vstatspages.h>
#include <engine/session/vtime.h>
#include <engine/track/vsun.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwing.h>
#include <engine/vehicle/vwipers.h>

#include <marl/ddirector.h>
#include <world/worldautoexposure.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Degrees per radian, 180 / pi. Angles are multiplied by it only where they are printed: 0.1 rad
// shows as 5.73.
constexpr float kDeg = 57.29578f;
// A divisor at or near this size counts as zero: the ratio then prints a fixed 0 or 100 instead of
// an infinity or NaN.
constexpr float kTiny = 0.00001f;

// Null for a null pointer as well as for a scene car of another type, so one test of the result
// covers both cases.
const VCar* AsCar(const VSceneCar* c) {
  return dynamic_cast<const VCar*>(c);
}

// "label" with an index.
const char* Label(char* buf, size_t size, const char* fmt, int i) {
  // The text lives in the caller's buffer and is cut to its size. The pages use one buffer for
  // line after line, so a label holds only until the next call with that buffer. A "%%" in fmt
  // comes out as a single "%".
  std::snprintf(buf, size, fmt, i);
  return buf;
}

// The length of the combined tyre force over the wheel's load: Fy 3000 and Fx 4000 give 5000,
// which at a load of 5000 is a grip of 1. A wheel without load gives 0 instead of a division by
// zero.
float Grip(const VWheel* w) {
  return w->load > 0 ? std::sqrt(w->Fy * w->Fy + w->Fx * w->Fx) / w->load : 0.0f;
}

// Page 1, sub-page 0.
void TiresPage(const VCar* car, VStatsLines* out) {
  char l[64];
  const int n = car->GetWheelCount();
  // Sums over each axle's wheels while the lines per wheel are written; halved below to give
  // averages.
  float front = 0, rear = 0;
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    const float g = Grip(w);
    out->Float(Label(l, sizeof l, "Grip%d", i), g);
    (w->IsFront() ? front : rear) += g;
  }
  // The halving makes an average for an axle of two wheels: grips of 1.0 and 1.2 add up to 2.2 and
  // show as 1.1.
  front *= 0.5f, rear *= 0.5f;
  out->Float("Front average grip", front);
  out->Float("Rear average grip", rear);
  // How far the front's grip is above the rear's, as a fraction: 1.1 against 1.0 shows 0.1, and a
  // negative number means the rear grips more. A rear without grip shows 0, as there is nothing to
  // divide by.
  out->Float("Front grip vs. rear grip", rear <= kTiny ? 0.0f : front / rear - 1);
  // The load and force lines stop after four wheels, however many the car has; most of the other
  // lines run over the full count.
  for (int i = 0; i < 4 && i < n; i++)
    out->Float(Label(l, sizeof l, "Load%d", i), car->GetWheelPart(i)->load);
  const VSteer* steer = car->GetSteering();
  // A car without a steering part gets a ratio of 1, which leaves the wheel's torque as it is.
  const float steerRatio = steer ? steer->GetRatio() : 1;
  for (int i = 0; i < 2 && i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    // The first number is the wheel's steering torque multiplied by the steering ratio; the second
    // is the tyre model's own moment, not multiplied.
    out->Printf(Label(l, sizeof l, "Wheel%d", i), "Mz=%5.2f (pacejka %5.2f, caster %5.2f, kingpin %5.2f)",
                double(w->steeringTorque * steerRatio), double(w->tire.mz), 0.0, 0.0);
  }
  // The product of value and factor is what is shown and what is held against the 20 Nm limit, so
  // a change of the car's factor moves both lines.
  const float ff = car->GetFFValue() * car->GetFFFactor();
  out->Printf("Force feedback", "%.3f Nm (car FF factor %.2f)", double(ff), double(car->GetFFFactor()));
  out->Text("Force feedback saturating (20Nm limit)", ff >= 20 ? "***" : "-");
  for (int i = 0; i < 2 && i < n; i++)
    out->Float(Label(l, sizeof l, "wheel%d pneumatic trail", i), car->GetWheelPart(i)->pneumaticTrail);
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    out->Printf(Label(l, sizeof l, "SR%d", i), "%.2f (optSR=%.2f)", double(w->slipRatio),
                double(w->optimalSlipRatio));
  }
  for (int i = 0; i < n; i++)
    out->Printf(Label(l, sizeof l, "DampPredictLat %d", i), "%.3f",
                double(car->GetWheelPart(i)->dampingPredictLat));
  for (int i = 0; i < 4 && i < n; i++)
    out->Float(Label(l, sizeof l, "F-lon-%d", i), car->GetWheelPart(i)->Fx);
  for (int i = 0; i < 4 && i < n; i++)
    out->Float(Label(l, sizeof l, "F-lat-%d", i), car->GetWheelPart(i)->Fy);
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    // Both slip angles are held in radians and turned into degrees here; the slip length is
    // printed as it is.
    out->Printf(Label(l, sizeof l, "SA%d", i), "%.2f deg (optSA=%.2f), csSlipLen %.2f",
                double(w->slipAngle * kDeg), double(w->optimalSlipAngle * kDeg), double(w->slipLength));
  }
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    out->Printf(Label(l, sizeof l, "Skid %d", i), "%.3f lat / %.3f lon", double(w->skidLateral),
                double(w->skidLongitudinal));
  }
  for (int i = 0; i < n; i++)
    out->Printf(Label(l, sizeof l, "Cornering stiffness%d", i), "%.2f",
                double(car->GetWheelPart(i)->tire.latStiffness));
  for (int i = 0; i < n; i++)
    out->Printf(Label(l, sizeof l, "Longitudinal stiffness%d", i), "%.2f",
                double(car->GetWheelPart(i)->tire.longStiffness));
  for (int i = 0; i < n; i++)
    out->Printf(Label(l, sizeof l, "Brakedisc temp%d", i), "%.2f",
                double(car->GetWheelPart(i)->brakeTemperature));
}

// Page 1, sub-page 1.
void TiresPage2(const VCar* car, VStatsLines* out) {
  char l[64];
  const int n = car->GetWheelCount();
  for (int i = 0; i < n; i++)
    out->Printf(Label(l, sizeof l, "Camber%d", i), "%.2f deg",
                double(car->GetWheelPart(i)->tireCamber * kDeg));
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    const float peak = w->tire.peakFx;
    // Dividing by the signed peak makes the share positive when force and peak point the same way:
    // -3000 against a peak of -4000 shows 75. A tyre model whose peak is practically zero shows 0.
    out->Float(Label(l, sizeof l, "F-long %%max %d", i), std::fabs(peak) > kTiny ? 100 * w->Fx / peak : 0.0f);
  }
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    const float peak = w->tire.peakFy;
    // The same share for the sideways force. Both are taken from the wheel's force and the tyre
    // model's peak, so a value past 100 is printed as it comes, without a clamp.
    out->Float(Label(l, sizeof l, "F-lat %%max %d", i), std::fabs(peak) > kTiny ? 100 * w->Fy / peak : 0.0f);
  }
  for (int i = 0; i < n; i++)
    out->Printf(Label(l, sizeof l, "Brake torque %d", i), "%.2f Nm",
                double(car->GetWheelPart(i)->brakeTorque));
  for (int i = 0; i < 2 && i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    out->Vector(Label(l, sizeof l, "sideCC w%d", i), w->TireToCar(DVector3(1, 0, 0)));
    out->Vector(Label(l, sizeof l, "sideWC w%d", i), w->latDirection);
    out->Vector(Label(l, sizeof l, "sidePrjWC w%d", i), w->latDirection);
    out->Vector(Label(l, sizeof l, "forwardWC w%d", i), w->longDirection);
  }
  // Wheel 0 is read directly, so a car without wheels has to skip these lines.
  if (n > 0) {
    const VWheel* w = car->GetWheelPart(0);
    // The sideways force laid along its direction, which gives a vector where the other sub-page's
    // "F-lat" line gives the bare number.
    out->Vector("fLat w0", w->latDirection * w->Fy);
    out->Vector("forceBodyCC w0", w->forceCar);
    out->Vector("vSide w0", w->latDirection);
  }
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    // A radius of zero or less is replaced by 1, so that the torque can be divided by it below.
    const float r = w->radius > 0 ? w->radius : 1;
    // Torque over radius is the resisting force, shown as a share of the load: 15 Nm at 0.3 m is
    // 50 N, which is 1.25 % of a load of 4000 N. A wheel with practically no load shows 0.
    out->Printf(Label(l, sizeof l, "Rolling resistance %d", i), "%.2f%%",
                std::fabs(w->load) <= kTiny ? 0.0 : double(100 * (w->rollingTorque / r) / w->load));
  }
}

// The race flags of a car as text: "DSQ", "CARPROBLEM", joined by "|".
std::string RaceFlagsText(uint32_t f) {
  // Stays empty when neither flag is set, and the car's line then shows the flags as ''.
  std::string t;
  if (f & VSceneCar::RACE_FLAG_DISQUALIFIED) t = "DSQ";
  // The bar is put in only after an earlier word, so both flags give "DSQ|CARPROBLEM" and the
  // second alone gives "CARPROBLEM".
  if (f & VSceneCar::RACE_FLAG_CAR_PROBLEM) t += t.empty() ? "CARPROBLEM" : "|CARPROBLEM";
  return t;
}

const char* CamModeName(int mode) {
  static const char* const kNames[] = {"Car", "Track", "Heli", "Disco"};
  return mode >= 0 && mode < 4 ? kNames[mode] : "??";
}

// Page 2, the sun and the renderer's exposure and atmosphere.
void SunLines(VTrack* track, VStatsLines* out) {
  // Without a track or a sun the sun's lines are left out, but the renderer's lines below are
  // still tried: the two groups don't depend on each other.
  VSun* sun = track ? track->sun.get() : nullptr;
  if (sun) {
    qstring t;
    // The time is written into a local string, which has to outlive the Text call that reads it.
    sun->GetTimeString(t);
    out->Text("Daytime", t.cstr());
    const float* d = sun->GetDirection();
    out->Printf("Sun position", "%.04f %.04f %.04f", double(d[0]), double(d[1]), double(d[2]));
    out->Printf("Sun ambient (klux)", "%.04f %.04f %.04f", double(sun->ambient[0]), double(sun->ambient[1]),
                double(sun->ambient[2]));
    out->Printf("Sun diffuse (klux)", "%.04f %.04f %.04f", double(sun->diffuse[0]), double(sun->diffuse[1]),
                double(sun->diffuse[2]));
    out->Printf("Sun specular (klux)", "%.04f %.04f %.04f", double(sun->specular[0]),
                double(sun->specular[1]), double(sun->specular[2]));
  }
  // Each link from the manager to the shader parameters may be missing; the first null one ends
  // the chain and drops this group of lines.
  WorldScene* graph = vmgr ? vmgr->GetSceneGraph() : nullptr;
  if (const WorldShaderParams* sp = graph ? graph->GetShaderParams() : nullptr) {
    // A short name for the class whose constants index its word array.
    typedef WorldShaderParams P;
    out->Float("Sun intensity", sp->word[P::SUN_INTENSITY]);
    out->Float("Scene luminance (klux)", sp->word[P::LUMINANCE]);
    out->Float("Exposure", sp->word[P::EXPOSURE]);
    out->Float("Exposure factor", sp->word[P::EXPOSURE_FACTOR]);
    out->Float("Rayleigh", sp->word[P::RAYLEIGH]);
    out->Float("Mie", sp->word[P::MIE]);
    out->Float("Sunny", sp->word[P::SUNNY]);
    out->Float("Night amount", sp->word[P::NIGHT]);
  }
  // The exposure probe belongs to WorldRenderer. With another kind of renderer the cast gives null
  // and the two lines at the mouse are left out.
  auto* r = graph ? dynamic_cast<WorldRenderer*>(graph->GetRenderer()) : nullptr;
  if (WorldAutoExposure* ae = r ? r->GetAutoExposure() : nullptr) {
    // Three colour channels, read as px[0] to px[2].
    const float* px = ae->GetProbePixel();
    out->Printf("RGB at mouse (klux)", "%.04f %.04f %.04f", double(px[0]), double(px[1]), double(px[2]));
    out->Float("Luminance at mouse (klux)", ae->GetProbeLuminance());
  }
}

// Page 2, the replay ring of the recording.
void ReplayLines(VStatsLines* out) {
  const VReplay* rep = vmgr ? vmgr->GetReplay(0) : nullptr;
  // Without a replay no line is written, not even zeros.
  if (!rep) return;
  const int first = rep->GetFirstFrame(), current = rep->GetCurrentFrame();
  out->Int("Replay first offset", first);
  out->Int("Replay current offset", current);
  // Whole kilobytes, the rest cut off: 1535 bytes show as 1.
  out->Int("Replay memory usage (Kb)", rep->GetReplaySize() / 1024);
  // A negative frame number is not passed on to GetFrameTime. Without a first frame the start is
  // 0; without a current one the end is put equal to the start, so the total comes out as 0.
  const int t0 = first >= 0 ? rep->GetFrameTime(first) : 0;
  const int t1 = current >= 0 ? rep->GetFrameTime(current) : t0;
  out->Int("Replay first frame time", t0);
  // Frame times are in milliseconds: from 12000 to 72500 shows 60.500.
  out->Printf("Replay total time (s)", "%.3f", double(t1 - t0) / 1000.0);
}

// Page 2: the times, the sun, the cameras, the replay, the race and the
// car's aerodynamics.
void TimingPage(const VCar* car, VStatsLines* out) {
  // The manager, its clock, its scene and the scene's track can each be missing, so every later
  // use tests its own pointer and the page still writes what it can.
  VTime* time = vmgr ? vmgr->GetTime() : nullptr;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  VTrack* track = scene ? scene->GetTrack() : nullptr;
  // Milliseconds to whole seconds, cut off: 1999 shows as 1. Without a clock it is 0.
  out->Int("Real time (s)", time ? time->GetRealTime() / 1000 : 0);
  out->Int("Simulated time (s)", time ? time->GetSimTime() / 1000 : 0);
  SunLines(track, out);
  // From m/s to km/h: 20 m/s shows as 72.
  out->Float("Vel (km/h)", car->GetBody()->GetBodyLinearVelocity().Length() * 3.6f);
  VLapTiming* timing = VLapTiming::GetCurrent();
  // The lap lines up here are about the scene's first car, which need not be the car of the page.
  // The lines further down ask for the page's own car.
  const VSceneCar* car0 = scene && scene->GetCarCount() > 0 ? scene->GetCar(0) : nullptr;
  if (timing && car0) {
    const int lap = timing->GetCurrentLap(car0);
    out->Int("Lap (car0)", lap);
    out->Int("Timeline index", timing->GetNextTimeLine(car0));
    // A negative lap means there is no lap to ask split times of.
    if (lap >= 0) {
      out->Int("1st section time", timing->GetSplitTime(car0, lap, 0));
      out->Int("2nd section time", timing->GetSplitTime(car0, lap, 1));
    }
  }
  if (scene) {
    const int mode = scene->GetCamMode();
    out->Text("Cam mode", CamModeName(mode));
    // While the track cameras are in use, their index is the live one. In the other modes it is
    // the index the scene has saved for the track mode, so the line always speaks of track
    // cameras.
    out->Int("Current tcam", mode == VScene::CAM_MODE_TRACK
                                 ? scene->GetCameraIndex()
                                 : scene->GetSavedCameraIndex(VScene::CAM_MODE_TRACK));
    const DDirector* d = scene->GetDirector();
    // -1 stands for a scene without a director.
    out->Int("Current discocam", d ? d->GetCurrentCameraIndex() : -1);
  }
  ReplayLines(out);
  if (const VRace* race = vmgr ? vmgr->GetRace() : nullptr) {
    out->Text("Event type", EventTypeName(race->GetEventType()));
    out->Text("Session type", VRace::SessionTypeName(race->GetSessionType()));
    out->Text("Session state", VRace::StateName(race->GetState()));
    out->Printf("Session elapsed time", "%d out of %d", race->GetRaceTime(), race->GetMaxTime());
    char l[64];
    // The race's number of laps goes into the label and the lap being driven into the value. Laps
    // count from 0, so 1 is added: lap 0 shows as 1, and -1 shows as 0, the same as when there is
    // no timing.
    out->Int(Label(l, sizeof l, "Lap (of %d)", race->GetLaps()), timing ? timing->GetCurrentLap(car) + 1 : 0);
  }
  if (scene) {
    const VStandings* standings = VStandings::GetCurrent();
    char l[64];
    // The standings are tested in the loop's condition, so without them the loop ends at once and
    // the cars' own lines below are still written.
    for (int j = 0; standings && j < scene->GetCarCount(); j++) {
      // Positions count from 0 here, so the leader stands at "Pos 0".
      out->Int(Label(l, sizeof l, "Pos %d, car", j), standings->GetPosition(j));
      out->Float(Label(l, sizeof l, "Distance %d", j), standings->GetProgress(j));
    }
    for (int j = 0; j < scene->GetCarCount(); j++) {
      const VSceneCar* c = scene->GetCar(j);
      // The flags' text is a temporary string. It lives until the end of this statement, so its
      // c_str() must not be kept in a variable for later.
      out->Printf(Label(l, sizeof l, "Car%d info", j), "%s, raceFlags '%s'", c->folderName.cstr(),
                  RaceFlagsText(c->raceFlags).c_str());
    }
  }
  char l[64];
  for (int i = 0; i < car->GetWingCount(); i++) {
    const VWing* w = car->GetWing(i);
    // The signs are turned so that a push down and a pull backwards show as positive: a force of
    // -800 along y is a downforce of 800.
    out->Float(Label(l, sizeof l, "Wing%d downforce", i), -w->force.y);
    out->Float(Label(l, sizeof l, "Wing%d drag", i), -w->force.z);
  }
  // The wake of the car in front (behind) at this car's centre.
  auto neighbour = [&](const char* label, const VSceneCar* other) {
    // A missing neighbour still gets its line, with "-", so the page keeps the same number of
    // lines whether or not other cars are near.
    if (other)
      out->Printf(label, "%s, %.2f m", other->folderName.cstr(),
                  double((other->position - car->position).Length()));
    else
      out->Text(label, "-");
    // A neighbour that is null or not a VCar has no body to ask, and its draft shows as 0.
    // Otherwise the neighbour's body is asked for its effect at this car's position, so the draft
    // comes from the other car.
    const VCar* o = AsCar(other);
    out->Float("Draft influence at center",
               o && o->GetBody() ? o->GetBody()->draft.GetFactor(car->position) : 0.0f);
  };
  neighbour("Car in front", car->carAhead);
  neighbour("Car in rear", car->carBehind);
  if (track) {
    const int n = track->GetTimeLineCount();
    out->Int("Timelines", n);
    // Minus one without timing, which keeps the loop below from running; the same happens before
    // the car has a lap.
    const int lap = timing ? timing->GetCurrentLap(car) : -1;
    for (int i = 0; timing && lap >= 0 && i < n; i++)
      out->Int(Label(l, sizeof l, "time at timeline%d", i), timing->GetSplitTime(car, lap, i));
  }
}

// Page 3: surfaces and attitude.
void SurfacePage(const VCar* car, VStatsLines* out) {
  char l[64];
  const int n = car->GetWheelCount();
  // A wheel that stands on no known surface shows "---".
  for (int i = 0; i < 4 && i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    out->Text(Label(l, sizeof l, "surf%d", i),
              w->surface.surface ? VSurfaceType::SurfaceTypeName(w->surface.surface->type) : "---");
  }
  // Only the first wheel's surface is shown, and a wheel without one gives 0 for both factors.
  if (n > 0) {
    const VSurfaceType* t = car->GetWheelPart(0)->surface.surface;
    out->Float("frictionFactor0", t ? t->gripFactor : 0.0f);
    out->Float("rollingRestFactor0", t ? t->rollingResistanceFactor : 0.0f);
  }
  out->Float("Car roll WC (deg)", car->GetRoll() * kDeg);
  out->Float("Car Pitch WC (deg)", car->GetPitch() * kDeg);
  out->Float("Car roll BC (deg)", car->GetRollBC() * kDeg);
  out->Float("Car Pitch BC (deg)", car->GetPitchBC() * kDeg);
  // Three lines for each wheel in turn, so a wheel's figures stay together, unlike the tyre pages,
  // which go through all wheels for one figure at a time.
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    out->Float(Label(l, sizeof l, "camber%d (deg)", i), w->tireCamber * kDeg);
    out->Float(Label(l, sizeof l, "surfDistance%d (m)", i), w->surfaceDistance);
    out->Float(Label(l, sizeof l, "toe%d (deg)", i), w->toe * kDeg);
  }
  out->Vector("Nullpoint", car->position);
}

// Page 4: controls.
void ControlsPage(const VCar* car, VStatsLines* out) {
  out->Text("Car name", car->GetShortName());
  // Safety, controllers and controls: the controller engine's lines.
  VStatsPages::WriteSection(VStatsPages::SECTION_CONTROLLERS, car, out);
  // A reference to the car's own controls, not a copy. Throttle, brakes and clutch are fractions
  // and are shown times 100, so 0.5 reads as 50; the horn is shown as it is.
  const VCarControls& c = car->GetControls();
  const VEngine* engine = car->GetEngine();
  // Taken from the engine, while the next line shows the car's throttle control, so the two lines
  // tell apart what was asked for and what the engine uses.
  if (engine) out->Float("Actual throttle at valve%", engine->GetEffectiveThrottle() * 100);
  out->Float("Actual throttle%", c.value[VCarControls::THROTTLE] * 100);
  out->Float("Actual brake%", c.value[VCarControls::BRAKES] * 100);
  out->Float("Actual horn", c.value[VCarControls::HORN]);
  if (const VSteer* s = car->GetSteering()) {
    out->Printf("Steering wheel angle", "%.2f degrees (%.2f lock)", double(s->GetAngle() * kDeg),
                double(s->GetLock() * kDeg));
    out->Float("Steering linearity", s->GetLinearity());
    out->Float("Steering ratio", s->GetRatio());
  }
  out->Float("Actual clutch%", c.value[VCarControls::CLUTCH] * 100);
  // What the race allows now; during the start lights a car whose gearbox
  // shifts by itself is held back.
  if (const VRace* race = vmgr ? vmgr->GetRace() : nullptr) {
    // May be null: a car without a gearbox counts as one that doesn't shift by itself.
    const VGearBox* g = car->GetGearBox();
    // During the start lights only an automatic gearbox is refused; in any other state shifting is
    // allowed once the race has started.
    const bool shifting =
        race->GetState() == VRace::START_LIGHTS ? !(g && g->IsAutomatic()) : race->HasStarted();
    out->Int("Throttle allowed", race->IsInProgress() ? 1 : 0);
    out->Int("Clutch allowed", race->IsRacing() ? 1 : 0);
    out->Int("Shifting allowed", shifting ? 1 : 0);
    out->Int("Motion allowed", race->HasStarted() ? 1 : 0);
  }
  // The assists: switched on, and working at this moment.
  out->Int("TC enabled", car->GetSettings().tractionControl ? 1 : 0);
  // Without an engine this shows 0. The switch for this assist is read from the car's settings,
  // those of the ABS and ASL lines from bits in the car's flags.
  out->Int("TC active", engine && engine->IsTractionControlActive() ? 1 : 0);
  out->Int("ABS enabled", (car->flags & VCar::CAR_ABS) ? 1 : 0);
  out->Int("ABS active", car->IsABSActive() ? 1 : 0);
  out->Int("ASL enabled", (car->flags & VCar::CAR_ASL) ? 1 : 0);
  out->Int("ASL active", car->IsASLBraking() ? 1 : 0);
  if (const VWipers* w = car->GetWipers())
    out->Printf("Wipers", "%d (%s)", w->GetMode(), VWipers::GetModeName(w->GetMode()));
  // No analog input board on this platform.
  out->Int("PMD enabled", 0);
}

// Page 7: suspension.
void SuspensionPage(const VCar* car, VStatsLines* out) {
  char l[64];
  const int n = car->GetWheelCount();
  // Writes one getter's value for each wheel, so the calls below group the page by quantity. fmt
  // must hold exactly one %d, for the wheel's number. A wheel without a suspension is skipped but
  // the numbers are kept: with number 1 missing, the lines read S0, S2, S3.
  auto block = [&](const char* fmt, float (VSuspension::*get)() const) {
    for (int i = 0; i < n; i++)
      if (const VSuspension* s = car->GetSuspension(i)) out->Float(Label(l, sizeof l, fmt, i), (s->*get)());
  };
  // The getters passed here must be const, take nothing and return a float, as that is the pointer
  // type block accepts.
  block("S%d Length", &VSuspension::GetLength);
  block("S%d spring force", &VSuspension::GetSpringForce);
  block("S%d bumpstop force", &VSuspension::GetBumpStopForce);
  block("S%d reboundstop force", &VSuspension::GetReboundStopForce);
  block("S%d ARB force", &VSuspension::GetAntiRollForce);
  // The jacking forces are held by the wheel, not the suspension, so block can't fetch them.
  for (int i = 0; i < n; i++)
    if (const VWheel* w = car->GetWheelPart(i))
      out->Float(Label(l, sizeof l, "S%d pitch-jacking force", i), w->jackPitch);
  for (int i = 0; i < n; i++)
    if (const VWheel* w = car->GetWheelPart(i))
      out->Float(Label(l, sizeof l, "S%d roll-jacking force", i), w->jackRoll);
  // Two values share one line here, which needs a loop of its own.
  for (int i = 0; i < n; i++)
    if (const VSuspension* s = car->GetSuspension(i))
      out->Printf(Label(l, sizeof l, "S%d damper", i), "vel %.3f force %.3f",
                  double(s->GetCompressionSpeed()), double(s->GetDamperForce()));
  // The function's number is turned into its name, so the line is text and doesn't fit block
  // either.
  for (int i = 0; i < n; i++)
    if (const VSuspension* s = car->GetSuspension(i))
      out->Text(Label(l, sizeof l, "S%d bump func", i),
                VSuspension::DamperFunctionName(s->GetBumpFunction()));
  for (int i = 0; i < n; i++)
    if (const VSuspension* s = car->GetSuspension(i))
      out->Text(Label(l, sizeof l, "S%d rebound func", i),
                VSuspension::DamperFunctionName(s->GetReboundFunction()));
}

// Page 8, sub-page 0: driveline.
void DrivelinePage(const VCar* car, VStatsLines* out) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  // -1 when there is no scene to look the car up in.
  out->Int("Car index", scene ? scene->GetCarIndex(car) : -1);
  const VDriveLine* dl = car->GetDriveLine();
  out->Float("Clutch%", car->GetClutch() * 100);
  if (const VEngine* e = car->GetEngine()) out->Int("Engine stalled", e->IsStalled() ? 1 : 0);
  if (dl) out->Float("Clutch torque", dl->GetClutchTorque());
  if (const VEngine* e = car->GetEngine()) {
    // Radians per second to turns per minute: 100 rad/s is 15.9 turns per second, or about 955
    // rpm.
    out->Float("Engine RPM", e->GetRotationalVelocity() / (2 * 3.14159265f) * 60);
    out->Float("Engine autoClutch RPM", e->GetAutoClutchRPM());
    out->Float("Engine rotV", e->GetRotationalVelocity());
    out->Float("Engine reaction torque (buggy)", e->GetTorqueReaction());
    // The engine's torque setting scaled by its torque factor; the next line gives the factor by
    // itself.
    out->Float("Engine maxTorque", e->GetMaxTorqueSetting() * e->GetTorqueFactor());
    out->Float("Engine maxTorqueFactor", e->GetTorqueFactor());
    // The torque at full and at closed throttle for the current rpm.
    const float rpm = e->GetRotationalVelocity() / (2 * 3.14159265f) * 60;
    // The torque curves are asked by rpm, not by rad/s, hence the conversion before these two
    // lines.
    out->Float("Engine rpm maxT", e->GetMaxTorque(rpm));
    out->Float("Engine rpm minT", e->GetBrakingTorque(rpm));
  }
  if (const VGearBox* g = car->GetGearBox()) {
    // The gearbox's speed carried over to the engine's side by the current ratio: 100 rad/s at a
    // ratio of 3 gives 300. It can be compared with "Engine rotV" above; the next line is the
    // speed without the ratio.
    out->Float("Matching gearbox rotV", g->GetRotationalVelocity() * g->GetCurrentRatio());
    out->Float("Pure gearbox rotV", g->GetRotationalVelocity());
  }
  if (dl) out->Int("PrePost locked (clutch)", dl->IsLocked() ? 1 : 0);
  out->Float("Velocity tach", car->GetVelocityTach());
  out->Float("Velocity WC", car->GetBody()->GetLinearVelocity().Length());
  // Fuel is held as mass and shown as volume: 37.5 kg at a density of 750 kg/m^3 is 0.05 m^3, or
  // 50 L. A density that isn't positive leaves the line out, since it is the divisor.
  if (const VFuelModel* f = car->GetFuelModel(); f && f->rof > 0)
    out->Printf("Fueltank", "%.3f L (max %.1f L)", double(f->GetFuel() * 1000 / f->rof),
                double(f->GetCapacity() * 1000 / f->rof));
  // Consumption needs no density, so it has its own test and is shown even when the tank's line is
  // not.
  if (const VFuelModel* f = car->GetFuelModel())
    out->Printf("Fuel consumption", "%.1f (avg %.1f)", double(f->GetConsumption()),
                double(f->GetAverageConsumption()));
  // Only the first differential is shown, and it is asked for only when the count says there is
  // one.
  if (const VDifferential* d = car->GetDifferentialCount() > 0 ? car->GetDifferential(0) : nullptr) {
    out->Text("Diff type", d->GetTypeName());
    out->Float("Diff power ratio", d->GetPowerRatio());
    out->Float("Diff coast ratio", d->GetCoastRatio());
    out->Float("Diff preload (Nm)", d->GetPreload());
    out->Float("Diff torque bias ratio", d->GetBiasRatio());
    out->Float("Diff torque in", d->GetInputTorque());
    out->Float("Diff locking torque", d->GetLockingTorque());
    out->Int("Diff locked", d->GetLockedBits());
  }
  // The line names wheels 0 to 3 outright, so a car with fewer than four wheels gets no line.
  if (car->GetWheelCount() > 3)
    out->Printf("Wheel rotV", "%.3f %.3f %.3f %.3f", double(car->GetWheelPart(0)->spinVelocity),
                double(car->GetWheelPart(1)->spinVelocity), double(car->GetWheelPart(2)->spinVelocity),
                double(car->GetWheelPart(3)->spinVelocity));
  out->Float("Car gripFactor", car->GetEffectiveGrip());
}

// Page 8, sub-page 1: the computer driver.
void DriverPage(const VCar* car, VStatsLines* out) {
  // The flag and the robot object are looked at separately: the state lines need only the robot,
  // the opponents' lines need both.
  const bool ai = (car->flags & VSceneCar::FLAG_AI) != 0;
  out->Int("AI enabled", ai ? 1 : 0);
  const VRobot* robot = car->robot;
  // Without a robot these lines are left out, not filled with zeros.
  if (robot) {
    out->Text("AI state", VRobot::GetStateName(robot->GetState()));
    out->Text("AI substate", VRobot::GetSubstateName(robot->GetSubstate()));
    out->Int("AI sector", robot->GetSector());
    out->Float("AI performance", robot->performance);
    out->Float("Last U", robot->lastU);
    out->Float("Last Vel", robot->lastVel);
    out->Float("Current U", robot->currentU);
    out->Float("Current Vel", robot->currentVel);
    out->Float("Future U", robot->futureU);
    out->Float("Future Vel", robot->futureVel);
    out->Float("Desired vel", robot->desiredVel);
    out->Float("Desired steer", robot->steerOut);
    out->Float("Desired acc", robot->accOut);
  }
  out->Float("This car long. distance", car->trackDistance);
  // Either of the two flags makes this 1, but "Is Pacing" below looks at FLAG_PACE_CAR2 alone.
  out->Int("Is Pace car", (car->flags & (VSceneCar::FLAG_PACE_CAR | VSceneCar::FLAG_PACE_CAR2)) ? 1 : 0);
  const VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (const VSceneCar* pace = scene ? scene->GetPaceCar() : nullptr) {
    out->Float("Pace car long. distance", pace->trackDistance);
    out->Int("Is Pacing", (car->flags & VSceneCar::FLAG_PACE_CAR2) ? 1 : 0);
  }
  // From here on a running computer driver is needed, as the opponents are read from it.
  if (!ai || !robot) return;
  // The opponents by their car index (the driver keeps one record per index).
  auto index = [&](const VRobotOpponent* o) { return o ? int(o - &robot->GetOpponent(0)) : -1; };
  // The number is the pointer's distance from record 0, so the records have to stay in one array:
  // the fourth record gives 3. No opponent on that side gives -1.
  out->Int("OppFront#", index(robot->GetOppFront()));
  out->Int("OppLeft#", index(robot->GetOppLeft()));
  out->Int("OppRight#", index(robot->GetOppRight()));
  // Distances and speeds are given only for the opponent in front; the ones at the sides are shown
  // by number alone.
  if (const VRobotOpponent* o = robot->GetOppFront()) {
    out->Float("OppFront dlat", o->dLat);
    out->Float("Opp. dlon", o->dLon);
    out->Float("Opp. distance", o->distance);
    out->Float("Opp. relative vel", o->relVel);
    // An opponent's record may have no car, and its speed then shows as 0.
    out->Float("Opp. velocity", o->car ? float(o->car->velocity.Length()) : 0.0f);
    out->Float("Opp. time to impact", o->timeToImpact);
  }
}

// Page 9: weights and forces.
void TelemetryPage(const VCar* car, VStatsLines* out) {
  VPhysicsThread* stepper = vmgr ? vmgr->GetPhysicsThread() : nullptr;
  VExternalLink* link = vmgr ? vmgr->GetExternalLink() : nullptr;
  // False too when there is no stepper at all.
  const bool threaded = stepper && stepper->IsThreaded();
  if (!threaded && vmgr && vmgr->GetPhysicsAsyncAsked()) {
    // The settings asked for the worker: the page says why there is none.
    const char* reason = vmgr->GetPhysicsSyncReason();
    out->Text("Physics async", "0 (settings: 1)");
    // An empty reason is replaced by a general sentence, so the line is never blank.
    out->Text("Physics async off", *reason ? reason : "the physics runs on the main thread");
  } else {
    // Also reached when no worker was asked for, or when there is no manager; both show a plain 0.
    out->Int("Physics async", threaded ? 1 : 0);
  }
  out->Int("Physics external", link && link->IsActive() ? 1 : 0);
  out->Int("Physics iteration", stepper ? stepper->GetStepCount() : 0);
  const float m = car->GetMass(), g = car->GetGravity();
  // The car's weight in newtons, 11772 for 1200 kg at 9.81. It is the base for the theoretical
  // shares below, which all test it for zero before dividing.
  const float gm = g * m;
  const DVector3& acc = car->GetAcceleration();
  // Divided by gravity to give multiples of g: 4.905 m/s^2 shows as 0.5. Without gravity both
  // lines show 0.
  out->Float("Lateral G-forces at CG", g != 0 ? acc.x / g : 0.0f);
  out->Float("Longitudinal G-forces at CG", g != 0 ? acc.z / g : 0.0f);
  const float h = car->GetCGHeight();
  out->Float("Avg'd actual CG height", h);
  // The roll centres' heights over the front and the rear wheels.
  const int n = car->GetWheelCount();
  float rc[2] = {0, 0}, wheelWeight = 0;
  int rcCount[2] = {0, 0};
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    // Added before the suspension is tested, so a wheel without one still counts in the wheels'
    // weight, which is later taken off the total to leave the sprung weight.
    wheelWeight += g * w->mass;
    const VSuspension* susp = car->GetSuspension(i);
    if (!susp) continue;
    const int side = w->IsFront() ? 0 : 1;
    // Counts up from the road: the wheel's radius and the suspension's length, less the
    // suspension's y in the car, plus the roll centre's y in the car. With a length of 0.4, a
    // radius of 0.3, a suspension at 0.5 and a roll centre at -0.1, the height is 0.1 m.
    rc[side] += susp->GetLength() + w->radius - susp->GetPosition().y + susp->GetRollCentre().y;
    rcCount[side]++;
  }
  // The division gives the axle's average. An axle on which no wheel has a suspension gets no
  // line.
  if (rcCount[0] > 0) out->Float("Avg'd actual RC height front", rc[0] / float(rcCount[0]));
  if (rcCount[1] > 0) out->Float("Avg'd actual RC height rear", rc[1] / float(rcCount[1]));
  const float sf = car->GetStaticFrontLoad(), sr = car->GetStaticRearLoad();
  const float af = car->GetFrontLoad(), ar = car->GetRearLoad();
  const float L = car->GetWheelbase(), T = car->GetTrackWidth();
  // The weight moved by acceleration, from the balance of moments: 1200 kg at 5 m/s^2 with a
  // centre 0.5 m high and a wheelbase of 2.5 m moves 1200 N. A zero wheelbase or track width gives
  // 0.
  const float lon = L != 0 ? m * acc.z * h / L : 0.0f;
  const float lat = T != 0 ? m * acc.x * h / T : 0.0f;
  out->Float("Sprung weight", sf + sr - wheelWeight);
  out->Float("Theor. static weight at front", sf);
  out->Float("Theor. static weight at rear", sr);
  // Positive acceleration along z takes load off the front and puts the same amount on the rear:
  // with 1200 N moved, 6000 at the front becomes 4800. Braking makes the number negative and turns
  // this round.
  out->Float("Theor. weight at front", sf - lon);
  out->Float("Theor. weight at rear", sr + lon);
  out->Float("Actual weight at front", af);
  out->Float("Actual weight at rear", ar);
  out->Float("Theor. weight transfer at front", -lon);
  out->Float("Theor. weight transfer at rear", lon);
  // The loads of the moment less the static ones, to be held against the two theoretical transfers
  // above.
  out->Float("Actual weight transfer at front", af - sf);
  out->Float("Actual weight transfer at rear", ar - sr);
  // The springs' vertical forces: suspensions 0 and 1 at the front, 2 and
  // 3 at the rear.
  float spring[2] = {0, 0};
  // The halving is a whole-number division: 0 and 1 go to the front sum, 2 and 3 to the rear. The
  // limit of four keeps the index inside the two sums. The axle is taken from the wheel's number
  // here, not from IsFront.
  for (int i = 0; i < 4 && i < n; i++)
    if (const VSuspension* susp = car->GetSuspension(i)) spring[i / 2] += susp->GetSpringForce();
  out->Float("Spring vertical force at front", spring[0]);
  out->Float("Spring vertical force at rear", spring[1]);
  out->Float("Theor. weight% at front", gm != 0 ? (sf - lon) * 100 / gm : 0.0f);
  // With practically no load on either axle, as when the car is in the air, this shows 100.
  // Otherwise 6600 at the front and 5400 at the rear give 55.
  out->Float("Actual weight% at front", std::fabs(af + ar) < kTiny ? 100.0f : af * 100 / (af + ar));
  const float al = car->GetLeftLoad(), arr = car->GetRightLoad();
  // At rest each side is taken to carry half the weight, and positive acceleration along x moves
  // load from left to right. A weight of 12000 N with 1200 N moved leaves 4800 on the left, or 40
  // %.
  out->Float("Theor. lateral weight% (left)", gm != 0 ? (gm / 2 - lat) * 100 / gm : 0.0f);
  out->Float("Actual lateral weight% at left", std::fabs(al + arr) < kTiny ? 100.0f : al * 100 / (al + arr));
  out->Float("Theor. lateral weight (left)", gm / 2 - lat);
  // The real load less the theoretical one, so a positive number means the side carries more than
  // the simple model says.
  out->Float("Actual lateral weight diff (left)", al - (gm / 2 - lat));
  out->Float("Theor. lateral weight (right)", gm / 2 + lat);
  out->Float("Actual lateral weight diff (right)", arr - (gm / 2 + lat));
  out->Float("Theoretical weight of car", gm);
  // Zero when the wheels together carry just the car's weight; negative when they carry less.
  out->Float("Actual weight difference (load)", af + ar - gm);
  float bf = 0, br = 0;
  for (int i = 0; i < n; i++) {
    // Each wheel's greatest brake torque scaled by its braking factor, added up per axle. The bias
    // below is the front's share: 3000 Nm against 2000 Nm gives 60 %, and a car without brake
    // torque shows 100.
    const VWheel* w = car->GetWheelPart(i);
    (w->IsFront() ? bf : br) += w->maxBraking * w->brakingFactor;
  }
  out->Float("Max braking torque at front", bf);
  out->Float("Max braking torque at rear", br);
  out->Float("Ini-dictacted braking bias% (front)", bf + br < kTiny ? 100.0f : bf * 100 / (bf + br));
  const float fb = car->GetFrontBrakeSum(), rb = car->GetRearBrakeSum();
  float bias = 0;
  // Below 0.01 m/s the bias stays 0. A moving car with no braking at either end shows 100, so the
  // two cases can be told apart.
  if (car->GetBody()->GetLinearVelocity().Length() >= 0.01f)
    bias = fb + rb < kTiny ? 100.0f : fb * 100 / (fb + rb);
  out->Float("Actual braking bias% at front", bias);
  out->Float("Pitch (deg)", car->GetPitch() * kDeg);
  out->Float("Roll (deg)", car->GetRoll() * kDeg);
  out->Vector("summed force", car->GetBody()->GetForce());
  out->Vector("summed torque", car->GetBody()->GetTorque());
  out->Float("Under/oversteer", car->GetUnderOversteer());
  out->Float("Odometer", car->GetOdometer());
  // Written only when a driver's profile is found for this car.
  if (const VDriver* d = VDriver::FindProfileOfCar(car)) out->Float("Driver odometer", d->GetOdometer());
}

// Has the form the writer's page callback needs. The result is passed on unchanged, so the caller
// learns whether the page was written.
bool WriterPage(const VSceneCar* car, int page, int sub, VStatsLines* out) {
  return VCarStats::WritePage(car, page, sub, out);
}

// Splits a graph's name into a reader and a code, so the samples can be read by number without
// comparing names again. The reader is the same for every name and the code tells it what to read.
// An unknown name returns false and leaves reader, code and unit as they were.
bool WriterGraphVar(const char* name, float (**reader)(const VSceneCar*, int), int* code, const char** unit) {
  const int c = VCarStats::FindGraphVar(name, unit);
  if (c < 0) return false;
  *reader = VCarStats::ReadGraphVar;
  *code = c;
  return true;
}

// The graph variables of a car.
enum GraphVar {
  // The values start at 0 and are also the places in kGraphVars. A new variable must go in at the
  // same place in both, or each later name would read its neighbour's value.
  GV_ROAD_NOISE,
  GV_VEL_Y,
  GV_SURF_X,
  GV_SURF_Y,
  GV_SURF_Z,
  GV_SURF_FLAGS,
  GV_SURF_T,
  GV_SURF_U,
  GV_SURF_V,
  GV_SURF_DISTANCE,
  GV_CONTACT_X,
  GV_CONTACT_Y,
  GV_CONTACT_Z,
  // A second code for the height of the contact point: "wheel0.contact.y" reads the same value as
  // "wheel0.contactwc.y".
  GV_CONTACT_Y2,
  GV_LOAD,
  GV_FLAT,
  GV_FLON,
  GV_GLAT,
  GV_GLON,
  GV_MZ,
  GV_STEER,
  GV_AI_STEER,
  GV_YAW_ACC,
  GV_PITCH_ACC,
  GV_ROLL_ACC,
  GV_PISTON_VEL,
  GV_DAMPER,
  GV_ARB,
  GV_SUSP_LENGTH,
};
// Searched by name, with the place found used as the code: "wheel0.load" is at 14, which is
// GV_LOAD, in newtons. The compiler doesn't check this order against the enum.
const struct {
  const char* name;
  const char* unit;
} kGraphVars[] = {{"wheel0.road_noise", "m"},  {"wheel0.velocity.y", "m/s"},
                  {"wheel0.surface.x", "m"},   {"wheel0.surface.y", "m"},
                  {"wheel0.surface.z", "m"},   {"wheel0.surface.flags", "-"},
                  {"wheel0.surface.t", "-"},   {"wheel0.surface.u", "-"},
                  {"wheel0.surface.v", "-"},   {"wheel0.surface.distance", "m"},
                  {"wheel0.contactwc.x", "m"}, {"wheel0.contactwc.y", "m"},
                  {"wheel0.contactwc.z", "m"}, {"wheel0.contact.y", "m"},
                  {"wheel0.load", "N"},        {"wheel0.f_lat", "N"},
                  {"wheel0.f_lon", "N"},       {"gforce_lat", "m/s^2"},
                  {"gforce_lon", "m/s^2"},     {"mz", "Nm"},
                  {"steering.pos", "rad"},     {"car.ai_steer", "ai_steer"},
                  {"car.yaw_acc", "rad/s^2"},  {"car.pitch_acc", "rad/s^2"},
                  {"car.roll_acc", "rad/s^2"}, {"susp0.piston_velocity", "m/s"},
                  {"susp0.damper_force", "N"}, {"susp0.arb_force", "N"},
                  {"susp0.length", "m"}};

}  // namespace

// Needs no car: the callbacks are given one on each call. Only the page and graph entries of the
// writer are filled in here.
void VCarStats::Install() {
  VStatsCarWriter w;
  w.page = WriterPage;
  w.graphVar = WriterGraphVar;
  VStatsPages::SetCarWriter(&w);
}

// False means that nothing was written, because the car isn't a VCar or the page has no case here.
// True means the page was handled, however few lines the car had to offer.
bool VCarStats::WritePage(const VSceneCar* sceneCar, int page, int sub, VStatsLines* out) {
  const VCar* car = AsCar(sceneCar);
  if (!car) return false;
  switch (page) {
    case 1:
      // Any sub-page other than 0 gives the second page, so a number that is too high still shows
      // something. Page 8 does the same.
      if (sub == 0)
        TiresPage(car, out);
      else
        TiresPage2(car, out);
      return true;
    case 2:
      TimingPage(car, out);
      return true;
    case 3:
      SurfacePage(car, out);
      return true;
    case 4:
      ControlsPage(car, out);
      return true;
    case 7:
      SuspensionPage(car, out);
      return true;
    case 8:
      if (sub == 0)
        DrivelinePage(car, out);
      else
        DriverPage(car, out);
      return true;
    case 9:
      TelemetryPage(car, out);
      return true;
    // Pages 5 and 6 end up here too, as do numbers out of range.
    default:
      return false;
  }
}

// The name has to match exactly, in letter case too, and must not be null. unit may be null when
// the caller doesn't want it, and it is written only on a match. Returns -1 for an unknown name.
int VCarStats::FindGraphVar(const char* name, const char** unit) {
  for (int i = 0; i < int(sizeof kGraphVars / sizeof kGraphVars[0]); i++)
    if (std::strcmp(name, kGraphVars[i].name) == 0) {
      if (unit) *unit = kGraphVars[i].unit;
      return i;
    }
  return -1;
}

// Answers 0 for whatever the car lacks, so a graph goes on drawing when a part is missing. A 0
// therefore doesn't show whether the part is there.
float VCarStats::ReadGraphVar(const VSceneCar* sceneCar, int code) {
  const VCar* car = AsCar(sceneCar);
  if (!car) return 0;
  // The wheel and suspension variables are all about number 0, as their names say. The wheel is
  // asked for only when the car has one.
  const VWheel* w = car->GetWheelCount() > 0 ? car->GetWheelPart(0) : nullptr;
  const VSuspension* s = car->GetSuspension(0);
  const VBody* body = car->GetBody();
  switch (code) {
    case GV_ROAD_NOISE:
      return w ? w->bump : 0;
    case GV_VEL_Y:
      return w ? w->verticalVelocity : 0;
    case GV_SURF_X:
      return w ? w->surfaceMidpoint.x : 0;
    case GV_SURF_Y:
      return w ? w->surfaceMidpoint.y : 0;
    case GV_SURF_Z:
      return w ? w->surfaceMidpoint.z : 0;
    case GV_SURF_FLAGS:
      // The flag bits read as one number: bits 1 and 4 together are drawn as 5. A float holds
      // whole numbers exactly up to 2^24.
      return w ? float(w->surface.flags) : 0;
    case GV_SURF_T:
      return w ? w->surface.t : 0;
    case GV_SURF_U:
      return w ? w->surface.u : 0;
    case GV_SURF_V:
      return w ? w->surface.v : 0;
    case GV_SURF_DISTANCE:
      return w ? w->surfaceDistance : 0;
    case GV_CONTACT_X:
      return w ? w->contactWorld.x : 0;
    case GV_CONTACT_Y:
    case GV_CONTACT_Y2:
      return w ? w->contactWorld.y : 0;
    case GV_CONTACT_Z:
      return w ? w->contactWorld.z : 0;
    case GV_LOAD:
      return w ? w->load : 0;
    case GV_FLAT:
      return w ? w->Fy : 0;
    case GV_FLON:
      return w ? w->Fx : 0;
    case GV_GLAT:
      // Left in m/s^2, as the table's unit says, while the telemetry page divides by gravity: half
      // a g is 4.905 here and 0.5 there.
      return car->GetAcceleration().x;
    case GV_GLON:
      return car->GetAcceleration().z;
    case GV_MZ:
      return car->GetAligningTorque();
    case GV_STEER:
      return car->GetSteer();
    case GV_AI_STEER:
      // The same steering value as GV_STEER, but 0 unless the computer drives the car.
      return car->flags & VSceneCar::FLAG_AI ? car->GetSteer() : 0;
    // Body frame: x sideways (pitch), y up (yaw), z forward (roll).
    case GV_YAW_ACC:
      return body ? body->GetAngularAcceleration().y : 0;
    case GV_PITCH_ACC:
      return body ? body->GetAngularAcceleration().x : 0;
    case GV_ROLL_ACC:
      return body ? body->GetAngularAcceleration().z : 0;
    case GV_PISTON_VEL:
      // These suspension values are the ones the suspension page prints for S0.
      return s ? s->GetCompressionSpeed() : 0;
    case GV_DAMPER:
      return s ? s->GetDamperForce() : 0;
    case GV_ARB:
      return s ? s->GetAntiRollForce() : 0;
    case GV_SUSP_LENGTH:
      return s ? s->GetLength() : 0;
    // A code outside the enum reads as 0.
    default:
      return 0;
  }
}
