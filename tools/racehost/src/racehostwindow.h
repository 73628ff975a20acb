// The window a race (or a replay) of the race host is painted in: opened
// here unless a test opened one already (then it stays), at the picture's
// size. Headless the race runs on a clock of its own that the race loop
// advances by a frame's time (the same race every run, however long the
// machine takes to paint); it is the timers' clock while the window lives.
//
// Headless nothing waits for a click: while the window lives every dialog
// the engine would open (a message box on a track that cannot be loaded,
// say) is printed on stderr with its caption and answered at once (a
// message OK, a question Cancel); the failure it reports ends the run with
// its exit code. Without an OpenGL context (no display at all) a headless
// window is refused: its pictures would be black.
//
// Main thread only.
#pragma once

#include <cstdint>

struct QDialogRequest;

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
  // The answer of a dialog asked for while headless (the dialogs' answer
  // procedure): printed on stderr, answered at once (a message OK, a
  // question Cancel).
  static int AnswerHeadless(QDialogRequest* request);
  // Headless: the clock advances by one frame.
  void NextFrame();

 private:
  bool headless, own, ok = false;
  // The dialogs' answer procedure before this window (restored at its end).
  int (*answerBefore)(QDialogRequest*) = nullptr;
};
