/*
 * Keeps a row of tab buttons above a page area and shows the pages of the current tab. The tabs
 * fill the first count slots of a table of MAX_TABS, and current is an index into it, or -1
 * without tabs. Adding, removing and moving shift the slots, correct current to match and finish
 * in Layout, which places the buttons. A click on a button reaches EvProcess, which selects the
 * tab, with changeProc told on the way, and then posts the click again as the control's own. Pages
 * are shown and hidden here but not deleted.
 */
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcolor.h>
#include <tessel/qevent.h>
#include <tessel/qgroup.h>
#include <tessel/qtabcontrol.h>
#include <tessel/qwindowmanager.h>

#include <cstddef>
#include <utility>

QTabControl::QTabControl(QWindow* parent, const QRect& r)
    : QWindow(parent, r.x, r.y, r.wid, r.hgt),
      current(-1),
      controlFlags(0),
      count(0),
      blinkTimer(nullptr),
      changeProc(nullptr),
      tabs(MAX_TABS),
      pageArea(nullptr),
      tabWidth(50),
      tabHeight(30),
      own(0, 0, r.wid, r.hgt) {
  // Without a parent there is nothing to draw in: no page area either.
  if (!parent) return;
  Create();
  // The area starts one pixel above the lower edge of the tabs, so the two overlap.
  pageArea = new QGroup(this, QRect(0, tabHeight - 1, r.wid, r.hgt - tabHeight), "");
  pageArea->SetCompoundOwner(this);
  pageArea->Hide();
  // USABLE is set for a control with a parent and a rectangle that is not all zeros. Without it
  // AddTab refuses and Paint draws nothing.
  if (!(r.x == 0 && r.y == 0 && r.wid == 0 && r.hgt == 0)) controlFlags |= USABLE;
}

QTabControl::~QTabControl() {
  for (int i = 0; i < count; i++) {
    delete tabs[size_t(i)].button;
    tabs[size_t(i)].button = nullptr;
  }
  delete pageArea;
  pageArea = nullptr;
  delete blinkTimer;
  blinkTimer = nullptr;
}

QButton* QTabControl::CreateTabButton(const QRect& r, const char* text) {
  return new QButton(this, r, text);
}

void QTabControl::ShowPages(int index, bool show) {
  // An invalid index is ignored, so callers can pass current while it is -1.
  if (!Valid(index)) return;
  for (QWindow* w : tabs[size_t(index)].pages) {
    if (show)
      w->Show();
    else
      w->Hide();
  }
}

// Inserts at d.position, or at the end for -1, and returns false when the table is full, the
// control is not usable or the position lies outside 0 to count. The first tab is selected at
// once, so changeProc then hears of a change from -1 to 0.
bool QTabControl::AddTab(const TabDesc& d) {
  if (count >= MAX_TABS || !(controlFlags & USABLE)) return false;
  const int pos = d.position == -1 ? count : d.position;
  // The rectangle is provisional; Layout gives the button its real size and place.
  QButton* b = CreateTabButton(QRect(100, 100, 255, 255), d.text);
  if (pos < 0 || pos > count) {
    delete b;
    return false;
  }
  b->SetSelectedColor(QColor(100, 100, 255, 255));
  b->ShadowOff();
  b->SetCompoundOwner(this);
  b->SetUserValue(d.tag);
  // Runs from the end so that no slot is overwritten before it has been moved: with three tabs and
  // pos 1, slot 2 goes to 3, then 1 to 2.
  for (int i = count; i > pos; i--) tabs[size_t(i)] = std::move(tabs[size_t(i - 1)]);
  Tab& t = tabs[size_t(pos)];
  t = Tab();
  t.button = b;
  t.id = d.id;
  count++;
  // A tab inserted at or before the current one pushes it up by one. With no tabs current is -1
  // and stays so.
  if (current >= pos) current++;
  if (count == 1)
    SelectTab(0);
  else
    Layout();
  if (pageArea) pageArea->Show();
  return true;
}

