// Combo boxes without a display: the three windows, the choices, and the
// pop-up in its nested loop: where the list opens (below, above, fewer
// rows), what ends it (a chosen item, "$DOWN" again, another button, a
// press on nothing) and what the parent sees afterwards.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qcombo.h>
#include <tessel/qedit.h>
#include <tessel/qevent.h>
#include <tessel/qlistbox.h>
#include <tessel/qscrollbar.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include "support/dialogscript.h"
#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Tap;
using dlgfix::Script;

class QComboTest : public widgetfix::WidgetApp {
 protected:
  void TearDown() override {
    combo.reset();
    WidgetApp::TearDown();
  }
  QCombo* Make(int x, int y, int flags = 0, int items = 3) {
    combo = std::make_unique<QCombo>(app->GetShell(), QRect(x, y, 150, 24), 64, flags);
    for (int i = 0; i < items; i++) combo->Add(("item " + std::to_string(i)).c_str());
    return combo.get();
  }
  static void ClickAt(int x, int y) {
    appfix::Advance(1000);
    Button(1, true, x, y);
    Button(1, false, x, y);
  }
  static void ClickOn(QWindow* w) {
    const QRect& r = w->GetRect();
    ClickAt(r.x + r.wid / 2, r.y + r.hgt / 2);
  }
  // Opens the pop-up with a click of "$DOWN"; the steps run while it is open.
  void OpenWith(Script& s) {
    ClickOn(combo->GetButton());
    Run();
    EXPECT_EQ(s.Left(), 0);
    EXPECT_FALSE(combo->IsPopupOpen());
  }
  // The row of the list at which item i is drawn (shell coordinates).
  QRect ItemRect(int i) {
    QListBox* l = combo->GetList();
    return QRect(l->GetX() + 4, l->GetY() + 4 + (i - l->GetTop()) * widgetfix::kLineHeight, 50,
                 widgetfix::kLineHeight);
  }

  std::unique_ptr<QCombo> combo;
};
}  // namespace

TEST_F(QComboTest, AReadOnlyFieldAButtonAndAHiddenListBelow) {
  Make(40, 50, QCombo::AUTOSIZE);
  EXPECT_STREQ(combo->ClassName(), "QCombo");
  QEdit* e = combo->GetEdit();
  EXPECT_EQ(e->GetRect(), QRect(40, 50, 130, widgetfix::kLineHeight + 8));
  EXPECT_TRUE(e->IsReadOnly());
  EXPECT_TRUE(e->GetEditFlags() & QEdit::ENTER_HANDLED);
  EXPECT_EQ(e->GetMaxLength(), 64);
  QButton* b = combo->GetButton();
  EXPECT_EQ(b->GetRect(), QRect(170, 50, 20, widgetfix::kLineHeight + 8));
  EXPECT_STREQ(b->GetText(), "$DOWN");
  EXPECT_TRUE(b->GetButtonFlags() & QButton::NO_SHADOW);
  EXPECT_EQ(b->GetTabOrder(), -1);
  QListBox* l = combo->GetList();
  EXPECT_EQ(l->GetX(), 40);
  EXPECT_EQ(l->GetY(), 50 + widgetfix::kLineHeight + 8);
  EXPECT_EQ(l->GetWidth(), 150);
  EXPECT_FALSE(l->IsVisible());
  EXPECT_TRUE(l->GetListFlags() & QListBox::AUTOSIZE);
  EXPECT_EQ(l->GetRows(), 3);
  for (QWindow* w : {static_cast<QWindow*>(e), static_cast<QWindow*>(b), static_cast<QWindow*>(l)})
    EXPECT_EQ(w->GetCompoundOwner(), combo.get());
  Make(40, 50, 0);
  EXPECT_FALSE(combo->GetList()->GetListFlags() & QListBox::AUTOSIZE);
  EXPECT_EQ(combo->GetList()->GetRows(), (200 - 8) / widgetfix::kLineHeight);

  combo->Hide();
  EXPECT_FALSE(combo->GetEdit()->IsVisible());
  EXPECT_FALSE(combo->GetButton()->IsVisible());
  combo->Show();
  EXPECT_TRUE(combo->GetEdit()->IsVisible());
  EXPECT_TRUE(combo->GetButton()->IsVisible());
  EXPECT_FALSE(combo->GetList()->IsVisible());
}

