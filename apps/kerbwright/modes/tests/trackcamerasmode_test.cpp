// Track cameras mode: cameras declared at the view and the pick point,
// edited through answered prompts, previewed on a clock the test drives,
// and saved to special.ini and loaded back.
#include <kerbwright_modes/editingmodes.h>
#include <kerbwright_modes/trackcamerasmode.h>

#include <kerbwright_modes/trackaccess.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cmath>

#include <gtest/gtest.h>

#include <string>

namespace {

class TrackCamerasModeTest : public ::testing::Test {
 protected:
  TrackCamerasModeTest() : modes(ed), mode(modes.cameras) {
    ed.SetView(10, 20, 30, 0, 0, 0, 50);
    ed.SetPick(1, 2, 3, 4, 5, 6);
  }
  TrackAccess::Cam& Cam(int i) { return *TrackAccess::GetCam(*ed.track, i); }

  FakeEditor ed;
  EditingModes modes;
  TrackCamerasMode& mode;
};

void ExpectCameraPoint(const float* p, float x, float y, float z) {
  EXPECT_FLOAT_EQ(p[0], x);
  EXPECT_FLOAT_EQ(p[1], y);
  EXPECT_FLOAT_EQ(p[2], z);
}

}  // namespace

TEST_F(TrackCamerasModeTest, DeclaredCameraTakesViewPickAndDefaults) {
  mode.Enter();
  ASSERT_EQ(ed.labels.size(), 12u);
  EXPECT_EQ(ed.labels[11], "Select Camera");
  ed.Answer("");
  mode.OperationClick(TrackCamerasMode::OP_DECLARE);
  ASSERT_EQ(TrackAccess::CamCount(*ed.track), 1);
  EXPECT_EQ(mode.GetSelectedIndex(), 0);
  ExpectCameraPoint(Cam(0).pos, 10, 20, 30);
  ExpectCameraPoint(Cam(0).pos2, 1, 2, 3);
  EXPECT_FLOAT_EQ(Cam(0).radius, 20);
  EXPECT_FLOAT_EQ(Cam(0).zoomEdge, 20);
  EXPECT_FLOAT_EQ(Cam(0).zoomClose, 30);
  EXPECT_FLOAT_EQ(Cam(0).zoomFar, 20);
  EXPECT_EQ(Cam(0).flags & 4, 4);

  // A second camera takes the selection mark.
  ed.Answer("");
  mode.DeclareCamera(true);
  EXPECT_EQ(mode.GetSelectedIndex(), 1);
  EXPECT_EQ(Cam(0).flags & 4, 0);
  EXPECT_EQ(Cam(1).flags & 4, 4);
  mode.OverlayText();
  EXPECT_EQ(ed.overlay.back(), "Current camera: #1");
}

// Declared again at its index: position, second point, radius and zoom
// angles are new; cubes, group and dolly end stay.
TEST_F(TrackCamerasModeTest, RedeclaringKeepsCubesGroupAndDolly) {
  TrackAccess::SetCamCount(*ed.track, 2);
  Cam(1).group = 7;
  Cam(1).posDolly[0] = 99;
  Cam(1).cube[2][1] = 42;
  Cam(1).radius = 5;
  Cam(1).zoomClose = 70;
  ed.Answer("1");
  mode.DeclareCamera(true);
  EXPECT_EQ(TrackAccess::CamCount(*ed.track), 2);
  ExpectCameraPoint(Cam(1).pos, 10, 20, 30);
  EXPECT_FLOAT_EQ(Cam(1).radius, 20);
  EXPECT_FLOAT_EQ(Cam(1).zoomClose, 30);
  EXPECT_EQ(Cam(1).group, 7);
  EXPECT_FLOAT_EQ(Cam(1).posDolly[0], 99);
  EXPECT_FLOAT_EQ(Cam(1).cube[2][1], 42);
  ed.Cancel();
  mode.DeclareCamera(true);
  EXPECT_EQ(TrackAccess::CamCount(*ed.track), 2);
}

