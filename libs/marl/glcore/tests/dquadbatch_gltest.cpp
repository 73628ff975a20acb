// Quad batches drawn with their colours.
#include "support/glframe.h"

#include <marl/dquadbatch.h>

class DQuadBatchGL : public GLFrameTest {};

TEST_F(DQuadBatchGL, QuadsDrawWithTheirVertexColoursAndClipping) {
  DQuadBatch b(16, 16);
  b.SetClipRect(-1, 1, 0.5f, -1);
  // A red quad over the left half, a green one over the right half that
  // the clip rectangle cuts at x = 0.5.
  ASSERT_TRUE(b.AddQuad(-1, 1, 1, 2, 1, 0, 0, 1, 0, 0, 1, 1));
  ASSERT_TRUE(b.AddQuad(0, 1, 1, 2, 0, 1, 0, 1, 0, 0, 1, 1));
  glDisable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  b.Paint();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::vector<uint8_t> px = ReadFrame();
  EXPECT_EQ(Pixel(px, 10, 32)[0], 255);
  EXPECT_EQ(Pixel(px, 40, 32)[1], 255);
  EXPECT_EQ(Pixel(px, 60, 32)[1], 0);  // clipped away
}
