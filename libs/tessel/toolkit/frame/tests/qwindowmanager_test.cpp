// Routing without drawing: stacking, focus by click and Tab, delivery up
// the parent chain, capture, modal dialogs, FindWindowAt and the windows
// that die while their events wait. Input goes through the window
// procedure or the ring and the frame's Step, as in a running program.
#include <tessel/qeventqueue.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>

#include "support/appfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Drain;
using appfix::Push;

std::vector<std::string> g_log;

// A window that writes what reaches it into g_log ("name:what").
struct Probe : QWindow {
  Probe(QWindow* parent, const char* label, int x, int y, int w = 50, int h = 50)
      : QWindow(parent, x, y, w, h), label(label) {}
  void Note(const char* what) { g_log.push_back(label + ":" + what); }
  bool EvButtonPress(int, int, int) override {
    Note("press");
    if (focusOnPress) app->GetWindowManager()->SetFocus(this);
    return takeButtons;
  }
  bool EvButtonRelease(int, int, int) override {
    Note("release");
    return takeButtons;
  }
  bool EvMotionNotify(int, int) override {
    Note("motion");
    return takeButtons;
  }
  bool EvKeyPress(int key, int x, int y) override {
    Note("key");
    return takeKeys || QWindow::EvKeyPress(key, x, y);
  }
  bool EvFocusIn() override {
    Note("focusin");
    return QWindow::EvFocusIn();
  }
  bool EvFocusOut() override {
    Note("focusout");
    return QWindow::EvFocusOut();
  }
  bool EvProcess(QEvent* e) override {
    if (e->type == QEvent::CLICK || e->type == QEvent::DOUBLECLICK) {
      Note(e->type == QEvent::CLICK ? "click" : "dblclick");
      return takeClicks;
    }
    return QWindow::EvProcess(e);
  }
  void Paint(QRect*) override { Note("paint"); }

  std::string label;
  bool takeButtons = false, takeKeys = false, takeClicks = false, focusOnPress = false;
};

// A dialog: its own dialog, so that the windows made inside it belong to it.
struct Dialog : Probe {
  Dialog(QWindow* parent, const char* label, int x, int y, int w = 200, int h = 200)
      : Probe(parent, label, x, y, w, h) {
    SetFlags(DIALOG);
    SetDialog(this);
  }
};

std::vector<QEvent> g_unhandled;
bool Record(QEvent* e) {
  g_unhandled.push_back(*e);
  return false;
}

class QWindowManagerTest : public appfix::HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    g_log.clear();
    g_unhandled.clear();
    wm = app->GetWindowManager();
    app->SetEventProc(Record);
  }
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it) delete *it;
    HeadlessApp::TearDown();
  }
  template <class W, class... A>
  W* Make(A... args) {
    W* w = new W(args...);
    EXPECT_TRUE(w->Create());
    made.push_back(w);
    return w;
  }
  // Runs the frame until the ring is empty.
  void Run() {
    while (QEventCount() > 0) app->Step();
  }
  QWindow* Shell() { return app->GetShell(); }

  QWindowManager* wm = nullptr;
  std::vector<QWindow*> made;
};
}  // namespace

TEST_F(QWindowManagerTest, CreatedWindowsStackOnTopAndRaiseMovesOneThere) {
  EXPECT_EQ(wm->GetCount(), 1);  // the shell
  Probe* a = Make<Probe>(Shell(), "a", 0, 0);
  Probe* b = Make<Probe>(Shell(), "b", 0, 0);
  EXPECT_EQ(wm->GetWindow(0), b);
  EXPECT_EQ(wm->GetWindow(1), a);
  EXPECT_EQ(wm->GetWindow(2), Shell());
  EXPECT_EQ(wm->GetWindow(3), nullptr);
  EXPECT_EQ(wm->GetWindow(-1), nullptr);
  EXPECT_TRUE(wm->Raise(a));
  EXPECT_EQ(wm->GetWindow(0), a);
  EXPECT_EQ(wm->GetCount(), 3);
  // A window that was never created is in no list.
  Probe loose(Shell(), "loose", 0, 0);
  EXPECT_FALSE(wm->Contains(&loose));
  EXPECT_FALSE(wm->Raise(&loose));
  EXPECT_FALSE(wm->RemoveWindow(&loose));
  EXPECT_TRUE(reports->Warned("QWindowManager:RemoveWindow: win"));
  EXPECT_TRUE(reports->Warned("was NOT found (QWindow)"));
}

