// What the graphics library's display tests share: a small window whose
// OpenGL context is current for the whole test (the test fails, not skips,
// without a display), the graphics global released afterwards, and texel
// read-back helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

class QXWindow;
class QGLContext;

namespace marltest {

class GLTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 128;
  GLTest();
  ~GLTest() override;
  void SetUp() override;
  void TearDown() override;
  QGLContext* Context() const;

  std::unique_ptr<QXWindow> window;
};

// The texels of one level of the bound texture of a target (a 2-D target or
// a cube face), RGBA bytes, bottom row first; *w and *h get the level size.
std::vector<uint8_t> ReadTexels(unsigned int target, int level, int* w = nullptr, int* h = nullptr);
// The texels of a texture by name (bound to GL_TEXTURE_2D for the read).
std::vector<uint8_t> ReadTexture(unsigned int id, int level, int* w = nullptr, int* h = nullptr);
// RGBA of one pixel of the bound read buffer.
void ReadPixel(int x, int y, uint8_t out[4]);

}  // namespace marltest
