/*
 * Pins down when text of named, bracketed trees counts as whole, and when a value counts as a
 * number. Text goes to QInfoCheckText and files to QInfoCheckFile, with verdict and message both
 * compared; the QInfo reader then gets a marked text to show that it stops where the check does.
 * QInfoReadCheck works by scope instead: load the trees, open a check on them, call the getters,
 * then ask what failed.
 */
#include <gtest/gtest.h>

#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  // Held as std::string, since some texts contain a NUL byte that would end a C string early.
  std::string text;
  bool whole;
  const char* reason;  // part of the problem's text
};

}  // namespace

TEST(QInfoCheck, WholeTreesPassAndBrokenOnesSayWhy) {
  const std::vector<Case> cases = {
      {"empty", "", true, ""},
      {"keys and nested trees", "car\n{\n  mass=970\n  cg\n  {\n    y=0.5\n  }\n}\n", true, ""},
      {"brackets in values and comments", "a=}\n; { not a tree\nb~a\nc\n{\n  d={{\n}\n", true, ""},
      {"byte-order mark and CRLF", "\xEF\xBB\xBFt\r\n{\r\n  k=1\r\n}\r\n", true, ""},
      {"Windows-1252 letters", "name=Caf\xE9\n", true, ""},
      {"cut in half", "car\n{\n  body\n  {\n    mass=9", false, "2 closing bracket(s) missing"},
      {"one '}' too many", "a\n{\n}\n}\n", false, "'}' without its '{' in line 4"},
      {"'{' with no name", "{\n}\n", false, "without a name in line 1"},
      {"random bytes", std::string("x=\x01\x9F\x00q", 6), false, "not a text file (byte 0x01 in line 1)"},
      {"NUL in the second line", std::string("a=1\nb\0=2\n", 9), false, "byte 0x00 in line 2"},
      {"DOS end-of-file mark", "a\n{\n  b=1\n}\n\x1A", true, ""},
      {"two end-of-file marks", "a=1\x1A\x1A", true, ""},
      {"end-of-file byte inside the text", "a=1\x1A\nb=2\n", false, "byte 0x1A in line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    EXPECT_EQ(QInfoCheckText(c.text.data(), c.text.size(), &problem), c.whole);
    // For whole texts the reason is "", which find() locates at 0 in any string, so it is the next
    // line that proves no problem was written.
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    EXPECT_EQ(problem.empty(), c.whole);
  }
}

TEST(QInfoCheck, FilesAreReadWholeAndMissingOnesAreNotWhole) {
  testkit::TempDir dir;
  const std::string whole = dir.file("whole.ini"), cut = dir.file("cut.ini");
  testkit::WriteFile(whole, "a\n{\n  b=1\n}\n");
  testkit::WriteFile(cut, "a\n{\n  b=1\n");
  std::string problem;
  EXPECT_TRUE(QInfoCheckFile(whole.c_str(), &problem)) << problem;
  EXPECT_FALSE(QInfoCheckFile(cut.c_str(), &problem));
  EXPECT_NE(problem.find("brackets don't match"), std::string::npos) << problem;
  EXPECT_FALSE(QInfoCheckFile(dir.file("missing.ini").c_str(), &problem));
  // An exact match, though the string still held the bracket message: the new text replaces the
  // old.
  EXPECT_EQ(problem, "can't be opened");
  // A null path is answered with false, and the problem pointer may be null too.
  EXPECT_FALSE(QInfoCheckFile(nullptr, nullptr));
}

TEST(QInfoCheck, TheReaderStopsAtTheEndOfFileMarkAsTheCheckDoes) {
  const std::string text = "a\n{\n  b=1\n}\n\x1A";
  QInfo info("", QInfo::QUIET);
  info.ReadText(text.data(), text.size());
  EXPECT_EQ(info.GetInt("a.b"), 1);
  // GetChild() is a; a mark read as a key would follow it as a sibling.
  EXPECT_EQ(info.GetRoot()->GetChild()->GetNext(), nullptr) << "no key made of the mark";
  EXPECT_EQ(QInfoTextLength(text.data(), text.size()), text.size() - 1);
}

TEST(QInfoReadCheck, ValuesAreJudgedAsTheirGetterReadsThem) {
  const std::string text =
      "i=$4\nexpr=2*2\nnoted=4 ; four\nword=lots\nvec=0 low 0\nvec3=1 2 3 ; note\nempty=\nbare\n"
      "f=1.5e3\nbool=on\n";
  QInfo info("car.ini", QInfo::QUIET);
  info.ReadText(text.data(), text.size());
  float v3[3];
  int i3[3];
  const struct {
    const char* what;
    // Each row brings its own getter because the verdict depends on it: $4 is fine for GetInt but
    // not a number for GetFloat.
    std::function<void()> read;
    const char* problem;  // "" when the value reads as a number
  } cases[] = {
      {"hexadecimal integer", [&] { EXPECT_EQ(info.GetInt("i"), 4); }, ""},
      {"integer expression", [&] { EXPECT_EQ(info.GetInt("expr"), 4); }, ""},
      {"integer before a comment", [&] { EXPECT_EQ(info.GetInt("noted"), 4); }, ""},
      {"float before a comment", [&] { EXPECT_EQ(info.GetFloat("noted"), 4.0f); }, ""},
      {"float", [&] { EXPECT_EQ(info.GetFloat("f"), 1500.0f); }, ""},
      {"vector before a comment", [&] { info.GetFloats("vec3", 3, v3); }, ""},
      {"empty value", [&] { info.GetFloat("empty", 1); }, ""},
      {"key without a value", [&] { info.GetInt("bare", 1); }, ""},
      {"missing key", [&] { EXPECT_EQ(info.GetFloat("none", 2), 2.0f); }, ""},
      {"hexadecimal as a float", [&] { info.GetFloat("i"); }, "'i' is not a number ('$4')"},
      {"word as a float", [&] { info.GetFloat("word"); }, "'word' is not a number ('lots')"},
      {"word as an integer", [&] { info.GetInt("word"); }, "'word' is not a number ('lots')"},
      {"word as a flag", [&] { info.GetBool("bool"); }, "'bool' is not a number ('on')"},
      {"word in a vector", [&] { info.GetFloats("vec", 3, v3); }, "'vec' is not a number ('0 low 0')"},
      {"word in integers", [&] { info.GetInts("vec", 3, i3); }, "'vec' is not a number ('0 low 0')"},
      {"word in a range", [&] { info.GetIntInRange("word", 0, 9, 1); }, "'word' is not a number ('lots')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row and before the read, so a failure noted in one row can't show up in
    // the next.
    QInfoReadCheck check({&info});
    c.read();
    EXPECT_EQ(check.Failed(), *c.problem != 0);
    EXPECT_EQ(check.Problem(), c.problem);
    if (check.Failed()) {
      EXPECT_EQ(check.File(), "car.ini");
    }
  }
  // Trees that are not watched, and reads after the check has gone, are
  // not noted; a fallback that holds the value is named.
  QInfo other("other.ini", QInfo::QUIET);
  other.ReadText("x=no\n", 5);
  {
    // Only info is watched here, so the word read from other is not noted.
    QInfoReadCheck check({&info});
    other.GetFloat("x");
    EXPECT_FALSE(check.Failed());
  }
  auto* fallback = new QInfo("default.ini", QInfo::QUIET);
  fallback->ReadText("y=none\n", 7);
  other.SetFallback(fallback);
  // y is absent from other, so the read falls through to the fallback; File() then names the tree
  // that holds the bad value, not the one that was asked.
  QInfoReadCheck check({&other, fallback});
  other.GetFloat("y");
  EXPECT_TRUE(check.Failed());
  EXPECT_EQ(check.File(), "default.ini");
}
