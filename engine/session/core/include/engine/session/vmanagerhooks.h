// VManagerHooks: the engine's own answers to its hook tables (VRaceHooks,
// VStandingsHooks, VSessionHooks, VStepHooks, VSceneHooks, VLapTimingHooks),
// filled in one place. VManager::Create installs them, so every host that
// starts the manager gets the whole race frame: lap log, statistics log,
// command-file events, race results, ghost laps, sounds and the frame's
// per-object calls. Each slot reaches the object that is current when it
// runs (the manager's, or the lap timing, standings, ghosts and lights a
// host made current), so a slot never holds an object that may die.
//
// A host that has more to say copies a table (Race(), Scene() ...), sets its
// own slots and installs the copy. The slots no engine object can answer
// are left empty and are listed with their reason by HostSlots().
//
// The car model (a library above this one) hands in its answers through
// SetCarModel when it is linked: the race result of a car, the car-to-car
// contact and the car's race facts.
//
// Main thread only (Install, Remove, SetCarModel); the step's slots run on
// the thread that steps the cars.
#pragma once

class PRigidBody;
class VSceneCar;
struct VRaceHooks;
struct VStandingsHooks;
struct VSessionHooks;
struct VStepHooks;
struct VSceneHooks;
struct VLapTimingHooks;
struct VCarRaceInfo;

// What the race asks of the car model; an empty slot is skipped.
// Filled by the car model wherever it is linked (engine/vehicle, vcar_replay.cpp).
struct VCarModelHooks {
  // The car's result of the session to the results path (the statistics
  // server's request; VCar::OutRaceResult).
  void (*outRaceResult)(VSceneCar* car) = nullptr;
  // Two cars of the model touched (VCar::OnCarCollision); in the step.
  void (*carCollision)(VSceneCar* a, VSceneCar* b) = nullptr;
  // The scene's car whose body this is (null: none); in the step.
  VSceneCar* (*carOfBody)(const PRigidBody* body) = nullptr;
  // The car file's name, id and penalty for the lap timing and results.
  const VCarRaceInfo* raceInfo = nullptr;
};

class VManagerHooks {
 public:
  // One of the engine's slots that stays empty after Install: which table,
  // which member, and why only a host (or a later library) can fill it.
  struct HostSlot {
    const char* table;
    const char* member;
    const char* reason;
  };

  // Installs every table (and the lap timing's and standings' defaults,
  // the log's race facts and the car model's race info).
  static void Install();
  // Takes the tables out again where they are still the installed ones.
  static void Remove();
  static bool IsInstalled();

  // The installed tables, to copy and extend.
  static const VRaceHooks& Race();
  static const VStandingsHooks& Standings();
  static const VSessionHooks& Session();
  static const VStepHooks& Step();
  static const VSceneHooks& Scene();
  static const VLapTimingHooks& LapTiming();

  // The car model's answers (null: none; kept, not copied).
  static void SetCarModel(const VCarModelHooks* hooks);
  static const VCarModelHooks& CarModel();

  // The slots left empty on purpose, with their reasons; count receives
  // their number.
  static const HostSlot* HostSlots(int* count);
  // The same for the manager's start-up: the steps (by their names) whose
  // slot stays empty after VManager::Create on a window with the sample
  // installation (table "VManager").
  static const HostSlot* HostManagerSlots(int* count);
};