// The 201st camera is refused, and the selection stays where it was, so no
// later edit goes to a camera that the track does not hold.
TEST_F(TrackCamerasModeTest, CameraBeyondCapacityIsRefusedAndNotSelected) {
  TrackAccess::SetCamCount(*ed.track, VTrack::MAX_TRACKCAM);
  mode.Select(5);
  ReportCapture reports;
  ed.Answer("");
  mode.DeclareCamera(true);
  EXPECT_TRUE(reports.Warned("VTrack:AddTrackCam(); max (200) exceeded"));
  EXPECT_EQ(ed.messages.back().first, "Error");
  EXPECT_EQ(TrackAccess::CamCount(*ed.track), VTrack::MAX_TRACKCAM);
  EXPECT_EQ(mode.GetSelectedIndex(), 5);
  EXPECT_FLOAT_EQ(Cam(5).pos[0], 0);
  // The key-frame mode's "Add new KF camera" appends the same way.
  modes.keyframes.OperationClick(0);
  EXPECT_EQ(TrackAccess::CamCount(*ed.track), VTrack::MAX_TRACKCAM);
  EXPECT_EQ(mode.GetSelectedIndex(), 5);
}

TEST_F(TrackCamerasModeTest, RadiusAndGroupPromptsTakeWholeNumbers) {
  // Nothing selected: nothing asked.
  mode.EditRadius();
  mode.EditGroup();
  EXPECT_TRUE(ed.prompts.empty());
  TrackAccess::SetCamCount(*ed.track, 1);
  mode.Select(0);
  Cam(0).radius = 20.7f;
  ed.Answer("3*4");
  mode.OperationClick(TrackCamerasMode::OP_RADIUS);
  EXPECT_EQ(ed.prompts.back().initial, "20");
  EXPECT_EQ(ed.prompts.back().question, "Enter camera pick-up radius");
  EXPECT_FLOAT_EQ(Cam(0).radius, 12);
  ed.Answer("4");
  mode.OperationClick(TrackCamerasMode::OP_GROUP);
  EXPECT_EQ(Cam(0).group, 4);
  ed.Cancel();
  mode.EditGroup();
  EXPECT_EQ(Cam(0).group, 4);
  // A radius from the file that is no whole number in range is offered as
  // 0 or the range's end.
  const struct {
    float radius;
    const char* shown;
  } odd[] = {{std::nanf(""), "0"}, {INFINITY, "2000000000"}, {-1e30f, "-2000000000"}};
  for (const auto& o : odd) {
    Cam(0).radius = o.radius;
    ed.Cancel();
    mode.EditRadius();
    EXPECT_EQ(ed.prompts.back().initial, o.shown);
  }
}

TEST_F(TrackCamerasModeTest, AnglesAreHeldToOneTo180) {
  TrackAccess::SetCamCount(*ed.track, 1);
  mode.Select(0);
  ed.Answer("0");
  ed.Answer("500");
  ed.Answer("45.5");
  mode.OperationClick(TrackCamerasMode::OP_ANGLES);
  EXPECT_FLOAT_EQ(Cam(0).zoomEdge, 1);
  EXPECT_FLOAT_EQ(Cam(0).zoomClose, 180);
  EXPECT_FLOAT_EQ(Cam(0).zoomFar, 45.5f);
  EXPECT_TRUE(ed.modified);
  EXPECT_EQ(ed.prompts[0].question, "Enter camera view angle for 'edge'");
  EXPECT_EQ(ed.prompts[0].initial, "0.000000");
  EXPECT_EQ(ed.prompts[2].question, "Enter camera view angle for 'far'");
  // Cancel stops the sequence.
  ed.modified = false;
  ed.Answer("60");
  ed.Cancel();
  ed.Answer("70");
  mode.EditCamAngles();
  EXPECT_FLOAT_EQ(Cam(0).zoomEdge, 60);
  EXPECT_FLOAT_EQ(Cam(0).zoomClose, 180);
  EXPECT_EQ(ed.answers.size(), 1u);
}

