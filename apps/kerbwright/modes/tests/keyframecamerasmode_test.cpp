// Key-frame cameras mode: key frames stored on road lines (times are the
// lines' baseT), stepped, shifted, cloned, deleted and previewed, with the
// track's road built in the test.
#include <kerbwright_modes/editingmodes.h>
#include <kerbwright_modes/keyframecamerasmode.h>

#include <kerbwright_modes/trackaccess.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <marl/danimatedcamera.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class KeyframeCamerasModeTest : public ::testing::Test {
 protected:
  KeyframeCamerasModeTest() : modes(ed), mode(modes.keyframes) {
    ed.AddRoad(6);  // lines at baseT 0, 10, ..., 50
    TrackAccess::SetCamCount(*ed.track, 2);
    modes.cameras.Select(0);
  }
  DAnimatedCamera& Path(int cam = 0) { return *ed.GetCameraPath(cam); }
  // Stores a key frame on a line with the view at x.
  void KeyOn(int line, float x) {
    ed.splineLine = line;
    ed.SetView(x, 1, 2, 3, 4, 5, 60);
    mode.SetKeyframe();
  }

  FakeEditor ed;
  EditingModes modes;
  KeyframeCamerasMode& mode;
};

}  // namespace

TEST_F(KeyframeCamerasModeTest, RoadLinesGiveTheTimes) {
  ASSERT_EQ(ed.track->spline.GetLineCount(), 6);
  for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(ed.track->spline.GetLines()[i].distance, 10.0f * i);
  EXPECT_EQ(mode.LineOfTime(-1), -1);
  EXPECT_EQ(mode.LineOfTime(0), 0);
  EXPECT_EQ(mode.LineOfTime(19.9f), 1);
  EXPECT_EQ(mode.LineOfTime(500), 5);
}

// Every change is refused, with its reason, until the road, a camera and a
// road line are there.
TEST_F(KeyframeCamerasModeTest, EditsNeedRoadCameraAndLine) {
  mode.SetKeyframe();
  EXPECT_EQ(ed.LastMessage(), "Please select a spline first");
  modes.cameras.Select(-1);
  ed.splineLine = 2;
  mode.SetKeyframe();
  EXPECT_EQ(ed.LastMessage(), "No camera selected");
  ed.track->spline.RemoveLastLine();
  while (ed.track->spline.GetLineCount() > 0) ed.track->spline.RemoveLastLine();
  mode.OperationClick(KeyframeCamerasMode::OP_SET_KEYFRAME);
  EXPECT_EQ(ed.LastMessage(), "Track must have splines for keyframed cameras");
  EXPECT_EQ(ed.messages.front().first, "Error");
  for (int op : {KeyframeCamerasMode::OP_DELETE_KEYFRAME, KeyframeCamerasMode::OP_SHIFT_PREVIOUS,
                 KeyframeCamerasMode::OP_CLONE_KEYFRAME}) {
    size_t n = ed.messages.size();
    mode.OperationClick(op);
    EXPECT_EQ(ed.messages.size(), n + 1);
  }
}

TEST_F(KeyframeCamerasModeTest, StoringOnALineReplacesItsKeyframe) {
  KeyOn(3, 100);
  KeyOn(1, 200);
  ASSERT_EQ(Path().GetKeyFrameCount(), 2);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->t, 10);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(1)->t, 30);
  const DAnimatedCameraKey* k = Path().GetKeyFrame(0);
  EXPECT_FLOAT_EQ(k->x, 200);
  EXPECT_FLOAT_EQ(k->pitch, 3);
  EXPECT_FLOAT_EQ(k->yaw, 4);
  EXPECT_FLOAT_EQ(k->roll, 5);
  EXPECT_FLOAT_EQ(k->fov, 60);
  EXPECT_EQ(mode.GetSelectedKeyframe(), 0);
  KeyOn(3, 300);
  ASSERT_EQ(Path().GetKeyFrameCount(), 2);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(1)->x, 300);
  EXPECT_EQ(mode.GetSelectedKeyframe(), 1);
}

