// Windows-1252 and Unicode: every byte's code point with the undefined ones
// as the caller asks, the way back, and UTF-8 both ways.
#include <gtest/gtest.h>

#include <platform/text_cp1252.h>

#include <string>

using platform::Cp1252Undefined;

namespace {
// The five bytes with no character in Windows-1252, listed apart from the conversion table so that
// the test does not lean on it.
bool Undefined(int b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}
}  // namespace

TEST(TextCp1252, EveryByteHasItsCodePointAndTheUndefinedOnesAreAsAsked) {
  const struct {
    uint8_t byte;
    // Expected results for the two modes; they differ only in the rows for 0x81, 0x8D and 0x9D.
    uint32_t control, replacement;
  } cases[] = {
      {0x00, 0x00, 0x00},     {0x41, 0x41, 0x41},   {0x7F, 0x7F, 0x7F},     {0x80, 0x20AC, 0x20AC},
      {0x81, 0x81, 0xFFFD},   {0x8D, 0x8D, 0xFFFD}, {0x93, 0x201C, 0x201C}, {0x9D, 0x9D, 0xFFFD},
      {0x9F, 0x0178, 0x0178}, {0xA0, 0xA0, 0xA0},   {0xB5, 0xB5, 0xB5},     {0xFF, 0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::Cp1252ToUnicode(c.byte, Cp1252Undefined::CONTROL_CODE), c.control) << int(c.byte);
    EXPECT_EQ(platform::Cp1252ToUnicode(c.byte, Cp1252Undefined::REPLACEMENT), c.replacement) << int(c.byte);
  }
}

TEST(TextCp1252, EveryDefinedByteComesBackAndNoCodePointBecomesAnUndefinedOne) {
  for (int b = 1; b < 256; b++) {
    for (Cp1252Undefined u : {Cp1252Undefined::CONTROL_CODE, Cp1252Undefined::REPLACEMENT}) {
      // An undefined byte becomes either its own C1 code or U+FFFD, and neither has a way back, so
      // both modes must end in the substitute.
      const char back = platform::Cp1252FromUnicode(platform::Cp1252ToUnicode(uint8_t(b), u), '#');
      EXPECT_EQ(back, Undefined(b) ? '#' : char(b)) << "byte " << b;
    }
  }
  EXPECT_EQ(platform::Cp1252FromUnicode(0x3B1), '?');  // Greek alpha
  EXPECT_EQ(platform::Cp1252FromUnicode(0x85), '?');   // a C1 control
}

TEST(TextCp1252, Utf8BothWays) {
  // 0xE9 becomes two bytes, 0x80 the three of the euro sign, and the undefined 0x81 the three of
  // U+FFFD.
  EXPECT_EQ(platform::Cp1252ToUtf8("caf\xE9 \x80\x81"), "caf\xC3\xA9 \xE2\x82\xAC\xEF\xBF\xBD");
  EXPECT_EQ(platform::Cp1252ToUtf8("\x81", Cp1252Undefined::CONTROL_CODE), "\xC2\x81");
  EXPECT_EQ(platform::Cp1252ToUtf8(nullptr), "");
  char out[16];
  // U+03C0 is valid but has no Windows-1252 byte, and 0xC0 starts no valid sequence, so each gives
  // one substitute: 8 bytes in, 4 characters out.
  const std::string utf8 = "\xCF\x80=\xE2\x82\xAC\xC0";
  EXPECT_EQ(platform::Utf8ToCp1252(utf8.data(), utf8.size(), out, sizeof out, '*'), 4);
  EXPECT_STREQ(out, "*=\x80*");
}
