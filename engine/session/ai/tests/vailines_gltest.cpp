// The first car's driving lines painted over the sample track when the
// manager's gfx.show_ai_lines switch is on, read back from a real frame
// (the test run's Xvfb, Mesa's software renderer): seen from straight above
// line 0, the start line is yellow across the road, the racing line green
// along its middle, the next lines white; with the switch off, or when the
// first car has no driving lines, none of those colours is painted.
#include "support/roadcar.h"
#include "support/sampletrackworld.h"
#include "support/scenegraph.h"

#include <engine/session/vailines.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kAILinesW = 160, kAILinesH = 120;

// A driver's link to a car that only stands there: the painter needs the
// driver's lines, nothing of its driving.
struct AILinesStandingCar : robottest::StandInLimits {
  explicit AILinesStandingCar(VSceneCar* c_) : c(c_) {}
  VSceneCar* GetSceneCar() const override { return c; }
  int GetRobotWheelCount() const override { return 0; }
  bool GetWheelRoad(int, float*, float*) const override { return false; }
  float GetWheelLateralOffset(int) const override { return 0; }
  int GetCurrentLine() const override { return 0; }
  void SetGear(int) override {}
  void SetRobotControls(float, float, float) override {}
  const char* GetAIName() const override { return "standing"; }
  bool LoadsAILines() const override { return false; }
  VSceneCar* c;
};

// Counts of the painter's pure colours in a frame read back.
struct AILinesColours {
  int yellow = 0, green = 0, white = 0;
  int yellowNearCentre = 0, greenNearCentre = 0;
};

class VAILines_Display : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("ailinestest", "AI lines GL test", kAILinesW, kAILinesH));
    reports = std::make_unique<ReportCapture>();
    manager = std::make_unique<VManager>(0);
    graph = testsupport::MakePaintingGraph(kAILinesW, kAILinesH);
    world = std::make_unique<testsupport::SampleTrackWorld>(graph.get());
    scene = std::make_unique<VScene>(graph.get());
    scene->SetTrack(&world->track);
  }
  void TearDown() override {
    if (scene) scene->GetFramePort()->SetDirector(nullptr);
    scene.reset();
    world.reset();
    graph.reset();
    manager.reset();
    reports.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // The first car, on line 0, with a driver whose lines come from the
  // sample road's spline (withLines) or with none.
  VSceneCar* AddFirstCar(bool withLines) {
    auto* car = new VSceneCar();
    const VSplineLine& l = world->track.spline.GetLines()[0];
    car->Place(
        DVector3((l.left[0] + l.right[0]) / 2, (l.left[1] + l.right[1]) / 2, (l.left[2] + l.right[2]) / 2),
        0);
    car->robot = new VRobot(std::make_unique<AILinesStandingCar>(car));
    if (withLines) car->robot->GetTrackLines()->FromSpline(world->track.spline);
    EXPECT_TRUE(scene->AddCar(car));
    return car;
  }
  AILinesColours PaintAndCount() {
    const VSplineLine& l = world->track.spline.GetLines()[0];
    const DVector3 middle((l.left[0] + l.right[0]) / 2, (l.left[1] + l.right[1]) / 2,
                          (l.left[2] + l.right[2]) / 2);
    look.LookDownAt(middle);
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    scene->PlaceHelicopter(look.camera.position);
    scene->GetFramePort()->SetDirector(&look.director);
    scene->Paint();
    glFinish();
    std::vector<uint8_t> px(size_t(kAILinesW) * kAILinesH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kAILinesW, kAILinesH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    AILinesColours n;
    for (int y = 0; y < kAILinesH; y++)
      for (int x = 0; x < kAILinesW; x++) {
        const uint8_t* p = &px[(size_t(y) * kAILinesW + size_t(x)) * 4];
        const bool near = std::abs(x - kAILinesW / 2) <= 3 && std::abs(y - kAILinesH / 2) <= 3;
        if (p[0] == 255 && p[1] == 255 && p[2] == 0) {
          n.yellow++;
          if (near) n.yellowNearCentre++;
        } else if (p[0] == 0 && p[1] == 255 && p[2] == 0) {
          n.green++;
          if (near) n.greenNearCentre++;
        } else if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
          n.white++;
        }
      }
    return n;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<ReportCapture> reports;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<testsupport::SampleTrackWorld> world;
  std::unique_ptr<VScene> scene;
  // The editor's way of looking: one look-at camera on the first frame
  // port, straight down from 30 m at line 0's middle.
  testsupport::EditorView look{20};
};

}  // namespace

TEST_F(VAILines_Display, TheFirstCarsLinesPaintOverTheRoadOnlyWithTheSwitch) {
  ASSERT_TRUE(world->loaded);
  ASSERT_GT(world->track.spline.GetLineCount(), 3);
  AddFirstCar(true);

  manager->SetDebugFlag(VManager::DBG_SHOW_AI_LINES, false);
  const AILinesColours off = PaintAndCount();
  EXPECT_EQ(off.yellow, 0);
  EXPECT_EQ(off.green, 0);

  manager->SetDebugFlag(VManager::DBG_SHOW_AI_LINES, true);
  const AILinesColours on = PaintAndCount();
  // Line 0 runs across the picture's middle in yellow; the racing line
  // (u 0.5 from the spline) along the road through the middle in green;
  // the lines after it in white.
  EXPECT_GT(on.yellow, 20);
  EXPECT_GT(on.yellowNearCentre, 0);
  EXPECT_GT(on.green, 20);
  EXPECT_GT(on.greenNearCentre, 0);
  EXPECT_GT(on.white, off.white);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VAILines_Display, AFirstCarWithoutLinesPaintsNothing) {
  ASSERT_TRUE(world->loaded);
  AddFirstCar(false);
  manager->SetDebugFlag(VManager::DBG_SHOW_AI_LINES, true);
  const AILinesColours n = PaintAndCount();
  EXPECT_EQ(n.yellow, 0);
  EXPECT_EQ(n.green, 0);
}
