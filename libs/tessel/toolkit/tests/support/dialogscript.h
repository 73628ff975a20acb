// Answers for modal loops: a script of steps that the program's idle
// procedure runs one per idle frame while a dialog's nested loop steps the
// frame (the ring is empty, so the frame calls idle). A step looks at the
// open dialog and pushes the input that answers it. A script that runs out
// before the dialog ends fails the test and answers every later idle frame
// with a close event for the modal dialog, so no loop can hang.
#pragma once

#include <functional>
#include <vector>

class QDialog;

namespace dlgfix {

class Script {
 public:
  typedef std::function<void()> Step;
  // Installs itself as the application's idle procedure.
  Script();
  ~Script();
  Script& Then(Step s);
  // Idle frames that are only waited through (the ring's events run first).
  Script& Wait(int frames = 1);
  int Left() const { return int(steps.size() - next); }
  // Idle frames run so far.
  int Frames() const { return frames; }

 private:
  static void Idle();
  std::vector<Step> steps;
  size_t next = 0;
  int frames = 0;
  void (*oldIdle)() = nullptr;
};

// The window manager's modal dialog.
QDialog* Modal();

}  // namespace dlgfix
