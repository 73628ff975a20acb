/*
 * Exercises qstring, a text that holds either 8-bit characters or, in wide mode, 16-bit units.
 * Many operations serve the 8-bit mode alone; on a wide string they report and leave the text as
 * it was, which one table checks row by row. The other tests fix buffer sizes, case rules and the
 * results for null, empty and out-of-range input. Where a report is expected, a ReportCapture
 * lives across the calls, and QMemoryLiveCount() shows whether a returned buffer was given back.
 */
#include <gtest/gtest.h>

#include <tessel/qalloc.h>
#include <tessel/qstring.h>
#include <testkit/tempdir.h>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <testkit/reportcapture.h>

namespace {

// Collects the units up to the terminating zero; a null wstr() gives an empty result.
std::u16string Units(const qstring& s) {
  std::u16string r;
  for (const uint16_t* w = s.wstr(); w && *w; w++) r += char16_t(*w);
  return r;
}

}  // namespace

// The size counts the terminator, so "abc" needs 4 and one more character 5. Without a buffer,
// cstr() still returns an empty text and not null.
TEST(QString, DefaultHoldsNoBufferAndGrowsExactly) {
  qstring s;
  EXPECT_STREQ(s.cstr(), "");
  EXPECT_EQ(s.Length(), 0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetSize(), 0);
  s += "abc";
  EXPECT_EQ(s.GetSize(), 4);  // no doubling: exactly what it needs
  EXPECT_STREQ(s.cstr(), "abc");
  s += "d";
  EXPECT_EQ(s.GetSize(), 5);
}

// A string made from C text gets its length plus 32, so "hello" gives 37, while a copy gets its
// length plus 33, so 38. Null text still allocates 32, but copying a string without a buffer
// allocates nothing.
TEST(QString, ConstructionCapacities) {
  qstring a("hello");
  EXPECT_EQ(a.GetSize(), 5 + 32);
  qstring n(static_cast<const char*>(nullptr));
  EXPECT_EQ(n.GetSize(), 32);
  EXPECT_STREQ(n.cstr(), "");
  qstring c(a);
  EXPECT_EQ(c.GetSize(), 5 + 33);
  EXPECT_STREQ(c.cstr(), "hello");
  qstring none;
  qstring cn(none);
  EXPECT_EQ(cn.GetSize(), 0);
}

// The end is exclusive and swapped bounds are put in order, except that an end of 0 means the end
// of the text: (2, 0) gives "cdef", not "ab". Bounds outside the text are clamped to it, and equal
// ones give an empty string.
TEST(QString, RangeConstructorTakesEitherOrder) {
  struct Case {
    int from, to;
    const char* want;
  } cases[] = {{1, 3, "bc"}, {3, 1, "bc"}, {2, 0, "cdef"}, {0, 99, "abcdef"}, {-5, 2, "ab"}, {4, 4, ""}};
  for (const Case& c : cases) {
    qstring s("abcdef", c.from, c.to);
    EXPECT_STREQ(s.cstr(), c.want) << c.from << "," << c.to;
  }
}

TEST(QString, IndexOutOfRangeReportsAndYieldsTerminator) {
  ReportCapture cap;
  qstring s("abc");
  EXPECT_EQ(s[1], 'b');
  EXPECT_EQ(s[3], 0);  // the length itself is valid
  EXPECT_TRUE(cap.Warnings().empty());
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(s[-1], 0);
  // Indexes 4 and -1 warned, index 3 did not. ASSERT, because the next line reads the first entry.
  ASSERT_EQ(cap.Warnings().size(), 2u);
  EXPECT_NE(cap.Warnings()[0].find("qstring(abc): ([]) index 4 out of range (0..3)"), std::string::npos);
  s[7] = 'x';  // writes land nowhere
  s[3] = 'x';  // nor over the string's own terminator
  EXPECT_STREQ(s.cstr(), "abc");
  EXPECT_EQ(s.Length(), 3);
  // The const reference selects the const overload, which has its own tag in the report.
  const qstring& cs = s;
  EXPECT_EQ(cs[9], 0);
  EXPECT_TRUE(cap.Reported("(const[]) index 9 out of range (0..3)"));
}

