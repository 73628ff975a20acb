// Cameras against the OpenGL matrix stack: every view method computed on the
// processor equals the same transforms applied by OpenGL (gluLookAt,
// glRotatef, glTranslatef, glMultMatrixf), and SetupProjection leaves the
// projection of glFrustum, the viewport and the view loaded.
#include <marl/dcamera.h>

#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Gives each test a window of its own with its OpenGL context selected, since the tests read
// matrices back through glGet calls, which need a current context. The window is a member so that
// it outlives the test body.
class CameraGL : public ::testing::Test {
 protected:
  // A fatal failure in here makes gtest skip the test body, so no test calls OpenGL without a
  // context.
  void SetUp() override {
    // The test run always provides a display: its absence is a failure.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    window = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 64);
    window->Create();
    ASSERT_NE(window->GetGLContext(), nullptr);
    window->GetGLContext()->Select(window.get());
  }
  std::unique_ptr<QXWindow> window;
};

// Compares element by element in OpenGL's order. The tolerance is relative for values above 1 and
// absolute below: with eps 1e-5 an element of 200 may differ by 2e-3, one of 0.01 by 1e-5. An eps
// of 0 demands equal values.
void ExpectMatrix(const DMatrix4& m, const float* gl, float eps, const char* what) {
  for (int i = 0; i < 16; i++) {
    float tol = eps * std::fmax(1.0f, std::fabs(gl[i]));
    EXPECT_NEAR(m.m[i], gl[i], tol) << what << " element " << i;
  }
}

// The transforms of each method as the OpenGL calls that make them.
void GLView(const DCamera& c) {
  // OpenGL multiplies each call on the right, so in every case below the call written last acts
  // first on a point.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  switch (c.method) {
    case DCamera::METHOD_LOOKAT: {
      // The offset is subtracted from the eye only; the target stays as it is.
      DVector3 e = c.position - c.offset;
      gluLookAt(e.x, e.y, e.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z);
      break;
    }
    case DCamera::METHOD_ORBIT:
      // Points are turned by the orbit angles about the origin first and pushed back by the
      // distance last. The first angle goes in with its own sign, the other two negated.
      glTranslatef(0, 0, -c.distance);
      glRotatef(-c.orbit[2], 0, 0, 1);
      glRotatef(-c.orbit[1], 1, 0, 0);
      glRotatef(c.orbit[0], 0, 0, 1);
      break;
    case DCamera::METHOD_MATRIX:
      if (c.distance != 0) glTranslatef(0, 0, -c.distance);
      glTranslatef(c.target.x, c.target.y, c.target.z);
      glMultMatrixf(c.cameraMatrix.m);
      glTranslatef(c.position.x, c.position.y, c.position.z);
      break;
    case DCamera::METHOD_ANGLES:
      glRotatef(c.roll, 0, 0, 1);
      glRotatef(c.pitch, 1, 0, 0);
      glRotatef(c.yaw, 0, 1, 0);
      // Unlike in the orbit case, the distance comes last in the code and so moves points before
      // they are rotated.
      glTranslatef(0, 0, -c.distance);
      break;
    case DCamera::METHOD_CHASE: {
      DMatrix4 shear;
      // The shear angles are in radians, while the glRotatef angles are in degrees. This element
      // adds x * tan(shearY) to y; the other adds y * tan(shearX) to x.
      shear.At(1, 0) = std::tan(c.shearY);
      shear.At(0, 1) = std::tan(c.shearX);
      glMultMatrixf(shear.m);
      glRotatef(c.preYaw, 0, 1, 0);
      glTranslatef(c.target.x, c.target.y, c.target.z);
      glRotatef(c.roll, 0, 0, 1);
      glRotatef(c.pitch, 1, 0, 0);
      glRotatef(c.yaw, 0, 1, 0);
      glTranslatef(c.offset.x, c.offset.y, c.offset.z);
      glTranslatef(-c.position.x, -c.position.y, -c.position.z);
      break;
    }
    case DCamera::METHOD_FREE:
      // Position and distance act after the rotations here, so they move along the view's axes.
      // The clamped case subtracts the position before rotating.
      glTranslatef(-c.position.x, -c.position.y, -c.position.z);
      glTranslatef(0, 0, -c.distance);
      glRotatef(c.roll, 0, 0, 1);
      glRotatef(c.pitch, 1, 0, 0);
      glRotatef(c.yaw, 0, 1, 0);
      break;
    case DCamera::METHOD_CLAMPED:
      glTranslatef(c.target.x, c.target.y, c.target.z);
      glRotatef(c.roll, 0, 0, 1);
      glRotatef(c.pitch, 1, 0, 0);
      glRotatef(c.yaw, 0, 1, 0);
      glTranslatef(-c.position.x, -c.position.y, -c.position.z);
      break;
  }
}

}  // namespace

