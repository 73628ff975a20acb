// A small program on the application frame that the end-to-end test drives
// through the display: it asks for a file to export to (QFileDlg, with the
// overwrite question) and then shows a message. While a dialog is open it
// writes where the dialog and its buttons are to "stage.txt" (a new stage
// number whenever the modal dialog changes), so that the test knows what to
// press. At the end it writes what came back to "dialogdemo.txt" and ends
// with 0 when that is what the test was to produce, 3 otherwise.
//
// The working folder holds "demo.ini" and "out/old.txt" (the test makes
// them).
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qdialog.h>
#include <tessel/qfiledialog.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string g_lastStage;
int g_stage = 0;
QRect g_lastDialogRect;
bool g_shotQueued = false;

std::string Centre(const QWindow* w) {
  if (!w) return "-";
  const QRect& r = w->GetRect();
  return std::to_string(r.x + r.wid / 2) + "," + std::to_string(r.y + r.hgt / 2);
}

// What the open dialog is: its kind and where its buttons and title bar
// are.
std::string Describe(QDialog* d) {
  std::string kind = "none", ok = "-", cancel = "-";
  if (auto* f = dynamic_cast<QFileDialog*>(d)) {
    kind = "file";
    ok = Centre(f->GetOpenButton());
    cancel = Centre(f->GetCancelButton());
  } else if (auto* t = dynamic_cast<QTextDialog*>(d)) {
    kind = t->GetCancelButton() ? "question" : "message";
    ok = Centre(t->GetOKButton());
    cancel = Centre(t->GetCancelButton());
  }
  return "kind=" + kind + "\nok=" + ok + "\ncancel=" + cancel +
         "\ntitle=" + Centre(d ? d->GetTitleBar() : nullptr) + "\n";
}

void WriteStage(const std::string& what) {
  const std::string s = "stage=" + std::to_string(g_stage) + "\n" + what;
  // Whole or not at all: the test reads it while it changes.
  QWriteFile("stage.tmp", s.data(), int(s.size()));
  std::rename("stage.tmp", "stage.txt");
}

void Frame() {
  QSleep(10);
  app->GetShell()->Paint(nullptr);
  app->GetWindowManager()->PaintAll();
  QWindow* modal = app->GetWindowManager()->GetModal();
  if (modal) g_lastDialogRect = modal->GetRect();
  // A new dialog may take the place (and the address) of the one before:
  // what it is tells them apart.
  const std::string what = Describe(dynamic_cast<QDialog*>(modal));
  if (what != g_lastStage) {
    g_lastStage = what;
    g_stage++;
    WriteStage(what);
  }
  // A picture of the message once it is drawn (once: dragged, it is a new
  // stage).
  auto* t = dynamic_cast<QTextDialog*>(modal);
  if (t && !t->GetCancelButton() && !g_shotQueued) {
    app->QueueScreenshot(app->GetShell(), "message.tga");
    g_shotQueued = true;
  }
}
}  // namespace

int main() {
  QApp* a = new QApp("dialogdemo", "Dialog demo");
  a->SetWindowRect(QRect(0, 0, 800, 700));
  a->PrefNoBC();
  a->Create();
  a->SetIdleProc(Frame);
  qstring before;
  QGetCurrentDir(before);

  QInfo* ini = new QInfo("demo.ini");
  char path[260] = "";
  const bool chosen = QFileDlg("Export table", ini, "table", path);
  qstring after;
  QGetCurrentDir(after);
  const int answer = QMessageDlg("Dialog demo", "The table is saved.", 1);
  const QRect moved = g_lastDialogRect;

  qstring dir, file;
  ini->GetString("qfiledlg.table.dir", dir, "");
  ini->GetString("qfiledlg.table.file", file, "");
  std::string r = std::string("chosen=") + (chosen ? "yes" : "no") + "\npath=" + path +
                  "\ndir=" + dir.cstr() + "\nfile=" + file.cstr() +
                  "\nsame_folder=" + (before == after ? "yes" : "no") +
                  "\nmessage=" + std::to_string(answer) + "\nmessage_at=" + std::to_string(moved.x) + "," +
                  std::to_string(moved.y) + "\n";
  QWriteFile("dialogdemo.txt", r.data(), int(r.size()));
  const std::string expected = std::string(before.cstr()) + "/out/old.txt";
  const bool ok = chosen && expected == path && answer == 1 && before == after;
  delete ini;
  a->Exit(ok ? 0 : 3);
}
