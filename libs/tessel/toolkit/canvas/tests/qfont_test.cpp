// Fonts without a display: construction, the weight table, what cannot be
// created (no window, an unknown type, a texture font without the graphics
// library) and the 16-bit text helpers.
#include <tessel/qalloc.h>
#include <tessel/qcolor.h>
#include <tessel/qfont.h>
#include <tessel/qfontlist.h>
#include <tessel/qstring.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <cstring>

// Exercises font objects mostly before or without a successful Create(), then the free functions
// that convert between 8-bit text, hex digits and 16-bit text. The window and the texture-font
// hook table are set through static calls and so are shared between fonts and tests, which is why
// tests set the values they depend on. One test installs a stub hook table so that a texture font
// can be created, measured, scaled and destroyed. Messages are checked through a ReportCapture,
// which has to exist before the call that reports.
TEST(QFont, ConstructionStoresAndCreatesNothing) {
  QFont f("ms sans serif", 10);
  EXPECT_STREQ(f.ClassName(), "QFont");
  EXPECT_STREQ(f.GetFamily(), "ms sans serif");
  EXPECT_EQ(f.GetSize(), 10);
  EXPECT_FALSE(f.IsTexFont());
  EXPECT_FALSE(f.IsFixedWidth());
  EXPECT_FALSE(f.IsCreated());
  EXPECT_EQ(f.GetType(), QFont::TYPE_DEFAULT);
  EXPECT_EQ(f.GetListBase(), 0u);
  EXPECT_EQ(f.GetResX(), 100);
  EXPECT_EQ(f.GetResY(), 100);
  EXPECT_EQ(f.GetHeight(), 0);
  EXPECT_EQ(f.GetWidth("abc"), 0.0f);
  f.SetResX(72);
  f.SetResY(96);
  EXPECT_EQ(f.GetResX(), 72);
  EXPECT_EQ(f.GetResY(), 96);
  f.SetArabic(true);
  EXPECT_EQ(f.GetType(), QFont::TYPE_ARABIC);
  f.SetComplete(true);
  EXPECT_EQ(f.GetType(), QFont::TYPE_COMPLETE);
  // Each setter replaces the type instead of adding to it, so switching currency off below gives
  // TYPE_DEFAULT, not the earlier TYPE_COMPLETE.
  f.SetCurrencyList(true);
  EXPECT_EQ(f.GetType(), QFont::TYPE_CURRENCY);
  f.SetCurrencyList(false);
  EXPECT_EQ(f.GetType(), QFont::TYPE_DEFAULT);

  // The constructor without a size makes a texture font; it counts as fixed width even before it
  // is loaded.
  QFont tex("data/fonts/din14");
  EXPECT_TRUE(tex.IsTexFont());
  EXPECT_TRUE(tex.IsFixedWidth());
  EXPECT_EQ(tex.GetSize(), 0);
}

TEST(QFont, WeightIndexGivesTheSystemWeight) {
  // Indexed by the constructor's fourth argument: 1 gives 500, 2 gives 700, 3 and 4 both give 400,
  // while 0 and 5 give 0.
  const int want[] = {0, 500, 700, 400, 400, 0};
  for (int i = 0; i < 6; i++) {
    QFont f("x", 10, false, i);
    EXPECT_EQ(f.GetWeight(), want[i]) << i;
  }
}

TEST(QFont, DumpNamesFamilyAndSize) {
  ReportCapture rc;
  QFont f("courier", 8, true);
  f.DbgPrint();
  // A null family is accepted and printed as a question mark.
  QFont unnamed(nullptr, 8);
  unnamed.DbgPrint();
  ASSERT_EQ(rc.Debug().size(), 2u);
  EXPECT_NE(rc.Debug()[0].find("(QFont), family courier, size 8"), std::string::npos) << rc.Debug()[0];
  EXPECT_NE(rc.Debug()[1].find("family ?, size 8"), std::string::npos) << rc.Debug()[1];
}

