/*
 * Shows progress while the caller does the work: between its own steps the caller updates the bar
 * or text and calls Poll, which runs pending events and reports whether to continue. A click on
 * Cancel, Esc or a nonzero answer from the answer procedure sets the CANCELLED bit in
 * progressFlags.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qevent.h>
#include <tessel/qlabel.h>
#include <tessel/qprogress.h>
#include <tessel/qprogressdialog.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

namespace {
constexpr int kKeyEsc = 27;
}  // namespace

QProgressDialog::QProgressDialog(QWindow* parent, const QRect& r, const char* title, const char* text,
                                 int flags)
    : QDialog(parent, r, title, MOVABLE | MODAL),
      progressFlags(flags & NO_CANCEL),
      cancelButton(nullptr),
      label(nullptr),
      bar(nullptr) {
  const int w = r.wid, h = r.hgt;
  if (!(flags & NO_CANCEL)) {
    cancelButton = new QButton(this, QRect(w / 2 - 50, h - 50, 100, 40), "Cancel");
    cancelButton->SetShortcut(kKeyEsc);
    // Esc also reaches the dialog.
    cancelButton->SetPassKey(true);
  }
  label = new QLabel(this, QRect(10, 38, 0, 0), text ? text : "");
  bar = new QProgress(this, QRect(10, 68, w - 20, 25), nullptr);
}

QProgressDialog::~QProgressDialog() {
  delete cancelButton;
  delete label;
  delete bar;
}

bool QProgressDialog::Create() {
  const bool ok = QDialog::Create();
  if (!app) return ok;
  if (QWindowManager* wm = app->GetWindowManager())
    wm->SetFocus(cancelButton ? static_cast<QWindow*>(cancelButton) : this);
  // No loop runs here, so pending events are handled before the caller starts its work.
  app->ProcessPending();
  return ok;
}

void QProgressDialog::SetProgress(int current, int total) {
  bar->SetProgress(current, total, true);
}

void QProgressDialog::SetText(const char* text) {
  bar->SetText(text);
}

bool QProgressDialog::Poll() {
  QDialogRequest q;
  q.kind = QDialogRequest::PROGRESS;
  q.title = titleBar ? titleBar->GetTitle() : "";
  q.text = label->GetText();
  q.flags = progressFlags;
  int answer = 0;
  // Once cancelled, the procedure is not asked again; an answer of 0 lets the work go on.
  if (!IsCancelled() && Answer(&q, &answer) && answer) progressFlags |= CANCELLED;
  // Runs before the result is read, so a Cancel click still queued counts in this call.
  if (app) app->ProcessPending();
  return !IsCancelled();
}

bool QProgressDialog::EvProcess(QEvent* e) {
  // Testing e->win keeps a click without a window from matching a null cancelButton.
  if (e && ((e->type == QEvent::CLICK && e->win && e->win == cancelButton) ||
            (e->type == QEvent::KEYPRESS && e->n == kKeyEsc))) {
    progressFlags |= CANCELLED;
    return true;
  }
  return QDialog::EvProcess(e);
}
