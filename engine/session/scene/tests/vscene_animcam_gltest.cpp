// The scene's animated editing camera on a real window (the test run's
// Xvfb): switched on, the frame painted through the scene shows the same
// view as before plus the move gizmo's three axis lines at the world's
// origin; switched off, the lines are gone and the view is the old one.
#include <engine/session/vgizmo.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>

#include <marl/dcamera.h>
#include <marl/dcameraanimated.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qrect.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "support/scenegraph.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAnimCamSize = 128;

class VSceneAnimCamDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::WriteFile("vorta.ini", "");
    ASSERT_NO_FATAL_FAILURE(
        testkit::OpenTestApp("animcamtest", "Animated camera GL test", kAnimCamSize, kAnimCamSize));
    reports = std::make_unique<ReportCapture>();
    manager = std::make_unique<VManager>(0);
    graph = testsupport::MakePaintingGraph(kAnimCamSize, kAnimCamSize);
    scene = std::make_unique<VScene>(graph.get());
    // The editor's way: the helicopter mode and a director of its own with
    // one look-at camera on the first frame port.
    editor.camera.position.Set(1, 1, 5);
    editor.camera.target.Set(1, 1, 0);
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    Port()->SetDirector(&editor.director);
  }
  void TearDown() override {
    scene.reset();
    graph.reset();
    manager.reset();
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  DFramePort* Port() const { return graph->GetCameraManager()->GetFramePorts()->Get(0); }
  void Paint() {
    scene->Paint();
    testkit::ReadBackBuffer(kAnimCamSize, kAnimCamSize, &frame);
  }
  // Pixels of one pure colour (channel c bright, the others dark): their
  // count and the box around them.
  using Ink = testsupport::PureInk;
  Ink Find(int c) const { return testsupport::FindPureInk(frame, kAnimCamSize, kAnimCamSize, c); }
  // The pixel column (or row) of a point x (or y) seen 5 m ahead by the
  // editor's view, which looks along -z through (1, 1).
  static int AnimCamPixel(float v) {
    return int(kAnimCamSize / 2 + kAnimCamSize / 2 * (v - 1) / (5 * std::tan(0.5236f)));
  }

  testkit::TempDir dir{true};
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VScene> scene;
  testsupport::EditorView editor{60, 100};
  std::vector<uint8_t> frame;
};

}  // namespace

TEST_F(VSceneAnimCamDisplay, TheGizmosAxesShowWhileOnAndAreGoneAfterLeaving) {
  // Before: the editor's view, no lines.
  Paint();
  EXPECT_EQ(Find(0).n, 0);
  EXPECT_EQ(Find(1).n, 0);
  EXPECT_EQ(Find(2).n, 0);
  const std::vector<uint8_t> before = frame;

  // On: the animated camera shows the editor's view (a copy of its
  // camera) with the gizmo at the world's origin, down and left of the
  // middle: red runs right to x = 1, green up to y = 1, blue towards the
  // eye, further down and left.
  scene->ToggleAnimatedCamera();
  ASSERT_EQ(Port()->GetDirector(), scene->GetAnimatedDirector());
  Paint();
  const Ink red = Find(0), green = Find(1), blue = Find(2);
  ASSERT_GT(red.n, 10) << reports->All();
  ASSERT_GT(green.n, 10);
  ASSERT_GT(blue.n, 2);
  const int o = AnimCamPixel(0), end = AnimCamPixel(1);
  EXPECT_NEAR(red.x0, o, 2);
  EXPECT_NEAR(red.x1, end, 2);
  EXPECT_NEAR(red.y0, o, 2);
  EXPECT_LE(red.y1 - red.y0, 2) << "a line across";
  EXPECT_NEAR(green.x0, o, 2);
  EXPECT_NEAR(green.y0, o, 2);
  EXPECT_NEAR(green.y1, end, 2);
  EXPECT_LE(green.x1 - green.x0, 2) << "a line upwards";
  EXPECT_LE(blue.x1, o + 1);
  EXPECT_LE(blue.y1, o + 1);
  EXPECT_GE(o - blue.x0, 2);
  EXPECT_GE(o - blue.y0, 2);

  // The gizmo moves with the keys while on.
  scene->GetEditorUtilities()->GetGizmo()->Move(-1, 0, 0);
  Paint();
  EXPECT_NEAR(Find(0).x0, AnimCamPixel(-1), 2);
  EXPECT_NEAR(Find(0).x1, AnimCamPixel(0), 2);

  // Off: the editor's director again, no lines, the same frame as before.
  scene->ToggleAnimatedCamera();
  EXPECT_EQ(Port()->GetDirector(), &editor.director);
  Paint();
  EXPECT_EQ(Find(0).n, 0);
  EXPECT_EQ(Find(1).n, 0);
  EXPECT_EQ(Find(2).n, 0);
  EXPECT_TRUE(frame == before);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
  Port()->SetDirector(nullptr);
}
