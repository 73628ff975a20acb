#include "racehostwindow.h"

#include <engine/session/enginehelpers.h>
#include <marl/dglobal.h>
#include <platform/window.h>
#include <tessel/qapp.h>
#include <tessel/qdialog.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <tessel/qxwindow.h>

#include <atomic>
#include <cstdio>
#include <cstring>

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
    // Without a display the window layer still hands out a window, but no
    // OpenGL reaches a driver: every picture would be black.
    if (!platform::GLGetCurrentContext()) {
      std::fprintf(stderr,
                   "racehost: no OpenGL context could be made (no display?); run it under a display or a "
                   "virtual one (./run.sh starts one, or xvfb-run -a -s \"-screen 0 1280x1024x24 +extension "
                   "GLX\")\n");
      return;
    }
    marlGetDGlobal();
  }
  SetScreenScaleWindow(width, height);
  if (headless) {
    answerBefore = QDialog::GetAnswerProc();
    QDialog::SetAnswerProc(AnswerHeadless);
    g_raceNow = 100;
    QTimer::SetClock(RaceNow);
  }
  ok = true;
}

RaceHostWindow::~RaceHostWindow() {
  if (ok && headless) {
    QTimer::SetClock(nullptr);
    QDialog::SetAnswerProc(answerBefore);
  }
  if (own && app) {
    if (ok) DGlobalCleanup();
    delete app;
  }
}

void RaceHostWindow::NextFrame() {
  if (headless) g_raceNow += HEADLESS_FRAME_MS;
}

int RaceHostWindow::AnswerHeadless(QDialogRequest* r) {
  const char* title = r->title ? r->title : "";
  const char* text = r->text ? r->text : "";
  const size_t n = std::strlen(text);
  std::fprintf(stderr, "racehost: [%s] %s%s(headless: no dialog is shown)\n", title, text,
               n && text[n - 1] == '\n' ? "" : " ");
  // A message its OK; a question (OK and Cancel: "exit and show the
  // problems?") its Cancel, so that nothing is opened on a headless run's
  // behalf and the run's own failure ends it; a question for a text or a
  // file its Cancel; a progress dialog goes on.
  if (r->kind == QDialogRequest::MESSAGE) return (r->flags & 1) ? 1 : 2;
  return QDialog::BatchAnswer(r);
}
