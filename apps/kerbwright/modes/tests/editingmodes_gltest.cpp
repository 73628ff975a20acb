// Each mode's 3-D paint on a real window (the test run's Xvfb), read back
// once: 64 x 64 pixels over x and y in -8..8, looking down the z axis.
#include <kerbwright_modes/editingmodes.h>

#include <kerbwright_modes/trackaccess.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>
#include <marl/danimatedcamera.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgl.h>
#include <tessel/qalloc.h>
#include <testkit/planewindow.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class ModeDisplay : public ::testing::Test {
 protected:
  ModeDisplay() : modes(ed) {}
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(plane.Open(false)); }
  void TearDown() override { plane.Close(); }
  void Read() { ASSERT_NO_FATAL_FAILURE(plane.Read()); }
  // Whether a pixel within the box of plane points has the colour.
  bool Has(float x0, float y0, float x1, float y1, int r, int g, int b) const {
    return plane.Has(x0, y0, x1, y1, r, g, b, 4);
  }

  testkit::PlaneWindow plane;
  FakeEditor ed;
  EditingModes modes;
};

void Set3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

}  // namespace

TEST_F(ModeDisplay, PositionsModePaintsThePositions) {
  ed.track->grid.resize(1);
  Set3(ed.track->grid[0].from, -6.875f, -3.375f, 0);
  Set3(ed.track->grid[0].to, -1.875f, -3.375f, 0);
  modes.Get(EditingModes::MODE_POSITIONS)->Paint3D(0);
  Read();
  EXPECT_TRUE(Has(-4, -3.375f, -4, -3.375f, 0, 255, 0));
}

// The selected camera in light red with its cubes; the other camera's
// cubes are not painted; the preview cube with the preview flag.
TEST_F(ModeDisplay, TrackCamerasModePaintsCamerasCubesAndPreview) {
  TrackAccess::SetCamCount(*ed.track, 2);
  TrackAccess::Cam& a = *TrackAccess::GetCam(*ed.track, 0);
  TrackAccess::Cam& b = *TrackAccess::GetCam(*ed.track, 1);
  Set3(a.pos, -4.125f, -7, 0);
  Set3(a.pos2, -4.125f, -1, 0);
  Set3(b.pos, 4.125f, -7, 0);
  Set3(b.pos2, 4.125f, -1, 0);
  Set3(a.cube[0], -4, 5, 0);
  Set3(b.cube[0], 4, 5, 0);
  Set3(b.cube[1], 4, 5, 0);
  Set3(b.cube[2], 4, 5, 0);
  modes.cameras.Select(1);
  modes.cameras.Paint3D(0);
  Read();
  EXPECT_TRUE(Has(-4.125f, -4, -4.125f, -4, 255, 0, 0));
  EXPECT_TRUE(Has(4.125f, -4, 4.125f, -4, 255, 180, 180));
  EXPECT_TRUE(Has(4, 5, 4, 5, 255, 128, 255));
  EXPECT_FALSE(Has(-4, 5, -4, 5, 255, 128, 255));
  // The preview point (on the cubes' path) is painted on request only.
  ed.tick = 1000;
  modes.cameras.PreviewMotion();
  for (int c = 0; c < 3; c++) Set3(b.cube[c], 7, -7, 0);
  DGL::Get().Clear(GL_COLOR_BUFFER_BIT);
  modes.cameras.Paint3D(0);
  Read();
  EXPECT_FALSE(Has(4, 5, 4, 5, 255, 128, 255));
  modes.cameras.Paint3D(EditingMode::PAINT_PREVIEW);
  Read();
  EXPECT_TRUE(Has(4, 5, 4, 5, 255, 128, 255));
}

// The road seen from above: the selected line's cube, the key-framed span
// in see-through yellow and the key frame's line in yellow.
TEST_F(ModeDisplay, KeyframeCamerasModePaintsSpanLineAndCube) {
  // Lines across x at z = -6, -4, ..., 6 (the road runs along z).
  for (int i = 0; i < 7; i++) {
    VSplineLine l;
    Set3(l.left, -2, 0, -6.125f + 2 * i);
    Set3(l.right, 2, 0, -6.125f + 2 * i);
    ed.track->spline.AddLine(l);
  }
  ed.track->spline.BuildAll();
  TrackAccess::SetCamCount(*ed.track, 1);
  modes.cameras.Select(0);
  DAnimatedCamera* path = ed.GetCameraPath(0);
  const VSplineLine* lines = ed.track->spline.GetLines();
  DAnimatedCameraKey k = {};
  k.t = lines[1].distance;
  path->SetKeyFrame(k);
  k.t = lines[4].distance;
  path->SetKeyFrame(k);
  ed.splineLine = 4;
  const float toPlane[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  DGL::Get().LoadMatrixf(toPlane);
  modes.keyframes.Paint3D(0);
  Read();
  // z of line i is at plane y = -6.125 + 2i.
  EXPECT_TRUE(Has(0, -2.375f, 0, -1.875f, 51, 51, 0));  // span, lines 1..3
  EXPECT_FALSE(Has(0, 2.5f, 0, 3.5f, 51, 51, 0));       // beyond line 4
  // Line 1 carries a key frame: white (under the span's edge, tinted).
  EXPECT_TRUE(Has(-1.5f, -4.5f, -1.5f, -3.75f, 255, 255, 255) ||
              Has(-1.5f, -4.5f, -1.5f, -3.75f, 255, 255, 204));
  EXPECT_TRUE(Has(-1, 1.5f, 1, 2.5f, 155, 55, 155));  // the cube at line 4, seen from below
}

TEST_F(ModeDisplay, ModelPropertiesModeOutlinesTheSelectedModel) {
  DGeode model("box");
  DGeob* g = model.AddGeob();
  const float pos[9] = {-4, -4, 0, 4, -4, 0, 4, 4, 0};
  g->vertices = 3;
  g->vertex = static_cast<float*>(qcalloc(sizeof(pos)));
  std::memcpy(g->vertex, pos, sizeof(pos));
  FakeModel m;
  m.file = "box.dof";
  m.model = &model;
  ed.models.push_back(m);
  modes.models.SelectModelByIndex(0);
  DGL::Get().ClearColor(0.5f, 0.5f, 0.5f, 1);
  DGL::Get().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  modes.models.Paint3D(0);
  Read();
  // Dashes lighter and darker than the grey along the left edge (smoothed
  // thin lines only tint their pixels), nothing inside.
  int lighter = 0, darker = 0, inside = 0;
  constexpr int kSize = testkit::PlaneWindow::kSize;
  for (int iy = 0; iy < kSize; iy++)
    for (int ix = 0; ix < kSize; ix++) {
      const int v = plane.px[(iy * kSize + ix) * 4];
      const bool edge = ix >= 14 && ix <= 17 && iy >= 18 && iy <= 46;
      const bool in = ix >= 20 && ix <= 44 && iy >= 20 && iy <= 44;
      if (edge && v > 150) lighter++;
      if (edge && v < 105) darker++;
      if (in && (v > 140 || v < 115)) inside++;
    }
  EXPECT_GT(lighter, 0);
  EXPECT_GT(darker, 0);
  EXPECT_EQ(inside, 0);
}
