// VCarLinks: what a car reaches of the engine around it: the physics world
// its body lives in, the scene graph its nodes hang under, the scene that
// holds the cars, the loaded track, the main settings, the controller
// engine's channels, the race, the level table and the clock. A host sets
// them once (VCar::SetDefaultLinks) before it constructs cars; a field left
// null is taken from the engine manager (vmgr) when there is one, else the
// car goes without it (no track: no surface under the wheels; no physics
// world: a body that only integrates what the car hands it; no race: free
// driving).
//
// Not owned by the car. Main thread (construction); read on the thread that
// steps the cars.
#pragma once

class PNewtonWorld;
class QInfo;
class VControlSource;
class VLevelTable;
class VParticleManager;
class VRaceQuery;
class VCarResult;
class VReplay;
class VScene;
class VTrack;
class Venv;
class WorldScene;
class WorldSkidmarkNode;

struct VCarLinks {
  PNewtonWorld* world = nullptr;
  WorldScene* graph = nullptr;
  VScene* scene = nullptr;
  VTrack* track = nullptr;
  const QInfo* mainInfo = nullptr;
  // The weather and physics values (gravity, air density, temperature, rain and snow with their grip
  // factors), read every step; null reads the manager's.
  const Venv* environment = nullptr;
  VControlSource* controls = nullptr;
  const VRaceQuery* race = nullptr;
  VLevelTable* levels = nullptr;
  // Simulated ms; null reads the manager's clock, or, without a manager,
  // the car's own count of steps.
  const int* simTime = nullptr;
  // What the car shows besides its models: the particle systems' manager
  // (the car's seven emitters), the track's skid marks and the live
  // recording that records strips and particles.
  VParticleManager* particles = nullptr;
  WorldSkidmarkNode* skidMarks = nullptr;
  VReplay* replay = nullptr;
  // Where the local car's result of a session goes (the statistics
  // client's race-result request); null: nowhere.
  void (*resultSink)(void* user, const VCarResult& result) = nullptr;
  void* resultUser = nullptr;

  // The fields still null filled from the engine manager (when there is
  // one); the controller engine and the race cannot be reached from here
  // and stay as they are.
  VCarLinks Resolved() const;
};
