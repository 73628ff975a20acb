// The dialog's place inside the window and its own event handler: the move
// procedure told of every drag step and of the drag's end, the capture
// window handed back, and the events it leaves to the dialog kinds.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qdialog.h>
#include <tessel/qevent.h>
#include <tessel/qshell.h>
#include <tessel/qtitlebar.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using appfix::Button;
using appfix::Move;

struct DialogStep {
  int dx, dy;
  QDialog* dialog;
  void* user;
};
std::vector<DialogStep> g_steps;

void OnMove(int dx, int dy, QDialog* d, void* user) {
  g_steps.push_back(DialogStep{dx, dy, d, user});
}

class QDialogTest : public widgetfix::WidgetApp {
 protected:
  void SetUp() override {
    WidgetApp::SetUp();
    g_steps.clear();
  }
  QWindowManager* WM() { return app->GetWindowManager(); }
  // An event of the dialog handed straight to its handler.
  static QEvent Ev(int type, QWindow* w, int n = 0, int xRoot = 0, int yRoot = 0) {
    QEvent e;
    e.type = type;
    e.win = w;
    e.n = n;
    e.xRoot = xRoot;
    e.yRoot = yRoot;
    return e;
  }
};

TEST_F(QDialogTest, ADialogOnTheShellIsMovedInsideItAndKeepsItsSize) {
  // The fixture's shell is 640 x 480.
  struct Case {
    QRect asked, placed;
  } cases[] = {
      {QRect(100, 150, 300, 140), QRect(100, 150, 300, 140)},  // fits: stays
      {QRect(100, 150, 400, 510), QRect(100, 0, 400, 510)},    // taller than the shell: top
      {QRect(100, 400, 300, 140), QRect(100, 340, 300, 140)},  // past the bottom
      {QRect(500, 100, 300, 140), QRect(340, 100, 300, 140)},  // past the right edge
      {QRect(-20, -5, 100, 100), QRect(0, 0, 100, 100)},
  };
  for (const Case& c : cases) {
    QDialog d(app->GetShell(), c.asked, "Fit", QDialog::MODAL);
    EXPECT_EQ(d.GetRect(), c.placed) << c.asked.x << "," << c.asked.y;
    // Children are placed in the dialog where it now is.
    QButton child(&d, QRect(10, 40, 50, 20), "c");
    EXPECT_EQ(child.GetRect(), QRect(c.placed.x + 10, c.placed.y + 40, 50, 20));
  }
  // A dialog inside another window keeps its place there.
  QDialog outer(app->GetShell(), QRect(10, 10, 200, 100), "Outer", 0);
  EXPECT_EQ(QDialog::FitInside(&outer, QRect(150, 80, 100, 100)), QRect(150, 80, 100, 100));
}

TEST_F(QDialogTest, TheMoveProcedureFollowsEveryStepAndHearsTheEnd) {
  QDialog d(app->GetShell(), QRect(100, 100, 200, 120), "Drag", QDialog::MOVABLE | QDialog::MODAL);
  int user = 7;
  d.SetMoveProc(OnMove, &user);
  QButton child(&d, QRect(10, 40, 50, 20), "c");
  Button(1, true, 150, 105);  // the title bar
  Run();
  ASSERT_TRUE(d.IsDragging());
  EXPECT_EQ(WM()->GetCapture(), &d);
  Move(160, 100);
  Run();
  Button(1, false, 160, 100);
  Run();
  EXPECT_FALSE(d.IsDragging());
  // (10, -5): the dialog, its child and the procedure moved by it; the
  // release told (0, 0); no capture was held before, so none is now.
  EXPECT_EQ(d.GetRect(), QRect(110, 95, 200, 120));
  EXPECT_EQ(child.GetRect(), QRect(120, 135, 50, 20));
  ASSERT_EQ(g_steps.size(), 2u);
  EXPECT_EQ(g_steps[0].dx, 10);
  EXPECT_EQ(g_steps[0].dy, -5);
  EXPECT_EQ(g_steps[0].dialog, &d);
  EXPECT_EQ(g_steps[0].user, &user);
  EXPECT_EQ(g_steps[1].dx, 0);
  EXPECT_EQ(g_steps[1].dy, 0);
  EXPECT_EQ(WM()->GetCapture(), nullptr);
  // Without a procedure the drag works the same.
  d.SetMoveProc(nullptr);
  Button(1, true, 200, 150);
  Move(190, 160);
  Button(1, false, 190, 160);
  Run();
  EXPECT_EQ(d.GetRect(), QRect(100, 105, 200, 120));
  EXPECT_EQ(g_steps.size(), 2u);
}

