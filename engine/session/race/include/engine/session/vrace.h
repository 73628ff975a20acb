// VRace: the race director. It runs an event of a qualifying and a race
// session, each walking eight states:
//
//   0 Wait for cars      until the expected cars (and clients) are there
//   1 Start scene        until "trigger lights"
//   2 Start lights       the lights count down; green makes it Running
//   3 Running            until the finish flag or the time limit
//   4 Finish flag        until every car finished or is disqualified
//   5 All cars finished  until the cool-down deadline
//   6 Fading out         until the fade is done and the next session may go
//   7 Inactive
//
// Times are ms of simulated time. The host calls FrameUpdate and PaintStart
// once per painted frame (through the scene's Update). The objects that
// later parts bring (start lights, standings, grid, off-track watch, fade,
// results, statistics and lap logs, command-file events, multiplayer) are
// reached through VRaceHooks; an empty hook is skipped.
//
// Main thread only. Work the step hands over (lap crossings) reaches the
// race through the main thread's queue, never from the physics thread.
#pragma once

#include <engine/session/vgrid.h>
#include <tessel/qtimer.h>

#include <cstdint>

class VRace;
class VSceneCar;

// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp);
// the network fills its slots; a host may install its own copy before.
struct VRaceHooks {
  // Per frame, before the state step (standings; off-track warnings).
  void (*standings)(VRace* race) = nullptr;
  void (*checkWarnings)(VRace* race) = nullptr;
  // The start lights: painted and advanced per frame in state 2, and in
  // state 3 while the light timer runs (the fade); the hook calls
  // VRace::GoGreen when the race goes. False: this frame's race paint ends
  // there (no overlay). None: green after four light stages of real time.
  bool (*paintLights)(VRace* race) = nullptr;
  // Sends a console command to every client of the hosted session.
  void (*outCommand)(const char* command) = nullptr;
  // The lap timing's crossing of the start for a car at a time (ms): a
  // point-to-point track times its focused car from the start.
  void (*startCrossing)(VSceneCar* car, int time) = nullptr;
  // Puts a car back on the track at a distance (m; -1 its own), exactly on
  // the road's line with `exact` (the manager's PlaceCarOnTrack).
  void (*placeCarOnTrack)(VSceneCar* car, float distance, bool exact) = nullptr;
  // The race overlay (race views).
  void (*paintOverlay)(VRace* race) = nullptr;
  // The full-screen fade: set its target or, with `now`, also its current
  // intensity; read the intensity. None: the manager's foreground node (and
  // without one a fade is done at once).
  void (*setFade)(float target, bool now) = nullptr;
  float (*getFade)() = nullptr;
  // Command-file events ("onreset", "postreset", "on_allfinished",
  // "onrestart").
  void (*event)(const char* name) = nullptr;
  // The manager's race reset (cars back to the grid); None: VRace::Reset.
  void (*resetRace)() = nullptr;
  // Results of the session filled and ranked (race view 4).
  void (*fillResults)(VRace* race) = nullptr;
  // The event statistics log: "session start" and friends.
  void (*statsLog)(const char* what, const char* detail) = nullptr;
  // Multiplayer: this machine hosts a session, and whether every client
  // has loaded and is ready (false while waiting; the hook prints why).
  bool (*isHost)() = nullptr;
  bool (*inMultiplayer)() = nullptr;
  bool (*clientsReady)(VRace* race) = nullptr;
  // Sends the next grid to the clients (host only).
  void (*sendNextGrid)(const int* objectIds, int count) = nullptr;
  bool (*controllersEngaged)() = nullptr;
  // Whether a splash is on screen (the race waits). None: the engine's
  // splash (SplashIsActive).
  bool (*splashActive)() = nullptr;
  // At the end of each reset of a session (the standings start over).
  void (*sessionReset)(VRace* race) = nullptr;
};

class VRace {
 public:
  enum State {
    WAIT_FOR_CARS = 0,
    START_SCENE,
    START_LIGHTS,
    RUNNING,
    FINISH_FLAG,
    ALL_FINISHED,
    FADING_OUT,
    INACTIVE,
  };
  enum SessionType { SESSION_RACE = 0, SESSION_QUALIFY = 1 };
  enum : uint32_t {
    FLAG_WARNING = 0x1,
    FLAG_SHOW_START_NUMBERS = 0x2,
    FLAG_SHOW_START_LIGHTS = 0x4,
    FLAG_NEXT_GRID = 0x10,
    FLAG_CARS_LOADED_SHOWN = 0x20,
    FLAG_SHOW_WRONG_DIRECTION = 0x40,
    FLAG_NO_RACE_VIEW = 0x80,
    FLAG_DISENGAGE_AT_END = 0x100,
  };
  static constexpr int MAX_CARS = 50;
  static constexpr int NO_LAP_LIMIT = 9999;
  // The longest time the settings or a command may give in seconds (a week):
  // its milliseconds added to the race clock stay within an int.
  static constexpr int MAX_SECONDS = 7 * 24 * 3600;
  // The highest race view a settings file may start with (there are seven).
  static constexpr int MAX_RACE_VIEW = 999;

  static void SetHooks(const VRaceHooks* hooks);
  static const VRaceHooks& GetHooks();
  // Whether a table other than none is installed.
  static bool HasHooks();
  // The manager's logs take a step of the session (what: "lap log" (the
  // lap log's session line), "event start", "session start", "session
  // end", "event end"); what the statsLog slot does when nothing else is
  // hooked in.
  static void WriteStatsLog(const char* what, const char* detail);

  VRace();
  ~VRace();
  VRace(const VRace&) = delete;
  VRace& operator=(const VRace&) = delete;

