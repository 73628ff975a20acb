// VManager: the one engine manager. A host constructs it once (the
// constructor opens vorta.ini, data/renderer/particles.ini and server.ini
// and reads the engine-wide settings), calls Create to build every engine
// object in a fixed order, and deletes it at exit, which tears them down in
// a fixed order. Every engine part reaches the manager through `vmgr`;
// the track, which sits below the manager, gets it as its VTrackEngine
// (VTrack::SetEngine).
//
// Objects whose classes come with later parts of the engine (console,
// physics, network, scripts, race, ...) have a named slot (VManagerSlot)
// that stays empty until their code fills it; start-up and tear-down visit
// every slot in order and skip the empty ones.
//
// Main thread only.
#pragma once

#include <engine/track/vtrackengine.h>
#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QInfo;
class PNewtonWorld;
class QLanguage;
class VAnalysis;
class VCarResult;
struct VRaceHooks;
struct VStandingsHooks;
class VAudio;
class VAudioProducer;
class VAudioset;
class VLog;
class VLogStats;
class VMusicManager;
class VDriver;
class VDisplayCounter;
class VQuickLog;
class VTelemetryRT;
class VExternalLink;
class VInfoPaint;
class VLevelTable;
class VLoadingIndicator;
class VMultiview;
class VParticleManager;
class VPhysMatMgr;
class VProfile;
class DFrameLock;
class VScene;
class Venv;
class VTime;
class VCommandQueue;
class VPhysicsThread;
class VRace;
class VSceneCar;
class VReplay;
class VReplaySkidMarks;
class VTrack;
class VTOD;
class VTrackOverlays;
class WorldScene;

// An engine object that a later part of the engine creates: the object and
// how to delete it. Empty (both null) until filled.
struct VManagerSlot {
  void* object = nullptr;
  void (*destroy)(void* object) = nullptr;

  bool IsEmpty() const { return object == nullptr; }
  // Deletes the object (when there is one) and empties the slot.
  void Clear();
};

class VManager : public VTrackEngine {
 public:
  // Bits of the main switch word.
  enum {
    NO_CONTROLLERS = 1 << 0,
    NO_AUDIO = 1 << 1,
    SHOW_VIEWS = 1 << 2,
    CONTROLS_THREAD_ENGAGE = 1 << 3,
    NO_ENVMAP = 1 << 4,
    SHOW_NAMES = 1 << 5,
    AUTO_LIGHTS = 1 << 6,
    AUTO_CLUTCH = 1 << 7,
    AUTO_SHIFT = 1 << 8,
    PROJECTED_SHADOWS = 1 << 9,
    LIVE_TRACK_ENVMAP = 1 << 10,
    AUDIO_HOOK_INCAR_TO_CAMERA = 1 << 11,
    GHOST_ENABLE = 1 << 12,
    TEXTURE_MIRRORS = 1 << 13,
    SIMPLE_MIRRORS = 1 << 14,
    NO_KEYBOARD = 1 << 15,
    MINIMAP_ENABLE = 1 << 16,
    AUTO_SWITCH_DIRECTOR_TRACK_CAM = 1 << 17,
    TRACTION_CONTROL = 1 << 18,
    ABS = 1 << 19,
    ASL = 1 << 20,
    MULTIPLAYER_AUDIENCE = 1 << 21,
    // The local car was rewound (vrewind.h); the lap in progress does not
    // enter the lap records. Cleared by that lap's end.
    REWOUND = 1 << 22,
  };
  // Bits of the debug and display word.
  enum {
    DBG_FLASH_NETWORK = 1 << 0,
    DBG_DRAW_EVERY_STEP = 1 << 1,
    DBG_SHOW_SPLINE_TRIS = 1 << 2,
    DBG_SHOW_CAR_BBOX = 1 << 3,
    DBG_WIRE_PHYSICS = 1 << 4,
    DBG_SHOW_CAR_POINTS = 1 << 5,
    DBG_SHOW_MOVABLES_BBOX = 1 << 6,
    DBG_SHOW_AI_LINES = 1 << 7,
    DBG_SHOW_TIMELINES = 1 << 8,
    DBG_NO_SPLINES = 1 << 9,
    DBG_USE_SUSP_AS_LOAD = 1 << 10,
    DBG_NO_SUSPENSION = 1 << 11,
    DBG_NO_GRAVITY_BODY = 1 << 12,
    DBG_NO_LATERAL_TIRE_FORCES = 1 << 13,
    DBG_NO_AABB_TREE = 1 << 14,
    DBG_NO_CAMBER = 1 << 15,
    DBG_NO_SA = 1 << 16,
    DBG_NO_JACK_PITCH = 1 << 17,
    DBG_NO_JACK_ROLL = 1 << 18,
    DBG_NO_WHEEL_ROAD = 1 << 19,
    DBG_CONSERVE_MOMENTUM = 1 << 20,
    DBG_AI_COLLIDE_ROCK = 1 << 21,
    DBG_REPORT_CAR_TRACK_COLLISION = 1 << 22,
    DBG_AI_DRIVE_ALONGSIDE = 1 << 23,
    DBG_AI_IGNORE_CARS = 1 << 24,
    DBG_NO_CONTROLS_UPDATE = 1 << 25,
    DBG_APPLY_FRICTION_CIRCLE = 1 << 26,
    DBG_USE_SLIP2FC = 1 << 27,
    DBG_WHEEL_LOCK_ADJUST = 1 << 28,
    DBG_NO_TRACK_COLLISION = 1 << 29,
    // The track's trigger lines (gfx.show_triggerlines): an overlay of its
    // own, not the movables' flag.
    DBG_SHOW_TRIGGERLINES = 1 << 30,
  };
  // Bits of the third word.
  enum {
    X_IGNORE_SAFETY = 1 << 0,
    X_NO_LOCAL_CAR_SOUND = 1 << 1,
    X_NOTE_INI_FALLBACK = 1 << 2,
    X_CHECK_OPENGL_ERRORS = 1 << 3,
    X_SHOW_AERO = 1 << 4,
    X_SUSP_IMPLICIT_INTEGRATION = 1 << 5,
    X_SIMPLE_SUSP_LIVE_RATE_SLOPE = 1 << 6,
    X_DAMP_VERTICAL_VELOCITY_REVERSAL = 1 << 7,
    X_TUSTIN_TIRE = 1 << 8,
    X_IMPLICIT_ADD_JACKING_FORCES = 1 << 9,
    X_LIMIT_ARB_FORCES = 1 << 10,
    X_FLIP_TAN = 1 << 11,
    X_MOVE_CG = 1 << 12,
    // The track's line overlay of posts and edges (run time only).
    X_SHOW_TRACK_LINES = 1 << 13,
  };