TEST_F(QDialogTest, TheCaptureGoesBackToTheWindowThatHeldIt) {
  QDialog d(app->GetShell(), QRect(100, 100, 200, 120), "Drag", QDialog::MOVABLE);
  QButton held(app->GetShell(), QRect(0, 0, 20, 20), "h");
  WM()->SetCapture(&held);
  QEvent press = Ev(QEvent::BUTTONPRESS, &d, 1, 150, 150);
  EXPECT_TRUE(d.EvProcess(&press));
  EXPECT_EQ(WM()->GetCapture(), &d);
  QEvent release = Ev(QEvent::BUTTONRELEASE, &d, 1, 150, 150);
  EXPECT_TRUE(d.EvProcess(&release));
  EXPECT_EQ(WM()->GetCapture(), &held);
}

TEST_F(QDialogTest, EventsItLeavesToTheDialogKinds) {
  QDialog movable(app->GetShell(), QRect(100, 100, 200, 120), "M", QDialog::MOVABLE);
  movable.SetMoveProc(OnMove);
  // The right button starts no drag and is not consumed.
  QEvent right = Ev(QEvent::BUTTONPRESS, &movable, 3, 150, 150);
  EXPECT_FALSE(movable.EvProcess(&right));
  EXPECT_FALSE(movable.IsDragging());
  // A dialog that may not be dragged passes button 1 on.
  QDialog fixed(app->GetShell(), QRect(300, 100, 100, 100), "F", 0);
  QEvent press = Ev(QEvent::BUTTONPRESS, &fixed, 1, 350, 150);
  EXPECT_FALSE(fixed.EvProcess(&press));
  EXPECT_FALSE(fixed.IsDragging());
  // Motion and release while idle, and events of other windows: not consumed.
  QEvent motion = Ev(QEvent::MOTIONNOTIFY, &movable, 0, 160, 160);
  EXPECT_FALSE(movable.EvProcess(&motion));
  QEvent other = Ev(QEvent::BUTTONPRESS, app->GetShell(), 1, 10, 10);
  EXPECT_FALSE(movable.EvProcess(&other));
  EXPECT_TRUE(g_steps.empty());
  // While dragging, events other than motion and release go on.
  QEvent start = Ev(QEvent::BUTTONPRESS, movable.GetTitleBar(), 1, 150, 105);
  EXPECT_TRUE(movable.EvProcess(&start));
  QEvent key = Ev(QEvent::KEYPRESS, &movable, 'A');
  EXPECT_FALSE(movable.EvProcess(&key));
  QEvent end = Ev(QEvent::BUTTONRELEASE, &movable, 1, 150, 105);
  EXPECT_TRUE(movable.EvProcess(&end));
}

TEST_F(QDialogTest, AnExposedModalDialogTakesTheModalityBackAndLetsTheExposeOn) {
  QDialog first(app->GetShell(), QRect(100, 100, 200, 120), "First", QDialog::MOVABLE | QDialog::MODAL);
  QDialog second(app->GetShell(), QRect(150, 150, 200, 120), "Second", QDialog::MOVABLE | QDialog::MODAL);
  ASSERT_EQ(WM()->GetModal(), &second);
  QEvent expose = Ev(QEvent::EXPOSE, &first);
  EXPECT_FALSE(first.EvProcess(&expose));
  EXPECT_EQ(WM()->GetModal(), &first);
  // Not modal: an expose changes nothing.
  QDialog plain(app->GetShell(), QRect(10, 10, 50, 50), "Plain", QDialog::MOVABLE);
  QEvent expose2 = Ev(QEvent::EXPOSE, &plain);
  EXPECT_FALSE(plain.EvProcess(&expose2));
  EXPECT_EQ(WM()->GetModal(), &first);
}

}  // namespace