TEST_F(KeyframeCamerasModeTest, SteppingMovesTheViewWithinTheEnds) {
  KeyOn(1, 100);
  KeyOn(2, 200);
  KeyOn(4, 400);
  mode.KeyPress(KeyframeCamerasMode::MOD_SHIFT | KeyframeCamerasMode::KEY_LEFT);
  mode.KeyPress(KeyframeCamerasMode::MOD_SHIFT | KeyframeCamerasMode::KEY_LEFT);
  mode.KeyPress(KeyframeCamerasMode::MOD_SHIFT | KeyframeCamerasMode::KEY_LEFT);
  EXPECT_EQ(mode.GetSelectedKeyframe(), 0);
  EXPECT_FLOAT_EQ(ed.view[0], 100);
  EXPECT_EQ(ed.splineLine, 1);
  mode.KeyPress(KeyframeCamerasMode::MOD_SHIFT | KeyframeCamerasMode::KEY_RIGHT);
  EXPECT_FLOAT_EQ(ed.view[0], 200);
  for (int i = 0; i < 5; i++) mode.NextKeyframe();
  EXPECT_EQ(mode.GetSelectedKeyframe(), 2);
  EXPECT_FLOAT_EQ(ed.view[0], 400);
  EXPECT_EQ(ed.splineLine, 4);
  ed.SetView(0, 0, 0, 0, 0, 0, 10);
  mode.KeyPress(KeyframeCamerasMode::KEY_HOME);
  EXPECT_FLOAT_EQ(ed.view[0], 400);
  EXPECT_FLOAT_EQ(ed.fov, 60);
  // Picking a line with a key frame selects it.
  ed.splineLine = 2;
  mode.KeyframeFromLine();
  EXPECT_EQ(mode.GetSelectedKeyframe(), 1);
}

TEST_F(KeyframeCamerasModeTest, ShiftingWrapsAroundTheRoad) {
  KeyOn(0, 100);
  KeyOn(3, 300);
  mode.SelectKeyframe(0);
  mode.ShiftKeyframe(-1);  // line 0's key frame to the last line
  ASSERT_EQ(Path().GetKeyFrameCount(), 2);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(1)->t, 50);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(1)->x, 100);
  EXPECT_EQ(mode.GetSelectedKeyframe(), 1);
  EXPECT_EQ(ed.splineLine, 5);
  mode.OperationClick(KeyframeCamerasMode::OP_SHIFT_NEXT);  // and on to line 0
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->t, 0);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->x, 100);
  EXPECT_EQ(ed.splineLine, 0);
  // Shifted onto a line that has one already: it takes that line's place.
  mode.SelectKeyframe(1);
  mode.ShiftKeyframe(-1);
  mode.ShiftKeyframe(-1);
  mode.ShiftKeyframe(-1);
  ASSERT_EQ(Path().GetKeyFrameCount(), 1);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->t, 0);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->x, 300);
}

TEST_F(KeyframeCamerasModeTest, CloneGoesToTheNextLineAndDeleteKeepsOne) {
  KeyOn(5, 500);
  mode.KeyPress(KeyframeCamerasMode::MOD_SHIFT | 'D');  // clone onto line 0 (wrapping)
  ASSERT_EQ(Path().GetKeyFrameCount(), 2);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->t, 0);
  EXPECT_FLOAT_EQ(Path().GetKeyFrame(0)->x, 500);
  EXPECT_EQ(ed.splineLine, 0);
  EXPECT_EQ(mode.GetSelectedKeyframe(), 0);
  mode.SelectKeyframe(1);
  mode.OperationClick(KeyframeCamerasMode::OP_DELETE_KEYFRAME);
  ASSERT_EQ(Path().GetKeyFrameCount(), 1);
  EXPECT_EQ(mode.GetSelectedKeyframe(), 0);
  mode.DeleteKeyframe();
  EXPECT_EQ(Path().GetKeyFrameCount(), 1);
  EXPECT_EQ(ed.LastMessage(), "No keyframes would be left; delete the camera instead.");
  EXPECT_FALSE(mode.KeyPress(KeyframeCamerasMode::KEY_DELETE));  // no key deletes
  EXPECT_EQ(Path().GetKeyFrameCount(), 1);
}

