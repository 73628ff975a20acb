// What a race of the sample installation shows, checked on pictures painted
// through the manager's frame (VManager::PaintFrame) as a user sees them:
// the sample car on the sample track at the installation's 1024 x 768, the
// race driven by the race host. Each check reads the picture's pixels (the
// checks themselves take a saved picture as well, racepictures.h).
// VT_KEEP_PICTURES names a folder where the pictures are kept as TGA.
#include <racehost/racehost.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>

#include <marl/dcamera.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "../../../engine/session/tests/support/racepictures.h"

namespace {

constexpr int kPicW = 1024, kPicH = 768;

std::atomic<uint32_t> g_picNow{0};
uint32_t PicNow() {
  return g_picNow.load();
}

class RaceHostPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    g_picNow = 100;
    QTimer::SetClock(PicNow);
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    // The installation's settings at the pictures' size (it ships 640 x 480,
    // and the frame port takes the settings' size), read from the working
    // folder before the installation's own.
    std::string settings = testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/vorta.ini");
    for (const char* key : {"width=", "height="}) {
      const size_t at = settings.find(std::string("  ") + key);
      ASSERT_NE(at, std::string::npos) << key;
      const size_t end = settings.find('\n', at);
      settings.replace(at, end - at, std::string("  ") + key + std::to_string(key[0] == 'w' ? kPicW : kPicH));
    }
    testkit::WriteFile("vorta.ini", settings);
    SetScreenScaleWindow(kPicW, kPicH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host pictures", kPicW, kPicH));
    marlGetDGlobal();
    RaceHost::Options o;
    o.car = "sample";
    o.maxSimTimePerFrame = 20;
    {
      ReportCapture quiet;
      host = std::make_unique<RaceHost>(o);
      ASSERT_TRUE(host->IsOk()) << quiet.All();
    }
    m = host->GetManager();
    car = host->GetVehicle(0);
    ASSERT_NE(car, nullptr);
    host->Start();
  }
  void TearDown() override {
    host.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }
  // One race frame of 20 ms.
  void Step() {
    g_picNow += 20;
    host->Frame();
  }
  // One race frame of 20 ms, painted (the cameras follow the car from frame
  // to frame).
  void PaintedStep() {
    Step();
    app->GetShell()->GetCanvas()->Select();
    m->PaintFrame();
  }
  // The frame painted through the manager, read back (and kept as name).
  racepictures::Picture Shoot(const char* name) {
    app->GetShell()->GetCanvas()->Select();
    m->PaintFrame();
    racepictures::Picture p;
    EXPECT_TRUE(racepictures::ReadBack(kPicW, kPicH, &p));
    if (const char* keep = std::getenv("VT_KEEP_PICTURES"))
      racepictures::SaveTga(p, std::string(keep) + "/" + name + ".tga");
    return p;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<RaceHost> host;
  VManager* m = nullptr;
  VCar* car = nullptr;
};

}  // namespace