TEST(QFont, WhatCannotBeCreatedIsReported) {
  ReportCapture rc;
  QFont::SetWindow(nullptr);
  QFont sys("ms sans serif", 10);
  EXPECT_FALSE(sys.Create());
  EXPECT_TRUE(rc.Erred("no OS window")) << rc.All();
  EXPECT_FALSE(sys.IsCreated());

  QFont odd("ms sans serif", 10);
  // The window is still null here, yet the unknown type gets its own message.
  odd.SetType(7);
  EXPECT_FALSE(odd.Create());
  EXPECT_TRUE(rc.Erred("QFont:Create(): unknown fontType (7)")) << rc.All();
  EXPECT_EQ(odd.GetSystemFont(), nullptr);

  // Texture fonts come with the graphics library; until then height 0 fails.
  QFont::SetTexFontHooks(nullptr);
  QFont tex("data/fonts/din14");
  EXPECT_FALSE(tex.Create());
  EXPECT_TRUE(rc.Erred("data/fonts/din14")) << rc.All();
  EXPECT_EQ(tex.GetTexFont(), nullptr);
}

TEST(QFont, ScaleIsOnlyForTextureFonts) {
  QFont f("ms sans serif", 10);
  ReportCapture rc;
  f.SetScale(2, 2);
  EXPECT_TRUE(rc.Warned("QFont:SetScale(); only useful for texture fonts"));
  // The refused SetScale(2, 2) leaves nothing behind: the getters answer 1 and warn under their
  // own names.
  EXPECT_EQ(f.GetScaleX(), 1.0f);
  EXPECT_TRUE(rc.Warned("QFont:GetScaleX(); only useful for texture fonts"));
  EXPECT_EQ(f.GetScaleY(), 1.0f);
  EXPECT_TRUE(rc.Warned("QFont:GetScaleY(); only useful for texture fonts"));
}

namespace {
// A stand-in texture font: 5 pixels a character, 9 high.
struct StubTex {
  float sx = 1, sy = 1;
};
DTexFont* StubLoad(const char* name) {
  // DTexFont is used as an opaque handle, so the stubs cast it to StubTex and back. A null result
  // stands for a failed load.
  return std::strcmp(name, "good") == 0 ? reinterpret_cast<DTexFont*>(new StubTex) : nullptr;
}
void StubDestroy(DTexFont* t) {
  // The cast back is needed so that delete sees the type that StubLoad allocated.
  delete reinterpret_cast<StubTex*>(t);
}
int StubFlags(const DTexFont*) {
  return 4;
}
float StubHeight(const DTexFont*) {
  return 9;
}
float StubWidth8(const DTexFont*, const char*, int len) {
  // Depends on the length alone, so neither the text nor the scale changes the result.
  return 5.0f * len;
}
float StubWidth16(const DTexFont*, const uint16_t*, int len) {
  return 5.0f * len;
}
void StubSetScale(DTexFont* t, float x, float y) {
  reinterpret_cast<StubTex*>(t)->sx = x;
  reinterpret_cast<StubTex*>(t)->sy = y;
}
float StubScaleX(const DTexFont* t) {
  return reinterpret_cast<const StubTex*>(t)->sx;
}
float StubScaleY(const DTexFont* t) {
  return reinterpret_cast<const StubTex*>(t)->sy;
}
// Filled by position, so the order must match the members of QTexFontHooks. The last two hooks are
// left null.
const QTexFontHooks kStub = {StubLoad,     StubDestroy, StubFlags,  StubHeight, StubWidth8, StubWidth16,
                             StubSetScale, StubScaleX,  StubScaleY, nullptr,    nullptr};
}  // namespace

TEST(QFont, TextureFontsGoThroughTheGraphicsLibrarysHooks) {
  QFont::SetTexFontHooks(&kStub);
  {
    QFont bad("missing");
    EXPECT_FALSE(bad.Create());
    EXPECT_EQ(bad.GetTexFont(), nullptr);
    QFont tex("good");
    ASSERT_TRUE(tex.Create());
    EXPECT_NE(tex.GetTexFont(), nullptr);
    EXPECT_EQ(tex.GetFlags() & QFont::FLAG_WIDE_TEXFONT, QFont::FLAG_WIDE_TEXFONT);
    EXPECT_EQ(tex.GetHeight(), 9);
    EXPECT_EQ(tex.GetAscent(), 9);
    EXPECT_EQ(tex.GetWidth("abc"), 15.0f);
    // The explicit length cuts the text: two characters at 5 pixels give 10, against 15 for all
    // three.
    EXPECT_EQ(tex.GetWidth("abc", 2), 10.0f);
    EXPECT_EQ(tex.GetCharWidth('a'), 5.0f);
    // Started after the failed load of "missing", so the zero total covers just the scale calls.
    ReportCapture rc;
    tex.SetScale(2, 3);
    EXPECT_EQ(tex.GetScaleX(), 2.0f);
    EXPECT_EQ(tex.GetScaleY(), 3.0f);
    EXPECT_EQ(rc.Total(), 0);
  }  // the texture font is released through the hooks
  // Cleared after the block, because destroying the fonts still needs StubDestroy.
  QFont::SetTexFontHooks(nullptr);
}

