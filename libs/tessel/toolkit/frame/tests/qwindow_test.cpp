// Soft windows: positions, creation, preferences, visibility and enabling,
// and the base event handlers.
#include <tessel/qcanvas.h>
#include <tessel/qeventqueue.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qxwindow.h>

#include "support/appfixture.h"

#include <gtest/gtest.h>

namespace {
// HeadlessApp supplies app and reports. The shell already exists when a test body starts, so tests
// parent their windows to it directly.
class QWindowTest : public appfix::HeadlessApp {
 protected:
  QWindow* Shell() { return app->GetShell(); }
};

struct Painted : QWindow {
  using QWindow::QWindow;
  // Counts instead of drawing, so a test can tell how many paints an event caused.
  void Paint(QRect*) override { paints++; }
  int paints = 0;
};
}  // namespace

TEST_F(QWindowTest, PositionsAreAbsoluteInTheShellAndRelativeToTheParent) {
  QWindow child(Shell(), 10, 20, 100, 100);
  ASSERT_TRUE(child.Create());
  EXPECT_EQ(child.GetX(), 10);
  EXPECT_EQ(child.GetY(), 20);
  EXPECT_EQ(child.GetRelX(), 10);
  EXPECT_EQ(child.GetRelY(), 20);
  // Absolute positions add up along the parents: 10 + 5 = 15 and 20 + 5 = 25. Being a local
  // declared after child, grand is also destroyed before its parent.
  QWindow grand(&child, 5, 5, 10, 10);
  ASSERT_TRUE(grand.Create());
  EXPECT_EQ(grand.GetX(), 15);
  EXPECT_EQ(grand.GetY(), 25);
  EXPECT_EQ(grand.GetRelX(), 5);
  EXPECT_EQ(grand.GetRelY(), 5);
  // The canvas draws at the window's place in the OS window.
  EXPECT_EQ(grand.GetCanvas()->GetOffsetX(), 15);
  EXPECT_EQ(grand.GetCanvas()->GetOffsetY(), 25);
  EXPECT_EQ(grand.GetCanvas()->GetDrawable(), Shell());
  EXPECT_EQ(grand.GetQXWindow(), Shell()->GetQXWindow());
  // Move() takes a distance, not a position: x goes from 15 to 18, relative y from 5 to 4, and so
  // absolute y from 25 to 24.
  grand.Move(3, -1);
  EXPECT_EQ(grand.GetX(), 18);
  EXPECT_EQ(grand.GetRelY(), 4);
  QRect os;
  grand.GetOSPosition(&os);
  EXPECT_EQ(os.x, 18);  // the headless shell sits at (0, 0)
  EXPECT_EQ(os.y, 24);
}

TEST_F(QWindowTest, MovingADialogMovesItsChildren) {
  QWindow dlg(Shell(), 100, 100, 200, 200);
  dlg.SetFlags(QWindow::DIALOG);
  // The dialog is its own dialog. check is never given one, yet must report dlg, which it can only
  // get through its parents.
  dlg.SetDialog(&dlg);
  dlg.Create();
  QWindow group(&dlg, 10, 10, 100, 100), check(&group, 5, 5, 10, 10);
  group.Create();
  check.Create();
  EXPECT_EQ(check.GetDialog(), &dlg);
  dlg.SetPos(200, 50);
  // Carries the new position down the tree: group lands at 200 + 10 = 210 and 50 + 10 = 60, check
  // 5 further on each axis.
  app->GetWindowManager()->RepositionDialog(&dlg);
  EXPECT_EQ(group.GetX(), 210);
  EXPECT_EQ(group.GetY(), 60);
  EXPECT_EQ(check.GetX(), 215);
  EXPECT_EQ(check.GetY(), 65);
  EXPECT_EQ(check.GetCanvas()->GetOffsetX(), 215);
  // Not for a plain window.
  group.SetPos(0, 0);
  // group has moved but is no dialog, so check stays at 215; following its parent would have put
  // it at 205.
  app->GetWindowManager()->RepositionDialog(&group);
  EXPECT_EQ(check.GetX(), 215);
}

