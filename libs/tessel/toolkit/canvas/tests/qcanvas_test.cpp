// The canvas without a display: settings and their flags, the palette's
// report, the coordinate maps, the operations the X-style context cannot do,
// the multi-line text's refusals, blits into a target bitmap and alpha
// writes into a bitmap (both cut to the bitmap), and the drawable deleting
// its canvas.
#include <tessel/qbitmap.h>
#include <tessel/qblitqueue.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qfont.h>
#include <tessel/qgc.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <string>

namespace {
// A w x h 32-bit bitmap whose pixel (x, y from the top) is (x, y, 7, 255).
void FillPattern(QBitMap* bm) {
  // Storing the coordinates in red and green makes a copied pixel tell which source pixel it came
  // from, so a blit can be checked without a second reference image.
  for (int y = 0; y < bm->GetHeight(); y++)
    for (int x = 0; x < bm->GetWidth(); x++) bm->SetColorAt(x, y, QColor(x, y, 7, 255));
}
// Alpha gets v as well as the colours, so a test can tell a write to alpha alone from a write to
// the whole pixel.
void FillSolid(QBitMap* bm, int v) {
  for (int y = 0; y < bm->GetHeight(); y++)
    for (int x = 0; x < bm->GetWidth(); x++) bm->SetColorAt(x, y, QColor(v, v, v, v));
}
QColor Pixel(const QBitMap& bm, int x, int y) {
  QColor c;
  bm.GetColorAt(x, y, &c);
  return c;
}
}  // namespace

TEST(QCanvas, StartsWhiteOnBackBufferWithNothingSet) {
  QBitMap bm(32, 40, 30);
  QCanvas cv(&bm);
  EXPECT_STREQ(cv.ClassName(), "QCanvas");
  EXPECT_EQ(cv.GetWidth(), 40);
  EXPECT_EQ(cv.GetHeight(), 30);
  EXPECT_EQ(cv.GetMode(), 1);
  EXPECT_EQ(cv.GetFlags(), 0);
  EXPECT_EQ(cv.GetColor().GetRGBA(), QColor(255, 255, 255, 255).GetRGBA());
  EXPECT_STREQ(cv.GetColor().GetName(), "cv.Color");
  EXPECT_EQ(cv.GetBlendColor().GetRGBA(), QColor(0, 0, 0, 255).GetRGBA());
  EXPECT_EQ(cv.GetBlendMode(), QCanvas::BLEND_OFF);
  EXPECT_EQ(cv.GetFont(), nullptr);
  EXPECT_TRUE(cv.IsGL());
  EXPECT_TRUE(cv.Is2D());
  // A canvas with no drawable has nothing to take its size from and answers 0 by 0.
  QCanvas none;
  EXPECT_EQ(none.GetWidth(), 0);
  EXPECT_EQ(none.GetHeight(), 0);
}

TEST(QCanvas, CopyTakesDrawableFontColourStyleAndModeButNoFlagsOffsetOrClip) {
  QBitMap bm(32, 4, 4);
  QFont font("ms sans serif", 10);
  QCanvas a(&bm);
  a.SetFont(&font);
  a.SetColor(1, 2, 3, 4);
  a.SetTextStyle(0);
  // Flags, offset and clip rectangle are all given non-default values first, so finding defaults
  // in the copy shows that they were left behind.
  a.SetFlags(QCanvas::CLIP | QCanvas::BLITQUEUE);
  a.SetOffset(5, 6);
  a.SetClipRect(1, 2, 3, 4);
  QCanvas b(&a);
  EXPECT_EQ(b.GetDrawable(), &bm);
  EXPECT_EQ(b.GetFont(), &font);
  EXPECT_EQ(b.GetColor().GetRGBA(), QColor(1, 2, 3, 4).GetRGBA());
  EXPECT_EQ(b.GetMode(), 1);
  EXPECT_EQ(b.GetFlags(), 0);
  EXPECT_EQ(b.GetOffsetX(), 0);
  QRect r;
  b.GetClipRect(&r);
  EXPECT_EQ(r, QRect());
  // The source still has its rectangle, which shows that SetClipRect took effect and that the
  // empty one in the copy is not just a setting that never worked.
  a.GetClipRect(&r);
  EXPECT_EQ(r, QRect(1, 2, 3, 4));
}

