// Texture fonts without a display: the description's runs, glyph lookup,
// sizes and texture coordinates, broken descriptions (a missing x, too many
// runs), widths, what painting sends to OpenGL (over the stubs, counted by
// a recorder), loading from files, the toolkit's QFont of height 0, and
// fonts made from a system font.
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dtexfont.h>
#include <marl/dtexture.h>
#include <tessel/qbitmap.h>
#include <tessel/qfont.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qstring.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <platform/fonts_face.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A description with one tree per character: code, x, y, wid, hgt.
struct Entry {
  int code, x, y, wid, hgt;
};
// The general text goes in right before its closing brace, so it must end in a newline, as
// "minchar=32\n" does. An empty string gives an empty block.
std::string Description(const std::vector<Entry>& entries, const std::string& general) {
  std::string s = "general\n{\n" + general + "}\nchars\n{\n";
  // Entries are written in the order given, and nothing is sorted or merged, so a test can pass
  // repeated or descending codes and have them reach the loader that way.
  for (const Entry& e : entries)
    s += "  char" + std::to_string(e.code) + "\n  {\n    x=" + std::to_string(e.x) +
         "\n    y=" + std::to_string(e.y) + "\n    wid=" + std::to_string(e.wid) +
         "\n    hgt=" + std::to_string(e.hgt) + "\n  }\n";
  return s + "}\n";
}
// Codes a..b, 10 pixels apart, 9 (+1) wide and 16 high, in one row.
std::vector<Entry> Codes(int a, int b, std::vector<Entry> more = {}) {
  std::vector<Entry> v;
  int x = 0;
  // Glyph number i lies at x = 10 * i, so Codes(65, 67) puts 66 at x = 10 and 67 at x = 20. The
  // entries in more keep their own x and may overlap the row, which does not matter to lookups and
  // widths.
  for (int c = a; c <= b; c++, x += 10) v.push_back({c, x, 0, 9, 16});
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// The recorder is a member, so it exists before a test body makes any OpenGL call. It is still
// there during TearDown, because gtest calls that before it destroys the fixture.
class DTexFontTest : public ::testing::Test {
 protected:
  void TearDown() override { DGlobalCleanup(); }

  // Loads a description from text with a picture of w x h pixels.
  bool LoadText(DTexFont& tf, const std::string& text, int w = 256, int h = 256, QBitMap* outline = nullptr) {
    QInfo info("", QInfo::QUIET);
    info.ReadText(text.data(), text.size());
    // The picture lives only for this call. Whatever a test checks afterwards must come from the
    // texture and glyph data the font keeps itself.
    QBitMap picture(32, w, h);
    return tf.LoadFrom(info, "test", &picture, outline);
  }

  DGLRecorder rec{&DGL::Stubs()};
};

TEST_F(DTexFontTest, ConsecutiveCodesFormRunsThroughWhichGlyphsAreFound) {
  DTexFont tf;
  // The jump from 90 to 97 splits the 52 codes into two runs of 26.
  ASSERT_TRUE(LoadText(tf, Description(Codes(65, 90, Codes(97, 122)), "minchar=32\nmaxchar=255\n")));
  EXPECT_EQ(tf.GetGlyphCount(), 52);
  ASSERT_EQ(tf.GetRangeCount(), 2);
  EXPECT_EQ(tf.GetRangeFirst(0), 65);
  EXPECT_EQ(tf.GetRangeLast(0), 90);
  EXPECT_EQ(tf.GetRangeBase(0), 0);
  EXPECT_EQ(tf.GetRangeFirst(1), 97);
  EXPECT_EQ(tf.GetRangeLast(1), 122);
  // The base is the index of the run's first glyph, so a glyph's index is base + code - first.
  // Code 122 gives 26 + 122 - 97 = 51, the last of the 52 glyphs.
  EXPECT_EQ(tf.GetRangeBase(1), 26);
  // The cases sit on both sides of each run's ends, where an off-by-one would show. Added to them
  // are a negative code and one above maxchar.
  struct {
    int code;
    int index;  // -1: no glyph
  } cases[] = {{64, -1}, {65, 0},   {90, 25},  {91, -1}, {96, -1},
               {97, 26}, {122, 51}, {123, -1}, {-5, -1}, {300, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const DTexFontGlyph* g = tf.FindGlyph(c.code);
    if (c.index < 0) {
      EXPECT_EQ(g, nullptr);
    } else {
      ASSERT_NE(g, nullptr);
      // The pointers are compared, not the contents: a lookup hands out the stored glyph itself.
      EXPECT_EQ(g, tf.GetGlyph(c.index));
      EXPECT_EQ(g->code, c.code);
    }
  }
  EXPECT_EQ(tf.GetMinChar(), 32);
  EXPECT_EQ(tf.GetMaxChar(), 255);
  // The description names no version, so this is the default, on which the widths of wid + 1
  // depend.
  EXPECT_EQ(tf.GetVersion(), 1);
  EXPECT_EQ(tf.flags & DTexFont::FLAG_WIDE, 0);
  EXPECT_FALSE(tf.HasArabic());
}

TEST_F(DTexFontTest, SizesAdvancesAndTextureCoordinatesFollowTheVersionAndThePicture) {
  // Version 1: the advance is the width (wid + 1), no bearing.
  DTexFont v1;
  // The glyph covers picture columns 32 to 40 and rows 0 to 15.
  ASSERT_TRUE(LoadText(v1, Description({{65, 32, 0, 9, 16}}, "")));
  const DTexFontGlyph* g = v1.FindGlyph(65);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 10);
  EXPECT_EQ(g->height, 16);
  EXPECT_EQ(g->advance, 10);
  EXPECT_EQ(g->bearingX, 0);
  // A picture 256 high with the glyph at its top.
  EXPECT_FLOAT_EQ(g->t1, 1.0f);
  // Texture t runs upwards while picture rows run downwards, so t1 is the glyph's top edge and t0
  // its bottom. Here t0 = 240 / 256 = 0.9375.
  EXPECT_FLOAT_EQ(g->t0, 1.0f - 16.0f / 256.0f);
  EXPECT_FLOAT_EQ(g->s0, 32.0f / 256.0f);
  // The right edge stops at 40.5, the centre of the last column the glyph covers (32 + 9 - 1 =
  // 40). Filtering there does not pull in the neighbouring column.
  EXPECT_FLOAT_EQ(g->s1, (32.0f + 10.0f - 1.5f) / 256.0f);
  EXPECT_FLOAT_EQ(v1.GetHeight(), 16.0f);

  // Version 2 reads advance and bearing.
  DTexFont v2;
  // The advance of 11 differs from wid + 1 = 8, so a loader that still took the width as the
  // advance would fail here. The bearing is negative to show that its sign survives.
  ASSERT_TRUE(LoadText(v2,
                       "general\n{\nversion=2\n}\nchars\n{\nchar66\n{\nx=0\ny=32\nwid=7\nhgt=8\n"
                       "advance=11\nbearingx=-2\n}\n}\n",
                       64, 64));
  g = v2.FindGlyph(66);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 8);
  EXPECT_EQ(g->advance, 11);
  EXPECT_EQ(g->bearingX, -2);
  // The glyph starts halfway down a 64-pixel picture and is 8 high, so t runs from 0.375 at the
  // bottom to 0.5 at the top.
  EXPECT_FLOAT_EQ(g->t1, 1.0f - 32.0f / 64.0f);
  EXPECT_FLOAT_EQ(g->t0, 1.0f - 40.0f / 64.0f);
}

