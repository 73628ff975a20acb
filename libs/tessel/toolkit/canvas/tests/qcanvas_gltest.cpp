// The canvas on a real window: every primitive of a table is drawn and the
// back buffer read back pixel by pixel (coverage, colour, palette, blend
// modes, clipping, offsets and the y-down convention), then the blits:
// direct, clipped, queued (with the queue's overflow), into a bitmap, and
// the pixel reads and alpha writes into bitmaps.
#include <tessel/qbitmap.h>
#include <tessel/qblitqueue.h>
#include <tessel/qcolor.h>

#include <testkit/reportcapture.h>

#include <functional>
#include <string>

#include "support/canvaswindow.h"

namespace {
using Pred = std::function<bool(int, int)>;

// Edges are half-open, so a width or height of zero or less matches no pixel. The lambda captures
// by value and may outlive the call.
Pred Box(int x, int y, int w, int h) {
  return [=](int px, int py) { return px >= x && px < x + w && py >= y && py < y + h; };
}
// Takes the inner box away from the outer one: 6 x 5 gives 30 - 4 * 3 = 18 pixels. At a width or
// height of 2 or less the inner box is empty and the whole box counts.
Pred Frame(int x, int y, int w, int h) {
  return [=](int px, int py) { return Box(x, y, w, h)(px, py) && !Box(x + 1, y + 1, w - 2, h - 2)(px, py); };
}
const Pred kNothing = [](int, int) { return false; };

// A position in canvas coordinates, y down, with the colour expected there.
struct Probe {
  int x, y;
  Rgb colour;
};

// One row of the primitive table. The draw function can rely on the state the loop sets before it:
// no offset, no flags, white colour, blending off, black background.
struct Case {
  const char* name;
  std::function<void(QCanvas*)> draw;
  Pred lit;                   // exactly these pixels differ from the black background (null: probes only)
  Rgb colour;                 // the colour of every lit pixel (when lit is set)
  std::vector<Probe> probes;  // colours within 3 of these
};

// The tolerance absorbs rounding in interpolated and blended colours. It applies to each channel
// separately, and alpha is not compared.
bool Near(const Rgb& a, const Rgb& b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// A w x h 32-bit bitmap whose pixel (x, y from the top) is (10 + x * 20,
// 10 + y * 20, 200, a): every pixel tells where it came from.
QBitMap* Pattern(int w, int h, int alpha = 255) {
  // The caller deletes the result. The colours stay within a byte up to x or y = 12, where 10 + 12
  // * 20 = 250; a larger pattern would need smaller steps.
  QBitMap* bm = new QBitMap(32, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) bm->SetColorAt(x, y, QColor(10 + x * 20, 10 + y * 20, 200, alpha));
  return bm;
}
// Gives the colour Pattern stored at a source position, so a test can state which bitmap pixel
// should appear at a given canvas pixel.
Rgb PatternAt(int x, int y) {
  return Rgb{10 + x * 20, 10 + y * 20, 200};
}
}  // namespace

// Adds the table check to the window fixture, which supplies the canvas cv, the grabbed picture
// and the helpers that read it.
class QCanvasGL : public CanvasWindowTest {
 protected:
  // Reads the back buffer once and judges that copy, so it has to run after the drawing of the
  // case is complete.
  void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    Grab();
    if (c.lit) {
      // Both loops stop at five wrong pixels, so a misplaced primitive does not flood the log with
      // thousands of failures.
      int wrong = 0;
      for (int y = 0; y < H && wrong < 5; y++)
        for (int x = 0; x < W && wrong < 5; x++) {
          bool want = c.lit(x, y);
          // A pixel fails when its coverage is wrong, or when it is covered but its colour is not
          // exactly the one expected; the tolerance is for probes alone.
          if (want != Lit(x, y) || (want && !(At(x, y) == c.colour))) {
            ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << At(x, y) << ", want "
                          << (want ? "the colour" : "background");
            wrong++;
          }
        }
    }
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(At(p.x, p.y), p.colour))
          << "(" << p.x << "," << p.y << ") is " << At(p.x, p.y) << ", want " << p.colour;
  }
};

