/*
 * Exercises QSplit, which cuts a text into parts by a split type or a set of delimiters, together
 * with the command line splitter and the small text helpers. Parts() turns a result into a plain
 * vector so that whole splits can be compared at once. The command line splitter keeps its copies
 * between calls, so its tests finish with QSplitCmdLineFree().
 */
#include <gtest/gtest.h>

#include <tessel/qalloc.h>
#include <tessel/qsplit.h>
#include <string>

#include <testkit/reportcapture.h>

namespace {
// Copies each part, so the result does not depend on the QSplit staying alive.
std::vector<std::string> Parts(const QSplit& s) {
  std::vector<std::string> r;
  for (int i = 0; i < s.GetCount(); i++) r.push_back(s.GetString(i).cstr());
  return r;
}
using V = std::vector<std::string>;
}  // namespace

// A run of delimiters counts as one and those at the ends add no part: ";;x;" gives just "x". TABS
// also cuts at line ends but keeps blanks inside a part.
TEST(QSplit, SplitTypesTable) {
  struct Case {
    const char* text;
    int type;
    V want;
  } cases[] = {
      {"  a  b\t\nc ", QSplit::BLANKS, {"a", "b", "c"}},
      {";;x;", QSplit::SEMICOLON, {"x"}},
      {"a b\tc d\ne", QSplit::TABS, {"a b", "c d", "e"}},
      {"/data//cars/x/", QSplit::SLASH, {"data", "cars", "x"}},
      {"", QSplit::BLANKS, {}},
      {"   ", QSplit::BLANKS, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parts(QSplit(c.text, c.type)), c.want) << c.text;
  EXPECT_EQ(Parts(QSplit(nullptr, QSplit::BLANKS)), V{});
}

TEST(QSplit, CustomDelimitersAndKeepEmpty) {
  // Each character of the set is a delimiter by itself; ",;" is not searched for as a sequence.
  EXPECT_EQ(Parts(QSplit("a,b;;c", ",;")), (V{"a", "b", "c"}));
  // Every delimiter ends a part; the text after the last one is dropped.
  EXPECT_EQ(Parts(QSplit("a;;b;c", ";", QSplit::KEEP_EMPTY)), (V{"a", "", "b"}));
}

TEST(QSplit, UnknownTypeReportsAndHasNoParts) {
  ReportCapture cap;
  QSplit s("a b", 9);
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_TRUE(cap.Reported("QSplit: unknown split type 9"));
}

TEST(QSplit, ManyPartsGrowTheSlots) {
  std::string t;
  for (int i = 0; i < 95; i++) t += std::to_string(i) + " ";
  QSplit s(t.c_str());
  ASSERT_EQ(s.GetCount(), 95);
  EXPECT_EQ(s.GetInt(94), 94);
  EXPECT_STREQ(s.GetString(10).cstr(), "10");
}

TEST(QSplit, AccessorsOutOfRangeAreSafe) {
  QSplit s("1 $10 2.5");
  // A leading $ marks a hexadecimal number, so "$10" is 16.
  EXPECT_EQ(s.GetInt(1), 16);
  EXPECT_DOUBLE_EQ(s.GetFloat(2), 2.5);
  EXPECT_STREQ(s.GetString(3).cstr(), "");
  EXPECT_STREQ(s.GetString(-1).cstr(), "");
  // Past the end the name is null, while an existing part without a name has an empty one.
  EXPECT_EQ(s.GetName(3), nullptr);
  ASSERT_NE(s.GetName(0), nullptr);
  EXPECT_STREQ(s.GetName(0)->cstr(), "");
}

TEST(QSplit, AmpersandQuery) {
  ReportCapture cap;
  QSplit s("&a=1&b=x+y%21&c", QSplit::AMPERSAND);
  ASSERT_EQ(s.GetCount(), 3);
  EXPECT_STREQ(s.GetName(0)->cstr(), "a");
  EXPECT_STREQ(s.GetName(1)->cstr(), "b");
  EXPECT_STREQ(s.GetName(2)->cstr(), "c");
  // The + becomes a blank and %21 becomes '!'. An argument without '=' and an unknown name both
  // give an empty value, so the value alone does not tell them apart.
  EXPECT_STREQ(s.GetValue("b").cstr(), "x y!");
  EXPECT_STREQ(s.GetValue("c").cstr(), "");
  EXPECT_STREQ(s.GetValue("zz").cstr(), "");
  EXPECT_EQ(s.GetIntValue("a"), 1);
  EXPECT_TRUE(s.GetBoolValue("a"));
  EXPECT_EQ(cap.Warnings().size(), 1u);
  EXPECT_TRUE(cap.Reported("no '=' in arg 'c'"));
  QSplit t("x=2&y=%4", QSplit::AMPERSAND);  // a short escape at the end is safe
  EXPECT_FALSE(t.GetBoolValue("x"));        // only exactly 1 is true
  // The one digit left is taken as the whole value, so "%4" becomes byte 4.
  EXPECT_STREQ(t.GetValue("y").cstr(), "\x04");
}

TEST(QSplitCmdLine, VectorStartsWithProgramName) {
  int argc = -1;
  char** argv = QSplitCmdLine("", &argc);
  EXPECT_EQ(argc, 1);
  EXPECT_STREQ(argv[0], "theprog.exe");
  EXPECT_EQ(argv[1], nullptr);
  argv = QSplitCmdLine("  -a b\tc ", &argc);
  // The program name counts too: 1 + 3 arguments, with a null pointer after the last.
  ASSERT_EQ(argc, 4);
  EXPECT_STREQ(argv[1], "-a");
  EXPECT_STREQ(argv[3], "c");
  EXPECT_EQ(argv[4], nullptr);
  QSplitCmdLineFree();
}

TEST(QSplitCmdLine, MoreThanTwentyArgumentsAreCut) {
  ReportCapture cap;
  const int before = QMemoryLiveCount();
  std::string line;
  for (int i = 0; i < 25; i++) line += "x" + std::to_string(i) + " ";
  int argc = 0;
  char** argv = QSplitCmdLine(line.c_str(), &argc);
  // 20 of the 25 arguments are kept, x0 to x19, and the program name makes 21.
  EXPECT_EQ(argc, 21);
  EXPECT_STREQ(argv[20], "x19");
  EXPECT_EQ(argv[21], nullptr);
  EXPECT_TRUE(cap.Reported("QSplitCmdLine: more args than space (25 found, max=20)"));
  // A new split frees the previous copies.
  QSplitCmdLine("a", &argc);
  QSplitCmdLineFree();
  EXPECT_EQ(QMemoryLiveCount(), before);
}

TEST(QSplit_TextHelpers, PascalStringsAndLineEnds) {
  ReportCapture cap;
  const unsigned char* p = QC2Pascal("abc");
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), 3), "abc");
  // A Pascal string keeps its length in the first byte, so 300 characters are cut to 255.
  std::string longText(300, 'x');
  p = QC2Pascal(longText.c_str());
  EXPECT_EQ(p[0], 255);
  EXPECT_TRUE(cap.Reported("string is too large"));
  // A writable array, because the cut is made in place; the result is the new length.
  char t[] = "line\r\n\n";
  EXPECT_EQ(QCutCRLF(t), 4);
  EXPECT_STREQ(t, "line");
}

