// The HUD's data and a manager on a test window, for the display tests that
// paint the race frame: the window opened with the screen scale set for it,
// the graphics globals made and the manager created; and all of it closed
// again.
#pragma once

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// data/fonts and data/images below the current folder linked to the source
// tree's, for the HUD's text and images.
inline void LinkFontsAndImages() {
  std::filesystem::create_directories("data");
  std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
  std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/images", "data/images");
}

// Call under ASSERT_NO_FATAL_FAILURE: the window may fail to open.
inline void OpenManagerWindow(const char* name, const char* title, int w, int h,
                              std::unique_ptr<VManager>* manager) {
  SetScreenScaleWindow(w, h);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp(name, title, w, h));
  marlGetDGlobal();
  *manager = std::make_unique<VManager>(1);
  (*manager)->Create();
}

inline void CloseManagerWindow(std::unique_ptr<VManager>* manager) {
  manager->reset();
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  ResetScreenScale();
}

}  // namespace testsupport