  void Reset();
  // The race's own settings again (the start scene, the lights, the
  // count-down and cool-down, the expected cars), as the constructor read
  // them: a machine that joined a session takes the host's.
  void ReadSettings();
  void StartEvent();
  void StartSession(int type);
  void EndSession();
  void FrameUpdate();
  void Update();
  void PaintStart();
  // Begins the start-light sequence; only in the start scene, and not
  // again while the lights run or fade.
  void TriggerLights();
  // Hosting a session: "trigger lights" to every client, ten times (the
  // messages are not acknowledged); otherwise nothing.
  void SendTriggerLights();
  // The lights went green: Running from now (with the session's deadline).
  void GoGreen();
  void WaveFinishFlag();
  void AllCarsFinished();
  // Every car's result of the session through the car model, in scene
  // order; none after the game was broken off (unless
  // dev.force_out_race_results).
  void OutRaceResults();
  // A car got a race flag: the picture fades to fx.problem_fade (0.2) and
  // the sound goes quiet, against motion sickness.
  void ProblemFade();
  // The flag is gone: the picture fades back in and the sound returns to the
  // master volume (not while paused, nor once the race's own fade-out runs).
  void EndProblemFade();
  // While cars are missing: the loading screen with "race.cars_loaded"
  // (cars in the scene, expected cars), the console and the loading
  // indicator over a cleared window (the caller swaps the buffers).
  void ShowCarsLoaded();
  void EndRaceIn(int seconds);
  void CheckAutoReturn();
  bool WaitForClients();
  bool OKForNextSession() const;

  int GetState() const { return state; }
  // Takes another machine's state (a session's server); false, unchanged,
  // for a value that is no state.
  bool SetState(int s) {
    if (s < WAIT_FOR_CARS || s > INACTIVE) return false;
    state = s;
    return true;
  }
  int GetSessionType() const { return sessionType; }
  int GetLaps() const { return laps; }
  int GetMaxTime() const { return maxTime; }
  int GetEventType() const { return eventType; }
  int GetRaceView() const { return raceView; }
  int GetMaxRaceView() const { return maxRaceView; }
  // Formed in 64 bits: a view set from the console may be any int.
  void NextRaceView() { raceView = int((int64_t(raceView) + 1) % maxRaceView); }
  void SetRaceView(int v) { raceView = v; }
  uint32_t GetFlags() const { return flags; }
  void SetFlag(uint32_t bits, bool on) {
    if (on)
      flags |= bits;
    else
      flags &= ~bits;
  }
  // The network's next-grid message (every machine).
  void SetNextGridArrived() { flags |= FLAG_NEXT_GRID; }
  int GetExpectedCars() const { return expectedCars; }
  void SetExpectedCars(int n) { expectedCars = n; }
  int GetRaceTime() const;
  int GetDeadline() const { return hasDeadline ? deadline : 0; }
  int GetAutoReturnTime() const { return autoReturnTime; }
  bool IsRacing() const { return state == RUNNING || state == FINISH_FLAG; }
  bool IsInProgress() const { return state >= START_SCENE && state <= FINISH_FLAG; }
  bool HasStarted() const { return state >= START_LIGHTS && state <= FINISH_FLAG; }
  // Whether data/images/race.tga was found (false until the first paint).
  bool HasImages() const { return imagesOk; }
  // The grid slots and the next grid.
  VGrid* GetGrid() { return &grid; }
  int GetLightStage() const { return lightStage; }
  // The leader's laps still to go and the cars that ended the race, kept
  // by the standings' line crossing; the race's start (simulated ms).
  int GetLapsToGo() const { return lapsToGo; }
  void SetLapsToGo(int n) { lapsToGo = n; }
  int GetFinishedCount() const { return finishedCount; }
  void SetFinishedCount(int n) { finishedCount = n; }
  int GetRaceStartTime() const { return raceStartTime; }
  int GetRacingClass() const { return racingClass; }
  void SetLightStage(int s) { lightStage = s; }
  int GetTimePerLight() const { return timePerLight; }
  QTimer* GetLightTimer() { return &lightTimer; }

  // The signed distance along the track from car to other (m, positive
  // when other is ahead): the difference of their distances within the lap,
  // brought within half a lap either way. A length of 0 (no road) leaves the
  // difference as it is. The second form uses the manager's current track.
  static float GetTrackDistance(const VSceneCar* car, const VSceneCar* other, float trackLength);
  static float GetTrackDistance(const VSceneCar* car, const VSceneCar* other);

  static const char* StateName(int state);
  static const char* SessionTypeName(int type);

 private:
  void AutoSaveGhost();
  void BeginStartScene();
  void ResetRace();
  // At t ms of the race clock; a time beyond the clock's range is its last.
  void SetDeadline(int64_t t);
  static int Now();

  int raceView = 2, maxRaceView = 7;
  uint32_t flags = 0x8;
  int countdownStart = 999000, cooldownTime = 0, cooldownTimeRace = 0, startSceneTime = 1000;
  int racingClass = 0;
  int state = INACTIVE;
  int sessionType = SESSION_RACE;
  int laps = 0, lapsToGo = 0;
  int maxTime = 0;
  int eventType = 2;
  bool imagesOk = false, imagesChecked = false;
  QTimer lightTimer;
  int lightStage = 0;
  int expectedCars = 1;
  VGrid grid;
  int timePerLight = 1000;
  int raceStartTime = 0;
  int finishedCount = 0;
  int deadline = 0;
  bool hasDeadline = false;
  bool constructing = false;
  int autoReturnTime = 0;
};
