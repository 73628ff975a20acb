// VManagerParts: the engine manager's state and what the engine's own parts
// read and set of it: the scene and its cars, the step and the frame, the
// race rules, the HUD views and statistics pages, the console's words, the
// audio, the input library's controller host and the track's load steps
// (through VTrackEngine). A host needs none of it (vmanager.h says what a
// host calls) but may read it through the manager, which derives from
// this: vmgr->GetAudio(), vmgr->GetFlags() and so on.
//
// VManager's start-up fills the state and its tear-down empties it. Main
// thread only unless a member says otherwise.
#pragma once

#include <engine/session/vmanagerflags.h>
#include <engine/track/vtrackengine.h>
#include <tessel/qrect.h>
#include <tessel/qstring.h>

#include <atomic>
#include <cstdint>
#include <memory>

class QInfo;
class PNewtonWorld;
class QLanguage;
class VAnalysis;
class VCarResult;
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
class Venv;
class VTime;
class VCommandQueue;
class VPhysicsThread;
class VReplay;
class VReplaySkidMarks;
class VTOD;
class WorldScene;

class VManagerParts : public VTrackEngine, public VManagerFlags {
 public:
  ~VManagerParts() override;
  VManagerParts(const VManagerParts&) = delete;
  VManagerParts& operator=(const VManagerParts&) = delete;

  // --- Settings: the ini trees and the language tables ---------------------
  void OpenInis();
  void CloseInis();
  void ReadAssistSettings();
  void ReadGhostAndCameraSettings();
  bool IsValidID(const char* id) const override;
  void LoadLanguage(const char* name);

  // --- The step and the frame ---------------------------------------------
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
  // The live recording (replay 0) and the loaded replay (1); null while
  // absent.
  VReplay* GetReplay(int index = 0) const;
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
  // A host that steps the physics on its main thread whatever physics.async
  // says (before start-up; the reason is what the statistics page shows,
  // e.g. "the window race steps physics on the main thread"). Null: the
  // settings choose.
  void SetHostPhysicsOnMainThread(const char* reason) { hostSyncReason = reason ? reason : ""; }

  // --- The controller engine ----------------------------------------------
  // The controller engine's operations (nothing without one): every 1 ms
  // step; before a race (on the engage thread with controls.thread_engage,
  // waited for at most 10 s); every frame while paused; at a race's end.
  void UpdateControllers();
  bool AreControllersEngaged() const { return controllersEngaged.load(); }
  void OutputControllers();
  bool RestControllers();

  // --- What the frame helpers keep ----------------------------------------
  int GetNextStabilityTrace() const { return nextStabilityTrace; }
  // The steering feedback's centre softening (controls.center_*).
  float GetCenterSqueeze() const { return centerSqueeze; }
  float GetCenterMinFactor() const { return centerMinFactor; }
  float GetCenterVelocityThreshold() const { return centerVelocityThreshold; }

  // --- The console, the scripts and the statistics client -----------------
  // Prints text on the console (nothing when there is none).
  void ConsolePrint(const char* text) const;
  bool HasConsole() const;
  // Once per frame (and per paused frame): one network command of the
  // console. True when one ran.
  bool PollConsole();
  // Paints the console box (a host's 2-D pass).
  void PaintConsole();
  // One tick of a kind's scripts (the step runs 0 and 2, the frame 1);
  // nothing without a script manager.
  void RunScripts(int kind);
  // The cars' result sink and its user value: the statistics client's
  // (false, nothing set, without one).
  bool GetCarResultSink(void (**sink)(void* user, const VCarResult& result), void** user) const;

  // --- Switch words, engine objects and settings --------------------------
  int GetKind() const override { return kind; }
  uint32_t GetFlags() const { return flags; }
  uint32_t GetDebugFlags() const { return debugFlags; }
  uint32_t GetFlags3() const { return flags3; }
  uint32_t GetStateWord() const { return stateWord; }
  void SetStateWord(uint32_t w) { stateWord = w; }
  // The view distance and fog visibility (fx.visibility, m; 0: the camera
  // keeps its own far plane).
  float GetVisibility() const { return visibility; }
  void SetVisibility(float v) { visibility = v; }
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
  // The weather's looping rain set (the main settings' "audio.rain").
  VAudioset* GetRainSound() const { return rainSound; }
  // Thunder sample n (1..6), or null when the installation has none.
  VAudioProducer* GetThunder(int n) const {
    return n >= 1 && n <= THUNDER_SAMPLES ? thunder[n - 1] : nullptr;
  }
  VMusicManager* GetMusic() const { return static_cast<VMusicManager*>(slots[SLOT_MUSIC].object); }
  VLogStats* GetLogStats() const { return static_cast<VLogStats*>(slots[SLOT_LOG_STATS].object); }
  // Driver profile slot 0..DRIVER_SLOTS-1, or null.
  VDriver* GetDriver(int i) const {
    return i >= 0 && i < DRIVER_SLOTS ? static_cast<VDriver*>(drivers[i].object) : nullptr;
  }
  void SetRewound() { flags |= REWOUND; }
  // Whether a rewind happened since the last call (the flag is cleared).
  bool TakeRewound() {
    const bool r = (flags & REWOUND) != 0;
    flags &= ~uint32_t(REWOUND);
    return r;
  }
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
  // How much wider than high one unit of the HUD's 800 x 600 virtual
  // screen is on the window (1 on a 4:3 window, 4/3 on a 16:9 one): the
  // host that knows its window sets it, and the flat HUD corrects it on top
  // of the pixel aspect so that round elements stay round. Values below
  // 0.00001 give 1.
  float GetHudStretch() const { return hudStretch; }
  void SetHudStretch(float s) { hudStretch = s < 0.00001f ? 1.0f : s; }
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
  // What the settings asked for (physics.async at start-up, 0 or 1), and
  // why the stepping is not threaded although they asked for it ("" when
  // it is, or when they did not ask).
  int GetPhysicsAsyncAsked() const { return physicsAsyncAsked; }
  const char* GetPhysicsSyncReason() const { return physicsSyncReason.cstr(); }
  // The driver profiles that start-up made (1 with dev.fast_start).
  int GetDriverCount() const { return driverCount; }

 protected:
  VManagerParts() = default;

  // The state: set by VManager's start-up, emptied by its tear-down.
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
  float screenAspect = 1, pixelAspect = 1, renderAspect = 1, gamma = 1, hudStretch = 1;
  QRect minimap{};
  int maxSimTimePerFrame = 0;
  int slomo = 0;
  int multiplayerTimePerUpdate = 1000;
  float fpsLow = 0, fpsHigh = 0;
  int nextStabilityTrace = 0;
  int stabilityInterval = 0;  // ms of simulated time; 0: no trace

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
  int physicsAsyncAsked = 0;
  qstring hostSyncReason, physicsSyncReason;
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
