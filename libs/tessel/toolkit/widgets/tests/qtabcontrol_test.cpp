// Tab controls without a display: which controls take tabs, the layout
// (widths, the raised current tab, right-to-left), selecting, inserting,
// moving and removing tabs with their pages and the change procedure,
// flashing on the test clock, clicks passed on as the control's, and the
// look-ups by id, tag and text.
#include <tessel/qapp.h>
#include <tessel/qbutton.h>
#include <tessel/qevent.h>
#include <tessel/qgroup.h>
#include <tessel/qshell.h>
#include <tessel/qtabcontrol.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Push;

// The log of the change procedure. It is a global because OnChange is a free function that gets
// the two indexes and the control, but not the fixture.
std::vector<std::string> g_changes;
// Logs a change as "from>to"; a from of -1 means that no tab was current before.
void OnChange(int from, int to, QTabControl*) {
  g_changes.push_back(std::to_string(from) + ">" + std::to_string(to));
}

// Holds one control and the pages made for it. The control only refers to its pages: the fixture
// owns them, so a test can still ask a page whether it is visible after its tab was removed.
class QTabControlTest : public widgetfix::WidgetApp {
 protected:
  void SetUp() override {
    WidgetApp::SetUp();
    // The log outlives each test, so entries of the one before are dropped here.
    g_changes.clear();
  }
  // Pages go first, then the control, and both before the base class tears down; left to the
  // fixture's destructor they would go after it.
  void TearDown() override {
    pages.clear();
    tc.reset();
    WidgetApp::TearDown();
  }
  QTabControl* Make(int w = 200, int h = 150, int flags = 0) {
    tc = std::make_unique<QTabControl>(app->GetShell(), QRect(20, 30, w, h));
    tc->SetControlFlags(flags);
    // Set before a tab is added, so the log also catches the first tab becoming current.
    tc->SetChangeProc(OnChange);
    return tc.get();
  }
  // A position of -1 appends; 0 up to the number of tabs inserts there. The result tells whether
  // the control took the tab.
  bool Add(const char* text, int id = -1, int tag = 0, int position = -1) {
    QTabControl::TabDesc d;
    d.text = text;
    d.id = id;
    d.tag = tag;
    d.position = position;
    return tc->AddTab(d);
  }
  // The page is a child of the shell, not of the control. AddPage sets whether it shows: a page of
  // the current tab is visible, one of another tab hidden.
  QWindow* Page(int tab) {
    pages.push_back(std::make_unique<QWindow>(app->GetShell(), 0, 0, 10, 10));
    pages.back()->Create();
    tc->AddPage(tab, pages.back().get());
    return pages.back().get();
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (int i = 0; i < tc->GetTabCount(); i++) t.push_back(tc->GetTabText(i));
    return t;
  }

  std::unique_ptr<QTabControl> tc;
  std::vector<std::unique_ptr<QWindow>> pages;
};
}  // namespace

TEST_F(QTabControlTest, OnlyAControlWithAParentAndARectangleTakesTabs) {
  QTabControl orphan(nullptr, QRect(0, 0, 100, 100));
  QTabControl::TabDesc d;
  d.text = "x";
  // Without a parent the tab is refused, and the page rectangle is empty although the control
  // itself is 100 by 100.
  EXPECT_FALSE(orphan.AddTab(d));
  EXPECT_EQ(orphan.GetPageRect(), QRect(0, 0, 0, 0));
  QTabControl empty(app->GetShell(), QRect(0, 0, 0, 0));
  EXPECT_FALSE(empty.AddTab(d));
  EXPECT_EQ(empty.GetTabCount(), 0);
  EXPECT_STREQ(empty.ClassName(), "QTabControl");

  Make();
  // Make passed 0 to SetControlFlags, so USABLE is not lost when the caller's flags leave it out.
  EXPECT_TRUE(tc->GetControlFlags() & QTabControl::USABLE);
  EXPECT_EQ(tc->GetCurrentTab(), -1);
  ASSERT_NE(tc->GetPageArea(), nullptr);
  // The page area exists from the start but stays hidden until the first tab is added.
  EXPECT_FALSE(tc->GetPageArea()->IsVisible());
  EXPECT_EQ(tc->GetPageArea()->GetCompoundOwner(), tc.get());
}

TEST_F(QTabControlTest, TheFiveHundredAndFirstTabIsRefused) {
  Make();
  // ASSERT stops at the first refusal, so the last Add below is tried on a control with exactly
  // MAX_TABS tabs.
  for (int i = 0; i < QTabControl::MAX_TABS; i++) ASSERT_TRUE(Add("t")) << i;
  EXPECT_FALSE(Add("one too many"));
  EXPECT_EQ(tc->GetTabCount(), 500);
}

