// Spinners without a display: the text written from the fields (decimals
// from the step, padding), normalising with and without carry, the buttons
// stepping the field under the cursor, the text read back after a key, and
// the click the parent sees.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qshell.h>
#include <tessel/qspinner.h>
#include <tessel/qstring.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Push;
using appfix::Tap;

// One spinner per test, owned by sp and built by Make; Text and Cursor work on its edit. Fields
// count from the right: field 0 is the last number of the text.
class QSpinnerTest : public widgetfix::WidgetApp {
 protected:
  // Members die only with the fixture, after TearDown has run, so the spinner is reset here to go
  // before the base class tears down.
  void TearDown() override {
    sp.reset();
    WidgetApp::TearDown();
  }
  QSpinner* Make(int fields = 1, int flags = 0) {
    // On a second Make in one test the new spinner is built before the assignment destroys the old
    // one; pointers from the first Make are dead afterwards.
    sp = std::make_unique<QSpinner>(app->GetShell(), QRect(50, 60, 120, 24));
    sp->fieldCount = fields;
    sp->spinFlags = flags;
    // The field count and flags are written straight into the members, so the text has to be
    // rewritten to match them.
    sp->UpdateText();
    return sp.get();
  }
  std::string Text() const { return sp->GetEdit()->GetText(); }
  // The edit's cursor to a column.
  void Cursor(int col) { sp->GetEdit()->Goto(col); }

  std::unique_ptr<QSpinner> sp;
};
}  // namespace

TEST_F(QSpinnerTest, ItIsAnEditWithTwoHalfHighButtonsBesideIt) {
  Make();
  // The spinner answers with the base window's name, so a look-up by class name cannot tell it
  // from a plain window.
  EXPECT_STREQ(sp->ClassName(), "QWindow");
  QEdit* e = sp->GetEdit();
  EXPECT_EQ(e->GetRelX(), 0);
  // 120 less the 17 of the arrow buttons.
  EXPECT_EQ(e->GetWidth(), 103);
  EXPECT_EQ(e->GetHeight(), widgetfix::kLineHeight + 8);
  EXPECT_EQ(e->GetEditFlags(), 0x1700);
  EXPECT_EQ(e->GetMaxLength(), 80);
  const int half = (widgetfix::kLineHeight + 8) / 2;
  EXPECT_EQ(sp->GetUpButton()->GetRect(), QRect(50 + 103, 60, 17, half));
  EXPECT_EQ(sp->GetDownButton()->GetRect(), QRect(50 + 103, 60 + half, 17, half));
  EXPECT_STREQ(sp->GetUpButton()->GetText(), "$UP");
  EXPECT_STREQ(sp->GetDownButton()->GetText(), "$DOWN");
  EXPECT_EQ(sp->GetUpButton()->GetTabOrder(), -1);
  EXPECT_EQ(sp->GetDownButton()->GetTabOrder(), -1);
  EXPECT_EQ(e->GetCompoundOwner(), sp.get());
  EXPECT_EQ(sp->GetUpButton()->GetCompoundOwner(), sp.get());
  EXPECT_EQ(Text(), "0");
  sp->Hide();
  EXPECT_FALSE(e->IsVisible());
  EXPECT_FALSE(sp->GetDownButton()->IsVisible());
  sp->Show();
  EXPECT_TRUE(e->IsVisible());
  EXPECT_TRUE(sp->GetUpButton()->IsVisible());
}

// The step sets the decimals: 0.25 gives two, 0.1 one. 2.25 lies exactly between 2.2 and 2.3 and
// is expected as 2.2. PAD fills the whole part to the digits of the largest shown value: a maximum
// of 1000 gives three, as in 999.
TEST_F(QSpinnerTest, NumbersShowTheDecimalsOfTheirStepAndPadWhenAsked) {
  struct Case {
    float step, max, value;
    int flags;
    const char* text;
  } cases[] = {
      {0.25f, 100, 1, 0, "1.00"},
      {0.25f, 100, 0.5f, 0, "0.50"},
      {1, 100, 58, 0, "58"},
      {0.1f, 100, 2.25f, 0, "2.2"},
      {1, 60, 5, QSpinner::PAD, "05"},
      {1, 1000, 7, QSpinner::PAD, "007"},
      {0.5f, 20, 3, QSpinner::PAD, "03.0"},
      {1, 5, 3, QSpinner::PAD, "3"},
  };
  for (const Case& c : cases) {
    Make(1, c.flags);
    sp->SetStep(0, c.step);
    sp->SetMax(0, c.max);
    // The value comes last, so that the text is written with the step and maximum of this case.
    sp->SetValue(0, c.value);
    EXPECT_EQ(Text(), c.text) << c.value << " step " << c.step;
  }
  // Three fields: field 2 first.
  Make(3);
  sp->SetValue(0, 3);
  sp->SetValue(1, 2);
  sp->SetValue(2, 1);
  EXPECT_EQ(Text(), "1:2:3");
  EXPECT_EQ(std::string(sp->FormatText().cstr()), "1:2:3");
}

