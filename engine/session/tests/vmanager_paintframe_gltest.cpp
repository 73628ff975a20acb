// The race frame through the manager on a real window (the test run's Xvfb)
// and the sample installation: the manager's start-up adds the frame port
// over the whole resolution, so a frame painted through
// VManager::PaintFrame shows the track without the host adding one.
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/dcameramanager.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldscene.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "support/racepictures.h"
#include "support/sampletrackworld.h"

namespace {

// The sample installation's resolution.
constexpr int kFrameW = 1024, kFrameH = 768;

}  // namespace

TEST(VManager_PaintFrame, TheManagersFramePortShowsTheSampleTrack) {
  testkit::TempDir dir{true};
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Manager frame GL test", kFrameW, kFrameH));
  marlGetDGlobal();
  {
    auto m = std::make_unique<VManager>(0);
    ASSERT_TRUE(m->Create());
    ASSERT_EQ(m->GetResWidth(), kFrameW);
    WorldScene* graph = m->GetSceneGraph();
    ASSERT_NE(graph, nullptr);
    // One port over the whole resolution, made by the manager.
    DFramePortList* ports = graph->GetCameraManager()->GetFramePorts();
    ASSERT_EQ(ports->GetCount(), 1);
    const QRect r = ports->Get(0)->GetRect();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.wid, kFrameW);
    EXPECT_EQ(r.hgt, kFrameH);
    VScene* scene = m->GetScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetFramePort(), ports->Get(0));
    {
      testsupport::SampleTrackWorld world(graph);
      ASSERT_TRUE(world.loaded);
      scene->SetTrack(&world.track);
      float p[3] = {0, 0, 0}, heading = 0;
      ASSERT_TRUE(world.RoadPoint(20, p, &heading));
      auto* car = new VSceneCar();
      car->Place(DVector3(p[0], p[1], p[2]), heading);
      scene->AddCar(car);
      scene->SetFocusCar(car);
      scene->SetCamMode(VScene::CAM_MODE_HELI);
      ASSERT_NE(scene->GetFramePort()->GetDirector(), nullptr);
      app->GetShell()->GetCanvas()->Select();
      m->PaintFrame();
      glFinish();
      racepictures::Picture picture;
      ASSERT_TRUE(racepictures::ReadBack(kFrameW, kFrameH, &picture));
      EXPECT_TRUE(racepictures::NotBlackNorOneColour(picture)) << racepictures::Describe(picture);
      scene->SetTrack(nullptr);
      scene->RemoveCar(car);  // deletes it
    }
  }
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
}