TEST_F(QWindowTest, ASoftWindowNeedsAnAncestorWithAnOSWindow) {
  QWindow orphan(nullptr, 0, 0, 10, 10);
  EXPECT_FALSE(orphan.Create());
  EXPECT_FALSE(orphan.IsCreated());
  EXPECT_TRUE(reports->Erred("QWindow::Create() without a parent real X window"));
  // Having a parent is not enough: the chain from child ends at orphan without reaching an OS
  // window.
  QWindow child(&orphan, 0, 0, 5, 5);
  EXPECT_FALSE(child.Create());
  EXPECT_FALSE(app->GetWindowManager()->Contains(&orphan));
}

TEST_F(QWindowTest, OnlyATopLevelWindowGetsItsOwnOSWindow) {
  QWindow inner(Shell(), 0, 0, 10, 10);
  // Asked for before Create(), so the request is not too late; it has no effect because the window
  // has a parent.
  inner.MakeRealX();
  inner.Create();
  EXPECT_FALSE(inner.IsRealX());
  EXPECT_EQ(inner.GetOwnQXWindow(), nullptr);
  EXPECT_EQ(inner.GetQXWindow(), Shell()->GetQXWindow());
  EXPECT_TRUE(Shell()->IsRealX());
  EXPECT_NE(Shell()->GetOwnQXWindow(), nullptr);
}

TEST_F(QWindowTest, PreferencesAfterCreationAreRefused) {
  QWindow w(Shell(), 0, 0, 10, 10);
  w.Create();
  w.MakeRealX();
  w.MakeSoftWindow();
  w.PrefWM(true);
  w.PrefFullScreen(true);
  EXPECT_TRUE(reports->Warned("QWindow:MakeRealX() called after window was created"));
  EXPECT_TRUE(reports->Warned("QWindow:MakeSoftWindow() called after window was created"));
  EXPECT_TRUE(reports->Warned("QWindow:PrefWM() called after window was created"));
  EXPECT_TRUE(reports->Warned("QWindow:PrefFullScreen() called after window was created"));
  // The refused calls must leave both preference bits clear, not just warn.
  EXPECT_EQ(w.GetFlags() & (QWindow::PREF_WM | QWindow::PREF_FULLSCREEN), 0);
  // A second Create changes nothing.
  EXPECT_TRUE(w.Create());
  // The shell and w: the second Create() must not list w twice.
  EXPECT_EQ(app->GetWindowManager()->GetCount(), 2);
}

TEST_F(QWindowTest, AWindowIsEnabledOnlyWhileItsDialogIs) {
  QWindow dlg(Shell(), 0, 0, 100, 100);
  dlg.SetFlags(QWindow::DIALOG);
  dlg.SetDialog(&dlg);
  QWindow button(&dlg, 0, 0, 10, 10);
  EXPECT_TRUE(button.IsEnabled());
  // Only the dialog's state changes; button itself is never disabled.
  dlg.Disable();
  EXPECT_FALSE(button.IsEnabled());
  // ~0 has every mask bit set, so the refusal can only come from the disabled dialog.
  EXPECT_FALSE(button.WantsEvents(~0));
  dlg.Enable();
  // 6 is 4 + 2, so an event with bit 2 matches and one with bit 1 does not.
  button.SetEventMask(6);
  EXPECT_TRUE(button.WantsEvents(2));
  EXPECT_FALSE(button.WantsEvents(1));
  button.Hide();
  EXPECT_FALSE(button.IsVisible());
  // Bit 2 is still in the mask; being hidden is what refuses it.
  EXPECT_FALSE(button.WantsEvents(2));
  button.Show();
  EXPECT_TRUE(button.IsVisible());
  EXPECT_TRUE(button.IsDescendantOf(&dlg));
  EXPECT_TRUE(button.IsDescendantOf(Shell()));
  EXPECT_FALSE(dlg.IsDescendantOf(&button));
}

