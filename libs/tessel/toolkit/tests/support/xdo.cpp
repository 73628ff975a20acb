/*
 * Drives a program under test from outside by running xdotool and other tools as child processes
 * with time limits. Keys, ClickIn and Input send their input through Run and then call Settle,
 * which waits for the watched program's answer on its ready file, or just pauses when none is
 * watched. The watched pid and file name are globals set by WatchProgram and cleared by Reaper's
 * destructor, so one program is watched at a time.
 */
#include "support/xdo.h"

#include <platform/os_process.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace xdo {

namespace {

// xdotool's commands that press keys or move the pointer.
bool PressesOrPoints(const std::vector<std::string>& args) {
  // All arguments are compared, not just the first, because xdotool chains commands: ClickIn
  // starts with "search" and clicks at the end. A window title equal to one of these words counts
  // as well.
  static const char* const kInput[] = {
      "key", "keydown", "keyup", "type", "mousemove", "mousedown", "mouseup", "click", "mousemove_relative"};
  for (const std::string& a : args)
    for (const char* word : kInput)
      if (a == word) return true;
  return false;
}

}  // namespace

int Run(const std::vector<std::string>& args, int timeoutMs) {
  // Only the tests listed as pressing keys run on the display kept for
  // them, one at a time; the others run side by side, each on a display of
  // its own (testkit/e2e-display.sh), where nothing may be pressed.
  if (std::getenv("VT_E2E_OWN_DISPLAY") && PressesOrPoints(args)) {
    ADD_FAILURE() << "xdotool " << args.front()
                  << ": this test presses keys or moves the pointer; list it in E2E_INPUT of its vt_tests "
                     "(cmake/VtProject.cmake)";
    return -1;
  }
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string err;
  const int pid = platform::SpawnProcess(argv, &err);
  if (pid < 0) {
    ADD_FAILURE() << "xdotool: " << err;
    return -1;
  }
  int code = -1;
  // Any result but 1 means no exit code to report, so the child is terminated rather than left
  // running into the next test.
  if (platform::WaitProcess(pid, timeoutMs, &code) != 1) {
    platform::TerminateProcess(pid, 500);
    return -1;
  }
  return code;
}

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

int g_watchedPid = -1;
std::string g_readyFile;

// A process that is gone or only waits to be reaped answers nothing more.
bool Ended(int pid) {
  // The name in parentheses may itself hold ")", so the last one is taken; the state letter
  // follows it, Z for a process waiting to be reaped. For a process that is gone the file reads as
  // empty, which also counts as ended.
  const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

}  // namespace

void WatchProgram(int pid, const std::string& readyFile) {
  g_watchedPid = pid;
  g_readyFile = readyFile;
}