TEST_F(DTexFontTest, APictureWhoseSidesAreNotPowersOfTwoIsMappedWhereTheTextureHoldsIt) {
  // 200 x 100 pixels lie in the lower-left corner of a 256 x 128 texture.
  DTexFont tf;
  ASSERT_TRUE(LoadText(tf, Description({{65, 20, 10, 9, 16}}, ""), 200, 100));
  ASSERT_NE(tf.GetTexture(), nullptr);
  EXPECT_EQ(tf.GetTexture()->GetWidth(), 256);
  EXPECT_EQ(tf.GetTexture()->GetHeight(), 128);
  const DTexFontGlyph* g = tf.FindGlyph(65);
  EXPECT_FLOAT_EQ(g->s0, 20.0f / 256.0f);
  // The row is turned over with the picture's height but divided by the texture's. The top is (100
  // - 10) / 128 = 0.703125. Using 128 for both would point into the padding above the picture.
  EXPECT_FLOAT_EQ(g->t1, (100.0f - 10.0f) / 128.0f);
  EXPECT_FLOAT_EQ(g->t0, (100.0f - 26.0f) / 128.0f);
}

TEST_F(DTexFontTest, AnEntryWithoutXEndsTheReadingAndKeepsTheGlyphsBeforeIt) {
  std::string text = Description(Codes(65, 67), "");
  // The second entry has x = 10, so this text occurs once and only that line is taken out. If
  // Description's layout changes, find returns npos and replace throws, so the test cannot pass on
  // an undamaged text.
  text.replace(text.find("char66\n  {\n    x=10\n"), std::strlen("char66\n  {\n    x=10\n"), "char66\n  {\n");
  ReportCapture rc;
  DTexFont tf;
  // A damaged entry does not make the load fail. The caller gets a usable font with the glyphs
  // read so far.
  EXPECT_TRUE(LoadText(tf, text));
  // Entries are counted from 0, so entry 1 is char66.
  EXPECT_TRUE(rc.Warned("No X defined for texfont test, entry 1")) << rc.All();
  EXPECT_EQ(tf.GetGlyphCount(), 1);
  EXPECT_NE(tf.FindGlyph(65), nullptr);
  EXPECT_EQ(tf.FindGlyph(66), nullptr);
  // Code 67 is intact in the text but comes after the damaged entry, so it is not read either.
  EXPECT_EQ(tf.FindGlyph(67), nullptr);
}

