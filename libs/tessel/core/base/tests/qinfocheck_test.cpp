#include <gtest/gtest.h>

#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string problem;
    EXPECT_EQ(QInfoCheckText(c.text.data(), c.text.size(), &problem), c.whole);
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
  EXPECT_EQ(problem, "can't be opened");
  EXPECT_FALSE(QInfoCheckFile(nullptr, nullptr));
}