TEST_F(QTabControlTest, TheFirstTabBecomesCurrentAndTheTabsAreLaidOut) {
  Make(200, 150);
  ASSERT_TRUE(Add("One", 7, 70));
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  EXPECT_EQ(g_changes, (std::vector<std::string>{"-1>0"}));
  EXPECT_TRUE(tc->GetPageArea()->IsVisible());
  ASSERT_TRUE(Add("Two"));
  ASSERT_TRUE(Add("Three"));
  QButton* b0 = tc->GetTabButton(0);
  QButton* b1 = tc->GetTabButton(1);
  // The current tab: 33 high, 3 above the others, filled down over its edge.
  EXPECT_EQ(b0->GetRelX(), 0);
  // The raised tab starts at -3 and is 30 + 3 high, so it ends at 30 like the others.
  EXPECT_EQ(b0->GetRelY(), -3);
  EXPECT_EQ(b0->GetHeight(), 33);
  EXPECT_TRUE(b0->GetButtonFlags() & QButton::FILLED);
  EXPECT_EQ(b1->GetRelX(), 50);
  EXPECT_EQ(b1->GetRelY(), 0);
  EXPECT_EQ(b1->GetHeight(), 30);
  EXPECT_FALSE(b1->GetButtonFlags() & QButton::FILLED);
  EXPECT_EQ(tc->GetTabButton(2)->GetRelX(), 100);
  // The tab buttons: no shadow, the control their owner, the blue fill.
  EXPECT_TRUE(b0->GetButtonFlags() & QButton::NO_SHADOW);
  EXPECT_EQ(b0->GetCompoundOwner(), tc.get());
  EXPECT_EQ(b0->GetParent(), tc.get());
  // The page area under the tabs.
  EXPECT_EQ(tc->GetPageArea()->GetRelY(), 29);
  EXPECT_EQ(tc->GetPageArea()->GetWidth(), 200);
  EXPECT_EQ(tc->GetPageArea()->GetHeight(), 120);
  EXPECT_EQ(tc->GetPageRect(), QRect(0, 30, 200, 120));

  // A size of 0 keeps that measure: here the width becomes 80 and the height stays 30, in the next
  // call only the height changes. The buttons are moved, not made anew, so b0 stays valid.
  tc->SetTabSize(80, 0);
  EXPECT_EQ(tc->GetTabHeight(), 30);
  EXPECT_EQ(tc->GetTabButton(2)->GetRelX(), 160);
  tc->SetTabSize(0, 20);
  EXPECT_EQ(b0->GetHeight(), 23);
  EXPECT_EQ(tc->GetPageRect(), QRect(0, 20, 200, 130));
}

// Five tabs of 50 need 250, so FIT_WIDTH shrinks them to 200 / 5 = 40. From the right, tab i
// starts at 200 - width * (i + 1): unfitted, the fifth lands at -50, past the left edge.
TEST_F(QTabControlTest, TabsShrinkToFitOnlyWhenAskedAndRunFromTheRightWhenAsked) {
  struct Case {
    int flags;
    int width;
    std::vector<int> xs;
  } cases[] = {
      {0, 50, {0, 50, 100, 150, 200}},  // past the edge
      {QTabControl::FIT_WIDTH, 40, {0, 40, 80, 120, 160}},
      {QTabControl::FROM_RIGHT, 50, {150, 100, 50, 0, -50}},
      {QTabControl::FIT_WIDTH | QTabControl::FROM_RIGHT, 40, {160, 120, 80, 40, 0}},
  };
  for (const Case& c : cases) {
    // A new control for each case, as the flags have to be in place before the tabs are laid out.
    Make(200, 150, c.flags);
    for (int i = 0; i < 5; i++) Add("tab");
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(tc->GetTabButton(i)->GetWidth(), c.width) << c.flags << " tab " << i;
      EXPECT_EQ(tc->GetTabButton(i)->GetRelX(), c.xs[size_t(i)]) << c.flags << " tab " << i;
    }
  }
  // Four tabs of 50 fill 200 exactly: they too are fitted (n * f >= w).
  Make(200, 150, QTabControl::FIT_WIDTH | QTabControl::MULTI_LINE);
  for (int i = 0; i < 4; i++) Add("tab");
  EXPECT_EQ(tc->GetTabButton(3)->GetWidth(), 50);
  // The control's MULTI_LINE flag is handed on to the buttons of its tabs.
  EXPECT_TRUE(tc->GetTabButton(3)->GetButtonFlags() & QButton::MULTI_LINE);
}

