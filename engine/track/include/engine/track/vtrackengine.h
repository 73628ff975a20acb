// VTrackEngine: what a track asks of the engine that hosts it. The engine
// manager implements it and a host hands it to each track it makes
// (VTrack::SetEngine); a track without one reads the defaults, checks IDs
// by the plain rule, loads no time-of-day curves and needs a scene given
// with VTrackVRML::SetScene. Tests pass a stand-in.
//
// Main thread only, as the track.
#pragma once

class QInfo;
class VTOD;
class WorldScene;

class VTrackEngine {
 public:
  virtual ~VTrackEngine() = default;

  // The program's main settings (fx.sun.*, race.pace_car.laps,
  // dbg_car.no_splines), or null.
  virtual const QInfo* GetMainSettings() const = 0;
  // The time of day whose curves a track loads, or null.
  virtual VTOD* GetTOD() const = 0;
  // Whether an ID (a track's track.id) is valid; the engine reports why not.
  virtual bool IsValidID(const char* id) const = 0;
  // The folder of the renderer's GPU programs (searched after the track's).
  virtual const char* GetShaderPath() const = 0;
  // The scene graph the models of a model-built track go into, or null.
  virtual WorldScene* GetSceneGraph() const = 0;
  // Loads the physics materials anew: the engine's own, then those of the
  // track folder given (its materials.ini, when it has one).
  virtual void LoadPhysicsMaterials(const char* trackFolder) = 0;
};
