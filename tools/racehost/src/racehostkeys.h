// The driver's keys of the race host's race: while it lives the window's
// key events come here. Held keys go into the host's key table (the
// controller engine's keyboard reads it: the controls file's keys drive the
// local car); the keys of the race program itself (Escape ends the race,
// F12 takes a picture) are kept for the race loop, which asks for them once
// a frame.
//
// Main thread only (the window's events).
#pragma once

#include <tessel/qapp.h>

struct QEvent;

class RaceHostKeys {
 public:
  // The window's event procedure becomes the race's; the one before comes
  // back at the end, with every key of the table let go.
  RaceHostKeys();
  ~RaceHostKeys();
  RaceHostKeys(const RaceHostKeys&) = delete;
  RaceHostKeys& operator=(const RaceHostKeys&) = delete;

  // True once Escape was pressed.
  bool EscapeAsked() const { return escape; }
  // True once after each F12.
  bool TakePictureAsked();

 private:
  static bool Event(QEvent* e);
  void Key(int code, bool down);

  QApp::EventProc previous = nullptr;
  bool escape = false, picture = false;
};
