// Buttons without a display: the pressed-state machine walked as a table
// with input through the window procedure, shortcut keys and the marker of
// synthesised key presses, the icon geometry, multi-line shortening and the
// colour of the drawn text.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qeventqueue.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Key;
using appfix::Move;
using appfix::Tap;

constexpr int kEnter = 13, kF2 = 113;

class QButtonTest : public widgetfix::WidgetApp {
 protected:
  QWindowManager* WM() { return app->GetWindowManager(); }
  std::unique_ptr<QButton> Make(int x, int y, int w, int h, const char* text) {
    return std::make_unique<QButton>(app->GetShell(), QRect(x, y, w, h), text);
  }
};

int KeysOf(const std::vector<QEvent>& ev, int n) {
  int k = 0;
  for (const QEvent& e : ev) k += e.type == QEvent::KEYPRESS && e.n == n;
  return k;
}

// One row of the state table: an input (in shell coordinates), then the
// state, whether the button holds the capture and how many clicks reached
// the program.
struct Step {
  const char* what;
  enum { PRESS, RELEASE, MOVE } kind;
  int button, x, y;
  int state;
  bool captured;
  int clicks;
};

TEST_F(QButtonTest, PressMoveAndReleaseWalkTheStateTable) {
  auto b = Make(100, 100, 80, 30, "OK");
  // Inside is 100..179 x 100..129; the right and bottom edges are outside.
  const Step steps[] = {
      {"press 3 is ignored", Step::PRESS, 3, 110, 110, 0, false, 0},
      {"release 3", Step::RELEASE, 3, 110, 110, 0, false, 0},
      {"press 1 inside", Step::PRESS, 1, 110, 110, 1, true, 0},
      {"move to the right edge (outside)", Step::MOVE, 0, 180, 110, 2, true, 0},
      {"move back to the last column", Step::MOVE, 0, 179, 129, 1, true, 0},
      {"release inside clicks", Step::RELEASE, 1, 120, 120, 0, false, 1},
      {"press again", Step::PRESS, 1, 100, 100, 1, true, 0},
      {"move below", Step::MOVE, 0, 120, 130, 2, true, 0},
      {"release outside posts nothing", Step::RELEASE, 1, 120, 200, 0, false, 0},
      {"motion while idle changes nothing", Step::MOVE, 0, 120, 120, 0, false, 0},
      {"press, then release over the shell", Step::PRESS, 1, 179, 129, 1, true, 0},
      {"release far away", Step::RELEASE, 1, 500, 400, 0, false, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.kind == Step::MOVE)
      Move(s.x, s.y);
    else
      Button(s.button, s.kind == Step::PRESS, s.x, s.y);
    Run();
    EXPECT_EQ(b->GetState(), s.state);
    EXPECT_EQ(WM()->GetCapture() == b.get(), s.captured);
    auto clicks = OfType(Posted(), QEvent::CLICK, b.get());
    EXPECT_EQ(int(clicks.size()), s.clicks);
    for (const QEvent& e : clicks) {
      EXPECT_EQ(e.n, 0);
      EXPECT_EQ(e.reserved, 0);
    }
  }
  // The press gave the button the keyboard focus.
  EXPECT_EQ(WM()->GetFocus(), b.get());
}

TEST_F(QButtonTest, ADisabledButtonIgnoresButtonOneButStillTakesItsShortcut) {
  auto b = Make(10, 10, 60, 24, "Go");
  b->SetShortcut(kF2, 7);
  b->Disable();
  Button(1, true, 20, 20);
  Button(1, false, 20, 20);
  Run();
  EXPECT_EQ(b->GetState(), 0);
  EXPECT_EQ(WM()->GetCapture(), nullptr);
  Tap(kF2);
  Run();
  auto ev = Posted();
  EXPECT_TRUE(OfType(ev, QEvent::CLICK).empty());
  // Handled: the key never reaches the program.
  EXPECT_TRUE(OfType(ev, QEvent::KEYPRESS).empty());
  int value = 0;
  EXPECT_EQ(b->GetShortcut(&value), kF2);
  EXPECT_EQ(value, 7);
  b->Enable();
  Tap(kF2);
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, b.get()).size(), 1u);
}

