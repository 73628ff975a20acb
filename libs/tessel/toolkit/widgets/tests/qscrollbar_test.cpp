// Scroll bars without a display: the parts' places, arrow clicks and
// slider events turned into the bar's own events, moving, hiding and
// showing with the parts.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qprop.h>
#include <tessel/qscrollbar.h>
#include <tessel/qshell.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

namespace {
using appfix::Button;
using appfix::Move;

class QScrollBarTest : public widgetfix::WidgetApp {
 protected:
  void Click(int x, int y) {
    appfix::Advance(1000);
    Button(1, true, x, y);
    Button(1, false, x, y);
    Run();
  }
};

TEST_F(QScrollBarTest, PartsArePlacedAlongTheBar) {
  QScrollBar v(app->GetShell(), QRect(50, 20, 17, 100), QScrollBar::VERTICAL);
  EXPECT_STREQ(v.GetFirstButton()->GetText(), "$UP");
  EXPECT_STREQ(v.GetSecondButton()->GetText(), "$DOWN");
  EXPECT_EQ(widgetfix::RelRect(v.GetFirstButton()), QRect(0, 0, 17, 16));
  EXPECT_EQ(v.GetSecondButton()->GetRelY(), 84);
  EXPECT_EQ(v.GetProp()->GetRelY(), 16);
  EXPECT_EQ(v.GetProp()->GetHeight(), 68);
  EXPECT_EQ(v.GetProp()->GetType(), QProp::VERTICAL);
  EXPECT_EQ(v.GetProp()->GetPropFlags() & QProp::CLICK_ON_DRAG, QProp::CLICK_ON_DRAG);
  EXPECT_EQ(v.GetProp()->GetCompoundOwner(), &v);
  EXPECT_EQ(v.GetEventMask(), 1);
  QScrollBar h(app->GetShell(), QRect(100, 300, 200, 16), 0);
  EXPECT_EQ(h.GetType(), QScrollBar::HORIZONTAL);
  EXPECT_STREQ(h.GetFirstButton()->GetText(), "$LEFT");
  EXPECT_STREQ(h.GetSecondButton()->GetText(), "$RIGHT");
  EXPECT_EQ(widgetfix::RelRect(h.GetSecondButton()), QRect(183, 0, 17, 16));
  EXPECT_EQ(widgetfix::RelRect(h.GetProp()), QRect(17, 0, 166, 16));
  EXPECT_EQ(h.GetProp()->GetType(), QProp::HORIZONTAL);
  // Moving takes the parts along.
  h.MoveTo(10, 400);
  EXPECT_EQ(h.GetFirstButton()->GetX(), 10);
  EXPECT_EQ(h.GetProp()->GetX(), 27);
  EXPECT_EQ(h.GetSecondButton()->GetX(), 193);
  EXPECT_EQ(h.GetSecondButton()->GetY(), 400);
  h.Hide();
  EXPECT_FALSE(h.GetProp()->IsVisible());
  EXPECT_FALSE(h.GetFirstButton()->IsVisible());
  h.Show();
  EXPECT_TRUE(h.GetSecondButton()->IsVisible());
  EXPECT_TRUE(h.IsVisible());
}

TEST_F(QScrollBarTest, ArrowsStepTheSliderAndThePartsEventsBecomeTheBars) {
  QScrollBar v(app->GetShell(), QRect(50, 20, 17, 100), QScrollBar::VERTICAL);
  v.GetProp()->SetRange(0, 10);
  v.GetProp()->SetValue(5);
  Click(55, 110);  // the down arrow
  auto ev = Posted();
  EXPECT_EQ(v.GetProp()->GetValue(), 6);
  EXPECT_EQ(OfType(ev, QEvent::CLICK, &v).size(), 1u);
  // The parts' own events are taken by the bar.
  EXPECT_TRUE(OfType(ev, QEvent::CLICK, v.GetSecondButton()).empty());
  Click(55, 25);  // the up arrow
  EXPECT_EQ(v.GetProp()->GetValue(), 5);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &v).size(), 1u);
  // A quick second press is a double click: one more step.
  appfix::Advance(1000);
  Button(1, true, 55, 25);
  Button(1, false, 55, 25);
  Button(1, true, 55, 25);
  Button(1, false, 55, 25);
  Run();
  EXPECT_EQ(v.GetProp()->GetValue(), 3);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, &v).size(), 2u);
  // The arrows stop at the ends.
  v.GetProp()->SetValue(10);
  Click(55, 110);
  EXPECT_EQ(v.GetProp()->GetValue(), 10);
  // Dragging the knob: each motion is a click of the bar, the moves are
  // value changes of the bar, and the release a click with the value.
  Posted();
  v.GetProp()->SetValue(0);
  appfix::Advance(1000);
  const int kx = 55, ky = 20 + 16 + 2;
  Button(1, true, kx, ky);
  Move(kx, ky + 34);
  Button(1, false, kx, ky + 34);
  Run();
  auto drag = Posted();
  auto changes = OfType(drag, QEvent::CHANGE, &v);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].n, v.GetProp()->GetValue());
  EXPECT_GT(v.GetProp()->GetValue(), 0);
  auto clicks = OfType(drag, QEvent::CLICK, &v);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].n, v.GetProp()->GetValue());
}
}  // namespace