bool QTabControl::RemoveTab(int index) {
  if (!Valid(index)) return false;
  // Taken out of the table first, because its page list is still needed after the slots have
  // closed up.
  Tab removed = std::move(tabs[size_t(index)]);
  delete removed.button;
  for (int i = index; i < count - 1; i++) tabs[size_t(i)] = std::move(tabs[size_t(i + 1)]);
  tabs[size_t(count - 1)] = Tab();
  count--;
  if (index == current) {
    for (QWindow* w : removed.pages) w->Hide();
    if (count > 0) {
      Tab& first = tabs[0];
      first.flashing = 0;
      first.button->Deselect();
      ShowPages(0, true);
      const int old = current;
      // The old index is in the numbering before the removal: taking out current tab 2 of three
      // reports 2 and 0. As in SelectTab, current still has its old value during the call.
      if (changeProc) changeProc(old, 0, this);
      current = 0;
    } else {
      // No tab is left to be current.
      current = -1;
    }
  } else if (index < current) {
    // The same tab stays current one place lower. Going through SelectTab also tells changeProc:
    // removing tab 0 while 2 is current reports 2 and 1.
    SelectTab(current - 1);
  }
  Layout();
  return true;
}

// The index to is the tab's place after the move. Moving 0 to 2 in A B C D first closes the gap to
// B C D, then opens slot 2 and gives B C A D. If C was current, its index drops from 2 to 1.
// changeProc is not called.
bool QTabControl::MoveTab(int from, int to) {
  if (!Valid(from) || to < 0 || to >= count) return false;
  Tab t = std::move(tabs[size_t(from)]);
  for (int i = from; i < count - 1; i++) tabs[size_t(i)] = std::move(tabs[size_t(i + 1)]);
  const bool wasCurrent = from == current;
  if (!wasCurrent && from < current) current--;
  for (int i = count - 1; i > to; i--) tabs[size_t(i)] = std::move(tabs[size_t(i - 1)]);
  tabs[size_t(to)] = std::move(t);
  if (wasCurrent) {
    // The current tab stays current at its new place (its pages are the
    // ones shown).
    current = to;
  } else if (current >= to) {
    current++;
  }
  Layout();
  return true;
}

// A negative index selects the first tab. One past the end selects nothing and returns count - 1,
// which is -1 without tabs.
int QTabControl::SelectTab(int index) {
  if (index < 0) index = 0;
  if (index >= count) return count - 1;
  Tab& t = tabs[size_t(index)];
  t.flashing = 0;
  // Flashing may have left the button in its selected look, so it is reset along with the flag.
  t.button->Deselect();
  ShowPages(index, true);
  if (current != index) ShowPages(current, false);
  const int old = current;
  if (changeProc) changeProc(old, index, this);
  // Has to be set before Layout, which sizes the current button differently and, through Show,
  // shows the pages of current.
  current = index;
  Layout();
  return index;
}

void QTabControl::AddPage(int tab, QWindow* w) {
  if (!Valid(tab) || !w) return;
  tabs[size_t(tab)].pages.push_back(w);
  if (tab == current)
    w->Show();
  else
    w->Hide();
}

int QTabControl::GetPageCount(int tab) const {
  return Valid(tab) ? int(tabs[size_t(tab)].pages.size()) : 0;
}

void QTabControl::FlashTab(int index) {
  if (!Valid(index)) return;
  tabs[size_t(index)].flashing = 1;
  // One timer serves all flashing tabs. It is made at the first flash and kept until the control
  // is destroyed; a tab stops flashing when it is selected.
  if (!blinkTimer) {
    blinkTimer = new QTimer();
    blinkTimer->Start();
  }
}

bool QTabControl::IsFlashing(int index) const {
  return Valid(index) && tabs[size_t(index)].flashing != 0;
}

void QTabControl::SetTabSize(int width, int height) {
  if (width) tabWidth = width;
  if (height) tabHeight = height;
  Layout();
}

int QTabControl::FindTab(int id) const {
  for (int i = 0; i < count; i++)
    if (tabs[size_t(i)].id == id) return i;
  return -1;
}

int QTabControl::GetTabId(int index) const {
  return Valid(index) ? tabs[size_t(index)].id : -1;
}

void QTabControl::SetTabId(int index, int id) {
  if (Valid(index)) tabs[size_t(index)].id = id;
}

int QTabControl::FindTabByTag(int tag) const {
  for (int i = 0; i < count; i++)
    if (tabs[size_t(i)].button->GetUserValue() == tag) return i;
  return -1;
}

int QTabControl::GetTabTag(int index) const {
  // The tag is stored as the button's user value. A 0 can be a real tag or an invalid index.
  return Valid(index) ? tabs[size_t(index)].button->GetUserValue() : 0;
}

