// The driver's keys of the race host's race: while it lives the window's
// key events come here. Held keys go into the host's key table (the
// controller engine's keyboard reads it: the controls file's keys drive the
// local car, data/controls/default.ini: the arrows, space, A and Z); the
// keys of the race program itself are kept and applied by the race loop
// once a frame:
//
//   key                  what it does
//   R                    puts the local car back on the road where it last was on it, at rest
//   F1 / Shift+F1        the focused car's next / previous camera (its own cameras)
//   F2 / Shift+F2        the next / previous camera mode: car, track, helicopter, director
//   F3                   the track's TV cameras on and off
//   F4                   holds the view where it is (the animated camera) and lets it go
//   Page Down / Page Up  the next / previous car in view
//   Home / End           the leading / last car in view
//   Ctrl+0 .. Ctrl+9     the statistics pages (Ctrl+0 hides them; again: the other half)
//   Ctrl+I, Ctrl+F, Ctrl+G  the next page; frames per second; the gear line
//   Pause                pauses the race and lets it go on
//   F12                  takes a picture
//   Escape               ends the race
//   ` (backquote)        opens the engine console's input line: the keys
//                        then type the line (the driver's controls and the
//                        keys above do nothing), Enter runs it, Escape
//                        closes it without running it
//
// Where the race host placed the console's box itself, the box is hidden
// but while a line is typed and for a few seconds after it ran.
//
// Main thread only (the window's events).
#pragma once

#include <tessel/qapp.h>

#include <cstdint>
#include <vector>

struct QEvent;
class VManager;
class VSceneCar;

class RaceHostKeys {
 public:
  // The window's event procedure becomes the race's; the one before comes
  // back at the end, with every key of the table let go.
  RaceHostKeys();
  ~RaceHostKeys();
  RaceHostKeys(const RaceHostKeys&) = delete;
  RaceHostKeys& operator=(const RaceHostKeys&) = delete;

  // The race program's keys pressed since the last call, applied to the
  // manager's scene; R puts resettable back (null: R does nothing, as in
  // a replay).
  void Apply(VManager* m, VSceneCar* resettable);
  // True once Escape was pressed.
  bool EscapeAsked() const { return escape; }
  // True once after each F12.
  bool TakePictureAsked();
  // Hides the engine console's box until the backquote opens its line;
  // after the line closes the box goes again (at once after Escape, a few
  // seconds after Enter so the reply can be read).
  void HideConsole();

  // The car cameras a key steps through: those the car file names
  // (camera0 .. camera9 with a name), all ten when it names none. The
  // next (step 1) or previous (-1) of them from index.
  static int NextCarCamera(const VSceneCar* car, int index, int step);

 private:
  static bool Event(QEvent* e);
  // The engine console's key and the keys of its open input line; false
  // for a key that is not the console's.
  bool ConsoleKey(const QEvent& e);
  void Key(int key, bool down);
  void ApplyKey(VManager* m, VSceneCar* resettable, int key);

  QApp::EventProc previous = nullptr;
  bool escape = false, picture = false;
  bool consoleHidden = false;
  uint64_t hideConsoleAt = 0;  // monotonic ms; 0: not due
  std::vector<int> pressed;    // key codes with their modifier bits
};
