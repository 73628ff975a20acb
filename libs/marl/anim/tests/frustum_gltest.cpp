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
#include <string>
#include <vector>

namespace {
class DFrustum_GL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY") && platform::WindowDisplayAvailable())
        << "needs a display: " << platform::WindowLastError();
    window = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 64);
    window->Create();
    ASSERT_NE(window->GetGLContext(), nullptr) << "no GL context";
    // A camera at (10, 0, 0) looking down -z with a 90 degree view.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-10, 0, 0);
  }
  std::unique_ptr<QXWindow> window;
};

DBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return DBox(DVector3(x0, y0, z0), DVector3(x1, y1, z1));
}
}  // namespace

TEST_F(DFrustum_GL, SetFromGLReadsBothMatricesAndAppliesTheOffset) {
  DFrustum f;
  f.SetFromGL();
  EXPECT_EQ(f.matModelView.m[12], -10);
  EXPECT_EQ(f.matProjection.m[11], -1);
  EXPECT_EQ(f.ClassifyBox(Box(9.5f, -0.5f, -2.5f, 10.5f, 0.5f, -1.5f)), 1);
  EXPECT_EQ(f.ClassifyBox(Box(-0.5f, -0.5f, -2.5f, 0.5f, 0.5f, -1.5f)), -1);
  // With an offset of (10, 0, 0) a box is tested as if moved by -offset.
  f.offset.Set(10, 0, 0);
  f.SetFromGL();
  EXPECT_EQ(f.matModelView.m[12], -20);
  EXPECT_EQ(f.ClassifyBox(Box(9.5f, -0.5f, -2.5f, 10.5f, 0.5f, -1.5f)), -1);
  EXPECT_EQ(f.ClassifyBox(Box(19.5f, -0.5f, -2.5f, 20.5f, 0.5f, -1.5f)), 1);
  // The OpenGL matrix is left as it was.
  float mv[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  EXPECT_EQ(mv[12], -10);
}

TEST_F(DFrustum_GL, CullerUpdateMatchesTheFrustumWithoutOffset) {
  DFrustum f;
  DCuller c;
  f.SetFromGL();
  c.Update();
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(c.plane[i].normal, f.plane[i].normal);
    EXPECT_EQ(c.plane[i].distance, f.plane[i].distance);
  }
  EXPECT_EQ(c.ClassifyBox(Box(10.5f, -0.2f, -2.2f, 13, 0.2f, -1.8f)), 0);
  EXPECT_TRUE(c.IsBoxVisible(Box(10.5f, -0.2f, -2.2f, 13, 0.2f, -1.8f)));
}

TEST_F(DFrustum_GL, PaintDrawsTheTwelveEdgesOfTheFixedVolumeInOrder) {
  // The identity as combined matrix leaves the fixed corners as they are; an
  // orthographic view of -10..10 (depth -20..20) keeps them all unclipped.
  DFrustum f;
  f.SetFromMatrix(DMatrix4());
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-10, 10, -10, 10, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  GLfloat buf[256];
  glFeedbackBuffer(256, GL_3D, buf);
  glRenderMode(GL_FEEDBACK);
  f.Paint();
  GLint n = glRenderMode(GL_RENDER);
  ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Window coordinates back to the volume's own.
  std::vector<DVector3> v;
  for (GLint i = 0; i < n;) {
    ASSERT_TRUE(buf[i] == GL_LINE_TOKEN || buf[i] == GL_LINE_RESET_TOKEN) << buf[i];
    for (int k = 0; k < 2; k++) {
      const float* p = buf + i + 1 + 3 * k;
      v.emplace_back((p[0] / 32 - 1) * 10, (p[1] / 32 - 1) * 10, 20 * (1 - 2 * p[2]));
    }
    i += 7;
  }
  ASSERT_EQ(v.size(), 24u);
  // Half-angles 40 degrees across and 8 degrees up: tan 40 = 0.8390996,
  // tan 8 = 0.1405408. Corners (-w, +h), (+w, +h), (-w, -h), (+w, -h).
  const float w1 = 0.08390996f, h1 = 0.01405408f, w2 = 8.390996f, h2 = 1.405408f;
  const DVector3 nc[4] = {{-w1, h1, 0.1f}, {w1, h1, 0.1f}, {-w1, -h1, 0.1f}, {w1, -h1, 0.1f}};
  const DVector3 fc[4] = {{-w2, h2, 10}, {w2, h2, 10}, {-w2, -h2, 10}, {w2, -h2, 10}};
  // Near top, left, right, bottom; the joins in corner order; far the same.
  const DVector3 want[24] = {nc[0], nc[1], nc[0], nc[2], nc[1], nc[3], nc[2], nc[3],
                             nc[0], fc[0], nc[1], fc[1], nc[2], fc[2], nc[3], fc[3],
                             fc[0], fc[1], fc[0], fc[2], fc[1], fc[3], fc[2], fc[3]};
  for (int i = 0; i < 24; i++) {
    EXPECT_NEAR(v[i].x, want[i].x, 2e-3f) << "vertex " << i;
    EXPECT_NEAR(v[i].y, want[i].y, 2e-3f) << "vertex " << i;
    EXPECT_NEAR(v[i].z, want[i].z, 2e-3f) << "vertex " << i;
  }
}

TEST(DFrustum_Reports, PointClassificationIsNotAvailableAndPrintsNamePlanes) {
  static int warnings;
  static std::string dump;
  warnings = 0;  // the program may run its tests more than once
  dump.clear();
  QReportHook oldW = qwarn_sethook([](const char*) { warnings++; });
  QReportHook oldD = qdbg_sethook([](const char* t) { dump += t; });
  DFrustum f;
  f.SetFromMatrix(DMatrix4());
  EXPECT_EQ(f.ClassifyPoint(DVector3()), 1);
  EXPECT_EQ(warnings, 1);
  f.DbgPrint("cam");
  qwarn_sethook(oldW);
  qdbg_sethook(oldD);
  EXPECT_EQ(dump.rfind("DFrustum: [cam]\n", 0), 0u);
  // Top is printed before bottom, each under its own name.
  EXPECT_NE(dump.find("DPlane3: normal(    0.00,   -1.00,    0.00), distance     1.00 [top]"),
            std::string::npos);
  EXPECT_NE(dump.find("DPlane3: normal(    0.00,    1.00,    0.00), distance     1.00 [bottom]"),
            std::string::npos);
  EXPECT_LT(dump.find("[top]"), dump.find("[bottom]"));
}