TEST_F(QCanvasGL, PrimitivesCoverTheirPixelsInTheirColours) {
  const Rgb white{255, 255, 255};
  // The lambdas only describe the drawing; nothing reaches the window until the loop at the end
  // calls them one by one.
  const std::vector<Case> cases = {
      {"Rectfill covers x..x+w-1, y..y+h-1 from the top-left corner",
       [](QCanvas* c) { c->Rectfill(0, 0, 10, 10); },
       Box(0, 0, 10, 10),
       white,
       {}},
      {"QRect form", [](QCanvas* c) { c->Rectfill(QRect(20, 30, 3, 2)); }, Box(20, 30, 3, 2), white, {}},
      {"the offset moves every coordinate",
       [](QCanvas* c) {
         // The offset is added to the position and not to the size: (0, 0) moves to (5, 7) while 4
         // x 3 stays.
         c->SetOffset(5, 7);
         c->Rectfill(0, 0, 4, 3);
       },
       Box(5, 7, 4, 3),
       white,
       {}},
      {"clipping cuts to the clip rectangle",
       [](QCanvas* c) {
         c->SetFlags(QCanvas::CLIP);
         c->SetClipRect(3, 4, 5, 6);
         c->Rectfill(0, 0, 20, 20);
       },
       Box(3, 4, 5, 6),
       white,
       {}},
      {"the clip rectangle is in offset coordinates",
       [](QCanvas* c) {
         // The clip rectangle is compared with coordinates that already include the offset. The
         // fill covers 10 to 19, so 12 to 14 survives; were the clip moved by the offset too, it
         // would start at 22 and nothing would show.
         c->SetOffset(10, 10);
         c->SetFlags(QCanvas::CLIP);
         c->SetClipRect(12, 12, 3, 3);
         c->Rectfill(0, 0, 10, 10);
       },
       Box(12, 12, 3, 3),
       white,
       {}},
      {"a clip rectangle outside draws nothing",
       [](QCanvas* c) {
         c->SetFlags(QCanvas::CLIP);
         c->SetClipRect(50, 50, 10, 10);
         c->Rectfill(0, 0, 10, 10);
       },
       kNothing,
       white,
       {}},
      {"without the clip flag the clip rectangle is ignored",
       [](QCanvas* c) {
         c->SetClipRect(50, 50, 10, 10);
         c->Rectfill(0, 0, 2, 2);
       },
       Box(0, 0, 2, 2),
       white,
       {}},
      {"a rectangle reaching below the bottom is cut there",
       [](QCanvas* c) { c->Rectfill(0, 95, 5, 20); },
       Box(0, 95, 5, 5),
       white,
       {}},
      {"empty rectangles draw nothing",
       [](QCanvas* c) {
         // Zero and negative sizes both have to be harmless, as callers may compute a size that
         // shrinks past nothing.
         c->Rectfill(5, 5, 0, 10);
         c->Rectfill(5, 5, 10, -3);
       },
       kNothing,
       white,
       {}},
      {"Rectangle is a one-pixel frame",
       [](QCanvas* c) { c->Rectangle(10, 10, 6, 5); },
       Frame(10, 10, 6, 5),
       white,
       {}},
      {"RectangleLines draws the same frame with lines",
       [](QCanvas* c) { c->RectangleLines(10, 10, 6, 5); },
       Frame(10, 10, 6, 5),
       white,
       {}},
      {"a horizontal line leaves out its last pixel",
       [](QCanvas* c) { c->Line(2, 50, 12, 50); },
       Box(2, 50, 10, 1),
       white,
       {}},
      {"a vertical line, y down", [](QCanvas* c) { c->Line(20, 10, 20, 20); }, Box(20, 10, 1, 10), white, {}},
      {"Plot of size 1 is one pixel", [](QCanvas* c) { c->Plot(30, 40, 1); }, Box(30, 40, 1, 1), white, {}},
      {"Plot of size 3 is centred on its pixel",
       [](QCanvas* c) { c->Plot(40, 40, 3); },
       Box(39, 39, 3, 3),
       white,
       {}},
      {"a quad with its corners clockwise on screen survives back-face culling",
       [](QCanvas* c) {
         // The y-down projection affects which winding OpenGL takes for the front, so the quad
         // must still count as front-facing. Culling is switched off again because the loop does
         // not reset it.
         glEnable(GL_CULL_FACE);
         glCullFace(GL_BACK);
         c->Quad(30, 30, 40, 30, 40, 40, 30, 40);
         glDisable(GL_CULL_FACE);
       },
       Box(30, 30, 10, 10),
       white,
       {}},
      {"palette colour 3 is the face grey",
       [](QCanvas* c) {
         c->SetColor(QCanvas::PX_FACE);
         c->Rectfill(0, 0, 4, 4);
       },
       Box(0, 0, 4, 4),
       Rgb{212, 208, 200},
       {}},
      {"an unknown palette index paints green",
       [](QCanvas* c) {
         // Catches whatever is reported for the unknown index, so that the case is about the
         // fallback colour alone.
         ReportCapture rc;
         c->SetColor(9);
         c->Rectfill(0, 0, 4, 4);
       },
       Box(0, 0, 4, 4),
       Rgb{0, 255, 0},
       {}},
      {"the other palette colours",
       [](QCanvas* c) {
         // Each index paints its own 2-pixel square at x = 2 * i, which is why the probes sit at
         // 0, 2, 4 and so on.
         for (int i = 0; i <= 5; i++) {
           c->SetColor(i);
           c->Rectfill(i * 2, 0, 2, 2);
         }
       },
       nullptr,
       white,
       {{0, 0, {255, 255, 255}},
        {2, 0, {0, 0, 0}},
        {4, 0, {224, 224, 224}},
        {6, 0, {212, 208, 200}},
        {8, 0, {128, 128, 128}},
        {10, 0, {255, 0, 0}}}},
      {"a vertical gradient runs from the top colours to the bottom ones",
       [](QCanvas* c) {
         // Colours are taken at pixel centres. Row 0 lies 0.5 / 64 of the way down: red is 255 *
         // 63.5 / 64 = 253 and blue 2. Row 31 is just above the middle, hence slightly more red
         // than blue.
         QColor red(255, 0, 0), blue(0, 0, 255);
         c->RectfillGradient(0, 0, 10, 64, red, red, blue, blue);
       },
       nullptr,
       white,
       {{5, 0, {253, 0, 2}}, {5, 63, {2, 0, 253}}, {5, 31, {129, 0, 126}}}},
      {"a triangle takes a colour at each corner; a missing one is black",
       [](QCanvas* c) {
         // At pixel (97, 1) the centre is (97.5, 1.5), so green weighs 0.975 and gives about 249,
         // while red keeps 0.01, about 3. The null third colour adds nothing.
         QColor red(255, 0, 0), green(0, 255, 0);
         c->Triangle(0, 0, 100, 0, 0, 100, &red, &green, nullptr);
       },
       nullptr,
       white,
       {{0, 0, {250, 2, 0}}, {97, 1, {3, 249, 0}}, {1, 97, {3, 4, 0}}}},
      {"line end colours",
       [](QCanvas* c) {
         // The last drawn pixel is x = 99, since the end point is left out, so blue gets very
         // close to 255 without reaching it.
         QColor red(255, 0, 0), blue(0, 0, 255);
         c->Line(0, 5, 100, 5, &red, &blue);
       },
       nullptr,
       white,
       {{0, 5, {254, 0, 1}}, {99, 5, {3, 0, 252}}}},
      {"Outline: grey-70 border without its corners, grey-164 inside, white-grey highlight",
       [](QCanvas* c) { c->Outline(10, 10, 20, 16); },
       nullptr,
       white,
       {{10, 10, {0, 0, 0}},
        {11, 10, {70, 70, 70}},
        {10, 11, {70, 70, 70}},
        {29, 25, {0, 0, 0}},
        {28, 25, {70, 70, 70}},
        {11, 11, {164, 164, 164}},
        {28, 24, {164, 164, 164}},
        {12, 12, {252, 252, 252}},
        {27, 13, {252, 252, 252}},
        {13, 22, {252, 252, 252}},
        {13, 23, {0, 0, 0}},
        {14, 14, {0, 0, 0}}}},
      {"OutlinePressed: the border covers the left corners, grey-124 highlight",
       [](QCanvas* c) { c->OutlinePressed(10, 10, 20, 16); },
       nullptr,
       white,
       {{10, 10, {70, 70, 70}},
        {10, 25, {70, 70, 70}},
        {29, 10, {0, 0, 0}},
        {11, 11, {164, 164, 164}},
        {12, 12, {124, 124, 124}}}},
      {"Separator: two white rows over two black ones",
       [](QCanvas* c) {
         // A red ground makes the black rows distinguishable from undrawn pixels. Width 10 from x
         // = 2 ends at 11, so (12, 3) and row 7 must still be red.
         c->SetColor(255, 0, 0);
         c->Rectfill(0, 0, 20, 10);
         c->Separator(2, 3, 10);
       },
       nullptr,
       white,
       {{2, 3, {255, 255, 255}},
        {11, 4, {255, 255, 255}},
        {2, 5, {0, 0, 0}},
        {11, 6, {0, 0, 0}},
        {2, 7, {255, 0, 0}},
        {12, 3, {255, 0, 0}}}},
      {"DottedRect: grey, every other pixel",
       [](QCanvas* c) { c->DottedRect(10, 10, 10, 6); },
       nullptr,
       white,
       {{14, 12, {0, 0, 0}}}},
      {"ClearRect clears only its rectangle",
       [](QCanvas* c) {
         c->Rectfill(0, 0, 30, 30);
         // Set after the white fill, so it moves the cleared rectangle alone: (3, 4) becomes (5,
         // 6).
         c->SetOffset(2, 2);
         c->ClearRect(3, 4, 5, 6);
       },
       [](int x, int y) { return Box(0, 0, 30, 30)(x, y) && !Box(5, 6, 5, 6)(x, y); },
       white,
       {}},
      {"CopyArea copies a block to another place",
       [](QCanvas* c) {
         c->SetColor(255, 0, 0);
         c->Rectfill(0, 0, 4, 3);
         // The last two arguments are the destination. The source block stays, so the expected
         // picture has both.
         c->CopyArea(0, 0, 4, 3, 50, 60);
       },
       [](int x, int y) { return Box(0, 0, 4, 3)(x, y) || Box(50, 60, 4, 3)(x, y); },
       Rgb{255, 0, 0},
       {}},
  };
  for (const Case& c : cases) {
    // Cases leave offset, flags, colour and blend mode behind, so these are set anew each time.
    // The clip rectangle is not, which does not matter while CLIP is off.
    cv->SetOffset(0, 0);
    cv->ClearFlags(~0);
    cv->SetColor(255, 255, 255);
    cv->SetBlendMode(QCanvas::BLEND_OFF);
    Background(0, 0, 0);
    c.draw(cv);
    Check(c);
  }
}

