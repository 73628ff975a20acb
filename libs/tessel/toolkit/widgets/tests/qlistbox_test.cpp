// List boxes without a display: rows and the scroll bar as items come and
// go, single and multiple selection by the pointer, hover, colours, sorting,
// folder listings and the text cut to the list's width.
#include <tessel/qapp.h>
#include <tessel/qlistbox.h>
#include <tessel/qprop.h>
#include <tessel/qscrollbar.h>
#include <tessel/qshell.h>
#include <testkit/tempdir.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
using appfix::Button;
using appfix::Move;

// Drives a list box through simulated pointer input, an advanced clock and recorded drawing, then
// checks its state, the events it posts and the text it paints. Checks of pointer actions come
// after Run, which lets the pending input be handled. Posted and Drawn hand over only what has
// gathered since their last call, so a test can call Drawn just to drop earlier output. Row
// positions derive from the one line height below, with the first row four pixels under the list's
// top edge.
constexpr int kRow = widgetfix::kLineHeight;

class QListBoxTest : public widgetfix::WidgetApp {
 protected:
  // A list at (100, 50) of the given rows.
  std::unique_ptr<QListBox> Make(int rowsHigh, int flags = 0, int width = 200) {
    // The list does not keep this height as given: it settles on whole rows plus 5 pixels, so ten
    // rows end up 10 * kRow + 5 high.
    return std::make_unique<QListBox>(app->GetShell(), QRect(100, 50, width, 8 + rowsHigh * kRow), flags);
  }
  static void Fill(QListBox* l, int n) {
    // Numbering restarts at 0 on each call, so filling a list twice gives it duplicate texts.
    for (int i = 0; i < n; i++) l->AddItem(("item " + std::to_string(i)).c_str());
  }
  // A press on row r of the list (shell coordinates).
  void ClickRow(int r, int button = 1) {
    // A second passes before each press, so that clicks in one test never fall close together in
    // time.
    appfix::Advance(1000);
    // Presses three pixels into the row, below the 4-pixel frame: row 2 is hit at y = 57 + 2 *
    // kRow. The row counts from the top of the list as shown, so in a scrolled list it differs
    // from the item's index.
    Button(button, true, 110, 50 + 4 + r * kRow + 3);
    Button(button, false, 110, 50 + 4 + r * kRow + 3);
    Run();
  }
  static std::vector<std::string> Texts(const QListBox& l) {
    std::vector<std::string> t;
    for (int i = 0; i < l.GetItemCount(); i++) t.push_back(l.GetItemText(i));
    return t;
  }
};

TEST_F(QListBoxTest, AnAutoSizingListGrowsWithItsItemsWithoutAScrollBar) {
  // The six rows asked for are not kept with AUTOSIZE: the empty list is one row high, and its
  // height then follows the item count.
  auto l = Make(6, QListBox::AUTOSIZE);
  EXPECT_EQ(l->GetRows(), 1);
  EXPECT_EQ(l->GetHeight(), kRow + 5);
  Fill(l.get(), 3);
  EXPECT_EQ(l->GetRows(), 3);
  EXPECT_EQ(l->GetHeight(), 3 * kRow + 5);
  EXPECT_FALSE(l->IsScrollBarShown());
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  EXPECT_EQ(l->GetScrollBar()->GetHeight(), 3 * kRow);
  EXPECT_EQ(l->GetScrollBar()->GetCompoundOwner(), l.get());
}