TEST_F(DTexFontTest, ASixthRunIsReportedAndTheFontKeepsItsFirstFiveRuns) {
  // Six runs of two codes: 10-11, 20-21, ... 60-61. A font file must not end
  // the program: the reading stops at the sixth run.
  std::vector<Entry> e;
  // Run r holds codes 10r and 10r + 1 at x = 20r and 20r + 10. The gap of eight codes after each
  // pair forces a new run.
  for (int r = 1; r <= 6; r++) {
    e.push_back({r * 10, r * 20, 0, 9, 16});
    e.push_back({r * 10 + 1, r * 20 + 10, 0, 9, 16});
  }
  ReportCapture rc;
  DTexFont tf;
  EXPECT_TRUE(LoadText(tf, Description(e, "maxchar=255\n")));
  EXPECT_TRUE(rc.Erred("DTexFont (test) has too many ranges")) << rc.All();
  EXPECT_EQ(tf.GetRangeCount(), DTexFont::MAX_RANGES);
  // Five runs of two codes are kept, and neither code of the sixth is added.
  EXPECT_EQ(tf.GetGlyphCount(), 10);
  ASSERT_NE(tf.FindGlyph(51), nullptr);
  // Code 51 is the second of run 5, at 5 * 20 + 10 = 110. This shows that the last kept run still
  // leads to its own glyphs.
  EXPECT_EQ(tf.FindGlyph(51)->x, 110);
  EXPECT_EQ(tf.FindGlyph(60), nullptr);
  // The string holds codes 10 and 60. Code 10 adds its width of 10, and 60 belongs to the dropped
  // run and adds nothing.
  EXPECT_FLOAT_EQ(tf.GetWidth("\x0a\x3c"), 10.0f);
}

TEST_F(DTexFontTest, CodesOutOfOrderOrRepeatedNeverFindAGlyphOutsideTheFont) {
  // A repeated code opens a run of its own; lookups stay inside the glyphs.
  DTexFont tf;
  // A run goes on only while each code is one above the last. The second 70 and the lower 65 each
  // break that, so three entries make three runs of one code.
  ASSERT_TRUE(
      LoadText(tf, Description({{70, 0, 0, 3, 8}, {70, 10, 0, 3, 8}, {65, 20, 0, 3, 8}}, "maxchar=255\n")));
  EXPECT_EQ(tf.GetRangeCount(), 3);
  // The sweep goes past maxchar to 299. It does not settle which of the two entries for 70 is
  // found, only that a glyph carries the code asked for.
  for (int code = 0; code < 300; code++) {
    if (const DTexFontGlyph* g = tf.FindGlyph(code)) {
      EXPECT_EQ(g->code, code);
    }
  }
  // Numbers that would overflow are held in range.
  DTexFont huge;
  // These are the largest 32-bit signed numbers. Adding 1 to wid, as version 1 does, would
  // overflow if the value were taken as it stands.
  ASSERT_TRUE(
      LoadText(huge, Description({{65, 2147483647, 2147483647, 2147483647, 2147483647}}, "maxchar=255\n")));
  ASSERT_NE(huge.FindGlyph(65), nullptr);
  // A width that had wrapped round would be negative.
  EXPECT_GT(huge.FindGlyph(65)->width, 0);
  EXPECT_TRUE(std::isfinite(huge.GetWidth("AAAA")));
}

TEST_F(DTexFontTest, WideCodesAndArabicLettersAreFlagged) {
  DTexFont tf;
  // 1580 is 0x062C, a letter in Unicode's Arabic block. It is also above 255, so this one code
  // sets off both checks.
  ASSERT_TRUE(LoadText(tf, Description({{65, 0, 0, 3, 8}, {1580, 10, 0, 3, 8}}, "maxchar=2000\n")));
  EXPECT_EQ(tf.flags & DTexFont::FLAG_WIDE, DTexFont::FLAG_WIDE);
  EXPECT_TRUE(tf.HasArabic());
  // Loading a font of 8-bit codes into it drops the wide flag, not the
  // caller's own.
  tf.flags |= DTexFont::FLAG_DOUBLE;
  ASSERT_TRUE(LoadText(tf, Description({{65, 0, 0, 3, 8}}, "maxchar=255\n")));
  // The whole flag word is compared, so a bit left over from the first load would show as well.
  EXPECT_EQ(tf.flags, DTexFont::FLAG_DOUBLE);
  EXPECT_FALSE(tf.HasArabic());
}

TEST_F(DTexFontTest, WidthsCountTheCharactersInsideMinAndMaxWithTheirScaleAndSpacing) {
  DTexFont tf;
  // The font has glyphs for A to F, but minchar and maxchar admit only B to E. This separates
  // having a glyph from being counted.
  ASSERT_TRUE(LoadText(tf, Description(Codes(65, 70), "minchar=66\nmaxchar=69\n")));
  EXPECT_FLOAT_EQ(tf.GetWidth("BC"), 20.0f);
  // B, C, D and E count, 10 each.
  EXPECT_FLOAT_EQ(tf.GetWidth("ABCDEFG"), 40.0f);  // A, F: outside; G: no glyph
  // The second argument limits how many characters are measured: B and C, but not D.
  EXPECT_FLOAT_EQ(tf.GetWidth("BCD", 2), 20.0f);
  EXPECT_FLOAT_EQ(tf.GetWidth("B", 5), 10.0f);  // never past the terminator
  EXPECT_FLOAT_EQ(tf.GetWidth("", -1), 0.0f);
  EXPECT_FLOAT_EQ(tf.GetWidth(static_cast<const char*>(nullptr)), 0.0f);
  EXPECT_FLOAT_EQ(tf.GetCharWidth('C'), 10.0f);
  tf.SetScale(2, 3);
  tf.spacing = 1;
  // Each character takes 10 * 2 + 1 = 21. The spacing is added after scaling, since scaling it too
  // would give 44.
  EXPECT_FLOAT_EQ(tf.GetWidth("BC"), 42.0f);
  EXPECT_FLOAT_EQ(tf.GetHeight(), 48.0f);
  const uint16_t wide[] = {'B', 0x1234, 'D', 0};
  // 0x1234 lies above maxchar and adds neither width nor spacing, so only B and D count.
  EXPECT_FLOAT_EQ(tf.GetWidth(wide), 42.0f);
  // The limit works on 16-bit text as it does on 8-bit text: B alone gives 21.
  EXPECT_FLOAT_EQ(tf.GetWidth(wide, 1), 21.0f);
  EXPECT_FLOAT_EQ(tf.GetWidth(qstring("BC")), 42.0f);
}