TEST(QSplit_TextHelpers, ExtensionOf) {
  EXPECT_STREQ(QExtensionOf("a/b.tga"), "tga");
  EXPECT_STREQ(QExtensionOf("a.b.c"), "c");
  EXPECT_EQ(QExtensionOf("name"), nullptr);
  EXPECT_EQ(QExtensionOf("name."), nullptr);  // the search starts before the last character
  EXPECT_EQ(QExtensionOf(""), nullptr);
  EXPECT_EQ(QExtensionOf(static_cast<const char*>(nullptr)), nullptr);
}

// The mapping is not symmetric: 231 goes up to 199, but 199 stays 199 on the way down.
TEST(QSplit_TextHelpers, Latin1Tables) {
  struct Case {
    int c, fold, upper, lower;
  } cases[] = {
      {'a', 'a', 'A', 'a'}, {'Z', 'Z', 'Z', 'z'}, {192, 'A', 192, 224}, {199, 'C', 199, 199},
      {224, 'a', 192, 224}, {231, 'c', 199, 231}, {233, 'e', 201, 233}, {240, 'o', '?', 240},
      {241, 'n', 209, 241}, {247, 247, 247, 247}, {248, 'o', 216, 248}, {253, 'y', 221, 253},
      {255, 'y', 255, 255}, {162, 'c', 162, 162}, {208, 'D', 208, 208}, {216, 'O', 216, 216},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QFoldAccent(c.c), c.fold) << c.c;
    EXPECT_EQ(QToUpper(c.c), c.upper) << c.c;
    EXPECT_EQ(QToLower(c.c), c.lower) << c.c;
  }
  char s[] = "ab\xE9\xC0";
  QStrUpper(s);
  EXPECT_STREQ(s, "AB\xC9\xC0");
  // Here just A..Z change: 0xC0 stays, although QToLower(192) gives 224.
  QStrLower(s);
  EXPECT_STREQ(s, "ab\xC9\xC0");
}
