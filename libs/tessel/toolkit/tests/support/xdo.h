// Helpers of the end-to-end tests: xdotool and other programs run with a
// time limit, waiting for files, and ending a program the test started.
#pragma once

#include <string>
#include <vector>

namespace testkit {
class TempDir;
}

namespace xdo {

// Runs xdotool with the arguments; its exit code (-1 when it does not end
// within the time).
int Run(const std::vector<std::string>& args, int timeoutMs = 20000);
// Gives the keyboard to the window of the program `pid` whose title matches
// (a regular expression), waiting for the window to appear: 0 once it has
// the focus, else xdotool's last exit code (-1: not within the time). Only
// the program's own window counts (one of an earlier program with the same
// title may still be going away), and a window gone between the search and
// the focus is searched for again.
int FocusWindow(int pid, const std::string& title, int timeoutMs = 60000);
// True once the file exists and is not empty.
bool WaitForFile(const std::string& path, int timeoutMs);
std::string Read(const std::string& path);

// Waits ms milliseconds.
void Pause(int ms);

// The program under test answers on its ready file (VT_READY_FILE, see
// QApp::Run): removed, the file comes back once the program has taken every
// event that reached it and drawn its frame. While a program is watched,
// Keys, ClickIn and Settle wait for that answer instead of for a time (the
// program's process id tells when it ended and will not answer). Reaper
// ends the watch.
void WatchProgram(int pid, const std::string& readyFile);
// Waits until the watched program has taken all input sent so far (or has
// ended); a program that does not answer within timeoutMs (a bound for
// one that hangs) fails the test. Without a watched program it waits
// pauseMs.
void Settle(int pauseMs = 400, int timeoutMs = 60000);
// Settles until nothing moves in the watched program any more (a flight
// that coasts to its stop, say): its answer says "rest". A program that
// still moves after timeoutMs (a bound for one that never stops) fails the
// test.
void SettleToRest(int timeoutMs = 60000);
// Presses the keys (xdotool key names, e.g. "shift+s") one after another,
// then lets the program take them (Settle, pauseMs without a watched
// program). A failing xdotool fails the test.
void Keys(const std::vector<std::string>& keys, int pauseMs = 400);
// Moves the pointer to x, y of the window whose title matches (a regular
// expression) and clicks the left button, then lets the program take it
// (Settle, afterMs without a watched program). The pointer rests 0.3 s
// before the click, as a hand would: two clicks in one place are never a
// double click.
void ClickIn(const char* title, int x, int y, int afterMs = 400);
// Runs xdotool with the arguments, then lets the program take what it
// pressed or moved (Settle). A failing xdotool fails the test.
void Input(const std::vector<std::string>& args);

// Runs a program to its end; its exit code (-1 when it cannot start or does
// not end within the time).
int RunTool(const std::vector<std::string>& argv, int timeoutMs = 20000);

// The X server takes Ctrl+Alt+F11 as "switch to virtual terminal 11" and
// never passes it on. While this lives, the display's keymap gives F11 no
// such level (the rest of the keymap is unchanged); the keymap as it was
// comes back at the end (a display left without clients goes back to its
// default keymap anyway). Make it while the program under test is
// connected.
class PlainF11 {
 public:
  explicit PlainF11(const testkit::TempDir& dir);
  ~PlainF11();
  bool ok = false;

 private:
  std::string display, saved, changed;
};

// The processor time the process has used so far, all its threads, user
// and system (s); -1 when it cannot be read.
double ProcessCpuSeconds(int pid);

// Ends the program when the test leaves early, and the watch of it.
struct Reaper {
  int pid = -1;
  ~Reaper();
};

}  // namespace xdo
