/*
 * Keeps the program's windows in one front-to-back list and decides from it which window gets an
 * event, the focus or the next paint. The front of the list is the top: FindWindowAt and the
 * shortcut pass start there, while PaintAll starts at the other end. ProcessEvent offers an event
 * to the focus or capture window, then to shortcut windows, then to its target and the target's
 * parents. A modal dialog narrows those steps and the tab order through PassesModal. RemoveWindow
 * has Forget clear the stored window pointers, so that none outlives its place in the list.
 */
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qevent.h>
#include <tessel/qeventqueue.h>
#include <tessel/qimage.h>
#include <tessel/qrect.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qxwindow.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {
// Types that travel to the parent when a window does not consume them.
bool GoesToParent(int type) {
  switch (type) {
    case QEvent::KEYPRESS:
    case QEvent::KEYRELEASE:
    case QEvent::BUTTONPRESS:
    case QEvent::BUTTONRELEASE:
    case QEvent::MOTIONNOTIFY:
    case QEvent::DOUBLECLICK:
    case QEvent::CLICK:
      return true;
    default:
      return false;
  }
}

// Null when the window has no QXWindow, which would equal a null handle; FindWindowAt therefore
// tests GetQXWindow first.
platform::Window* OSWindowOf(const QWindow* w) {
  QXWindow* x = w->GetQXWindow();
  return x ? x->GetPlatformWindow() : nullptr;
}

// A real X window is tested from its own origin, others by their rectangle in the OS window. Right
// and bottom edges lie outside: x 10 with width 20 holds 10 to 29.
bool HoldsPoint(const QWindow* w, int x, int y) {
  const QRect r = w->IsRealX() ? QRect(0, 0, w->GetWidth(), w->GetHeight()) : w->GetRect();
  return x >= r.x && y >= r.y && x < r.x + r.wid && y < r.y + r.hgt;
}
}  // namespace

QWindowManager::QWindowManager()
    : focus(nullptr),
      capture(nullptr),
      pointer(nullptr),
      background(new QColor(0, 0, 0, 255)),
      bgImage(nullptr),
      flags(0),
      modal(nullptr) {}

// The colour and the image are owned here; the listed windows are not deleted.
QWindowManager::~QWindowManager() {
  delete background;
  delete bgImage;
}

int QWindowManager::IndexOf(const QWindow* w) const {
  for (size_t i = 0; i < windows.size(); i++)
    if (windows[i] == w) return int(i);
  return -1;
}

// Compares addresses without reading through w, so ProcessEvent and PaintAll can ask about a
// window that a handler may have destroyed.
bool QWindowManager::Contains(const QWindow* w) const {
  return w && IndexOf(w) >= 0;
}

QWindow* QWindowManager::GetWindow(int index) const {
  return index >= 0 && index < int(windows.size()) ? windows[size_t(index)] : nullptr;
}

// Null counts as success and changes nothing.
bool QWindowManager::AddWindow(QWindow* w) {
  if (!w) return true;
  // A window is in the list once.
  int i = IndexOf(w);
  if (i >= 0) windows.erase(windows.begin() + i);
  windows.push_front(w);
  // The new window now lies above the modal dialog, so the dialog's group is moved back over it.
  if (modal && w->GetDialog() != modal) BringModalToFront();
  return true;
}

// Clears the pointers directly instead of calling SetFocus, so no FOCUSOUT is queued for a window
// that is leaving.
void QWindowManager::Forget(const QWindow* w) {
  if (focus == w) focus = nullptr;
  if (capture == w) capture = nullptr;
  if (pointer == w) pointer = nullptr;
  if (modal == w) modal = nullptr;
}

bool QWindowManager::RemoveWindow(QWindow* w) {
  int i = IndexOf(w);
  if (i < 0) {
    qwarn("QWindowManager:RemoveWindow: win %p was NOT found (%s)\n", static_cast<void*>(w),
          w ? w->ClassName() : "null");
    return false;
  }
  windows.erase(windows.begin() + i);
  Forget(w);
  return true;
}

// Unlike AddWindow, this refuses a window that is not listed. The raised window still ends up
// below an active modal dialog it doesn't belong to.
bool QWindowManager::Raise(QWindow* w) {
  int i = IndexOf(w);
  if (i < 0) return false;
  windows.erase(windows.begin() + i);
  return AddWindow(w);
}

// Both events are only queued, FOCUSOUT first; by the time they are handled, focus already names
// the new window. Null takes the focus away and queues just the FOCUSOUT.
bool QWindowManager::SetFocus(QWindow* w) {
  if (w == focus) return true;
  if (focus) {
    QEvent e;
    e.type = QEvent::FOCUSOUT;
    e.win = focus;
    QEventPush(e);
  }
  focus = w;
  if (w) {
    QEvent e;
    e.type = QEvent::FOCUSIN;
    e.win = w;
    QEventPush(e);
  }
  return true;
}

// Without a modal dialog even null passes; with one, only windows whose GetDialog is that dialog
// do.
bool QWindowManager::PassesModal(const QWindow* w) const {
  return !modal || (w && w->GetDialog() == modal);
}