TEST_F(QCanvasGL, RectfillOfTheTopLeftCornerCoversOpenGLRowsNinetyToNinetyNine) {
  // The window is 100 high.
  cv->Rectfill(0, 0, 10, 10);
  // One column of RGBA pixels, 4 bytes a row. OpenGL counts rows from the bottom, so canvas rows 0
  // to 9 are found at 99 down to 90.
  std::vector<uint8_t> col(H * 4);
  glReadPixels(0, 0, 1, H, GL_RGBA, GL_UNSIGNED_BYTE, col.data());
  for (int row = 0; row < H; row++) EXPECT_EQ(col[row * 4] == 255, row >= 90) << "OpenGL row " << row;
}

TEST_F(QCanvasGL, DottedRectStipplesEveryOtherPixel) {
  cv->DottedRect(10, 10, 20, 6);
  Grab();
  int lit = 0;
  // Counts along the top edge: 20 pixels, of which half are expected to be lit.
  for (int x = 10; x < 30; x++) lit += Lit(x, 10);
  // Pattern 0xAAAA starts with an unset bit: the odd columns of 10..29.
  EXPECT_EQ(lit, 10);
  EXPECT_EQ(At(10, 10), (Rgb{0, 0, 0}));
  EXPECT_EQ(At(11, 10), (Rgb{128, 128, 128}));
  // The stipple is switched off again.
  Background(0, 0, 0);
  cv->SetColor(255, 255, 255);
  // A line without gaps gives 20 lit pixels from x = 0 to 19; a stipple left on would let through
  // about half.
  cv->Line(0, 0, 20, 0);
  Grab();
  EXPECT_EQ(CountLit(0, 0, 20, 1), 20);
}

