// The race frame through the manager on a real window (the test run's Xvfb)
// and the sample installation: the manager's start-up adds the frame port
// over the whole resolution, so a frame painted through
// VManager::PaintFrame shows the track without the host adding one; a
// host's splash is on screen from the first frame and the race waits for
// it; without one the start scene fades in from black.
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vsplash.h>
#include <engine/session/vtime.h>

#include <marl/dcameramanager.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldforegroundnode.h>
#include <world/worldscene.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/greenrace.h"
#include "support/racepictures.h"
#include "support/sampletrackworld.h"

namespace {

// The sample installation's resolution.
constexpr int kFrameW = 1024, kFrameH = 768;

std::atomic<uint32_t> g_frameNow{0};
uint32_t FrameNow() {
  return g_frameNow.load();
}

// A splash picture of one colour (an uncompressed 24-bit TGA).
void WriteSplash(const std::string& path, int r, int g, int b) {
  std::string bytes(18, '\0');
  bytes[2] = 2;
  bytes[12] = bytes[14] = 64;
  bytes[16] = 24;
  for (int i = 0; i < 64 * 64; i++) {
    bytes += char(b);
    bytes += char(g);
    bytes += char(r);
  }
  testkit::WriteFile(path, bytes);
}

// The manager of the sample installation with the sample track in its scene
// and one car on the road, seen from the helicopter camera; the real-time
// clock is the test's.
class VManagerRace : public ::testing::Test {
 protected:
  void SetUp() override {
    g_frameNow = 1000;
    QTimer::SetClock(FrameNow);
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Manager race GL test", kFrameW, kFrameH));
    marlGetDGlobal();
    m = std::make_unique<VManager>(0);
    ASSERT_TRUE(m->Create());
    scene = m->GetScene();
    world = std::make_unique<testsupport::SampleTrackWorld>(m->GetSceneGraph());
    ASSERT_TRUE(world->loaded);
    scene->SetTrack(&world->track);
    float p[3] = {0, 0, 0}, heading = 0;
    ASSERT_TRUE(world->RoadPoint(20, p, &heading));
    car = new VSceneCar();
    car->Place(DVector3(p[0], p[1], p[2]), heading);
    scene->AddCar(car);
    scene->SetFocusCar(car);
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    fade = static_cast<WorldForegroundNode*>(m->GetSlot(VManager::SLOT_FOREGROUND).object);
    ASSERT_NE(fade, nullptr);
    // No splash shown before (the splash's times are the process's).
    WriteSplash("splash.tga", 220, 30, 200);
    m->GetInfo()->SetInt("splash.time", 0);
    m->GetInfo()->SetInt("splash.fade_time", 0);
    ASSERT_TRUE(SplashLoad("splash.tga"));
    SplashClear();
  }
  // The frame painted and read back, the race not updated.
  racepictures::Picture Paint() {
    app->GetShell()->GetCanvas()->Select();
    m->PaintFrame();
    racepictures::Picture picture;
    EXPECT_TRUE(racepictures::ReadBack(kFrameW, kFrameH, &picture));
    return picture;
  }
  void TearDown() override {
    SplashClear();
    if (scene) {
      scene->SetTrack(nullptr);
      scene->RemoveCar(car);
    }
    world.reset();
    m.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    QTimer::SetClock(nullptr);
  }
  // One frame of ms (simulated and real, stepped by the millisecond): the
  // race's frame update, then the frame painted through the manager and
  // read back.
  racepictures::Picture Frame(int ms) {
    g_frameNow += uint32_t(ms);
    m->GetTime()->AddSimTime(ms);
    // The scene graph's nodes (the fade among them) move each 1 ms step.
    for (int i = 0; i < ms; i++) m->GetSceneGraph()->Update(0.001f);
    m->GetRace()->FrameUpdate();
    app->GetShell()->GetCanvas()->Select();
    m->PaintFrame();
    racepictures::Picture picture;
    EXPECT_TRUE(racepictures::ReadBack(kFrameW, kFrameH, &picture));
    return picture;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> m;
  VScene* scene = nullptr;
  std::unique_ptr<testsupport::SampleTrackWorld> world;
  VSceneCar* car = nullptr;  // the scene's
  WorldForegroundNode* fade = nullptr;
};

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

TEST_F(VManagerRace, TheSplashIsOnScreenFromTheFirstFrameAndTheRaceWaitsForIt) {
  m->GetInfo()->SetInt("splash.time", 500);
  m->GetInfo()->SetInt("splash.fade_time", 200);
  m->GetInfo()->SetInt("splash.width", 400);
  m->GetInfo()->SetInt("splash.height", 300);
  VRace* race = m->GetRace();
  race->Reset();
  ASSERT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
  // The picture without the splash, then with it.
  const racepictures::Picture plain = Paint();
  ASSERT_TRUE(SplashLoad("splash.tga"));
  const racepictures::Picture first = Frame(20);
  EXPECT_TRUE(SplashIsActive());
  EXPECT_EQ(race->GetState(), VRace::WAIT_FOR_CARS) << "the race waits for the splash";
  // The splash covers the picture's middle (400 x 300 pixels), not its
  // corners.
  const int cx = kFrameW / 2, cy = kFrameH / 2;
  EXPECT_GT(racepictures::ChangedShare(plain, first, cx - 150, cy - 100, cx + 150, cy + 100, 12), 0.9f);
  EXPECT_TRUE(first.At(cx, cy).Near(racepictures::Rgb{220, 30, 200}, 6)) << racepictures::Describe(first);
  EXPECT_LT(racepictures::ChangedShare(plain, first, 0, 0, 100, 100, 12), 0.05f);
  for (int t = 0; t < 600; t += 100) {
    Frame(100);
    EXPECT_EQ(race->GetState(), VRace::WAIT_FOR_CARS) << t;
  }
  // Past its time and fade the splash ends, and the race begins its start
  // scene (without a fade from black: the splash faded out itself).
  Frame(200);
  EXPECT_FALSE(SplashIsActive());
  Frame(20);
  EXPECT_EQ(race->GetState(), VRace::START_SCENE);
  EXPECT_LT(fade->GetValue(), 0.01f);
}

TEST_F(VManagerRace, TheStartSceneFadesInFromBlackAndTheSessionFadesOut) {
  ASSERT_EQ(SplashGetDuration(), 0);
  VRace* race = m->GetRace();
  race->Reset();
  std::vector<float> lumas;
  lumas.push_back(racepictures::MeanLuma(Frame(20), 0, 0, kFrameW, kFrameH));
  EXPECT_EQ(race->GetState(), VRace::START_SCENE);
  for (int i = 0; i < 60; i++) lumas.push_back(racepictures::MeanLuma(Frame(50), 0, 0, kFrameW, kFrameH));
  // Black at the start (the fade set at once), lit after three seconds.
  EXPECT_LT(lumas[0], 3) << lumas[0];
  EXPECT_TRUE(racepictures::FadesInFromBlack(lumas)) << lumas.front() << " .. " << lumas.back();
  // The end of a session fades out: once every car has finished and the
  // cool-down is over, the picture goes dark and the race waits for the fade
  // before it ends the session.
  ASSERT_EQ(racetest::StartRaceAtOnce(race), VRace::RUNNING);
  race->WaveFinishFlag();
  car->flags |= VSceneCar::FLAG_FINISHED;
  for (int i = 0; i < 400 && race->GetState() != VRace::FADING_OUT; i++) Frame(100);
  ASSERT_EQ(race->GetState(), VRace::FADING_OUT);
  const float lit = racepictures::MeanLuma(Frame(20), 0, 0, kFrameW, kFrameH);
  EXPECT_EQ(race->GetState(), VRace::FADING_OUT) << "the fade has just begun";
  float last = lit;
  for (int i = 0; i < 200 && race->GetState() == VRace::FADING_OUT; i++)
    last = racepictures::MeanLuma(Frame(50), 0, 0, kFrameW, kFrameH);
  EXPECT_GT(race->GetState(), VRace::FADING_OUT);
  EXPECT_GE(fade->GetValue(), 0.99f);
  EXPECT_GT(lit, 20) << "lit before the fade";
  EXPECT_LT(last, 4) << "dark at its end";
  VRace::SetHooks(nullptr);
}
