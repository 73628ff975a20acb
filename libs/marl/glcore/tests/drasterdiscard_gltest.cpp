// The rasteriser discard: nothing drawn or cleared while it lives, the
// state around the draws kept, and drawing as before once it is gone.
#include "support/glframe.h"

#include <marl/drasterdiscard.h>

namespace {

void RedQuad() {
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 0, 0, 1);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
}

}  // namespace

class DRasterDiscardGL : public GLFrameTest {};

TEST_F(DRasterDiscardGL, DrawsAndClearsNothingWhileItLivesAndAllAfter) {
  ASSERT_TRUE(DRasterDiscard::IsSupported());
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  {
    const DRasterDiscard discard(true);
    EXPECT_TRUE(discard.IsOn());
    EXPECT_TRUE(glIsEnabled(GL_RASTERIZER_DISCARD));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    RedQuad();
    // The state set between the draws still holds.
    glEnable(GL_BLEND);
  }
  EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  glDisable(GL_BLEND);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  std::vector<uint8_t> px = ReadFrame();
  // Still the blue of before: neither the green clear nor the red quad.
  EXPECT_EQ(Pixel(px, 32, 32)[0], 0);
  EXPECT_EQ(Pixel(px, 32, 32)[1], 0);
  EXPECT_EQ(Pixel(px, 32, 32)[2], 255);
  RedQuad();
  px = ReadFrame();
  EXPECT_EQ(Pixel(px, 32, 32)[0], 255);
  EXPECT_EQ(Pixel(px, 32, 32)[2], 0);
}

TEST_F(DRasterDiscardGL, NotAskedForItDrawsAsUsual) {
  {
    const DRasterDiscard discard(false);
    EXPECT_FALSE(discard.IsOn());
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    RedQuad();
  }
  const std::vector<uint8_t> px = ReadFrame();
  EXPECT_EQ(Pixel(px, 32, 32)[0], 255);
}
