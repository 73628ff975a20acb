// The viewer's error dialogs: never inside each other, never the same text
// twice within one action of the user, one dialog for a batch of reports.
#include "errorgate.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> g_shown;
ErrorGate* g_gate = nullptr;
// What a report from inside the open dialog (its loop paints) says.
const char* g_inside = nullptr;

void Show(const char* text) {
  g_shown.emplace_back(text);
  if (g_inside) g_gate->Report(g_inside);
}

class ErrorGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_shown.clear();
    g_inside = nullptr;
    g_gate = &gate;
  }
  ErrorGate gate{Show};
};

TEST_F(ErrorGateTest, AReportWhileADialogIsOpenOpensNoOther) {
  g_inside = "** Error: from painting\n";
  EXPECT_TRUE(gate.Report("** Error: first\n"));
  EXPECT_FALSE(gate.IsShowing());
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0], "** Error: first\n");
  // The same report from every frame: shown once.
  g_inside = nullptr;
  EXPECT_TRUE(gate.Report("** Error: every frame\n"));
  for (int i = 0; i < 5; i++) EXPECT_FALSE(gate.Report("** Error: every frame\n"));
  EXPECT_TRUE(gate.Report("** Error: another\n"));
  EXPECT_EQ(g_shown.size(), 3u);
}

TEST_F(ErrorGateTest, ABatchShowsOneDialogWithTheFirstLinesAndACount) {
  gate.BeginBatch();
  gate.BeginBatch();  // nested: only the outermost end shows
  for (int i = 0; i < 1200; i++)
    EXPECT_TRUE(gate.Report("** Error: PTirFile:Load(); too many properties - skipping\n"));
  gate.EndBatch();
  EXPECT_TRUE(g_shown.empty());
  gate.EndBatch();
  ASSERT_EQ(g_shown.size(), 1u);
  // One line for the repeated text, the repeats counted.
  EXPECT_EQ(g_shown[0],
            "** Error: PTirFile:Load(); too many properties - skipping\n... and 1199 more (see QLOG.txt)\n");
  // Different texts: the first BATCH_LINES of them.
  gate.BeginBatch();
  for (int i = 0; i < 20; i++) gate.Report(("e" + std::to_string(i)).c_str());
  gate.EndBatch();
  std::string expect;
  for (int i = 0; i < ErrorGate::BATCH_LINES; i++) expect += "e" + std::to_string(i) + "\n";
  expect += "... and 12 more (see QLOG.txt)\n";
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[1], expect);
  g_shown.erase(g_shown.begin() + 1);
  // An empty batch shows nothing; unbalanced ends are harmless.
  gate.BeginBatch();
  gate.EndBatch();
  gate.EndBatch();
  EXPECT_EQ(g_shown.size(), 1u);
  // Texts without a line end are put on lines of their own; a text said
  // again in the batch is shown once.
  gate.BeginBatch();
  gate.Report("a");
  gate.Report("b");
  gate.Report("a");
  gate.EndBatch();
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[1], "a\nb\n... and 1 more (see QLOG.txt)\n");
}

TEST_F(ErrorGateTest, ANewActionOrBatchShowsAKnownTextAgain) {
  EXPECT_TRUE(gate.Report("** Error: can't write\n"));
  EXPECT_FALSE(gate.Report("** Error: can't write\n"));
  gate.NewAction();
  EXPECT_TRUE(gate.Report("** Error: can't write\n"));
  // The same damaged car opened twice: its batch dialog both times.
  for (int load = 0; load < 2; load++) {
    gate.BeginBatch();
    gate.Report("** Error: damaged car\n");
    gate.BeginBatch();  // a nested batch is no new action
    gate.EndBatch();
    gate.EndBatch();
  }
  ASSERT_EQ(g_shown.size(), 4u);
  EXPECT_EQ(g_shown[2], "** Error: damaged car\n");
  EXPECT_EQ(g_shown[3], "** Error: damaged car\n");
}

TEST_F(ErrorGateTest, OnlyTheLatestTextsAreRemembered) {
  for (int i = 0; i <= ErrorGate::REMEMBERED; i++)
    EXPECT_TRUE(gate.Report(("e" + std::to_string(i)).c_str()));
  // "e0" was forgotten, "e1" not.
  EXPECT_TRUE(gate.Report("e0"));
  EXPECT_FALSE(gate.Report(("e" + std::to_string(ErrorGate::REMEMBERED)).c_str()));
}

TEST_F(ErrorGateTest, ResetForgetsWhatWasShownAndGathered) {
  EXPECT_TRUE(gate.Report("once"));
  EXPECT_FALSE(gate.Report("once"));
  gate.BeginBatch();
  gate.Report("gathered");
  gate.Reset();
  EXPECT_TRUE(gate.Report("once"));  // shown again, not gathered
  gate.EndBatch();                   // the batch is gone: nothing more
  EXPECT_EQ(g_shown, (std::vector<std::string>{"once", "once"}));
}

}  // namespace