TEST_F(QCanvasGL, BlendModes) {
  // Blue background with alpha 0, red at half alpha drawn over it.
  struct BlendCase {
    int mode;
    Rgb want;
  } cases[] = {
      {QCanvas::BLEND_OFF, {255, 0, 0}},
      {QCanvas::BLEND_ALPHA, {128, 0, 127}},
      {QCanvas::BLEND_CONSTANT, {64, 0, 191}},        // blend colour (64, 64, 64)
      {QCanvas::BLEND_PREMULTIPLIED, {255, 0, 127}},  // one, one minus source alpha
      {QCanvas::BLEND_SATURATE, {128, 0, 255}},       // min(alpha, 1 - dest alpha), one
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // The saturate mode needs this destination alpha of 0: its factor is min(128 / 255, 1 - 0),
    // about one half. With destination alpha 1 the factor would be 0 and no red would appear.
    Background(0, 0, 255, 0);
    // Passed in each round, though the expected colours depend on it in constant mode alone: 64 /
    // 255 is about a quarter, so red is 64 and the blue behind it 191.
    QColor grey(64, 64, 64, 64);
    cv->SetBlendMode(c.mode, &grey);
    // Alpha 128 / 255 is just over one half, so alpha blending gives red 128 and leaves blue 127.
    // Premultiplied mode adds the red unscaled and reaches 255.
    cv->SetColor(255, 0, 0, 128);
    cv->Rectfill(0, 0, 8, 8);
    Grab();
    EXPECT_TRUE(Near(At(4, 4), c.want)) << At(4, 4);
  }
  // SetBlending is a shorthand over the blend mode, so GetBlendMode has to follow it: false gives
  // BLEND_OFF and true BLEND_ALPHA.
  cv->SetBlending(false);
  EXPECT_EQ(cv->GetBlendMode(), QCanvas::BLEND_OFF);
  cv->SetBlending(true);
  EXPECT_EQ(cv->GetBlendMode(), QCanvas::BLEND_ALPHA);
}

