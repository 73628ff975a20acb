// QXml: the small XML reader, dotted paths, and the one-line writer.
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qxml.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The length goes in separately and leaves out the terminating zero, so the parser works from the
// size alone.
bool Parse(QXml& x, const std::string& text) {
  return x.ParseMemory(text.data(), static_cast<int>(text.size()));
}

// With a null buffer and size 0 the writer allocates the text itself, and the caller must release
// it with qfree. The text is copied into s before that release. A null result becomes an empty
// string, so a comparison fails instead of crashing.
std::string Written(QXml& x) {
  char* buf = x.WriteToBuffer(nullptr, 0);
  std::string s = buf ? buf : "";
  qfree(buf);
  return s;
}

}  // namespace

TEST(QXml_Parse, StatsAnswerBuildsTheTree) {
  QXml x;
  ASSERT_TRUE(Parse(x,
                    "<?xml version=\"1.0\"?><stats><best time=\"10\"/><name>abc</name>"
                    "<car id='7'>a</car><car id=\"8\" x=\"y\">b</car></stats>"));
  QXmlNode* root = x.GetRoot();
  // The root is a container above the document element, and the <?xml ...?> declaration adds no
  // child to it.
  ASSERT_EQ(root->GetChildCount(), 1);
  QXmlNode* stats = root->GetChild(0);
  EXPECT_STREQ(stats->GetName().cstr(), "stats");
  ASSERT_EQ(stats->GetChildCount(), 4);
  EXPECT_STREQ(stats->GetChild(0)->GetName().cstr(), "best");
  EXPECT_EQ(stats->GetChild(0)->GetChildCount(), 0);
  EXPECT_STREQ(x.GetValue("stats.name"), "abc");
  EXPECT_STREQ(x.GetAttribute("stats.best", "time"), "10");
  EXPECT_EQ(x.GetAttribute("stats.best", "Time"), nullptr) << "attribute names are case-sensitive";
  // Counts the siblings that match the last path part. A missing parent, as in "nothere.car"
  // below, gives 0 just like a missing child.
  EXPECT_EQ(x.CountNodes("stats.car"), 2);
  EXPECT_EQ(x.CountNodes("stats.none"), 0);
  EXPECT_EQ(x.CountNodes("nothere.car"), 0);
  EXPECT_EQ(x.CountNodes("stats"), 1);
  // The index counts from 0 among siblings of the same name, not among all children: car[1] is the
  // fourth child of stats, after best, name and the first car. A path without an index means the
  // first match.
  EXPECT_STREQ(x.GetValue("stats.car[1]"), "b");
  EXPECT_STREQ(x.GetValue("stats.car[0]"), "a");
  EXPECT_STREQ(x.GetValue("stats.car"), "a");
  EXPECT_STREQ(x.GetAttribute("stats.car[1]", "x"), "y");
  // One past the last car gives null; the lookup does not fall back to an earlier one.
  EXPECT_EQ(x.GetValue("stats.car[2]"), nullptr);
  EXPECT_EQ(x.GetValue("Stats.name"), nullptr);
  EXPECT_EQ(x.GetChildCount("stats"), 4);
  EXPECT_EQ(x.GetChildCount("nothere"), 0);
}

// A parent's text ends up as what followed its last child, end tag
// included; it is not written out.
TEST(QXml_Parse, ParentTextAndSelfClosingWithoutBlank) {
  QXml x;
  ASSERT_TRUE(Parse(x, "<a>lead<b>in</b>tail</a>"));
  EXPECT_STREQ(x.GetValue("a.b"), "in");
  EXPECT_STREQ(x.GetValue("a"), "/b>tail");
  EXPECT_EQ(Written(x), "<?xml version=\"1.0\"?><a><b>in</b></a>");

  QXml y;
  ASSERT_TRUE(Parse(y, "<p>one<br/>two</p>"));
  // The <best time="10"/> of the test above does become an element, so the attribute before the
  // slash makes the difference here.
  EXPECT_EQ(y.GetChildCount("p"), 0) << "<br/> is not an element";
}

