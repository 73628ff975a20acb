// The race host's replay: a recorded race (race.rpl, written by every race
// that keeps a replay) played back on its track with its cars, which stand
// where the race had them at each moment. In a window the race program's
// camera keys work as in the race (README: the keys) and Escape ends it;
// headless (on a virtual display) it plays on a clock of its own, 20 ms a
// frame, and takes pictures at set moments. Either way the output folder
// gets replay.txt: a line "time car x y z" (ms of the race, metres) per car
// at each moment, and the pictures.
#pragma once

#include <functional>
#include <string>
#include <vector>

class RaceHost;

struct RaceHostReplayOptions {
  std::string file;  // the replay file
  bool headless = false;
  // The folder of the pictures and replay.txt (empty: a new
  // out/replay-<date>-<time> in the working folder).
  std::string out;
  int width = 0, height = 0;  // 0: 1024 x 768 in a window, 640 x 480 headless
  // Moments of the race (ms) with a picture (headless) and their lines in
  // replay.txt; empty: the start, every 10 s and the end.
  std::vector<int> moments;
  // Called after every painted frame of the replay with its host and the
  // race's time (ms) played: a tool or a test that watches.
  std::function<void(RaceHost&, int)> onFrame;
};

// Reads the options after "replay" (the file first); false and the reason
// for a bad one.
bool ParseRaceHostReplayOptions(int argc, char** argv, RaceHostReplayOptions* out, std::string* error);
// Plays the replay in the working folder (which holds data/: its track and
// cars). Exit codes: 0 played to its end, 1 the file or its track or cars
// could not be loaded, 3 broken off (Escape).
int RunRaceHostReplay(const RaceHostReplayOptions& options);