TEST_F(DTexFontTest, PaintDrawsOnePassOfQuadsAndAnswersThePenAfterTheText) {
  DTexFont tf;
  ASSERT_TRUE(LoadText(tf, Description(Codes(65, 70), "minchar=32\nmaxchar=255\n")));
  tf.SetScale(2, 1);
  tf.spacing = 1;
  // Loading makes OpenGL calls of its own, so the record is emptied to leave only what painting
  // sends.
  rec.Clear();
  // The pen starts at 5, moves 2 * 10 for each of two glyphs and 1 of spacing after each, and ends
  // at 47. The spacing after the last glyph is included.
  EXPECT_EQ(tf.Paint("AB", 5, 7), 5 + 2 * 2 * 10 + 2);
  // One pass of two quads: the colour blends over the picture while the
  // alpha channel gathers the coverage, then blending is as before.
  EXPECT_EQ(rec.Count("glBegin", GL_QUADS), 1);
  EXPECT_EQ(rec.Count("glVertex3f"), 8);
  int separate = 0;
  for (const DGLRecorder::Call& c : rec.Calls()) {
    if (c.fn != DGL::FN_BlendFuncSeparate) continue;
    separate++;
    // The arguments are source and destination factor for colour, then the same two for alpha.
    EXPECT_EQ((std::vector<double>(c.arg, c.arg + 4)),
              (std::vector<double>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE}));
  }
  EXPECT_EQ(separate, 1);
  // The separate factors would stay in force for later drawing, so the common blend function is
  // set again once after the text.
  EXPECT_EQ(rec.Count("glBlendFunc", GL_SRC_ALPHA), 1);
  EXPECT_EQ(rec.Count("glColorMask"), 1);  // every channel written
  EXPECT_EQ(rec.Count("glDisable", GL_DEPTH_TEST), 1);
  EXPECT_EQ(rec.Count("glDisable", GL_BLEND), 1);
  EXPECT_EQ(rec.Count("glDisable", GL_TEXTURE_2D), 1);
  // The first quad: bottom left at the pen, 20 wide, 16 high.
  std::vector<std::vector<double>> v;
  // Only x and y are kept. The corners come in the order bottom left, top left, top right, bottom
  // right.
  for (const DGLRecorder::Call& c : rec.Calls())
    if (c.fn == DGL::FN_Vertex3f) v.push_back({c.arg[0], c.arg[1]});
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0], (std::vector<double>{5, 7}));
  EXPECT_EQ(v[1], (std::vector<double>{5, 23}));
  EXPECT_EQ(v[2], (std::vector<double>{25, 23}));
  EXPECT_EQ(v[3], (std::vector<double>{25, 7}));
  EXPECT_EQ(v[4][0], 26);  // second glyph: 20 + 1 further

  // Nothing without text or without texture.
  rec.Clear();
  EXPECT_EQ(tf.Paint("", 9, 9), 9);
  EXPECT_EQ(tf.Paint("AB", 9, 9, 0), 9);
  DTexFont none;
  // The answer is an int and 3.6 becomes 4, so the pen is rounded and not cut off, even where
  // nothing is drawn.
  EXPECT_EQ(none.Paint("AB", 3.6f, 9), 4);
  // Not even a state change is sent, so an empty paint leaves OpenGL as it was.
  EXPECT_EQ(rec.Total(), 0);
}

TEST_F(DTexFontTest, OpaqueWhiteReplacesAndOtherColoursAndWideTextModulate) {
  DTexFont tf;
  ASSERT_TRUE(LoadText(tf, Description(Codes(65, 70), "minchar=32\nmaxchar=255\n")));
  // The colours are written as RGBA with alpha in the lowest byte, so 0xFFFFFF80 is white at about
  // half opacity. That alone is enough to need modulation.
  struct {
    uint32_t rgba;
    bool wide;
    int env;
  } cases[] = {{0xFFFFFFFFu, false, GL_REPLACE},
               {0xFF0000FFu, false, GL_MODULATE},
               {0xFFFFFF80u, false, GL_MODULATE},
               {0xFFFFFFFFu, true, GL_MODULATE}};
  const uint16_t wide[] = {'A', 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rgba);
    tf.color = QColor(c.rgba);
    rec.Clear();
    if (c.wide)
      tf.Paint(wide, 0, 0);
    else
      tf.Paint("A", 0, 0);
    EXPECT_EQ(rec.Count("glTexEnvi"), 1);
    // Without this the loop below could run over an empty record and check nothing.
    ASSERT_FALSE(rec.Calls().empty());
    for (const DGLRecorder::Call& call : rec.Calls()) {
      if (call.fn == DGL::FN_TexEnvi) {
        // The third argument of glTexEnvi is the mode itself.
        EXPECT_EQ(call.arg[2], c.env);
      }
    }
    // With GL_REPLACE the texture's own colour is used and the current colour has no effect, so
    // none is sent. Modulating multiplies by it and needs it set.
    EXPECT_EQ(rec.Count("glColor4f"), c.env == GL_MODULATE ? 1 : 0);
  }
}