TEST(QCanvas, TargetSelectionFlags) {
  QBitMap bm(32, 4, 4), target(32, 4, 4);
  QCanvas cv(&bm);
  // CLIP is set only so that UseX can be seen dropping it.
  cv.SetFlags(QCanvas::CLIP);
  cv.UseX();
  ASSERT_NE(cv.GetGC(), nullptr);
  EXPECT_STREQ(cv.GetGC()->ClassName(), "QGC");
  EXPECT_EQ(cv.GetFlags(), QCanvas::USEX);  // the other flags go
  EXPECT_TRUE(cv.IsX());
  EXPECT_FALSE(cv.IsGL());
  // DrawIntoBitmap adds USEBM to the flags already there, whereas UseX replaces them and UseGL
  // clears them, USEBM included.
  cv.DrawIntoBitmap(&target);
  EXPECT_EQ(cv.GetFlags(), QCanvas::USEX | QCanvas::USEBM);
  EXPECT_TRUE(cv.IsBitMap());
  EXPECT_EQ(cv.GetTargetBitmap(), &target);
  cv.UseGL();
  EXPECT_EQ(cv.GetFlags(), 0);
  EXPECT_TRUE(cv.IsGL());
  cv.SetFlags(QCanvas::YUP);
  EXPECT_TRUE(cv.IsYUp());
  EXPECT_TRUE(cv.TestFlags(QCanvas::YUP));
  cv.ClearFlags(QCanvas::YUP);
  EXPECT_FALSE(cv.TestFlags(QCanvas::YUP));
  QFont font("courier", 8, true);
  cv.UseX();
  // SetFont returns the font it was given and, with the X-style context in use, hands it to that
  // context too.
  EXPECT_EQ(cv.SetFont(&font), &font);
  EXPECT_EQ(cv.GetGC()->GetFont(), &font);
}

TEST(QCanvas, PaletteIndexNineWarnsAndGivesGreen) {
  QCanvas cv;
  ReportCapture rc;
  cv.SetColor(QCanvas::PX_RED);
  EXPECT_EQ(cv.GetColor().GetRGBA(), QColor(255, 0, 0, 255).GetRGBA());
  EXPECT_EQ(rc.Total(), 0);
  // An index outside the palette is not ignored: the canvas warns and switches to green, so the
  // red set just before is lost.
  cv.SetColor(9);
  EXPECT_TRUE(rc.Warned("QCanvas::SetColor(9) unknown PX_xxx")) << rc.All();
  EXPECT_EQ(cv.GetColor().GetRGBA(), QColor(0, 255, 0, 255).GetRGBA());
  // Through the X-style context the index is only passed on.
  rc.Clear();
  cv.UseX();
  cv.SetColor(9);
  EXPECT_EQ(rc.Total(), 0);
  EXPECT_EQ(cv.GetColor().GetRGBA(), QColor(0, 255, 0, 255).GetRGBA());
}

TEST(QCanvas, MapsBetweenTwoAndThreeDimensionalCoordinates) {
  QBitMap bm(32, 101, 50);
  QCanvas cv(&bm);
  int x = 10, y = 5;
  // The 3D origin is the middle of the drawable and y grows upwards. Halves are whole numbers: 101
  // / 2 gives 50 and 50 / 2 gives 25, so (10, 5) becomes (-40, 20).
  cv.Map2DTo3D(&x, &y);
  EXPECT_EQ(x, 10 - 50);
  EXPECT_EQ(y, 25 - 5);
  // The way back uses the same rounded halves, so even an odd width returns exactly: -40 + 50 = 10
  // and 25 - 20 = 5.
  cv.Map3DTo2D(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 5);
}