TEST_F(QWindowManagerTest, AClickGivesTheFocusAndTabMovesItInTabOrderWithWrapAround) {
  Probe* three = Make<Probe>(Shell(), "three", 10, 10);
  Probe* one = Make<Probe>(Shell(), "one", 100, 10);
  Probe* two = Make<Probe>(Shell(), "two", 200, 10);
  three->SetTabOrder(3);
  one->SetTabOrder(1);
  two->SetTabOrder(2);
  for (Probe* p : {three, one, two}) p->focusOnPress = true;
  // A click on "three" gives it the focus; the windows hear of it through
  // queued focus events.
  appfix::Move(20, 20);
  Button(1, true, 20, 20);
  Run();
  EXPECT_EQ(wm->GetFocus(), three);
  EXPECT_EQ(g_log.back(), "three:focusin");
  // Tab from the highest order wraps to the lowest.
  appfix::Tap(9);
  Run();
  EXPECT_EQ(wm->GetFocus(), one);
  appfix::Tap(9);
  Run();
  EXPECT_EQ(wm->GetFocus(), two);
  // Shift+Tab goes back, and from the lowest wraps to the highest.
  appfix::Key(16, QK_SHIFT);
  appfix::Tap(9, QK_SHIFT);
  Run();
  EXPECT_EQ(wm->GetFocus(), one);
  appfix::Tap(9, QK_SHIFT);
  appfix::Key(16, 0, false);
  Run();
  EXPECT_EQ(wm->GetFocus(), three);
  std::vector<std::string> focusNotes;
  for (const std::string& s : g_log)
    if (s.find("focus") != std::string::npos) focusNotes.push_back(s);
  EXPECT_EQ(focusNotes, (std::vector<std::string>{"three:focusin", "three:focusout", "one:focusin",
                                                  "one:focusout", "two:focusin", "two:focusout",
                                                  "one:focusin", "one:focusout", "three:focusin"}));
  // With navigation off Tab is just a key.
  wm->SetNavigation(false);
  appfix::Tap(9);
  Run();
  EXPECT_EQ(wm->GetFocus(), three);
}

TEST_F(QWindowManagerTest, HiddenDisabledAndUnorderedWindowsAreNeverTabbedTo) {
  Probe* a = Make<Probe>(Shell(), "a", 0, 0);
  Probe* hidden = Make<Probe>(Shell(), "hidden", 0, 0);
  Probe* disabled = Make<Probe>(Shell(), "disabled", 0, 0);
  Probe* none = Make<Probe>(Shell(), "none", 0, 0);
  Dialog* dlg = Make<Dialog>(Shell(), "dlg", 300, 0);
  Probe* inDlg = Make<Probe>(dlg, "inDlg", 10, 10);
  a->SetTabOrder(5);
  hidden->SetTabOrder(1);
  hidden->Hide();
  disabled->SetTabOrder(2);
  disabled->Disable();
  none->ClearTabOrder();
  inDlg->SetTabOrder(3);
  dlg->Disable();
  EXPECT_FALSE(inDlg->IsEnabled());
  wm->FocusNext();
  EXPECT_EQ(wm->GetFocus(), a);
  wm->FocusNext();
  EXPECT_EQ(wm->GetFocus(), a);
  wm->FocusPrev();
  EXPECT_EQ(wm->GetFocus(), a);
  dlg->Enable();
  wm->FocusNext();
  EXPECT_EQ(wm->GetFocus(), inDlg);
  // SetTabOrder(-2): one above the highest.
  none->SetTabOrder(-2);
  EXPECT_EQ(none->GetTabOrder(), 6);
  EXPECT_EQ(wm->GetMaxTabOrder(), 6);
}

TEST_F(QWindowManagerTest, EqualTabOrdersPreferTheWindowNearerTheTop) {
  Probe* low = Make<Probe>(Shell(), "low", 0, 0);
  Probe* high = Make<Probe>(Shell(), "high", 0, 0);
  low->SetTabOrder(1);
  high->SetTabOrder(1);
  wm->FocusFirst();
  EXPECT_EQ(wm->GetFocus(), high);
  wm->SetFocus(nullptr);
  wm->FocusLast();
  EXPECT_EQ(wm->GetFocus(), high);
}

TEST_F(QWindowManagerTest, AnUnhandledClickTravelsUpTheParentChain) {
  Dialog* dlg = Make<Dialog>(Shell(), "dialog", 50, 50);
  Probe* group = Make<Probe>(dlg, "group", 10, 10, 150, 150);
  Probe* check = Make<Probe>(group, "check", 10, 10, 20, 20);
  Push(QEvent::CLICK, check);
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"check:click", "group:click", "dialog:click"}));
  // Nobody took it: the program's event procedure gets it.
  ASSERT_EQ(g_unhandled.size(), 1u);
  EXPECT_EQ(g_unhandled[0].win, check);
  // The group takes it: the dialog never sees it.
  g_log.clear();
  g_unhandled.clear();
  group->takeClicks = true;
  Push(QEvent::CLICK, check);
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"check:click", "group:click"}));
  EXPECT_TRUE(g_unhandled.empty());
  // Focus events stop at their window.
  g_log.clear();
  Push(QEvent::FOCUSIN, check);
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"check:focusin"}));
}

