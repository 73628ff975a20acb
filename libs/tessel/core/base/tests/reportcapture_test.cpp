// The tests' report capture (testkit): captures nest, each collects the
// reports of its own lifetime, and the hooks from before come back.
#include <gtest/gtest.h>
#include <tessel/qdebug.h>
#include <testkit/reportcapture.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_seen;
void Seen(const char* text) {
  g_seen.push_back(text ? text : "");
}

// The test's own hooks stand in for whatever a program had installed.
class ReportCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    err = qerr_sethook(Seen);
    warn = qwarn_sethook(Seen);
  }
  void TearDown() override {
    qerr_sethook(err);
    qwarn_sethook(warn);
  }
  QReportHook err = nullptr, warn = nullptr;
};

}  // namespace

TEST_F(ReportCaptureTest, NestedCapturesEachKeepTheirOwnAndGiveTheHooksBack) {
  {
    ReportCapture outer;
    qwarn("before");
    {
      ReportCapture inner;
      EXPECT_TRUE(outer.Warned("before"));  // the inner capture clears nothing of the outer's
      EXPECT_EQ(inner.Total(), 0);
      qerr("during");
      EXPECT_TRUE(inner.Erred("during"));
      inner.Clear();
      EXPECT_TRUE(outer.Erred("during"));
    }
    qwarn("after");
    EXPECT_TRUE(outer.Warned("before"));
    EXPECT_TRUE(outer.Warned("after"));
    EXPECT_EQ(outer.Total(), 3);
  }
  // Neither capture's hooks stay behind.
  qwarn("outside");
  qerr("outside too");
  EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(ReportCaptureTest, AnOuterCaptureDyingFirstStillLeavesTheHooksAsTheyWere) {
  auto* outer = new ReportCapture;
  auto* inner = new ReportCapture;
  delete outer;
  qwarn("to the inner one");
  EXPECT_TRUE(inner->Warned("to the inner one"));
  delete inner;
  qwarn("outside");
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_NE(g_seen[0].find("outside"), std::string::npos);
}