TEST_F(QCanvasGL, BlitsPlaceTheBitmapTopRowAtTheDestination) {
  QBitMap* bm = Pattern(4, 3);
  // The source function maps a canvas pixel back to a bitmap pixel: for a part starting at (1, 1)
  // drawn at (50, 20) it subtracts 49 and 19. It may be null when no pixel is expected lit, as it
  // is then not called.
  struct BlitCase {
    const char* name;
    std::function<void(QCanvas*)> draw;
    Pred lit;
    // source pixel shown at a canvas pixel
    std::function<Rgb(int, int)> source;
  };
  const std::vector<BlitCase> cases = {
      {"whole bitmap, -1 sizes", [bm](QCanvas* c) { c->Blit(bm, -1, -1, -1, -1, 50, 20); }, Box(50, 20, 4, 3),
       [](int x, int y) { return PatternAt(x - 50, y - 20); }},
      {"a part: source x and y count from the top", [bm](QCanvas* c) { c->Blit(bm, 1, 1, 2, 2, 50, 20); },
       Box(50, 20, 2, 2), [](int x, int y) { return PatternAt(x - 49, y - 19); }},
      {"the offset moves the destination",
       [bm](QCanvas* c) {
         c->SetOffset(10, 5);
         c->Blit(bm, 0, 0, 4, 3, 0, 0);
       },
       Box(10, 5, 4, 3), [](int x, int y) { return PatternAt(x - 10, y - 5); }},
      {"clipping cuts the destination and moves the source",
       [bm](QCanvas* c) {
         c->SetFlags(QCanvas::CLIP);
         // The clip starts 2 columns right of and 1 row below the destination, so source pixel (2,
         // 1) must appear at (52, 21). Of 4 x 3 pixels, 2 x 2 remain.
         c->SetClipRect(52, 21, 10, 10);
         c->Blit(bm, -1, -1, -1, -1, 50, 20);
       },
       Box(52, 21, 2, 2), [](int x, int y) { return PatternAt(x - 50, y - 20); }},
      {"a blit wholly outside the clip rectangle draws nothing",
       [bm](QCanvas* c) {
         c->SetFlags(QCanvas::CLIP);
         c->SetClipRect(0, 0, 10, 10);
         c->Blit(bm, -1, -1, -1, -1, 50, 20);
       },
       kNothing, nullptr},
      {"a size beyond the bitmap is cut to it", [bm](QCanvas* c) { c->Blit(bm, 2, 1, 40, 40, 50, 20); },
       Box(50, 20, 2, 2), [](int x, int y) { return PatternAt(x - 48, y - 19); }},
      {"a destination left of and above the window",
       [bm](QCanvas* c) { c->Blit(bm, -1, -1, -1, -1, -2, -1); }, Box(0, 0, 2, 2),
       [](int x, int y) { return PatternAt(x + 2, y + 1); }},
      {"a destination partly below the window", [bm](QCanvas* c) { c->Blit(bm, -1, -1, -1, -1, 0, H - 1); },
       Box(0, H - 1, 4, 1), [](int x, int) { return PatternAt(x, 0); }},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A case may leave an offset or the clip flag set, and either would shift or cut the next
    // blit.
    cv->SetOffset(0, 0);
    cv->ClearFlags(~0);
    Background(0, 0, 0);
    c.draw(cv);
    Grab();
    int wrong = 0;
    for (int y = 0; y < H && wrong < 5; y++)
      for (int x = 0; x < W && wrong < 5; x++) {
        bool want = c.lit(x, y);
        // The test of want comes before the call of source; an empty std::function would throw if
        // called.
        if (want != Lit(x, y) || (want && !(At(x, y) == c.source(x, y)))) {
          ADD_FAILURE() << "pixel (" << x << "," << y << ") is " << At(x, y);
          wrong++;
        }
      }
  }
  // The lambdas hold this pointer, so the bitmap may go only after the last case has been drawn.
  delete bm;
}