TEST_F(QWindowTest, TheShellCannotBeHidden) {
  Shell()->Hide();
  EXPECT_TRUE(reports->Warned("Can't hide X QWindow"));
  EXPECT_TRUE(Shell()->IsVisible());
}

TEST_F(QWindowTest, TabOrderMinusTwoOnAnEmptyListIsZero) {
  QWindowManager empty;
  QWindowManager* had = app->GetWindowManager();
  // The frame's list holds the shell (tab order -1), so the highest is -1.
  QWindow w(Shell(), 0, 0, 10, 10);
  // -2 asks for one above the highest order in the list, here -1 + 1 = 0. w is never created, so
  // it isn't listed and the maximum stays -1 afterwards.
  w.SetTabOrder(-2);
  EXPECT_EQ(w.GetTabOrder(), 0);
  EXPECT_EQ(empty.GetMaxTabOrder(), -1);
  EXPECT_EQ(had->GetMaxTabOrder(), -1);
}

TEST_F(QWindowTest, TheBaseHandlersAnswerAsTheToolkitExpects) {
  Painted w(Shell(), 0, 0, 10, 10);
  w.Create();
  QEvent e;
  e.win = &w;
  struct Case {
    int type;
    bool handled;
  };
  // Double clicks and widget clicks are not handled, so they travel to the
  // parent; expose paints.
  const Case cases[] = {
      {QEvent::KEYPRESS, false},      {QEvent::KEYRELEASE, false},   {QEvent::BUTTONPRESS, false},
      {QEvent::BUTTONRELEASE, false}, {QEvent::MOTIONNOTIFY, false}, {QEvent::ENTER, true},
      {QEvent::LEAVE, true},          {QEvent::EXPOSE, true},        {QEvent::RESIZE, false},
      {QEvent::FOCUSIN, false},       {QEvent::FOCUSOUT, false},     {QEvent::DOUBLECLICK, false},
      {QEvent::CLICK, false},         {QEvent::CLOSE, false},        {QEvent::WHEEL, false}};
  for (const Case& c : cases) {
    e.type = c.type;
    e.n = 'A';
    EXPECT_EQ(w.EvProcess(&e), c.handled) << c.type;
  }
  // Of all the cases only EXPOSE may paint; ENTER and LEAVE are handled without it.
  EXPECT_EQ(w.paints, 1);
}

TEST_F(QWindowTest, InvalidatingQueuesNothing) {
  QWindow w(Shell(), 0, 0, 10, 10);
  w.Create();
  w.Invalidate();
  w.SetPos(5, 5);
  w.SetSize(20, 20);
  w.Disable();
  w.Enable();
  // Covers Create() as well as the five calls after it.
  EXPECT_EQ(QEventCount(), 0);
  EXPECT_EQ(w.GetWidth(), 20);
}

TEST_F(QWindowTest, SendEventPostsIntoTheRing) {
  QWindow w(Shell(), 0, 0, 10, 10);
  w.Create();
  QEvent e;
  e.type = QEvent::CLICK;
  e.win = &w;
  w.SendEvent(&e);
  std::vector<QEvent> q = appfix::Drain();
  // Must stop the test on failure, since q[0] is read next.
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].type, QEvent::CLICK);
  EXPECT_EQ(q[0].win, &w);
}

TEST_F(QWindowTest, PaintingATextureWithoutOneWarns) {
  QWindow w(Shell(), 0, 0, 10, 10);
  w.Create();
  w.PaintTexture();
  w.PaintTexture(nullptr, QRect(0, 0, 1, 1), QRect(0, 0, 1, 1));
  // One warning from each of the two overloads.
  EXPECT_EQ(reports->Count("QWindow:PaintTexture(); no texture"), 2);
  QRect grid(0, 0, 0, 16);
  // The pointer is non-null but refers to a window, so PaintTexture() has to stop at the zero grid
  // width before reading through it.
  w.SetTexture(reinterpret_cast<DTexture*>(&w), &grid);
  w.PaintTexture();
  EXPECT_TRUE(reports->Warned("QWindow:PaintTexture(); texGrid.wid=0"));
}
