/*
 * Builds a drop-down choice from three child windows: a read-only edit for the current text, an
 * arrow button and a list that stays hidden until needed. A click of the button enters RunPopup,
 * which places and raises the list and then steps the application in a nested loop. During that
 * loop PopupFilter is the application's event procedure; being static, it finds its combo through
 * g_popup and ends the loop by setting popupDone. The choice itself lives in the list, and the
 * edit holds a copy of its text.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcombo.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qlistbox.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include <vector>

namespace {
constexpr int kEditFlags = 0x38;  // read-only (locked and marked), Enter handled

// The combo whose pop-up is open (one at a time: the pop-up holds the
// frame's loop).
QCombo* g_popup = nullptr;

QWindowManager* WM() {
  return app ? app->GetWindowManager() : nullptr;
}
}  // namespace

QCombo::QCombo(QWindow* parent, const QRect& r, int maxLength, int flags)
    : QWindow(parent, r.x, r.y, r.wid, r.hgt),
      edit(nullptr),
      button(nullptr),
      list(nullptr),
      popupOpen(false),
      popupDone(false) {
  Create();
  edit = new QEdit(this, QRect(0, 0, r.wid - BUTTON_WIDTH, r.hgt), maxLength, nullptr, kEditFlags);
  // A single-line edit sets its own height from the font, so the button and the list are placed by
  // the edit's real height, not by r.hgt.
  const int eh = edit->GetHeight();
  button = new QButton(this, QRect(r.wid - BUTTON_WIDTH, 0, BUTTON_WIDTH, eh), "$DOWN");
  button->ShadowOff();
  button->ClearTabOrder();
  list = new QListBox(this, QRect(0, eh, r.wid, LIST_HEIGHT), (flags & AUTOSIZE) ? QListBox::AUTOSIZE : 0);
  list->Hide();
  edit->SetCompoundOwner(this);
  button->SetCompoundOwner(this);
  list->SetCompoundOwner(this);
}

QCombo::~QCombo() {
  // PopupFilter must not reach a destroyed combo through the global.
  if (g_popup == this) g_popup = nullptr;
  delete list;
  delete button;
  delete edit;
}

void QCombo::Add(const char* text) {
  list->AddItem(text ? text : "");
}

void QCombo::Empty() {
  list->Empty();
  edit->SetText("");
}

void QCombo::Sort() {
  list->Sort();
}

void QCombo::CopySelection() {
  const int i = list->GetSelection();
  if (i >= 0) edit->SetText(list->GetItemText(i));
}

void QCombo::Select(int index) {
  // An index out of range leaves both the selection and the shown text alone.
  if (index < 0 || index >= list->GetItemCount()) return;
  list->Select(index);
  edit->SetText(list->GetItemText(index));
}

bool QCombo::SelectByValue(int value) {
  const int i = list->FindItemByValue(value);
  if (i < 0) return false;
  Select(i);
  return true;
}

bool QCombo::SelectByText(const char* text) {
  if (!list->SelectByText(text)) return false;
  CopySelection();
  return true;
}

int QCombo::GetSelection() const {
  return list->GetSelection();
}

const char* QCombo::GetText() const {
  return edit->GetText();
}

void QCombo::SetText(const char* text) {
  edit->SetText(text);
}

void QCombo::SetRows(int n) {
  list->SetRows(n);
}

void QCombo::Hide() {
  QWindow::Hide();
  edit->Hide();
  button->Hide();
  list->Hide();
}

// The list stays hidden here, as only RunPopup opens it.
void QCombo::Show() {
  QWindow::Show();
  edit->Show();
  button->Show();
}

bool QCombo::IsPopupWindow(const QWindow* w) const {
  return w && (w == this || w == edit || w == button || w == list || w->IsDescendantOf(list));
}

// Returns true in every case; its result for the pop-up is popupDone. Focus leaving a part of the
// combo, a click of the button or a press outside closes the list without taking over the
// selection. Only a click of the list copies it.
bool QCombo::PopupFilter(QEvent* e) {
  QCombo* c = g_popup;
  if (!c || !e) return true;
  if (c->IsPopupWindow(e->win)) {
    if (e->type == QEvent::FOCUSOUT) {
      c->popupDone = true;
    } else if (e->type == QEvent::CLICK && e->win == c->list) {
      c->CopySelection();
      QEvent click;
      click.type = QEvent::CLICK;
      click.win = c->edit;
      if (QWindowManager* wm = WM()) wm->PostEvent(&click);
      c->popupDone = true;
    } else if (e->type == QEvent::CLICK && e->win == c->button) {
      c->popupDone = true;
    }
  } else if (e->type == QEvent::BUTTONPRESS) {
    c->popupDone = true;
  }
  return true;
}

void QCombo::RunPopup() {
  QWindowManager* wm = WM();
  QWindow* shell = app ? app->GetShell() : nullptr;
  if (!wm || !shell) return;
  const int eh = edit->GetHeight();
  // Below the field; above it, or fewer rows, when it would reach below the
  // shell.
  list->SetPos(0, eh, false);
  // With a shell 600 high, a field at y 560 of height 20 and a list of 100, the list would end at
  // 680; 560 - 100 is above 0, so it goes above the field. If neither side has room, one row is
  // dropped per pass, down to a single row, which also ends the loop.
  while (list->GetY() + list->GetHeight() > shell->GetHeight()) {
    if (edit->GetY() - list->GetHeight() > 0) {
      list->SetPos(0, -list->GetHeight(), false);
      break;
    }
    if (list->GetRows() < 2) break;
    list->SetRows(list->GetRows() - 1);
  }
  wm->RepositionChildren(list);
  list->Show();
  list->Invalidate();
  // On top: the combo, the list, the field, the button, then the list's
  // scroll bar and its parts.
  std::vector<QWindow*> raise = {this, list, edit, button};
  // Direct children have depth 1. Going by depth raises each parent before its children, so the
  // children end up on top.
  for (int depth = 1; depth <= 3; depth++) {
    for (int i = wm->GetCount() - 1; i >= 0; i--) {
      QWindow* w = wm->GetWindow(i);
      int d = 0;
      for (QWindow* p = w; p && p != list; p = p->GetParent()) d++;
      if (w && w != list && w->IsDescendantOf(list) && d == depth) raise.push_back(w);
    }
  }
  for (QWindow* w : raise) {
    wm->Raise(w);
    if (w != this && w->IsDescendantOf(list)) w->Invalidate();
  }

  // The previous pop-up and event procedure are kept and put back after the loop, so one pop-up
  // can run inside another.
  QCombo* outer = g_popup;
  g_popup = this;
  popupOpen = true;
  popupDone = false;
  const QApp::EventProc old = app->GetEventProc();
  app->SetEventProc(PopupFilter);
  while (!popupDone) app->Step();
  app->SetEventProc(old);
  popupOpen = false;
  g_popup = outer;
  list->Hide();
  if (QWindow* p = GetParent()) {
    // In the parent's coordinates (the shell's children are placed in its
    // client area already).
    const int px = p == shell ? 0 : p->GetX(), py = p == shell ? 0 : p->GetY();
    QRect area(list->GetX() - px, list->GetY() - py, list->GetWidth(), list->GetHeight());
    p->Invalidate(&area);
  }
}

bool QCombo::EvProcess(QEvent* e) {
  if (!e || e->type != QEvent::CLICK || e->win != button) return false;
  // A second click of the button while the list is open closes it instead of starting another
  // loop.
  if (popupOpen) return PopupFilter(e);
  RunPopup();
  // The parent sees a click of the combo once the pop-up has closed.
  e->win = this;
  return QWindow::EvProcess(e);
}