TEST_F(QTabControlTest, SelectingShowsTheTabsPagesAndHidesTheOthers) {
  Make();
  Add("A");
  Add("B");
  Add("C");
  QWindow* a = Page(0);
  QWindow* b1 = Page(1);
  // A tab can have several pages, which show and hide together.
  QWindow* b2 = Page(1);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(b1->IsVisible());
  EXPECT_EQ(tc->GetPageCount(1), 2);
  g_changes.clear();
  EXPECT_EQ(tc->SelectTab(1), 1);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_TRUE(b1->IsVisible());
  EXPECT_TRUE(b2->IsVisible());
  EXPECT_EQ(tc->GetTabButton(1)->GetRelY(), -3);
  EXPECT_EQ(tc->GetTabButton(0)->GetRelY(), 0);
  // A negative index is tab 0; past the last tab nothing changes.
  EXPECT_EQ(tc->SelectTab(-5), 0);
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  // The result is the last index, 2, though tab 0 stays current. To learn which tab is current,
  // ask GetCurrentTab, not the result.
  EXPECT_EQ(tc->SelectTab(9), 2);
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  // Selecting the current tab again keeps its pages.
  EXPECT_EQ(tc->SelectTab(0), 0);
  EXPECT_TRUE(a->IsVisible());
  // Selecting the current tab again still calls the change procedure ("0>0"), while the index past
  // the end does not.
  EXPECT_EQ(g_changes, (std::vector<std::string>{"0>1", "1>0", "0>0"}));
}

TEST_F(QTabControlTest, AClickOfATabSelectsItAndReachesTheParentAsTheControls) {
  Make();
  Add("A");
  Add("B");
  Posted();
  Push(QEvent::CLICK, tc->GetTabButton(1));
  Run();
  EXPECT_EQ(tc->GetCurrentTab(), 1);
  const auto clicks = OfType(Posted(), QEvent::CLICK);
  // Clicks of all windows are counted, so the tab button's own click did not get through beside
  // the control's.
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].win, tc.get());
  // Other events are not the control's.
  QEvent other;
  other.type = QEvent::KEYPRESS;
  other.win = tc.get();
  // False tells the caller that the event was not consumed.
  EXPECT_FALSE(tc->EvProcess(&other));
}

TEST_F(QTabControlTest, InsertingMovesTheCurrentIndexAndABadPlaceIsRefused) {
  Make();
  Add("A");
  Add("B");
  tc->SelectTab(1);
  EXPECT_TRUE(Add("Z", -1, 0, 0));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Z", "A", "B"}));
  // B was current at index 1; a tab put in before it moves the index to 2 with it.
  EXPECT_EQ(tc->GetCurrentTab(), 2);
  EXPECT_EQ(std::string(tc->GetTabText(tc->GetCurrentTab())), "B");
  // A position equal to the number of tabs is still valid and appends.
  EXPECT_TRUE(Add("End", -1, 0, 3));
  EXPECT_EQ(tc->GetCurrentTab(), 2);
  const int windows = app->GetWindowManager()->GetCount();
  EXPECT_FALSE(Add("Bad", -1, 0, 9));
  EXPECT_FALSE(Add("Bad", -1, 0, -2));
  EXPECT_EQ(app->GetWindowManager()->GetCount(), windows);  // its button went again
  EXPECT_EQ(tc->GetTabCount(), 4);
}

TEST_F(QTabControlTest, RemovingTheCurrentTabMakesTabZeroCurrentOnce) {
  Make();
  Add("A");
  Add("B");
  Add("C");
  QWindow* a = Page(0);
  QWindow* c = Page(2);
  tc->SelectTab(2);
  g_changes.clear();
  EXPECT_TRUE(tc->RemoveTab(2));
  // The from index is that of the removed tab, which no longer exists once RemoveTab returns.
  EXPECT_EQ(g_changes, (std::vector<std::string>{"2>0"}));
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(c->IsVisible());
  EXPECT_EQ(tc->GetTabButton(0)->GetRelY(), -3);
  EXPECT_FALSE(tc->RemoveTab(5));

  // A tab before the current one: the current one keeps its pages.
  tc->SelectTab(1);
  // Added while B is current, so it shows at once.
  QWindow* b = Page(1);
  EXPECT_TRUE(tc->RemoveTab(0));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"B"}));
  // B stays current; only its index falls from 1 to 0.
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  EXPECT_TRUE(b->IsVisible());

  // The last one: no tab left, the control and the pages hide.
  EXPECT_TRUE(tc->RemoveTab(0));
  EXPECT_EQ(tc->GetCurrentTab(), -1);
  EXPECT_FALSE(tc->IsVisible());
  EXPECT_FALSE(b->IsVisible());
  EXPECT_FALSE(tc->GetPageArea()->IsVisible());
}