TEST_F(QSpinnerTest, OutOfRangeValuesClampOrWithCarryWrapIntoTheNextField) {
  Make(2);
  sp->SetMax(0, 60);
  sp->SetValue(0, 75);
  EXPECT_EQ(sp->GetValue(0), 59);  // the maximum itself is never shown
  sp->SetValue(0, -3);
  EXPECT_EQ(sp->GetValue(0), 0);
  sp->SetValue(3, 12);  // no field 3: nothing changes
  sp->SetMax(7, 1);
  EXPECT_EQ(Text(), "0:0");
  EXPECT_EQ(sp->GetStep(5), 0);

  Make(3, QSpinner::CARRY);
  // Field 2 keeps its default maximum of 100, which the last step of this test relies on.
  sp->SetMax(0, 60);
  sp->SetMax(1, 60);
  sp->SetValue(1, 59);
  sp->SetValue(0, 60);  // wraps twice: 0:59:60 -> 1:0:0
  EXPECT_EQ(Text(), "1:0:0");
  // Field 0 falls below 0, becomes 59 and takes one from field 1; that goes from 0 to 59 in the
  // same way and takes the 1 of field 2.
  sp->SetValue(0, -1);  // 1:0:-1 -> 0:59:59
  EXPECT_EQ(Text(), "0:59:59");
  // A carry out of field 2 is lost.
  sp->SetValue(2, 100);
  EXPECT_EQ(sp->GetValue(2), 0);
}

TEST_F(QSpinnerTest, UpWithTheCursorInTheRightNumberCarriesIntoTheLeftOne) {
  Make(2, QSpinner::CARRY);
  sp->SetMax(0, 60);
  sp->SetValue(0, 58);
  sp->SetValue(1, 1);
  ASSERT_EQ(Text(), "1:58");
  // The cursor picks the field the buttons step, so it must stay in the right number while the
  // text is rewritten between the two clicks.
  Cursor(3);
  EXPECT_EQ(sp->GetCursorField(), 0);
  Posted();
  Push(QEvent::CLICK, sp->GetUpButton());
  Run();
  EXPECT_EQ(Text(), "1:59");
  Push(QEvent::CLICK, sp->GetUpButton());
  Run();
  EXPECT_EQ(Text(), "2:0");
  // Each reached the parent as a click of the spinner.
  const auto clicks = OfType(Posted(), QEvent::CLICK);
  // Counted for all windows, so this also shows that the arrow buttons' own clicks did not get
  // through.
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].win, sp.get());
  // Down again wraps back.
  Cursor(2);
  Push(QEvent::CLICK, sp->GetDownButton());
  Run();
  EXPECT_EQ(Text(), "1:59");
  // In the left number the buttons step field 1.
  Cursor(0);
  EXPECT_EQ(sp->GetCursorField(), 1);
  Push(QEvent::CLICK, sp->GetUpButton());
  Run();
  EXPECT_EQ(Text(), "2:59");
}

TEST_F(QSpinnerTest, AtTheMaximumWithoutCarryUpKeepsTheLargestShownValue) {
  Make();
  sp->SetValue(0, 99);
  // 99 + 1 reaches the default maximum of 100 and is clamped back to 99.
  Push(QEvent::CLICK, sp->GetUpButton());
  Run();
  EXPECT_EQ(Text(), "99");
  // A double click steps twice and reaches the parent as a click.
  Posted();
  // No CLICK is pushed before it, so both steps come from this one event: 99 to 97.
  Push(QEvent::DOUBLECLICK, sp->GetDownButton());
  Run();
  EXPECT_EQ(Text(), "97");
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, sp.get()).size(), 1u);
}

TEST_F(QSpinnerTest, TheClickStepIsSeparateOnlyWhenAsked) {
  Make();
  sp->SetStep(0, 2);
  sp->SetClickStep(0, 10);  // not asked for: ignored
  sp->Up(0);
  EXPECT_EQ(sp->GetValue(0), 2);
  sp->spinFlags = QSpinner::CLICK_STEP;
  // Set again because the call without the flag was dropped. The SetStep after it must leave the
  // click step alone.
  sp->SetClickStep(0, 10);
  sp->SetStep(0, 1);
  // 2 + 3 * 10 = 32: the sign of the count is ignored.
  sp->Up(0, -3);  // |count|
  EXPECT_EQ(sp->GetValue(0), 32);
  EXPECT_EQ(sp->GetStep(0), 1);
}

TEST_F(QSpinnerTest, SetCursorFieldMovesTheCursorIntoTheField) {
  Make(3);
  sp->SetValue(2, 12);
  sp->SetValue(1, 34);
  sp->SetValue(0, 56);
  ASSERT_EQ(Text(), "12:34:56");
  Cursor(7);
  // Field 2 covers columns 0 to 2 and field 0 columns 6 to 8. The cursor goes to the nearest
  // column of the field: from 7 left to 2, then from 2 right to 6.
  sp->SetCursorField(2);
  EXPECT_EQ(sp->GetCursorField(), 2);
  EXPECT_EQ(sp->GetEdit()->GetCursorColumn(), 2);
  sp->SetCursorField(0);
  EXPECT_EQ(sp->GetCursorField(), 0);
  EXPECT_EQ(sp->GetEdit()->GetCursorColumn(), 6);
  sp->SetCursorField(3);  // no such field
  EXPECT_EQ(sp->GetEdit()->GetCursorColumn(), 6);
}

TEST_F(QSpinnerTest, TypedTextIsReadBackOnKeyReleaseAndEnterMovesTheFocusOn) {
  Make(2, QSpinner::CARRY);
  sp->SetMax(0, 60);
  QButton next(app->GetShell(), QRect(300, 300, 40, 20), "next");
  app->GetWindowManager()->SetFocus(sp->GetEdit());
  Run();
  sp->GetEdit()->SetText("1:75");
  Posted();
  Tap(16);  // any key release reads the text
  Run();
  // 75 is over the maximum of 60: field 0 becomes 0, not the remainder 15, and one is carried into
  // field 1.
  EXPECT_EQ(Text(), "2:0");
  EXPECT_EQ(sp->GetValue(1), 2);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, sp.get()).size(), 1u);
  sp->GetEdit()->SetText("3:abc");
  Tap(13);
  Run();
  EXPECT_EQ(Text(), "3:0");
  EXPECT_EQ(app->GetWindowManager()->GetFocus(), &next);
}
