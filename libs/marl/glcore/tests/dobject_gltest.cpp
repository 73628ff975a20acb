// Painted objects: placement on the matrix stack, hiding, the wireframe box.
#include "support/glframe.h"

#include <marl/dboundingbox.h>
#include <marl/dobject.h>

namespace {
// Records the model-view matrix it is painted with.
class Probe : public DObject {
 public:
  float m[16] = {};
  int paints = 0;
  void PaintGeometry() override {
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    paints++;
  }
};
int g_selects = 0, g_set3D = 0;
const DPaintSurface kSurface = {[] { g_selects++; }, [] { g_set3D++; }};
}  // namespace

class DObjectGL : public GLFrameTest {};

TEST_F(DObjectGL, PlacementIsTranslateThenRotationsThenScaleAndIsUndoneAfter) {
  Probe p;
  p.SetPosition(1, 2, 3);
  p.SetRotation(0, 90, 0);
  p.SetScale(2, 2, 2);
  p.Paint();
  ASSERT_EQ(p.paints, 1);
  // Column 0 (x axis) turned by 90 degrees about y to -z, scaled by 2.
  EXPECT_NEAR(p.m[0], 0, 1e-6f);
  EXPECT_NEAR(p.m[2], -2, 1e-6f);
  EXPECT_EQ(p.m[12], 1);
  EXPECT_EQ(p.m[14], 3);
  float after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_EQ(after[12], 0);

  p.SetNoTransform();
  p.Paint();
  EXPECT_EQ(p.m[12], 0);  // painted without its own placement
  p.Hide();
  p.Paint();
  EXPECT_EQ(p.paints, 2);
  p.Show();
  EXPECT_FALSE(p.IsHidden());
}

TEST_F(DObjectGL, TheSurfaceHooksRunUnlessTheCallerOwnsTheContext) {
  g_selects = g_set3D = 0;  // the program may run its tests more than once
  DObject::SetPaintSurface(&kSurface);
  Probe p;
  p.Paint();
  EXPECT_EQ(g_selects, 1);
  EXPECT_EQ(g_set3D, 1);
  p.objectFlags |= DObject::FLAG_NO_CONTEXT;
  p.Paint();
  EXPECT_EQ(g_selects, 1);
  DObject::SetPaintSurface(nullptr);
}

TEST_F(DObjectGL, BoundingBoxDrawsItsEdgesInYellow) {
  DBoundingBox b(DBox(DVector3(-0.5f, -0.5f, -0.5f), DVector3(0.5f, 0.5f, 0.5f)));
  b.Paint();
  std::vector<uint8_t> px = ReadFrame();
  // The left edge at x = -0.5 (pixel 15 or 16) is yellow; the middle stays
  // clear.
  const uint8_t* e = Pixel(px, 15, 32)[0] ? Pixel(px, 15, 32) : Pixel(px, 16, 32);
  EXPECT_EQ(e[0], 255);
  EXPECT_EQ(e[1], 255);
  EXPECT_EQ(e[2], 0);
  EXPECT_EQ(Pixel(px, 32, 32)[0], 0);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}