TEST_F(QButtonTest, ShortcutsMatchWithModifiersAndPassKeyLetsTheKeyGoOn) {
  auto b = Make(10, 10, 60, 24, "Save");
  b->SetShortcut('S' | QK_CTRL);
  Tap('S');
  Run();
  auto ev = Posted();
  EXPECT_TRUE(OfType(ev, QEvent::CLICK).empty());
  EXPECT_EQ(OfType(ev, QEvent::KEYPRESS).size(), 1u);  // plain S is not the shortcut
  widgetfix::Chord('S', QK_CTRL);
  Run();
  ev = Posted();
  EXPECT_EQ(OfType(ev, QEvent::CLICK, b.get()).size(), 1u);
  EXPECT_EQ(KeysOf(ev, 'S' | QK_CTRL), 0);
  // Passed on: the program sees the key too, and the button (which holds
  // the focus now) fires once although the key is offered to it three
  // times (focus, shortcut and target window).
  b->SetPassKey(true);
  ASSERT_EQ(WM()->GetFocus(), b.get());
  widgetfix::Chord('S', QK_CTRL);
  Run();
  ev = Posted();
  EXPECT_EQ(OfType(ev, QEvent::CLICK, b.get()).size(), 1u);
  EXPECT_EQ(KeysOf(ev, 'S' | QK_CTRL), 1);
}

TEST_F(QButtonTest, AKeyPressAButtonSynthesisedNeverFiresAnotherButtonsShortcut) {
  auto ok = Make(10, 10, 60, 24, "OK");
  ok->SetEventType(QEvent::KEYPRESS);
  ok->SetShortcut(kEnter);
  auto other = Make(100, 10, 60, 24, "Other");
  other->SetShortcut(kEnter);
  // A click on OK posts Enter marked as synthesised; Other lets it pass.
  Button(1, true, 20, 20);
  Button(1, false, 20, 20);
  Run();
  auto ev = Posted();
  auto keys = OfType(ev, QEvent::KEYPRESS, ok.get());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].n, kEnter);
  EXPECT_EQ(keys[0].reserved, QEvent::SYNTHETIC_KEY);
  EXPECT_EQ(keys[0].xRoot, 0);
  EXPECT_EQ(keys[0].yRoot, 0);
  EXPECT_TRUE(OfType(ev, QEvent::CLICK).empty());
  // OK holds the focus, so a real Enter fires it first: again one marked
  // Enter, which Other lets pass.
  Tap(kEnter);
  Run();
  ev = Posted();
  keys = OfType(ev, QEvent::KEYPRESS);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].reserved, QEvent::SYNTHETIC_KEY);
  EXPECT_TRUE(OfType(ev, QEvent::CLICK).empty());
  // Without a focus the topmost button with the shortcut takes it.
  WM()->SetFocus(nullptr);
  Run();
  Tap(kEnter);
  Run();
  ev = Posted();
  EXPECT_EQ(OfType(ev, QEvent::CLICK, other.get()).size(), 1u);
  EXPECT_TRUE(OfType(ev, QEvent::KEYPRESS).empty());
}

TEST_F(QButtonTest, EventTypeKeyPressWithoutAShortcutPostsAClick) {
  auto b = Make(10, 10, 60, 24, "X");
  b->SetEventType(QEvent::KEYPRESS);
  Button(1, true, 20, 20);
  Button(1, false, 20, 20);
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, b.get()).size(), 1u);
  b->SetEventType(0);
  EXPECT_EQ(b->GetEventType(), QEvent::CLICK);
  b->SetEventType(QEvent::CHANGE);
  appfix::Advance(1000);  // not a double click
  Button(1, true, 20, 20);
  Button(1, false, 20, 20);
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CHANGE, b.get()).size(), 1u);
}

TEST_F(QButtonTest, EnterAndLeaveKeepThePointerOverFlag) {
  auto b = Make(50, 50, 40, 20, "A");
  Move(60, 60);
  Run();
  EXPECT_TRUE(b->GetButtonFlags() & QButton::POINTER_OVER);
  Move(10, 10);
  Run();
  EXPECT_FALSE(b->GetButtonFlags() & QButton::POINTER_OVER);
}

TEST_F(QButtonTest, ADestroyedButtonGivesUpFocusAndCapture) {
  auto b = Make(10, 10, 60, 24, "A");
  Button(1, true, 20, 20);
  Run();
  ASSERT_EQ(WM()->GetFocus(), b.get());
  ASSERT_EQ(WM()->GetCapture(), b.get());
  b.reset();
  EXPECT_EQ(WM()->GetFocus(), nullptr);
  EXPECT_EQ(WM()->GetCapture(), nullptr);
  Run();
}

TEST_F(QButtonTest, ConstructionDefaultsTabOrderAndEventMask) {
  auto a = Make(0, 0, 10, 10, nullptr);
  auto b = Make(0, 0, 10, 10, qstring("q").cstr());
  QButton c(app->GetShell(), QRect(0, 0, 10, 10), qstring("from qstring"));
  EXPECT_STREQ(a->GetText(), "");
  EXPECT_STREQ(c.GetText(), "from qstring");
  EXPECT_EQ(a->GetButtonFlags(), QButton::NO_SHADOW | QButton::ENABLED);
  EXPECT_EQ(a->GetEventMask(), 11);
  EXPECT_EQ(b->GetTabOrder(), a->GetTabOrder() + 1);
  EXPECT_EQ(c.GetTabOrder(), b->GetTabOrder() + 1);
  EXPECT_EQ(a->GetEventType(), QEvent::CLICK);
  EXPECT_TRUE(a->IsCreated());
  EXPECT_STREQ(a->ClassName(), "QButton");
}

