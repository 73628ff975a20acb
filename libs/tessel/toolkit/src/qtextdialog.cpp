#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qevent.h>
#include <tessel/qlabel.h>
#include <tessel/qlanguage.h>
#include <tessel/qshell.h>
#include <tessel/qstate.h>
#include <tessel/qstatemanager.h>
#include <tessel/qtextdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include <platform/window_msgbox.h>

#include <cstdio>

namespace {
constexpr int kKeyEnter = 13, kKeyEnter2 = 300, kKeyEsc = 27;
constexpr const char* kStateName = "textDlg";

// The innermost dialog whose loop runs: its procedure answers.
QTextDialog* g_running = nullptr;

const char* LangText(const char* key, const char* def) {
  QLanguage* l = app ? app->GetLanguage() : nullptr;
  return l ? l->GetString(key, def) : def;
}
}  // namespace

QTextDialog::QTextDialog(QWindow* parent, const QRect& r, const char* title, const char* text_, int flags_)
    : QDialog(parent, r, title, MOVABLE | MODAL),
      okButton(nullptr),
      cancelButton(nullptr),
      label(nullptr),
      textFlags(flags_),
      result(-1),
      text(text_ ? text_ : ""),
      stateName{} {
  const int w = r.wid, h = r.hgt;
  const QRect okRect = (flags_ & OK_ONLY) ? QRect(w / 2 - 50, h - 40, 100, 35) : QRect(12, h - 40, 100, 35);
  okButton = new QButton(this, okRect, LangText("misc.ok", "OK"));
  okButton->SetShortcut(kKeyEnter);
  if (!(flags_ & OK_ONLY)) {
    cancelButton = new QButton(this, QRect(w - 110, h - 40, 100, 35), LangText("misc.cancel", "Cancel"));
    cancelButton->SetShortcut(kKeyEsc);
  }
  label = new QLabel(this, QRect(10, 48, 0, 0), text.cstr());
}

QTextDialog::~QTextDialog() {
  delete okButton;
  delete cancelButton;
  delete label;
}

void QTextDialog::SetButtonTexts(const char* ok, const char* cancel) {
  if (ok) okButton->SetText(ok);
  if (cancelButton && cancel) cancelButton->SetText(cancel);
}

bool QTextDialog::EventProc(QEvent* e) {
  QTextDialog* d = g_running;
  if (!d || !e) return false;
  switch (e->type) {
    case QEvent::CLICK:
      if (e->win && e->win == d->okButton) d->result = RESULT_OK;
      if (e->win && e->win == d->cancelButton) d->result = RESULT_CANCEL;
      break;
    case QEvent::KEYPRESS:
      if (e->n == kKeyEnter || e->n == kKeyEnter2) d->result = RESULT_OK;
      if (e->n == kKeyEsc && !d->cancelButton) d->result = RESULT_OK;
      break;
    case QEvent::CLOSE:
      d->result = RESULT_CANCEL;
      break;
  }
  return false;
}

int QTextDialog::Execute() {
  QDialogRequest q;
  q.kind = QDialogRequest::MESSAGE;
  q.title = titleBar ? titleBar->GetTitle() : "";
  q.text = text.cstr();
  q.flags = textFlags;
  int answer = 0;
  if (Answer(&q, &answer)) {
    result = answer == RESULT_OK ? RESULT_OK : RESULT_CANCEL;
    return result;
  }
  if (!app) return result = RESULT_CANCEL;

  QTextDialog* outer = g_running;
  g_running = this;
  QStateManager* sm = app->GetStateManager();
  QState* state = nullptr;
  QState* before = nullptr;
  QApp::EventProc oldProc = nullptr;
  if (sm) {
    // One name per open dialog: a dialog opened inside another must not
    // take the outer one's name (names are unique among states).
    std::snprintf(stateName, sizeof stateName, "%s", kStateName);
    for (int i = 2; sm->FindState(stateName); i++)
      std::snprintf(stateName, sizeof stateName, "%s%d", kStateName, i);
    before = sm->GetCurrentState();
    state = new QState(stateName, EventProc);
    sm->GotoState(state, true);
  } else {
    oldProc = app->GetEventProc();
    app->SetEventProc(EventProc);
  }
  if (QWindowManager* wm = app->GetWindowManager()) wm->SetFocus(okButton);
  result = -1;
  while (result == -1) app->Step();
  if (sm) {
    sm->GotoState(before, true);
    delete state;
  } else {
    app->SetEventProc(oldProc);
  }
  g_running = outer;
  return result;
}

int QMessageDlg(const char* title, const char* text, int flags, const QRect* r) {
  QWindow* shell = app ? app->GetShell() : nullptr;
  const QRect rect = r ? *r : QRect(100, 150, 300, 140);
  if (!shell) {
    // No window to show it in: ask through the answer procedure, else the
    // system's box.
    QDialogRequest q;
    q.kind = QDialogRequest::MESSAGE;
    q.title = title ? title : "";
    q.text = text ? text : "";
    q.flags = flags;
    int answer = 0;
    if (QDialog::Answer(&q, &answer)) return answer == QTextDialog::RESULT_OK ? 1 : 2;
    return QMessageBoxWin32(title, text, flags) ? 2 : 1;
  }
  QTextDialog* d = new QTextDialog(shell, rect, title, text, flags);
  const int result = d->Execute();
  delete d;
  return result;
}

bool QMessageBoxWin32(const char* caption, const char* text, int flags) {
  QDialogRequest q;
  q.kind = QDialogRequest::MESSAGE;
  q.title = caption ? caption : "";
  q.text = text ? text : "";
  q.flags = flags & 1;
  int answer = 0;
  if (QDialog::Answer(&q, &answer)) return answer != QTextDialog::RESULT_OK;
  return !platform::MessageBoxShow(caption, text,
                                   (flags & 1) ? platform::MESSAGEBOX_OK : platform::MESSAGEBOX_OKCANCEL);
}
