// The window layer on a real display (the test run provides one Xvfb).
#include <platform/gl.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// SetUp runs before each test, and a skip there keeps the test body from running, so a machine
// without a display reports skips instead of failures.
class WindowLayer : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // DISPLAY is looked at first, so when it is unset this check does not start the video
    // subsystem.
    if (!std::getenv("DISPLAY") || !plat::WindowDisplayAvailable())
      GTEST_SKIP() << "no display: " << plat::WindowLastError();
  }
};

// Leaves style and format at their defaults: a framed window with 24 colour, 8 alpha, 24 depth and
// 8 stencil bits. The title is a string literal, so the pointer stays valid in the returned copy.
plat::WindowDesc Desc(int w, int h)
{
  plat::WindowDesc d;
  d.title = "Test \x80 window";  // Windows-1252 euro sign
  d.x = 20;
  d.y = 30;
  d.width = w;
  d.height = h;
  return d;
}
}  // namespace

TEST_F(WindowLayer, OpensWithTheAskedPixelFormatAndACompatibilityContext)
{
  plat::Window *w = plat::WindowOpen(Desc(320, 200));
  ASSERT_NE(w, nullptr) << plat::WindowLastError();
  plat::GLContext *c = plat::GLContextCreate(w, nullptr);
  ASSERT_NE(c, nullptr) << plat::WindowLastError();
  // Creation leaves the previous (no) context current.
  EXPECT_EQ(plat::GLGetCurrentContext(), nullptr);
  ASSERT_TRUE(plat::GLMakeCurrent(w, c));
  EXPECT_EQ(plat::GLGetCurrentContext(), c);

  plat::PixelFormat pf;
  ASSERT_TRUE(plat::GLGetCurrentPixelFormat(&pf));
  // The expected numbers are the PixelFormat defaults; 24 colour bits are the sum of 8 each for
  // red, green and blue.
  EXPECT_EQ(pf.colorBits, 24);
  EXPECT_EQ(pf.alphaBits, 8);
  EXPECT_EQ(pf.depthBits, 24);
  EXPECT_EQ(pf.stencilBits, 8);
  EXPECT_TRUE(pf.doubleBuffer);
  // And from OpenGL itself.
  GLint bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_EQ(bits, 24);
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 8);
  glGetIntegerv(GL_ALPHA_BITS, &bits);
  EXPECT_EQ(bits, 8);
  EXPECT_TRUE(plat::GLIsCompatibilityProfile());

  // Fixed-function calls work: a matrix round trip.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // OpenGL returns matrices column by column, so the x translation of 1 lands in element 12, the
  // first of the fourth column.
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_NE(plat::GLExtensionString(), nullptr);
  EXPECT_NE(plat::GLGetProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_STRNE(plat::GLVersion(), "");

  // Clear and present.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  // The pixel is read before the swap, because the back buffer's contents are undefined after it.
  glReadBuffer(GL_BACK);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // Index 2 is the blue byte of the RGBA pixel, and the clear colour's blue of 1.0 reads back as
  // 255.
  EXPECT_EQ(px[2], 255);
  plat::WindowSwap(w);

  plat::GLMakeCurrent(nullptr, nullptr);
  EXPECT_EQ(plat::GLGetCurrentContext(), nullptr);
  plat::GLContextDelete(c);
  plat::WindowClose(w);
}

TEST_F(WindowLayer, MovesAndResizesAndKeepsBoxesAndTitle)
{
  plat::Window *w = plat::WindowOpen(Desc(200, 100));
  ASSERT_NE(w, nullptr);
  int x, y, wd, ht;
  plat::WindowGetRect(w, &x, &y, &wd, &ht);
  EXPECT_EQ(wd, 200);
  EXPECT_EQ(ht, 100);
  plat::WindowResize(w, 300, 150);
  // Null outputs are skipped, so the size can be read alone.
  plat::WindowGetRect(w, nullptr, nullptr, &wd, &ht);
  EXPECT_EQ(wd, 300);
  EXPECT_EQ(ht, 150);
  plat::WindowMove(w, 50, 60);
  plat::WindowGetRect(w, &x, &y, &wd, &ht);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(wd, 300);
  plat::WindowSetTitle(w, "Caf\xe9");
  plat::WindowRaise(w);
  bool mn, mx;
  plat::WindowGetBoxes(w, &mn, &mx);
  EXPECT_TRUE(mn && mx);
  // The two flags get different values so that a mix-up between them would show.
  plat::WindowSetBoxes(w, true, false);
  plat::WindowGetBoxes(w, &mn, &mx);
  EXPECT_TRUE(mn);
  EXPECT_FALSE(mx);
  plat::WindowClose(w);
}

TEST_F(WindowLayer, BorderlessAndFullScreenStylesOpen)
{
  plat::WindowDesc d = Desc(160, 120);
  d.style = plat::WINDOW_BORDERLESS;
  plat::Window *w = plat::WindowOpen(d);
  ASSERT_NE(w, nullptr);
  plat::WindowClose(w);

  // A display mode the virtual screen does not have: the window still
  // opens, and the failure is reported.
  d.style = plat::WINDOW_FULLSCREEN;
  d.fullWidth = 123;
  d.fullHeight = 45;
  bool failed = false;
  w = plat::WindowOpen(d, &failed);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(failed);
  // WindowSetFullScreenMode writes the refused mode into the error text; the 32 is the default
  // fullBits.
  EXPECT_NE(std::strstr(plat::WindowLastError(), "123x45x32"), nullptr);
  plat::WindowClose(w);
}

TEST_F(WindowLayer, SharedContextsSeeTheSameTextures)
{
  plat::Window *w = plat::WindowOpen(Desc(64, 64));
  ASSERT_NE(w, nullptr);
  plat::GLContext *a = plat::GLContextCreate(w, nullptr);
  plat::GLContext *b = plat::GLContextCreate(w, a);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(plat::GLMakeCurrent(w, a));
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // glGenTextures only reserves a name; the texture object exists from its first bind, and
  // glIsTexture would return false without it.
  glBindTexture(GL_TEXTURE_2D, tex);
  ASSERT_TRUE(plat::GLMakeCurrent(w, b));
  // Context b never bound this name, so it can only know the texture through sharing with a.
  EXPECT_TRUE(glIsTexture(tex));
  plat::GLMakeCurrent(nullptr, nullptr);
  plat::GLContextDelete(b);
  plat::GLContextDelete(a);
  plat::WindowClose(w);
}
