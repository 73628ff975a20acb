// The window a race (or a replay) of the race host is painted in: opened
// here unless a test opened one already (then it stays), at the picture's
// size. Headless the race runs on a clock of its own that the race loop
// advances by a frame's time (the same race every run, however long the
// machine takes to paint); it is the timers' clock while the window lives.
//
// Main thread only.
#pragma once

#include <cstdint>

class RaceHostWindow {
 public:
  // Each headless frame is 20 ms of the race.
  static constexpr uint32_t HEADLESS_FRAME_MS = 20;

  RaceHostWindow(bool headless, int width, int height);
  ~RaceHostWindow();
  RaceHostWindow(const RaceHostWindow&) = delete;
  RaceHostWindow& operator=(const RaceHostWindow&) = delete;

  // False when no window with OpenGL could be opened (reported).
  bool IsOk() const { return ok; }
  // Headless: the clock advances by one frame.
  void NextFrame();

 private:
  bool headless, own, ok = false;
};
