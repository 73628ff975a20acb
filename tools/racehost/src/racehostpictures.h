// The race's pictures in its output folder, of the window as the last swap
// showed it. Headless at set moments: the grid, the start lights, the
// green, car 0's first lap and flag, the end; and the first painted frames
// (frame-001.tga on) with a line each for frames.txt. With a window the
// driver's F12 takes shot1.tga, shot2.tga, ... Each picture taken is added
// to the list the race host prints at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class RaceHost;

class RaceHostPictures {
 public:
  RaceHostPictures(std::filesystem::path out, std::vector<std::string>* written)
      : out(std::move(out)), written(written) {}

  // The picture under that name; false (reported) when it was not written.
  bool Take(const std::string& name);
  // The next of the driver's pictures.
  void Shot() { Take("shot" + std::to_string(++shots) + ".tga"); }
  // One of the first painted frames while fewer than count were kept, with
  // its line: the frame's number, the race's time (ms), the race's state,
  // 1 while the splash is on screen, and the fade (0 clear to 1 black).
  void FirstFrame(RaceHost& host, int count, int now, int state);
  // The pictures whose moment came in this painted frame (headless).
  void AtMoments(RaceHost& host, int frames, int now, int greenAt);
  // Whether a picture may be taken in this frame (headless), asked before
  // it is painted: one of the first frames, a set moment that has come, or
  // the grid's, which waits for the fade-in, not yet taken.
  bool MayTake(RaceHost& host, int firstFrameCount, int frames, int now, int greenAt) const;
  // The lines of the first frames (empty: none were kept).
  const std::string& FrameLog() const { return frameLog; }

 private:
  std::filesystem::path out;
  std::vector<std::string>* written;
  int shots = 0, firstFrames = 0;
  bool grid = false, lights = false, green = false, lap = false, flag = false;
  std::string frameLog;
  // The set moments that have come and are not yet taken.
  enum Moment { GRID = 1, LIGHTS = 2, GREEN = 4, LAP = 8, FLAG = 16 };
  unsigned Due(RaceHost& host, int frames, int now, int greenAt) const;
};
