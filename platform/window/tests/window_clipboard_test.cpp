// The clipboard without a display (the process keeps the text) and the
// conversions between Windows-1252 and UTF-8.
#include <gtest/gtest.h>

#include <platform/window_clipboard.h>

#include <cstdlib>
#include <string>

namespace {
using platform::ClipboardGetText;
using platform::ClipboardGetUtf8;
using platform::ClipboardSetText;
using platform::ClipboardSetUtf8;

// Checks the conversions in both directions, then the clipboard calls built on them. The first
// three tests reach the converters directly, mostly through this helper: it fills the buffer with
// 'x', so a zero at the returned length must have been written by the converter, and trims the
// result to that length. The last test changes the environment of the whole process and does not
// restore it.
std::string To1252(const std::string& utf8, int size = 256) {
  std::string out(size_t(size), 'x');
  const int n = platform::Utf8ToCp1252(utf8.data(), utf8.size(), out.data(), size);
  EXPECT_EQ(out[size_t(n)], 0);
  out.resize(size_t(n));
  return out;
}

TEST(WindowClipboard, Utf8BecomesWindows1252WithAStatedSubstitute) {
  struct Row {
    const char* what;
    std::string utf8, cp1252;
  };
  const Row rows[] = {
      {"ASCII and line ends", "a b\r\nc\td", "a b\r\nc\td"},
      {"Latin-1 letters", "\xC3\xA9t\xC3\xA9 \xC3\x9F", "\xE9t\xE9 \xDF"},
      {"the euro sign and typographic marks", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x84\xA2",
       "\x80 \x93q\x94 \x99"},
      {"Greek, CJK and emoji become the substitute", "\xCE\xB1=\xE6\xBC\xA2\xF0\x9F\x98\x80!",
       "?=??"
       "!"},
      {"C1 controls have no Windows-1252 byte", "\xC2\x81\xC2\x9D", "??"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"a truncated sequence at the end", "ab\xE2\x82", "ab??"},
      {"an overlong slash", "\xC0\xAF", "??"},
      {"a surrogate", "\xED\xA0\x80", "???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
  };
  for (const Row& r : rows) EXPECT_EQ(To1252(r.utf8), r.cp1252) << r.what;
}

TEST(WindowClipboard, EveryWindows1252ByteRoundTripsExceptTheFiveUndefinedOnes) {
  // Starts at 1 because byte 0 would end the input string.
  for (int b = 1; b < 256; b++) {
    const char in[2] = {char(b), 0};
    const std::string back = To1252(platform::Cp1252ToUtf8(in));
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    EXPECT_EQ(back, undefined ? std::string("?") : std::string(in)) << "byte " << b;
  }
}

TEST(WindowClipboard, TheOutputIsCutToTheBufferAndAlwaysTerminated) {
  const std::string many(5000, 'k');
  // One byte of the 4096 is kept for the terminator.
  EXPECT_EQ(To1252(many, 4096).size(), 4095u);
  // A multi-byte character counts once.
  EXPECT_EQ(To1252("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xE9\xE9");
  // Room for the terminator alone: nothing is converted and the length is 0.
  char one[1] = {'x'};
  EXPECT_EQ(platform::Utf8ToCp1252("abc", 3, one, 1), 0);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(platform::Utf8ToCp1252(nullptr, 10, one, 1), 0);
}

TEST(WindowClipboard, WithoutADisplayTheProcessKeepsTheTextAsUtf8) {
  // Set before the first clipboard call, so that its display check fails and the text stays in the
  // process.
  setenv("DISPLAY", ":9999", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_TRUE(ClipboardSetText("caf\xE9 \x80"));
  EXPECT_EQ(ClipboardGetUtf8(), "caf\xC3\xA9 \xE2\x82\xAC");
  char buf[16];
  // Six Windows-1252 bytes, though the same text takes nine in UTF-8.
  EXPECT_EQ(ClipboardGetText(buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "caf\xE9 \x80");
  ASSERT_TRUE(ClipboardSetUtf8("\xCF\x80r\xC2\xB2"));
  EXPECT_EQ(ClipboardGetText(buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "?r\xB2");
  // Null counts as empty text and replaces what was held.
  ASSERT_TRUE(ClipboardSetText(nullptr));
  EXPECT_EQ(ClipboardGetText(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}
}  // namespace
