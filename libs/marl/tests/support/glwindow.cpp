/*
 * Gives each display test its own window with a current OpenGL context, and reads texels and
 * pixels back as RGBA bytes. The readers go through DGL and need that context to be current.
 */
#include "support/glwindow.h"

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <cstdlib>

namespace marltest {

// Constructor and destructor are defined here because the header only forward-declares QXWindow,
// and unique_ptr needs the complete type to delete it.
GLTest::GLTest() = default;
GLTest::~GLTest() = default;

void GLTest::SetUp() {
  // The test run provides a display; without one these tests must fail.
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY for a display test";
  ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
  window = std::make_unique<QXWindow>(nullptr, 0, 0, kSize, kSize);
  window->Create();
  ASSERT_NE(window->GetGLContext(), nullptr);
  window->GetGLContext()->Select(window.get());
  ASSERT_NE(platform::GLGetCurrentContext(), nullptr) << platform::WindowLastError();
  // Errors left by window creation belong to no test.
  while (DGL::Get().GetError() != GL_NO_ERROR) {
  }
}

// GoogleTest calls this even after a failed SetUp, so window may be null here.
void GLTest::TearDown() {
  // Must come before the window is destroyed, while its context still exists.
  DGlobalCleanup();
  window.reset();
  QGLContext::SetCurrent(nullptr);
}

QGLContext* GLTest::Context() const {
  return window ? window->GetGLContext() : nullptr;
}

std::vector<uint8_t> ReadTexels(unsigned int target, int level, int* w, int* h) {
  const DGL& gl = DGL::Get();
  GLint tw = 0, th = 0;
  gl.GetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &tw);
  gl.GetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &th);
  if (w) *w = tw;
  if (h) *h = th;
  std::vector<uint8_t> px(size_t(tw) * th * 4);
  // A level with no size has nothing to read, so the result is empty.
  if (px.empty()) return px;
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // Row length 0 means rows as wide as the image; a larger leftover value would make the read
  // overrun px.
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.GetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

std::vector<uint8_t> ReadTexture(unsigned int id, int level, int* w, int* h) {
  // The texture stays bound to GL_TEXTURE_2D after the call.
  DGL::Get().BindTexture(GL_TEXTURE_2D, id);
  return ReadTexels(GL_TEXTURE_2D, level, w, h);
}

void ReadPixel(int x, int y, uint8_t out[4]) {
  const DGL& gl = DGL::Get();
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

}  // namespace marltest
