// VSessionControl: what the manager's session operations (loading a track
// for a race, breaking off, the problem exit, the race reset, placing a car,
// the ghost laps, the state file, restarting the program) need of objects
// that other parts of the engine own or that a host supplies. Each is a slot
// of VSessionHooks; an empty slot is skipped, or takes the default named
// beside it.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

class VRace;
class VSceneCar;
class VTrack;

// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp).
struct VSessionHooks {
  // --- Ghost laps (the scene's three ghost records) -----------------------
  // Which: GHOST_RECORDING, GHOST_PLAYBACK or GHOST_BEST_OFF_HEAT.
  // Whether the record exists; none: false (no ghosts at all).
  bool (*ghostExists)(int which) = nullptr;
  // The record's lap time (ms; 0 when it has none).
  int (*ghostLapTime)(int which) = nullptr;
  void (*ghostSetLapTime)(int which, int lapTime) = nullptr;
  // Copies one record's keys and lap time into another.
  void (*ghostCopy)(int from, int to) = nullptr;
  // The recording starts again from no keys.
  void (*ghostRestart)() = nullptr;

  // --- Race and logs ------------------------------------------------------
  // The start lights to a stage (0: all off).
  void (*setLights)(VRace* race, int stage) = nullptr;
  // The race's results written out (end of a game).
  void (*outRaceResults)(VRace* race) = nullptr;
  // The telemetry log's summary of the last race.
  void (*logLastRace)() = nullptr;

  // --- Cars on the track --------------------------------------------------
  // Every wheel's surface record back to its defaults, the cached track
  // cell cleared and the computer driver bound to the track's lines again.
  void (*resetCarTrackState)(VSceneCar* car) = nullptr;
  // The second value the car keeps from its nearest road-spline point
  // (beside its distance); none: 0.
  float (*carSplineValue)(const VSceneCar* car) = nullptr;
  // The track's racing line cleared.
  void (*clearBestLine)(VTrack* track) = nullptr;

  // --- Host ---------------------------------------------------------------
  // Makes the application window's GL context current (before a load).
  void (*makeCurrent)() = nullptr;
  // A message box: OK alone, or OK and Cancel; true for OK. None: the
  // system's box (QMessageBoxWin32).
  bool (*messageBox)(const char* caption, const char* text, bool okCancel) = nullptr;
  // Opens a document with its associated program. None: QNotePad.
  bool (*openDocument)(const char* file) = nullptr;
  // Ends the application. None: QApp::Exit, or QExit without an application.
  void (*exitApplication)(int code) = nullptr;
  // Starts a program from an argument vector (never a shell). None:
  // platform::SpawnProcess. Returns the process id or -1.
  int (*spawn)(const std::vector<std::string>& argv) = nullptr;
};

class VSessionControl {
 public:
  enum { GHOST_RECORDING = 0, GHOST_PLAYBACK = 1, GHOST_BEST_OFF_HEAT = 2 };
  // The default name of the state file.
  static constexpr const char* STATE_FILE = "vorta.sav";

  static void SetHooks(const VSessionHooks* hooks);
  static const VSessionHooks& GetHooks();
  // Whether a table other than none is installed.
  static bool HasHooks();

  // The hooks' defaults applied.
  static bool MessageBox(const char* caption, const char* text, bool okCancel);
  // A file no viewer takes is named with its full path on the console and
  // in a message box ("Notice"; not on a dedicated server), and false comes
  // back.
  static bool OpenDocument(const char* file);
  // "No viewer could open <full path>": the path made absolute from the
  // working folder.
  static std::string UnopenedDocumentText(const char* file);
  static void ExitApplication(int code);
  static int Spawn(const std::vector<std::string>& argv);

  // A networked car joined: with state.auto_load the state file is loaded,
  // but only while no race is under way (a join must not turn back the clock
  // of a running session). True when the file was read.
  static bool LoadStateOnJoin();

  // Whether the problem exit is on for strict mode (the graphics library's
  // strict option).
  static bool IsStrict();
};

// Starts the running program anew (its own executable, no arguments, no
// shell) and, when it started, ends this one; false when it could not be
// started.
bool RestartProgram();