TEST_F(QButtonTest, IconTrianglesFollowTheSizeAndShadow) {
  // w 40, h 20, no shadow: tw 20, th 10, left 10, top 5; bw 20, bh 5,
  // top 7, left 10.
  struct Row {
    const char* text;
    int n;
    int t[2][6];
  };
  const Row rows[] = {
      {"$PLAY", 1, {{10, 5, 30, 10, 10, 15}}},
      {"$RIGHT", 1, {{10, 5, 29, 10, 10, 14}}},
      {"$LEFT", 1, {{30, 5, 10, 10, 30, 15}}},
      {"$REVERSE", 1, {{30, 5, 10, 10, 30, 15}}},
      {"$REWIND", 2, {{20, 5, 20, 15, 10, 10}, {30, 5, 30, 15, 20, 10}}},
      {"$FORWARD", 2, {{10, 5, 20, 10, 10, 15}, {20, 5, 30, 10, 20, 15}}},
      {"$UP", 1, {{11, 12, 30, 12, 20, 7}}},
      {"$DOWN", 1, {{10, 7, 30, 7, 20, 12}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    int t[2][6] = {};
    ASSERT_EQ(QButton::IconTriangles(r.text, 0, 0, 40, 20, 0, t), r.n);
    for (int i = 0; i < r.n; i++)
      for (int k = 0; k < 6; k++) EXPECT_EQ(t[i][k], r.t[i][k]) << "triangle " << i << " value " << k;
  }
  int t[2][6];
  EXPECT_EQ(QButton::IconTriangles("$PAUSE", 0, 0, 40, 20, 0, t), 0);
  EXPECT_EQ(QButton::IconTriangles("PLAY", 0, 0, 40, 20, 0, t), 0);
  // Pressed with a shadow: one pixel in, and the shadow narrows the face.
  ASSERT_EQ(QButton::IconTriangles("$PLAY", 1, 1, 41, 21, 4, t), 1);
  EXPECT_EQ(t[0][0], 1 + (41 - 20 - 4) / 2);
  EXPECT_EQ(t[0][1], 1 + (21 - 10 - 4) / 2);
}

TEST_F(QButtonTest, MultiLineTextsShowFiveLinesEachCutToTheButton) {
  struct Row {
    const char* what;
    const char* in;
    int width;
    const char* out;
  };
  const Row rows[] = {
      {"seven lines show five", "1\n2\n3\n4\n5\n6\n7", 100, "1\n2\n3\n4\n5"},
      {"a long line ends in dots", "abcdefghijkl\nok", 64, "abcde...\nok"},
      {"three characters are only cut", "abcdef", 24, "abc"},
      {"two characters are only cut", "abcdef", 16, "ab"},
      {"four characters get dots", "abcdef", 32, "a..."},
      {"a fitting line stays", "abcdefgh", 64, "abcdefgh"},
      {"empty lines stay", "a\n\nb", 64, "a\n\nb"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_STREQ(QButton::ShortenLines(r.in, font, r.width).cstr(), r.out);
  }
}

TEST_F(QButtonTest, DrawnTextIsGreyWhenDisabledRedOnAPressedFlatButtonAndDollarTextsStayText) {
  auto b = Make(100, 100, 80, 30, "Hello");
  Drawn();
  b->Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "Hello");
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 0, 255).GetRGBA());
  // Centred: 40 pixels of text in 80, one line of 16 in 30.
  EXPECT_EQ(d[0].x, 100 + 20);
  EXPECT_EQ(d[0].y, 100 + 7);
  b->Disable();
  b->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].rgba, QColor(128, 128, 128, 255).GetRGBA());
  b->Enable();
  b->SetFlat(true);
  Button(1, true, 110, 110);
  Run();
  Drawn();
  b->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].rgba, QColor(255, 0, 0, 255).GetRGBA());
  // Pressed text moves one pixel right and down.
  EXPECT_EQ(d[0].x, 100 + 21);
  Button(1, false, 110, 110);
  Run();
  b->SetText("$NOICON");
  Drawn();
  b->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "$NOICON");
  b->SetText("$UP");
  b->Paint();
  EXPECT_TRUE(Drawn().empty());
  b->SetText(nullptr);
  b->Paint();
  EXPECT_TRUE(Drawn().empty());
  // Left-aligned, and shortened when multi-line.
  b->SetAlignment(1);
  b->SetMultiLine(true);
  b->SetText("a very long label");
  b->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "a very...");
  EXPECT_EQ(d[0].x, 100);
}
}  // namespace
