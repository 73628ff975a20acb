// The end-to-end tests' working folder and program start: a copy of the
// sample track (the editor may save it) with the rest of data/ linked, the
// shipped kerbwright.ini, and the real editor started and focused.
#pragma once

#include <platform/os_process.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/xdo.h"

namespace editorrun {

inline const std::string kData = VT_SOURCE_DIR "/data";
inline const std::string kSample = kData + "/tracks/ringwood";
inline const char* const kTitle = "^Kerbwright";

// In the working folder (call with ASSERT_NO_FATAL_FAILURE).
inline void MakeWorkingFolder() {
  namespace fs = std::filesystem;
  fs::create_directories("data/tracks");
  fs::copy(kSample, "data/tracks/ringwood");
  for (const char* linked : {"fonts", "locale", "renderer", "cars"})
    if (fs::exists(kData + "/" + linked))
      fs::create_directory_symlink(kData + "/" + linked, fs::path("data") / linked);
  fs::copy(VT_SOURCE_DIR "/apps/kerbwright/kerbwright.ini", "kerbwright.ini");
}

// Starts the editor in the working folder and waits until its window has
// the focus and the editor is ready for input (its main loop runs: the
// track of settings.auto_load is loaded); xdo's helpers then wait for it to
// take what they press (xdo::WatchProgram); program ends it when the test
// leaves early.
inline void StartEditor(xdo::Reaper& program) {
  const std::string ready = (std::filesystem::current_path() / ".ready").string();
  std::filesystem::remove(ready);
  setenv("VT_READY_FILE", ready.c_str(), 1);
  std::string err;
  program.pid = platform::SpawnProcess({VT_KERBWRIGHT}, &err);
  unsetenv("VT_READY_FILE");
  ASSERT_GT(program.pid, 0) << err;
  ASSERT_EQ(xdo::FocusWindow(program.pid, kTitle), 0);
  ASSERT_TRUE(xdo::WaitForFile(ready, 60000)) << "the editor did not become ready";
  // From here on the helpers wait for the editor to take its input.
  xdo::WatchProgram(program.pid, ready);
}

// Draws the pick line in the view as a user does: the pointer to the first
// point, Shift and the left button down, through the other points, the
// button and Shift up; the editor takes each step before the next comes.
inline void DragPickLine(const std::vector<std::pair<int, int>>& points) {
  auto moveTo = [](const std::pair<int, int>& p) {
    xdo::Input({"search", "--name", kTitle, "mousemove", "--window", "%1", std::to_string(p.first),
                std::to_string(p.second)});
  };
  moveTo(points.front());
  xdo::Input({"keydown", "shift"});
  xdo::Input({"mousedown", "1"});
  for (size_t i = 1; i < points.size(); i++) moveTo(points[i]);
  xdo::Input({"mouseup", "1"});
  xdo::Input({"keyup", "shift"});
}

// Ends the editor with Shift+Q and waits for it (20 s, then it is
// terminated); the exit code into *code (call with ASSERT_NO_FATAL_FAILURE).
inline void QuitEditor(xdo::Reaper& program, int* code) {
  xdo::Keys({"shift+q"});
  const int ended = platform::WaitProcess(program.pid, 20000, code);
  if (ended != 1) platform::TerminateProcess(program.pid, 500);
  ASSERT_EQ(ended, 1) << "the editor did not end on Shift+Q";
  program.pid = -1;
}

}  // namespace editorrun