  // Named slots of objects built by later parts of the engine.
  enum Slot {
    SLOT_TEXFONT,
    SLOT_FONT_BIG,
    SLOT_FONT_SMALL,
    SLOT_FONT_DEFAULT,
    SLOT_GPU_COUNTERS,
    SLOT_SCENE_GRAPH,  // a WorldScene
    SLOT_DIALS_NODE,
    SLOT_CONSOLE,
    SLOT_COMM,
    SLOT_MOTION_TEST_SCREEN,
    SLOT_TIRE_ANALYSIS,
    SLOT_SCRIPT_MANAGER,
    SLOT_FRAME_LOCK,
    SLOT_ENGAGE_THREAD,  // the controller-engage thread
    SLOT_DIGITAL_COUNTER,
    SLOT_GRAPH_0,
    SLOT_GRAPH_1,
    SLOT_GRAPH_2,
    SLOT_GRAPH_3,
    SLOT_MULTI_GRAPH,
    SLOT_LOG,
    SLOT_LOG_STATS,
    SLOT_PHYSICS_THREAD,
    SLOT_PLUGIN_GROUP,  // the VPluginGroup "motion"
    SLOT_LIVE_ENVMAP,
    SLOT_PHYSICS_WORLD,  // a PNewtonWorld
    SLOT_SKIDMARKS,
    SLOT_RENDER_WORLD,
    SLOT_RAIN,
    SLOT_RAIN_TEXTURE,
    SLOT_SECOND_TEXTURE,  // a texture reference released beside the rain's
    SLOT_EXTRA_NODE,
    SLOT_FOREGROUND,
    SLOT_CAMERA,
    SLOT_PAINT_CAMERA,
    SLOT_ENVMAP_TEXTURE,
    SLOT_MIRROR_FBO_TEXTURE,
    SLOT_MIRROR_FBO,
    SLOT_MIRROR_TEXTURE,
    SLOT_NETWORK,
    SLOT_TELEMETRY_RT,
    SLOT_AUTOJOIN,
    SLOT_REPLAY_0,
    SLOT_REPLAY_1,
    SLOT_REPLAY_2,
    SLOT_REPLAY_BUTTONS,
    SLOT_MUSIC,
    SLOT_RACE,
    SLOT_PHYS_MAT_MGR,  // a VPhysMatMgr
    SLOT_STATS_CLIENT,
    SLOT_SCENE,
    SLOT_CONTROLLER_ENGINE,
    SLOT_CONTROLLER_RECORD,
    SLOT_QUICK_LOG,
    SLOT_TRACK,
    SLOT_CAR_SHARED,
    SLOT_TOD_EDITOR,
    SLOT_RUN_ANALYSER,  // a PAnalyzer, painted over the frame by the scene
    SLOT_STATS_FONT,
    SLOT_COUNT
  };
  // Step flags, recomputed at the start of every step from the simulated
  // time: multiples of 16, 128 and 1024 ms.
  enum : uint32_t { STEP_16 = 1, STEP_128 = 2, STEP_1024 = 4 };
  static constexpr int SURFACE_SOUND_SETS = 10;
  static constexpr int HEAVY_IMPACTS = 4;
  static constexpr int THUNDER_SAMPLES = 6;
  static constexpr int DRIVER_SLOTS = 50;