TEST_F(QCanvasGL, WidthMinusOneOfA64By32BitmapDrawsAll64Columns) {
  QBitMap bm(32, 64, 32);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) bm.SetColorAt(x, y, QColor(255, 255, 255));
  // Only the width is -1 here, while the height is given, so each size has to be resolved
  // separately.
  cv->Blit(&bm, 0, 0, -1, 32, 10, 10);
  Grab();
  // The two counts together show that 2048 pixels were lit and that none lies outside the expected
  // area.
  EXPECT_EQ(CountLit(0, 0, W, H), 64 * 32);
  EXPECT_EQ(CountLit(10, 10, 74, 42), 64 * 32);
}

TEST_F(QCanvasGL, BlendedBlitMixesByTheBitmapAlpha) {
  QBitMap bm(32, 2, 2);
  for (int i = 0; i < 4; i++) bm.SetColorAt(i % 2, i / 2, QColor(255, 0, 0, 128));
  Background(0, 0, 255);
  cv->Blit(&bm, -1, -1, -1, -1, 0, 0, true);
  // Without blending the stored colour replaces the background, and the bitmap's alpha of 128 has
  // no effect.
  cv->Blit(&bm, -1, -1, -1, -1, 4, 0, false);
  Grab();
  EXPECT_TRUE(Near(At(0, 0), Rgb{128, 0, 127})) << At(0, 0);
  EXPECT_EQ(At(4, 0), (Rgb{255, 0, 0}));
}

