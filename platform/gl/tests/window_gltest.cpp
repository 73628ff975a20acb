// The window layer on a real display (the test run provides one Xvfb).
#include <platform/gl.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {
class Window_GL : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so a machine without a display reports
  // a failed test rather than a skipped one.
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY") && platform::WindowDisplayAvailable())
        << "needs a display: " << platform::WindowLastError();
  }
};

platform::WindowDesc Desc(int w, int h) {
  platform::WindowDesc d;
  d.title = "Test \x80 window";  // Windows-1252 euro sign
  d.x = 20;
  d.y = 30;
  d.width = w;
  d.height = h;
  return d;
}
}  // namespace

TEST_F(Window_GL, OpensWithTheAskedPixelFormatAndACompatibilityContext) {
  platform::Window* w = platform::WindowOpen(Desc(320, 200));
  ASSERT_NE(w, nullptr) << platform::WindowLastError();
  platform::GLContext* c = platform::GLContextCreate(w, nullptr);
  ASSERT_NE(c, nullptr) << platform::WindowLastError();
  // Creation leaves the previous (no) context current.
  EXPECT_EQ(platform::GLGetCurrentContext(), nullptr);
  ASSERT_TRUE(platform::GLMakeCurrent(w, c));
  EXPECT_EQ(platform::GLGetCurrentContext(), c);

  platform::PixelFormat pf;
  ASSERT_TRUE(platform::GLGetCurrentPixelFormat(&pf));
  EXPECT_EQ(pf.colorBits, 24);
  EXPECT_EQ(pf.alphaBits, 8);
  EXPECT_EQ(pf.depthBits, 24);
  EXPECT_EQ(pf.stencilBits, 8);
  EXPECT_TRUE(pf.doubleBuffer);
  // And from OpenGL itself.
  GLint bits = 0;
  // The bit-depth queries are answered by a compatibility context; a core profile no longer has
  // them and would record an error instead.
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_EQ(bits, 24);
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_EQ(bits, 8);
  glGetIntegerv(GL_ALPHA_BITS, &bits);
  EXPECT_EQ(bits, 8);
  EXPECT_TRUE(platform::GLIsCompatibilityProfile());

  // Fixed-function calls work: a matrix round trip.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // The matrix comes back column after column, so the translation sits in elements 12 to 14 and
  // m[12] is the x of 1.
  EXPECT_EQ(m[12], 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  EXPECT_NE(platform::GLExtensionString(), nullptr);
  EXPECT_NE(platform::GLGetProcAddress("glActiveTextureARB"), nullptr);
  EXPECT_STRNE(platform::GLVersion(), "");

  // Clear and present.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  // The pixel is read from the back buffer before the swap, because its contents are undefined
  // afterwards. The clear colour is pure blue, so the third byte of the RGBA pixel is 255.
  glReadBuffer(GL_BACK);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[2], 255);
  platform::WindowSwap(w);

  // The context is released before it is deleted, and the window it was made on is closed last.
  platform::GLMakeCurrent(nullptr, nullptr);
  EXPECT_EQ(platform::GLGetCurrentContext(), nullptr);
  platform::GLContextDelete(c);
  platform::WindowClose(w);
}

TEST_F(Window_GL, MovesAndResizesAndKeepsBoxesAndTitle) {
  platform::Window* w = platform::WindowOpen(Desc(200, 100));
  ASSERT_NE(w, nullptr);
  int x, y, wd, ht;
  platform::WindowGetRect(w, &x, &y, &wd, &ht);
  EXPECT_EQ(wd, 200);
  EXPECT_EQ(ht, 100);
  platform::WindowResize(w, 300, 150);
  platform::WindowGetRect(w, nullptr, nullptr, &wd, &ht);
  EXPECT_EQ(wd, 300);
  EXPECT_EQ(ht, 150);
  platform::WindowMove(w, 50, 60);
  platform::WindowGetRect(w, &x, &y, &wd, &ht);
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 60);
  // The width set by the resize must survive the move.
  EXPECT_EQ(wd, 300);
  // Windows-1252 in, UTF-8 at the system.
  EXPECT_STREQ(platform::WindowGetTitleUtf8(w), "Test \xE2\x82\xAC window");
  // Byte E9 becomes U+00E9 (C3 A9), while 93 and 94 become the curly quotes U+201C and U+201D,
  // three bytes each. No hex digit follows an escape here, as it would be read as part of it.
  platform::WindowSetTitle(w, "Caf\xe9 \x93q\x94");
  EXPECT_STREQ(platform::WindowGetTitleUtf8(w), "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
  platform::WindowRaise(w);
  bool mn, mx;
  platform::WindowGetBoxes(w, &mn, &mx);
  EXPECT_TRUE(mn && mx);
  platform::WindowSetBoxes(w, true, false);
  platform::WindowGetBoxes(w, &mn, &mx);
  EXPECT_TRUE(mn);
  EXPECT_FALSE(mx);
  platform::WindowClose(w);
}

TEST_F(Window_GL, BorderlessAndFullScreenStylesOpen) {
  platform::WindowDesc d = Desc(160, 120);
  d.style = platform::WINDOW_BORDERLESS;
  platform::Window* w = platform::WindowOpen(d);
  ASSERT_NE(w, nullptr);
  platform::WindowClose(w);

  // A display mode the virtual screen does not have: the window still
  // opens, and the failure is reported.
  d.style = platform::WINDOW_FULLSCREEN;
  d.fullWidth = 123;
  d.fullHeight = 45;
  bool failed = false;
  w = platform::WindowOpen(d, &failed);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(failed);
  // Looking for the asked size in the text ties the error to this mode, so a message left by some
  // earlier failure would not pass.
  EXPECT_NE(std::strstr(platform::WindowLastError(), "123x45x32"), nullptr);
  platform::WindowClose(w);
}

TEST_F(Window_GL, SharedContextsSeeTheSameTextures) {
  platform::Window* w = platform::WindowOpen(Desc(64, 64));
  ASSERT_NE(w, nullptr);
  platform::GLContext* a = platform::GLContextCreate(w, nullptr);
  // Passing a as the second argument makes b share its objects; the null given for a itself shares
  // with nothing.
  platform::GLContext* b = platform::GLContextCreate(w, a);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(platform::GLMakeCurrent(w, a));
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // glGenTextures only reserves the name. The texture exists from its first bind, and without that
  // glIsTexture would answer false even in the context that made the name.
  glBindTexture(GL_TEXTURE_2D, tex);
  ASSERT_TRUE(platform::GLMakeCurrent(w, b));
  EXPECT_TRUE(glIsTexture(tex));
  // Neither context may be current when deleted, so the thread lets go of b first; both go before
  // their window.
  platform::GLMakeCurrent(nullptr, nullptr);
  platform::GLContextDelete(b);
  platform::GLContextDelete(a);
  platform::WindowClose(w);
}
