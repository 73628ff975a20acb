// Shadow volumes drawn into the stencil buffer.
#include "support/geobfixture.h"
#include "support/glframe.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dpipe.h>
#include <marl/dshadowvolume.h>

class DShadowVolumeGL : public GLFrameTest {};

TEST_F(DShadowVolumeGL, VolumeWallsCountIntoTheStencilSeenFromTheSide) {
  // A lit square at y = 0.5 (x and z in -0.5..0.5), light straight down,
  // extruded by 1: seen along -z, the front and back walls cover x -0.5..0.5,
  // y -0.5..0.5 and each adds one to the stencil.
  DGeode m("square");
  testgeo::Fill(m.AddGeob(), {-0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0.5f, 0.5f},
                {0, 1, 2, 2, 1, 3});
  DShadowVolume v;
  v.Build(&m, DVector3(0, -1, 0), 1);
  ASSERT_EQ(v.volumeVertices, 16);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  v.Paint();
  GLuint list = v.listVolume;
  ASSERT_NE(list, 0u);
  v.Paint();  // the list is built once and replayed
  EXPECT_EQ(v.listVolume, list);
  v.PaintCaps();
  EXPECT_NE(v.listCaps, 0u);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  std::vector<uint8_t> st(kSize * kSize);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kSize, kSize, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, st.data());
  // Inside the walls: the two walls, drawn twice (the front cap lies
  // edge-on at y = 0.5 and covers no pixel).
  EXPECT_EQ(st[32 * kSize + 32], 4);
  EXPECT_EQ(st[4 * kSize + 4], 0);
  EXPECT_EQ(st[60 * kSize + 32], 0);
}

TEST_F(DShadowVolumeGL, DebugViewsDrawTheVolumeAndTheCapsOutlines) {
  // Seen from above: the lit square's front cap outline in green.
  DGeode m("square");
  testgeo::Fill(m.AddGeob(), {-0.5f, 0, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 0.5f},
                {0, 1, 2, 2, 1, 3});
  DShadowVolume v;
  v.Build(&m, DVector3(0, -1, 0), 1);
  glRotatef(90, 1, 0, 0);  // look down the y axis
  DPipe pipe;
  v.PaintDebugLines(&pipe);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::vector<uint8_t> px = ReadFrame();
  // The diagonal of the two cap triangles crosses the middle.
  bool green = false;
  for (int d = -1; d <= 1; d++)
    green |= Pixel(px, 32 + d, 32 + d)[1] == 255 || Pixel(px, 32 + d, 32 - d)[1] == 255;
  EXPECT_TRUE(green);
  EXPECT_FALSE(pipe.IsEnabled(DPipe::BLEND));
  v.PaintDebug(&pipe);
  EXPECT_TRUE(pipe.IsEnabled(DPipe::BLEND));
}
