// The move gizmo drawn by the scene's renderer on a real window (the test
// run's Xvfb): its three axis lines in red, green and blue read back where
// they belong, and where they move with Alt+7.
#include <engine/session/vgizmo.h>

#include <marl/dcamera.h>
#include <marl/dglobal.h>
#include <marl/dpipe.h>
#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <testkit/reportcapture.h>
#include <testkit/testapp.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "support/scenegraph.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kGizmoSize = 128;

class VGizmoDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("gizmotest", "Gizmo GL test", kGizmoSize, kGizmoSize));
    reports = std::make_unique<ReportCapture>();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(VT_SOURCE_DIR);
    scene = std::make_unique<WorldScene>(WorldRenderer::Make);
    auto* r = static_cast<WorldRenderer*>(scene->GetRenderer());
    r->SetShaderFolder((std::string(VT_SOURCE_DIR) + "/data/renderer/shaders").c_str());
    DCamera* c = scene->GetCamera();
    c->method = DCamera::METHOD_LOOKAT;
    c->target.Set(0, 0, -1);
    c->fov = 60;
    c->aspect = 1;
    c->viewportWidth = c->viewportHeight = kGizmoSize;
    scene->GetPipe()->Sync();
  }
  void TearDown() override {
    utilities.reset();
    scene.reset();
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    std::filesystem::current_path(previous);
  }
  void Render() {
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    scene->Render();
    testkit::ReadBackBuffer(kGizmoSize, kGizmoSize, &frame);
  }
  // Pixels of one pure colour (channel c bright, the others dark): their
  // count and the box around them.
  using Ink = testsupport::PureInk;
  Ink Find(int c) const { return testsupport::FindPureInk(frame, kGizmoSize, kGizmoSize, c); }
  // The pixel column or row of a point x (or y) at depth z.
  static int PixelOf(float v, float z) {
    return int(kGizmoSize / 2 + kGizmoSize / 2 * v / (-z * std::tan(0.5236f)));
  }

  std::filesystem::path previous;
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<VEditorUtilities> utilities;
  std::vector<uint8_t> frame;
};

}  // namespace

TEST_F(VGizmoDisplay, TheAxesAreDrawnInTheirColoursAndMoveWithAltSeven) {
  utilities = std::make_unique<VEditorUtilities>(scene.get());
  VGizmo* g = utilities->GetGizmo();
  g->SetPosition(-1, -1, -5);
  Render();
  const Ink red = Find(0), green = Find(1), blue = Find(2);
  ASSERT_GT(red.n, 10) << reports->All();
  ASSERT_GT(green.n, 10);
  ASSERT_GT(blue.n, 2);
  // Red from (-1, -1) to (0, -1) at depth 5; green from (-1, -1) up to
  // (-1, 0); blue from the origin towards the eye, down and to the left.
  const int ox = PixelOf(-1, -5), oy = PixelOf(-1, -5);
  EXPECT_NEAR(red.x0, ox, 2);
  EXPECT_NEAR(red.x1, PixelOf(0, -5), 2);
  EXPECT_LE(red.y1 - red.y0, 2) << "a line across";
  EXPECT_NEAR(green.y0, oy, 2);
  EXPECT_NEAR(green.y1, PixelOf(0, -5), 2);
  EXPECT_LE(green.x1 - green.x0, 2) << "a line upwards";
  EXPECT_LE(blue.x1, ox + 1);
  EXPECT_LE(blue.y1, oy + 1);
  EXPECT_GE(ox - blue.x0, 2);

  // Five steps of Alt+7: 0.5 m further along x.
  QEvent e;
  e.type = QEvent::KEYPRESS;
  e.n = '7' | QK_ALT;
  for (int i = 0; i < 5; i++) utilities->HandleKey(e);
  Render();
  const Ink moved = Find(0);
  EXPECT_NEAR(moved.x0, PixelOf(-0.5f, -5), 2);
  EXPECT_NEAR(moved.x1, PixelOf(0.5f, -5), 2);

  // With the utilities gone nothing is drawn.
  utilities.reset();
  Render();
  EXPECT_EQ(Find(0).n, 0);
  EXPECT_EQ(Find(1).n, 0);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VGizmoDisplay, WindowPointsComeBackInWorldCoordinates) {
  // A frustum of half-width 1 at the near plane 1: the middle of the window
  // at depth 0 is (0, 0, -1), its top-right corner (1, 1, -1).
  glViewport(0, 0, kGizmoSize, kGizmoSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float middle[3] = {kGizmoSize / 2.0f, kGizmoSize / 2.0f, 0};
  const float corner[3] = {kGizmoSize, kGizmoSize, 0};
  float w[3];
  VGizmo::WindowToWorld(middle, w);
  EXPECT_NEAR(w[0], 0, 1e-4f);
  EXPECT_NEAR(w[1], 0, 1e-4f);
  EXPECT_NEAR(w[2], -1, 1e-4f);
  VGizmo::WindowToWorld(corner, w);
  EXPECT_NEAR(w[0], 1, 1e-4f);
  EXPECT_NEAR(w[1], 1, 1e-4f);
  EXPECT_NEAR(w[2], -1, 1e-4f);
  EXPECT_FALSE(reports->Reported("Unproject failed"));
  // Matrices without an inverse: a warning and the origin.
  glScalef(0, 0, 0);
  VGizmo::WindowToWorld(middle, w);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(w[2], 0);
  EXPECT_TRUE(reports->Reported("Unproject failed")) << reports->All();
}
