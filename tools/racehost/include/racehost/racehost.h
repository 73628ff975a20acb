// RaceHost: a small headless host that drives the race frame. It makes the
// engine manager in the working folder (which holds the installation's
// data/), loads a track folder's settings (track.ini, special.ini: grid,
// timelines, trigger lines; no models and no window), puts stand-in cars on
// the grid and calls VManager::Update once per frame. The stand-in cars
// drive straight ahead from their grid slot at a fixed speed. With a car
// folder the track loads whole (models, collision, skid marks) into the
// manager's scene graph and the cars are that car, loaded and put on the
// grid, driven by the controls the caller sets.
//
// Used by the racehost program, its tests and the benchmarks.
#pragma once

#include <engine/session/vscenecar.h>

#include <memory>

class VCar;
class VManager;
class VTrack;

class RaceHost {
 public:
  struct Options {
    const char* track = "ringwood";
    int cars = 1;
    bool threaded = false;         // physics.async
    int maxSimTimePerFrame = 100;  // limits.max_sim_time_per_frame, ms
    float speed = 20;              // m/s of the stand-in cars
    // A car folder under data/cars: real cars instead of the stand-ins.
    const char* car = nullptr;
  };

  // A car that moves forward each step and records itself into replays.
  class Car : public VSceneCar {
   public:
    void Step() override;
    float speed = 0;  // m/s
    int steps = 0;
  };

  explicit RaceHost(const Options& options);
  ~RaceHost();
  RaceHost(const RaceHost&) = delete;
  RaceHost& operator=(const RaceHost&) = delete;

  // False when the manager or the track could not be made.
  bool IsOk() const { return ok; }
  // Starts the clock (and the stepper).
  void Start();
  // One frame: VManager::Update, then the race paint.
  void Frame();
  VManager* GetManager() const { return manager.get(); }
  VTrack* GetTrack() const { return track.get(); }
  Car* GetCar(int i) const;
  // Car i when the host runs real cars (Options::car), else null.
  VCar* GetVehicle(int i) const;

 private:
  std::unique_ptr<VManager> manager;
  std::unique_ptr<VTrack> track;
  bool ok = false;
  bool vehicles = false;
};
