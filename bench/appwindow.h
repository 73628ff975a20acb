// The application's window and GL context for benchmarks that paint the way
// the programs do (textures record the context they are bound in): made
// once per process, selected, with the GL entry points read again.
#pragma once

#include <marl/dgl.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <cstdlib>
#include <string>

namespace bench {

// True with the context current; otherwise false and why in *error.
inline bool OpenAppWindow(const char* name, const char* title, int width, int height, std::string* error) {
  if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) {
    *error = "no display (run under xvfb-run)";
    return false;
  }
  if (!app) {
    new QApp(name, title);
    app->SetWindowRect(QRect(0, 0, width, height));
    app->PrefNoBC();
    app->Create();
  }
  QGLContext* ctx = app->GetShell() && app->GetShell()->GetQXWindow()
                        ? app->GetShell()->GetQXWindow()->GetGLContext()
                        : nullptr;
  if (!ctx) {
    *error = "no GL context";
    return false;
  }
  ctx->Select();
  DGL::Reset();
  return true;
}

}  // namespace bench
