// VManager: the one engine manager. A host constructs it once (the
// constructor opens vorta.ini, data/renderer/particles.ini and server.ini
// and reads the engine-wide settings), calls Create to build every engine
// object in a fixed order, and deletes it at exit, which tears them down in
// a fixed order. Every engine part reaches the manager through `vmgr`;
// the track, which sits below the manager, gets it as its VTrackEngine
// (VTrack::SetEngine).
//
// What a host calls, in this order:
//   1. the makers and hooks of vmanagermakers.h (VManager::SetConsoleMaker,
//      SetNetworkMaker, SetMainIniName, SetConsolePrintHook, ...);
//   2. new VManager(kind), IsValid, Create;
//   3. LoadTrack, ResetRaceEvent, then every frame Update and PaintFrame
//      (Pause, GetScene, GetRace, GetCurrentTrack, GetInfo as it needs);
//   4. delete.
// The bits and slot names (VManager::ABS, VManager::SLOT_RACE) are in
// vmanagerflags.h; the state and the accessors the engine's own parts use
// (the settings, the slots' objects, the sound sets, the console) in
// vmanagerparts.h. Only the first group of members below is a host's.
//
// Objects whose classes come with later parts of the engine (console,
// physics, network, scripts, race, ...) have a named slot (VManagerSlot)
// that stays empty until their code fills it; start-up and tear-down visit
// every slot in order and skip the empty ones.
//
// Main thread only.
#pragma once

#include <engine/session/vmanagerflags.h>
#include <engine/session/vmanagermakers.h>
#include <engine/session/vmanagerparts.h>
#include <tessel/qstring.h>

#include <functional>

class DFrameLock;
class VAudioset;
class VScene;
class VSceneCar;
class VRace;
class VTrack;
class VTrackOverlays;

class VManager : public VManagerParts, public VManagerMakers {
 public:
  explicit VManager(int kind);
  ~VManager() override;
  VManager(const VManager&) = delete;
  VManager& operator=(const VManager&) = delete;

  // --- What a host calls --------------------------------------------------
  // False for a second manager, which the constructor refused.
  bool IsValid() const { return valid; }
  bool Create();
  void Destroy();
  // Loads the named track as the current one for a race (the same name
  // already loaded: kept, its track cameras let go of their cars). A
  // different track loaded before is deleted first.
  bool LoadTrack(const char* name, std::function<bool(int, int, const char*)> progress = nullptr);
  void ResetRaceEvent();
  // Once per frame: steps the simulation while the clock runs (Simulate),
  // else polls and sleeps 100 ms.
  void Update();
  // The steps of one frame up to the scaled real time (at most
  // limits.max_sim_time_per_frame x the real-time scale), the hand-over to
  // painting, the queued command lines and the frame's work.
  void Simulate();
  // Pauses (stepper and clock stopped, sound muted) or resumes.
  void Pause(bool on);
  bool IsPaused() const;
  // Paints one frame of the scene (the scene graph without a scene), keeps
  // the lowest and highest frame rates of the scene graph's counter and
  // sleeps timing.slomo ms when set.
  void PaintFrame();
  // The scene (made by Create), or null.
  VScene* GetScene() const { return static_cast<VScene*>(slots[SLOT_SCENE].object); }
  // The race (made by Create), or null.
  VRace* GetRace() const { return static_cast<VRace*>(slots[SLOT_RACE].object); }
  // The track of the track slot, else the scene's; null when none is loaded.
  VTrack* GetCurrentTrack() const;
  QInfo* GetInfo() const { return info; }

  // The rest is for the engine's own parts (the frame, the scene, the race
  // rules, the console's words); each group is defined in the file it names.
  // Their other accessors are VManagerParts'.

  // --- The controller engine (vmanager.cpp, vmanager_frame.cpp) ------------
  // The controls switch: stores the controls file's name as ini.controls
  // (".ini" appended when missing), then builds the controller engine anew
  // and loads and connects it. False without a maker or when a controller
  // refused to connect.
  bool SwitchControls(const char* name);
  // With controls.thread_engage the engage runs on a thread of its own
  // (true: started) and WaitForControllers waits for it; otherwise it runs
  // at once. Either way the engaged byte is set once it is done.
  bool EngageControllers();
  // Waits up to waitMs for the engage thread; true once it is done (the
  // thread is then deleted). On a time-out the error "Controller engage
  // timeout - continuing", the thread is asked to stop and joined (the
  // engine is stepped as soon as this returns), false.
  bool WaitForControllers(int waitMs = 10000);