bool QWindowManager::IsTabCandidate(const QWindow* w) const {
  // While a dialog is modal the focus stays among its windows.
  return w->GetTabOrder() >= 0 && w->IsVisible() && w->IsEnabled() && PassesModal(w);
}

// Both bounds are exclusive. With orders 1, 3, 3 and 5, FindTab(true, 1, INT_MAX) returns the
// upper of the two windows with order 3; null means no candidate lies between the bounds.
QWindow* QWindowManager::FindTab(bool smallest, int lo, int hi) const {
  QWindow* best = nullptr;
  for (QWindow* w : windows) {
    if (!IsTabCandidate(w)) continue;
    const int t = w->GetTabOrder();
    if (t <= lo || t >= hi) continue;
    // Strictly better only: among equal orders the one nearer the top wins.
    if (!best || (smallest ? t < best->GetTabOrder() : t > best->GetTabOrder())) best = w;
  }
  return best;
}

void QWindowManager::FocusFirst() {
  if (QWindow* w = FindTab(true, INT_MIN, INT_MAX)) SetFocus(w);
}

void QWindowManager::FocusLast() {
  if (QWindow* w = FindTab(false, INT_MIN, INT_MAX)) SetFocus(w);
}

// Wraps around: with orders 0, 1 and 2 and the focus on 2, nothing is higher, so FocusFirst picks
// 0. Without a focus the search starts above -1, which admits order 0.
void QWindowManager::FocusNext() {
  const int t = focus ? focus->GetTabOrder() : -1;
  if (QWindow* w = FindTab(true, t, INT_MAX))
    SetFocus(w);
  else
    FocusFirst();
}

// Without a focus the upper bound is -1; candidates have orders from 0 up, so none is found and
// FocusLast decides.
void QWindowManager::FocusPrev() {
  const int t = focus ? focus->GetTabOrder() : -1;
  if (QWindow* w = FindTab(false, INT_MIN, t))
    SetFocus(w);
  else
    FocusLast();
}

int QWindowManager::GetMaxTabOrder() const {
  int m = -1;
  for (QWindow* w : windows) m = std::max(m, w->GetTabOrder());
  return m;
}

// Null or a window that is no dialog ends the modal state. Setting the current dialog again
// returns early and doesn't bring it to the front.
void QWindowManager::SetModal(QWindow* w, bool bringToFront) {
  if (w == modal) return;
  if (!w || !w->IsDialog()) {
    modal = nullptr;
    return;
  }
  modal = w;
  if (bringToFront) BringModalToFront();
}

// Moves the dialog's windows to the top as a block, keeping their order and that of the rest: with
// d1 and d2 in the dialog, A d1 B d2 becomes d1 d2 A B.
bool QWindowManager::BringModalToFront() {
  if (!modal) return false;
  std::vector<QWindow*> mine;
  for (auto it = windows.begin(); it != windows.end();) {
    if ((*it)->GetDialog() == modal) {
      mine.push_back(*it);
      it = windows.erase(it);
    } else {
      ++it;
    }
  }
  windows.insert(windows.begin(), mine.begin(), mine.end());
  return true;
}

// Returns true once a handler has consumed the event, false when it is refused or nobody wants it.
bool QWindowManager::ProcessEvent(QEvent* e) {
  if (!e || !e->win || !Contains(e->win)) return false;
  const int type = e->type;
  // A modal dialog holds back input from every other window.
  if ((type == QEvent::KEYPRESS || type == QEvent::KEYRELEASE) && focus && PassesModal(focus)) {
    // An unconsumed key is not finished here; it goes on to the shortcut windows and the target.
    if (focus->EvProcess(e)) return true;
  }
  if ((type == QEvent::BUTTONPRESS || type == QEvent::BUTTONRELEASE || type == QEvent::MOTIONNOTIFY) &&
      capture && PassesModal(capture)) {
    if (capture->EvProcess(e)) return true;
  }
  // A handler may have destroyed the window.
  if (!Contains(e->win)) return false;
  if (type == QEvent::KEYPRESS) {
    // Shortcut windows, top first; the list may change under the handlers.
    std::vector<QWindow*> order(windows.begin(), windows.end());
    for (QWindow* w : order) {
      // Contains must come first: an earlier handler may have destroyed w, and the other tests
      // read from it.
      if (!Contains(w) || !w->WantsEvents(QWindow::EM_SHORTCUT) || !PassesModal(w)) continue;
      if (w->EvKeyPress(e->n, e->x, e->y)) return true;
    }
    if (!Contains(e->win)) return false;
  }
  if (!PassesModal(e->win)) return false;
  QWindow* w = e->win;
  // A disabled window ends the walk, except for EXPOSE, since it still has to be drawn.
  while (w && (type == QEvent::EXPOSE || w->IsEnabled())) {
    // The parent is read before the handler runs, because w may not exist afterwards. For the same
    // reason up is looked up in the list before the walk goes on to it.
    QWindow* up = w->GetParent();
    if (w->EvProcess(e)) return true;
    if (!GoesToParent(type) || !up || !Contains(up)) break;
    w = up;
  }
  return false;
}

