#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vcar.h>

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
  if (options.car) {
    // The whole track: models into the scene graph, collision, skid marks.
    auto vrml = std::make_unique<VTrackVRML>();
    vrml->SetScene(manager->GetSceneGraph());
    vrml->SetCanvasCheck([] { return true; });
    track = std::move(vrml);
  } else {
    track = std::make_unique<VTrack>();
  }
  track->SetEngine(manager.get());
  if (!track->SetName(options.track) || !track->Load()) {
    qwarn("RaceHost: can't load track '%s'", options.track);
    return;
  }
  VScene* scene = manager->GetScene();
  scene->SetTrack(track.get());
  if (options.car) {
    vehicles = true;
    VCarLinks links = VCar::GetDefaultLinks();
    links.track = track.get();
    VCar::SetDefaultLinks(links);
    for (int i = 0; i < options.cars; i++) {
      auto* car = new VCar(options.car, 0);
      if (!car->Load() || !scene->AddCar(car)) {
        qwarn("RaceHost: can't load car '%s'", options.car);
        delete car;
        return;
      }
      car->WarpToPosition(0, i);
    }
    ok = true;
    return;
  }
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
    if (!scene->AddCar(car)) {
      delete car;
      return;
    }
  }
  ok = true;
}

RaceHost::~RaceHost() {
  if (VScene* scene = manager ? manager->GetScene() : nullptr) {
    if (vehicles) {
      // The cars go before the manager: their nodes hang in its scene graph.
      if (VPhysicsThread* t = manager->GetPhysicsThread()) t->Stop();
      while (scene->GetCarCount() > 0) scene->RemoveCar(scene->GetCar(scene->GetCarCount() - 1));
      VCarLinks links = VCar::GetDefaultLinks();
      links.track = nullptr;
      VCar::SetDefaultLinks(links);
    }
    scene->SetTrack(nullptr);
  }
  // A whole track's nodes and collision live in the manager's scene graph
  // and physics world: it goes first (the stepper is stopped). The
  // settings-only track goes after the stepper stops.
  if (vehicles) track.reset();
  manager.reset();
  track.reset();
}

RaceHost::Car* RaceHost::GetCar(int i) const {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  return scene && !vehicles ? static_cast<Car*>(scene->GetCar(i)) : nullptr;
}

VCar* RaceHost::GetVehicle(int i) const {
  VScene* scene = manager ? manager->GetScene() : nullptr;
  return scene && vehicles ? static_cast<VCar*>(scene->GetCar(i)) : nullptr;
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