TEST_F(QCanvasGL, QueuedBlitsWaitForFlushAndTheFiveHundredAndFirstRunsTheQueue) {
  QBitMap dot(32, 1, 1);
  dot.SetColorAt(0, 0, QColor(255, 255, 255));
  cv->SetFlags(QCanvas::BLITQUEUE);
  // With BLITQUEUE set, Blit records the request and draws nothing, so the grab must still show an
  // unlit pixel.
  cv->Blit(&dot, -1, -1, -1, -1, 0, 0);
  Grab();
  EXPECT_FALSE(Lit(0, 0));
  ASSERT_NE(cv->GetBlitQueue(), nullptr);
  EXPECT_EQ(cv->GetBlitQueue()->GetCount(), 1);
  cv->FlushBlits();
  Grab();
  EXPECT_TRUE(Lit(0, 0));
  EXPECT_EQ(cv->GetBlitQueue()->GetCount(), 0);

  Background(0, 0, 0);
  ReportCapture rc;
  // Each dot gets a pixel of its own, filling rows from the top, so the number of lit pixels
  // equals the number of entries drawn.
  for (int i = 0; i < QBlitQueue::CAPACITY; i++) cv->Blit(&dot, -1, -1, -1, -1, i % W, i / W);
  // Exactly filling the queue must stay silent; the warning belongs to the blit that no longer
  // fits.
  EXPECT_EQ(rc.Total(), 0);
  EXPECT_EQ(cv->GetBlitQueue()->GetCount(), 500);
  EXPECT_EQ(cv->GetBlitQueue()->GetArea(), 500);
  Grab();
  EXPECT_EQ(CountLit(0, 0, W, H), 0);
  // The 501st: the first 500 are drawn, a new queue holds the 501st.
  cv->Blit(&dot, -1, -1, -1, -1, 150, 90);
  EXPECT_TRUE(rc.Warned("QBlitQueue: overflow; executing current list")) << rc.All();
  EXPECT_EQ(cv->GetBlitQueue()->GetCount(), 1);
  Grab();
  EXPECT_EQ(CountLit(0, 0, W, H), 500);
  // The new dot lies far below the rows of the first 500, so it can be told apart: it waits in the
  // queue until the next flush.
  EXPECT_FALSE(Lit(150, 90));
  const QBlitQueue::Entry* e = cv->GetBlitQueue()->GetEntry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->dx, 150);
  // Entries hold the bottom edge in OpenGL rows: 100 - 90 - 1 = 9 for a bitmap one pixel high.
  EXPECT_EQ(e->dy, H - 90 - 1);  // rows from the bottom
  EXPECT_EQ(cv->GetBlitQueue()->GetEntry(1), nullptr);
  EXPECT_EQ(cv->GetBlitQueue()->GetEntry(-1), nullptr);
  cv->FlushBlits();
  Grab();
  EXPECT_TRUE(Lit(150, 90));
}

