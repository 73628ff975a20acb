#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vsplash.h>
#include <engine/session/vtodcommand.h>
#include <engine/track/vsun.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrack.h>

#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qdebug.h>
#include <tessel/qstringdialog.h>

#include <cstring>
#include <string>

namespace {

QApp::Proc g_previousIdle = nullptr;

// Runs while the numeric dialog is open: the program's own idle work, the
// GUI windows (the dialog among them) over it, then the frame presented.
void TODDialogIdle() {
  if (g_previousIdle) g_previousIdle();
  PaintWindowsOverlay();
  if (app && app->GetBC()) app->GetBC()->Swap();
}

// Puts the program's idle procedure back however the dialog ends.
struct TODIdleSwap {
  TODIdleSwap() {
    g_previousIdle = app->GetIdleProc();
    app->SetIdleProc(TODDialogIdle);
  }
  ~TODIdleSwap() {
    app->SetIdleProc(g_previousIdle);
    g_previousIdle = nullptr;
  }
};

void TODEditorPrint(const char* text) {
  std::string line = text ? text : "";
  if (line.empty() || line.back() != '\n') line += '\n';
  CommandPrintf("%s", line.c_str());
  qdbg("%s", line.c_str());
}

VSun* TODCurrentSun() {
  VTrack* t = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  return t ? t->sun.get() : nullptr;
}

}  // namespace

bool TODNumericPrompt(char* buffer, int size) {
  if (!app || !buffer || size <= 0) return false;
  TODIdleSwap swap;
  return QStringDlg("Numerical input", "Enter Y value", buffer, size) == QStringDialog::RESULT_OK;
}

void CommandEditTOD(const VCommandCall&) {
  VTOD* tod = vmgr ? vmgr->GetTOD() : nullptr;
  if (!tod) return;
  if (tod->GetEditor()) {
    CommandPrintf("TOD editor already active.\n");
    return;
  }
  CommandPrintf("TOD editor started.\n");
  tod->SetSunSource(TODCurrentSun);
  tod->SetNumericPrompt(TODNumericPrompt);
  tod->OpenEditor(TODEditorPrint);
}