TEST_F(QListBoxTest, TheScrollBarShowsOnlyWhileTheItemsDoNotFit) {
  auto l = Make(10);
  EXPECT_EQ(l->GetRows(), 10);
  EXPECT_EQ(l->GetHeight(), 10 * kRow + 5);
  QRect sb;
  l->GetScrollBar()->GetRelRect(&sb);
  // The bar is 17 pixels wide and starts at 181, so it ends at 198, two pixels inside the list's
  // right edge.
  EXPECT_EQ(sb, QRect(200 - 19, 2, 17, 10 * kRow));
  Fill(l.get(), 25);
  ASSERT_TRUE(l->IsScrollBarShown());
  EXPECT_TRUE(l->GetScrollBar()->IsVisible());
  EXPECT_EQ(l->GetScrollBar()->GetProp()->GetMin(), 0);
  // The furthest top is items less rows, 25 - 10 = 15, which leaves the last page full. The knob
  // size is the visible share in hundredths, 10 * 100 / 25 = 40.
  EXPECT_EQ(l->GetScrollBar()->GetProp()->GetMax(), 15);
  EXPECT_EQ(l->GetScrollBar()->GetProp()->GetKnobSize(), 40);
  // Scrolled to the end, then items go: top follows, and with everything
  // fitting again the list starts at its first item.
  l->SetTop(15);
  EXPECT_EQ(l->GetScrollBar()->GetProp()->GetValue(), 15);
  for (int i = 0; i < 10; i++) l->RemoveItem(0);
  // Fifteen items in ten rows allow a top of at most 15 - 10 = 5, so the old 15 has to be pulled
  // back.
  EXPECT_EQ(l->GetTop(), 5);
  for (int i = 0; i < 10; i++) l->RemoveItem(0);
  EXPECT_FALSE(l->IsScrollBarShown());
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  EXPECT_EQ(l->GetTop(), 0);
  EXPECT_TRUE(l->IsItemVisible(4));
  // An index past the end is ignored and removes nothing.
  l->RemoveItem(99);
  EXPECT_EQ(l->GetItemCount(), 5);
  // Hiding and showing take the bar along only while it is shown.
  Fill(l.get(), 20);
  l->Hide();
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  l->Show();
  EXPECT_TRUE(l->GetScrollBar()->IsVisible());
  // An emptied list needs no bar, so showing the list again must not bring the bar back with it.
  l->Empty();
  l->Hide();
  l->Show();
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  EXPECT_EQ(l->GetTop(), 0);
}

TEST_F(QListBoxTest, ClicksSelectOneItemOrSeveral) {
  auto single = Make(5);
  Fill(single.get(), 5);
  ClickRow(1);
  EXPECT_EQ(single->GetSelection(), 1);
  ClickRow(3, 3);  // any button
  EXPECT_EQ(single->GetSelection(), 3);
  EXPECT_FALSE(single->IsSelected(1));
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, single.get()).size(), 2u);
  // A click on the selected item posts again.
  ClickRow(3);
  // One, not three: the call to Posted above already took the first two clicks.
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, single.get()).size(), 1u);
  // Below the items: nothing.
  single->RemoveItem(4);
  // Four items are left in five rows, so row 4 is inside the list but holds no item.
  ClickRow(4);
  EXPECT_TRUE(OfType(Posted(), QEvent::CLICK).empty());
  // Both lists use the same rectangle, so the first has to go before the second is clicked.
  single.reset();
  auto multi = Make(5, QListBox::MULTIPLE);
  Fill(multi.get(), 5);
  ClickRow(0);
  ClickRow(2);
  EXPECT_TRUE(multi->IsSelected(0));
  EXPECT_TRUE(multi->IsSelected(2));
  // With several items selected the lowest index is reported, here 0, although item 2 was clicked
  // last.
  EXPECT_EQ(multi->GetSelection(), 0);
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, multi.get()).size(), 2u);
  multi->DeselectAll();
  EXPECT_EQ(multi->GetSelection(), -1);
}

