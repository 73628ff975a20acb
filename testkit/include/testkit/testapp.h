// The application window of display tests that paint the way the programs
// do: the graphics library's globals started afresh, an application of the
// given size with its GL context current, and the GL errors the window's
// creation left cleared. The graphics library's clean-up stays with the test
// (it is not handed to the application's clean-up list). The test run
// provides a display; without one the test fails. Header only: the tests
// link the toolkit and the graphics library anyway.
#pragma once

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testkit {

inline bool KeepCleanup(void (*)()) {
  return true;
}

// Call with ASSERT_NO_FATAL_FAILURE.
inline void OpenTestApp(const char* name, const char* title, int width, int height) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
  ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
  DGlobalCleanup();
  marlSetCleanupRegistrar(KeepCleanup);
  new QApp(name, title);
  app->SetWindowRect(QRect(0, 0, width, height));
  app->PrefNoBC();
  app->Create();
  app->GetShell()->GetQXWindow()->GetGLContext()->Select();
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The back buffer of the current context, w x h RGBA pixels from the
// bottom row up (OpenGL's y), once what was drawn is finished.
inline void ReadBackBuffer(int w, int h, std::vector<uint8_t>* pixels) {
  glFinish();
  pixels->assign(size_t(w) * size_t(h) * 4, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
}

}  // namespace testkit
