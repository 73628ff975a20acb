#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <string>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

void RaceHost::Car::Step() {
  const float* m = rotation;
  const float d = speed * 0.001f;  // one 1 ms step
  position.x += m[2] * d;
  position.z += m[8] * d;
  velocity.Set(m[2] * speed, 0, m[8] * speed);
  steps++;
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
      // As the race reset places it.
      const VTrackPos& g = track->grid[size_t(i)];
      car->PlaceOnGrid(DVector3(g.from[0], g.from[1], g.from[2]), DVector3(g.to[0], g.to[1], g.to[2]));
    } else {
      car->Place(DVector3(float(i) * 4, 0, 0), 0);
    }
    if (!scene->AddCar(car)) {
      delete car;
      return;
    }
  }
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

void RaceHost::Frame() {
  manager->Update();
  // The race paint advances the start lights (nothing is drawn headless).
  if (VRace* race = manager->GetRace()) race->PaintStart();
}
