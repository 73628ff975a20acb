// Positions mode: grid and pit positions, timelines, pit lines and trigger
// lines declared from the pick line, with prompts answered by the test; the
// results go through the track's special.ini and back.
#include <kerbwright_modes/positionsmode.h>

#include <kerbwright_modes/trackaccess.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <marl/dvector3.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class PositionsModeTest : public ::testing::Test {
 protected:
  PositionsModeTest() : mode(ed) { ed.SetPick(1, 2, 3, 4, 5, 6); }
  // Saves the track and loads the file into a second track.
  std::unique_ptr<VTrack> SaveAndLoad() {
    ed.track->SetDir(dir.path().c_str());
    EXPECT_TRUE(ed.track->SaveSpecial());
    auto loaded = std::make_unique<VTrack>();
    loaded->SetDir(dir.path().c_str());
    EXPECT_TRUE(loaded->LoadSpecial());
    return loaded;
  }
  testkit::TempDir dir;
  FakeEditor ed;
  PositionsMode mode;
};

// Where the line can tell crossings, a move across x = xLine at z = 5
// crosses it and a move across x = 0 does not (the line runs along z from 0
// to 10 at y = 0).
template <class L>
void ExpectCrossingsAt(const L& line, float xLine) {
  if constexpr (requires(const L& l, const DVector3& v) { l.IsCrossed(v, v); }) {
    EXPECT_TRUE(line.IsCrossed(DVector3(xLine - 1, 0, 5), DVector3(xLine + 1, 0, 5)));
    EXPECT_FALSE(line.IsCrossed(DVector3(-1, 0, 5), DVector3(1, 0, 5)));
  } else {
    (void)line;
    (void)xLine;
  }
}

void ExpectPositionPoint(const float* p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p[0], x);
  EXPECT_FLOAT_EQ(p[1], y);
  EXPECT_FLOAT_EQ(p[2], z);
}

// The three indexed lists behave alike: one row per list.
struct IndexedList {
  const char* name;
  int op;
  const char* prompt;
  const char* fullText;
  std::function<int(VTrack&)> count;
  std::function<void(VTrack&, int)> fill;  // n entries at x = index
  std::function<float(VTrack&, int)> fromX;
};

std::vector<IndexedList> Lists() {
  return {
      {"grid", PositionsMode::OP_GRID_POS, "Select grid position index (",
       "Too many grid positions available", [](VTrack& t) { return int(t.grid.size()); },
       [](VTrack& t, int n) {
         t.grid.resize(n);
         for (int i = 0; i < n; i++) t.grid[i].from[0] = float(100 + i);
       },
       [](VTrack& t, int i) { return t.grid[i].from[0]; }},
      {"pit", PositionsMode::OP_PIT_POS, "Select pit position index (", "Too many pit positions available",
       [](VTrack& t) { return int(t.pit.size()); },
       [](VTrack& t, int n) {
         t.pit.resize(n);
         for (int i = 0; i < n; i++) t.pit[i].from[0] = float(100 + i);
       },
       [](VTrack& t, int i) { return t.pit[i].from[0]; }},
      {"timeline", PositionsMode::OP_TIMELINE, "Select timeline index (", "Too many timelines available",
       [](VTrack& t) { return int(t.timelines.size()); },
       [](VTrack& t, int n) {
         t.timelines.resize(n);
         for (int i = 0; i < n; i++) t.timelines[i].from[0] = float(100 + i);
       },
       [](VTrack& t, int i) { return t.timelines[i].from[0]; }},
  };
}

}  // namespace

TEST_F(PositionsModeTest, EnterShowsTheNineOperations) {
  mode.Enter();
  ASSERT_EQ(ed.labels.size(), 9u);
  EXPECT_EQ(ed.labels[0], "Goto line start");
  EXPECT_EQ(ed.labels[4], "Declare pit in");
  EXPECT_EQ(ed.labels[8], "Declare triggerline");
  mode.OperationClick(0);
  EXPECT_EQ(ed.gotoPicks, 1);
  mode.OperationClick(9);  // no such operation
  mode.OperationClick(-1);
  EXPECT_TRUE(ed.prompts.empty());
  EXPECT_FALSE(mode.KeyPress('G'));
}

