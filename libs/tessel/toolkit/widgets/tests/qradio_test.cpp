// Radio buttons without a display: groups found by class name across
// dialogs, independence from check boxes and other groups, SetState and
// shortcuts.
#include <tessel/qapp.h>
#include <tessel/qcheck.h>
#include <tessel/qradio.h>
#include <tessel/qshell.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

namespace {
using appfix::Button;

class QRadioTest : public widgetfix::WidgetApp {
 protected:
  void Click(int x, int y, int button = 1) {
    appfix::Advance(1000);
    Button(button, true, x, y);
    Button(button, false, x, y);
    Run();
  }
};

// A dialog: its own dialog, so that windows made inside it belong to it.
struct Dialog : QWindow {
  Dialog(int x, int y) : QWindow(app->GetShell(), x, y, 200, 200) {
    SetFlags(DIALOG);
    SetDialog(this);
    Create();
  }
};

TEST_F(QRadioTest, AGroupSpansDialogsAndOnlyItsOwnMembersAreCleared) {
  Dialog left(0, 0), right(300, 0);
  QRadio a(&left, QRect(10, 10, 0, 0), "A", 3);
  QRadio b(&right, QRect(10, 10, 0, 0), "B", 3);
  QRadio other(&right, QRect(10, 50, 0, 0), "Other group", 4);
  QCheck check(&left, QRect(10, 50, 0, 0), "Check");
  other.SetState(1);
  check.SetState(1);
  Click(15, 15);
  EXPECT_EQ(a.GetState(), 1);
  EXPECT_EQ(b.GetState(), 0);
  auto ev = Posted();
  EXPECT_EQ(OfType(ev, QEvent::CLICK, &a).size(), 1u);
  Click(315, 15, 3);  // any button
  EXPECT_EQ(a.GetState(), 0);
  EXPECT_EQ(b.GetState(), 1);
  EXPECT_EQ(other.GetState(), 1);
  EXPECT_EQ(check.GetState(), 1);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &b).size(), 1u);
  // Clicking the selected one keeps it and posts again.
  Click(315, 15);
  EXPECT_EQ(b.GetState(), 1);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &b).size(), 1u);
  EXPECT_EQ(a.GetGroup(), 3);
  EXPECT_STREQ(a.ClassName(), "QRadio");
}

TEST_F(QRadioTest, SetStateTouchesOnlyItsRadioUntilAClick) {
  QRadio a(app->GetShell(), QRect(10, 10, 0, 0), "A", 1);
  QRadio b(app->GetShell(), QRect(10, 40, 0, 0), "B", 1);
  a.SetState(1);
  b.SetState(0x301);
  EXPECT_EQ(a.GetState(), 1);
  EXPECT_EQ(b.GetState(), 1);
  Click(12, 45);
  EXPECT_EQ(a.GetState(), 0);
  EXPECT_EQ(b.GetState(), 1);
  // A release without a press is not handled and changes nothing.
  EXPECT_FALSE(a.EvButtonRelease(1, 0, 0));
  EXPECT_EQ(b.GetState(), 1);
}

TEST_F(QRadioTest, AShortcutSelectsAndPostsOnce) {
  QRadio a(app->GetShell(), QRect(10, 10, 0, 0), "Pacejka 89", 2);
  QRadio b(app->GetShell(), QRect(10, 40, 0, 0), "Pacejka 96", 2);
  EXPECT_EQ(b.GetWidth(), 10 * 8 + 20);
  EXPECT_EQ(b.GetHeight(), widgetfix::kLineHeight);
  b.SetShortcut('9');
  a.SetState(1);
  widgetfix::Chord('9');
  Run();
  auto ev = Posted();
  EXPECT_EQ(OfType(ev, QEvent::CLICK, &b).size(), 1u);
  EXPECT_TRUE(OfType(ev, QEvent::KEYPRESS).empty());
  EXPECT_EQ(b.GetState(), 1);
  EXPECT_EQ(a.GetState(), 0);
  b.SetEventType(QEvent::CHANGE);
  widgetfix::Chord('9');
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CHANGE, &b).size(), 1u);
  // Other keys go on.
  widgetfix::Chord('8');
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::KEYPRESS).size(), 1u);
}

TEST_F(QRadioTest, TheTextIsDrawnRightOfTheMark) {
  QRadio r(app->GetShell(), QRect(50, 60, 0, 0), "Load", 9);
  r.SetTextColor(QColor(10, 20, 30, 255));
  Drawn();
  r.Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].x, 70);
  EXPECT_EQ(d[0].y, 60);
  EXPECT_EQ(d[0].rgba, QColor(10, 20, 30, 255).GetRGBA());
  r.SetText(nullptr);
  EXPECT_STREQ(r.GetText(), "");
  r.Paint();
  EXPECT_TRUE(Drawn().empty());
}
}  // namespace