TEST(QFont, WidthOfEmptyTextsAndShortLengthsIsZero) {
  QFont f("ms sans serif", 10);
  EXPECT_EQ(f.GetWidth(""), 0.0f);
  EXPECT_EQ(f.GetWidth("abc", 0), 0.0f);
  // The cast selects the 8-bit overload; a bare nullptr would also match the uint16_t one.
  EXPECT_EQ(f.GetWidth(static_cast<const char*>(nullptr)), 0.0f);
  const uint16_t empty[] = {0};
  EXPECT_EQ(f.GetWidth(empty), 0.0f);
  qstring s;
  EXPECT_EQ(f.GetWidth(s), 0.0f);
}

TEST(QFontText, ASCII2QCWritesFourHexDigitsACharacter) {
  char dst[16];
  // Filled with non-zero bytes so that the terminator must come from the function.
  std::memset(dst, 'x', sizeof dst);
  ReportCapture rc;
  QFontASCII2QC("AB", dst, 16);
  EXPECT_STREQ(dst, "00410042");
  EXPECT_EQ(rc.Total(), 0);
  char small[8];
  // Two characters need 8 digits and a terminator, 9 bytes in all; with 8, only the first whole
  // group is written.
  QFontASCII2QC("AB", small, 8);
  EXPECT_STREQ(small, "0041");
  EXPECT_TRUE(rc.Warned("QFontASCII2QC(AB); destination (d) isn't big enough")) << rc.All();
  char tiny[3] = {'x', 'x', 'x'};
  QFontASCII2QC("AB", tiny, 3);
  // No group fits in 3 bytes, so the text is just a terminator and the next byte stays untouched.
  EXPECT_EQ(tiny[0], 0);
  EXPECT_EQ(tiny[1], 'x');
  char high[8];
  // The byte must be taken as unsigned; sign extension of a negative char would give ffb5.
  QFontASCII2QC("\xB5", high, 8);
  EXPECT_STREQ(high, "00b5");
}

TEST(QFontText, QC2UnicodeReadsGroupsOfFourDigits) {
  uint16_t out[4] = {9, 9, 9, 9};
  // The size is in bytes, not values: 8 here for four 16-bit entries.
  QFontQC2Unicode("00410042", out, sizeof out);
  EXPECT_EQ(out[0], 0x41);
  EXPECT_EQ(out[1], 0x42);
  EXPECT_EQ(out[2], 0);
  // Room for one value and the terminator only.
  uint16_t two[2] = {9, 9};
  QFontQC2Unicode("00410042", two, sizeof two);
  EXPECT_EQ(two[0], 0x41);
  EXPECT_EQ(two[1], 0);
  // A partial group at the end is not read; case does not matter.
  uint16_t part[4] = {9, 9, 9, 9};
  QFontQC2Unicode("20AC00b", part, sizeof part);
  EXPECT_EQ(part[0], 0x20AC);
  EXPECT_EQ(part[1], 0);
}

TEST(QFontText, WidenAndWideCopy) {
  uint16_t* w = QFontWiden("a\xB5z");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 'a');
  EXPECT_EQ(w[1], 0xB5);
  EXPECT_EQ(w[2], 'z');
  EXPECT_EQ(w[3], 0);
  uint16_t copy[8];
  const uint16_t* after = QFontWideCopy(w, copy);
  // The result points into the source, just past its terminator: three characters plus one.
  EXPECT_EQ(after, w + 4);
  EXPECT_EQ(copy[1], 0xB5);
  EXPECT_EQ(copy[3], 0);
  // QFontWiden hands over an allocated buffer that the caller releases with qfree.
  qfree(w);
}

TEST(QFontList, IsNotBuiltOnThisPlatform) {
  ReportCapture rc;
  QFontList list;
  EXPECT_TRUE(rc.Erred("QFontList ctor nyi on Win32/MacCarbon"));
  EXPECT_EQ(list.GetCount(), 0);
  // On the empty list even index 0 is out of range; lookups answer null or 0.
  EXPECT_EQ(list.GetName(0), nullptr);
  EXPECT_EQ(list.GetSize(-1), 0);
}
