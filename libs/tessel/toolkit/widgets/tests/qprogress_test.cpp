// Progress bars without a display: counts kept below 1,000, the bar's
// length and the text's alignment.
#include <tessel/qapp.h>
#include <tessel/qprogress.h>
#include <tessel/qshell.h>

#include "support/widgetfixture.h"

#include <gtest/gtest.h>

namespace {
// Checks the stored counts and bar length for a table of inputs, then paints the bar and reads
// back where its text was drawn.
class QProgressTest : public widgetfix::WidgetApp {};

TEST_F(QProgressTest, CountsAreScaledDownAndTheBarClamped) {
  QProgress p(app->GetShell(), QRect(10, 10, 208, 30));
  EXPECT_EQ(p.GetEventMask(), 0);
  EXPECT_TRUE(p.GetFlags() & 0x20);
  EXPECT_EQ(p.GetCurrent(), 0);
  EXPECT_EQ(p.GetTotal(), 1);
  struct Row {
    int current, total;
    int storedCurrent, storedTotal, bar;
  };
  // Both counts are divided by 10 together until the current one is below 1,000, dropping
  // remainders; the total alone may stay above. The bar is current * 200 / total, held within 0 to
  // 200: 1001 of 4000 becomes 100 of 400, giving 50. A total of 0 counts as full.
  const Row rows[] = {
      {5000, 20000, 500, 2000, 50},
      {0, 0, 0, 0, 200},
      {3, 4, 3, 4, 150},
      {7, 4, 7, 4, 200},
      {-5, 10, -5, 10, 0},
      {999, 1001, 999, 1001, 199},
      {123456, 123456, 123, 123, 200},
      {1001, 4000, 100, 400, 50},
      {10, 20000, 10, 20000, 0},
  };
  for (const Row& r : rows) {
    p.SetProgress(r.current, r.total);
    EXPECT_EQ(p.GetCurrent(), r.storedCurrent) << r.current << "/" << r.total;
    EXPECT_EQ(p.GetTotal(), r.storedTotal) << r.current << "/" << r.total;
    EXPECT_EQ(p.GetBarLength(), r.bar) << r.current << "/" << r.total;
  }
}

TEST_F(QProgressTest, TheTextIsCentredOrLeftAligned) {
  QProgress p(app->GetShell(), QRect(10, 10, 208, 30), "50%");
  Drawn();
  p.Paint();
  auto d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].text, "50%");
  // Three characters of 8 pixels make 24, so the text starts at 10 + 92 = 102.
  EXPECT_EQ(d[0].x, 10 + (208 - 24) / 2);
  EXPECT_EQ(d[0].y, 10 + (30 - 16) / 2);
  p.SetAlignment(1);
  p.SetTextColor(QColor(200, 0, 0, 255));
  p.Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].x, 10);
  EXPECT_EQ(d[0].rgba, QColor(200, 0, 0, 255).GetRGBA());
  p.SetAlignment(5);
  p.Paint();
  d = Drawn();
  ASSERT_EQ(d.size(), 1u);
  // This alignment puts the text at the bar's top edge.
  EXPECT_EQ(d[0].y, 10);
  p.SetText(nullptr);
  EXPECT_STREQ(p.GetText(), "");
  // An empty text draws nothing at all, not an empty string.
  p.Paint();
  EXPECT_TRUE(Drawn().empty());
}
}  // namespace