TEST_F(QWindowManagerTest, ADisabledWindowStopsDelivery) {
  Probe* parent = Make<Probe>(Shell(), "parent", 0, 0, 100, 100);
  Probe* child = Make<Probe>(parent, "child", 10, 10, 20, 20);
  child->Disable();
  Push(QEvent::CLICK, child);
  Run();
  EXPECT_TRUE(g_log.empty());
  ASSERT_EQ(g_unhandled.size(), 1u);
}

TEST_F(QWindowManagerTest, TheCaptureWindowGetsTheReleaseOverAnotherWindowFirst) {
  Probe* slider = Make<Probe>(Shell(), "slider", 10, 10);
  Probe* other = Make<Probe>(Shell(), "other", 200, 10);
  slider->takeButtons = true;
  wm->SetCapture(slider);
  Push(QEvent::BUTTONRELEASE, other, 1);
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"slider:release"}));
  // Not taken by the capture window: on to the event's own window.
  g_log.clear();
  slider->takeButtons = false;
  Push(QEvent::BUTTONRELEASE, other, 1);
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"slider:release", "other:release"}));
  // Destroying the capture window clears the capture.
  delete slider;
  made.erase(made.begin());
  EXPECT_EQ(wm->GetCapture(), nullptr);
}

TEST_F(QWindowManagerTest, AKeyPressGoesToTheFocusThenShortcutsTopFirstThenUpFromItsWindow) {
  Probe* parent = Make<Probe>(Shell(), "parent", 0, 0, 100, 100);
  Probe* field = Make<Probe>(parent, "field", 10, 10, 20, 20);
  Probe* sc1 = Make<Probe>(Shell(), "sc1", 200, 0);
  Probe* sc2 = Make<Probe>(Shell(), "sc2", 300, 0);
  sc1->SetEventMask(QWindow::EM_SHORTCUT);
  sc2->SetEventMask(QWindow::EM_SHORTCUT);
  wm->SetFocus(field);
  Drain();
  Push(QEvent::KEYPRESS, field, 'K');
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"field:key", "sc2:key", "sc1:key", "field:key", "parent:key"}));
  // A shortcut window that takes it ends the delivery.
  g_log.clear();
  sc1->takeKeys = true;
  Push(QEvent::KEYPRESS, field, 'K');
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"field:key", "sc2:key", "sc1:key"}));
  // Key releases skip the shortcut pass.
  g_log.clear();
  Push(QEvent::KEYRELEASE, field, 'K');
  Run();
  EXPECT_TRUE(g_log.empty());  // the probes only note presses
}

TEST_F(QWindowManagerTest, AModalDialogHoldsBackInputFromEveryOtherWindow) {
  Probe* main = Make<Probe>(Shell(), "main", 0, 0, 100, 100);
  Probe* shortcut = Make<Probe>(Shell(), "shortcut", 0, 150);
  shortcut->SetEventMask(QWindow::EM_SHORTCUT);
  Dialog* dlg = Make<Dialog>(Shell(), "dlg", 200, 0);
  Probe* ok = Make<Probe>(dlg, "ok", 10, 10);
  wm->SetFocus(main);
  Drain();
  wm->SetModal(dlg);
  EXPECT_EQ(wm->GetModal(), dlg);
  // A click outside is consumed by nobody and goes on to the program.
  appfix::Move(20, 20);
  Button(1, true, 20, 20);
  Run();
  EXPECT_TRUE(g_log.empty());
  ASSERT_FALSE(g_unhandled.empty());
  EXPECT_EQ(g_unhandled.back().type, QEvent::BUTTONPRESS);
  EXPECT_EQ(g_unhandled.back().win, main);
  // Keys reach neither the focus window outside nor the shortcut window.
  Push(QEvent::KEYPRESS, main, 'K');
  Run();
  EXPECT_TRUE(g_log.empty());
  // Inside the dialog everything works.
  appfix::Advance(1000);
  Button(1, true, 215, 15);
  Run();
  EXPECT_EQ(g_log, (std::vector<std::string>{"ok:press", "dlg:press"}));
  // Tab stays inside the dialog.
  main->SetTabOrder(1);
  ok->SetTabOrder(2);
  wm->FocusNext();
  EXPECT_EQ(wm->GetFocus(), ok);
  wm->FocusNext();
  EXPECT_EQ(wm->GetFocus(), ok);
  // A window made meanwhile goes under the dialog's windows.
  Probe* late = Make<Probe>(Shell(), "late", 0, 300);
  EXPECT_EQ(wm->GetWindow(0), ok);
  EXPECT_EQ(wm->GetWindow(1), dlg);
  EXPECT_EQ(wm->GetWindow(2), late);
  // Only dialogs can be modal; null clears it.
  wm->SetModal(main);
  EXPECT_EQ(wm->GetModal(), nullptr);
  wm->SetFocus(main);
  Drain();
  g_log.clear();
  Push(QEvent::KEYPRESS, main, 'K');
  Run();
  EXPECT_EQ(g_log.front(), "main:key");
}

