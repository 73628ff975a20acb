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
// True once the file exists and is not empty.
bool WaitForFile(const std::string& path, int timeoutMs);
std::string Read(const std::string& path);

// Waits ms milliseconds.
void Pause(int ms);
// Presses the keys (xdotool key names, e.g. "shift+s") one after another,
// then gives the program pauseMs to answer. A failing xdotool fails the test.
void Keys(const std::vector<std::string>& keys, int pauseMs = 400);
// Moves the pointer to x, y of the window whose title matches (a regular
// expression) and clicks the left button, then waits afterMs.
void ClickIn(const char* title, int x, int y, int afterMs = 400);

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

// Ends the program when the test leaves early.
struct Reaper {
  int pid = -1;
  ~Reaper();
};

}  // namespace xdo
