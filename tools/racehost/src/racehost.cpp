#include <racehost/racehost.h>

#include <engine/input/qmotionplatforme2m.h>
#include <engine/input/qmotionplatformfcs.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/input/vmotione2mcontroller.h>
#include <engine/input/vmotionfcscontroller.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <string>

#include <tessel/finddatafile.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

namespace {

// The controllers run in every step, their outputs also while paused.
const VStepHooks kControllerHooks = [] {
  VStepHooks h;
  h.controls = [] {
    if (vmgr) vmgr->UpdateControllers();
  };
  h.pausedPoll = [] {
    if (vmgr) vmgr->OutputControllers();
  };
  return h;
}();

// The motion controller the settings name, or null (reported) when the name
// is none of the two.
VController* MakeMotionController(const char* name, QMotionClock* clock) {
  if (std::string(name) == "motionfcs") {
    auto* c = new VMotionFCSController();
    c->GetPlatform()->SetClock(clock);
    return c;
  }
  if (std::string(name) == "motione2m") {
    auto* c = new VMotionE2MController();
    c->GetPlatform()->SetClock(clock);
    return c;
  }
  qwarn("RaceHost: motion.controller '%s' is neither motionfcs nor motione2m", name);
  return nullptr;
}

}  // namespace

void RaceHost::Car::Step() {
  const float* m = rotation;
  const float d = speed * 0.001f;  // one 1 ms step
  position.x += m[2] * d;
  position.z += m[8] * d;
  velocity.Set(m[2] * speed, 0, m[8] * speed);
  steps++;
  if (viewSet) viewSet->Update(0.001f);
}

float RaceHost::Car::GetViewValue(int code) const {
  switch (code) {
    case VViewElt::VAR_VELOCITY:
    case VViewElt::VAR_VELOCITY_WC:
      return speed;
    case VViewElt::VAR_RPM:
      return speed * 200;
    case VViewElt::VAR_GEAR:
      return 4;  // the gearbox index of third gear
    case VViewElt::VAR_THROTTLE:
      return 0.8f;
    default:
      return 0;
  }
}

RaceHost::RaceHost(const Options& options) {
  manager = std::make_unique<VManager>(0);
  if (!manager->IsValid()) return;
  QInfo* info = manager->GetInfo();
  info->SetInt("physics.async", options.threaded ? 1 : 0);
  qstring motionName;
  info->GetString("motion.controller", motionName, "");
  const bool withMotion = motionName.cstr() && *motionName.cstr();
  if (withMotion) {
    InstallControllerEngine();
    VPhysicsThread::SetHooks(&kControllerHooks);
  }
  manager->Create();
  if (withMotion) {
    VControllerEngine* engine = GetManagerControllerEngine(manager.get());
    VController* c = engine ? MakeMotionController(motionName.cstr(), options.motionClock) : nullptr;
    if (c) {
      c->SetName(motionName.cstr());
      const std::string path = std::string("motion.") + motionName.cstr();
      if (engine->AddController(c) && c->LoadSettings(info, path.c_str()) && c->Connect()) {
        c->GotoSafe();
        motion = c;
      } else {
        qwarn("RaceHost: the motion platform '%s' could not be set up", motionName.cstr());
      }
    }
  }
  manager->SetMaxSimTimePerFrame(options.maxSimTimePerFrame);
  track = std::make_unique<VTrack>();
  if (!track->SetName(options.track) || !track->Load()) {
    qwarn("RaceHost: can't load track '%s'", options.track);
    return;
  }
  VScene* scene = manager->GetScene();
  scene->SetTrack(track.get());
  for (int i = 0; i < options.cars; i++) {
    auto* car = new Car();
    car->speed = options.speed;
    car->folderName = "racehost";
    if (i < int(track->grid.size())) {
      // As the race reset places it.
      const VTrackPos& g = track->grid[size_t(i)];
      car->PlaceOnGrid(DVector3(g.from[0], g.from[1], g.from[2]), DVector3(g.to[0], g.to[1], g.to[2]));
    } else {
      car->Place(DVector3(float(i) * 4, 0, 0), 0);
    }
    if (options.hud) {
      const char* folder = "data/cars/sample";
      QInfo views(FindDataFile("views.ini", folder), QInfo::QUIET);
      car->viewSet = new VViewSet(car);
      car->viewSet->SetCarInfo(folder, "racehost", DVector3());
      car->viewSet->Load(&views);
    }
    if (!scene->AddCar(car)) {
      delete car;
      return;
    }
  }
  if (options.hud && scene->GetCar(0)) scene->SetFocusCar(scene->GetCar(0));
  ok = true;
}

RaceHost::~RaceHost() {
  if (&VPhysicsThread::GetHooks() == &kControllerHooks) VPhysicsThread::SetHooks(nullptr);
  if (manager && manager->GetScene()) manager->GetScene()->SetTrack(nullptr);
  manager.reset();  // the stepper stops before the track goes
  track.reset();
}

RaceHost::Car* RaceHost::GetCar(int i) const {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  return scene ? static_cast<Car*>(scene->GetCar(i)) : nullptr;
}

void RaceHost::Start() {
  // The race starts now: the real time spent loading is not caught up.
  manager->GetTime()->Reset();
  manager->Pause(false);
}

void RaceHost::PaintHud() {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  if (!scene) return;
  scene->Setup2D();
  scene->PaintViews();
}

void RaceHost::Frame() {
  manager->Update();
  // The race paint advances the start lights (nothing is drawn headless).
  if (VRace* race = manager->GetRace()) race->PaintStart();
}