TEST_F(QWindowManagerTest, BringModalToFrontKeepsTheDialogsOrder) {
  Dialog* dlg = Make<Dialog>(Shell(), "dlg", 0, 0);
  Probe* a = Make<Probe>(dlg, "a", 0, 0);
  Probe* b = Make<Probe>(dlg, "b", 0, 0);
  Probe* other = Make<Probe>(Shell(), "other", 0, 0);
  EXPECT_FALSE(wm->BringModalToFront());
  wm->SetModal(dlg, false);
  EXPECT_EQ(wm->GetWindow(0), other);
  EXPECT_TRUE(wm->BringModalToFront());
  EXPECT_EQ(wm->GetWindow(0), b);
  EXPECT_EQ(wm->GetWindow(1), a);
  EXPECT_EQ(wm->GetWindow(2), dlg);
  EXPECT_EQ(wm->GetWindow(3), other);
  // Destroying the modal dialog ends the modal state.
  delete b;
  delete a;
  delete dlg;
  made.erase(made.begin(), made.begin() + 3);
  EXPECT_EQ(wm->GetModal(), nullptr);
}

TEST_F(QWindowManagerTest, FindWindowAtGivesTheTopmostVisibleEnabledWindowHoldingThePoint) {
  Probe* under = Make<Probe>(Shell(), "under", 100, 100, 100, 100);
  Probe* over = Make<Probe>(Shell(), "over", 150, 150, 100, 100);
  platform::Window* os = nullptr;  // the headless shell has no OS surface
  EXPECT_EQ(wm->FindWindowAt(os, 160, 160), over);
  EXPECT_EQ(wm->FindWindowAt(os, 120, 120), under);
  EXPECT_EQ(wm->FindWindowAt(os, 249, 249), over);
  EXPECT_EQ(wm->FindWindowAt(os, 250, 250), Shell());
  // The shell is tested in its own client coordinates.
  EXPECT_EQ(wm->FindWindowAt(os, 0, 0), Shell());
  EXPECT_EQ(wm->FindWindowAt(os, kWidth, 0), nullptr);
  over->Hide();
  EXPECT_EQ(wm->FindWindowAt(os, 160, 160), under);
  under->Disable();
  EXPECT_EQ(wm->FindWindowAt(os, 160, 160), Shell());
  // By event mask, from the bottom up.
  under->Enable();
  over->Show();
  under->SetEventMask(0x20);
  over->SetEventMask(0x20);
  EXPECT_EQ(wm->FindWindowAtMasked(160, 160, 0x20), under);
  EXPECT_EQ(wm->FindWindowAtMasked(160, 160, 0x40), nullptr);
  // The shell draws (event mask 7) and is at the bottom.
  EXPECT_EQ(wm->FindWindowAtMasked(160, 160, 1), Shell());
  EXPECT_EQ(wm->FindByHandle(os), Shell());
}

TEST_F(QWindowManagerTest, EventsOfAWindowDestroyedWhileTheyWaitReachNobody) {
  Probe* doomed = Make<Probe>(Shell(), "doomed", 0, 0);
  doomed->takeClicks = true;
  Push(QEvent::CLICK, doomed);
  Push(QEvent::BUTTONPRESS, doomed, 1);
  delete doomed;
  made.clear();
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  EXPECT_EQ(app->GetCurrentEvent()->type, QEvent::CANCELLED);
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  EXPECT_TRUE(g_log.empty());
  ASSERT_EQ(g_unhandled.size(), 2u);
  EXPECT_EQ(g_unhandled[0].win, nullptr);
}

TEST_F(QWindowManagerTest, PaintAllPaintsTheVisibleWindowsBottomToTopButNotTheShell) {
  Make<Probe>(Shell(), "first", 0, 0);
  Probe* hidden = Make<Probe>(Shell(), "hidden", 0, 0);
  Make<Probe>(Shell(), "last", 0, 0);
  hidden->Hide();
  wm->PaintAll();
  EXPECT_EQ(g_log, (std::vector<std::string>{"first:paint", "last:paint"}));
}
