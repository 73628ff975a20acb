// The window procedure: targets and coordinates, enter and leave, double
// clicks, the dead-key filter, Alt+F4, the wheel, and QKeyToChar.
#include <tessel/qeventqueue.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qwndproc.h>

#include "support/appfixture.h"

#include <gtest/gtest.h>

namespace {
using appfix::Advance;
using appfix::Button;
using appfix::Drain;
using appfix::Key;
using appfix::Move;

// Two 50 x 50 children of the shell that do not overlap: a covers 100..149 in both directions, b
// starts at x 300. The tests pick their screen points from these, so 110,120 lies in a at 10,20
// and 320,110 lies in b. Moving or resizing either window changes the expected coordinates below.
class QWndProcTest : public appfix::HeadlessApp {
 protected:
  // The base fixture comes first because the windows are built on app's shell.
  void SetUp() override {
    HeadlessApp::SetUp();
    a = new QWindow(app->GetShell(), 100, 100, 50, 50);
    a->Create();
    b = new QWindow(app->GetShell(), 300, 100, 50, 50);
    b->Create();
  }
  // The windows go while the application and its shell still exist, the reverse of SetUp.
  void TearDown() override {
    delete a;
    delete b;
    HeadlessApp::TearDown();
  }
  // Types of the queued events, in order.
  static std::vector<int> Types(const std::vector<QEvent>& v) {
    std::vector<int> t;
    for (const QEvent& e : v) t.push_back(e.type);
    return t;
  }
  QWindow *a = nullptr, *b = nullptr;
};
}  // namespace

TEST_F(QWndProcTest, PointerEventsGoToTheWindowUnderThePointerInItsCoordinates) {
  Move(110, 120);
  std::vector<QEvent> ev = Drain();
  // Entering a from nowhere: enter a, leave (no window), then the motion.
  ASSERT_EQ(Types(ev), (std::vector<int>{QEvent::ENTER, QEvent::LEAVE, QEvent::MOTIONNOTIFY}));
  EXPECT_EQ(ev[0].win, a);
  EXPECT_EQ(ev[1].win, nullptr);
  EXPECT_EQ(ev[2].win, a);
  // Window coordinates are the root position less the window's corner: 110 - 100 = 10 and 120 -
  // 100 = 20, while xRoot and yRoot stay as sent.
  EXPECT_EQ(ev[2].x, 10);
  EXPECT_EQ(ev[2].y, 20);
  EXPECT_EQ(ev[2].xRoot, 110);
  EXPECT_EQ(ev[2].yRoot, 120);
  // Into b: enter b, leave a.
  Move(301, 102);
  ev = Drain();
  ASSERT_EQ(Types(ev), (std::vector<int>{QEvent::ENTER, QEvent::LEAVE, QEvent::MOTIONNOTIFY}));
  EXPECT_EQ(ev[0].win, b);
  EXPECT_EQ(ev[1].win, a);
  EXPECT_EQ(ev[2].x, 1);
  // Within b: only the motion.
  Move(305, 105);
  EXPECT_EQ(Types(Drain()), (std::vector<int>{QEvent::MOTIONNOTIFY}));
  // Outside every child the shell (a real window, not converted) gets it.
  Move(5, 6);
  ev = Drain();
  // Going from b to the shell gives three events as well, but only the motion is examined.
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[2].win, app->GetShell());
  EXPECT_EQ(ev[2].x, 5);
  EXPECT_EQ(ev[2].y, 6);
}

// The press at 320,110 lies over b, so only the capture can send it to a.
TEST_F(QWndProcTest, TheCaptureWindowGetsButtonsAndMotionAnywhere) {
  app->GetWindowManager()->SetCapture(a);
  Button(1, true, 320, 110);
  std::vector<QEvent> ev = Drain();
  ASSERT_FALSE(ev.empty());
  // Only the last event is checked, since enter and leave events may come before the button.
  EXPECT_EQ(ev.back().type, QEvent::BUTTONPRESS);
  EXPECT_EQ(ev.back().win, a);
  // 320 - 100 = 220, far beyond a's width of 50: a captured position is converted but not clamped
  // to the window.
  EXPECT_EQ(ev.back().x, 220);
  Button(1, false, 330, 110);
  ev = Drain();
  EXPECT_EQ(ev.back().win, a);
  EXPECT_EQ(ev.back().type, QEvent::BUTTONRELEASE);
}

