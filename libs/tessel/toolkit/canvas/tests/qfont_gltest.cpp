// System fonts on a real window: the frame's two default fonts resolve and
// take their metrics from the fonts layer (which takes them from FreeType),
// widths are the pen's advances, drawn text has its ink inside its box, byte
// 0xB5 draws the micro sign, weight index 2 is bold, multi-line text is
// placed and centred line by line, the list types reserve what they use,
// the lists, compiled when first asked for, draw what the canvas draws,
// and building them leaves OpenGL without an error.
#include <tessel/qcolor.h>
#include <tessel/qstring.h>

#include <platform/fonts_cp1252.h>
#include <platform/fonts_face.h>
#include <platform/fonts_match.h>

#include <testkit/reportcapture.h>

#include <cstring>
#include <string>

#include "support/canvaswindow.h"

class QFontGL : public CanvasWindowTest {
 protected:
  // Whether the glyph of code point cp, drawn with its pen at canvas (x, y)
  // of a text drawn at (x, top), shows exactly its 1-bit bitmap there.
  void ExpectGlyphAt(QFont& f, uint32_t cp, int x, int top) {
    platform::FontGlyph g;
    ASSERT_TRUE(platform::FontRenderGlyph(f.GetSystemFont(), cp, &g));
    ASSERT_GT(g.width, 0);
    int x0 = x + g.left, y0 = top + f.GetAscent() - g.top;
    for (int r = 0; r < g.rows; r++)  // r from the glyph's top
      for (int i = 0; i < g.width; i++) {
        bool bit = g.bits[size_t(g.rows - 1 - r) * g.pitch + i / 8] & (0x80 >> (i % 8));
        EXPECT_EQ(Lit(x0 + i, y0 + r), bit) << "glyph pixel " << i << "," << r;
      }
  }
  // Ink of the last Grab and its bounding box.
  int Ink(int* x0, int* y0, int* x1, int* y1) const {
    int n = 0;
    *x0 = W, *y0 = H, *x1 = -1, *y1 = -1;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (Lit(x, y)) {
          n++;
          *x0 = std::min(*x0, x), *y0 = std::min(*y0, y), *x1 = std::max(*x1, x), *y1 = std::max(*y1, y);
        }
    return n;
  }
};

TEST_F(QFontGL, TheFramesDefaultFontsResolveToInstalledFontsWithFreeTypesMetrics) {
  QFont normal("ms sans serif", 10, false, 0), fixed("courier", 8, true, 0);
  ASSERT_TRUE(normal.Create());
  ASSERT_TRUE(fixed.Create());
  EXPECT_TRUE(fixed.IsFixedWidth());
  struct Case {
    QFont* f;
    int height;
    bool mono;
  } cases[] = {{&normal, 10, false}, {&fixed, 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f->GetFamily());
    ASSERT_NE(c.f->GetSystemFont(), nullptr);
    const platform::FontMatch& m = platform::FontGetMatch(c.f->GetSystemFont());
    EXPECT_EQ(m.family.rfind("DejaVu", 0), 0u) << m.family << " in " << m.file;
    EXPECT_EQ(m.fixedPitch, c.mono);
    const platform::FontMetrics& pm = platform::FontGetMetrics(c.f->GetSystemFont());
    EXPECT_EQ(c.f->GetHeight(), c.height);
    EXPECT_EQ(c.f->GetHeight(), pm.height);
    EXPECT_EQ(c.f->GetAscent(), pm.ascent);
    EXPECT_EQ(c.f->GetDescent(), pm.descent);
    EXPECT_EQ(c.f->GetAscent() + c.f->GetDescent(), c.f->GetHeight());
    EXPECT_EQ(c.f->GetHeightF(), float(c.height));
    EXPECT_EQ(c.f->GetTextMetrics().weight, 400);
    EXPECT_NE(c.f->GetListBase(), 0u);
  }
  // Every character of a fixed-width font is as wide as the others.
  EXPECT_EQ(fixed.GetCharWidth('i'), fixed.GetCharWidth('W'));
}