// Each text completes <a> before the broken tag, so that there is a finished element to look for
// after the failure.
TEST(QXml_Parse, ErrorsStopParsingAndKeepWhatWasBuilt) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"<a><b", "QXml: Error during xml parsing."},
      {"<a><b x=\"1\"", "QXml: No tag end for tag: b."},
      {"<a><b flag>", "QXml: Expected a parameter."},
      {"<a><b x=>", "QXml: Expected parameter value."},
      {"<a><b x=\"open>", "QXml: Could not determine parameter value ending."},
  };
  for (const auto& c : cases) {
    // A fresh capture and a fresh tree for each case keep an earlier case's message or nodes from
    // satisfying a later check.
    ReportCapture reports;
    QXml x;
    EXPECT_FALSE(Parse(x, c.text)) << c.text;
    EXPECT_TRUE(reports.Reported(c.message)) << c.text;
    EXPECT_NE(x.FindNode("a"), nullptr) << c.text << ": the element before the error stays";
  }
}

// No <a> is ever closed in either text, and the second one still parses. The refusal of the first
// therefore comes from its depth alone, not from the missing end tags.
TEST(QXml_Parse, DeepNestingIsRefusedNotOverflowed) {
  ReportCapture reports;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  QXml x;
  EXPECT_FALSE(Parse(x, deep));
  EXPECT_TRUE(reports.Reported("nested deeper"));
  std::string ok;
  // Exactly MAX_DEPTH levels must still be accepted, which pins the limit as inclusive.
  for (int i = 0; i < QXml::MAX_DEPTH; ++i) ok += "<a>";
  QXml y;
  EXPECT_TRUE(Parse(y, ok + "v"));
}

TEST(QXml_Write, CreatedPathsAndEmptyElements) {
  QXml x;
  x.SetValue("a.b.c", "value");
  EXPECT_EQ(Written(x), "<?xml version=\"1.0\"?><a><b><c>value</c></b></a>");

  QXml y;
  y.SetAttribute("req.user", "name", "bob");
  y.SetAttributeInt("req.user", "laps", 12);
  // Setting laps again replaces 12 by 13 in place: the output below has one laps, still behind
  // name.
  y.SetAttributeInt("req.user", "laps", 13);
  y.SetValueInt("req.time", -5);
  EXPECT_EQ(Written(y), "<?xml version=\"1.0\"?><req><user name=\"bob\" laps=\"13\" /><time>-5</time></req>");
  // Indices are not honoured when creating: a new child is appended.
  y.SetValue("req.time[3]", "x");
  // One time existed and one was appended. The index 3 does not cause elements to be created for
  // the places between.
  EXPECT_EQ(y.CountNodes("req.time"), 2);
}

// Values with markup characters are written as entities and read back as
// they were.
TEST(QXml_Write, MarkupInValuesIsEscapedAndReadsBack) {
  QXml x;
  // Unescaped, this value would end <text> early and open a second element under msg. The child
  // count of 1 after reading back shows that it stayed plain text.
  x.SetValue("msg.text", "1 < 2 & \"3\" > 'x'</text><evil>");
  x.SetAttribute("msg", "who", "a\"b' c<d>&");
  const std::string out = Written(x);
  EXPECT_EQ(
      out,
      "<?xml version=\"1.0\"?><msg who=\"a&quot;b&apos; c&lt;d&gt;&amp;\"><text>1 &lt; 2 &amp; &quot;3&quot; "
      "&gt; &apos;x&apos;&lt;/text&gt;&lt;evil&gt;</text></msg>");
  QXml back;
  ASSERT_TRUE(Parse(back, out));
  EXPECT_STREQ(back.GetValue("msg.text"), "1 < 2 & \"3\" > 'x'</text><evil>");
  EXPECT_STREQ(back.GetAttribute("msg", "who"), "a\"b' c<d>&");
  EXPECT_EQ(back.GetChildCount("msg"), 1);

  // An attribute with an empty value must read back as "" and not as null, which stands for a
  // missing one. The attribute b behind it shows that parsing goes on correctly after the empty
  // quotes.
  QXml empty;
  empty.SetAttribute("e", "a", "");
  empty.SetAttribute("e", "b", "2");
  const std::string e = Written(empty);
  EXPECT_EQ(e, "<?xml version=\"1.0\"?><e a=\"\" b=\"2\" />");
  QXml e_back;
  ASSERT_TRUE(Parse(e_back, e));
  EXPECT_STREQ(e_back.GetAttribute("e", "a"), "");
  EXPECT_STREQ(e_back.GetAttribute("e", "b"), "2");
  QXml spaced;
  // Blanks around the equals sign and single quotes are accepted on input, though the writer
  // produces neither.
  ASSERT_TRUE(Parse(spaced, "<s k = 'v' />"));
  EXPECT_STREQ(spaced.GetAttribute("s", "k"), "v");
}

