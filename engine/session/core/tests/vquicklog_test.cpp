// Quick logs: one file per name under data/dump, values read back, the
// twenty-slot limit, reuse of a name, and names that would leave the folder
// or share a file.
#include <engine/session/vquicklog.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {
class VQuickLogTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  void SetUp() override { std::filesystem::create_directories("data/dump"); }
};
}  // namespace

TEST_F(VQuickLogTest, ValuesGoToTheNamesFileAndReadBack) {
  ReportCapture rc;
  {
    VQuickLog ql;
    ql.AddFloat("speed", 1.5f);
    ql.AddFloat("rpm", 7000);
    ql.AddFloat("speed", -2);
    EXPECT_EQ(ql.Find("speed"), 0);
    EXPECT_EQ(ql.Find("rpm"), 1);
    EXPECT_EQ(ql.Find("none"), -1);
    ql.AddFloat(0);  // the numbered form only reports
  }
  EXPECT_EQ(testkit::ReadFile("data/dump/ql_speed.log"), "1.500000\n-2.000000\n");
  EXPECT_EQ(testkit::ReadFile("data/dump/ql_rpm.log"), "7000.000000\n");
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  bool nyi = false;
  for (const std::string& d : rc.Debug())
    nyi = nyi || d.find("VQuickLog:addFloat(int h) nyi") != std::string::npos;
  EXPECT_TRUE(nyi);
}

TEST_F(VQuickLogTest, TheTwentyFirstNameIsRefusedAndNamesAreReused) {
  VQuickLog ql;
  for (int i = 0; i < VQuickLog::MAX_LOGS; i++) EXPECT_EQ(ql.Create(("v" + std::to_string(i)).c_str()), i);
  ReportCapture rc;
  EXPECT_EQ(ql.Create("v20"), -1);
  EXPECT_TRUE(rc.Warned("VQuickLog:Create(v20); out of log files"));
  ql.AddFloat("v20", 1);
  EXPECT_FALSE(std::filesystem::exists("data/dump/ql_v20.log"));
  ql.AddFloat("v3", 3);  // an existing name keeps its file
  ql.CloseAll();
  EXPECT_EQ(testkit::ReadFile("data/dump/ql_v3.log"), "3.000000\n");
  EXPECT_EQ(ql.Create("again"), 0);  // closed slots are free again
}

TEST_F(VQuickLogTest, RefusesNamesThatAreNotPlainOrTooLong) {
  VQuickLog ql;
  ReportCapture rc;
  const std::string longName(VQuickLog::MAX_NAME + 1, 'a');
  for (const std::string& bad : {std::string("../escape"), std::string("a/b"), std::string(""), longName}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ql.Create(bad.c_str()), -1);
  }
  // A long name never takes a slot: repeated calls do not truncate a file.
  ql.AddFloat(longName.c_str(), 1);
  ql.AddFloat(longName.c_str(), 2);
  EXPECT_EQ(ql.Create("ok"), 0);
  EXPECT_FALSE(std::filesystem::exists("data/escape.log"));
  EXPECT_EQ(rc.Count("the name must be a plain name of at most 40 characters"), 6);
  const std::string fortyName(VQuickLog::MAX_NAME, 'b');
  EXPECT_EQ(ql.Create(fortyName.c_str()), 1);
  EXPECT_EQ(ql.Find(fortyName.c_str()), 1);
}

TEST_F(VQuickLogTest, AFileThatCannotBeMadeIsReported) {
  std::filesystem::remove_all("data/dump");
  VQuickLog ql;
  ReportCapture rc;
  EXPECT_EQ(ql.Create("x"), -1);
  EXPECT_TRUE(rc.Warned("VQuickLog:Create(x); can't make file (data/dump/ql_x.log)"));
}