// An item covers its rows of pixels from its top row to the one before
// the next item's: a press on either edge row picks that item, and the
// frame above the first item picks none.
TEST_F(QListBoxTest, EveryPixelRowOfAnItemPicksIt) {
  auto l = Make(5);
  Fill(l.get(), 5);
  // Takes an exact y, where ClickRow aims inside the row and would miss an error of one pixel at
  // its edges.
  auto PressAt = [&](int y) {
    appfix::Advance(1000);
    Button(1, true, 110, y);
    Button(1, false, 110, y);
    Run();
  };
  for (int r = 0; r < 4; r++) {
    const int top = 50 + 4 + r * kRow;
    // Clearing first makes the result depend on this press alone; a press that picked nothing
    // would otherwise leave the previous selection standing.
    l->DeselectAll();
    PressAt(top);
    EXPECT_EQ(l->GetSelection(), r) << "top row of item " << r;
    l->DeselectAll();
    PressAt(top + kRow - 1);
    EXPECT_EQ(l->GetSelection(), r) << "bottom row of item " << r;
  }
  l->DeselectAll();
  // The first row starts at 54, so 53 is the last pixel row of the frame.
  PressAt(50 + 3);
  EXPECT_EQ(l->GetSelection(), -1);
}

TEST_F(QListBoxTest, AClickOnAScrolledListSelectsTheItemShownThere) {
  auto l = Make(4);
  Fill(l.get(), 10);
  // The down arrow of the bar scrolls one item.
  QScrollBar* sb = l->GetScrollBar();
  appfix::Advance(1000);
  // Five pixels up from the bar's bottom edge lies on the down arrow.
  Button(1, true, sb->GetX() + 5, sb->GetY() + sb->GetHeight() - 5);
  Button(1, false, sb->GetX() + 5, sb->GetY() + sb->GetHeight() - 5);
  Run();
  EXPECT_EQ(l->GetTop(), 1);
  EXPECT_FALSE(l->IsItemVisible(0));
  EXPECT_TRUE(l->IsItemVisible(4));
  // With the top at 1, the first row shown holds item 1, so the click has to add the top to the
  // row.
  ClickRow(0);
  EXPECT_EQ(l->GetSelection(), 1);
  // Dragging the knob to the bottom shows the last items.
  const QRect k = sb->GetProp()->GetKnobRect();
  // The knob's rectangle is relative to the prop, so the prop's own position is added to get shell
  // coordinates. Two pixels down from the knob's top the press grabs the knob itself.
  const int kx = sb->GetProp()->GetX() + 5, ky = sb->GetProp()->GetY() + k.y + 2;
  appfix::Advance(1000);
  Button(1, true, kx, ky);
  Move(kx, ky + 200);
  Run();
  // Ten items in four rows stop at top 10 - 4 = 6, however far the pointer goes.
  EXPECT_EQ(l->GetTop(), 6);  // already while dragging
  Button(1, false, kx, ky + 200);
  Run();
  EXPECT_EQ(l->GetTop(), 6);
}

TEST_F(QListBoxTest, SelectReportsIndicesOutOfRangeAndHonoursNoSelect) {
  auto l = Make(5);
  Fill(l.get(), 5);
  EXPECT_FALSE(l->Select(7));
  EXPECT_TRUE(reports->Warned("QListBox:Select(7) out of range 0..4"));
  EXPECT_EQ(l->GetSelection(), -1);
  EXPECT_TRUE(l->Select(2));
  Run();
  EXPECT_EQ(OfType(Posted(), QEvent::CLICK, l.get()).size(), 1u);
  // Selecting in code differs here from a pointer click, which posts again even on an item already
  // selected.
  EXPECT_TRUE(l->Select(2));  // already: no second click
  Run();
  EXPECT_TRUE(OfType(Posted(), QEvent::CLICK, l.get()).empty());
  l->SetItemValue(4, 44);
  EXPECT_TRUE(l->SelectByValue(44));
  EXPECT_EQ(l->GetSelection(), 4);
  EXPECT_TRUE(l->SelectByText("item 1"));
  EXPECT_EQ(l->GetSelection(), 1);
  EXPECT_FALSE(l->SelectByText("nothing"));
  EXPECT_FALSE(l->SelectByValue(12345));
  // Items added without a value carry -1, so the search matches several and returns the first.
  EXPECT_EQ(l->FindItemByValue(-1), 0);
  auto none = Make(5, QListBox::NO_SELECT);
  Fill(none.get(), 3);
  EXPECT_FALSE(none->Select(1));
  ClickRow(1);
  EXPECT_EQ(none->GetSelection(), -1);
}

