// What the fuzz targets of readers that upload what they read share: a
// small window whose OpenGL context stays current for the whole run, so that
// sizes taken from a file reach the driver as they would in the programs.
// Without a display (DISPLAY unset or unusable) there is no window and the
// graphics library's calls reach its do-nothing stubs.
#pragma once

#include <marl/dglobal.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <cstdlib>

namespace fuzz {

// True when a GL context is current; made on the first call only.
inline bool OpenGLWindow() {
  static const bool open = [] {
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) return false;
    // Kept for the whole run: the context must outlive every texture.
    QXWindow* w = new QXWindow(nullptr, 0, 0, 64, 64);
    w->Create();
    if (!w->GetGLContext()) return false;
    w->GetGLContext()->Select(w);
    return platform::GLGetCurrentContext() != nullptr;
  }();
  return open;
}

// The window when a display is there, and the graphics global; once.
inline void OpenGraphics() {
  static const bool done = [] {
    OpenGLWindow();
    marlGetDGlobal();
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