TEST_F(QWndProcTest, KeysGoToTheFocusWindowElseToTheWindowAtTheOrigin) {
  Key('A', 0);
  std::vector<QEvent> ev = Drain();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].type, QEvent::KEYPRESS);
  EXPECT_EQ(ev[0].win, app->GetShell());
  app->GetWindowManager()->SetFocus(b);
  // Empties the queue after the focus change, so that the count of two below covers the key press
  // and release alone.
  Drain();
  Key('A', QK_SHIFT);
  Key('A', QK_SHIFT, false);
  ev = Drain();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].win, b);
  // n holds the key code in its low bits with the modifier flags ORed in, for releases as well as
  // presses.
  EXPECT_EQ(ev[0].n, 'A' | QK_SHIFT);
  EXPECT_EQ(ev[1].type, QEvent::KEYRELEASE);
  EXPECT_EQ(ev[1].n, 'A' | QK_SHIFT);
}

// The limit is exclusive: a gap of 259 ms still pairs two presses, 260 ms does not. A motion in
// between or a different button also breaks the pair, however short the gap.
TEST_F(QWndProcTest, TwoPressesOfOneButtonWithin260MsMakeADoubleClick) {
  struct Case {
    const char* what;
    int first, second;  // buttons
    int gapMs;
    bool motionBetween;
    int secondType;
  };
  const Case cases[] = {
      {"259 ms apart", 1, 1, 259, false, QEvent::DOUBLECLICK},
      {"260 ms apart", 1, 1, 260, false, QEvent::BUTTONPRESS},
      {"motion between", 1, 1, 50, true, QEvent::BUTTONPRESS},
      {"left then right", 1, 3, 50, false, QEvent::BUTTONPRESS},
      {"right twice", 3, 3, 0, false, QEvent::DOUBLECLICK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs on a freshly initialised queue, so events of the case before cannot be taken
    // for its own.
    QEventFree();
    QEventInit();
    // The pointer is put in place before the first press, because a motion after it would break
    // the pair under test.
    Move(120, 120);
    Button(c.first, true, 120, 120);
    Button(c.first, false, 120, 120);
    Advance(c.gapMs);
    if (c.motionBetween) Move(121, 120);
    Button(c.second, true, 120, 120);
    std::vector<QEvent> ev = Drain();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().type, c.secondType);
    // A double click carries its button in n just as a press does.
    EXPECT_EQ(ev.back().n, c.second);
    EXPECT_EQ(ev.back().win, a);
  }
}

// The presses fall at 0, 100, 300 and 600 ms. The third is 300 ms after the first but only 200 ms
// after the second, so each gap is measured from the press just before, even when that one was
// itself a double click. The last gap of 300 ms is too long and starts over with a plain press.
TEST_F(QWndProcTest, AThirdPressSoonAfterADoubleClickIsADoubleClickAgain) {
  Move(120, 120);
  Button(1, true, 120, 120);
  Advance(100);
  Button(1, true, 120, 120);
  Advance(200);
  Button(1, true, 120, 120);
  Advance(300);
  Button(1, true, 120, 120);
  std::vector<int> presses;
  for (const QEvent& e : Drain())
    if (e.type == QEvent::BUTTONPRESS || e.type == QEvent::DOUBLECLICK) presses.push_back(e.type);
  EXPECT_EQ(presses, (std::vector<int>{QEvent::BUTTONPRESS, QEvent::DOUBLECLICK, QEvent::DOUBLECLICK,
                                       QEvent::BUTTONPRESS}));
}

TEST_F(QWndProcTest, APressIsTimedWhenTheSystemHadItNotWhenItWasPumped) {
  // Two clicks 300 ms apart that reach the program in one pump are two
  // presses.
  Move(120, 120);
  // Moves the clock on first, so that a press stamped 300 ms back does not fall before the Move.
  Advance(300);
  // The last argument is the age of the press in ms. Both presses are sent at the same clock time,
  // so timing them on arrival would give a gap of 0 and a double click.
  Button(1, true, 120, 120, 300);
  Button(1, true, 120, 120, 0);
  std::vector<QEvent> ev = Drain();
  EXPECT_EQ(ev.back().type, QEvent::BUTTONPRESS);
}