TEST_F(DTexFontTest, SlantLeansEightBitGlyphsAndDoubleStrikeDrawsAShiftedCopy) {
  DTexFont tf;
  ASSERT_TRUE(LoadText(tf, Description(Codes(65, 70), "minchar=32\nmaxchar=255\n")));
  // The first number moves the top corners and the second the bottom ones, so the top leans 3 to
  // the right and the foot stays put.
  tf.SetSlant(3, 0);
  tf.flags |= DTexFont::FLAG_DOUBLE;
  tf.doubleOffset = 2;
  // Only x is collected, four values a quad, because neither the lean nor the shifted copy is
  // checked in y.
  auto vertices = [&]() {
    std::vector<double> xs;
    for (const DGLRecorder::Call& c : rec.Calls())
      if (c.fn == DGL::FN_Vertex3f) xs.push_back(c.arg[0]);
    return xs;
  };
  rec.Clear();
  EXPECT_EQ(tf.Paint("A", 0, 0), 10);  // the copy does not move the pen
  std::vector<double> x8 = vertices();
  ASSERT_EQ(x8.size(), 8u);
  // The first quad has its foot at 0 and 10 and its top at 3 and 13. The copy is the same quad
  // moved by doubleOffset = 2.
  EXPECT_EQ((std::vector<double>(x8.begin(), x8.begin() + 8)),
            (std::vector<double>{0, 3, 13, 10, 2, 5, 15, 12}));
  // 16-bit text: upright, but the copy's top edge leans.
  const uint16_t wide[] = {'A', 0};
  rec.Clear();
  tf.Paint(wide, 0, 0);
  std::vector<double> x16 = vertices();
  ASSERT_EQ(x16.size(), 8u);
  // The first quad has no lean at all, while the copy has the same corners as in the 8-bit case.
  // Text of both kinds shares the copy's numbers but not the glyph's.
  EXPECT_EQ((std::vector<double>(x16.begin(), x16.begin() + 8)),
            (std::vector<double>{0, 0, 10, 10, 2, 5, 15, 12}));
}

TEST_F(DTexFontTest, WideTextSkipsCodesOutsideTheFontAndReportsMissingOnesOnce) {
  DTexFont tf;
  // With maxchar = 500, code 400 is inside the limits but has no glyph, and 768 is outside them.
  // The two go different ways.
  ASSERT_TRUE(LoadText(tf, Description(Codes(65, 70), "minchar=32\nmaxchar=500\n")));
  const uint16_t text[] = {'A', 0x0190, 0x0300, 'B', 0};  // 400 missing, 768 outside
  ReportCapture rc;
  // Only A and B move the pen. Neither skipped code leaves a gap.
  EXPECT_EQ(tf.Paint(text, 0, 0), 20);
  // 400 is 0x190. Code 768 is passed over without a report, as the check on the number of warnings
  // below confirms.
  EXPECT_EQ(rc.Count("DTexFont: can't find char 0x190"), 1) << rc.All();
  EXPECT_EQ(rc.Warnings().size(), 1u) << rc.All();  // (no context: the texture says so)
}

TEST_F(DTexFontTest, TheOutlinePictureGetsGlyphsOfItsOwn) {
  QBitMap outline(32, 128, 64);
  DTexFont tf;
  // The outline block sits inside the character's entry and has a rectangle of its own, measured
  // in the second picture.
  ASSERT_TRUE(LoadText(tf,
                       "general\n{\noutline=1\n}\nchars\n{\nchar65\n{\nx=0\ny=0\nwid=9\nhgt=16\n"
                       "outline\n{\nx=64\ny=32\nwid=11\nhgt=18\n}\n}\n}\n",
                       256, 256, &outline));
  ASSERT_NE(tf.GetOutlineTexture(), nullptr);
  const DTexFontGlyph* o = tf.FindOutlineGlyph(65);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->code, 65);
  EXPECT_EQ(o->x, 64);
  // The rule of wid + 1 holds for the outline too: 11 + 1 = 12.
  EXPECT_EQ(o->width, 12);
  EXPECT_EQ(o->advance, 10);  // the glyph's
  // Coordinates are divided by the outline picture's 128 x 64, not by the main picture's 256 x
  // 256, so both come out at 0.5.
  EXPECT_FLOAT_EQ(o->s0, 64.0f / 128.0f);
  EXPECT_FLOAT_EQ(o->t1, 1.0f - 32.0f / 64.0f);
  // Without the outline switch the picture is not used.
  DTexFont plain;
  // The picture is passed exactly as before. Only outline=1 is absent from the description, so
  // that switch decides.
  ASSERT_TRUE(LoadText(plain, Description({{65, 0, 0, 9, 16}}, ""), 256, 256, &outline));
  EXPECT_EQ(plain.GetOutlineTexture(), nullptr);
  EXPECT_EQ(plain.FindOutlineGlyph(65), nullptr);
}

