// Overlay polygons painted: only quads draw, the alpha channel gathers.
#include "support/glframe.h"

#include <marl/dmesh.h>
#include <marl/dpoly.h>

class DMeshGL : public GLFrameTest {};

TEST_F(DMeshGL, QuadsPaintWithTheirAlphaAndTrianglesPaintNothing) {
  DMesh m;
  m.objectFlags |= DObject::FLAG_NO_CONTEXT;
  ASSERT_TRUE(m.AddRect(1, 2, 0, 0));  // integer sizes: x -0..1 wide in -1..1 view
  DPoly* p = m.GetPoly(0);
  // A quad over the left half, half transparent.
  DPolyVertex v[4] = {{-1, -1, 0, 0, 0, {}}, {0, -1, 0, 1, 0, {}}, {0, 1, 0, 1, 1, {}}, {-1, 1, 0, 0, 1, {}}};
  for (int i = 0; i < 4; i++) p->SetVertex(i, v[i]);
  p->SetBlendMode(DPoly::BLEND_ALPHA);
  p->SetAlpha(0.5f);
  DPoly tri;
  tri.Define(3);
  DPolyVertex t[3] = {{0, -1, 0, 0, 0, {}}, {1, -1, 0, 0, 0, {}}, {1, 1, 0, 0, 0, {}}};
  for (int i = 0; i < 3; i++) tri.SetVertex(i, t[i]);
  m.Paint();
  tri.Paint();
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::vector<uint8_t> px = ReadFrame();
  const uint8_t* l = Pixel(px, 16, 32);
  EXPECT_NEAR(l[0], 128, 2);  // white at half alpha over black
  EXPECT_NEAR(l[3], 64, 2);   // second pass: alpha 0.5 * 0.5 added
  EXPECT_EQ(Pixel(px, 56, 32)[0], 0);
}