TEST(QString, AssignmentAndAppend) {
  qstring s;
  s = "x";
  s += 12;
  s += '-';
  // Appending a zero character adds nothing, so the text goes on with the number.
  s += char(0);
  // A float is written with six decimals.
  s += 1.5f;
  EXPECT_STREQ(s.cstr(), "x12-1.500000");
  s = 42;
  EXPECT_STREQ(s.cstr(), "42");
  qstring t("ab");
  // The source is the string's own buffer, which has to grow during the append; the old text must
  // survive until it has been copied.
  t += t;  // appending itself
  EXPECT_STREQ(t.cstr(), "abab");
  // The source pointer lies inside the buffer that is being replaced, so that buffer must not be
  // freed or overwritten before the copy.
  t = t.cstr() + 1;  // assigning a part of itself
  EXPECT_STREQ(t.cstr(), "bab");
  qstring u = qstring("a") + "b" + qstring("c");
  EXPECT_STREQ(u.cstr(), "abc");
  u = static_cast<const char*>(nullptr);
  EXPECT_STREQ(u.cstr(), "");
}

TEST(QString, WideModeOnlyServesAFewOperations) {
  ReportCapture cap;
  qstring w;
  const uint16_t text[] = {'h', 'i', 0x263A, 0};
  w = text;
  EXPECT_TRUE(w.IsWide());
  EXPECT_EQ(w.Length(), 3);
  // On a wide string cstr() gives a fixed placeholder, not a conversion. Code that needs the text
  // must use wstr() or call ToASCII() first.
  EXPECT_STREQ(w.cstr(), "<unicodestr-nyi>");
  w += "x";
  EXPECT_TRUE(cap.Reported("qstring:operator+=(const char*) nyi for unicode"));
  EXPECT_EQ(w.Length(), 3);
  EXPECT_EQ(w.Find("h"), -1);
  EXPECT_TRUE(cap.Reported("qstring:Find() nyi for unicode"));
  // Unlike Find(), this search does work on wide text, and it takes a full 16-bit code.
  EXPECT_EQ(w.FindChar(0x263A), 2);
  EXPECT_FALSE(w.EndsAt("i"));
  // Assigning a null C text leaves a wide string wide and empty.
  w = static_cast<const char*>(nullptr);
  EXPECT_TRUE(w.IsWide());
  EXPECT_TRUE(w.IsEmpty());
  // Appending a wide string to an 8-bit one appends the placeholder.
  qstring n("a");
  qstring w2;
  w2 = text;
  n += w2;
  EXPECT_STREQ(n.cstr(), "a<unicodestr-nyi>");
  // A copy of a wide string stays wide.
  qstring c(w2);
  EXPECT_TRUE(c.IsWide());
  EXPECT_EQ(Units(c), u"hi\u263A");
  // A wide string compares its units with the bytes of a C text.
  qstring hi;
  const uint16_t hiText[] = {'h', 'i', 0};
  hi = hiText;
  EXPECT_TRUE(hi == "hi");
  // Both texts must end together: "hi" differs from "h", and the three units of c differ from
  // "hi".
  EXPECT_FALSE(hi == "h");
  EXPECT_FALSE(c == "hi");
}