void QTabControl::SetTabTag(int index, int tag) {
  if (Valid(index)) tabs[size_t(index)].button->SetUserValue(tag);
}

QButton* QTabControl::GetTabButton(int index) const {
  return Valid(index) ? tabs[size_t(index)].button : nullptr;
}

const char* QTabControl::GetTabText(int index) const {
  return Valid(index) ? tabs[size_t(index)].button->GetText() : "";
}

void QTabControl::SetTabText(int index, const char* text) {
  if (Valid(index)) tabs[size_t(index)].button->SetText(text);
}

QRect QTabControl::GetPageRect() const {
  if (!pageArea) return QRect(0, 0, 0, 0);
  return QRect(0, tabHeight, pageArea->GetWidth(), pageArea->GetHeight());
}

// Places everything from rect, the tab size and current, so it has to run after a change to any of
// them. It also changes visibility: a control with tabs is shown, an empty one hidden.
void QTabControl::Layout() {
  const int w = rect.wid, h = rect.hgt, t = tabHeight;
  own = QRect(0, 0, w, h);
  if (pageArea) {
    pageArea->SetPos(0, t - 1);
    pageArea->SetSize(w, h - t);
  }
  if (count > 0)
    Show();
  else
    Hide();
  int f = tabWidth;
  // Tabs that would fill or exceed the width share it equally: 8 tabs of 50 in 300 become 37 wide,
  // with 4 pixels left over.
  if ((controlFlags & FIT_WIDTH) && count > 0 && count * f >= w) f = w / count;
  int s = 0;
  for (int i = 0; i < count; i++) {
    QButton* b = tabs[size_t(i)].button;
    b->SetMultiLine((controlFlags & MULTI_LINE) != 0);
    // From the right, tabs of 50 in a width of 300 start at 250, 200 and so on, so tab 0 is the
    // rightmost.
    const int x = (controlFlags & FROM_RIGHT) ? w - s - f : s;
    if (i == current) {
      b->SetFilled(true);
      // The current tab stands out 3 pixels at the top; being 3 taller, it ends at the same lower
      // edge as the others.
      b->SetSize(f, t + 3);
      b->SetPos(x, -3);
    } else {
      b->SetFilled(false);
      b->SetSize(f, t);
      b->SetPos(x, 0);
    }
    s += f;
  }
}

void QTabControl::Paint(QRect*) {
  if (!(controlFlags & USABLE) || !IsVisible()) return;
  if (pageArea) pageArea->Paint(nullptr);
  if (!blinkTimer) return;
  if (blinkTimer->GetMilliSeconds() > BLINK_PERIOD) blinkTimer->Restart();
  const int into = blinkTimer->GetMilliSeconds();
  // The first half of the period shows the normal look, the second the selected one. The frame
  // requested below falls on the next change between them.
  const bool blue = into > BLINK_PERIOD / 2;
  for (int i = 0; i < count; i++) {
    Tab& t = tabs[size_t(i)];
    if (!t.flashing) continue;
    // A resting program draws again when the tab turns.
    if (app) app->RequestFrame(blue ? BLINK_PERIOD - into : BLINK_PERIOD / 2 - into);
    if (blue)
      t.button->Select();
    else
      t.button->Deselect();
  }
}

bool QTabControl::EvProcess(QEvent* e) {
  if (e->type != QEvent::CLICK) return false;
  for (int i = 0; i < count; i++) {
    if (e->win != tabs[size_t(i)].button) continue;
    SelectTab(i);
    // The copy goes out with the control as its window, so the program sees a click of the control
    // after the tab has changed, while the caller's event keeps its own window.
    QEvent again = *e;
    again.win = this;
    if (app && app->GetWindowManager()) app->GetWindowManager()->PostEvent(&again);
    return true;
  }
  return false;
}

void QTabControl::Hide() {
  QWindow::Hide();
  if (pageArea) pageArea->Hide();
  for (int i = 0; i < count; i++) tabs[size_t(i)].button->Hide();
  ShowPages(current, false);
}

void QTabControl::Show() {
  // An empty control stays hidden, even when asked to show.
  if (count == 0) return;
  QWindow::Show();
  if (pageArea) pageArea->Show();
  for (int i = 0; i < count; i++) tabs[size_t(i)].button->Show();
  ShowPages(current, true);
}
