// The editor's mode context over the editor state: picks routed to the
// modes (the spline line through a snapped corner, the model-properties
// selection), new tracks resetting the selections, the camera paths, the
// models and the view.
#include <gtest/gtest.h>
#include <kerbwright_modes/editingmodes.h>
#include <kerbwright_modes/trackaccess.h>

#include <memory>
#include <string>

#include "editor.h"
#include "editormodecontext.h"
#include "edittrack.h"
#include "support/trackscene.h"

namespace {

const std::string kSample = VT_SOURCE_DIR "/data/tracks/ringwood";

class EditorModeContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor.track = new EditTrack();
    editor.camera = new FlyCamera();
    editor.mode = 0;
    editor.selectedSplineLine = -1;
    InstallEditingModes();
  }
  void TearDown() override {
    ResetModeSelections();
    delete editor.track;
    editor.track = nullptr;
    delete editor.camera;
    editor.camera = nullptr;
  }
  // Lines i = 0..n-1 from (i, 0, 0) to (i, 0, 5).
  void AddLines(int n) {
    for (int i = 0; i < n; i++) {
      VSplineLine l;
      l.left[0] = float(i);
      l.right[0] = float(i);
      l.right[2] = 5;
      editor.track->spline.AddLine(l);
    }
  }
  EditorModeContext ctx;
};

TEST_F(EditorModeContextTest, SnappedPickSelectsTheSplineLineThroughTheCorner) {
  AddLines(3);
  editor.mode = EditingModes::MODE_KEYFRAME_CAMERAS;
  struct Case {
    int node;
    bool snapped;
    DVector3 hit;
    int before, after;
  } cases[] = {
      {0, true, DVector3(1, 0, 0), -1, 1},     // first point of line 1
      {0, true, DVector3(2, 0, 5), -1, 2},     // second point of line 2
      {0, true, DVector3(2, 0, 4.9f), 1, -1},  // no corner of any line
      {-1, true, DVector3(1, 0, 0), 2, 2},     // nothing hit: unchanged
      {0, false, DVector3(1, 0, 0), 2, 2},     // not snapped: unchanged
  };
  for (const Case& c : cases) {
    editor.selectedSplineLine = c.before;
    OnEditorPick(c.node, c.snapped, c.hit);
    EXPECT_EQ(editor.selectedSplineLine, c.after) << c.hit.x << " " << c.hit.z;
    EXPECT_EQ(ctx.GetSelectedSplineLine(), c.after);
  }
}

TEST_F(EditorModeContextTest, PickInModelPropertiesSelectsTheModelUntilANewTrack) {
  TrackScene scene;
  delete editor.track;
  editor.track = new EditTrack();
  scene.Hold(*editor.track);
  editor.track->SetDir(kSample.c_str());
  ASSERT_TRUE(editor.track->Load());
  ASSERT_GT(ctx.GetModelCount(), 2);
  EditingModes* modes = GetEditingModes();
  ASSERT_NE(modes, nullptr);
  // Other modes leave the model selection alone.
  editor.mode = EditingModes::MODE_POSITIONS;
  OnEditorPick(1, false, DVector3());
  EXPECT_EQ(modes->models.GetSelectedIndex(), -1);
  editor.mode = EditingModes::MODE_MODEL_PROPERTIES;
  OnEditorPick(2, false, DVector3());
  EXPECT_EQ(modes->models.GetSelectedIndex(), 2);
  ResetModeSelections();
  EXPECT_EQ(modes->models.GetSelectedIndex(), -1);

  // The models are the track's nodes; a flag set through one shows in the
  // node.
  const EditorModel m = ctx.GetModel(2);
  ASSERT_NE(m.flags, nullptr);
  EXPECT_STREQ(m.object, editor.track->GetNode(2)->name.cstr());
  EXPECT_STREQ(m.file, editor.track->GetNode(2)->file.cstr());
  *m.flags |= 0x40;
  EXPECT_EQ(editor.track->GetNode(2)->flags & 0x40u, 0x40u);
  EXPECT_EQ(ctx.GetModel(-1).flags, nullptr);
  EXPECT_EQ(ctx.GetModel(ctx.GetModelCount()).flags, nullptr);
  delete editor.track;
  editor.track = nullptr;
}

TEST_F(EditorModeContextTest, CameraPathIsTheCamerasOwn) {
  EXPECT_EQ(ctx.GetCameraPath(0), nullptr);
  ASSERT_TRUE(TrackAccess::AddCam(*editor.track));
  TrackAccess::Cam* cam = TrackAccess::GetCam(*editor.track, 0);
  ASSERT_NE(cam->GetPath(), nullptr);
  EXPECT_EQ(ctx.GetCameraPath(0), cam->GetPath());
  EXPECT_EQ(ctx.GetCameraPath(1), nullptr);
  EXPECT_EQ(ctx.GetCameraPath(-1), nullptr);
}

TEST_F(EditorModeContextTest, ViewAndPickAreTheEditors) {
  const float p[3] = {1, 2, 3};
  ctx.SetViewPosition(p);
  ctx.SetViewAngles(10, 20, 30);
  ctx.SetFov(42);
  const ViewTransform& v = editor.camera->transform;
  EXPECT_FLOAT_EQ(v.pos.y, 2);
  EXPECT_FLOAT_EQ(v.heading, 20);
  EXPECT_FLOAT_EQ(editor.camera->fov, 42);
  float q[3], pitch, heading, roll;
  ctx.GetViewPosition(q);
  ctx.GetViewAngles(&pitch, &heading, &roll);
  EXPECT_FLOAT_EQ(q[2], 3);
  EXPECT_FLOAT_EQ(roll, 30);
  EXPECT_FLOAT_EQ(ctx.GetFov(), 42);
  editor.pickStart.Set(4, 5, 6);
  editor.pickEnd.Set(7, 8, 9);
  EXPECT_FLOAT_EQ(ctx.GetPickStart()[1], 5);
  EXPECT_FLOAT_EQ(ctx.GetPickEnd()[2], 9);
  ctx.GotoPick();
  EXPECT_FLOAT_EQ(v.pos.y, 9);
  EXPECT_EQ(ctx.GetTrack(), editor.track);
}

}  // namespace