// Entering without a camera selects camera 0 and flies to its first key
// frame; Page Up and Page Down step through the cameras.
TEST_F(KeyframeCamerasModeTest, EnterAndCameraStepping) {
  KeyOn(2, 222);
  ed.SetView(0, 0, 0, 0, 0, 0, 50);
  modes.cameras.Select(-1);
  mode.Enter();
  EXPECT_EQ(ed.labels.size(), 10u);
  EXPECT_EQ(modes.cameras.GetSelectedIndex(), 0);
  EXPECT_FLOAT_EQ(ed.view[0], 222);
  EXPECT_EQ(TrackAccess::GetCam(*ed.track, 0)->flags & 4, 4);
  mode.KeyPress(KeyframeCamerasMode::KEY_PAGE_DOWN);
  EXPECT_EQ(modes.cameras.GetSelectedIndex(), 1);
  EXPECT_EQ(TrackAccess::GetCam(*ed.track, 0)->flags & 4, 0);
  EXPECT_EQ(TrackAccess::GetCam(*ed.track, 1)->flags & 4, 4);
  mode.NextCamera();  // the last stays
  EXPECT_EQ(modes.cameras.GetSelectedIndex(), 1);
  // The camera mode's Page Up is the same stepping.
  modes.cameras.KeyPress(KeyframeCamerasMode::KEY_PAGE_UP);
  EXPECT_EQ(modes.cameras.GetSelectedIndex(), 0);
  mode.PreviousCamera();
  EXPECT_EQ(modes.cameras.GetSelectedIndex(), 0);
  mode.OverlayText();
  ASSERT_EQ(ed.overlay.size(), 3u);
  EXPECT_EQ(ed.overlay[0], "Current camera: 0 (out of 2)");
  EXPECT_EQ(ed.overlay[1], "Selected spline: 2 (baseT=20.00)");
  EXPECT_EQ(ed.overlay[2], "Selected keyframe: 0 (out of 1)");
}

// The preview evaluates the path from the first key frame's time, as its
// marker on the road does: the first step shows the first key frame.
TEST_F(KeyframeCamerasModeTest, PreviewAndMarkerShareTheTimeBase) {
  KeyOn(2, 100);  // t = 20
  KeyOn(4, 300);  // t = 40
  ed.SetView(-7, 0, 0, 0, 0, 0, 33);
  ed.tick = 50;
  mode.PreviewPath();
  ASSERT_GE(ed.paints.size(), 3u);
  // The first step (50 ms in) is just past the first key frame.
  EXPECT_NEAR(ed.paintViewX[0], 100, 15);
  // Every later step lies on the path between the two key frames.
  for (float x : ed.paintViewX) {
    EXPECT_GE(x, 100 - 1e-3);
    EXPECT_LE(x, 300 + 1e-3);
  }
  EXPECT_GT(ed.paintViewX.back(), 250);
  // 20 units at 22.2 units a second: 900 ms of steps between the pauses.
  ASSERT_EQ(ed.sleeps.size(), 2u);
  EXPECT_EQ(ed.sleeps[0], 500);
  EXPECT_FALSE(mode.IsPreviewing());
  EXPECT_FLOAT_EQ(ed.view[0], -7);
  EXPECT_FLOAT_EQ(ed.fov, 33);

  // The marker at the last preview time lies between lines 3 and 4 on the
  // road, where the path's time says.
  float m[3];
  ASSERT_TRUE(mode.GetPreviewMarker(m));
  const float c = 20 + mode.GetPreviewTime();
  EXPECT_NEAR(m[0], c, 1e-3);
}

TEST_F(KeyframeCamerasModeTest, SingleKeyframePreviewsBetweenTwoPauses) {
  KeyOn(1, 111);
  ed.SetView(5, 0, 0, 0, 0, 0, 50);
  mode.KeyPress('P');
  ASSERT_EQ(ed.paints.size(), 1u);
  EXPECT_FLOAT_EQ(ed.paintViewX[0], 111);
  EXPECT_EQ(ed.sleeps, (std::vector<int>{500, 500}));
  EXPECT_FLOAT_EQ(ed.view[0], 5);
  // Without a camera nothing runs.
  ed.paints.clear();
  modes.cameras.Select(-1);
  mode.PreviewPath();
  EXPECT_TRUE(ed.paints.empty());
}