TEST(QCanvas, WhatTheXStyleContextCannotDoIsReported) {
  QBitMap bm(32, 8, 8);
  QFont font("ms sans serif", 10);
  QCanvas cv(&bm);
  cv.UseX();
  ReportCapture rc;
  cv.Line(0, 0, 5, 5);
  EXPECT_TRUE(rc.Erred("Canvas:Line not supported for X")) << rc.All();
  cv.Blit(&bm, -1, -1, -1, -1, 0, 0);
  EXPECT_TRUE(rc.Erred("QCanvas::Blit not implemented for USEX")) << rc.All();
  cv.DrawPixels(&bm, -1, -1, -1, -1, 0, 0);
  EXPECT_TRUE(rc.Erred("QCanvas::DrawPixels() not implemented for USEX")) << rc.All();
  cv.Text("x", 0, 0);
  EXPECT_TRUE(rc.Erred("QCanvas:Text(); no font selected")) << rc.All();
  rc.Clear();
  cv.SetFont(&font);
  cv.Text("x", 0, 0);
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  // The plain text just went through without a report, so the style is the only thing left to
  // cause the warning. Here it is a warning; outside the X-style context a style is an error.
  cv.SetTextStyle(1);
  cv.Text("x", 0, 0);
  EXPECT_TRUE(rc.Warned("QCanvas:Text() doesn't support textstyles in X GC's")) << rc.All();
  QColor red(255, 0, 0);
  cv.Triangle(0, 0, 1, 1, 2, 0, &red, nullptr, nullptr);  // goes to the context: nothing
}

TEST(QCanvas, FillIsNotImplementedAndShadeIsObsolete) {
  QCanvas cv;
  ReportCapture rc;
  cv.Fill();
  // This has to stop the test on failure, because the next check reads the first message.
  ASSERT_EQ(rc.Messages().size(), 1u);
  EXPECT_NE(rc.Messages()[0].find("QCanvas::Fill nyi"), std::string::npos);
  cv.Shade();
  EXPECT_TRUE(rc.Warned("QCanvas::Shade obsolete call")) << rc.All();
}

TEST(QCanvas, TextWithoutFontOrWithAStyleDrawsNothingAndReports) {
  QCanvas cv;
  ReportCapture rc;
  cv.Text("abc", 0, 0);
  EXPECT_TRUE(rc.Erred("QCanvas:Text(); no font selected")) << rc.All();
  cv.TextML("abc", QRect(0, 0, 10, 10), 0);
  // Nothing was cleared since the Text call, so the two reports are one from Text and one from
  // TextML.
  EXPECT_EQ(rc.Count("QCanvas:Text(); no font selected"), 2);
  rc.Clear();
  uint16_t wide[] = {'a', 0};
  cv.Text(wide, 0, 0);  // 16-bit text without a font: silently nothing
  EXPECT_EQ(rc.Total(), 0);
  QFont font("ms sans serif", 10);
  cv.SetFont(&font);
  cv.SetTextStyle(2);
  cv.Text("abc", 0, 0);
  EXPECT_TRUE(rc.Erred("QCanvas:Text(); can't handle styles nyi/win32")) << rc.All();
}

TEST(QCanvas, TextMLRefusesTextsOf1024CharactersOrMore) {
  QCanvas cv;
  QFont font("ms sans serif", 10);
  cv.SetFont(&font);
  cv.UseX();  // lines go to the X-style context: nothing is drawn
  ReportCapture rc;
  // 1023 characters is the longest text accepted; the one added below makes 1024, which is refused
  // with a warning.
  std::string text(1023, 'a');
  cv.TextML(text.c_str(), QRect(0, 0, 100, 100), 3);
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  text += 'a';
  cv.TextML(text.c_str(), QRect(0, 0, 100, 100), 3);
  EXPECT_TRUE(rc.Warned("QCanvas::TextML(); text>temp buffer")) << rc.All();
  // A long text past the limit is never read beyond the limit.
  std::string huge(1 << 20, 'b');
  rc.Clear();
  cv.TextML(huge.c_str(), QRect(0, 0, 100, 100), 0);
  EXPECT_EQ(rc.Count("text>temp buffer"), 1);
}