void Settle(int pauseMs, int timeoutMs) {
  if (g_watchedPid <= 0) {
    Pause(pauseMs);
    return;
  }
  // xdotool has ended: the X server has taken its input and passed the
  // events on to the program. The question is asked after that.
  std::error_code ec;
  // Removing the file asks the question, so it must come after the input was sent: a file seen
  // later is then a new answer, not the one to an earlier event. The error code keeps a file that
  // is already missing from throwing.
  std::filesystem::remove(g_readyFile, ec);
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (std::filesystem::exists(g_readyFile, ec) || Ended(g_watchedPid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the program did not take its input within " << timeoutMs / 1000 << " s";
}

void SettleToRest(int timeoutMs) {
  if (g_watchedPid <= 0) {
    ADD_FAILURE() << "SettleToRest: no watched program";
    return;
  }
  const auto from = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - from < std::chrono::milliseconds(timeoutMs)) {
    // Each round asks anew, since an earlier answer tells only how things stood then. "rest" must
    // begin a line after the first one. A program that has ended counts as settled and does not
    // fail the test.
    Settle(0, timeoutMs);
    if (Ended(g_watchedPid) || Read(g_readyFile).find("\nrest") != std::string::npos) return;
  }
  ADD_FAILURE() << "the program still moved after " << timeoutMs / 1000 << " s";
}

void Keys(const std::vector<std::string>& keys, int pauseMs) {
  std::vector<std::string> args{"key", "--delay", "150"};
  args.insert(args.end(), keys.begin(), keys.end());
  EXPECT_EQ(Run(args), 0) << "xdotool key " << (keys.empty() ? "" : keys.front());
  Settle(pauseMs);
}

void ClickIn(const char* title, int x, int y, int afterMs) {
  // One xdotool run does the whole chain, so "%1", the first window the search found, still holds
  // for the pointer move.
  EXPECT_EQ(Run({"search", "--name", title, "mousemove", "--window", "%1", std::to_string(x),
                 std::to_string(y), "sleep", "0.3", "click", "1"}),
            0)
      << "click at " << x << ", " << y;
  Settle(afterMs);
}

void Input(const std::vector<std::string>& args) {
  EXPECT_EQ(Run(args), 0) << "xdotool " << (args.empty() ? "" : args.front());
  Settle();
}

int FocusWindow(int pid, const std::string& title, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int code = -1;
  for (;;) {
    // Recomputed each round so that all attempts share one deadline: after 20 s of 60 the next run
    // gets 40 s. When nothing is left, the last exit code is returned, or -1 if no run was made.
    const int left =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count());
    if (left <= 0) return code;
    code = Run(
        {"search", "--sync", "--pid", std::to_string(pid), "--name", title, "windowfocus", "--sync", "%1"},
        left);
    if (code == 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool WaitForFile(const std::string& path, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    std::error_code ec;
    // A size above 0 is asked for because a file can exist before its writer has put anything in
    // it.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int RunTool(const std::vector<std::string>& argv, int timeoutMs) {
  // Unlike Run, a failed start is not reported as a test failure; the caller judges the -1.
  const int pid = platform::SpawnProcess(argv, nullptr);
  if (pid < 0) return -1;
  int code = -1;
  if (platform::WaitProcess(pid, timeoutMs, &code) != 1) {
    platform::TerminateProcess(pid, 500);
    return -1;
  }
  return code;
}

PlainF11::PlainF11(const testkit::TempDir& dir)
    : display(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""),
      saved(dir.file("keymap.xkb")),
      changed(dir.file("keymap-f11.xkb")) {
  // Each early return leaves ok false, and the destructor then does not touch the display's
  // keymap.
  if (display.empty() || RunTool({"xkbcomp", "-xkb", display, saved}) != 0) return;
  std::string map = Read(saved);
  const size_t at = map.find("key <FK11> {");
  const size_t end = at == std::string::npos ? at : map.find("};", at);
  if (end == std::string::npos) return;
  // The + 2 takes in the closing "};" so the whole old definition goes. The new one has a single
  // level, plain F11, whatever modifiers are held.
  map.replace(at, end + 2 - at, "key <FK11> { [ F11 ] };");
  // The temporary stream closes at the end of this statement, so the file is complete before
  // xkbcomp reads it.
  std::ofstream(changed, std::ios::binary) << map;
  ok = RunTool({"xkbcomp", "-w0", changed, display}) == 0;
}

PlainF11::~PlainF11() {
  if (ok) RunTool({"xkbcomp", "-w0", saved, display});
}

double ProcessCpuSeconds(int pid) {
  // /proc/<pid>/stat: after the name in parentheses (which may hold
  // spaces), utime and stime are the 12th and 13th fields, in the kernel's
  // user clock ticks (USER_HZ, 100 a second in Linux's interface).
  const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(stat.substr(close + 1));
  std::string field;
  long long utime = -1, stime = -1;
  // Counting starts behind the parenthesis, with the state letter as field 1. A line that ends
  // early leaves a time at -1, which is answered with -1 below.
  for (int i = 1; i <= 13 && in >> field; i++) {
    if (i == 12) utime = std::atoll(field.c_str());
    if (i == 13) stime = std::atoll(field.c_str());
  }
  constexpr double kTicksPerSecond = 100;
  if (utime < 0 || stime < 0) return -1;
  // For example, 150 user and 50 system ticks give 2.0 s.
  return double(utime + stime) / kTicksPerSecond;
}

Reaper::~Reaper() {
  // A wait of 0 ms only polls, so a program that has already ended is not terminated. The watch is
  // dropped even when pid was never set, and a later Settle goes back to pausing.
  if (pid > 0 && platform::WaitProcess(pid, 0) == 0) platform::TerminateProcess(pid, 500);
  g_watchedPid = -1;
  g_readyFile.clear();
}

}  // namespace xdo
