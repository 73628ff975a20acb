// Waypoint editing operations bound in a test host: selecting and adding
// from the pick line, the ends, stepping with Page Up / Page Down, the
// track's cap of 400 and the records' way through special.ini.
#include <kerbwright_modes/editingmode.h>
#include <kerbwright_modes/waypointediting.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

namespace {

class WaypointEditingTest : public ::testing::Test {
 protected:
  WaypointEditingTest() : ops(ed) { ed.SetPick(1, 2, 3, 4, 5, 6); }
  void ExpectSelected(int index) {
    for (size_t i = 0; i < ed.track->wayPoints.size(); i++)
      EXPECT_EQ(ed.track->wayPoints[i].flags & VWayPoint::SELECTED, int(i) == index ? 1 : 0) << i;
  }
  std::string Overlay() {
    ed.overlay.clear();
    ops.PaintWaypointOverlay();
    return ed.overlay.empty() ? "" : ed.overlay.back();
  }
  FakeEditor ed;
  WaypointEditing ops;
};

TEST_F(WaypointEditingTest, AddsNewWaypointsFromThePickLineAndSelectsThem) {
  EXPECT_EQ(Overlay(), "Current waypoint: NONE");
  ed.Answer("");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  ASSERT_EQ(ed.track->wayPoints.size(), 1u);
  EXPECT_EQ(ed.prompts.back().question, "Select waypoint index (none existing yet)");
  const VWayPoint& w = ed.track->wayPoints[0];
  EXPECT_FLOAT_EQ(w.pos[0], 1);
  EXPECT_FLOAT_EQ(w.pos[2], 3);
  EXPECT_FLOAT_EQ(w.posDir[0], 4);
  EXPECT_FLOAT_EQ(w.posDir[2], 6);
  EXPECT_FLOAT_EQ(w.left[0], 0);  // a new record starts cleared
  EXPECT_EQ(Overlay(), "Current waypoint: #0");

  ed.SetPick(10, 0, 0, 20, 0, 0);
  ed.Answer("");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  ASSERT_EQ(ed.track->wayPoints.size(), 2u);
  EXPECT_EQ(ops.GetCurrentIndex(), 1);
  ExpectSelected(1);
  EXPECT_TRUE(ed.modified);

  // An existing index takes that waypoint and moves it.
  ed.SetPick(7, 7, 7, 8, 8, 8);
  ed.Answer("0");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  EXPECT_EQ(ed.track->wayPoints.size(), 2u);
  EXPECT_FLOAT_EQ(ed.track->wayPoints[0].pos[1], 7);
  EXPECT_FLOAT_EQ(ed.track->wayPoints[0].posDir[1], 8);
  ExpectSelected(0);

  // Cancel changes nothing.
  ed.Cancel();
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  EXPECT_EQ(ed.track->wayPoints.size(), 2u);
  EXPECT_EQ(ops.GetCurrentIndex(), 0);
}

TEST_F(WaypointEditingTest, EndsGoToTheCurrentWaypointOnly) {
  ops.WaypointClick(WaypointEditing::OP_SET_END);  // nothing current: nothing happens
  EXPECT_TRUE(ed.track->wayPoints.empty());
  EXPECT_FALSE(ed.modified);

  ed.Answer("");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  ed.SetPick(-1, -2, -3, 9, 8, 7);
  ops.WaypointClick(WaypointEditing::OP_SET_END);
  const VWayPoint& w = ed.track->wayPoints[0];
  EXPECT_FLOAT_EQ(w.left[0], -1);
  EXPECT_FLOAT_EQ(w.left[2], -3);
  EXPECT_FLOAT_EQ(w.right[0], 9);
  EXPECT_FLOAT_EQ(w.right[2], 7);
  EXPECT_FLOAT_EQ(w.pos[0], 1);  // the position stays

  ops.WaypointClick(WaypointEditing::OP_GOTO_PICK);
  EXPECT_EQ(ed.gotoPicks, 1);
  ops.WaypointClick(3);  // no such button
  ops.WaypointClick(-1);
  EXPECT_EQ(ed.gotoPicks, 1);
}

TEST_F(WaypointEditingTest, PageKeysStepWithinTheList) {
  // No waypoints: nothing is selected either way.
  EXPECT_FALSE(ops.WaypointKey(EditingMode::KEY_PAGE_DOWN));
  EXPECT_FALSE(ops.WaypointKey(EditingMode::KEY_PAGE_UP));
  EXPECT_EQ(ops.GetCurrentIndex(), -1);

  ed.track->wayPoints.resize(3);
  // Page Up with nothing selected behaves as Page Down.
  EXPECT_FALSE(ops.WaypointKey(EditingMode::KEY_PAGE_UP));
  EXPECT_EQ(ops.GetCurrentIndex(), 0);
  ExpectSelected(0);
  ops.WaypointKey(EditingMode::KEY_PAGE_UP);  // stays at 0
  EXPECT_EQ(ops.GetCurrentIndex(), 0);
  ops.WaypointKey(EditingMode::KEY_PAGE_DOWN);
  ops.WaypointKey(EditingMode::KEY_PAGE_DOWN);
  ops.WaypointKey(EditingMode::KEY_PAGE_DOWN);  // stays at the last
  EXPECT_EQ(ops.GetCurrentIndex(), 2);
  ExpectSelected(2);
  ops.WaypointKey(EditingMode::KEY_PAGE_UP);
  EXPECT_EQ(ops.GetCurrentIndex(), 1);
  ExpectSelected(1);
  // Other keys leave the selection; Shift+Page Down is another key.
  ops.WaypointKey(EditingMode::KEY_PAGE_DOWN | EditingMode::MOD_SHIFT);
  EXPECT_EQ(ops.GetCurrentIndex(), 1);
  EXPECT_EQ(Overlay(), "Current waypoint: #1");

  // A track that lost its waypoints leaves no dangling selection.
  ed.track->wayPoints.clear();
  EXPECT_EQ(ops.GetCurrent(), nullptr);
  EXPECT_EQ(Overlay(), "Current waypoint: NONE");
}

TEST_F(WaypointEditingTest, TheFourHundredAndFirstIsRefusedAndNotSelected) {
  ed.track->wayPoints.resize(VTrack::MAX_WAYPOINT);
  ed.Answer("5");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  EXPECT_EQ(ops.GetCurrentIndex(), 5);

  ReportCapture reports;
  ed.Answer("");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  EXPECT_EQ(ed.track->wayPoints.size(), size_t(VTrack::MAX_WAYPOINT));
  EXPECT_TRUE(reports.Warned("VTrack:AddWayPoint(); max (400) exceeded"));
  EXPECT_EQ(ed.messages.back().first, "Error");
  EXPECT_EQ(ops.GetCurrentIndex(), 5);  // the refused record does not become current
  ExpectSelected(5);
}

TEST_F(WaypointEditingTest, WaypointsTravelThroughSpecialIni) {
  testkit::TempDir dir;
  ed.Answer("");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);
  ed.SetPick(11.5f, 12, 13, 14, 15, 16.25f);
  ops.WaypointClick(WaypointEditing::OP_SET_END);
  ed.track->wayPoints[0].lon = 42.5f;
  ed.SetPick(-5, 0, 5, 6, 0, 7);
  ed.Answer("");
  ops.WaypointClick(WaypointEditing::OP_SELECT_OR_ADD);

  ed.track->SetDir(dir.path().c_str());
  ASSERT_TRUE(ed.track->SaveSpecial());
  VTrack loaded;
  loaded.SetDir(dir.path().c_str());
  ASSERT_TRUE(loaded.LoadSpecial());
  ASSERT_EQ(loaded.wayPoints.size(), 2u);
  const VWayPoint& a = loaded.wayPoints[0];
  const VWayPoint& b = loaded.wayPoints[1];
  EXPECT_FLOAT_EQ(a.pos[0], 1);
  EXPECT_FLOAT_EQ(a.posDir[2], 6);
  EXPECT_FLOAT_EQ(a.left[0], 11.5f);
  EXPECT_FLOAT_EQ(a.right[2], 16.25f);
  EXPECT_FLOAT_EQ(a.lon, 42.5f);
  EXPECT_FLOAT_EQ(b.pos[0], -5);
  EXPECT_FLOAT_EQ(b.posDir[2], 7);
}

}  // namespace
