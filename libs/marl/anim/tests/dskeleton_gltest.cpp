// Bone drawing on a real context: lines in the bone colours, points at the
// bone origins, and the enable state given back as it was.
#include <marl/dbone.h>
#include <marl/dskeleton.h>
#include <tessel/qcolor.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class SkeletonGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    window = std::make_unique<QXWindow>(nullptr, 0, 0, kSize, kSize);
    window->Create();
    ASSERT_NE(window->GetGLContext(), nullptr);
    window->GetGLContext()->Select(window.get());
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kSize, 0, kSize, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void Pixel(int x, int y, unsigned char* rgb) {
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    rgb[0] = p[0];
    rgb[1] = p[1];
    rgb[2] = p[2];
  }
  static constexpr int kSize = 64;
  std::unique_ptr<QXWindow> window;
};

}  // namespace

TEST_F(SkeletonGL, BonesDrawAsLinesAndPointsAndTheStateIsKept) {
  DSkeleton s;
  DBone* root = new DBone("root", nullptr);
  s.SetRoot(root);
  DBone* arm = root->AddChild("arm");
  root->world.Translate(8.5f, 8.5f, 0);
  root->length = 20;
  arm->world.SetRotationZ(3.14159265f / 2);  // pointing up
  arm->world.Translate(40.5f, 10.5f, 0);
  arm->length = 30;
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  DMatrix4 shift;
  shift.Translate(0, 2, 0);
  QColor red(255, 0, 0);
  s.Paint(&shift, &red);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  unsigned char c[3];
  Pixel(18, 10, c);  // the root's line (given colour)
  EXPECT_GT(c[0], 200);
  EXPECT_LT(c[1], 50);
  EXPECT_LT(c[2], 50);
  Pixel(40, 30, c);  // the child's line: white
  EXPECT_GT(c[0], 200);
  EXPECT_GT(c[1], 200);
  EXPECT_GT(c[2], 200);
  Pixel(40, 12, c);  // the child's origin: a green point
  EXPECT_LT(c[0], 50);
  EXPECT_GT(c[1], 200);
  Pixel(8, 10, c);  // the root's origin: a red point
  EXPECT_GT(c[0], 200);
  EXPECT_LT(c[1], 50);
  Pixel(30, 50, c);  // nothing drawn there
  EXPECT_EQ(c[0] + c[1] + c[2], 0);
}