TEST_F(DTexFontTest, PicturesBecomeMasksAndWhitenKeepsAlpha) {
  QBitMap bm(32, 2, 1);
  uint8_t* p = bm.GetBuffer();
  // Two RGBA pixels: the first has alpha 0, the second 128. Their colours differ, so any byte left
  // unchanged would show.
  const uint8_t px[8] = {10, 20, 30, 0, 40, 50, 60, 128};
  std::memcpy(p, px, 8);
  DTexFont::WhitenPixels(&bm);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{255, 255, 255, 0, 255, 255, 255, 128}));
  // Loading turns the picture into a mask: non-zero alpha white, else black.
  std::memcpy(p, px, 8);
  QInfo info("", QInfo::QUIET);
  DTexFont tf;
  // The caller's bitmap is changed in place, which is why p can still be read afterwards. A
  // description without any characters is no reason to fail.
  ASSERT_TRUE(tf.LoadFrom(info, "m", &bm, nullptr));
  // Unlike WhitenPixels, loading blackens the fully transparent pixel. The alpha of 128 is kept
  // and not raised to 255.
  EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 128}));
  // A load without a picture fails, and the font, loaded just before, ends up with no texture.
  EXPECT_FALSE(tf.LoadFrom(info, "m", nullptr, nullptr));
  EXPECT_EQ(tf.GetTexture(), nullptr);
}

TEST_F(DTexFontTest, LoadReadsTheDescriptionAndItsPictureAndReportsWhatIsMissing) {
  testkit::TempDir dir;
  // The name has no extension, because Load looks for the description under .dtf and the picture
  // under .tga.
  const std::string base = dir.file("font");
  ReportCapture rc;
  DTexFont tf;
  EXPECT_FALSE(tf.Load(base.c_str()));
  EXPECT_TRUE(rc.Warned("DTexFont:Load(" + base + ") failed")) << rc.All();

  testkit::WriteFile(base + ".dtf", Description(Codes(65, 66), "minchar=32\nmaxchar=255\n"));
  EXPECT_FALSE(tf.Load(base.c_str())) << "no picture yet";
  EXPECT_EQ(tf.GetTexture(), nullptr);
  // After a failed load the font can still be painted with. It draws nothing and returns the pen
  // where it was.
  EXPECT_EQ(tf.Paint("AB", 4, 0), 4);

  QBitMap picture(32, 64, 32);
  ASSERT_TRUE(picture.Write((base + ".tga").c_str(), QBitMap::FORMAT_TGA32));
  DTexFont loaded(base.c_str());
  ASSERT_NE(loaded.GetTexture(), nullptr);
  EXPECT_EQ(loaded.GetGlyphCount(), 2);
  EXPECT_FLOAT_EQ(loaded.GetWidth("AB"), 20.0f);
  // Loading again starts from nothing.
  EXPECT_TRUE(loaded.Load(base.c_str()));
  // Two and not four: the second load does not add to the glyphs of the first.
  EXPECT_EQ(loaded.GetGlyphCount(), 2);
  loaded.Free();
  EXPECT_EQ(loaded.GetTexture(), nullptr);
  EXPECT_EQ(loaded.GetGlyphCount(), 0);
}