// Alt with an accent key arms the filter, and the next letter's code is replaced by a composed
// one, with its own modifiers kept. For example 0xBA with Alt, then E, ends in 266, which
// QKeyToChar below turns into 0xEB; with Shift held it is 266 | QK_SHIFT, which gives 0xCB. A
// letter that has no form with that accent passes unchanged and disarms the filter, but pressing
// Shift (key 16) leaves it armed.
TEST_F(QWndProcTest, AltDeadKeysComposeTheNextLetter) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> keys;  // key, modifiers (presses)
    int lastN;
  };
  const int alt = QK_ALT, shift = QK_SHIFT;
  const Case cases[] = {
      {"diaeresis e", {{0xBA, alt}, {'E', 0}}, 266},
      {"diaeresis E with Shift held", {{0xBA, alt}, {16, shift}, {'E', shift}}, 266 | shift},
      {"Alt kept on the letter", {{0xBA, alt}, {'E', alt}}, 266 | alt},
      {"grave a", {{0xC0, alt}, {'A', 0}}, 256},
      {"acute y", {{0xDE, alt}, {'Y', 0}}, 282},
      {"circumflex u", {{0x36, alt | shift}, {'U', 0}}, 280},
      {"tilde n", {{0xC0, alt | shift}, {'N', 0}}, 271},
      {"ring a", {{0xBE, alt}, {'A', 0}}, 261},
      {"cedilla c", {{0xBC, alt}, {'C', 0}}, 262},
      {"stroke o", {{0xBF, alt}, {'O', 0}}, 277},
      {"a letter without the accent", {{0xBA, alt}, {'X', 0}}, 'X'},
      {"disarmed by the other key", {{0xBA, alt}, {'X', 0}, {'E', 0}}, 'E'},
      {"ring has no e", {{0xBE, alt}, {'E', 0}}, 'E'},
      {"nothing armed", {{'E', 0}}, 'E'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QEventFree();
    QEventInit();
    for (auto [k, m] : c.keys) Key(k, m);
    std::vector<QEvent> ev = Drain();
    // Each press yields exactly one event: the filter rewrites codes and swallows nothing, not
    // even the accent key.
    ASSERT_EQ(ev.size(), c.keys.size());
    // The arming key itself passes unchanged.
    EXPECT_EQ(ev[0].n, c.keys[0].first | c.keys[0].second);
    EXPECT_EQ(ev.back().n, c.lastN);
  }
}

// The key is queued ahead of the close, so a program sees the key press first.
TEST_F(QWndProcTest, AltF4QueuesTheKeyAndThenACloseForTheShell) {
  Key(115, QK_ALT);
  std::vector<QEvent> ev = Drain();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, QEvent::KEYPRESS);
  EXPECT_EQ(ev[0].n, 115 | QK_ALT);
  EXPECT_EQ(ev[1].type, QEvent::CLOSE);
  EXPECT_EQ(ev[1].win, app->GetShell());
  // Alt must be the only modifier: with none, or with Shift or Ctrl added, F4 is an ordinary key
  // and no CLOSE follows.
  for (int mods : {0, QK_ALT | QK_SHIFT, QK_ALT | QK_CTRL}) {
    Key(115, mods);
    ev = Drain();
    ASSERT_EQ(ev.size(), 1u) << mods;
    EXPECT_EQ(ev[0].type, QEvent::KEYPRESS);
  }
}

TEST_F(QWndProcTest, TheWheelCarriesItsDeltaInXAndYWithoutWindow) {
  // The pointer is given a position over a, yet the event names no window and x and y hold the
  // delta instead.
  appfix::Wheel(-240, 120, 120);
  appfix::Wheel(120);
  // 120 * 400 = 48000 does not fit a signed 16-bit value and is held at 32767 rather than wrapping
  // to a negative delta.
  appfix::Wheel(120 * 400);  // clamped to 16 bits
  std::vector<QEvent> ev = Drain();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].type, QEvent::WHEEL);
  EXPECT_EQ(ev[0].x, -240);
  EXPECT_EQ(ev[0].y, -240);
  EXPECT_EQ(ev[0].n, 0);
  EXPECT_EQ(ev[0].win, nullptr);
  EXPECT_EQ(ev[1].x, 120);
  EXPECT_EQ(ev[2].x, 32767);
}

