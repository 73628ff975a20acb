// QLanguage string tables in their three file forms, lookups and fallback.
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qstring.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives the UTF-16 little-endian bytes of s, low byte first whatever the machine's own order:
// U+20AC becomes AC 20. It adds no byte-order mark and no closing zero, so a caller that wants the
// mark puts it in front.
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Copies the units up to the closing zero into a string, so that EXPECT_EQ compares texts and not
// addresses. Null gives an empty string, which turns a missing text into a failed comparison, not
// a crash.
std::u16string Wide(const uint16_t* w) {
  std::u16string s;
  while (w && *w) s += static_cast<char16_t>(*w++);
  return s;
}

}  // namespace

// The 8-bit key-and-text form: '#' comments, the first '=' splits, nothing
// is trimmed, lines without '=' are ignored, the last line needs no end.
TEST(QLanguage_KeyText, EightBitPairs) {
  testkit::TempDir dir(true);
  // Three of the six lines are pairs. The '#' line has an '=' as well, so it shows that the
  // comment rule comes before the split.
  testkit::WriteFile("texts_en.txt", "misc.ok=OK\r\n# note=skipped\n a=b=c\nno pair here\n\nlast=end");
  QLanguage t("texts_en.txt", QLanguage::FORM_KEYTEXT);
  ASSERT_EQ(t.GetCount(), 3);
  EXPECT_STREQ(t.GetKey(0).cstr(), "misc.ok") << "a file starting with a key keeps it whole";
  EXPECT_STREQ(t.GetString("misc.ok"), "OK");
  EXPECT_STREQ(t.GetString(" a"), "b=c");
  EXPECT_STREQ(t.GetString("last"), "end");
  // A missing key comes back between question marks when no default is given, which proves that
  // the comment line was not stored under its name.
  EXPECT_STREQ(t.GetString("# note"), "?# note?");
  EXPECT_STREQ(t.GetString("MISC.OK"), "?MISC.OK?") << "keys are compared exactly";
  EXPECT_STREQ(t.GetString("absent", "dflt"), "dflt");
  // The index counts stored pairs, not lines of the file: last is on the sixth line but is pair 2.
  EXPECT_STREQ(t.GetString(2), "end");
}

TEST(QLanguage_KeyText, Utf16PairsAreWide) {
  testkit::TempDir dir(true);
  // The file starts with the UTF-16 little-endian byte-order mark. The plain.txt below has none,
  // and its text is held as 8-bit.
  testkit::WriteFile("texts_de.txt", std::string("\xFF\xFE", 2) +
                                         Utf16(u"ok=Gut\r\n#=x\r\nstra\u00DFe=\u20AC 5\r\nnopair\r\nlast=z"));
  QLanguage t("texts_de.txt", QLanguage::FORM_KEYTEXT);
  ASSERT_EQ(t.GetCount(), 3) << "'#=x' is a comment, not a pair";
  EXPECT_EQ(Wide(t.GetStringUC("ok")), u"Gut");
  EXPECT_EQ(Wide(t.GetStringUC("last")), u"z");
  // The 8-bit getter does not convert a wide text but returns this fixed marker. The wide getter
  // does the same for an 8-bit text at the end of this test.
  EXPECT_STREQ(t.GetString("ok"), "<unicodestr-nyi>");
  EXPECT_TRUE(t.GetKey(1).IsWide());
  EXPECT_EQ(Wide(t.GetKey(1).wstr()), u"stra\u00DFe");
  EXPECT_EQ(Wide(t.GetStringUC("missing")), u"QLang:GetStrUC[missing]");
  // Wide texts are passed as uint16_t units, so the default is spelled out as an array with its
  // own closing zero.
  const uint16_t def[] = {'d', 0};
  EXPECT_EQ(Wide(t.GetStringUC("missing", def)), u"d");

  EXPECT_EQ(t.GetForm(), QLanguage::FORM_KEYTEXT);
  testkit::WriteFile("plain.txt", "k=v\n");
  QLanguage p("plain.txt", QLanguage::FORM_KEYTEXT);
  EXPECT_EQ(Wide(p.GetStringUC("k")), u"ucstr if ascii NYI");
}

// The ini-like form: one level of named groups in braces.
TEST(QLanguage_Ini, GroupsPrefixTheirKeys) {
  testkit::TempDir dir(true);
  testkit::WriteFile("locale.ini",
                     "; comment\n"
                     "   ; indented comment\n"
                     "title\n"
                     "{\n"
                     "main=Go\n"
                     "  sub =x y\n"
                     "\n"
                     "after=blank\n"
                     "}\n"
                     "x=1\r\n");
  // The name on the line before the brace is joined to the keys inside with a dot, so main is
  // stored as title.main. After the closing brace keys stand alone again, as x does. Blanks before
  // a key are dropped here, while the key-and-text form keeps them.
  QLanguage t("locale.ini", QLanguage::FORM_INI);
  ASSERT_EQ(t.GetCount(), 4);
  EXPECT_STREQ(t.GetString("title.after"), "blank") << "a blank line does not end or rename the group";
  EXPECT_STREQ(t.GetString("title.main"), "Go");
  EXPECT_STREQ(t.GetString("title.sub "), "x y") << "blanks before '=' stay in the key";
  EXPECT_STREQ(t.GetString("x"), "1");
}