// Operations that serve only 8-bit text report on a wide string, through
// qwarn or qerr as each one does, and leave it unchanged.
TEST(QString, WideRefusalsTable) {
  // error tells whether the message must come through qerr or qwarn. The lambdas capture nothing,
  // so they convert to plain function pointers.
  struct Case {
    const char* message;
    bool error;
    void (*op)(qstring&);
  } cases[] = {
      {"qstring:operator+=(const char*) nyi for unicode", true, [](qstring& w) { w += "x"; }},
      {"qstring:operator+=(const char*) nyi for unicode", true, [](qstring& w) { w += qstring("x"); }},
      {"qstring:Find() nyi for unicode", true, [](qstring& w) { EXPECT_EQ(w.Find("h"), -1); }},
      {"qstring:Find() nyi for unicode", true, [](qstring& w) { EXPECT_EQ(w.FindLastChar('h'), -1); }},
      {"qstring:Contains(const char*) NYI for UC", false, [](qstring& w) { EXPECT_FALSE(w.Contains("h")); }},
      {"qstring:ContainsUppercase() NYI for UC", false,
       [](qstring& w) { EXPECT_FALSE(w.ContainsUppercase()); }},
      {"qstring:BeginsWith() use unicode version of BeginsWith().", true,
       [](qstring& w) { EXPECT_FALSE(w.BeginsWith("h")); }},
      {"qstring:EndsAt() NYI for Unicode", true, [](qstring& w) { EXPECT_FALSE(w.EndsAt("i")); }},
      {"qstring:IsNumber() nyi for UC", false, [](qstring& w) { EXPECT_FALSE(w.IsNumber()); }},
      {"qstring:IsFloat() nyi for UC", false, [](qstring& w) { EXPECT_FALSE(w.IsFloat()); }},
      {"qstring:CutTrailingSpaces() NYI for Unicode", false, [](qstring& w) { w.CutLeadingSpaces(); }},
      {"qstring:CutTrailingSpaces() NYI for Unicode", false, [](qstring& w) { w.CutTrailingSpaces(); }},
      {"qstring:CutTrailingLF() NYI for Unicode", false, [](qstring& w) { w.CutTrailingLF(); }},
      {"qstring:CutFile() NYI for Unicode", false, [](qstring& w) { EXPECT_FALSE(w.CutFile()); }},
      {"qstring:CutPath() NYI for Unicode", false, [](qstring& w) { EXPECT_FALSE(w.CutPath()); }},
      {"qstring:CutExtension() NYI for Unicode", false, [](qstring& w) { EXPECT_FALSE(w.CutExtension()); }},
      {"qstring:CutUnderscoredNumber() nyi for UC", false,
       [](qstring& w) { EXPECT_FALSE(w.CutUnderscoredNumber()); }},
      {"qstring:Capitalize() NYI for Unicode", false, [](qstring& w) { w.Capitalize(); }},
      {"qstring:ReplaceAll(from,to) NYI for Unicode", false, [](qstring& w) { w.ReplaceAll('h', 'x'); }},
      {"qstring:MakeID() nyi for UC", false, [](qstring& w) { w.MakeID(); }},
      {"qstring:Convertenv() nyi for UC", false, [](qstring& w) { w.Convertenv(); }},
      {"qstring:GetSubstring() NYI for Unicode", false, [](qstring& w) { w.GetSubstring(0, 1); }},
      {"qstring:GetLine() NYI for Unicode", false, [](qstring& w) { w.GetLine(); }},
      {"qstring::ASCII2UC(); string is already unicode", false, [](qstring& w) { w.ASCII2UC(); }},
      {"qstring::Q2UC(); string is already unicode", false, [](qstring& w) { w.Q2UC(); }},
      {"qstring:ToFile() NYI for unicode", true, [](qstring& w) { EXPECT_FALSE(w.ToFile("never.txt")); }},
  };
  const uint16_t text[] = {'h', 'i', ' ', '1', 0};
  for (const Case& c : cases) {
    // A new capture and a new string for each row, so that a total of 1 proves this one operation
    // reported exactly once.
    ReportCapture cap;
    qstring w;
    w = text;
    c.op(w);
    EXPECT_EQ(c.error ? cap.Erred(c.message) : cap.Warned(c.message), true) << c.message << "\n" << cap.All();
    EXPECT_EQ(cap.Total(), 1) << cap.All();
    EXPECT_TRUE(w.IsWide());
    EXPECT_EQ(Units(w), u"hi 1") << c.message;
  }
  ReportCapture cap;
  qstring n("abc");
  // The reverse case: an 8-bit string refuses a 16-bit prefix, this time through qerr.
  EXPECT_FALSE(n.BeginsWith(text));
  EXPECT_TRUE(cap.Erred("qstring:BeginsWith() NYI for ASCII"));
}

TEST(QString, AsciiToWideKeepsHighBytesAndRoundTrips) {
  ReportCapture cap;
  qstring s("a\xE9\x80\xFF");
  s.ASCII2UC();
  ASSERT_TRUE(s.IsWide());
  // Bytes from 0x80 up must widen without their sign: 0xFF becomes 0x00FF, not 0xFFFF.
  EXPECT_EQ(Units(s), std::u16string({u'a', char16_t(0xE9), char16_t(0x80), char16_t(0xFF)}));
  s.ASCII2UC();
  EXPECT_TRUE(cap.Reported("qstring::ASCII2UC(); string is already unicode"));
  s.ToASCII();
  EXPECT_FALSE(s.IsWide());
  EXPECT_STREQ(s.cstr(), "a\xE9\x80\xFF");
  qstring big;
  const uint16_t t[] = {'o', 'k', 0x1234, 0};
  big = t;
  big.ToASCII();
  // A unit that does not fit in a byte, here 0x1234, becomes '?', so going back to 8 bits can lose
  // text.
  EXPECT_STREQ(big.cstr(), "ok?");
}

