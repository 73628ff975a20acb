// VSceneHooks: the calls of the scene's stepping and frame update into
// objects that other parts of the engine own (ghosts, lap timing, computer
// drivers, graphs, the sun, the environment, ambient and surface sounds,
// pace notes, movable objects, driver profiles, lap records, the race grid).
// Each is a slot its owner fills through VScene::SetHooks; a null slot is
// skipped, and where the scene needs an answer it takes the stated default.
//
// The per-step slots run on the thread that steps the cars (the physics
// thread with physics.async); the per-frame ones on the main thread.
#pragma once

class VScene;
class VSceneCar;
class VTrack;

// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp).
struct VSceneHooks {
  // --- Per step (VScene::Step) -------------------------------------------
  // The network session sends the shared script variables.
  void (*outSharedVars)() = nullptr;
  // The current lap time of a car (ms, the lap timing table); none: 0.
  int (*lapTime)(const VSceneCar* car) = nullptr;
  // The ghost playback: false when there is none; else its lap time (ms),
  // its number of keys and whether it is enabled.
  bool (*ghostPlayback)(int* lapTime, int* keys, bool* enabled) = nullptr;
  // Drives the ghost car from the playback at lap time t (interpolate,
  // then apply).
  void (*ghostApply)(int t, VSceneCar* ghostCar) = nullptr;
  // The ghost recorder: whether one exists and t (ms) is one of its key
  // times; then the car's key is recorded at t.
  bool (*ghostIsKeyTime)(int t) = nullptr;
  void (*ghostRecordKey)(const VSceneCar* car, int t) = nullptr;
  // The track's pace notes follow the focused car (its distance, m).
  void (*paceNotes)(VTrack* track, float distance) = nullptr;

  // --- Per step (VScene::StepRobots), computer drivers --------------------
  // The car's driver is in the learn state; its learning step.
  bool (*robotLearning)(VSceneCar* car) = nullptr;
  void (*robotLearn)(VSceneCar* car) = nullptr;
  // The driver's three periodic updates, in order (AI update period).
  void (*robotUpdate)(VSceneCar* car) = nullptr;
  // The driver's control of every step.
  void (*robotControl)(VSceneCar* car) = nullptr;
  // A car leaves the scene (VScene::RemoveCar, before it is deleted): the
  // driver of each car that stays forgets it.
  void (*robotCarLeaves)(VSceneCar* car, const VSceneCar* gone) = nullptr;

  // --- Per frame (VScene::Update) ------------------------------------------
  // The real-time graphs take their sample.
  void (*graphs)() = nullptr;
  // The track's sun and the environment (weather).
  void (*sun)(VTrack* track) = nullptr;
  void (*environment)() = nullptr;
  // The track's ambient sounds and the surface sound sets.
  void (*ambientSounds)(VTrack* track) = nullptr;
  void (*audioSets)() = nullptr;
  // One poll of the console.
  void (*consolePoll)() = nullptr;
  // Picks the car in front for camera.focus_front_car.
  void (*focusFrontCar)(VScene* scene) = nullptr;
  // The sound system updates after the listener moved.
  void (*audioUpdate)() = nullptr;

  // --- Per frame, in the world pass (VScene::PaintBestLine) -----------------
  // The track's best line around the focused car (model-view matrix saved
  // by the scene).
  void (*paintBestLine)(VTrack* track, VSceneCar* car) = nullptr;

  // --- Scene reset (VScene::Reset) --------------------------------------------
  // The multiplayer session's client table and object-id base start again.
  void (*resetNetwork)() = nullptr;

  // --- Race reset and pause (VScene::ResetForRace, SaveResults) ------------
  // The car's grid position in the race; none (or no hook): -1.
  int (*gridPositionOfCar)(const VSceneCar* car) = nullptr;
  // The race's grid mode (1: every car starts on grid slot 0); none: 0.
  int (*raceMode)() = nullptr;
  // The track's movable objects back to their places.
  void (*resetMovables)(VTrack* track) = nullptr;
  // The lap timing table cleared.
  void (*clearLapTimes)() = nullptr;
  // The track's lap records saved; every car's driver profile saved and
  // closed.
  void (*saveLapRecords)(VTrack* track) = nullptr;
  void (*saveProfile)(VSceneCar* car) = nullptr;
};
