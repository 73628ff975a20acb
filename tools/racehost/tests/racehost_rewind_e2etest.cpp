// The race host on a window: a car drives the sample track's road for 30 s
// with the telemetry log recording; "rewind time 10" typed at the console
// puts it back where the log had it 10 s before. The picture read back from
// straight above that logged place shows the car's reference point (its
// origin, painted by the car-points overlay) at the picture's centre.
#include <racehost/racehost.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrewind.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <tessel/qapp.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldscene.h>

#include <dynel/psignal.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRewindW = 320, kRewindH = 240;

std::atomic<uint32_t> g_rewindShotNow{0};
uint32_t RewindShotNow() {
  return g_rewindShotNow.load();
}

// The box of the car origin's white point (15 pixels square) within 20
// pixels of the picture's centre; false when there is none.
bool RewindWhiteBox(const std::vector<uint8_t>& px, float* cx, float* cy) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = kRewindH / 2 - 20; y <= kRewindH / 2 + 20; y++)
    for (int x = kRewindW / 2 - 20; x <= kRewindW / 2 + 20; x++) {
      const uint8_t* p = &px[(size_t(y) * kRewindW + size_t(x)) * 4];
      if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  if (x1 < 0) return false;
  *cx = (x0 + x1) / 2.0f;
  *cy = (y0 + y1) / 2.0f;
  return x1 - x0 >= 10 && y1 - y0 >= 10;
}

}  // namespace

TEST(RaceHostRewindShot, TheRewoundCarStandsWhereTheLogHadItInThePicture) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini",
                     "resolution\n{\n  width=320\n  height=240\n}\n"
                     "race\n{\n  quickstart=1\n  laps=5\n}\naudio\n{\n  enable=0\n}\n"
                     "log\n{\n  enable=1\n  type=2\n  period=10\n  groups\n  {\n    engine=1\n"
                     "    orientation=1\n    position=1\n    lap=1\n  }\n}\n");
  g_rewindShotNow = 100;
  QTimer::SetClock(RewindShotNow);
  SetScreenScaleWindow(kRewindW, kRewindH);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host rewind", kRewindW, kRewindH));
  marlGetDGlobal();
  VCommandWords::SetHandler("rewind time ", CommandRewindTime);
  {
    ReportCapture quiet;
    RaceHost::Options o;
    o.followRoad = true;
    o.speed = 45;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VManager* m = host.GetManager();
    VRace* race = m->GetRace();
    race->StartEvent();
    host.Start();
    g_rewindShotNow += 10;
    host.Frame();
    race->TriggerLights();
    for (int i = 0; i < 5 && race->GetState() != VRace::RUNNING; i++) {
      g_rewindShotNow += 10;
      host.Frame();
    }
    ASSERT_EQ(race->GetState(), VRace::RUNNING);
    for (int f = 0; f < 1500; f++) {  // 30 s in frames of 20 ms
      g_rewindShotNow += 20;
      host.Frame();
    }
    const int now = m->GetTime()->GetSimTime();
    ASSERT_GE(now, 29000);
    const VLog* log = m->GetLog();
    ASSERT_NE(log->GetPosSignal(0), nullptr);
    const float t = float(now - 10000) * 0.001f;
    const DVector3 logged(log->GetPosSignal(0)->GetValueAt(t), log->GetPosSignal(1)->GetValueAt(t),
                          log->GetPosSignal(2)->GetValueAt(t));

    // The picture: straight down from 30 m above the logged place, the
    // car-points overlay on.
    VScene* scene = m->GetScene();
    WorldScene* graph = m->GetSceneGraph();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(graph, nullptr);
    if (!scene->GetFramePort())
      graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, kRewindW, kRewindH));
    ASSERT_NE(scene->GetFramePort(), nullptr);
    DDirector director;
    DRail rail;
    DCamera camera;
    camera.method = DCamera::METHOD_LOOKAT;
    camera.up.Set(0, 1, 0);
    camera.fov = 50;
    camera.zNear = 0.2f;
    camera.zFar = 1000;
    camera.position.Set(logged.x, logged.y + 30, logged.z + 0.01f);
    camera.target = logged;
    rail.AddCamera(&camera);
    director.AddRail(&rail);
    director.SelectCamera(&rail, 0);
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    scene->PlaceHelicopter(camera.position);
    scene->GetFramePort()->SetDirector(&director);
    m->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, true);
    std::vector<uint8_t> before, after;
    scene->Paint();
    glFinish();
    testkit::ReadBackBuffer(kRewindW, kRewindH, &before);
    float cx = 0, cy = 0;
    EXPECT_FALSE(RewindWhiteBox(before, &cx, &cy)) << "the car drove on: not under the camera";

    ExecCommand("rewind time 10", VCMD_CONSOLE);
    RaceHost::Car* car = host.GetCar(0);
    EXPECT_LT((car->position - logged).Length(), 0.1f);
    scene->PlaceHelicopter(camera.position);
    scene->Paint();
    glFinish();
    testkit::ReadBackBuffer(kRewindW, kRewindH, &after);
    ASSERT_TRUE(RewindWhiteBox(after, &cx, &cy)) << "the car's point is under the camera";
    // 30 m up with 50 degrees of view, a pixel is about 9 cm: 0.1 m is
    // within two pixels of the centre.
    EXPECT_NEAR(cx, (kRewindW - 1) / 2.0f, 2.0f);
    EXPECT_NEAR(cy, (kRewindH - 1) / 2.0f, 2.0f);
    m->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, false);
    scene->GetFramePort()->SetDirector(nullptr);
  }
  VCommandWords::ResetDefaults();
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  QTimer::SetClock(nullptr);
  ResetScreenScale();
}
