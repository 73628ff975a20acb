// Check boxes without a display: the toggle walked as a table with input
// through the window procedure, any button, releases outside, shortcuts,
// sizes and the text's place.
#include <tessel/qapp.h>
#include <tessel/qcheck.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

namespace {
using appfix::Button;

class QCheckTest : public widgetfix::WidgetApp {};

// One row of the toggle table: the button input, then the state expected once it has run. The
// events field counts the clicks posted since the row before.
struct CheckStep {
  const char* what;
  int button;
  bool down;
  int x, y;
  int checked;
  bool pressed;
  int events;
};

// The rows run on one box, so each starts from the state the last one left; reordering them
// changes the expected values.
TEST_F(QCheckTest, EveryCompletedClickTogglesWhateverTheButtonAndWhereverTheRelease) {
  QCheck c(app->GetShell(), QRect(100, 100, 0, 0), "Shadow");
  // 6 characters of 8 plus 20: 68 x 16 at (100, 100).
  const CheckStep steps[] = {
      {"left press", 1, true, 105, 105, 0, true, 0},
      {"left release", 1, false, 105, 105, 1, false, 1},
      {"right press", 3, true, 110, 110, 1, true, 0},
      {"right release", 3, false, 110, 110, 0, false, 1},
      {"press inside", 1, true, 160, 110, 0, true, 0},
      {"release far outside", 1, false, 400, 300, 1, false, 1},
      {"a release without a press", 1, false, 105, 105, 1, false, 0},
  };
  for (const CheckStep& s : steps) {
    SCOPED_TRACE(s.what);
    appfix::Advance(1000);
    Button(s.button, s.down, s.x, s.y);
    Run();
    EXPECT_EQ(c.GetState(), s.checked);
    EXPECT_EQ(c.IsPressed(), s.pressed);
    // The capture is held exactly while the box is pressed, also for the release at (400, 300),
    // which lies outside the box and still toggles it.
    EXPECT_EQ(app->GetWindowManager()->GetCapture() == &c, s.pressed);
    EXPECT_EQ(int(OfType(Posted(), QEvent::CLICK, &c).size()), s.events);
  }
}

// The empty box keeps the 33 x 44 it was given, while a size of 0 is worked out from the text:
// "Grid" gives 4 * 8 + 20 = 52.
TEST_F(QCheckTest, SizesShortcutsAndTheEventType) {
  QCheck empty(app->GetShell(), QRect(10, 10, 33, 44), "");
  EXPECT_EQ(empty.GetWidth(), 33);
  EXPECT_EQ(empty.GetHeight(), 44);
  EXPECT_STREQ(empty.ClassName(), "check");
  EXPECT_EQ(empty.GetEventMask(), 11);
  QCheck c(app->GetShell(), QRect(100, 100, 0, 0), "Grid");
  EXPECT_EQ(c.GetWidth(), 4 * 8 + 20);
  EXPECT_EQ(c.GetHeight(), widgetfix::kLineHeight);
  // A later text does not resize the box.
  c.SetText("A much longer text");
  EXPECT_EQ(c.GetWidth(), 4 * 8 + 20);
  c.SetShortcut('G' | QK_ALT, 3);
  int v = 0;
  EXPECT_EQ(c.GetShortcut(&v), 'G' | QK_ALT);
  EXPECT_EQ(v, 3);
  widgetfix::Chord('G', QK_ALT);
  Run();
  // Posted hands over the events gathered so far and starts afresh, so the result is kept for the
  // checks below.
  auto ev = Posted();
  EXPECT_EQ(c.GetState(), 1);
  EXPECT_EQ(OfType(ev, QEvent::CLICK, &c).size(), 1u);
  EXPECT_EQ(app->GetWindowManager()->GetCapture(), nullptr);
  // Other keys, Tab too, are left alone.
  widgetfix::Chord('G');
  Run();
  EXPECT_EQ(c.GetState(), 1);
  EXPECT_FALSE(c.EvKeyPress(9, 0, 0));
  c.SetEventType(QEvent::CHANGE);
  widgetfix::Chord('G', QK_ALT);
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CHANGE, &c).size(), 1u);
  EXPECT_EQ(c.GetState(), 0);
  // A type of 0 brings back the default, CLICK.
  c.SetEventType(0);
  EXPECT_EQ(c.GetEventType(), QEvent::CLICK);
  // 0x101 reads back as 1, so a state is reported as 0 or 1 and not as the number passed in.
  c.SetState(0x101);
  EXPECT_EQ(c.GetState(), 1);
}

TEST_F(QCheckTest, TheTextIsDrawnRightOfTheBoxCentredInTheHeight) {
  QCheck c(app->GetShell(), QRect(100, 100, 200, 30), "");
  c.SetText("Labelled");
  c.SetTextColor(QColor(0, 128, 0, 255));
  // Empties the record of drawn texts, so that the check below counts what Paint adds.
  Drawn();
  c.Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "Labelled");
  EXPECT_EQ(d[0].x, 120);
  // The line is 16 high in a box of 30, so 7 pixels stay free above it and the text starts at 107.
  EXPECT_EQ(d[0].y, 100 + (30 - 16) / 2);
  EXPECT_EQ(d[0].rgba, QColor(0, 128, 0, 255).GetRGBA());
  c.Hide();
  c.Paint();
  EXPECT_TRUE(Drawn().empty());
}
}  // namespace