TEST(QString, HexConversions) {
  qstring s("0041263a004");
  // Four hex digits make one unit: "0041" is 'A', "263a" is 0x263A, and "004" is too short.
  s.Q2UC();  // the incomplete last group is dropped
  EXPECT_EQ(Units(s), std::u16string({u'A', char16_t(0x263A)}));
  qstring h("414243");
  // Here two digits make one byte: 41, 42 and 43 are 'A', 'B' and 'C'.
  h.FromHex();
  EXPECT_STREQ(h.cstr(), "ABC");
}

TEST(QString, ComparisonExactAndCaseInsensitive) {
  // Between two qstrings the ordering operators ignore case, but == and != do not. So "abc" is
  // both <= and >= "ABC" without being equal to it; do not derive equality from the ordering.
  qstring abc("ABC"), abd("abd"), lower("abc"), ab("ab"), empty;
  EXPECT_TRUE(abc < abd);
  EXPECT_TRUE(lower <= abc);
  EXPECT_TRUE(lower >= abc);
  EXPECT_FALSE(lower < abc);
  EXPECT_TRUE(ab < lower);
  EXPECT_TRUE(empty < qstring("a"));
  EXPECT_FALSE(qstring("a") < empty);
  EXPECT_TRUE(qstring("b") > qstring("A"));
  EXPECT_TRUE(abc == "ABC");
  EXPECT_FALSE(abc == "abc");
  // A null C text counts as empty in a comparison.
  EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
  EXPECT_TRUE(abc != "abc");
  EXPECT_TRUE(abc == qstring("ABC"));
  EXPECT_TRUE(abc != lower);
  // Version checks: case-sensitive byte order.
  EXPECT_TRUE(qstring("049f") >= "049f");
  EXPECT_TRUE(qstring("050") >= "049f");
  // "049" is a prefix of "049f", and the shorter text is the smaller one.
  EXPECT_FALSE(qstring("049") >= "049f");
  EXPECT_TRUE(qstring("\xE9") >= "z");  // bytes compare unsigned
}