TEST_F(QComboTest, ChoicesAreSelectedByIndexValueOrTextAndCopiedIntoTheField) {
  Make(40, 50, 0, 0);
  combo->Add("pear");
  combo->Add("apple");
  combo->Add("fig");
  combo->GetList()->SetItemValue(2, 42);
  EXPECT_EQ(combo->GetSelection(), -1);
  combo->Select(1);
  EXPECT_EQ(combo->GetSelection(), 1);
  EXPECT_STREQ(combo->GetText(), "apple");
  combo->Select(3);  // out of range: nothing
  combo->Select(-1);
  EXPECT_STREQ(combo->GetText(), "apple");
  EXPECT_TRUE(combo->SelectByValue(42));
  EXPECT_STREQ(combo->GetText(), "fig");
  EXPECT_FALSE(combo->SelectByValue(7));
  EXPECT_TRUE(combo->SelectByText("pear"));
  EXPECT_EQ(combo->GetSelection(), 0);
  EXPECT_FALSE(combo->SelectByText("plum"));
  EXPECT_STREQ(combo->GetText(), "pear");
  combo->Sort();
  EXPECT_STREQ(combo->GetList()->GetItemText(0), "apple");
  combo->SetText("free text");
  EXPECT_STREQ(combo->GetText(), "free text");
  combo->SetRows(2);
  EXPECT_EQ(combo->GetList()->GetRows(), 2);
  combo->Empty();
  EXPECT_EQ(combo->GetList()->GetItemCount(), 0);
  EXPECT_STREQ(combo->GetText(), "");
}

TEST_F(QComboTest, ChoosingAnItemCopiesItClosesThePopUpAndTellsTheParent) {
  Make(40, 50);
  Posted();
  Script s;
  s.Then([&] {
    EXPECT_TRUE(combo->IsPopupOpen());
    QListBox* l = combo->GetList();
    EXPECT_TRUE(l->IsVisible());
    EXPECT_EQ(l->GetY(), 50 + widgetfix::kLineHeight + 8);  // below the field
    // The pop-up's windows are on top.
    QWindowManager* wm = app->GetWindowManager();
    EXPECT_TRUE(wm->GetWindow(0)->IsDescendantOf(l) || wm->GetWindow(0) == combo->GetButton());
    const QRect r = ItemRect(2);
    ClickAt(r.x + 5, r.y + 5);
  });
  OpenWith(s);
  EXPECT_STREQ(combo->GetText(), "item 2");
  EXPECT_FALSE(combo->GetList()->IsVisible());
  // First the combo's own click (the pop-up has closed), then the field's.
  const auto clicks = OfType(Posted(), QEvent::CLICK);
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].win, combo.get());
  EXPECT_EQ(clicks[1].win, combo->GetEdit());
  EXPECT_EQ(app->GetEventProc() != nullptr, true);  // the program's is back
}

TEST_F(QComboTest, AListThatDoesNotFitBelowOpensAboveTheField) {
  Make(40, 300);
  const int h = combo->GetList()->GetHeight();
  ASSERT_GT(300 + 24 + h, 480);
  Script s;
  s.Then([&] {
    EXPECT_EQ(combo->GetList()->GetY(), 300 - h);
    EXPECT_EQ(combo->GetList()->GetRows(), 12);
    // Its scroll bar went along.
    EXPECT_EQ(combo->GetList()->GetScrollBar()->GetY(), 300 - h + 2);
    Tap(27);  // swallowed
  });
  s.Then([&] {
    EXPECT_TRUE(combo->IsPopupOpen());
    ClickOn(combo->GetButton());  // "$DOWN" again closes it
  });
  OpenWith(s);
  EXPECT_STREQ(combo->GetText(), "");
}

TEST_F(QComboTest, AListThatFitsNeitherWayLosesRowsUntilItFitsAboveOrHasOne) {
  // Room neither below nor above: rows go until one is left.
  app->GetShell()->SetSize(640, 40);
  Make(40, 5);
  Script s;
  s.Then([&] {
    EXPECT_EQ(combo->GetList()->GetRows(), 1);
    EXPECT_EQ(combo->GetList()->GetY(), 29);
    ClickAt(600, 35);  // a press on nothing ends it
  });
  OpenWith(s);
  // Rows go until the list fits above the field (60 - (3 * 16 + 5) > 0).
  app->GetShell()->SetSize(640, 120);
  Make(40, 60);
  s.Then([&] {
    EXPECT_EQ(combo->GetList()->GetRows(), 3);
    EXPECT_EQ(combo->GetList()->GetY(), 7);
    ClickAt(600, 100);
  });
  OpenWith(s);
}

TEST_F(QComboTest, AnotherButtonClosesThePopUpAndThenWorksAsUsual) {
  Make(40, 50);
  QButton other(app->GetShell(), QRect(400, 50, 80, 30), "Other");
  Posted();
  Script s;
  s.Then([&] {
    Tap('A');  // no window takes it: swallowed
    ClickOn(&other);
  });
  OpenWith(s);
  const auto after = Posted();
  EXPECT_TRUE(OfType(after, QEvent::KEYPRESS).empty());
  EXPECT_EQ(OfType(after, QEvent::CLICK, &other).size(), 1u);
  EXPECT_EQ(OfType(after, QEvent::CLICK, combo.get()).size(), 1u);
  EXPECT_STREQ(combo->GetText(), "");
}
