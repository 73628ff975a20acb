// The race host's race mode: a whole race of the installed cars on an
// installed track through the manager's own entries (VManager::LoadTrack,
// VManager::ResetRaceEvent, VManager::Update, VManager::PaintFrame), with
// computer drivers in every car but the first, the start lights, the laps,
// the flag and the results.
//
// With a window the keyboard (and a game controller, when one is plugged
// in) drives car 0 through the controller engine; headless (on a virtual
// display) car 0 has its computer driver too, the race runs on a clock of
// its own as fast as the machine paints, the pictures are taken at set
// moments and the race's files are copied into the output folder.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QInfo;
class RaceHost;

struct RaceHostRaceOptions {
  std::string track = "ringwood";
  std::string car = "sample";
  int cars = 3;
  int laps = 0;  // 0: the settings' race.laps
  bool headless = false;
  // The folder of the pictures and the race's files (empty: a new
  // out/race-<date>-<time> in the working folder).
  std::string out;
  int width = 0, height = 0;  // 0: 1024 x 768 in a window, 640 x 480 headless
  // Simulated minutes after which a race that has not ended is given up.
  int timeLimit = 20;
  // Headless: seconds of wall-clock time after which a race that has not
  // ended is given up (a paused race's time stands still); 0: as many
  // minutes as the time limit.
  int wallLimit = 0;
  // Settings of this race (ini text) over the installation's vorta.ini;
  // they start the race's racehost.ini in the output folder.
  std::string settings;
  // An image shown centred over the race's first frames (the engine's
  // splash: splash.time ms, then fading out over splash.fade_time ms, at
  // splash.width x splash.height); the race waits for it to end. Empty: none.
  std::string splash;
  // Headless: the first painted frames kept as pictures (frame-001.tga on)
  // with a line each in frames.txt: the frame's number, the race's time in
  // ms, the race's state, 1 while the splash is on screen, and the fade
  // (0 clear to 1 black).
  int firstFrames = 0;
  // Headless: the race stops after this many frames (0: it runs to its end).
  int stopAfterFrames = 0;
  // A network race: hosted on this port (0: none), or joined at this
  // machine and port (empty: none). Each machine brings one car; the
  // host's settings make the race.
  int hostPort = 0;
  std::string joinHost;
  int joinPort = 0;
  // Called after every frame of the race (its update, and its paint when
  // painted) with the race's host: a tool or a test that watches the race.
  std::function<void(RaceHost&)> onFrame;
};

// The race settings a hosting machine hands each machine that joins, as a
// command line of the session: "racehost race track=NAME laps=N ..."; the
// values are the host's main settings of the race (its laps, time limit,
// start scene, lights, cool-down, the cars expected and the time between
// two car states).
struct RaceHostNetSettings {
  std::string track;
  std::vector<std::pair<std::string, int>> values;  // main settings' keys
};
std::string RaceHostNetSettingsLine(const QInfo* info, const std::string& track);
// Reads such a line: false, and why, for anything else (an unknown name, a
// value out of its range, a track that is no folder name).
bool ParseRaceHostNetSettings(const char* line, RaceHostNetSettings* out, std::string* error);
// "HOST:PORT" of --join.
bool ParseRaceHostAddress(const char* text, std::string* host, int* port);
// What a joining machine says when the host refused its car, with the
// host's reason as it arrived (null or empty: none given): "can't join the
// race on WHERE: the host says "REASON"". The reason is shown as printable
// ASCII only (anything else becomes '?'), at most 255 characters of it.
std::string RaceHostRefusalText(const std::string& where, const char* reason);

// Reads a picture's size, WIDTHxHEIGHT (160x120 to 8192x8192).
bool ParseRaceHostSize(const char* text, int* width, int* height);
// Reads the options after "race"; false and the reason for a bad one.
bool ParseRaceHostRaceOptions(int argc, char** argv, RaceHostRaceOptions* out, std::string* error);
// Runs the race in the working folder (which holds data/), with the race
// host's remote start (RaceHostServices): a slave's race waits for START.
// Exit codes: 0 the race ended with every car flagged, 1 it could not be set
// up or did not end within the time limit (or headless, the wall-clock
// limit; the reason is printed), 3 broken off by the user
// (Escape) or by the controlling race host (QUIT).
int RunRaceHostRace(const RaceHostRaceOptions& options);