TEST_F(QFontGL, WidthIsTheSumOfThePenAdvancesOverWindows1252) {
  QFont f("ms sans serif", 12);
  ASSERT_TRUE(f.Create());
  const char* text = "Hjg \xB5\x80\x93W|\t";
  float sum = 0;
  for (const char* p = text; *p; p++) {
    platform::FontABC abc;
    ASSERT_TRUE(platform::FontGetABC(f.GetSystemFont(), platform::FontCp1252ToUnicode(uint8_t(*p)), &abc));
    float w = abc.a + abc.b + abc.c;
    EXPECT_EQ(f.GetCharWidth((unsigned char)*p), w) << int((unsigned char)*p);
    sum += w;
  }
  EXPECT_EQ(f.GetWidth(text), sum);
  EXPECT_EQ(f.GetWidth(text, 1), f.GetCharWidth('H'));
  EXPECT_EQ(f.GetWidth(text, 1000), sum);  // never past the terminator
  qstring s(text);
  EXPECT_EQ(f.GetWidth(s), sum);
  uint16_t wide[] = {'H', 'j', 0x3A9, 0};
  EXPECT_EQ(f.GetWidth(wide), f.GetCharWidth('H') + f.GetCharWidth('j') + f.GetCharWidth(0x3A9));
}