TEST_F(PositionsModeTest, IndexedListsAppendReplaceAndCancel) {
  for (const IndexedList& l : Lists()) {
    SCOPED_TRACE(l.name);
    ed.track = std::make_unique<VTrack>();
    ed.prompts.clear();
    // Empty answers append; the prompt says when there is nothing yet.
    ed.Answer("");
    mode.OperationClick(l.op);
    ASSERT_EQ(l.count(*ed.track), 1);
    EXPECT_NE(ed.prompts.back().question.find("(none existing yet)"), std::string::npos);
    ed.SetPick(7, 8, 9, 10, 11, 12);
    ed.Answer("");
    mode.OperationClick(l.op);
    ASSERT_EQ(l.count(*ed.track), 2);
    EXPECT_NE(ed.prompts.back().question.find(std::string(l.prompt) + "0..0) (empty=new)"),
              std::string::npos);
    // A number below the count replaces that entry.
    ed.SetPick(-1, -2, -3, -4, -5, -6);
    ed.Answer("0");
    mode.OperationClick(l.op);
    EXPECT_EQ(l.count(*ed.track), 2);
    EXPECT_FLOAT_EQ(l.fromX(*ed.track, 0), -1);
    EXPECT_FLOAT_EQ(l.fromX(*ed.track, 1), 7);
    // Cancel changes nothing; an index out of range is asked again.
    ed.Cancel();
    mode.OperationClick(l.op);
    ed.Answer("5");
    ed.Cancel();
    mode.OperationClick(l.op);
    EXPECT_EQ(ed.LastMessage(), "Value out of range.");
    EXPECT_EQ(l.count(*ed.track), 2);
    ed.SetPick(1, 2, 3, 4, 5, 6);
  }
}

// With 50 entries an empty answer ("new") is refused instead of
// overwriting entry 49; every existing entry, 49 too, can still be replaced.
TEST_F(PositionsModeTest, FullListsRefuseANewEntry) {
  for (const IndexedList& l : Lists()) {
    SCOPED_TRACE(l.name);
    ed.track = std::make_unique<VTrack>();
    l.fill(*ed.track, 50);
    ed.Answer("");
    mode.OperationClick(l.op);
    EXPECT_EQ(l.count(*ed.track), 50);
    EXPECT_FLOAT_EQ(l.fromX(*ed.track, 49), 149);
    EXPECT_EQ(ed.LastMessage(), l.fullText);
    EXPECT_NE(ed.prompts.back().question.find("(0..49)"), std::string::npos);
    ed.Answer("49");
    mode.OperationClick(l.op);
    EXPECT_EQ(l.count(*ed.track), 50);
    EXPECT_FLOAT_EQ(l.fromX(*ed.track, 49), 1);
    // 49 entries: the empty answer appends the 50th.
    ed.track = std::make_unique<VTrack>();
    l.fill(*ed.track, 49);
    ed.Answer("");
    mode.OperationClick(l.op);
    EXPECT_EQ(l.count(*ed.track), 50);
    EXPECT_FLOAT_EQ(l.fromX(*ed.track, 49), 1);
  }
}

TEST_F(PositionsModeTest, TimelineReplacedInPlaceKeepsCountAndName) {
  ed.track->timelines.resize(5);
  ed.track->timelines[3].name = "split2";
  ed.Answer("3");
  mode.DeclareTimeline();
  ASSERT_EQ(ed.track->timelines.size(), 5u);
  ExpectPositionPoint(ed.track->timelines[3].from, 1, 2, 3);
  ExpectPositionPoint(ed.track->timelines[3].to, 4, 5, 6);
  EXPECT_STREQ(ed.track->timelines[3].name.cstr(), "split2");
}

// A pit line declared again is a whole new segment (so crossings test the
// new line); the editor's empty start-up track takes one too.
TEST_F(PositionsModeTest, PitLinesAreRedeclaredWhole) {
  for (int k = 0; k < 4; k++) {
    ed.SetPick(float(k), 0, 0, float(k), 0, 10);
    mode.OperationClick(PositionsMode::OP_PIT_IN + k);
  }
  for (int k = 0; k < 4; k++) {
    ExpectPositionPoint(ed.track->pitLines[k].from, float(k), 0, 0);
    ExpectPositionPoint(ed.track->pitLines[k].to, float(k), 0, 10);
  }
  ed.SetPick(20, 0, 0, 20, 0, 10);
  mode.DeclarePitline(0);
  ExpectPositionPoint(ed.track->pitLines[0].from, 20, 0, 0);
  ExpectPositionPoint(ed.track->pitLines[0].to, 20, 0, 10);
  ExpectCrossingsAt(ed.track->pitLines[0], 20);
  EXPECT_TRUE(ed.prompts.empty());

  ReportCapture reports;
  mode.DeclarePitline(4);
  EXPECT_TRUE(reports.Warned("DeclarePitline(4) out of range, ignored"));
  // No track open: nothing happens, nothing is asked.
  ed.track.reset();
  mode.DeclarePitline(1);
  for (int op = PositionsMode::OP_GRID_POS; op <= PositionsMode::OP_TRIGGER_LINE; op++)
    mode.OperationClick(op);
  EXPECT_TRUE(ed.prompts.empty());
  mode.OverlayText();
  EXPECT_TRUE(ed.overlay.empty());
}