TEST_F(CameraGL, EveryViewMethodMatchesTheMatrixStack) {
  // Must cover just the methods GLView knows: it has no default case, so another number would be
  // compared with the identity.
  for (int method = 0; method <= 6; method++) {
    DCamera c;
    c.method = method;
    // Every field is nonzero, including those a given method ignores, so a method that reads a
    // wrong field or skips one does not pass by chance.
    c.position.Set(3, -2, 7.5f);
    c.target.Set(-1, 4, 2);
    c.offset.Set(0.5f, 1, -0.25f);
    c.up.Set(0.1f, 1, 0.2f);
    c.yaw = 33;
    c.pitch = -12;
    c.roll = 5;
    c.preYaw = 14;
    c.shearX = 0.1f;
    c.shearY = -0.05f;
    c.orbit[0] = 20;
    c.orbit[1] = 65;
    c.orbit[2] = -40;
    c.distance = 6;
    c.cameraMatrix.FromEuler(0.3f, -0.2f, 0.9f);
    c.cameraMatrix.Translate(1, 2, 3);
    GLView(c);
    float gl[16];
    // Read before InstallState, so nothing the camera does to the OpenGL state can alter the
    // expected matrix.
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    c.InstallState();
    ExpectMatrix(c.modelView, gl, 1e-5f, ("method " + std::to_string(method)).c_str());
  }
}

TEST_F(CameraGL, SetupProjectionLoadsProjectionViewportAndView) {
  struct Case {
    // The start and end are fractions of the frustum's width: 0 to 0.5 is the left half, 0.5 to 1
    // the right half.
    int flags;
    float start, end, aspect;
  } cases[] = {{0, 0, 1, 0}, {0, 0, 0.5f, 1.6f}, {0, 0.5f, 1, 1.6f}, {DCamera::FLAG_MIRROR, 0, 1, 1.25f}};
  for (const Case& k : cases) {
    DCamera c;
    c.flags = k.flags;
    c.projectionStart = k.start;
    c.projectionEnd = k.end;
    c.aspect = k.aspect;
    c.fov = 70;
    c.zNear = 0.5f;
    c.zFar = 2500;
    c.viewportX = 4;
    c.viewportY = 6;
    c.viewportWidth = 40;
    c.viewportHeight = 30;
    c.position.Set(1, 2, 3);
    c.SetupProjection(nullptr);

    GLint mode = 0, vp[4];
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // SetupProjection has to switch the matrix mode back after loading the projection, or later
    // transforms would land on the wrong stack.
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 4);
    EXPECT_EQ(vp[1], 6);
    EXPECT_EQ(vp[2], 40);
    EXPECT_EQ(vp[3], 30);
    float mv[16], prj[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // No tolerance: OpenGL must hold the very values the camera keeps.
    ExpectMatrix(c.modelView, mv, 0, "modelview");
    glGetFloatv(GL_PROJECTION_MATRIX, prj);
    ExpectMatrix(c.projection, prj, 0, "loaded projection");

    // The same projection made by OpenGL itself.
    float a = k.aspect != 0 ? k.aspect : 1;
    // The fov is the full vertical angle in degrees: half of 70 is 35, and tan(35°) * 0.5 gives a
    // top of about 0.35. An aspect of 0 counts as 1, not as the viewport's 40 to 30.
    double top = std::tan(70 * 3.141592653589793 / 360) * 0.5, right = top * a;
    for (float farPlane : {2500.0f, DCamera::FAR_PROJECTION_DISTANCE}) {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glFrustum(-right + 2 * right * k.start, -right + 2 * right * k.end, -top, top, 0.5, farPlane);
      // The mirror flag flips only the normal projection; the far projection is expected without
      // it.
      bool mirror = (k.flags & DCamera::FLAG_MIRROR) && farPlane == 2500.0f;
      if (mirror) glScalef(-1, 1, 1);
      glGetFloatv(GL_PROJECTION_MATRIX, prj);
      ExpectMatrix(farPlane == 2500.0f ? c.projection : c.farProjection, prj, 1e-5f, "glFrustum");
    }
    glMatrixMode(GL_MODELVIEW);
  }
}

TEST_F(CameraGL, ExplicitFrustumMatchesGLFrustum) {
  DCamera c;
  // No two opposite sides are equal in size, so a swapped or negated argument changes the matrix.
  c.SetFrustum(-0.3f, 0.5f, -0.2f, 0.25f, 0.4f, 800);
  c.SetupProjection(nullptr);
  float prj[16];
  // Has to come before glLoadIdentity, which overwrites the projection that SetupProjection
  // loaded.
  glGetFloatv(GL_PROJECTION_MATRIX, prj);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.3f, 0.5f, -0.2f, 0.25f, 0.4f, 800);
  float want[16];
  glGetFloatv(GL_PROJECTION_MATRIX, want);
  glMatrixMode(GL_MODELVIEW);
  ExpectMatrix(c.projection, want, 1e-5f, "explicit frustum");
  ExpectMatrix(c.projection, prj, 0, "loaded");
}