TEST_F(QFontGL, TextDrawnAfterItsMeasuredWidthContinuesItExactly) {
  // A face with side bearings on both sides of most glyphs: a width that
  // leaves one of them out ends inside the drawn text.
  QFont f("ms sans serif", 13);
  ASSERT_TRUE(f.Create());
  cv->SetFont(&f);
  const char* const halves[][2] = {{"Hello ", "world"}, {"mmmm", "iiii"}, {"Tyre ", "W\xB5"}};
  for (const auto& h : halves) {
    SCOPED_TRACE(h[0]);
    Background(0, 0, 0);
    const std::string whole = std::string(h[0]) + h[1];
    cv->Text(whole.c_str(), 5, 10);
    cv->Text(h[0], 5, 50);
    cv->Text(h[1], 5 + int(f.GetWidth(h[0])), 50);
    Grab();
    int ink = 0, differ = 0;
    for (int y = 0; y < 30; y++)
      for (int x = 0; x < W; x++) {
        ink += Lit(x, 10 + y);
        differ += Lit(x, 10 + y) != Lit(x, 50 + y);
      }
    EXPECT_GT(ink, 30);
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(QFontGL, DrawnTextHasItsInkInsideItsBox) {
  QFont f("ms sans serif", 16);
  ASSERT_TRUE(f.Create());
  const char* text = "Hg\xB5\x80j";
  cv->SetFont(&f);
  cv->Text(text, 20, 30);
  Grab();
  // The box: the pen's travel wide (advances), the font's height high.
  float advance = 0;
  for (const char* p = text; *p; p++) {
    platform::FontABC abc;
    platform::FontGetABC(f.GetSystemFont(), platform::FontCp1252ToUnicode(uint8_t(*p)), &abc);
    advance += abc.a + abc.b + abc.c;
  }
  int x0, y0, x1, y1;
  int ink = Ink(&x0, &y0, &x1, &y1);
  EXPECT_GT(ink, 40);
  EXPECT_GE(x0, 20);
  EXPECT_LE(x1, 20 + int(advance) - 1);
  EXPECT_GE(y0, 30);
  EXPECT_LE(y1, 30 + f.GetHeight() - 1);
  // Capitals reach near the top, g and j below the baseline.
  EXPECT_LE(y0, 30 + f.GetAscent() - 10);
  EXPECT_GE(y1, 30 + f.GetAscent());
  // Each glyph is FreeType's bitmap at its pen position.
  int pen = 20;
  for (const char* p = text; *p; p++) {
    uint32_t cp = platform::FontCp1252ToUnicode(uint8_t(*p));
    SCOPED_TRACE(cp);
    ExpectGlyphAt(f, cp, pen, 30);
    platform::FontABC abc;
    platform::FontGetABC(f.GetSystemFont(), cp, &abc);
    pen += int(abc.a + abc.b + abc.c);
  }
}

TEST_F(QFontGL, ByteB5DrawsTheMicroSign) {
  QFont f("ms sans serif", 16);
  ASSERT_TRUE(f.Create());
  cv->SetFont(&f);
  cv->Text("\xB5", 10, 10);
  Grab();
  ExpectGlyphAt(f, 0xB5, 10, 10);
  std::vector<uint8_t> micro = pixels;
  Background(0, 0, 0);
  cv->Text("u", 10, 10);
  Grab();
  EXPECT_NE(micro, pixels);
}

TEST_F(QFontGL, TextFollowsColourOffsetAndLength) {
  QFont f("ms sans serif", 12);
  ASSERT_TRUE(f.Create());
  cv->SetFont(&f);
  cv->SetColor(255, 0, 0);
  cv->SetOffset(30, 20);
  cv->Text("abc", 5, 5, 100);  // a length past the end draws the text only
  Grab();
  std::vector<uint8_t> first = pixels;
  int x0, y0, x1, y1;
  Ink(&x0, &y0, &x1, &y1);
  EXPECT_GE(x0, 35);
  EXPECT_GE(y0, 25);
  bool red = true;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (Lit(x, y) && !(At(x, y) == Rgb{255, 0, 0})) red = false;
  EXPECT_TRUE(red);
  Background(0, 0, 0);
  cv->SetOffset(0, 0);
  cv->Text("abc", 35, 25, -1);
  Grab();
  EXPECT_EQ(first, pixels);
  // Two characters of the same text.
  Background(0, 0, 0);
  cv->Text("abc", 35, 25, 2);
  Grab();
  std::vector<uint8_t> two = pixels;
  Background(0, 0, 0);
  cv->Text("ab", 35, 25);
  Grab();
  EXPECT_EQ(two, pixels);
  // 16-bit and qstring text draw the same.
  Background(0, 0, 0);
  const uint16_t wide[] = {'a', 'b', 0};
  cv->Text(wide, 35, 25);
  Grab();
  EXPECT_EQ(two, pixels);
  Background(0, 0, 0);
  cv->Text(qstring("ab"), 35, 25);
  Grab();
  EXPECT_EQ(two, pixels);
  // Text starting left of the window still draws its visible part.
  Background(0, 0, 0);
  cv->Text("WWW", -4, 25);
  Grab();
  EXPECT_GT(CountLit(0, 0, W, H), 10);
}

TEST_F(QFontGL, WeightIndexTwoIsBoldAndFourIsNormal) {
  QFont normal("ms sans serif", 16, false, 0), bold("ms sans serif", 16, false, 2),
      four("ms sans serif", 16, false, 4);
  ASSERT_TRUE(normal.Create());
  ASSERT_TRUE(bold.Create());
  ASSERT_TRUE(four.Create());
  EXPECT_EQ(bold.GetTextMetrics().weight, 700);
  EXPECT_EQ(four.GetTextMetrics().weight, 400);
  const platform::FontMatch& m = platform::FontGetMatch(bold.GetSystemFont());
  EXPECT_TRUE(m.weight >= 700 || m.embolden) << m.style;
  cv->SetFont(&normal);
  cv->Text("HHHH", 10, 10);
  Grab();
  int thin = CountLit(0, 0, W, H);
  Background(0, 0, 0);
  cv->SetFont(&bold);
  cv->Text("HHHH", 10, 10);
  Grab();
  EXPECT_GT(CountLit(0, 0, W, H), thin + 8);
}

TEST_F(QFontGL, TextMLPlacesAndCentresEachLine) {
  QFont f("ms sans serif", 12);
  ASSERT_TRUE(f.Create());
  ASSERT_EQ(f.GetHeight(), 12);
  cv->SetFont(&f);
  const char* lines[] = {"Top line", "mid", "Bottom \xB5"};
  const QRect r(10, 0, 140, 100);
  struct Case {
    int flags;
    int top;  // three lines of 12 in 100: (100 - 36) / 2
    bool centred;
  } cases[] = {
      {0, 0, false}, {QCanvas::TEXT_CENTERY, 32, false}, {QCanvas::TEXT_CENTERX, 0, true}, {3, 32, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Background(0, 0, 0);
    cv->TextML("Top line\nmid\nBottom \xB5", r, c.flags);
    Grab();
    std::vector<uint8_t> ml = pixels;
    Background(0, 0, 0);
    for (int i = 0; i < 3; i++) {
      int x = c.centred ? r.x + int((float(r.wid) - f.GetWidth(lines[i])) / 2.0f) : r.x;
      cv->Text(lines[i], x, c.top + i * 12);
    }
    Grab();
    EXPECT_EQ(ml, pixels);
    EXPECT_GT(CountLit(0, 0, W, H), 30);
  }
}

TEST_F(QFontGL, TextMLPastTheLastLineShowsTheLastTextInItsPlace) {
  QFont f("ms sans serif", 10);
  ASSERT_TRUE(f.Create());
  cv->SetFont(&f);
  std::string text;
  for (int i = 0; i <= 30; i++) text += "L" + std::to_string(i) + (i < 30 ? "\n" : "");
  // The 29th line lands at y 20.
  const QRect r(0, 20 - 28 * 10, 100, 10);
  ReportCapture rc;
  cv->TextML(text.c_str(), r, 0);
  EXPECT_EQ(rc.Count("max #lines reached (29)"), 1) << rc.All();
  Grab();
  std::vector<uint8_t> ml = pixels;
  Background(0, 0, 0);
  for (int i = 0; i < 28; i++) cv->Text(("L" + std::to_string(i)).c_str(), 0, r.y + i * 10);
  cv->Text("L30", 0, 20);
  Grab();
  EXPECT_EQ(ml, pixels);
}

TEST_F(QFontGL, ListTypesReserveEveryListTheyBuild) {
  // The Arabic type's third range ends 1,934 lists past its base: all of
  // them belong to it, none to the next font.
  QFont arabic("ms sans serif", 10);
  arabic.SetArabic(true);
  ASSERT_TRUE(arabic.Create());
  QFont next("ms sans serif", 10);
  ASSERT_TRUE(next.Create());
  unsigned a = arabic.GetListBase(), n = next.GetListBase();
  EXPECT_TRUE(glIsList(a + 1934));
  EXPECT_TRUE(n >= a + QFont::LISTS_ARABIC || n + QFont::LISTS_DEFAULT <= a) << a << " " << n;
  // Its first range is the default list: 8-bit text draws as with any font.
  cv->SetFont(&arabic);
  cv->Text("Ab\xB5", 10, 10);
  Grab();
  std::vector<uint8_t> viaArabic = pixels;
  Background(0, 0, 0);
  cv->SetFont(&next);
  cv->Text("Ab\xB5", 10, 10);
  Grab();
  EXPECT_EQ(viaArabic, pixels);

  QFont complete("ms sans serif", 16);
  complete.SetComplete(true);
  ASSERT_TRUE(complete.Create());
  EXPECT_TRUE(glIsList(complete.GetListBase() + 65534));
  Background(0, 0, 0);
  cv->SetFont(&complete);
  const uint16_t omega[] = {0x3A9, 0};
  cv->Text(omega, 10, 10);
  Grab();
  ExpectGlyphAt(complete, 0x3A9, 10, 10);

  QFont currency("ms sans serif", 10);
  currency.SetCurrencyList(true);
  ASSERT_TRUE(currency.Create());
  EXPECT_TRUE(glIsList(currency.GetListBase()));
  EXPECT_TRUE(glIsList(currency.GetListBase() + 1));
}

TEST_F(QFontGL, ListsPlayedBackDrawWhatTheCanvasDraws) {
  // The lists are compiled when their base is first asked for; each holds
  // the glyph the canvas draws for its code, missing characters included.
  const char text[] = "Ab\xB5g\x80\x81~";
  QFont f("ms sans serif", 16);
  ASSERT_TRUE(f.Create());
  cv->SetFont(&f);
  cv->Text(text, 10, 10);
  Grab();
  std::vector<uint8_t> canvas = pixels;
  Background(0, 0, 0);
  const unsigned base = f.GetListBase();
  ASSERT_NE(base, 0u);
  EXPECT_EQ(f.GetListBase(), base);
  cv->Select();
  // The colour and blending the canvas set are still in effect.
  glRasterPos2i(10, H - (10 + f.GetAscent()));
  glListBase(base);
  glCallLists(int(sizeof text - 1), GL_UNSIGNED_BYTE, text);
  glListBase(0);
  Grab();
  EXPECT_EQ(canvas, pixels);
}

TEST_F(QFontGL, BuildingTheListsLeavesNoOpenGLErrorAndControlCodesDrawNothing) {
  while (glGetError() != GL_NO_ERROR) {
  }
  QFont f("ms sans serif", 12);
  ASSERT_TRUE(f.Create());
  ASSERT_NE(f.GetListBase(), 0u);  // the lists are compiled here
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // A control code (no glyph, no advance) keeps its list but neither draws
  // nor moves the pen.
  EXPECT_TRUE(glIsList(f.GetListBase() + 1));
  cv->SetFont(&f);
  cv->Text(
      "A\x01\x7F"
      "B",
      10, 20);
  Grab();
  const std::vector<uint8_t> withCodes = pixels;
  Background(0, 0, 0);
  cv->Text("AB", 10, 20);
  Grab();
  EXPECT_EQ(withCodes, pixels);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QFontGL, AnUnknownTypeBuildsNothingAndTakesNoOtherFontsHandle) {
  QFont good("ms sans serif", 10);
  ASSERT_TRUE(good.Create());
  QFont odd("ms sans serif", 10);
  odd.SetType(9);
  ReportCapture rc;
  EXPECT_FALSE(odd.Create());
  EXPECT_TRUE(rc.Erred("QFont:Create(): unknown fontType (9)")) << rc.All();
  EXPECT_EQ(odd.GetSystemFont(), nullptr);
  EXPECT_EQ(odd.GetListBase(), 0u);
  EXPECT_EQ(odd.GetHeight(), 0);
}

TEST_F(QFontGL, DeletingAFontFreesItsListsAndTextureFontsArePaintedByTheirHooks) {
  unsigned base;
  {
    QFont f("ms sans serif", 10);
    ASSERT_TRUE(f.Create());
    base = f.GetListBase();
    EXPECT_TRUE(glIsList(base + 'A'));
  }
  EXPECT_FALSE(glIsList(base + 'A'));

  // Statics for the hooks (plain functions); set for each run of the test.
  static int calls, gotX, gotY, gotLen;
  static uint32_t gotColour;
  calls = gotX = gotY = gotLen = 0;
  gotColour = 0;
  struct Hooks {
    static DTexFont* Load(const char*) { return reinterpret_cast<DTexFont*>(new int(1)); }
    static void Destroy(DTexFont* t) { delete reinterpret_cast<int*>(t); }
    static int Flags(const DTexFont*) { return 0; }
    static float Height(const DTexFont*) { return 11; }
    static float Width8(const DTexFont*, const char*, int len) { return 6.0f * len; }
    static float Width16(const DTexFont*, const uint16_t*, int len) { return 6.0f * len; }
    static void SetScale(DTexFont*, float, float) {}
    static float Scale(const DTexFont*) { return 1; }
    static void Paint8(DTexFont*, const QColor& c, const char*, int x, int y, int len) {
      calls++, gotX = x, gotY = y, gotLen = len, gotColour = c.GetRGBA();
    }
  };
  static const QTexFontHooks hooks = {Hooks::Load,   Hooks::Destroy, Hooks::Flags,    Hooks::Height,
                                      Hooks::Width8, Hooks::Width16, Hooks::SetScale, Hooks::Scale,
                                      Hooks::Scale,  Hooks::Paint8,  nullptr};
  QFont::SetTexFontHooks(&hooks);
  {
    QFont tex("any");
    ASSERT_TRUE(tex.Create());
    cv->SetFont(&tex);
    cv->SetColor(1, 2, 3, 4);
    cv->SetOffset(2, 3);
    cv->Text("hello", 10, 20, 4);
    cv->SetFont(nullptr);
  }
  QFont::SetTexFontHooks(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gotX, 12);
  EXPECT_EQ(gotY, H - (23 + 11));  // OpenGL y of the text's bottom
  EXPECT_EQ(gotLen, 4);
  EXPECT_EQ(gotColour, QColor(1, 2, 3, 4).GetRGBA());
}
