// Groups without a display: the title's place, and the frame round the
// back-buffer canvas window.
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qgroup.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

namespace {
// Checks where a group draws its title and how a canvas window uses a group as its frame. Painting
// is observed through the fixture's record of drawn texts, which is emptied by reading it, so a
// test reads it once before the paint it wants to measure.
class QGroupTest : public widgetfix::WidgetApp {};

TEST_F(QGroupTest, TheTitleSitsAtXTenOnTheFramesTopEdge) {
  QGroup g(app->GetShell(), QRect(20, 30, 200, 100), "Load");
  EXPECT_TRUE(g.IsCreated());
  EXPECT_STREQ(g.ClassName(), "QGroup");
  Drawn();
  g.Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "Load");
  // The group's left edge 20 plus 10; y is the top edge itself.
  EXPECT_EQ(d[0].x, 30);
  EXPECT_EQ(d[0].y, 30);
  EXPECT_EQ(d[0].rgba, QColor(0, 0, 0, 255).GetRGBA());
  g.SetTitle(nullptr);
  g.Paint();
  EXPECT_TRUE(Drawn().empty());
  QGroup q(app->GetShell(), QRect(20, 30, 200, 100), qstring("Camber"));
  EXPECT_STREQ(q.GetTitle(), "Camber");
}

TEST_F(QGroupTest, TheBackBufferWindowIsFramedTwoPixelsOut) {
  QBC pal(app->GetShell(), QBC::KIND_PAL_SQUARE, 45, 45, 0, 0);
  ASSERT_NE(pal.GetFrame(), nullptr);
  EXPECT_EQ(pal.GetFrame()->GetParent(), app->GetShell());
  // Two pixels on each side: 45 - 2 = 43, 768 + 4 = 772 and 576 + 4 = 580.
  EXPECT_EQ(widgetfix::RelRect(pal.GetFrame()), QRect(43, 43, 772, 580));
  EXPECT_TRUE(app->GetWindowManager()->Contains(pal.GetFrame()));
  QBC given(app->GetShell(), QBC::KIND_GIVEN, 10, 20, 300, 200);
  EXPECT_EQ(widgetfix::RelRect(given.GetFrame()), QRect(8, 18, 304, 204));
  // Replacing the frame deletes the old one.
  QGroup* other = new QGroup(app->GetShell(), QRect(0, 0, 10, 10));
  // After the replacement this pointer dangles; it serves only as an address to look up and must
  // not be dereferenced.
  QGroup* old = given.GetFrame();
  given.SetFrame(other);
  EXPECT_FALSE(app->GetWindowManager()->Contains(old));
  EXPECT_EQ(given.GetFrame(), other);
  // Without a parent window no frame is made, so callers must expect null.
  QBC orphan(nullptr, QBC::KIND_VGA, 0, 0, 0, 0);
  EXPECT_EQ(orphan.GetFrame(), nullptr);
}
}  // namespace