TEST(QCanvas, TextMLWarnsOnceAtTheThirtiethLineAndNamesTheRealLimit) {
  QCanvas cv;
  QFont font("ms sans serif", 10);
  cv.SetFont(&font);
  cv.UseX();
  ReportCapture rc;
  std::string lines;
  for (int i = 0; i < 29; i++) lines += "x\n";
  cv.TextML(lines.c_str(), QRect(0, 0, 100, 100), 0);  // 29 lines, the last newline starts none
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  // The text now has 31 lines: 29 of x, then y and z. Two lines are past the limit, yet only one
  // warning may come.
  lines += "y\nz";
  cv.TextML(lines.c_str(), QRect(0, 0, 100, 100), 0);
  EXPECT_EQ(rc.Count("QCanvas::TextML() max #lines reached (29)"), 1) << rc.All();
}

TEST(QCanvas, BlitsIntoATargetBitmapAreCutToBothBitmaps) {
  QBitMap src(32, 4, 3), target(32, 8, 6), drawable(32, 8, 6);
  FillPattern(&src);
  QCanvas cv(&drawable);
  cv.DrawIntoBitmap(&target);
  struct Case {
    const char* name;
    // Source corner, size and destination of the blit. A source corner and size of -1 stand for
    // the whole bitmap.
    int sx, sy, w, h, dx, dy;
    int ox, oy;  // offset
    // the source pixel at a target pixel, or -1 for untouched
    int fromX, fromY;    // target (x, y) shows source (x - fromX, y - fromY)
    // x1 and y1 are exclusive. With the destination at (-2, -1), the 4 x 3 source loses two
    // columns and one row, leaving the block (0, 0) to (2, 2), and target (0, 0) shows source (2,
    // 1).
    int x0, y0, x1, y1;  // the touched block of the target
  } cases[] = {
      {"whole bitmap", -1, -1, -1, -1, 1, 2, 0, 0, 1, 2, 1, 2, 5, 5},
      {"a part from the top", 1, 1, 2, 2, 0, 0, 0, 0, -1, -1, 0, 0, 2, 2},
      {"hanging over the right and bottom edges", -1, -1, -1, -1, 6, 4, 0, 0, 6, 4, 6, 4, 8, 6},
      {"hanging over the left and top edges", -1, -1, -1, -1, -2, -1, 0, 0, -2, -1, 0, 0, 2, 2},
      {"the offset moves the destination", -1, -1, -1, -1, 0, 0, 3, 1, 3, 1, 3, 1, 7, 4},
      {"a size beyond the source is cut to it", 2, 0, 50, 50, 0, 0, 0, 0, -2, 0, 0, 0, 2, 3},
      {"wholly outside", -1, -1, -1, -1, 20, 20, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh target, or pixels from the case before would pass as touched.
    // 99 cannot be mistaken for the pattern, whose red stays below 4.
    FillSolid(&target, 99);
    cv.SetOffset(c.ox, c.oy);
    cv.DrawPixels(&src, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 8; x++) {
        QColor p = Pixel(target, x, y);
        bool touched = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        if (touched) {
          EXPECT_EQ(p.GetR(), x - c.fromX) << x << "," << y;
          EXPECT_EQ(p.GetG(), y - c.fromY) << x << "," << y;
          EXPECT_EQ(p.GetB(), 7);
        } else {
          EXPECT_EQ(p.GetR(), 99) << x << "," << y;
        }
      }
  }
  // Clipping applies before the target's own edges.
  FillSolid(&target, 99);
  cv.SetOffset(0, 0);
  cv.SetFlags(QCanvas::CLIP);
  // The clip leaves one pixel, (2, 3). The source lands at (1, 2), so that pixel shows source (1,
  // 1), while (1, 2), which would otherwise get source (0, 0), keeps its 99.
  cv.SetClipRect(2, 3, 1, 1);
  cv.DrawPixels(&src, -1, -1, -1, -1, 1, 2);
  EXPECT_EQ(Pixel(target, 2, 3).GetR(), 1);
  EXPECT_EQ(Pixel(target, 2, 3).GetG(), 1);
  EXPECT_EQ(Pixel(target, 1, 2).GetR(), 99);
  // Other depths are refused.
  QBitMap rgb(24, 4, 3);
  ReportCapture rc;
  // With clipping off, the depth is the only reason left for the blit to be refused.
  cv.ClearFlags(QCanvas::CLIP);
  cv.DrawPixels(&rgb, -1, -1, -1, -1, 0, 0);
  EXPECT_TRUE(rc.Erred("only 32-bit bitmaps")) << rc.All();
}

TEST(QCanvas, SetAlphaRectWritesOnlyInsideTheBitmapRowsBottomUp) {
  QBitMap bm(32, 6, 4);
  QCanvas cv(&bm);
  FillSolid(&bm, 9);
  // From (4, 2) a 10 x 10 block runs far past the 6 x 4 bitmap; only columns 4 and 5 of rows 2 and
  // 3 are left to write.
  cv.SetAlphaRect(200, 4, 2, 10, 10, &bm);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) {
      QColor p = Pixel(bm, x, y);  // y from the top
      EXPECT_EQ(p.GetA(), (x >= 4 && y >= 2) ? 200 : 9) << x << "," << y;
      EXPECT_EQ(p.GetR(), 9);
    }
  FillSolid(&bm, 9);
  cv.SetOffset(1, 1);
  cv.SetAlphaRect(5, -3, -3, 4, 4, &bm);  // (-2, -2) to (2, 2) after the offset
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(Pixel(bm, x, y).GetA(), (x < 2 && y < 2) ? 5 : 9) << x << "," << y;
  // Neither this call nor the next has a check after it; they pass by returning, one with nothing
  // left after cutting, the other with no bitmap.
  cv.SetAlphaRect(5, -100, -100, 50, 50, &bm);  // wholly outside
  cv.SetAlphaRect(5, 0, 0, 2, 2, nullptr);
}