TEST(QString, SearchAndTests) {
  qstring s("a/b.c/d.ini");
  EXPECT_EQ(s.FindChar('/'), 1);
  // The terminator is not part of the searched text.
  EXPECT_EQ(s.FindChar(0), -1);
  EXPECT_EQ(s.FindLastChar('/'), 5);
  EXPECT_EQ(s.Find("d."), 6);
  // An empty pattern is not found by Find() or Contains(), yet BeginsWith("") is true; a null
  // prefix is refused.
  EXPECT_EQ(s.Find(""), -1);
  EXPECT_EQ(qstring().Find("a"), -1);
  EXPECT_TRUE(s.Contains(".ini"));
  EXPECT_FALSE(s.Contains(""));
  EXPECT_FALSE(s.ContainsUppercase());
  EXPECT_TRUE(qstring("aB").ContainsUppercase());
  EXPECT_EQ(s.Count('.'), 2);
  EXPECT_TRUE(s.BeginsWith("a/"));
  EXPECT_TRUE(s.BeginsWith(""));
  EXPECT_FALSE(s.BeginsWith(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(qstring().BeginsWith("a"));
  EXPECT_TRUE(s.EndsAt(".ini"));
  // The suffix has 17 characters and the text 11, so the comparison must not start before the
  // text.
  EXPECT_FALSE(s.EndsAt("x.ini.ini.ini.ini"));
  EXPECT_TRUE(qstring("0123").IsNumber());
  EXPECT_FALSE(qstring("").IsNumber());
  EXPECT_FALSE(qstring("1a").IsNumber());
}

// A digit must come before the point but none need follow it: "5." passes, ".5" does not. One
// point is allowed, a minus just in front, and no exponent.
TEST(QString, IsFloatTable) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {{"5.", true},     {"-1.5", true}, {"12", true}, {".5", false},  {"-.5", false},
               {"1.2.3", false}, {"-", false},   {"", false},  {"1-2", false}, {"1e5", false}};
  for (const Case& c : cases) EXPECT_EQ(qstring(c.text).IsFloat(), c.want) << c.text;
}

TEST(QString, PathCutting) {
  qstring p("data/tracks/a.ini");
  qstring f(p), e(p);
  EXPECT_TRUE(p.CutPath());
  EXPECT_STREQ(p.cstr(), "a.ini");
  // CutFile() drops the last separator along with the name, so no slash stays at the end.
  EXPECT_TRUE(f.CutFile());
  EXPECT_STREQ(f.cstr(), "data/tracks");
  EXPECT_TRUE(e.CutExtension());
  EXPECT_STREQ(e.cstr(), "data/tracks/a");
  qstring b("data\\cars\\x.ini");
  EXPECT_TRUE(b.CutPath());
  EXPECT_STREQ(b.cstr(), "x.ini");
  // The cut is made at the last dot, even one in a directory name, so a path whose file has no
  // extension loses more than its file name.
  qstring odd("old.data/model");
  EXPECT_TRUE(odd.CutExtension());
  EXPECT_STREQ(odd.cstr(), "old");
  qstring plain("name");
  // With nothing to cut, each of the three returns false and leaves the text alone.
  EXPECT_FALSE(plain.CutPath());
  EXPECT_FALSE(plain.CutFile());
  EXPECT_FALSE(plain.CutExtension());
  EXPECT_STREQ(plain.cstr(), "name");
}

TEST(QString, EditingInPlace) {
  qstring s("  ab c  \r\n");
  // Takes off the carriage return as well as the line feed, but stops at the blanks before them.
  s.CutTrailingLF();
  EXPECT_STREQ(s.cstr(), "  ab c  ");
  s.CutLeadingSpaces();
  s.CutTrailingSpaces();
  EXPECT_STREQ(s.cstr(), "ab c");
  // The result is the length before the cut: "ab c" gives 4 and leaves "b c", which then gives 3.
  EXPECT_EQ(s.CutFirstChar(), 4);
  EXPECT_EQ(s.CutLastChar(), 3);
  EXPECT_STREQ(s.cstr(), "b ");
  s = "abcd";
  s.CutChar(1);
  // An index beyond the text changes nothing.
  s.CutChar(9);
  EXPECT_STREQ(s.cstr(), "acd");
  s.Reverse();
  EXPECT_STREQ(s.cstr(), "dca");
  s = "a\\b\\c&d";
  s.CutBackslashes();
  s.DoubleAmpersands();
  EXPECT_STREQ(s.cstr(), "abc&&d");
  s = "\x91quoted\x92";
  s.StraightenQuotes();
  EXPECT_STREQ(s.cstr(), "'quoted'");
  s = "a.b.c";
  s.ReplaceAll('.', '/');
  EXPECT_STREQ(s.cstr(), "a/b/c");
}

// The underscore may stand without digits, as in "box_", but something must remain in front of it,
// so "_12" is refused. Just the last group goes: "a_b_3" becomes "a_b".
TEST(QString, CutUnderscoredNumberTable) {
  struct Case {
    const char* in;
    bool ok;
    const char* out;
  } cases[] = {{"box_12", true, "box"},   {"box_", true, "box"},  {"_12", false, "_12"},
               {"box12", false, "box12"}, {"a_b_3", true, "a_b"}, {"", false, ""}};
  for (const Case& c : cases) {
    qstring s(c.in);
    EXPECT_EQ(s.CutUnderscoredNumber(), c.ok) << c.in;
    EXPECT_STREQ(s.cstr(), c.out);
  }
}

TEST(QString, CaseAndIdentifiers) {
  qstring s("MiXeD \xC0\xE9");
  s.ToLower();
  EXPECT_STREQ(s.cstr(), "mixed \xC0\xE9");  // C locale: only A..Z
  // Going up covers accented letters and going down does not, so ToLower() does not undo ToUpper()
  // for 0xC9.
  s.ToUpper();
  EXPECT_STREQ(s.cstr(), "MIXED \xC0\xC9");  // Latin-1 table
  qstring c("hello big WORLD");
  c.Capitalize();
  EXPECT_STREQ(c.cstr(), "Hello Big World");
  qstring f("hello big WORLD");
  // With true just the first word gets a capital; in both forms the other letters are lowered.
  f.Capitalize(true);
  EXPECT_STREQ(f.cstr(), "Hello big world");
  // The accent is folded and the letters raised, the blank becomes an underscore, and '-' and '!'
  // are dropped.
  qstring id("Caf\xE9 au-lait 2!");
  id.MakeID();
  EXPECT_STREQ(id.cstr(), "CAFE_AULAIT_2");
  qstring none("!!");
  // When no usable character is left the result is "_", not an empty identifier.
  none.MakeID();
  EXPECT_STREQ(none.cstr(), "_");
}

TEST(QString, ReplaceAndReplaceAll) {
  qstring s("aXbXc");
  // False means the text did not change, whether the search failed or both texts are the same.
  EXPECT_FALSE(s.Replace("X", "X"));
  EXPECT_FALSE(s.Replace("Q", "Z"));
  // Replaces the first match and leaves the second X in place.
  EXPECT_TRUE(s.Replace("X", ""));
  EXPECT_STREQ(s.cstr(), "abXc");
  s.ReplaceAll("X", "--");
  EXPECT_STREQ(s.cstr(), "ab--c");
  // A replacement that holds the searched text must not repeat for ever.
  qstring g("a.b");
  g.ReplaceAll(".", "..");
  EXPECT_STREQ(g.cstr(), "a..b");
  qstring e;
  EXPECT_FALSE(e.Replace("a", "b"));
}

TEST(QString, SubstringsAndLines) {
  qstring s("abcdef");
  // The second argument is the last index, included, not a count: (1, 3) gives "bcd", where the
  // range constructor gives "bc". Reversed bounds give an empty string here, and -1 means up to
  // the end.
  EXPECT_STREQ(s.GetSubstring(1, 3).cstr(), "bcd");
  EXPECT_STREQ(s.GetSubstring(4, -1).cstr(), "ef");
  EXPECT_STREQ(s.GetSubstring(3, 1).cstr(), "");
  EXPECT_STREQ(s.GetSubstring(-3, 1).cstr(), "ab");
  EXPECT_STREQ(s.GetSubstring(2, 100).cstr(), "cdef");
  EXPECT_STREQ(qstring().GetSubstring(0, 3).cstr(), "");
  qstring t("one\r\ntwo\nrest");
  // Each call removes the line it returns, ending included. Text without a line end is not handed
  // out: the third call returns nothing and "rest" stays in t.
  EXPECT_STREQ(t.GetLine().cstr(), "one\r\n");
  EXPECT_STREQ(t.GetLine().cstr(), "two\n");
  EXPECT_STREQ(t.GetLine().cstr(), "");
  EXPECT_STREQ(t.cstr(), "rest");
}

TEST(QString, UrlFormsAndEscapes) {
  const int before = QMemoryLiveCount();
  qstring s("a b&c/\xE9");
  char* enc = s.GetURLEncoded();
  EXPECT_STREQ(enc, "a+b%26c%2F%E9");
  EXPECT_EQ(QMemoryLiveCount(), before + 1);  // a counted buffer for the caller
  qfree(enc);
  EXPECT_EQ(QMemoryLiveCount(), before);
  s.URLEncode();
  EXPECT_STREQ(s.cstr(), "a+b%26c%2F%E9");
  s.URLDecode();
  EXPECT_STREQ(s.cstr(), "a b&c/\xE9");
  qstring d("%4a%zz%4");  // a non-hex digit counts as 0; a short tail is safe
  d.URLDecode();
  // "%4a" is 0x4A, the letter J. "%zz" decodes to a zero byte, which ends the C text, so only the
  // first character is compared.
  EXPECT_EQ(std::string(d.cstr()).substr(0, 1), "J");
  qstring q("it's a\\b");
  // A backslash goes before the quote and before the backslash; this buffer too belongs to the
  // caller.
  char* esc = q.GetEscaped();
  EXPECT_STREQ(esc, "it\\'s a\\\\b");
  qfree(esc);
}

TEST(QString, ConvertenvReplacesVariables) {
  ::setenv("QSTRING_TEST_VAR", "value", 1);
  ::unsetenv("QSTRING_TEST_MISSING");
  // An unset variable is replaced by nothing, and a % without a partner drops the rest of the
  // text, so "%open" disappears.
  qstring s("<%QSTRING_TEST_VAR%|%QSTRING_TEST_MISSING%|%open");
  s.Convertenv();
  EXPECT_STREQ(s.cstr(), "<value||");
}

TEST(QString, FileRoundTrip) {
  testkit::TempDir dir;
  ReportCapture cap;
  qstring s("line1\nline2\n");
  ASSERT_TRUE(s.ToFile(dir.file("a.txt").c_str()));
  qstring r;
  ASSERT_TRUE(r.FromFile(dir.file("a.txt").c_str()));
  EXPECT_STREQ(r.cstr(), "line1\nline2\n");
  // A failed read empties the string; its earlier contents are not kept.
  EXPECT_FALSE(r.FromFile(dir.file("missing.txt").c_str()));
  EXPECT_STREQ(r.cstr(), "");
  EXPECT_TRUE(cap.Reported("file not found"));
  // Missing directories are not created; the write fails with a report.
  EXPECT_FALSE(s.ToFile(dir.file("no/such/dir/x.txt").c_str()));
  EXPECT_TRUE(cap.Reported("can't open file for writing"));
}
