// The end-to-end tests' working folder and program start: a copy of the
// sample car (the viewer may export beside it) with the shipped
// gripscope.ini, and the real viewer started and focused.
#pragma once

#include <platform/os_process.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/xdo.h"

namespace viewerrun {

inline const std::string kSample = VT_SOURCE_DIR "/data/cars/tyres";
inline const char* const kTitle = "^Vorta's Gripscope";

// In the working folder (call with ASSERT_NO_FATAL_FAILURE).
inline void MakeWorkingFolder() {
  std::filesystem::create_directories("data/cars");
  std::filesystem::copy(kSample, "data/cars/tyres");
  std::filesystem::copy(VT_SOURCE_DIR "/apps/gripscope/gripscope.ini", "gripscope.ini");
}

// Starts the viewer in the working folder and waits until its window has
// the focus and the viewer takes input (it writes dir's ".ready" once its
// main loop runs); xdo's helpers then wait for it to take what they press
// (xdo::WatchProgram); program ends it when the test leaves early.
inline void StartViewer(xdo::Reaper& program, const testkit::TempDir& dir) {
  std::string err;
  setenv("VT_READY_FILE", dir.file(".ready").c_str(), 1);
  program.pid = platform::SpawnProcess({VT_GRIPSCOPE}, &err);
  unsetenv("VT_READY_FILE");
  ASSERT_GT(program.pid, 0) << err;
  ASSERT_EQ(xdo::FocusWindow(program.pid, kTitle), 0);
  ASSERT_TRUE(xdo::WaitForFile(dir.file(".ready"), 60000)) << "the viewer did not become ready";
  // From here on the helpers wait for the viewer to take its input.
  xdo::WatchProgram(program.pid, dir.file(".ready"));
}

}  // namespace viewerrun