// The target is the index the tab has after the move, so it must be below the number of tabs: 3 is
// refused here, while AddTab accepts it as a position. The current index follows its tab,
// whichever tab moves.
TEST_F(QTabControlTest, MovingATabKeepsTheCurrentTabCurrent) {
  Make();
  Add("A");
  Add("B");
  Add("C");
  QWindow* c = Page(2);
  tc->SelectTab(2);
  EXPECT_TRUE(tc->MoveTab(2, 0));
  EXPECT_EQ(Texts(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  EXPECT_TRUE(c->IsVisible());
  EXPECT_EQ(tc->GetTabButton(0)->GetRelY(), -3);
  EXPECT_TRUE(tc->MoveTab(2, 0));  // B before the current C
  EXPECT_EQ(Texts(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(tc->GetCurrentTab(), 1);
  EXPECT_TRUE(tc->MoveTab(0, 2));  // B after it
  EXPECT_EQ(Texts(), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(tc->GetCurrentTab(), 0);
  EXPECT_FALSE(tc->MoveTab(0, 3));
  EXPECT_FALSE(tc->MoveTab(-1, 0));
  EXPECT_TRUE(c->IsVisible());
}

TEST_F(QTabControlTest, AFlashingTabBlinksEveryQuarterSecondUntilSelected) {
  Make();
  Add("A");
  Add("B");
  tc->FlashTab(1);
  EXPECT_TRUE(tc->IsFlashing(1));
  QButton* b = tc->GetTabButton(1);
  std::vector<bool> blue;
  for (int t = 0; t < 8; t++) {
    // The look is read after a Paint at each new time: plain at 0 and 130 ms, selected at 260 and
    // 390, plain again from 520, selected from 780.
    tc->Paint();
    blue.push_back(b->IsSelected());
    appfix::Advance(130);
  }
  // 0, 130 and 260 ms plain... the timer restarts past 500 ms.
  EXPECT_EQ(blue, (std::vector<bool>{false, false, true, true, false, false, true, true}));
  // Selecting a tab ends its flashing and puts its button back to plain at once, before the next
  // Paint.
  tc->SelectTab(1);
  EXPECT_FALSE(tc->IsFlashing(1));
  EXPECT_FALSE(b->IsSelected());
  appfix::Advance(300);
  tc->Paint();
  EXPECT_FALSE(b->IsSelected());
}

TEST_F(QTabControlTest, IdsTagsAndTextsAreFoundAndOutOfRangeGivesNeutralValues) {
  Make();
  Add("A", 10, 100);
  Add("B", 20, 200);
  EXPECT_EQ(tc->FindTab(20), 1);
  EXPECT_EQ(tc->FindTab(30), -1);
  EXPECT_EQ(tc->GetTabId(0), 10);
  EXPECT_EQ(tc->GetTabId(5), -1);
  tc->SetTabId(0, 30);
  EXPECT_EQ(tc->FindTab(30), 0);
  EXPECT_EQ(tc->FindTabByTag(200), 1);
  // The tag is also the button's user value, so it can be read from the button alone.
  EXPECT_EQ(tc->GetTabButton(1)->GetUserValue(), 200);
  // Out of range gives tag 0 and id -1, the same values that Add gives a tab by default, so
  // neither proves that a tab is missing.
  EXPECT_EQ(tc->GetTabTag(9), 0);
  tc->SetTabTag(1, 5);
  EXPECT_EQ(tc->FindTabByTag(5), 1);
  EXPECT_EQ(tc->FindTabByTag(200), -1);
  EXPECT_STREQ(tc->GetTabText(3), "");
  EXPECT_EQ(tc->GetTabButton(3), nullptr);
  tc->SetTabText(0, "Alpha");
  EXPECT_STREQ(tc->GetTabText(0), "Alpha");
}

TEST_F(QTabControlTest, HideAndShowTakeTheTabsAndTheCurrentPagesAlong) {
  Make();
  QWindow dummy(app->GetShell(), 0, 0, 1, 1);
  tc->Show();  // without tabs: nothing
  Add("A");
  Add("B");
  QWindow* a = Page(0);
  QWindow* b = Page(1);
  tc->Hide();
  EXPECT_FALSE(tc->IsVisible());
  EXPECT_FALSE(tc->GetTabButton(0)->IsVisible());
  EXPECT_FALSE(tc->GetTabButton(1)->IsVisible());
  EXPECT_FALSE(tc->GetPageArea()->IsVisible());
  EXPECT_FALSE(a->IsVisible());
  // Show brings back the tabs and the page area, but only the pages of the current tab: B's page
  // stays hidden.
  tc->Show();
  EXPECT_TRUE(tc->IsVisible());
  EXPECT_TRUE(tc->GetTabButton(1)->IsVisible());
  EXPECT_TRUE(tc->GetPageArea()->IsVisible());
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(b->IsVisible());
}
