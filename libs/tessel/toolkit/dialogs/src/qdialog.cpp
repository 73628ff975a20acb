/*
 * Gives dialogs their common frame: a title bar, dragging, modality and answers from a procedure
 * in place of a user. The constructor fits the place into the shell and takes the modality, and
 * the destructor hands it back, so nested modal dialogs are chained through prevModal. During a
 * drag the dialog holds the mouse capture, and EvProcess turns pointer positions into moves until
 * a button is released. One procedure, g_answer, serves the whole program; QFileDialog::Execute,
 * for one, asks it through Answer before starting a loop.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qdialog.h>
#include <tessel/qevent.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

namespace {
QDialogAnswerProc g_answer = nullptr;

QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}

const char* KindName(int kind) {
  switch (kind) {
    case QDialogRequest::MESSAGE:
      return "message";
    case QDialogRequest::STRING:
      return "string";
    case QDialogRequest::FILE:
      return "file";
    default:
      return "progress";
  }
}
}  // namespace

// The left and top edges are corrected last, so a dialog larger than the shell keeps its upper
// left corner visible. With a shell 640 wide, x 500 and width 300 give x 340; width 700 gives -60
// and then 0. The size is never changed here.
QRect QDialog::FitInside(const QWindow* parent, const QRect& r) {
  // Only a dialog on a top-level window (the shell): a dialog inside
  // another window keeps the place it was given there.
  if (!parent || parent->GetParent()) return r;
  const int pw = parent->GetWidth(), ph = parent->GetHeight();
  QRect f = r;
  if (pw > 0 && f.x + f.wid > pw) f.x = pw - f.wid;
  if (ph > 0 && f.y + f.hgt > ph) f.y = ph - f.hgt;
  if (f.x < 0) f.x = 0;
  if (f.y < 0) f.y = 0;
  return f;
}

// FitInside runs before the base window exists, so it may use only its arguments.
QDialog::QDialog(QWindow* parent, const QRect& r, const char* title, int flags_)
    : QWindow(parent, FitInside(parent, r).x, FitInside(parent, r).y, r.wid, r.hgt),
      titleBar(nullptr),
      dragX(0),
      dragY(0),
      dialogFlags(flags_),
      prevModal(nullptr),
      dragging(false),
      prevCapture(nullptr),
      moveProc(nullptr),
      moveUser(nullptr) {
  SetFlags(DIALOG);
  SetDialog(this);
  QWindow::Create();
  if (QWindowManager* wm = WM(); wm && (dialogFlags & MODAL)) {
    prevModal = wm->GetModal();
    wm->SetModal(this);
  }
  titleBar = new QTitleBar(this, title, app ? app->GetFont() : nullptr);
}

QDialog::~QDialog() {
  delete titleBar;
  titleBar = nullptr;
  QWindowManager* wm = WM();
  if (!wm) return;
  // The window that had the capture may have been deleted during the drag, hence the Contains
  // test.
  if (dragging && wm->GetCapture() == this) wm->SetCapture(wm->Contains(prevCapture) ? prevCapture : nullptr);
  // Only the dialog that holds the modality hands it back, and only to a
  // window that still exists.
  if ((dialogFlags & MODAL) && wm->GetModal() == this)
    wm->SetModal(wm->Contains(prevModal) ? prevModal : nullptr);
}

int QDialog::Execute() {
  return 0;
}

void QDialog::Paint(QRect*) {
  if (!cv) return;
  if (texture) {
    PaintTexture();
  } else {
    cv->Select();
    cv->SetColor(QCanvas::PX_FACE);
    cv->Rectfill(0, 0, rect.wid, rect.hgt);
  }
  cv->Outline(0, 0, rect.wid, rect.hgt);
}

bool QDialog::EvProcess(QEvent* e) {
  QWindowManager* wm = WM();
  if (!e || !wm) return false;
  if (dragging) {
    if (e->type == QEvent::MOTIONNOTIFY) {
      // The pointer's position in the shell, which does not move while a
      // dialog is dragged: its differences are the screen's.
      const int dx = e->xRoot - dragX, dy = e->yRoot - dragY;
      // Each step counts from the previous pointer position: a press at (200, 100) and a motion to
      // (215, 96) give 15, -4, and the next step starts from (215, 96).
      Move(dx, dy);
      if (moveProc) moveProc(dx, dy, this, moveUser);
      wm->RepositionDialog(this);
      dragX = e->xRoot;
      dragY = e->yRoot;
      return true;
    }
    if (e->type == QEvent::BUTTONRELEASE) {
      dragging = false;
      wm->SetCapture(wm->Contains(prevCapture) ? prevCapture : nullptr);
      prevCapture = nullptr;
      // The end of a drag is reported to moveProc with 0, 0.
      if (moveProc) moveProc(0, 0, this, moveUser);
      wm->RepositionDialog(this);
      return true;
    }
    return false;
  }
  const bool mine = e->win == this || (titleBar && e->win == titleBar);
  if (!mine) return false;
  if (e->type == QEvent::BUTTONPRESS && e->n == 1 && (dialogFlags & MOVABLE)) {
    dragX = e->xRoot;
    dragY = e->yRoot;
    prevCapture = wm->GetCapture();
    wm->SetCapture(this);
    dragging = true;
    return true;
  }
  // prevModal is left alone, so the destructor still returns the modality to the window recorded
  // at construction.
  if (e->type == QEvent::EXPOSE && (dialogFlags & MODAL)) wm->SetModal(this);
  return false;
}

void QDialog::SetAnswerProc(QDialogAnswerProc p) {
  g_answer = p;
}

QDialogAnswerProc QDialog::GetAnswerProc() {
  return g_answer;
}

// result is written only when true is returned, and must not be null. The procedure may also
// change the request, which the caller reads afterwards.
bool QDialog::Answer(QDialogRequest* r, int* result) {
  if (!g_answer || !r) return false;
  *result = g_answer(r);
  return true;
}

// The numbers follow each dialog's own results: 1 is OK for a message but Cancel for a file, and 0
// is Cancel for a string.
int QDialog::BatchAnswer(QDialogRequest* r) {
  int answer = 0;
  switch (r->kind) {
    case QDialogRequest::MESSAGE:
      answer = 1;
      break;
    case QDialogRequest::STRING:
      answer = 0;
      break;
    case QDialogRequest::FILE:
      answer = 1;
      break;
    default:
      answer = 0;
      break;
  }
  qinfo("QDialog: %s '%s': %s -> %d", KindName(r->kind), r->title ? r->title : "", r->text ? r->text : "",
        answer);
  return answer;
}
