#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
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
  manager->Create();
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
      const VTrackPos& g = track->grid[size_t(i)];
      const float dx = g.to[0] - g.from[0], dz = g.to[2] - g.from[2];
      car->Place(DVector3(g.from[0], g.from[1], g.from[2]), std::atan2(dx, dz));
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