TEST_F(DTexFontTest, AFontOfHeightZeroIsATextureFontOnceTheGraphicsGlobalExists) {
  testkit::TempDir dir;
  const std::string base = dir.file("f");
  // Code 300 is above 255 and makes this a wide font, which the flag check below relies on.
  testkit::WriteFile(base + ".dtf", Description(Codes(65, 70, {{300, 90, 0, 9, 16}}), "maxchar=400\n"));
  QBitMap(32, 128, 32).Write((base + ".tga").c_str(), QBitMap::FORMAT_TGA32);
  // The hooks are cleared first, so finding them set afterwards proves that creating the global
  // installs them.
  QFont::SetTexFontHooks(nullptr);
  marlGetDGlobal();
  ASSERT_NE(QFont::GetTexFontHooks(), nullptr);
  {
    QFont f(base.c_str());
    ASSERT_TRUE(f.Create());
    ASSERT_NE(f.GetTexFont(), nullptr);
    EXPECT_EQ(f.GetFlags() & QFont::FLAG_WIDE_TEXFONT, QFont::FLAG_WIDE_TEXFONT);
    EXPECT_EQ(f.GetHeight(), 16);
    EXPECT_EQ(f.GetAscent(), 16);
    EXPECT_FLOAT_EQ(f.GetWidth("ABC"), 30.0f);
    EXPECT_FLOAT_EQ(f.GetCharWidth('A'), 10.0f);
    f.SetScale(0.5f, 2);
    EXPECT_FLOAT_EQ(f.GetScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(f.GetScaleY(), 2.0f);
    // The vertical scale applies to the height, 16 * 2 = 32, and the horizontal one to the width,
    // 2 * 10 * 0.5 = 10.
    EXPECT_EQ(f.GetHeight(), 32);
    EXPECT_FLOAT_EQ(f.GetWidth("AB"), 10.0f);
    // The canvas hands its colour over: the font draws with it.
    rec.Clear();
    f.PaintTexFont(QColor(255, 0, 0, 255), "A", 0, 0, 1);
    EXPECT_EQ(f.GetTexFont()->color.GetRGBA(), QColor(255, 0, 0, 255).GetRGBA());
    EXPECT_EQ(rec.Count("glTexEnvi"), 1);
    EXPECT_EQ(rec.Count("glBegin"), 1);
  }
  ReportCapture rc;
  QFont missing(dir.file("nothing").c_str());
  EXPECT_FALSE(missing.Create());
  EXPECT_EQ(missing.GetTexFont(), nullptr);
  EXPECT_TRUE(rc.Warned("failed")) << rc.All();
}

// Fonts made from a system font. The glyphs are rasterised on the CPU, so
// these need no display.
class DTexFontCreate : public DTexFontTest {
 protected:
  // Gives the number of pixel columns a character should take at full size, worked out from the
  // face alone, so it can check what Create stored.
  static int Columns(platform::Font* f, uint32_t cp) {
    platform::FontABC abc;
    platform::FontGetABC(f, cp, &abc);
    // A negative c draws the next character closer but must not cut the ink. With a = 1, b = 8 and
    // c = -2 the sums are 7 and 9, and 9 is taken.
    float w = std::max(abc.a + abc.b + abc.c, abc.a + abc.b);
    return w > 0 ? int(std::lround(w)) : 0;
  }
};

TEST_F(DTexFontCreate, GlyphsArePlacedInRowsOfCellsAndWrittenAsDescriptionAndPicture) {
  testkit::TempDir dir;
  const std::string name = dir.file("made");
  QFont font("DejaVu Sans", 32);
  // A second handle to the same face and size gives the expected numbers without asking the font
  // under test.
  platform::Font* face = platform::FontOpen("DejaVu Sans", 32, 0, nullptr);
  ASSERT_NE(face, nullptr);
  // Create is called with divisor 2, so cells are half the face's size. The halving is
  // whole-number division, here and for the widths below.
  const int cellH = platform::FontGetMetrics(face).height / 2;
  DTexFont tf;
  ASSERT_TRUE(tf.Create(&font, 128, 128, 65, 90, name.c_str(), 2));
  ASSERT_EQ(tf.GetGlyphCount(), 26);
  // Left to right with one pixel between cells; a cell that would reach the
  // picture's right edge starts a new row one pixel below.
  int x = 0, y = 0;
  // This loop walks through the layout again in code order. One wrong cell would put every later
  // one in its row out of place.
  for (int code = 65; code <= 90; code++) {
    SCOPED_TRACE(code);
    const int cw = Columns(face, uint32_t(code)) / 2;
    // A cell 12 wide at x = 114 ends at 127 and stays. At x = 115 it reaches 128 and moves to the
    // next row.
    if (x + cw + 1 >= 128) x = 0, y += cellH + 1;
    const DTexFontGlyph* g = tf.GetGlyph(code - 65);
    EXPECT_EQ(g->code, code);
    EXPECT_EQ(g->x, x);
    EXPECT_EQ(g->y, y);
    EXPECT_EQ(g->width, cw);
    EXPECT_EQ(g->height, cellH);
    x += cw + 1;
  }
  // Without a second row the wrapping above would never have been tested.
  EXPECT_GT(y, 0) << "the glyphs take more than one row";
  platform::FontClose(face);

  // The description reads back as version 1 with the same rectangles, and
  // the picture holds the glyphs' coverage in alpha.
  QInfo info((name + ".dtf").c_str());
  EXPECT_EQ(info.GetInt("general.minchar"), 65);
  EXPECT_EQ(info.GetInt("general.maxchar"), 90);
  EXPECT_FALSE(info.PathExists("general.version"));
  // Code 72 is the eighth character from 65, so it is glyph 7.
  EXPECT_EQ(info.GetInt("chars.char72.x"), tf.GetGlyph(7)->x);
  EXPECT_EQ(info.GetInt("chars.char72.wid"), tf.GetGlyph(7)->width);
  QImage picture((name + ".tga").c_str());
  ASSERT_TRUE(picture.IsRead());
  ASSERT_EQ(picture.GetWidth(), 128);
  DTexFont loaded(name.c_str());
  ASSERT_NE(loaded.GetTexture(), nullptr);
  for (int code = 65; code <= 90; code++) {
    SCOPED_TRACE(code);
    const DTexFontGlyph* g = loaded.FindGlyph(code);
    ASSERT_NE(g, nullptr);
    // The file stores the cell width as wid, and loading adds the 1 of version 1. The extra column
    // is the gap between cells.
    EXPECT_EQ(g->width, tf.GetGlyph(code - 65)->width + 1);
    EXPECT_EQ(g->advance, g->width);
    // Ink inside the cell, the column after it empty.
    int ink = 0, gap = 0;
    QColor c;
    for (int v = 0; v < g->height; v++) {
      // The last column of the loaded width is left out here and counted as the gap below.
      for (int u = 0; u < g->width - 1; u++) {
        picture.GetColorAt(g->x + u, g->y + v, &c);
        ink += c.GetA() > 0;
        // Red equals alpha, so the coverage can be read from either channel.
        EXPECT_EQ(c.GetA(), c.GetR());
      }
      picture.GetColorAt(g->x + g->width - 1, g->y + v, &c);
      gap += c.GetA() > 0;
    }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(gap, 0);
  }
}

TEST_F(DTexFontCreate, MeasuringOnlyTellsWhetherTheGlyphsFitAndWritesNothing) {
  testkit::TempDir dir;
  const std::string name = dir.file("m");
  QFont font("DejaVu Sans", 20);
  DTexFont tf;
  ReportCapture rc;
  // The arguments after the name are the divisor, the number of ranges, the limits of the second
  // and third range, and the switch for measuring only. The 95 characters cannot fit in 64 x 32
  // pixels, and false says so.
  EXPECT_FALSE(tf.Create(&font, 64, 32, 32, 126, name.c_str(), 1, 1, 0, 0, 0, 0, true));
  EXPECT_TRUE(rc.Warned("DTexFont:Create(); texture Y overflow"));
  EXPECT_TRUE(tf.Create(&font, 512, 256, 32, 126, name.c_str(), 1, 1, 0, 0, 0, 0, true));
  EXPECT_FALSE(std::filesystem::exists(name + ".dtf"));
  EXPECT_FALSE(std::filesystem::exists(name + ".tga"));
  // Written anyway when it overflows: the last row is drawn over.
  rc.Clear();
  // The same overflow that made measuring answer false is only a warning when writing, and the
  // call succeeds.
  EXPECT_TRUE(tf.Create(&font, 64, 32, 32, 126, name.c_str()));
  EXPECT_TRUE(rc.Warned("texture Y overflow"));
  EXPECT_TRUE(std::filesystem::exists(name + ".dtf"));
}

TEST_F(DTexFontCreate, SeveralRangesTheCurrencySignsAndTheSameBytesEveryTime) {
  testkit::TempDir dir;
  QFont mono("DejaVu Sans Mono", 24);
  DTexFont a, b;
  // Three ranges follow one another: glyphs 0 to 9 are the digits, 10 is code 128, and 11 to 13
  // are codes 162 to 164.
  ASSERT_TRUE(a.Create(&mono, 256, 256, 48, 57, dir.file("a").c_str(), 1, 3, 128, 128, 162, 164));
  EXPECT_EQ(a.GetGlyphCount(), 10 + 1 + 3);
  EXPECT_EQ(a.GetMinChar(), 48);
  EXPECT_EQ(a.GetMaxChar(), 164);
  // Every character of the fixed-width font is as wide, but the euro sign
  // (128) and the currency sign (164) come from "Arial".
  const int digit = a.GetGlyph(0)->width;
  EXPECT_EQ(a.GetGlyph(11)->width, digit) << "162, the cent sign";
  platform::Font* arial = platform::FontOpen("Arial", 24, 0, nullptr);
  ASSERT_NE(arial, nullptr);
  // Code 128 is drawn as Unicode 0x20AC, the euro sign, though the glyph keeps the 8-bit code. The
  // divisor is 1, so the width is not halved.
  EXPECT_EQ(a.GetGlyph(10)->width, Columns(arial, 0x20AC));
  EXPECT_EQ(a.GetGlyph(13)->width, Columns(arial, 0xA4));
  platform::FontClose(arial);
  ASSERT_TRUE(b.Create(&mono, 256, 256, 48, 57, dir.file("b").c_str(), 1, 3, 128, 128, 162, 164));
  // The two calls differ only in the file name, so neither file may contain the name or anything
  // that changes from run to run.
  EXPECT_EQ(testkit::ReadFileBytes(dir.file("a.tga")), testkit::ReadFileBytes(dir.file("b.tga")));
  EXPECT_EQ(testkit::ReadFile(dir.file("a.dtf")), testkit::ReadFile(dir.file("b.dtf")));
  // An existing description is replaced, not merged.
  testkit::WriteFile(dir.file("c.dtf"), "chars\n{\nchar1000\n{\nx=1\n}\n}\n");
  ASSERT_TRUE(b.Create(&mono, 256, 256, 48, 57, dir.file("c").c_str(), 1, 3, 128, 128, 162, 164));
  // Had the old file been merged, its char1000 would make the two descriptions differ.
  EXPECT_EQ(testkit::ReadFile(dir.file("a.dtf")), testkit::ReadFile(dir.file("c.dtf")));
}

TEST_F(DTexFontCreate, BadArgumentsAreRefused) {
  QFont font("DejaVu Sans", 20), tex("some/texfont");
  DTexFont tf;
  // Each row spoils one argument of a call that would otherwise be in order, so the expected
  // report can come only from that argument.
  struct {
    QFont* f;
    int w, h, first, last, divisor, ranges;
    const char* name;
    const char* report;
  } cases[] = {
      {nullptr, 64, 64, 32, 126, 1, 1, "x", "needs a system font"},
      {&tex, 64, 64, 32, 126, 1, 1, "x", "needs a system font"},
      {&font, 0, 64, 32, 126, 1, 1, "x", "bad picture size"},
      {&font, 8192, 64, 32, 126, 1, 1, "x", "bad picture size"},
      {&font, 64, 64, 32, 126, 0, 1, "x", "bad divisor"},
      {&font, 64, 64, 32, 126, 1, 4, "x", "bad range count"},
      {&font, 64, 64, -1, 126, 1, 1, "x", "outside 0..65535"},
      {&font, 64, 64, 32, 70000, 1, 1, "x", "outside 0..65535"},
      {&font, 64, 64, 32, 126, 1, 1, "", "no name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    ReportCapture rc;
    // The name comes before the divisor in the call but last in the table.
    EXPECT_FALSE(tf.Create(c.f, c.w, c.h, c.first, c.last, c.name, c.divisor, c.ranges));
    EXPECT_TRUE(rc.Erred(c.report)) << rc.All();
  }
}

}  // namespace