TEST_F(RaceHostPictures, TheRaceFrameShowsTrackCarMinimapDialAndHeadlights) {
  // Past the start scene's fade from black and into the race.
  for (int i = 0; i < 250; i++) Step();
  // The helicopter camera: behind the car and above the road, looking at it.
  VScene* scene = m->GetScene();
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  for (int i = 0; i < 5; i++) Step();
  const racepictures::Picture frame = Shoot("race_behind");
  EXPECT_TRUE(racepictures::NotBlackNorOneColour(frame)) << racepictures::Describe(frame);

  // The minimap's drawn pixels span the track's loop: their box is at least
  // half the minimap's, both ways.
  const QRect& r = m->GetMinimapRect();
  const int mx = int(ScaleToScreenX(float(r.x))), mw = int(ScaleToScreenWidth(float(r.wid)));
  const int mh = int(ScaleToScreenY(float(r.hgt)));
  const int top = kPicH - int(ScaleToScreenY(float(r.y)));
  m->SetFlag(VManager::MINIMAP_ENABLE, false);
  const racepictures::Picture nomap = Shoot("race_nominimap");
  m->SetFlag(VManager::MINIMAP_ENABLE, true);
  racepictures::Box drawn;
  for (int y = top - mh; y < top; y++)
    for (int x = mx; x < mx + mw; x++)
      if (!frame.At(x, y).Near(nomap.At(x, y), 12)) drawn.Take(x, y);
  EXPECT_GE(drawn.Width() * 2, mw) << drawn.x0 << ".." << drawn.x1;
  EXPECT_GE(drawn.Height() * 2, mh) << drawn.y0 << ".." << drawn.y1;

  // From the chase camera the car's body covers the picture's lower middle:
  // there the picture differs from the same frame without the car.
  scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
  for (int i = 0; i < 100; i++) PaintedStep();
  const racepictures::Picture chase = Shoot("race_chase");
  car->Hide();
  const racepictures::Picture nocar = Shoot("race_chase_nocar");
  car->Show();
  EXPECT_GT(
      racepictures::ChangedShare(chase, nocar, kPicW * 2 / 5, kPicH / 5, kPicW * 3 / 5, kPicH * 2 / 5, 12),
      0.5f)
      << "the car's body";

  // The HUD's dial is whole: inside its circle no pixel is the bare 3-D
  // picture (the same view painted without the HUD, from the helicopter
  // mode), whatever lies under it.
  DCamera look;
  DRail rail;
  DDirector director;
  look.method = DCamera::METHOD_LOOKAT;
  look.up.Set(0, 1, 0);
  look.zNear = 0.2f;
  look.zFar = 1000;
  rail.AddCamera(&look);
  director.AddRail(&rail);
  director.SelectCamera(&rail, 0);
  const int cx = kPicW * 700 / 800, cy = kPicH * 100 / 600, radius = 60;
  for (float lift : {0.0f, 10.0f}) {
    SCOPED_TRACE(lift > 0 ? "sky under the dial" : "road under the dial");
    look.position = car->position + DVector3(0, 3, 0);
    look.target = car->position + DVector3(0.1f, lift, 0.1f);
    scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
    DDirector* own = scene->GetFramePort()->GetDirector();
    scene->GetFramePort()->SetDirector(&director);
    const racepictures::Picture hud = Shoot(lift > 0 ? "race_dial_sky" : "race_dial_road");
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    scene->GetFramePort()->SetDirector(&director);
    const racepictures::Picture bare = Shoot(lift > 0 ? "race_dial_sky_bare" : "race_dial_road_bare");
    scene->GetFramePort()->SetDirector(own);
    int inside = 0, bareThrough = 0;
    for (int y = cy - radius; y <= cy + radius; y++)
      for (int x = cx - radius; x <= cx + radius; x++) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius) continue;
        inside++;
        if (hud.At(x, y).Near(bare.At(x, y), 4)) bareThrough++;
      }
    EXPECT_LT(bareThrough * 50, inside)
        << bareThrough << " of " << inside << " pixels are the bare 3-D picture";
  }

  // The headlights light the road ahead of the car (the light's default
  // reach and beam): seen from above and behind, the road in front of the
  // car is brighter with the lights on; beside the car nothing changes.
  look.position = car->position + DVector3(0, 12, 0) - DVector3(car->rotation[2], 0, car->rotation[8]) * 4.0f;
  look.target = car->position + DVector3(car->rotation[2], 0, car->rotation[8]) * 10.0f;
  scene->SetCamMode(VScene::CAM_MODE_HELI);
  DDirector* own = scene->GetFramePort()->GetDirector();
  scene->GetFramePort()->SetDirector(&director);
  car->SetLights(false);
  car->UpdateLights();
  const racepictures::Picture dark = Shoot("race_lights_off");
  car->SetLights(true);
  car->UpdateLights();
  const racepictures::Picture lit = Shoot("race_lights_on");
  scene->GetFramePort()->SetDirector(own);
  car->SetLights(false);
  car->UpdateLights();
  const float aheadOff = racepictures::MeanLuma(dark, kPicW * 2 / 5, kPicH / 2, kPicW * 3 / 5, kPicH * 3 / 4);
  const float aheadOn = racepictures::MeanLuma(lit, kPicW * 2 / 5, kPicH / 2, kPicW * 3 / 5, kPicH * 3 / 4);
  EXPECT_GT(aheadOn, aheadOff + 5) << "the road ahead";
  const float besideOff = racepictures::MeanLuma(dark, 0, kPicH / 4, kPicW / 6, kPicH / 2);
  const float besideOn = racepictures::MeanLuma(lit, 0, kPicH / 4, kPicW / 6, kPicH / 2);
  EXPECT_NEAR(besideOn, besideOff, 1) << "beside the car";
  // Behind the car (the picture's bottom edge) stays as it was.
  EXPECT_NEAR(racepictures::MeanLuma(lit, 0, 0, kPicW / 5, kPicH / 10),
              racepictures::MeanLuma(dark, 0, 0, kPicW / 5, kPicH / 10), 1)
      << "behind the car";
}