TEST(QXml_Write, FixedBufferTooSmallStopsWithAnError) {
  QXml x;
  x.SetValue("root.item", std::string(100, 'v').c_str());
  char buf[40];
  // With no zero byte in the buffer beforehand, strlen can only stop inside it if the writer
  // placed a terminator.
  std::memset(buf, 'Z', sizeof(buf));
  ReportCapture reports;
  char* out = x.WriteToBuffer(buf, sizeof(buf));
  EXPECT_EQ(out, buf);
  EXPECT_TRUE(reports.Reported("QXmlNode: OutputXml; Buffer not large enough!"));
  EXPECT_LT(std::strlen(buf), sizeof(buf)) << "terminated inside the buffer";
  // The declaration takes 21 characters and the two start tags 6 each, 33 in all. The 100
  // characters of the value do not fit in the rest of the 40 bytes, and none of them is written.
  EXPECT_EQ(std::string(buf), "<?xml version=\"1.0\"?><root><item>");

  // A growable buffer grows in steps of 5,120 bytes.
  QXml big;
  big.SetValue("a", std::string(12000, 'q').c_str());
  // Declaration, <a>, value and </a> make 12,028 bytes. The value alone is longer than two growth
  // steps (10,240), so one piece of text has to grow the buffer by several steps.
  EXPECT_EQ(Written(big).size(), 21u + 3 + 12000 + 4);
}

TEST(QXml_Write, FixedBufferNeedsRoomForTheTerminator) {
  QXml x;
  x.SetValue("root.item", "v");
  const std::string text = Written(x);
  const int n = static_cast<int>(text.size());
  // A buffer of exactly the text's length has no room for its end; one more
  // byte holds all of it. Nothing is written past the size given.
  for (int size : {n, n + 1}) {
    SCOPED_TRACE(size);
    // The extra bytes behind the text stay 'Z' unless the writer runs past the size it was given.
    std::vector<char> buf(size_t(n) + 8, 'Z');
    ReportCapture reports;
    EXPECT_EQ(x.WriteToBuffer(buf.data(), size), buf.data());
    EXPECT_EQ(reports.Reported("QXmlNode: OutputXml; Buffer not large enough!"), size == n);
    // Here n is 48. A size of 48 holds 47 characters and the terminator, so the final '>' is lost;
    // 49 holds everything.
    EXPECT_EQ(std::string(buf.data()), size == n ? text.substr(0, text.size() - 1) : text);
    for (size_t i = size_t(size); i < buf.size(); i++) ASSERT_EQ(buf[i], 'Z') << i;
  }
}

TEST(QXml_LoadFile, ReadsWholeFilesAndSaysWhenMissing) {
  testkit::TempDir dir(true);
  testkit::WriteFile("s.xml", "<r><v>1</v></r>");
  QXml x;
  EXPECT_TRUE(x.LoadFile("s.xml"));
  EXPECT_STREQ(x.GetValue("r.v"), "1");
  // This message goes to standard output, so it is captured there and not with ReportCapture.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(x.LoadFile("missing.xml"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QXml: Error opening file: missing.xml\n");
  // On Linux fopen can open a folder for reading, so a successful open does not yet prove that
  // there is a file to read.
  std::filesystem::create_directory("folder.xml");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(x.LoadFile("folder.xml")) << "a folder is no file";
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QXml: Error opening file: folder.xml\n");
  EXPECT_STREQ(x.GetValue("r.v"), "1") << "the tree is unchanged";
}
