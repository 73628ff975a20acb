#include "racehostwindow.h"

#include <engine/session/enginehelpers.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <tessel/qxwindow.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<uint32_t> g_raceNow{0};
uint32_t RaceNow() {
  return g_raceNow.load();
}

}  // namespace

RaceHostWindow::RaceHostWindow(bool headless_, int width, int height)
    : headless(headless_), own(app == nullptr) {
  if (own) {
    auto* a = new QApp("racehost", headless ? "Race host (headless)" : "Race host");
    a->PrefNoBC();
    a->PrefNoStateManager();
    a->SetWindowRect(QRect(-1, -1, width, height));
    a->GetDisplayPrefs().width = width;
    a->GetDisplayPrefs().height = height;
    a->Create();
    if (!a->GetShell() || !a->GetShell()->GetQXWindow() || !a->GetShell()->GetQXWindow()->GetGLContext()) {
      std::fprintf(stderr, "racehost: can't open a window with OpenGL\n");
      return;
    }
    a->GetShell()->GetQXWindow()->GetGLContext()->Select();
    marlGetDGlobal();
  }
  SetScreenScaleWindow(width, height);
  if (headless) {
    g_raceNow = 100;
    QTimer::SetClock(RaceNow);
  }
  ok = true;
}

RaceHostWindow::~RaceHostWindow() {
  if (ok && headless) QTimer::SetClock(nullptr);
  if (own && app) {
    if (ok) DGlobalCleanup();
    delete app;
  }
}

void RaceHostWindow::NextFrame() {
  if (headless) g_raceNow += HEADLESS_FRAME_MS;
}
