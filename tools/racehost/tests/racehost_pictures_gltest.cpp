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

#include <marl/dglobal.h>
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

TEST_F(RaceHostPictures, TheRaceFrameShowsTheTrackAndTheWholeMinimap) {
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
}