TEST_F(QListBoxTest, ItemsAreReadWrittenInsertedAndMovedByIndex) {
  auto l = Make(5);
  Fill(l.get(), 3);
  EXPECT_STREQ(l->GetItemText(7), "");
  // A bad index reads as 0, which differs from the -1 of an item whose value was never set.
  EXPECT_EQ(l->GetItemValue(-1), 0);
  EXPECT_EQ(l->GetItemColor(3).GetRGBA(), QColor(255, 255, 255, 255).GetRGBA());
  l->SetItemText(9, "x");
  l->SetItemText(1, "middle");
  EXPECT_STREQ(l->GetItemText(1), "middle");
  EXPECT_EQ(l->GetItemValue(1), -1);
  auto* rec = new QListBoxItem;
  rec->text = "first";
  EXPECT_TRUE(l->InsertItem(rec, 0));
  QListBoxItem stray;
  // A refused insert must not keep the record: this one lives on the stack and ends with the test.
  EXPECT_FALSE(l->InsertItem(&stray, 9));
  EXPECT_EQ(Texts(*l), (std::vector<std::string>{"first", "item 0", "middle", "item 2"}));
  // The target is the item's index after the move, so with four items 3 is the last valid one and
  // 4 is refused.
  EXPECT_TRUE(l->MoveItem(0, 3));
  EXPECT_EQ(Texts(*l), (std::vector<std::string>{"item 0", "middle", "item 2", "first"}));
  EXPECT_FALSE(l->MoveItem(0, 4));
  EXPECT_FALSE(l->MoveItem(-1, 0));
  l->Empty(false);
  EXPECT_EQ(l->GetItemCount(), 0);
}

TEST_F(QListBoxTest, SortIsByteOrderAndKeepsEqualTextsInOrder) {
  auto l = Make(5);
  for (const char* t : {"b", "B", "a"}) l->AddItem(t);
  l->Sort();
  EXPECT_EQ(Texts(*l), (std::vector<std::string>{"B", "a", "b"}));
  l->Empty();
  // The byte 0xE9 is 233 and belongs after "z" at 122. Compared as signed char it would be -23 and
  // come first.
  const char* texts[] = {"z", "m", "m", "\xE9", "A", "m"};
  for (int i = 0; i < 6; i++) {
    l->AddItem(texts[i]);
    l->SetItemValue(i, i);
  }
  l->Sort();
  EXPECT_EQ(Texts(*l), (std::vector<std::string>{"A", "m", "m", "m", "z", "\xE9"}));
  // The values record the order of adding: the three "m" items went in as 1, 2 and 5 and must come
  // out in that order.
  EXPECT_EQ(l->GetItemValue(1), 1);
  EXPECT_EQ(l->GetItemValue(2), 2);
  EXPECT_EQ(l->GetItemValue(3), 5);
}

TEST_F(QListBoxTest, AFolderListsDotDotAndItsEntriesSortedButNeverDot) {
  testkit::TempDir dir;
  for (const char* n : {"b.ini", "A.ini", "car", "a.ini"}) std::ofstream(dir.file(n)) << "x";
  std::filesystem::create_directory(dir.path() / "sub");
  auto l = Make(5);
  l->AddItem("stale");
  ASSERT_TRUE(l->ReadDirectory(dir.path().string().c_str()));
  // The stale item is gone, and the subfolder is listed among the files by name. These six entries
  // exceed the five rows, hence the scroll bar.
  EXPECT_EQ(Texts(*l), (std::vector<std::string>{"..", "A.ini", "a.ini", "b.ini", "car", "sub"}));
  EXPECT_TRUE(l->IsScrollBarShown());
  // A folder that can't be read still clears the list, so the old entries do not survive the
  // failure.
  EXPECT_FALSE(l->ReadDirectory((dir.path() / "missing").string().c_str()));
  EXPECT_EQ(l->GetItemCount(), 0);
}

