// Sprites and their list: linking, depths, finding, sorting and what a
// repaint pass repaints.
#include <tessel/qgel.h>
#include <tessel/qgellist.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
std::vector<std::string> g_gelLog;

// A sprite that notes its paints, partial paints and repaint hooks.
struct Noted : QGel {
  Noted(const char* label, int x, int y, int w, int h, int depth = 0) : label(label) {
    SetPosition(x, y);
    SetSize(w, h);
    SetDepth(depth);
  }
  void Paint() override {
    if (!IsHidden()) g_gelLog.push_back(label + ":paint");
  }
  void PaintPart(const QRect& r) override {
    g_gelLog.push_back(label + ":part " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                       std::to_string(r.wid) + "x" + std::to_string(r.hgt));
  }
  void AfterRepaint() override { hooks++; }
  std::string label;
  int hooks = 0;
};

// Clears every sprite's repaint marks (two passes).
void Settle(QGelList& l) {
  l.Paint();
  l.Paint();
  g_gelLog.clear();
}
}  // namespace

TEST(QGelList, SpritesLinkOnceAndLeaveWhenRemovedOrDeleted) {
  ReportCapture rc;
  QGelList l, other;
  Noted a("a", 0, 0, 1, 1), b("b", 0, 0, 1, 1);
  l.Add(&a);
  l.Add(&b);
  EXPECT_EQ(l.GetFirst(), &b);
  EXPECT_EQ(l.GetCount(), 2);
  // Also the last sprite of a list (whose next link is empty) is refused.
  other.Add(&a);
  EXPECT_EQ(rc.Count("was already inserted into a list"), 1);
  EXPECT_EQ(a.GetList(), &l);
  l.Remove(&a);
  l.Remove(&a);
  EXPECT_TRUE(rc.Erred("QGelList::Remove: gel was not found"));
  EXPECT_EQ(l.GetCount(), 1);
  {
    Noted c("c", 0, 0, 1, 1);
    l.Add(&c);
    EXPECT_EQ(l.GetCount(), 2);
  }
  EXPECT_EQ(l.GetCount(), 1);
}

TEST(QGelList, DepthsFindingAndStableSorting) {
  QGelList l;
  EXPECT_EQ(l.MaxDepth(), 0);
  EXPECT_EQ(l.MinDepth(), 0);
  Noted back("back", 0, 0, 20, 20, 1), front("front", 10, 10, 20, 20, 5), twin1("twin1", 100, 100, 10, 10, 3),
      twin2("twin2", 100, 100, 10, 10, 3);
  for (Noted* n : {&back, &front, &twin1, &twin2}) l.Add(n);
  EXPECT_EQ(l.MaxDepth(), 5);
  EXPECT_EQ(l.MinDepth(), 1);
  EXPECT_EQ(l.FindAt(15, 15), &front);
  EXPECT_EQ(l.FindAt(5, 5), &back);
  EXPECT_EQ(l.FindAt(29, 29), &front);
  EXPECT_EQ(l.FindAt(30, 30), nullptr);
  // Equal depths: the first in list order (twin2 was added last, so first).
  EXPECT_EQ(l.FindAt(105, 105), &twin2);
  front.Hide();
  EXPECT_EQ(l.FindAt(15, 15), &back);
  l.Sort();
  EXPECT_TRUE(l.IsSorted());
  std::vector<std::string> order;
  for (QGel* g = l.GetFirst(); g; g = g->GetNext()) order.push_back(static_cast<Noted*>(g)->label);
  EXPECT_EQ(order, (std::vector<std::string>{"back", "twin2", "twin1", "front"}));
  back.SetDepth(9);
  EXPECT_FALSE(l.IsSorted());
}

TEST(QGelList, AMovedSpriteRepaintsTwiceAndMarksWhatItOverlaps) {
  QGelList l;
  Noted under("under", 0, 0, 30, 30, 1), mover("mover", 20, 20, 10, 10, 2), over("over", 50, 50, 10, 10, 3),
      far("far", 200, 200, 5, 5, 4);
  for (Noted* n : {&under, &mover, &over, &far}) l.Add(n);
  l.SavePositions();
  Settle(l);
  EXPECT_FALSE(l.AnyDirty());
  // Moving the middle sprite onto the one in front of it.
  l.SavePositions();
  mover.SetParam(QGel::PARAM_X, 45);
  mover.SetParam(QGel::PARAM_Y, 45);
  mover.SetParam(QGel::PARAM_Y, 45);  // unchanged: no mark
  EXPECT_EQ(mover.GetParam(QGel::PARAM_X), 45);
  EXPECT_EQ(mover.GetParam(7), 0);
  EXPECT_TRUE(l.AnyDirty());
  l.Paint();
  // The sprite behind its old place is repainted in part (its own
  // coordinates); the one in front that it now covers is repainted whole,
  // and that one's old place uncovers part of the mover.
  EXPECT_EQ(g_gelLog, (std::vector<std::string>{"under:part 20,20 10x10", "mover:paint", "mover:part 5,5 5x5",
                                                "over:paint"}));
  EXPECT_EQ(under.hooks, 3);
  // The next frame paints the moved sprite once more (and what it covers),
  // then all is clean.
  g_gelLog.clear();
  l.SavePositions();
  l.Paint();
  EXPECT_EQ(g_gelLog, (std::vector<std::string>{"mover:paint", "mover:part 5,5 5x5", "over:paint"}));
  g_gelLog.clear();
  l.SavePositions();
  l.Paint();
  EXPECT_TRUE(g_gelLog.empty());
  EXPECT_FALSE(l.AnyDirty());
}

TEST(QGelList, HistoryKeepsTheLastTwoPaintedPlaces) {
  Noted g("g", 1, 2, 3, 4);
  g.SavePosition();
  g.SetPosition(5, 6, 7);
  g.SavePosition();
  EXPECT_EQ(g.GetLastPlace().x, 5);
  EXPECT_EQ(g.GetLastPlace().z, 7);
  EXPECT_EQ(g.GetPlaceBefore().x, 1);
  EXPECT_EQ(g.GetPlaceBefore().hgt, 4);
}

TEST(QGelList, GroupsShowAndHideTogether) {
  QBasicGel::SetDefaultGroup(7);
  Noted a("a", 0, 0, 1, 1);
  QBasicGel::SetDefaultGroup(0);
  Noted b("b", 0, 0, 1, 1);
  EXPECT_EQ(a.GetGroup(), 7);
  QGelList l;
  l.Add(&a);
  l.Add(&b);
  l.Hide(7);
  EXPECT_TRUE(a.IsHidden());
  EXPECT_FALSE(b.IsHidden());
  l.HideAll();
  EXPECT_TRUE(b.IsHidden());
  l.Show(0);
  EXPECT_FALSE(b.IsHidden());
  EXPECT_TRUE(a.IsHidden());
  l.ShowAll();
  EXPECT_FALSE(a.IsHidden());
}

TEST(QGelList, PaintAllWithoutACanvasSaysSoAndThePlainSpriteCannotPaintParts) {
  ReportCapture rc;
  QGelList l;
  Noted a("a", 0, 0, 1, 1);
  l.Add(&a);
  g_gelLog.clear();
  l.PaintAll();
  EXPECT_TRUE(g_gelLog.empty());
  ASSERT_FALSE(rc.Messages().empty());
  EXPECT_EQ(rc.Messages().back(), "** cv==0\n");
  QGel plain;
  plain.PaintPart(QRect(0, 0, 1, 1));
  EXPECT_EQ(rc.Messages().back(), "** QGel::PaintPart NYI!\n");
}