TEST_F(TrackCamerasModeTest, DollyCubesGotoAndSelect) {
  mode.DefineDolly();
  EXPECT_EQ(ed.messages.back(), std::make_pair(std::string("Error"), std::string("No camera selected")));
  TrackAccess::SetCamCount(*ed.track, 3);
  mode.Select(2);
  mode.OperationClick(TrackCamerasMode::OP_DOLLY);
  ExpectCameraPoint(Cam(2).posDolly, 10, 20, 30);
  EXPECT_EQ(Cam(2).flags & 8, 8);
  for (int k = 0; k < 3; k++) {
    ed.SetPick(float(k), 1, 2, 0, 0, 0);
    mode.OperationClick(TrackCamerasMode::OP_EDGE_CUBE + k);
    ExpectCameraPoint(Cam(2).cube[k], float(k), 2, 2);
  }
  Cam(2).pos[0] = -3;
  mode.OperationClick(TrackCamerasMode::OP_GOTO_CAMERA);
  EXPECT_FLOAT_EQ(ed.view[0], -3);

  ed.Answer("1");
  mode.OperationClick(TrackCamerasMode::OP_SELECT);
  EXPECT_EQ(mode.GetSelectedIndex(), 1);
  EXPECT_EQ(Cam(1).flags & 4, 4);
  EXPECT_EQ(Cam(2).flags & 4, 0);
  ed.Answer("");  // empty: no camera
  mode.SelectCamera();
  EXPECT_EQ(mode.GetSelectedIndex(), -1);
  mode.OverlayText();
  EXPECT_EQ(ed.overlay.back(), "Current camera: NONE");
  // A new track forgets the selection.
  mode.Select(0);
  modes.ResetSelections();
  EXPECT_EQ(mode.GetSelectedIndex(), -1);
}

// 3 s from the edge cube through the close cube to the far cube, painting
// the preview at every step.
TEST_F(TrackCamerasModeTest, PreviewRunsEdgeToCloseToFar) {
  TrackAccess::SetCamCount(*ed.track, 1);
  mode.Select(0);
  Cam(0).cube[0][0] = 0;
  Cam(0).cube[1][0] = 100;
  Cam(0).cube[2][0] = 300;
  ed.tick = 250;
  mode.KeyPress('P');
  ASSERT_FALSE(ed.paints.empty());
  for (int f : ed.paints) EXPECT_EQ(f, TrackCamerasMode::PAINT_PREVIEW);
  // Steps at 250, 500, ..., 2750 ms (the clock moves on at every reading).
  EXPECT_EQ(ed.paints.size(), 11u);
  EXPECT_NEAR(mode.GetPreviewPoint()[0], 100 + 200 * (2 * (2750 / 3000.0) - 1), 0.01);
  ed.paints.clear();
  mode.ResetSelection();
  mode.PreviewMotion();
  EXPECT_TRUE(ed.paints.empty());
}

// Cameras made in the mode, saved to special.ini and loaded again.
TEST_F(TrackCamerasModeTest, CamerasSurviveSaveAndLoad) {
  testkit::TempDir dir;
  ed.track->SetDir(dir.path().c_str());
  ed.Answer("");
  mode.DeclareCamera(true);
  ed.Answer("25");
  mode.EditRadius();
  ed.Answer("3");
  mode.EditGroup();
  ed.SetView(-1, -2, -3, 0, 0, 0, 50);
  mode.DefineDolly();
  mode.DefineCube(1);
  ed.Answer("10");
  ed.Answer("40");
  ed.Answer("200");
  mode.EditCamAngles();
  ASSERT_TRUE(ed.track->SaveSpecial());

  VTrack loaded;
  loaded.SetDir(dir.path().c_str());
  ASSERT_TRUE(loaded.LoadSpecial());
  ASSERT_EQ(TrackAccess::CamCount(loaded), 1);
  const TrackAccess::Cam& c = *TrackAccess::GetCam(loaded, 0);
  ExpectCameraPoint(c.pos, 10, 20, 30);
  ExpectCameraPoint(c.pos2, 1, 2, 3);
  ExpectCameraPoint(c.posDolly, -1, -2, -3);
  ExpectCameraPoint(c.cube[1], 1, 3, 3);
  EXPECT_FLOAT_EQ(c.radius, 25);
  EXPECT_EQ(c.group, 3);
  EXPECT_FLOAT_EQ(c.zoomEdge, 10);
  EXPECT_FLOAT_EQ(c.zoomClose, 40);
  EXPECT_FLOAT_EQ(c.zoomFar, 180);
  // A new camera zooms along its path (its default flag 1); the dolly flag
  // is kept, the editor's selection mark is not.
  EXPECT_EQ(c.flags, 1 | 8);
}