  // Called with the name of every start-up and tear-down step as it runs,
  // and whether the step left an object in place (for a step of settings
  // only: true). Null (the default) calls nothing.
  typedef void (*StepHook)(const char* step, bool filled);
  static void SetStepHook(StepHook hook);
  // Where console prints go until the console exists (null: nowhere).
  typedef void (*PrintHook)(const char* text);
  static void SetConsolePrintHook(PrintHook hook);
  // The main ini file's name ("vorta.ini" when none is set).
  static void SetMainIniName(const char* name);
  // A fresh copy of the main ini tree as the file holds it now (the caller
  // deletes it).
  static QInfo* OpenMainIniCopy();
  // The controller engine's maker, handed in by the library that has it
  // (the manager sits below it): create builds an empty engine for the
  // manager, load reads the controls file and connects the controllers,
  // destroy disconnects and deletes. Null (the default): the slot stays
  // empty. The maker must outlive every manager.
  struct ControllerEngineMaker {
    void* (*create)(VManager* manager);
    bool (*load)(void* engine);
    void (*destroy)(void* engine);
    // One 1 ms step: input, safety, the local car's controls, outputs.
    void (*update)(void* engine);
    // Engages the controllers, on a thread of their own when threaded.
    bool (*engage)(void* engine, bool threaded);
    void (*outputAll)(void* engine);
    bool (*gotoRest)(void* engine);
    // The local car's steering feedback into the engine's effects (null:
    // none).
    void (*updateFeedback)(void* engine) = nullptr;
  };
  static void SetControllerEngineMaker(const ControllerEngineMaker* maker);
  static const ControllerEngineMaker* GetControllerEngineMaker();
  // The console's maker, handed in by the library that has it: create
  // builds the console from the main tree (null: none), print prints on
  // it, poll runs at most one network command, paint paints the box. Null
  // (the default): the console slot stays empty and prints go to the print
  // hook. The maker must outlive every manager.
  struct ConsoleMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* console);
    void (*print)(void* console, const char* text);
    bool (*poll)(void* console);
    void (*paint)(void* console);
  };
  static void SetConsoleMaker(const ConsoleMaker* maker);
  static const ConsoleMaker* GetConsoleMaker();
  // The multiplayer session's maker, handed in by the library that has it:
  // create builds the session from the main tree while the engine is
  // built (and starts it with multiplayer.enable); handle is the race
  // frame's message pump; destroy deletes it. Null (the default): the
  // network slot stays empty. The maker must outlive every manager.
  // fillRaceHooks writes the session's slots of the race's and the
  // standings' hooks (either may be null).
  struct NetworkMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* network);
    void (*handle)(void* network);
    void (*fillRaceHooks)(VRaceHooks* race, VStandingsHooks* standings) = nullptr;
  };
  static void SetNetworkMaker(const NetworkMaker* maker);
  static const NetworkMaker* GetNetworkMaker();
  // The session's slots of the race's and the standings' hooks, through
  // the network maker (nothing without one). The manager's start-up puts
  // them into the race's hooks installed then; a program that installs its
  // own race or standings hooks later fills them through this first.
  static void FillNetworkRaceHooks(VRaceHooks* race, VStandingsHooks* standings);
  // The remote-start link's maker, handed in by the library that has it
  // (null, the default: the slot stays empty, no port is opened). create
  // builds it from the main tree; null: none. The maker must outlive every
  // manager.
  struct AutoJoinMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* autojoin);
  };
  static void SetAutoJoinMaker(const AutoJoinMaker* maker);
  static const AutoJoinMaker* GetAutoJoinMaker();
  // The script manager's maker, handed in by the script library (the
  // manager sits below it): create builds the script manager after the
  // console (SLOT_SCRIPT_MANAGER) and makes it the script loader's target;
  // run runs one kind's list (0 run once, 1 paint, 2 physics); removeAll
  // stops and deletes every script; destroy deletes the manager. Null (the
  // default): the slot stays empty and no script runs. The maker must
  // outlive every manager.
  struct ScriptManagerMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* scripts);
    void (*run)(void* scripts, int kind);
    void (*removeAll)(void* scripts);
  };
  static void SetScriptManagerMaker(const ScriptManagerMaker* maker);
  static const ScriptManagerMaker* GetScriptManagerMaker();
  // One tick of a kind's scripts (the step runs 0 and 2, the frame 1);
  // nothing without a script manager.
  void RunScripts(int kind);
  // The statistics client's maker, handed in by the library that has it
  // (null, the default: the slot stays empty). create builds it from the
  // main tree's "statsclient" keys; update sends what it queued (once per
  // frame, outside the steps); carResult stores one car's result (the
  // cars' result sink, VCar::OutRaceResult). The maker must outlive every
  // manager.
  struct StatsClientMaker {
    void* (*create)(VManager* manager);
    void (*destroy)(void* client);
    void (*update)(void* client);
    void (*carResult)(void* client, const VCarResult& result);
  };
  static void SetStatsClientMaker(const StatsClientMaker* maker);
  static const StatsClientMaker* GetStatsClientMaker();
  // The cars' result sink and its user value: the statistics client's
  // (false, nothing set, without one).
  bool GetCarResultSink(void (**sink)(void* user, const VCarResult& result), void** user) const;

  explicit VManager(int kind);
  ~VManager() override;
  VManager(const VManager&) = delete;
  VManager& operator=(const VManager&) = delete;

  // False for a second manager, which the constructor refused.
  bool IsValid() const { return valid; }

  bool Create();
  void Destroy();

  void OpenInis();
  void CloseInis();
  void ReadAssistSettings();
  void ReadGhostAndCameraSettings();
  bool IsValidID(const char* id) const override;
  void LoadLanguage(const char* name);
  bool IsPaused() const;

  // --- The race frame (a host that drives races) ----------------------------
  // Once per frame: steps the simulation while the clock runs (Simulate),
  // else polls and sleeps 100 ms.
  void Update();
  // The steps of one frame up to the scaled real time (at most
  // limits.max_sim_time_per_frame x the real-time scale), the hand-over to
  // painting, the queued command lines and the frame's work.
  void Simulate();
  // Pauses (stepper and clock stopped, sound muted) or resumes.
  void Pause(bool on);
  void SetStepFlags(int simTime);
  uint32_t GetStepFlags() const { return stepFlags.load(std::memory_order_relaxed); }
  // A multi-screen object exists and is a slave.
  bool IsMultiviewSlave() const;
  // The stepper (made by Create), or null.
  VPhysicsThread* GetPhysicsThread() const {
    return static_cast<VPhysicsThread*>(slots[SLOT_PHYSICS_THREAD].object);
  }
  // Command lines the step hands to the main thread (trigger lines).
  VCommandQueue* GetCommandQueue() const { return commandQueue; }
  // The track of the track slot, else the scene's; null when none is loaded.
  VTrack* GetCurrentTrack() const;
  // The live recording (replay 0), the loaded replay (1) and the race; null
  // while absent.
  VReplay* GetReplay(int index = 0) const;
  VRace* GetRace() const { return static_cast<VRace*>(slots[SLOT_RACE].object); }
  void SetMaxSimTimePerFrame(int ms) { maxSimTimePerFrame = ms; }
  void SetDrawEveryStep(bool on) {
    if (on)
      debugFlags |= DBG_DRAW_EVERY_STEP;
    else
      debugFlags &= ~DBG_DRAW_EVERY_STEP;
  }

  void SetNoAudio() { flags |= NO_AUDIO; }
  void ClearNoAudio() { flags &= ~NO_AUDIO; }
  void SetNoControllers() { flags |= NO_CONTROLLERS; }
  void ClearNoControllers() { flags &= ~NO_CONTROLLERS; }

  // The controls switch: stores the controls file's name as ini.controls
  // (".ini" appended when missing), then builds the controller engine anew
  // and loads and connects it. False without a maker or when a controller
  // refused to connect.
  bool SwitchControls(const char* name);
  // The controller engine's operations (nothing without one): every 1 ms
  // step; before a race (on the engage thread with controls.thread_engage,
  // waited for at most 10 s); every frame while paused; at a race's end.
  void UpdateControllers();
  // With controls.thread_engage the engage runs on a thread of its own
  // (true: started) and WaitForControllers waits for it; otherwise it runs
  // at once. Either way the engaged byte is set once it is done.
  bool EngageControllers();
  // Waits up to waitMs for the engage thread; true once it is done (the
  // thread is then deleted). On a time-out the error "Controller engage
  // timeout - continuing", the thread is asked to stop and joined (the
  // engine is stepped as soon as this returns), false.
  bool WaitForControllers(int waitMs = 10000);
  bool AreControllersEngaged() const { return controllersEngaged.load(); }
  void OutputControllers();
  bool RestControllers();

  // --- Frame helpers (vmanager_frame.cpp) ------------------------------------
  // Paints one frame of the scene (the scene graph without a scene), keeps
  // the lowest and highest frame rates of the scene graph's counter and
  // sleeps timing.slomo ms when set.
  void PaintFrame();
  // The frame-rate extremes with one more rate f (0 is no rate).
  void NoteFrameRate(float f);
  // The local car's steering feedback into the controller engine's effects
  // (the controllers' output phase); nothing without an engine.
  void UpdateForceFeedback();
  // The trace of a long run: every stability.trace_interval ms of simulated
  // time (0: never) the line "Stability: simTime=...", and the recording
  // replay's "Replay: ..." line when it records, as information. True when
  // it wrote; out (when given) receives the lines.
  bool Stability(qstring* out = nullptr);
  int GetNextStabilityTrace() const { return nextStabilityTrace; }
  // The steering feedback's centre softening (controls.center_*).
  float GetCenterSqueeze() const { return centerSqueeze; }
  float GetCenterMinFactor() const { return centerMinFactor; }
  float GetCenterVelocityThreshold() const { return centerVelocityThreshold; }

  // Prints text on the console (nothing when there is none).
  void ConsolePrint(const char* text) const;
  bool HasConsole() const;
  // Once per frame (and per paused frame): one network command of the
  // console. True when one ran.
  bool PollConsole();
  // Paints the console box (a host's 2-D pass).
  void PaintConsole();

  // Accessors.
  int GetKind() const override { return kind; }
  uint32_t GetFlags() const { return flags; }
  uint32_t GetDebugFlags() const { return debugFlags; }
  uint32_t GetFlags3() const { return flags3; }
  // The editing state word: STATE_NORMAL, or STATE_ANIMATED_CAMERA while
  // the scene's animated editing camera is on (VScene::ToggleAnimatedCamera).
  enum : uint32_t { STATE_NORMAL = 0x10000000, STATE_ANIMATED_CAMERA = 0x11000000 };
  uint32_t GetStateWord() const { return stateWord; }
  void SetStateWord(uint32_t w) { stateWord = w; }
  // The view distance and fog visibility (fx.visibility, m; 0: the camera
  // keeps its own far plane).
  float GetVisibility() const { return visibility; }
  void SetVisibility(float v) { visibility = v; }
  QInfo* GetInfo() const { return info; }
  // Run-time switches (console words, tests): one bit of the main word, of
  // the debug and display word or of the third word, on or off.
  void SetFlag(uint32_t bit, bool on) { on ? flags |= bit : flags &= ~bit; }
  void SetDebugFlag(uint32_t bit, bool on) { on ? debugFlags |= bit : debugFlags &= ~bit; }
  void SetFlag3(uint32_t bit, bool on) { on ? flags3 |= bit : flags3 &= ~bit; }
  QInfo* GetParticlesInfo() const { return particlesInfo; }
  QInfo* GetServerInfo() const { return serverInfo; }
  QLanguage* GetLocale() const { return locale; }
  QLanguage* GetLocaleFallback() const { return localeFallback; }
  QLanguage* GetLanguageUC() const { return languageUC; }
  VTime* GetTime() const { return time; }
  VProfile* GetProfile() const { return profile; }
  VLevelTable* GetLevels() const { return levels; }
  VExternalLink* GetExternalLink() const { return externalLink; }
  VTOD* GetTOD() const override { return tod; }
  VAudio* GetAudio() const { return audio; }
  VInfoPaint* GetInfoPaint() const { return infoPaint; }
  // Hands the manager an info painter to own when start-up made none (a
  // host or test without a window); an existing one is deleted.
  void SetInfoPaint(VInfoPaint* paint);
  VLoadingIndicator* GetLoadingIndicator() const { return loadingIndicator; }
  VParticleManager* GetParticleManager() const { return particleManager; }
  VMultiview* GetMultiview() const { return multiview; }
  // Puts a multi-screen object in place of the host's (not owned; tests).
  void SetMultiview(VMultiview* mv) { multiview = mv; }
  // The telemetry log (made by Create), or null.
  VLog* GetLog() const { return static_cast<VLog*>(slots[SLOT_LOG].object); }
  // --- Sound sets (vmanager_sound.cpp) ---------------------------------------
  // The surface sound set of a surface kind (0..9), or null.
  VAudioset* GetSurfaceSoundSet(int kind) const;
  // The weather's looping rain set (the main settings' "audio.rain").
  VAudioset* GetRainSound() const { return rainSound; }
  // Thunder sample n (1..6), or null when the installation has none.
  VAudioProducer* GetThunder(int n) const {
    return n >= 1 && n <= THUNDER_SAMPLES ? thunder[n - 1] : nullptr;
  }
  // Once per frame (the scene's audio-set slot): every car's sets, then the
  // surface sets.
  void UpdateSoundSets();
  // Thunder is asked for in the step; it plays at the next frame.
  void PlayThunder(int n) override;
  void UpdateRainSound(float volume) override;
  // --- Music, ambient sounds, profiles, event log (vmanager_ambient.cpp) ---
  VMusicManager* GetMusic() const { return static_cast<VMusicManager*>(slots[SLOT_MUSIC].object); }
  VLogStats* GetLogStats() const { return static_cast<VLogStats*>(slots[SLOT_LOG_STATS].object); }
  // Driver profile slot 0..DRIVER_SLOTS-1, or null.
  VDriver* GetDriver(int i) const {
    return i >= 0 && i < DRIVER_SLOTS ? static_cast<VDriver*>(drivers[i].object) : nullptr;
  }
  // Once per frame: the music's stream and its next song, and the event
  // log's lines queued by other threads.
  void UpdateMusic();
  void SetRewound() { flags |= REWOUND; }
  // Whether a rewind happened since the last call (the flag is cleared).
  bool TakeRewound() {
    const bool r = (flags & REWOUND) != 0;
    flags &= ~uint32_t(REWOUND);
    return r;
  }
  VTrackAudioVoice* CreateAmbientVoice(const char* path) override;
  bool GetCameraOrigin(float* xyz) const override;
  // The scene (made by Create), or null.
  VScene* GetScene() const { return static_cast<VScene*>(slots[SLOT_SCENE].object); }
  // The physics world and the physics materials (made by Create), or null.
  PNewtonWorld* GetPhysicsWorld() const override {
    return static_cast<PNewtonWorld*>(slots[SLOT_PHYSICS_WORLD].object);
  }
  VPhysMatMgr* GetPhysMatMgr() const { return static_cast<VPhysMatMgr*>(slots[SLOT_PHYS_MAT_MGR].object); }
  VManagerSlot& GetSlot(Slot s) { return slots[s]; }
  // The tyre-stability analysis, the display counter, the quick logs and
  // the real-time telemetry writer (made by Create), or null.
  VAnalysis* GetAnalysis() const { return static_cast<VAnalysis*>(slots[SLOT_TIRE_ANALYSIS].object); }
  VDisplayCounter* GetDisplayCounter() const {
    return static_cast<VDisplayCounter*>(slots[SLOT_DIGITAL_COUNTER].object);
  }
  VQuickLog* GetQuickLog() const { return static_cast<VQuickLog*>(slots[SLOT_QUICK_LOG].object); }
  VTelemetryRT* GetTelemetryRT() const { return static_cast<VTelemetryRT*>(slots[SLOT_TELEMETRY_RT].object); }
  // The track's view of the engine: the main tree and the scene graph of
  // its slot.
  const QInfo* GetMainSettings() const override { return info; }
  WorldScene* GetSceneGraph() const override {
    return static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object);
  }
  void LoadPhysicsMaterials(const char* trackFolder) override;
  bool LoadSkidMarks(const char* trackFolder) override;
  // The track's best line, pace notes, minimap and live environment map
  // (made on first use; vtrackoverlays.cpp) and the load-road steps that
  // fill them.
  VTrackOverlays* GetTrackOverlays();
  bool LoadBestLine(VTrack* track) override;
  bool LoadPacenotes(VTrack* track) override;
  bool BuildMinimap(VTrack* track) override;
  // The running scene's weather (made with the render nodes; the track's
  // special settings set it at every load).
  Venv* GetEnvironment() const override { return environment.get(); }
  int GetSimTimeMs() const override;
  int GetPhysicsMaterial(const char* name) const override;
  bool UseAABBTree() const override { return !(debugFlags & DBG_NO_AABB_TREE); }
  // The profiler belongs to the main thread: with threaded physics the
  // simulation thread's sections are not timed.
  void ProfilePush(int section) override;
  void ProfilePop() override;
  const char* GetMachineRole() const { return machineRole.cstr() ? machineRole.cstr() : ""; }
  const char* GetDefaultFont() const { return defaultFont.cstr(); }
  const char* GetShaderPath() const override { return gpuShaderPath.cstr(); }
  // The graphics library's texture search list (its global's) becomes the
  // folder, then the GPU program folder: set before a track's or a car's
  // models load. ClearSearchPaths only empties it.
  void SetSearchPaths(const char* folder);
  void ClearSearchPaths();
  const char* GetFullscreenShaderPath() const { return fsShaderPath.cstr(); }
  int GetResWidth() const { return resWidth; }
  int GetResHeight() const { return resHeight; }
  int GetMonitors() const { return monitors; }
  float GetScreenAspect() const { return screenAspect; }
  float GetRenderAspect() const { return renderAspect; }
  float GetPixelAspect() const { return pixelAspect; }
  float GetGamma() const { return gamma; }
  const QRect& GetMinimapRect() const { return minimap; }
  int GetMaxSimTimePerFrame() const { return maxSimTimePerFrame; }
  int GetSlomo() const { return slomo; }
  void SetSlomo(int ms) { slomo = ms; }
  float GetLineAdjustDistance() const { return lineAdjustDistance; }
  float GetFFDampingThreshold2() const { return ffDampingThreshold2; }
  bool IsGameBroken() const { return gameBroken; }
  // The session is over (the race's end of an event).
  void SetGameOver() { gameOver = 1; }
  bool IsGameOver() const { return gameOver != 0; }
  float GetFpsLow() const { return fpsLow; }
  void ResetFrameRateExtremes() { fpsLow = fpsHigh = 0; }
  float GetFpsHigh() const { return fpsHigh; }
  int GetHeatVar() const { return heatVar; }
  int GetDamperCorrectMethod() const { return damperCorrectMethod; }
  float GetMaxCamber() const { return maxCamber; }
  int GetEnvmapSidesPerFrame() const { return liveSidesPerFrame; }
  int GetAssistTimeNoWheel() const { return timeAllowedNoWheel; }
  int GetAssistTimeOffroad() const { return timeAllowedOffroad; }
  int GetAssistTimeNoVelocity() const { return timeAllowedNoVelocity; }
  int GetAssistDistanceReset() const { return distanceAllowedReset; }
  int GetMirrorTextureWidth() const { return mirrorTexWid; }
  int GetMirrorTextureHeight() const { return mirrorTexHgt; }
  // The mirror keys (mirrors.simple.*, mirrors.texture.*), as read at
  // start-up. The update rate is at least 1 (0 or less renders every frame).
  struct MirrorSettings {
    int simpleX, simpleY, simpleWid, simpleHgt;
    float fov, visibility, extinction, lodFactor, angle;  // angle in degrees
    int updateRate;
    float offset[3];  // m, in the car's frame
    float tcXStart, tcXEnd;
  };
  MirrorSettings GetMirrorSettings() const;
  bool IsThreadedPhysics() const { return threadedPhysics; }
  // The driver profiles that start-up made (1 with dev.fast_start).
  int GetDriverCount() const { return driverCount; }

  // --- Session control (vsessioncontrol.cpp) ----------------------------------
  // The state file ("vorta.sav" for null): the clock's two 32-bit values,
  // then the scene's part, which is not kept yet: both report failure after
  // the clock's eight bytes.
  bool SaveState(const char* fileName = nullptr);
  bool LoadState(const char* fileName = nullptr);
  // Loads the named track as the current one for a race (the same name
  // already loaded: kept, its track cameras let go of their cars). A
  // different track loaded before is deleted first.
  bool LoadTrack(const char* name, std::function<bool(int, int, const char*)> progress = nullptr);
  void BreakGame();
  // The problem exit (dev.log_last or strict mode with problems logged).
  void ExitOnErrors();
  void ResetRace();
  void ResetRaceEvent();
  // Warps a car (null: the focused one) to a distance along the road; a
  // negative distance: its own (exact) or a little ahead of it.
  void PlaceCarOnTrack(VSceneCar* car, float distance, bool exact);
  void ResetCarsTrackState();
  void SelectGhostLaps(int lapTime);
  // The spawners of the configured slave machines (slaves.*).
  void StartSlaves();
  void StopSlaves();
  // The scripts of the current track and of the cars (vscriptloader.cpp).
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

  bool valid = false;
  int kind = 0;
  uint32_t flags = 0;
  uint32_t debugFlags = 0;
  uint32_t flags3 = 0;
  uint32_t stateWord = STATE_NORMAL;

  QInfo* info = nullptr;
  QInfo* particlesInfo = nullptr;
  QInfo* serverInfo = nullptr;
  QLanguage* locale = nullptr;
  QLanguage* localeFallback = nullptr;
  QLanguage* languageUC = nullptr;

  VTime* time = nullptr;
  VProfile* profile = nullptr;
  VLevelTable* levels = nullptr;
  VExternalLink* externalLink = nullptr;
  VTOD* tod = nullptr;
  VAudio* audio = nullptr;
  VInfoPaint* infoPaint = nullptr;
  VLoadingIndicator* loadingIndicator = nullptr;
  VParticleManager* particleManager = nullptr;
  VMultiview* multiview = nullptr;  // borrowed from the host
  VManagerSlot slots[SLOT_COUNT];
  VManagerSlot surfaceSounds[SURFACE_SOUND_SETS];
  class VAudioProducer* heavyImpacts[HEAVY_IMPACTS] = {};
  VAudioset* rainSound = nullptr;
  VAudioProducer* thunder[THUNDER_SAMPLES] = {};
  // The thunder sample (1..6) the step asked for, played by the next frame;
  // 0: none.
  std::atomic<int> pendingThunder{0};
  VManagerSlot drivers[DRIVER_SLOTS];
  int driverCount = 0;

  qstring machineRole;
  qstring defaultFont;
  qstring languageName;
  qstring gpuShaderPath;
  qstring fsShaderPath;
  // The folder whose skids.bin the skid-mark node was loaded from (empty:
  // none loaded); the marks are saved back there at shut-down.
  qstring skidMarkFolder;
  // Plays recorded strips into the skid-mark node (set on the replays).
  std::unique_ptr<VReplaySkidMarks> replaySkids;
  std::unique_ptr<Venv> environment;

  int resWidth = 1, resHeight = 1, monitors = 1;
  float screenAspect = 1, pixelAspect = 1, renderAspect = 1, gamma = 1;
  QRect minimap{};
  int maxSimTimePerFrame = 0;
  int slomo = 0;
  int multiplayerTimePerUpdate = 1000;
  float fpsLow = 0, fpsHigh = 0;
  int nextStabilityTrace = 0;

  float carLowSpeed = 0, carDampSrReversal = 0;
  float rolloffFactor = 0, ffDampingThreshold2 = 0, roadNoiseFactor = 0.1f;
  float lineAdjust = 2, lineAdjustDistance = 20;
  float paceMinDistance = 10, paceMinDistanceTime = 5, paceMaxDistance = 100, paceDisappearDistance = -100;
  int pitstopAutohideDistance = 100;
  float povMinSpeed = 0, povMinAngle = 0, povMaxSpeed = 1, povMaxAngle = 0;
  float centerSqueeze = 1, centerMinFactor = 1, centerVelocityThreshold = 0, maxStartThrottle = 1;

  int heatVar = -1;
  int desiredFps = 0;
  float minDetail = 1, maxDetail = 1;
  bool threadedPhysics = false;
  float maxLinearVelocity = 999, maxAngularVelocity = 999, maxSlipLen = 999, maxTanSA = 0.75f;
  int liveSize = 256, liveSidesPerFrame = 3, liveFramesPerUpdate = 1;
  bool liveRenderOnce = false;
  int showLiveEnvmap = -1;
  int damperCorrectMethod = 2;
  float maxForce = 0, maxTorque = 0, maxCamber = 0, maxTirePenetration = 1;
  int frictionCircleMethod = 0;
  float collisionCfm = 0.01f, collisionErp = 0.9f, collisionMu = 0.1f, collisionRestitution = 0.1f,
        collisionRestitutionNetwork = 1;
  int mirrorSimpleWid = 100, mirrorSimpleHgt = 50, mirrorSimpleX = 350, mirrorSimpleY = 20;
  float mirrorFov = 60, mirrorVisibility = 100, mirrorExtinction = 1, mirrorLodFactor = 1, mirrorAngle = 0;
  int mirrorUpdateRate = 1;
  float mirrorOffset[3] = {};
  float mirrorTcXStart = 0, mirrorTcXEnd = 1;
  int mirrorTexWid = 128, mirrorTexHgt = 128;
  int hideCursor = 1;
  float visibility = 0, fadeAlphaScale = 1;
  int timeAllowedOffroad = 0, timeAllowedNoWheel = 0, timeAllowedNoVelocity = 0, distanceAllowedReset = 0;
  bool gameBroken = false;
  int gameOver = 0;
  std::atomic<uint32_t> stepFlags{0};
  std::atomic<bool> controllersEngaged{false};
  VCommandQueue* commandQueue = nullptr;
  VManagerSlot trackOverlays;
};

// The one manager, or null.
extern VManager* vmgr;