TEST(QLanguage_Lines, EveryLineIsATextByIndex) {
  testkit::TempDir dir(true);
  testkit::WriteFile("lines.txt", "first\r\nsecond\n\nfourth");
  QLanguage t("lines.txt", QLanguage::FORM_LINES);
  // The empty third line counts too, so the index of a text is its line number less one.
  ASSERT_EQ(t.GetCount(), 4);
  EXPECT_STREQ(t.GetString(0), "first");
  EXPECT_STREQ(t.GetString(1), "second");
  EXPECT_STREQ(t.GetString(2), "");
  EXPECT_STREQ(t.GetString(3), "fourth");
  // Created before the bad indexes are used, so that it is there to catch their reports.
  ReportCapture reports;
  EXPECT_STREQ(t.GetString(-1), "???");
  EXPECT_STREQ(t.GetString(4), "???");
  EXPECT_EQ(reports.Count("QLanguage::GetString(-1) out of range"), 1);
}

TEST(QLanguage_Fallback, MissingKeysAskTheFallbackWithoutDefault) {
  testkit::TempDir dir(true);
  testkit::WriteFile("en.txt", "a=A\nb=B\n");
  testkit::WriteFile("fr.txt", "a=Ah\n");
  QLanguage en("en.txt", QLanguage::FORM_KEYTEXT);
  QLanguage fr("fr.txt", QLanguage::FORM_KEYTEXT);
  // The fallback is handed over by address. Since en is declared before fr, it is destroyed after
  // it and the pointer stays good for as long as fr lives.
  fr.SetFallback(&en);
  EXPECT_STREQ(fr.GetString("a"), "Ah");
  EXPECT_STREQ(fr.GetString("b"), "B");
  // Neither table has c, so the answer is the one en gives for a missing key, and the caller's
  // default is dropped. Without a fallback the default would be returned, as the 8-bit pairs test
  // shows.
  EXPECT_STREQ(fr.GetString("c", "given default"), "?c?") << "the fallback is asked with no default";
}

TEST(QLanguage_Open, FailuresAndLimits) {
  testkit::TempDir dir(true);
  QLanguage missing("nothere.txt", QLanguage::FORM_KEYTEXT);
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(missing.GetCount(), 0);

  ReportCapture reports;
  testkit::WriteFile("t.txt", "k=v\n");
  // No call to Open follows, so the report must come from the constructor, which reads the file
  // itself.
  QLanguage bad("t.txt", 7);
  EXPECT_EQ(reports.Count("QLanguage:Open(); bad type (7)"), 1);
  // No locale.ini is written in this test. The table takes only the file name from the QInfo,
  // reports that and stays empty.
  QInfo tree("locale.ini", 4);
  QLanguage from_tree(tree);
  EXPECT_EQ(reports.Count("QInfo &info NYI"), 1);
  EXPECT_STREQ(from_tree.GetFileName().cstr(), "locale.ini");
  EXPECT_EQ(from_tree.GetCount(), 0);

  // 1,002 pairs: the last two each replace the 1,000th.
  std::string many;
  for (int i = 0; i < 1002; ++i) many += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  testkit::WriteFile("many.txt", many);
  QLanguage t("many.txt", QLanguage::FORM_KEYTEXT);
  EXPECT_EQ(t.GetCount(), QLanguage::MAX_STRINGS);
  EXPECT_EQ(reports.Count("QLanguage:Open(); too many strings in 'many.txt'"), 2);
  EXPECT_STREQ(t.GetString(998), "998");
  // Pairs 1000 and 1001 go into slot 999 one after the other, each with a report. The slot ends up
  // with the key k1001 and the text 1001, so k999 can no longer be found.
  EXPECT_STREQ(t.GetString(999), "1001");
  EXPECT_STREQ(t.GetString("k999"), "?k999?");

  // Emptied and read again from an open file.
  testkit::WriteFile("again.txt", "z=Z\n");
  QFile f("again.txt");
  // Read replaces the table and does not add to it: the 1,000 pairs from before are gone and one
  // is left.
  ASSERT_TRUE(t.Read(f));
  EXPECT_EQ(t.GetCount(), 1);
  EXPECT_STREQ(t.GetString("z"), "Z");
  t.Reset();
  EXPECT_EQ(t.GetCount(), 0);
}