TEST_F(PositionsModeTest, TriggerLinesNeedACommandAndRoom) {
  ed.Answer("");
  mode.DeclareTriggerline();
  EXPECT_EQ(ed.messages.back(),
            std::make_pair(std::string("Error"), std::string("Empty trigger not allowed")));
  ed.Cancel();
  mode.DeclareTriggerline();
  EXPECT_TRUE(ed.track->triggerLines.empty());
  EXPECT_EQ(ed.prompts.back().title, "Triggerline");
  EXPECT_EQ(ed.prompts.back().question, "Set command");
  ed.Answer("pit_limiter on");
  mode.DeclareTriggerline();
  ASSERT_EQ(ed.track->triggerLines.size(), 1u);
  EXPECT_STREQ(TrackAccess::GetCommand(ed.track->triggerLines[0]), "pit_limiter on");
  ExpectPositionPoint(ed.track->triggerLines[0].to, 4, 5, 6);

  ed.track->triggerLines.resize(50);
  size_t asked = ed.prompts.size();
  mode.DeclareTriggerline();
  EXPECT_EQ(ed.LastMessage(), "Too many triggers available");
  EXPECT_EQ(ed.prompts.size(), asked);
  EXPECT_EQ(ed.track->triggerLines.size(), 50u);
}

TEST_F(PositionsModeTest, OverlayCountsEveryList) {
  ed.track->grid.resize(3);
  ed.track->pit.resize(2);
  ed.track->timelines.resize(4);
  ed.track->triggerLines.resize(1);
  mode.OverlayText();
  ASSERT_EQ(ed.overlay.size(), 4u);
  EXPECT_EQ(ed.overlay[0], "Grid positions: 3");
  EXPECT_EQ(ed.overlay[1], "Pit positions : 2");
  EXPECT_EQ(ed.overlay[2], "Timelines     : 4");
  EXPECT_EQ(ed.overlay[3], "Triggerlines  : 1");
}

// Declared through the mode, saved, loaded again: the same positions and
// lines, and the keys that the mode does not touch stay.
TEST_F(PositionsModeTest, DeclarationsSurviveSaveAndLoad) {
  ed.track->SetDir(dir.path().c_str());
  testkit::WriteFile(dir.file("special.ini"), "env\n{\n  clouds=0.5\n}\n");
  ed.Answer("");
  mode.DeclareGridPos();
  ed.SetPick(10, 0, 0, 10, 0, 4);
  ed.Answer("");
  mode.DeclareGridPos();
  ed.Answer("");
  mode.DeclarePitPos();
  ed.SetPick(-5, 0.5f, 2, 5, 0.5f, 2);
  ed.Answer("");
  mode.DeclareTimeline();
  mode.DeclarePitline(3);
  ed.Answer("pit_limiter off");
  mode.DeclareTriggerline();

  std::unique_ptr<VTrack> loaded = SaveAndLoad();
  ASSERT_EQ(loaded->grid.size(), 2u);
  ExpectPositionPoint(loaded->grid[0].from, 1, 2, 3);
  ExpectPositionPoint(loaded->grid[0].to, 4, 5, 6);
  ExpectPositionPoint(loaded->grid[1].from, 10, 0, 0);
  ExpectPositionPoint(loaded->grid[1].to, 10, 0, 4);
  ASSERT_EQ(loaded->pit.size(), 1u);
  ExpectPositionPoint(loaded->pit[0].to, 10, 0, 4);
  ASSERT_EQ(loaded->timelines.size(), 1u);
  ExpectPositionPoint(loaded->timelines[0].from, -5, 0.5f, 2);
  ExpectPositionPoint(loaded->pitLines[3].from, -5, 0.5f, 2);
  ExpectPositionPoint(loaded->pitLines[3].to, 5, 0.5f, 2);
  ASSERT_EQ(loaded->triggerLines.size(), 1u);
  EXPECT_STREQ(TrackAccess::GetCommand(loaded->triggerLines[0]), "pit_limiter off");
  EXPECT_FLOAT_EQ(loaded->clouds, 0.5f);
}