  // --- Frame helpers (vmanager_frame.cpp) ---------------------------------
  // The frame-rate extremes with one more rate f (0 is no rate).
  void NoteFrameRate(float f);
  // The local car's steering feedback into the controller engine's effects
  // (the controllers' output phase); nothing without an engine.
  void UpdateForceFeedback();
  // The trace of a long run: every stability.trace_interval ms of simulated
  // time (0: never; at most a day, read at creation) the line "Stability: simTime=...", and the recording
  // replay's "Replay: ..." line when it records, as information. True when
  // it wrote; out (when given) receives the lines.
  bool Stability(qstring* out = nullptr);

  // --- Sound sets (vmanager_sound.cpp) ------------------------------------
  // The surface sound set of a surface kind (0..9), or null.
  VAudioset* GetSurfaceSoundSet(int kind) const;
  // Once per frame (the scene's audio-set slot): every car's sets, then the
  // surface sets.
  void UpdateSoundSets();
  // Thunder is asked for in the step; it plays at the next frame.
  void PlayThunder(int n) override;
  void UpdateRainSound(float volume) override;

  // --- Music and ambient sounds (vmanager_ambient.cpp) --------------------
  // Once per frame: the music's stream and its next song, and the event
  // log's lines queued by other threads.
  void UpdateMusic();
  VTrackAudioVoice* CreateAmbientVoice(const char* path) override;
  bool GetCameraOrigin(float* xyz) const override;

  // --- Track overlays (vtrackoverlays.cpp) --------------------------------
  // The track's best line, pace notes, minimap and live environment map
  // (made on first use) and the load-road steps that
  // fill them.
  VTrackOverlays* GetTrackOverlays();
  bool LoadBestLine(VTrack* track) override;
  bool LoadPacenotes(VTrack* track) override;
  bool BuildMinimap(VTrack* track) override;

  // --- Session control (vsessioncontrol.cpp) ------------------------------
  // The state file ("vorta.sav" for null): the clock's two 32-bit values,
  // then the scene's part, which is not kept yet: both report failure after
  // the clock's eight bytes.
  bool SaveState(const char* fileName = nullptr);
  bool LoadState(const char* fileName = nullptr);
  void BreakGame();
  // The problem exit (dev.log_last or strict mode with problems logged).
  void ExitOnErrors();
  void ResetRace();
  // Warps a car (null: the focused one) to a distance along the road; a
  // negative distance: its own (exact) or a little ahead of it.
  void PlaceCarOnTrack(VSceneCar* car, float distance, bool exact);
  void ResetCarsTrackState();
  void SelectGhostLaps(int lapTime);
  // The spawners of the configured slave machines (slaves.*).
  void StartSlaves();
  void StopSlaves();

  // --- Scripts (vscriptloader.cpp) -----------------------------------------
  // The scripts of the current track and of the cars.
  void LoadTrackScripts();
  void LoadCarScripts(VSceneCar* car);
  void LoadScripts();
  void RemoveCarScripts(VSceneCar* car);
  // A track's load step "scripts": with scripts.auto_load (default on) and
  // a script manager, the track's script folders; false: skipped.
  bool LoadScriptsOfTrack(VTrack* track) override;

 private:
  void ReadConstructorSettings();
  // The groups of start-up steps, in the order Create runs them.
  void OpenSettings();
  void CreateFonts();
  void CreateIndicators();
  void CreateLanguageTables();
  void CreateSceneGraph();
  DFrameLock* CreateFrameLock();
  void CreateConsoleAndTools();
  void CreateProfilerClockAndLogs();
  void CreatePhysicsStepper();
  void CreatePluginsAndTimeOfDay();
  void ReadEnvironmentMapSettings();
  void ReadCameraAndShadowSettings();
  void ReadDisplaySwitches();
  void ReadCarPhysicsSwitches();
  void ReadTiming();
  void ReadCarSwitches();
  void CreatePhysicsWorld();
  void ReadPixelAspect();
  void ReadMirrorSettings();
  void CreateRenderNodes();
  void CreateEnvironmentTextures();
  void CreateNetworkAndReplays();
  void FillNetworkHooks();
  void CreateAudio();
  void CreateSoundSets();
  void DestroyWeatherSounds();
  void CreateDriversAndRace();
  void CreatePhysicsMaterials();
  void CreateSceneAndControllers();
  void Step(const char* name, bool filled = true) const;
  // Tear-down of one object: the step is recorded (filled when there was
  // an object), then the object is deleted and the member cleared.
  void Drop(Slot s, const char* name);
  template <class T>
  void Drop(T*& object, const char* name) {
    Step(name, object != nullptr);
    delete object;
    object = nullptr;
  }
  void SwitchFromInt(uint32_t& word, uint32_t bit, const char* key, int def, bool onWhenZero = false);
};

// The one manager, or null.
extern VManager* vmgr;
