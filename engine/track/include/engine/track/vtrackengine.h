// VTrackEngine: what a track asks of the engine that hosts it. The engine
// manager implements it and a host hands it to each track it makes
// (VTrack::SetEngine); a track without one reads the defaults, checks IDs
// by the plain rule, loads no time-of-day curves, builds no physics
// collision and needs a scene given with VTrackVRML::SetScene. Tests pass a
// stand-in. The physics and profiling questions have answers for an engine
// without them, so a stand-in overrides only what it tests.
//
// Main thread only, as the track, except the two profiling calls and
// UseAABBTree, which the surface query makes on the simulation thread.
#pragma once

class PNewtonWorld;
class VTrackAudioVoice;
class QInfo;
class VTOD;
class VTrack;
class Venv;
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

  // The host's kind (the engine manager's): KIND_EDITOR loads tracks that
  // nothing drives on, so a track without collision data is not refused.
  static constexpr int KIND_EDITOR = 1;
  virtual int GetKind() const { return 0; }
  // The physics world that takes the track's static collision, or null (the
  // track then builds its polygon tree only).
  virtual PNewtonWorld* GetPhysicsWorld() const { return nullptr; }
  // The physics material group of a material name (the shader files'
  // `material` key); 0, the default group, for an unknown name.
  virtual int GetPhysicsMaterial(const char* /*name*/) const { return 0; }
  // dbg_car.use_aabb_tree: whether surface queries search the polygon tree.
  virtual bool UseAABBTree() const { return true; }
  // Enters and leaves a profiling section (the surface query is section
  // PROFILE_SURFACE_QUERY). Called from the simulation thread: an engine
  // whose profiler belongs to another thread ignores the calls there.
  static constexpr int PROFILE_SURFACE_QUERY = 1;
  virtual void ProfilePush(int /*section*/) {}
  virtual void ProfilePop() {}
  // Loads the folder's skid marks (skids.bin) into the engine's skid-mark
  // node, which saves them back there at shut-down; false when the engine
  // has no marks or the folder none that fit.
  virtual bool LoadSkidMarks(const char* /*trackFolder*/) { return false; }

  // The load-road steps "best line", "pace notes" and "minimap": the
  // engine's best-line strip, pace notes (the folder's pacenotes.ini) and
  // minimap of the track; false: the step was skipped.
  virtual bool LoadBestLine(VTrack* /*track*/) { return false; }
  virtual bool LoadPacenotes(VTrack* /*track*/) { return false; }
  virtual bool BuildMinimap(VTrack* /*track*/) { return false; }
  // The load step "scripts": the engine loads the track's scripts; false:
  // the step was skipped.
  virtual bool LoadScriptsOfTrack(VTrack* /*track*/) { return false; }

  // The scene's environment, whose weather a track's special settings set
  // at every load, or null.
  virtual Venv* GetEnvironment() const { return nullptr; }
  // What the sun and the weather ask of the engine; an engine without a
  // race, cars, audio or a main camera keeps the answers given here.
  // Switches the headlights of every car of the scene (ini.auto_lights).
  virtual void SetCarLights(bool /*on*/) {}
  // While a timed race runs (a race session, not qualifying): true, with
  // the race time as a fraction of the session's maximum time (0 when it
  // has none).
  virtual bool GetTimedRaceFraction(float* /*fraction*/) const { return false; }
  // Has a render-once live track environment map rendered again.
  virtual void InvalidateTrackEnvMap() {}
  // The foreground overlay's fade strength (0 clear, 1 black).
  virtual float GetFadeLevel() const { return 0; }
  // The main camera's viewport x, y, width, height in window pixels; false
  // when there is no main camera.
  virtual bool GetMainViewport(int* /*xywh*/) const { return false; }
  // The simulated time, ms.
  virtual int GetSimTimeMs() const { return 0; }
  // Plays thunder sample n (the files "data/audio/thunder1.wav" to
  // "thunder6.wav"), not looping. Called from the simulation step (the
  // physics thread when the engine runs one).
  virtual void PlayThunder(int /*n*/) {}
  // Drives the looping rain sound at a volume 0..1 (its owner is the
  // scene's first car).
  virtual void UpdateRainSound(float /*volume*/) {}
  // A looping voice for an ambient sound source's sample file (owned by the
  // caller), or null when the engine has no audio.
  virtual VTrackAudioVoice* CreateAmbientVoice(const char* /*path*/) { return nullptr; }
  // Where the current camera is (world metres); false when there is none.
  virtual bool GetCameraOrigin(float* /*xyz*/) const { return false; }
};
