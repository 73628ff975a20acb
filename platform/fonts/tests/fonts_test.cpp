// The fonts layer against FreeType used bare on the same file: the family
// names the programs use resolve to installed fonts, metrics and widths are
// FreeType's, glyph bitmaps are FreeType's 1-bit rendering turned bottom
// row first, and Windows-1252 maps to the right code points.
#include <platform/fonts_cp1252.h>
#include <platform/fonts_face.h>
#include <platform/fonts_match.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
// The same face opened with FreeType alone, sized as the layer sizes it.
class BareFace {
 public:
  BareFace(const platform::FontMatch& m, int height) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, m.file.c_str(), m.index, &face), 0);
    FT_Size_RequestRec req = {};
    req.type = FT_SIZE_REQUEST_TYPE_CELL;
    req.height = height * 64;
    EXPECT_EQ(FT_Request_Size(face, &req), 0);
  }
  ~BareFace() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
};

int RoundPixels(FT_Long units, FT_Fixed scale) {
  return int((FT_MulFix(units, scale) + 32) >> 6);
}
}  // namespace

TEST(FontsCp1252, MapsTheTypographicRangeAndLeavesTheRest) {
  struct Case {
    uint8_t byte;
    uint32_t cp;
  } cases[] = {
      {0x41, 0x41},   {0x00, 0x00},   {0x7F, 0x7F}, {0x80, 0x20AC}, {0x81, 0x81},   {0x85, 0x2026},
      {0x8A, 0x0160}, {0x8D, 0x8D},   {0x8F, 0x8F}, {0x90, 0x90},   {0x93, 0x201C}, {0x99, 0x2122},
      {0x9D, 0x9D},   {0x9F, 0x0178}, {0xA0, 0xA0}, {0xB5, 0xB5},   {0xE9, 0xE9},   {0xFF, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::FontCp1252ToUnicode(c.byte), c.cp) << int(c.byte);
}

TEST(FontsMatch, TheProgramsFamiliesResolveToInstalledFonts) {
  struct Case {
    const char* family;
    int weight;
    bool fixed;
    bool bold;
  } cases[] = {
      {"ms sans serif", 0, false, false}, {"courier", 0, true, false},  {"ms sans serif", 700, false, true},
      {"courier", 700, true, true},       {"Arial", 400, false, false}, {"no such family", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    platform::FontMatch m;
    ASSERT_TRUE(platform::FontFind(c.family, c.weight, &m));
    EXPECT_TRUE(std::filesystem::is_regular_file(m.file)) << m.file;
    EXPECT_EQ(m.fixedPitch, c.fixed) << m.family;
    EXPECT_EQ(m.weight >= 700 || m.embolden, c.bold) << m.family << " " << m.style;
  }
  // The known names are pinned to the set-up script's DejaVu families.
  platform::FontMatch sans, mono;
  ASSERT_TRUE(platform::FontFind("ms sans serif", 0, &sans));
  ASSERT_TRUE(platform::FontFind("courier", 0, &mono));
  EXPECT_NE(sans.file, mono.file);
  EXPECT_EQ(sans.family.rfind("DejaVu", 0), 0u) << sans.family;
  EXPECT_EQ(mono.family.rfind("DejaVu", 0), 0u) << mono.family;
}

namespace {
// Writes a fontconfig file that binds "courier", "ms sans serif" and "times
// new roman" to the wrong DejaVu family, makes it this process's
// configuration and answers how many known names did not keep their DejaVu
// family (reported on stderr). For a process of its own.
int WrongFamiliesUnderOtherClaims(const std::string& conf) {
  if (FILE* f = std::fopen(conf.c_str(), "w")) {
    std::fputs(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
        "<alias binding=\"strong\"><family>courier</family><prefer><family>DejaVu Serif</family>"
        "</prefer></alias>\n"
        "<alias binding=\"strong\"><family>ms sans serif</family><prefer><family>DejaVu Sans "
        "Mono</family></prefer></alias>\n"
        "<alias binding=\"strong\"><family>times new roman</family><prefer><family>DejaVu Sans"
        "</family></prefer></alias>\n</fontconfig>\n",
        f);
    std::fclose(f);
  }
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  const struct {
    const char* name;
    const char* family;
  } cases[] = {
      {"courier", "DejaVu Sans Mono"}, {"ms sans serif", "DejaVu Sans"}, {"times new roman", "DejaVu Serif"}};
  int wrong = 0;
  for (const auto& c : cases) {
    platform::FontMatch m;
    if (!platform::FontFind(c.name, 0, &m) || m.family != c.family) {
      std::fprintf(stderr, "%s -> %s (%s)\n", c.name, m.family.c_str(), m.file.c_str());
      wrong++;
    }
  }
  std::remove(conf.c_str());
  return wrong;
}
}  // namespace

// A machine with more fonts than the set-up installs: its fontconfig has
// fonts that claim the Windows names for themselves (URW's Nimbus fonts do
// so for "courier" and "helvetica"). Here a configuration of this machine's
// fonts binds those names to the wrong DejaVu family. The programs' choice
// does not change: the rule pins each known name to its DejaVu family. Run
// in a process of its own, which reads the configuration from the start.
TEST(FontsMatch, KnownNamesArePinnedWhateverElseClaimsThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string conf =
      (std::filesystem::temp_directory_path() / ("vt-fonts-" + std::to_string(::getpid()) + ".conf"))
          .string();
  EXPECT_EXIT(std::exit(WrongFamiliesUnderOtherClaims(conf)), testing::ExitedWithCode(0), "");
}

TEST(FontsFace, MetricsAreFreeTypesWindowsCell) {
  for (int height : {8, 10, 12, 16, 24}) {
    SCOPED_TRACE(height);
    int err = -1;
    platform::Font* f = platform::FontOpen("ms sans serif", height, 0, &err);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(err, 0);
    const platform::FontMetrics& m = platform::FontGetMetrics(f);
    BareFace bare(platform::FontGetMatch(f), height);
    const TT_OS2* os2 = (const TT_OS2*)FT_Get_Sfnt_Table(bare.face, FT_SFNT_OS2);
    ASSERT_NE(os2, nullptr);
    FT_Fixed ys = bare.face->size->metrics.y_scale;
    EXPECT_EQ(m.ascent, RoundPixels(os2->usWinAscent, ys));
    EXPECT_EQ(m.descent, RoundPixels(os2->usWinDescent, ys));
    EXPECT_EQ(m.height, m.ascent + m.descent);
    // The cell the programs ask for is the cell they get.
    EXPECT_EQ(m.height, height);
    EXPECT_EQ(m.internalLeading, m.height - bare.face->size->metrics.y_ppem);
    EXPECT_EQ(m.weight, 400);
    platform::FontClose(f);
  }
  platform::Font* mono = platform::FontOpen("courier", 8, 0, nullptr);
  ASSERT_NE(mono, nullptr);
  EXPECT_TRUE(platform::FontGetMetrics(mono).fixedPitch);
  platform::FontClose(mono);
  platform::Font* bold = platform::FontOpen("ms sans serif", 10, 700, nullptr);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(platform::FontGetMetrics(bold).weight, 700);
  platform::FontClose(bold);
  // A negative height asks for the em size.
  platform::Font* em = platform::FontOpen("ms sans serif", -10, 0, nullptr);
  ASSERT_NE(em, nullptr);
  EXPECT_GT(platform::FontGetMetrics(em).height, 10);
  platform::FontClose(em);
}

TEST(FontsFace, WidthsAreFreeTypesHintedMetrics) {
  platform::Font* f = platform::FontOpen("ms sans serif", 10, 0, nullptr);
  ASSERT_NE(f, nullptr);
  BareFace bare(platform::FontGetMatch(f), 10);
  for (uint32_t cp : {uint32_t('H'), uint32_t('j'), uint32_t(' '), uint32_t('W'), 0xB5u, 0x20ACu, 0x3A9u}) {
    SCOPED_TRACE(cp);
    platform::FontABC abc;
    ASSERT_TRUE(platform::FontGetABC(f, cp, &abc));
    ASSERT_EQ(FT_Load_Char(bare.face, cp, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO), 0);
    const FT_Glyph_Metrics& gm = bare.face->glyph->metrics;
    EXPECT_FLOAT_EQ(abc.a, gm.horiBearingX / 64.0f);
    EXPECT_FLOAT_EQ(abc.b, gm.width / 64.0f);
    EXPECT_FLOAT_EQ(abc.a + abc.b + abc.c, gm.horiAdvance / 64.0f);
    // Asked again, the remembered widths are the same.
    platform::FontABC again;
    ASSERT_TRUE(platform::FontGetABC(f, cp, &again));
    EXPECT_EQ(again.a, abc.a);
    EXPECT_EQ(again.c, abc.c);
  }
  platform::FontABC tab;
  ASSERT_TRUE(platform::FontGetABC(f, '\t', &tab));
  EXPECT_EQ(tab.a + tab.b + tab.c, 0.0f);
  platform::FontClose(f);
}

// Rendering a glyph keeps its widths: measured after rendering they are the
// ones a font that rendered nothing measures, for every 8-bit code, plain
// and emboldened, and so is the average width (the advance of 'x').
TEST(FontsFace, WidthsKeptFromRenderingAreTheMeasuredOnes) {
  for (int weight : {0, 700}) {
    SCOPED_TRACE(weight);
    platform::Font* measured = platform::FontOpen("ms sans serif", 12, weight, nullptr);
    platform::Font* rendered = platform::FontOpen("ms sans serif", 12, weight, nullptr);
    ASSERT_NE(measured, nullptr);
    ASSERT_NE(rendered, nullptr);
    const int average = platform::FontGetMetrics(measured).avgCharWidth;
    EXPECT_GT(average, 0);
    platform::FontGlyph g;
    for (int c = 0; c < 256; c++)
      platform::FontRenderGlyph(rendered, platform::FontCp1252ToUnicode(uint8_t(c)), &g);
    EXPECT_EQ(platform::FontGetMetrics(rendered).avgCharWidth, average);
    for (int c = 0; c < 256; c++) {
      const uint32_t cp = platform::FontCp1252ToUnicode(uint8_t(c));
      platform::FontABC a, b;
      ASSERT_TRUE(platform::FontGetABC(measured, cp, &a));
      ASSERT_TRUE(platform::FontGetABC(rendered, cp, &b));
      EXPECT_EQ(a.a, b.a) << c;
      EXPECT_EQ(a.b, b.b) << c;
      EXPECT_EQ(a.c, b.c) << c;
    }
    platform::FontClose(measured);
    platform::FontClose(rendered);
  }
}

TEST(FontsFace, GlyphsAreFreeTypesOneBitBitmapsBottomRowFirst) {
  platform::Font* f = platform::FontOpen("ms sans serif", 16, 0, nullptr);
  ASSERT_NE(f, nullptr);
  BareFace bare(platform::FontGetMatch(f), 16);
  for (uint32_t cp : {0xB5u, uint32_t('u'), uint32_t('g'), 0x20ACu}) {
    SCOPED_TRACE(cp);
    platform::FontGlyph g;
    ASSERT_TRUE(platform::FontRenderGlyph(f, cp, &g));
    ASSERT_EQ(FT_Load_Char(bare.face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
    const FT_Bitmap& bm = bare.face->glyph->bitmap;
    ASSERT_EQ(bm.pixel_mode, FT_PIXEL_MODE_MONO);
    ASSERT_EQ(g.width, int(bm.width));
    ASSERT_EQ(g.rows, int(bm.rows));
    EXPECT_EQ(g.left, bare.face->glyph->bitmap_left);
    EXPECT_EQ(g.top, bare.face->glyph->bitmap_top);
    EXPECT_EQ(g.advance, bare.face->glyph->advance.x / 64.0f);
    EXPECT_EQ(g.pitch, (g.width + 7) / 8);
    int ink = 0;
    for (int r = 0; r < g.rows; r++)
      for (int x = 0; x < g.width; x++) {
        bool want = bm.buffer[r * bm.pitch + x / 8] & (0x80 >> (x % 8));
        bool got = g.bits[size_t(g.rows - 1 - r) * g.pitch + x / 8] & (0x80 >> (x % 8));
        EXPECT_EQ(got, want) << x << "," << r;
        ink += got;
      }
    EXPECT_GT(ink, 4);
  }
  // The micro sign is not the letter u.
  platform::FontGlyph mu, u;
  platform::FontRenderGlyph(f, 0xB5, &mu);
  platform::FontRenderGlyph(f, 'u', &u);
  EXPECT_TRUE(mu.rows != u.rows || mu.bits != u.bits);
  // Control characters show nothing; a character the face lacks shows its box.
  platform::FontGlyph ctl, none;
  EXPECT_TRUE(platform::FontRenderGlyph(f, 0x8D, &ctl));
  EXPECT_EQ(ctl.width, 0);
  EXPECT_EQ(ctl.advance, 0.0f);
  EXPECT_FALSE(platform::FontHasGlyph(f, 0x10FFFD));
  EXPECT_TRUE(platform::FontRenderGlyph(f, 0x10FFFD, &none));
  EXPECT_GT(none.width, 0);
  EXPECT_GT(none.advance, 0.0f);
  EXPECT_TRUE(none.missing);
  EXPECT_FALSE(mu.missing);
  EXPECT_FALSE(ctl.missing);
  // Rendered into a store: the same rows, appended after what it held.
  std::vector<uint8_t> store = {1, 2, 3};
  platform::FontGlyph into;
  ASSERT_TRUE(platform::FontRenderGlyphInto(f, 0xB5, &into, &store));
  EXPECT_TRUE(into.bits.empty());
  EXPECT_EQ(into.width, mu.width);
  EXPECT_EQ(into.rows, mu.rows);
  ASSERT_EQ(store.size(), 3 + mu.bits.size());
  EXPECT_EQ(std::vector<uint8_t>(store.begin(), store.begin() + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(store.begin() + 3, store.end()), mu.bits);
  platform::FontClose(f);
}

// Fonts of one file share its face: each keeps its own size, whichever was
// used last, and closing one leaves the others working.
TEST(FontsFace, FontsOfOneFileKeepTheirOwnSizes) {
  platform::Font* small = platform::FontOpen("ms sans serif", 12, 0, nullptr);
  platform::Font* large = platform::FontOpen("ms sans serif", 30, 0, nullptr);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  ASSERT_EQ(platform::FontGetMatch(small).file, platform::FontGetMatch(large).file);
  BareFace bareSmall(platform::FontGetMatch(small), 12), bareLarge(platform::FontGetMatch(large), 30);
  EXPECT_EQ(platform::FontGetMetrics(small).height, 12);
  EXPECT_EQ(platform::FontGetMetrics(large).height, 30);
  // Alternating between the two: every glyph has its own font's size.
  for (int round = 0; round < 2; round++) {
    for (platform::Font* f : {small, large, small}) {
      BareFace& bare = f == small ? bareSmall : bareLarge;
      ASSERT_EQ(FT_Load_Char(bare.face, 'W', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
      platform::FontGlyph g;
      ASSERT_TRUE(platform::FontRenderGlyph(f, 'W', &g));
      EXPECT_EQ(g.rows, int(bare.face->glyph->bitmap.rows));
      EXPECT_EQ(g.advance, bare.face->glyph->advance.x / 64.0f);
      platform::FontABC abc;
      ASSERT_TRUE(platform::FontGetABC(f, 0x20AC, &abc));
      ASSERT_EQ(FT_Load_Char(bare.face, 0x20AC, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO), 0);
      EXPECT_EQ(abc.a + abc.b + abc.c, bare.face->glyph->metrics.horiAdvance / 64.0f);
    }
    // The second round with the small font made again after it was closed.
    platform::FontClose(small);
    small = platform::FontOpen("ms sans serif", 12, 0, nullptr);
    ASSERT_NE(small, nullptr);
  }
  platform::FontClose(large);
  platform::FontGlyph g;
  EXPECT_TRUE(platform::FontRenderGlyph(small, 'W', &g));
  EXPECT_GT(g.rows, 0);
  platform::FontClose(small);
}