QWindow* QWindowManager::FindWindowAt(platform::Window* os, int x, int y) const {
  for (QWindow* w : windows) {
    if (!w->IsVisible() || !w->IsEnabled() || !w->GetQXWindow() || OSWindowOf(w) != os) continue;
    if (HoldsPoint(w, x, y)) return w;
  }
  return nullptr;
}

// Walks from the bottom up, so the lowest match wins, and visibility is not tested. A null os
// accepts windows of any OS window.
QWindow* QWindowManager::FindWindowAtMasked(int x, int y, int mask, platform::Window* os) const {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    QWindow* w = *it;
    if (!w->WantsEvents(mask)) continue;
    if (os && OSWindowOf(w) != os) continue;
    if (HoldsPoint(w, x, y)) return w;
  }
  return nullptr;
}

// Matches only a window that has its own OS window, not those drawn inside it.
QWindow* QWindowManager::FindByHandle(platform::Window* os) const {
  for (QWindow* w : windows)
    if (w->IsRealX() && w->GetOwnQXWindow() && w->GetOwnQXWindow()->GetPlatformWindow() == os) return w;
  return nullptr;
}

void QWindowManager::PaintAll() {
  QWindow* shell = app ? app->GetShell() : nullptr;
  // Bottom first, so that upper windows draw over lower ones. The copy keeps the loop valid if
  // Paint changes the list.
  std::vector<QWindow*> order(windows.rbegin(), windows.rend());
  for (QWindow* w : order) {
    if (w == shell || !Contains(w) || !w->IsVisible()) continue;
    w->Paint(nullptr);
  }
}

// Children are collected before any is moved, so the list isn't being walked while UpdatePos runs.
// Each child is updated before its own children.
void QWindowManager::RepositionChildren(QWindow* w, bool repaint) {
  std::vector<QWindow*> children;
  for (QWindow* c : windows)
    if (c->GetParent() == w) children.push_back(c);
  for (QWindow* c : children) {
    c->UpdatePos(repaint);
    RepositionChildren(c, repaint);
  }
}

void QWindowManager::RepositionDialog(QWindow* w, bool repaint) {
  if (w && w->IsDialog()) RepositionChildren(w, repaint);
}

void QWindowManager::SetBackground(const QColor& c) {
  background->SetRGBA(c.GetR(), c.GetG(), c.GetB(), 255);
}

// A null r means the whole window. Without a usable image, or with NO_BACKGROUND_IMAGE set, the
// area gets the plain face colour.
void QWindowManager::PaintBackground(QWindow* w, const QRect* r) {
  QCanvas* cv = w ? w->GetCanvas() : nullptr;
  if (!cv) return;
  const QRect area = r ? *r : QRect(0, 0, w->GetWidth(), w->GetHeight());
  if (bgImage && bgImage->GetWidth() > 0 && bgImage->GetHeight() > 0 &&
      !(w->GetFlags() & QWindow::NO_BACKGROUND_IMAGE)) {
    // floorTo rounds down for negative values too: with step 64, 70 gives 64 and -5 gives -64.
    // Plain division would turn -5 into 0 and leave a strip unpainted.
    const int iw = bgImage->GetWidth(), ih = bgImage->GetHeight();
    // Tiles from the window's top-left corner; the first one that can meet
    // the area.
    auto floorTo = [](int v, int step) { return (v >= 0 ? v / step : (v - step + 1) / step) * step; };
    cv->SetBlending(false);
    for (int ty = floorTo(area.y, ih); ty < area.y + area.hgt; ty += ih) {
      for (int tx = floorTo(area.x, iw); tx < area.x + area.wid; tx += iw) {
        // Clips the tile to the area. For an image 64 wide and an area from 70 to 170, the tile at
        // 64 is copied from its column 6, 58 wide, and the one at 128 from column 0, 42 wide.
        const int x0 = std::max(tx, area.x), y0 = std::max(ty, area.y);
        const int x1 = std::min(tx + iw, area.x + area.wid), y1 = std::min(ty + ih, area.y + area.hgt);
        if (x1 - x0 <= 0 || y1 - y0 <= 0) continue;
        cv->Blit(bgImage, x0 - tx, y0 - ty, x1 - x0, y1 - y0, x0, y0, false);
      }
    }
    return;
  }
  cv->Select();
  cv->SetColor(QCanvas::PX_FACE);
  cv->Rectfill(area);
}

// The old image goes first, so a failed read leaves none and PaintBackground fills with the face
// colour.
void QWindowManager::SetBackgroundImage(const char* name) {
  delete bgImage;
  bgImage = new QImage(name);
  if (!bgImage->IsRead()) {
    delete bgImage;
    bgImage = nullptr;
  }
}

void QWindowManager::PostEvent(const QEvent* e) {
  if (e) QEventPush(*e);
}

// The flag is stored negated, so the initial flags of 0 mean navigation is on.
void QWindowManager::SetNavigation(bool on) {
  if (on)
    flags &= ~NO_NAVIGATION;
  else
    flags |= NO_NAVIGATION;
}