TEST_F(QWndProcTest, CloseAndActivationAreForTheShell) {
  appfix::Close();
  // Losing activation is queued as ACTIVATE too; there is no separate type for it.
  appfix::Activate(false);
  std::vector<QEvent> ev = Drain();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].type, QEvent::CLOSE);
  EXPECT_EQ(ev[0].win, app->GetShell());
  EXPECT_EQ(ev[1].type, QEvent::ACTIVATE);
  EXPECT_EQ(ev[1].win, app->GetShell());
}

// An expected 0 means that the key gives no character. Keypad digits follow the digit row even
// under Shift (0x69 gives '(' like '9'), but keypad minus 0x6D stays '-' where 0xBD becomes '_'.
// Code 262 has no character, although the dead-key filter can produce it.
TEST(QKeyToChar, TurnsKeysWithModifiersIntoWindows1252Characters) {
  struct Case {
    int key;
    int ch;
  };
  const Case cases[] = {
      {' ', ' '},
      {'0', '0'},
      {'9', '9'},
      {0x60, '0'},
      {0x69, '9'},
      {'A', 'a'},
      {'Z', 'z'},
      {0x6A, '*'},
      {0x6B, '+'},
      {0x6D, '-'},
      {0xBD, '-'},
      {0x6E, '.'},
      {0xBE, '.'},
      {0x6F, '/'},
      {0xBF, '/'},
      {0xBA, ';'},
      {0xBB, '='},
      {0xBC, ','},
      {0xC0, '`'},
      {0xDB, '['},
      {0xDC, '\\'},
      {0xDD, ']'},
      {0xDE, '\''},
      {256, 0xE0},
      {261, 0xE5},
      {262, 0},
      {263, 0xE8},
      {266, 0xEB},
      {270, 0xEF},
      {271, 0xF1},
      {272, 0xF2},
      {275, 0xF6},
      {276, 0xF5},
      {277, 0xF8},
      {278, 0xF9},
      {281, 0xFC},
      {282, 0xFD},
      {283, 0},
      {QK_SHIFT | ' ', ' '},
      {QK_SHIFT | 'A', 'A'},
      {QK_SHIFT | '0', ')'},
      {QK_SHIFT | '1', '!'},
      {QK_SHIFT | '2', '@'},
      {QK_SHIFT | '6', '^'},
      {QK_SHIFT | 0x69, '('},
      {QK_SHIFT | 0xBB, '+'},
      {QK_SHIFT | 0x6D, '-'},
      {QK_SHIFT | 0xBA, ':'},
      {QK_SHIFT | 0xBC, '<'},
      {QK_SHIFT | 0xBD, '_'},
      {QK_SHIFT | 0xBE, '>'},
      {QK_SHIFT | 0xBF, '?'},
      {QK_SHIFT | 0xC0, '~'},
      {QK_SHIFT | 0xDB, '{'},
      {QK_SHIFT | 0xDC, '|'},
      {QK_SHIFT | 0xDD, '}'},
      {QK_SHIFT | 0xDE, '"'},
      {QK_SHIFT | 266, 0xCB},
      {QK_SHIFT | 256, 0xC0},
      {QK_SHIFT | 282, 0xDD},
      {QK_SHIFT | 262, 0},
      {QK_ALT | '3', 0xA3},
      {QK_ALT | 'E', 0x80},
      {QK_ALT | 0xBF, 0xBF},
      {QK_ALT | 'A', 0},
      {QK_CTRL | 'A', 0},
      {QK_SHIFT | QK_ALT | 'A', 0},
      {13, 0},
      {0x70, 0},
  };
  // Compared as int, so codes above 0x7F must come back positive: 0xE0 has to be 224, not -32.
  for (const Case& c : cases) EXPECT_EQ(int(QKeyToChar(c.key)), c.ch) << std::hex << c.key;
}