TEST_F(QCanvasGL, QueueDrawsBlendedEntriesBlendedAndSkipsSkippedOnes) {
  QBitMap half(32, 1, 1);
  half.SetColorAt(0, 0, QColor(255, 0, 0, 128));
  Background(0, 0, 255);
  cv->SetFlags(QCanvas::BLITQUEUE);
  // The blend mode is recorded with each entry when it is queued. It is changed before the flush,
  // and the first dot must still be drawn blended.
  cv->SetBlendMode(QCanvas::BLEND_ALPHA);
  cv->Blit(&half, -1, -1, -1, -1, 0, 0);
  cv->SetBlendMode(QCanvas::BLEND_OFF);
  cv->Blit(&half, -1, -1, -1, -1, 1, 0);
  cv->Blit(&half, -1, -1, -1, -1, 2, 0);
  // GetEntry gives access to the queued entry itself, so the flag takes effect at the flush.
  // GetArea leaves the skipped pixel out and gives 2 for three entries.
  cv->GetBlitQueue()->GetEntry(2)->flags |= QBlitQueue::SKIP;
  EXPECT_EQ(cv->GetBlitQueue()->GetArea(), 2);
  cv->FlushBlits();
  Grab();
  EXPECT_TRUE(Near(At(0, 0), Rgb{128, 0, 127})) << At(0, 0);
  EXPECT_EQ(At(1, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(At(2, 0), (Rgb{0, 0, 255}));
}

TEST_F(QCanvasGL, ReadPixelsFillsTheBitmapAndStaysInsideIt) {
  QBitMap* src = Pattern(4, 3);
  cv->Blit(src, -1, -1, -1, -1, 20, 10);
  QBitMap bm(32, 8, 6);
  // A marker colour that does not occur in the pattern shows which bitmap pixels the read has left
  // alone.
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) bm.SetColorAt(x, y, QColor(1, 2, 3, 4));
  // The block lands at (1, 2) from the bitmap's top.
  cv->ReadPixels(&bm, 20, 10, 4, 3, 1, 2);
  QColor c;
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      bm.GetColorAt(x, y, &c);
      bool inside = x >= 1 && x < 5 && y >= 2 && y < 5;
      Rgb want = inside ? PatternAt(x - 1, y - 2) : Rgb{1, 2, 3};
      EXPECT_EQ((Rgb{c.GetR(), c.GetG(), c.GetB()}), want) << x << "," << y;
    }
  // Hanging over the right and bottom edges: only the part inside is read.
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) bm.SetColorAt(x, y, QColor(1, 2, 3, 4));
  // From (6, 4) the 8 x 6 bitmap has room for 2 x 2 pixels. They must be the block's top-left
  // part, so the cut may not shift the source.
  cv->ReadPixels(&bm, 20, 10, 4, 3, 6, 4);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      bm.GetColorAt(x, y, &c);
      bool inside = x >= 6 && y >= 4;
      Rgb want = inside ? PatternAt(x - 6, y - 4) : Rgb{1, 2, 3};
      EXPECT_EQ((Rgb{c.GetR(), c.GetG(), c.GetB()}), want) << x << "," << y;
    }
  // Wholly outside (also left of and above it): nothing happens.
  cv->ReadPixels(&bm, 20, 10, 4, 3, 100, 100);
  // The block would end at column -7 and row -8, so no part of it overlaps the bitmap, and the
  // corner pixel has to keep its marker.
  cv->ReadPixels(&bm, 20, 10, 4, 3, -10, -10);
  bm.GetColorAt(0, 0, &c);
  EXPECT_EQ(c.GetR(), 1);
  delete src;
}

TEST_F(QCanvasGL, ThreeDimensionalProjectionAndBack) {
  cv->Set3D();
  EXPECT_TRUE(cv->Is3D());
  // Rectfill switches back to the 2-D projection itself.
  cv->Rectfill(0, 0, 3, 3);
  EXPECT_TRUE(cv->Is2D());
  Grab();
  // Nine lit pixels for a 3 x 3 rectangle show that the 2-D projection is really in force, beyond
  // what Is2D says.
  EXPECT_EQ(CountLit(0, 0, W, H), 9);
  EXPECT_TRUE(Lit(0, 0));
}
