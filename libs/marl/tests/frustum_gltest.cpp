// Frustum and culler read from the OpenGL matrices of a real context.
#include <marl/dculler.h>
#include <marl/dfrustum.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
// Each test gets its own window and matrices, and is skipped when there is no display or context.
class FrustumGL : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable())
      GTEST_SKIP() << "no display: " << platform::WindowLastError();
    window = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 64);
    window->Create();
    if (!window->GetGLContext()) GTEST_SKIP() << "no context";
    // A camera at (10, 0, 0) looking down -z with a 90 degree view.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Near is 1 and far is 3, so the visible half-width at depth d is d itself.
    glFrustum(-1, 1, -1, 1, 1, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-10, 0, 0);
  }
  std::unique_ptr<QXWindow> window;
};

DBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
  return DBox(DVector3(x0, y0, z0), DVector3(x1, y1, z1));
}
}  // namespace

TEST_F(FrustumGL, SetFromGLReadsBothMatricesAndAppliesTheOffset)
{
  DFrustum f;
  f.SetFromGL();
  EXPECT_EQ(f.matModelView.m[12], -10);
  EXPECT_EQ(f.matProjection.m[11], -1);
  // In eye space this box spans x -0.5 to 0.5 at depths 1.5 to 2.5, wholly inside, which gives 1.
  EXPECT_EQ(f.ClassifyBox(Box(9.5f, -0.5f, -2.5f, 10.5f, 0.5f, -1.5f)), 1);
  // Here eye x is -10.5 to -9.5, far left of the half-width of 2.5, which gives -1.
  EXPECT_EQ(f.ClassifyBox(Box(-0.5f, -0.5f, -2.5f, 0.5f, 0.5f, -1.5f)), -1);
  // With an offset of (10, 0, 0) a box is tested as if moved by -offset.
  f.offset.Set(10, 0, 0);
  f.SetFromGL();
  // The offset is subtracted on top of the camera translation: -10 - 10 = -20.
  EXPECT_EQ(f.matModelView.m[12], -20);
  EXPECT_EQ(f.ClassifyBox(Box(9.5f, -0.5f, -2.5f, 10.5f, 0.5f, -1.5f)), -1);
  // A box around x = 20 now lands at eye x = 0 and is inside.
  EXPECT_EQ(f.ClassifyBox(Box(19.5f, -0.5f, -2.5f, 20.5f, 0.5f, -1.5f)), 1);
  // The OpenGL matrix is left as it was.
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  // Still -10, so the offset went only into the frustum's copy.
  EXPECT_EQ(mv[12], -10);
}

TEST_F(FrustumGL, CullerUpdateMatchesTheFrustumWithoutOffset)
{
  DFrustum f;
  DCuller c;
  f.SetFromGL();
  c.Update();
  for (int i = 0; i < 6; i++) {
    // Compared without tolerance: both objects must derive identical planes from the same OpenGL
    // matrices.
    EXPECT_EQ(c.plane[i].normal, f.plane[i].normal);
    EXPECT_EQ(c.plane[i].distance, f.plane[i].distance);
  }
  // Eye x runs from 0.5 to 3 while the half-width is at most 2.2 at these depths, so the box
  // straddles the right plane and gives 0.
  EXPECT_EQ(c.ClassifyBox(Box(10.5f, -0.2f, -2.2f, 13, 0.2f, -1.8f)), 0);
  EXPECT_TRUE(c.IsBoxVisible(Box(10.5f, -0.2f, -2.2f, 13, 0.2f, -1.8f)));
}

TEST_F(FrustumGL, PaintDrawsTheWireframeWithoutErrors)
{
  DFrustum f;
  f.SetFromMatrix(DMatrix4());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  f.Paint();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(FrustumReports, PointClassificationIsNotAvailableAndPrintsNamePlanes)
{
  // Static because the hooks are plain function pointers: their lambdas cannot capture locals but
  // can use statics.
  static int warnings = 0;
  static std::string dump;
  QReportHook oldW = qwarn_sethook([](const char *) { warnings++; });
  QReportHook oldD = qdbg_sethook([](const char *t) { dump += t; });
  DFrustum f;
  f.SetFromMatrix(DMatrix4());
  EXPECT_EQ(f.ClassifyPoint(DVector3()), 1);
  EXPECT_EQ(warnings, 1);
  f.DbgPrint("cam");
  // Put the earlier hooks back, so reports from later tests do not reach these counters.
  qwarn_sethook(oldW);
  qdbg_sethook(oldD);
  // rfind from position 0 can match only at the start, making this a prefix check.
  EXPECT_EQ(dump.rfind("DFrustum: [cam]\n", 0), 0u);
  // Top is printed before bottom, each under its own name.
  EXPECT_NE(dump.find("DPlane3: normal(    0.00,   -1.00,    0.00), distance     1.00 [top]"), std::string::npos);
  // Normals point inward: with the identity matrix the bottom plane is y + 1 = 0, and the top one
  // is -y + 1 = 0.
  EXPECT_NE(dump.find("DPlane3: normal(    0.00,    1.00,    0.00), distance     1.00 [bottom]"), std::string::npos);
  EXPECT_LT(dump.find("[top]"), dump.find("[bottom]"));
}