TEST_F(QListBoxTest, ItemBackgroundsFollowSelectionHoverAndColour) {
  auto l = Make(5);
  Fill(l.get(), 2);
  struct Row {
    const char* what;
    QColor colour;
    int flags;
    QColor want;
  };
  const QColor white(255, 255, 255, 255), brown(200, 100, 50, 255);
  // White items take fixed colours for each state, while other colours are computed from the
  // item's own: brown's red of 200 halves to 100, and doubles to 400, cut to 255.
  const Row rows[] = {
      {"plain", white, 0, white},
      {"selected", white, QListBoxItem::SELECTED, QColor(0, 0, 128, 255)},
      {"hover", white, QListBoxItem::HOVER, QColor(229, 239, 247, 255)},
      {"both", white, QListBoxItem::SELECTED | QListBoxItem::HOVER, QColor(58, 128, 186, 255)},
      {"coloured", brown, 0, brown},
      {"coloured selected: halved", brown, QListBoxItem::SELECTED, QColor(100, 50, 25, 255)},
      // Doubled under the pointer, each channel at most 255.
      {"coloured hover: doubled", brown, QListBoxItem::HOVER, QColor(255, 200, 100, 255)},
  };
  for (const Row& r : rows) {
    l->SetItemColor(0, r.colour);
    // Setting the flags directly replaces all of them, so no state carries over from the previous
    // row and no pointer is needed.
    l->GetItem(0)->flags = r.flags;
    EXPECT_EQ(l->ItemBackground(0).GetRGBA(), r.want.GetRGBA()) << r.what;
  }
}

TEST_F(QListBoxTest, TheHoverFollowsThePointer) {
  auto l = Make(5);
  Fill(l.get(), 3);
  Move(110, 50 + 4 + kRow + 2);
  Run();
  EXPECT_EQ(l->GetItem(1)->flags & QListBoxItem::HOVER, QListBoxItem::HOVER);
  Move(110, 50 + 4 + 2 * kRow + 2);
  Run();
  EXPECT_EQ(l->GetItem(1)->flags & QListBoxItem::HOVER, 0);
  EXPECT_EQ(l->GetItem(2)->flags & QListBoxItem::HOVER, QListBoxItem::HOVER);
  // Motion is not taken: the program sees it.
  EXPECT_FALSE(OfType(Posted(), QEvent::MOTIONNOTIFY).empty());
  // Leaving the list leaves no item highlighted.
  Move(600, 400);
  Run();
  EXPECT_EQ(l->GetItem(2)->flags & QListBoxItem::HOVER, 0);
  auto quiet =
      std::make_unique<QListBox>(app->GetShell(), QRect(400, 50, 100, 8 + 3 * kRow), QListBox::NO_HOVER);
  Fill(quiet.get(), 2);
  Move(410, 50 + 4 + 2);
  Run();
  EXPECT_EQ(quiet->GetItem(0)->flags & QListBoxItem::HOVER, 0);
}

TEST_F(QListBoxTest, TextsAreCutToTheListsWidth) {
  auto l = Make(3, 0, 100);
  l->AddItem("twenty characters!!!");
  l->AddItem("short");
  // Twelve characters take 96 pixels and a thirteenth would need 104.
  EXPECT_EQ(l->FittingChars(0), 12);  // 99 pixels: 12 characters of 8
  EXPECT_EQ(l->FittingChars(1), 5);
  Drawn();
  l->Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].text, "twenty chara");
  EXPECT_EQ(d[0].x, 104);
  EXPECT_EQ(d[0].y, 54);
  EXPECT_EQ(d[1].y, 54 + kRow);
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 0, 255).GetRGBA());
  l->Select(1);
  l->Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].rgba, QColor(255, 255, 255, 255).GetRGBA());
  // With the scroll bar shown there is 17 pixels less room.
  Fill(l.get(), 5);
  // Seven items in three rows bring up the bar: 99 - 17 = 82 pixels hold ten characters of 8.
  EXPECT_EQ(l->FittingChars(0), 10);
}
}  // namespace
