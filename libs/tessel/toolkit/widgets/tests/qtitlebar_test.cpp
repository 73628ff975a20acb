// Title bars without a display: place and size in the parent, the name,
// and the title drawn in white at (4, 2).
#include <tessel/qapp.h>
#include <tessel/qshell.h>
#include <tessel/qtitlebar.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

namespace {
class QTitleBarTest : public widgetfix::WidgetApp {};

TEST_F(QTitleBarTest, ABarSpansItsParentLessTwoPixelsEachSide) {
  QWindow dialog(app->GetShell(), 40, 30, 300, 200);
  dialog.Create();
  QTitleBar bar(&dialog, "Tyre model");
  EXPECT_EQ(bar.GetRelX(), 2);
  EXPECT_EQ(bar.GetRelY(), 2);
  EXPECT_EQ(bar.GetX(), 42);
  EXPECT_EQ(bar.GetY(), 32);
  EXPECT_EQ(bar.GetWidth(), 296);
  EXPECT_EQ(bar.GetHeight(), widgetfix::kLineHeight + 4);
  EXPECT_STREQ(bar.GetName(), "Tyre model");
  EXPECT_TRUE(bar.HasMotionCompression());
  EXPECT_EQ(bar.GetEventMask(), 7);
  Drawn();
  bar.Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "Tyre model");
  EXPECT_EQ(d[0].x, 42 + 4);
  EXPECT_EQ(d[0].y, 32 + 2);
  EXPECT_EQ(d[0].rgba, QColor(255, 255, 255, 255).GetRGBA());
  bar.SetTitle(nullptr);
  bar.Paint();
  EXPECT_TRUE(Drawn().empty());
}
}  // namespace
