/*
 * Runs scripted steps, one for each idle call of the application. The constructor stores the
 * script in g_script, through which the static Idle finds it, so only the newest script is served.
 */
#include "support/dialogscript.h"

#include <tessel/qapp.h>
#include <tessel/qdialog.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qwindowmanager.h>

#include <gtest/gtest.h>

namespace dlgfix {
namespace {
Script* g_script = nullptr;
}  // namespace

Script::Script() {
  g_script = this;
  if (app) app->SetIdleProc(Idle);
}

Script::~Script() {
  if (g_script == this) g_script = nullptr;
  if (app) app->SetIdleProc(nullptr);
}

Script& Script::Then(Step s) {
  steps.push_back(std::move(s));
  return *this;
}

Script& Script::Wait(int n) {
  for (int i = 0; i < n; i++) steps.push_back([] {});
  return *this;
}

void Script::Idle() {
  Script* s = g_script;
  if (!s) return;
  s->frames++;
  if (s->next < s->steps.size()) {
    // next moves on before the step runs, so a step that itself causes an idle call gets the
    // following step and not itself again.
    s->steps[s->next++]();
    return;
  }
  // Out of steps with a dialog still open: end it rather than hang.
  QDialog* d = Modal();
  ADD_FAILURE() << "the dialog script ran out while a dialog waited";
  QEvent e;
  e.type = QEvent::CLOSE;
  e.win = d;
  QEventPush(e);
  if (s->frames > 10000) std::abort();
}

QDialog* Modal() {
  QWindowManager* wm = app ? app->GetWindowManager() : nullptr;
  // A modal window that is not a QDialog also gives null.
  return wm ? dynamic_cast<QDialog*>(wm->GetModal()) : nullptr;
}

}  // namespace dlgfix
