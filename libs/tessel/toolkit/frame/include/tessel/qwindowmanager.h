// QWindowManager: the stacking list of every created window (index 0 is the
// top), the keyboard-focus window, the capture window (gets all button and
// motion events first), the window the pointer is in and the modal dialog;
// delivers events from the ring up the parent chain, runs keyboard
// navigation by tab order and paints windows and backgrounds.
//
// The list does not own its windows: windows join when created and leave
// when destroyed; focus, capture, pointer and modal windows follow
// removals. Owned by the application frame.
//
// Main thread only.
#pragma once

#include <tessel/qobject.h>

#include <cstdint>
#include <deque>

class QColor;
class QImage;
class QWindow;
struct QEvent;
struct QRect;
namespace platform {
struct Window;
}

class QWindowManager : public QObject {
 public:
  enum Flags : int32_t { NO_NAVIGATION = 2 };

  QWindowManager();
  ~QWindowManager() override;
  const char* ClassName() const override { return "QWindowManager"; }

  // On top; when a modal dialog is open and the window is not part of it,
  // the dialog's windows are brought back on top. Always true.
  bool AddWindow(QWindow* w);
  // False (and a warning) when it was not in the list.
  bool RemoveWindow(QWindow* w);
  // Moves it to the top (same modal rule); false when not in the list.
  bool Raise(QWindow* w);
  bool Contains(const QWindow* w) const;
  // Stops naming the window as focus, capture, pointer or modal window (no
  // events); RemoveWindow does this too.
  void Forget(const QWindow* w);
  QWindow* GetWindow(int index) const;
  int GetCount() const { return int(windows.size()); }

  // Queues a focus-out event for the old focus window and a focus-in event
  // for the new one (when they differ).
  bool SetFocus(QWindow* w);
  QWindow* GetFocus() const { return focus; }
  void FocusFirst();
  void FocusLast();
  void FocusNext();
  void FocusPrev();
  // Largest tab order in the list, -1 when empty.
  int GetMaxTabOrder() const;

  // While set, the window gets every button and motion event first (null
  // clears).
  void SetCapture(QWindow* w) { capture = w; }
  QWindow* GetCapture() const { return capture; }
  // The window the pointer was last in (kept by the window procedure).
  void SetPointerWindow(QWindow* w) { pointer = w; }
  QWindow* GetPointerWindow() const { return pointer; }

  // A dialog (flag 0x800) becomes the modal window, which alone receives
  // input; anything else (or null) clears it.
  void SetModal(QWindow* w, bool bringToFront = true);
  QWindow* GetModal() const { return modal; }
  // Moves every window of the modal dialog on top, keeping their order;
  // false without a modal window.
  bool BringModalToFront();

  // Delivers an event from the ring; true when some window consumed it.
  bool ProcessEvent(QEvent* e);

  // The topmost visible, enabled window drawn in that OS window that holds
  // the position (client coordinates); null when none does.
  QWindow* FindWindowAt(platform::Window* os, int x, int y) const;
  // The same from the bottom up, for windows that accept the event mask;
  // os null: any OS window.
  QWindow* FindWindowAtMasked(int x, int y, int mask, platform::Window* os = nullptr) const;
  // The first real window whose OS window is os.
  QWindow* FindByHandle(platform::Window* os) const;

  // Paints every visible window but the shell, bottom to top.
  void PaintAll();
  void RepositionChildren(QWindow* w, bool repaint = true);
  // RepositionChildren for a dialog only.
  void RepositionDialog(QWindow* w, bool repaint = true);

  void SetBackground(const QColor& c);
  const QColor& GetBackground() const { return *background; }
  // Fills r (window coordinates, null: all) of the window with the face
  // colour, or tiles the background image over it when there is one and
  // the window allows it.
  void PaintBackground(QWindow* w, const QRect* r = nullptr);
  // Reads an image to tile behind windows; a name that does not read
  // leaves none.
  void SetBackgroundImage(const char* name);
  QImage* GetBackgroundImage() const { return bgImage; }

  // Pushes the event into the ring.
  void PostEvent(const QEvent* e);

  int GetFlags() const { return flags; }
  void SetNavigation(bool on);
  bool IsNavigationOn() const { return (flags & NO_NAVIGATION) == 0; }

 private:
  // Index in the list, -1 when absent.
  int IndexOf(const QWindow* w) const;
  // Whether the window may take input while a modal dialog is open.
  bool PassesModal(const QWindow* w) const;
  bool IsTabCandidate(const QWindow* w) const;
  // The candidate with the smallest (first) or largest tab order in (lo, hi).
  QWindow* FindTab(bool smallest, int lo, int hi) const;

  std::deque<QWindow*> windows;
  QWindow* focus;
  QWindow* capture;
  QWindow* pointer;
  QColor* background;  // owned
  QImage* bgImage;     // owned, or null
  int32_t flags;
  QWindow* modal;
};