TEST(QCanvas, BlitQueueWithoutCanvasAndItsEntries) {
  QBlitQueue q(nullptr);
  EXPECT_EQ(q.GetCount(), 0);
  EXPECT_EQ(q.GetArea(), 0);
  EXPECT_EQ(q.GetEntry(0), nullptr);
  q.Add(nullptr, 1, 2, 3, 4, 5, 6, QBlitQueue::BLEND);
  q.Add(nullptr, 0, 0, 10, 10, 0, 0, QBlitQueue::SKIP);
  EXPECT_EQ(q.GetCount(), 2);
  // Only the first entry counts, 3 * 4 = 12; the 10 x 10 entry is marked SKIP and adds no area,
  // though it still takes a place in the queue.
  EXPECT_EQ(q.GetArea(), 12);
  ASSERT_NE(q.GetEntry(0), nullptr);
  EXPECT_EQ(q.GetEntry(0)->dy, 6);
  EXPECT_EQ(q.GetEntry(0)->flags, QBlitQueue::BLEND);
  ReportCapture rc;
  // Starting at 2 allows for the entries already queued, so the loop fills the queue to exactly
  // CAPACITY without a report.
  for (int i = 2; i < QBlitQueue::CAPACITY; i++) q.Add(nullptr, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(rc.Total(), 0);
  // One entry too many makes the queue run and empty its list first, then store the new entry,
  // which is why it is found at index 0 with a count of 1.
  q.Add(nullptr, 0, 0, 1, 1, 7, 7, 0);
  EXPECT_TRUE(rc.Warned("QBlitQueue: overflow; executing current list"));
  EXPECT_EQ(q.GetCount(), 1);
  EXPECT_EQ(q.GetEntry(0)->dx, 7);
}

TEST(QCanvas, ADrawableDeletesItsCanvas) {
  // The canvas registers how drawables delete it; a bitmap owning one
  // deletes it with itself (leak checkers see the rest).
  QBitMap* bm = new QBitMap(32, 4, 4);
  // The bitmap must exist first because the canvas is built on it. From here the bitmap owns the
  // canvas, so the test must not delete it itself.
  bm->SetCanvas(new QCanvas(bm));
  ReportCapture rc;
  delete bm;
  EXPECT_EQ(rc.Total(), 0) << rc.All();
}
