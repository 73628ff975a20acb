// The race host with the sample car's HUD on a real window (the test run's
// Xvfb): after a few frames of driving, the rev counter, the speed and gear
// read-outs and the throttle bar are painted over the picture, read back
// and kept as a screenshot (racehost_hud.tga in the working folder).
#include <racehost/racehost.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vbestline.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/session/vview.h>
#include <engine/session/vviewset.h>
#include <engine/vehicle/vcar.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The sample installation's resolution.
constexpr int W = 1024, H = 768;

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() {
  return g_now.load();
}

// Rows bottom first, as read back.
void WriteTga(const std::string& name, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(W & 0xFF);
  bytes[13] = uint8_t(W >> 8);
  bytes[14] = uint8_t(H & 0xFF);
  bytes[15] = uint8_t(H >> 8);
  bytes[16] = 24;
  for (size_t i = 0; i < size_t(W) * H; i++) {
    bytes.push_back(rgba[i * 4 + 2]);
    bytes.push_back(rgba[i * 4 + 1]);
    bytes.push_back(rgba[i * 4 + 0]);
  }
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

TEST(RaceHostDisplay, TheSampleCarsHudIsPaintedOverThePicture) {
  testkit::TempDir dir{true};
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  ASSERT_TRUE(std::filesystem::exists("data/images/hud_dial.tga")) << "the build makes the HUD images";
  g_now = 100;
  QTimer::SetClock(FakeNow);
  SetScreenScaleWindow(W, H);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host HUD", W, H));
  marlGetDGlobal();
  {
    RaceHost::Options o;
    o.hud = true;
    o.speed = 25;  // 90 km/h
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk());
    host.Start();
    for (int i = 0; i < 20; i++) {
      g_now += 16;
      host.Frame();
    }
    VSceneCar* car = host.GetManager()->GetScene()->GetFocusCar();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->viewSet, nullptr);
    EXPECT_EQ(car->viewSet->GetViewCount(), 4);
    EXPECT_STREQ(car->viewSet->GetView(0)->GetName(), "default");

    app->GetShell()->GetCanvas()->Select();
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    host.PaintHud();
    std::vector<uint8_t> pixels;
    testkit::ReadBackBuffer(W, H, &pixels);
    WriteTga("racehost_hud.tga", pixels);
    if (const char* keep = std::getenv("VT_KEEP_SCREENSHOT"))
      std::filesystem::copy_file("racehost_hud.tga", keep, std::filesystem::copy_options::overwrite_existing);
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * W + size_t(x)) * 4]; };
    // The dial's centre (700, 100 virtual) is dark, its rim light, and the
    // needle red; the background elsewhere stays the clear colour.
    const int cx = W * 700 / 800, cy = H * 100 / 600;
    int red = 0, rim = 0;
    for (int y = cy - 100; y < cy + 100; y++)
      for (int x = cx - 100; x < cx + 100; x++) {
        const uint8_t* p = at(x, y);
        if (p[0] > 180 && p[1] < 80 && p[2] < 80) red++;
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) rim++;
      }
    EXPECT_GT(red, 50) << "the needle";
    EXPECT_GT(rim, 200) << "the dial's rim and ticks";
    const uint8_t* sky = at(W / 4, H / 2);
    EXPECT_NEAR(sky[0], 26, 2);
    EXPECT_NEAR(sky[2], 77, 2);
    // White digits of the speed read-out (660, 200 virtual, 3 cells).
    int white = 0;
    for (int y = H * 200 / 600; y < H * 200 / 600 + 45; y++)
      for (int x = W * 660 / 800; x < W * 660 / 800 + 70; x++)
        if (at(x, y)[0] > 200 && at(x, y)[1] > 200) white++;
    EXPECT_GT(white, 40) << "the speed";
    // The anti-lock light (590, 60 virtual, a 32 x 16 cell) shows nothing
    // while the brakes are off: no "0" beside the dial.
    int abs = 0;
    for (int y = H * 60 / 600; y < H * 76 / 600; y++)
      for (int x = W * 590 / 800; x < W * 622 / 800; x++)
        if (at(x, y)[0] > 200 && at(x, y)[1] > 200) abs++;
    EXPECT_EQ(abs, 0) << "the anti-lock light while the brakes are off";
    // The gear read-out (684, 50 virtual, one 32 x 32 cell) names the stand-in
    // car's third gear as the gearbox does: of the gear image's ten cells,
    // "3rd" (gear index 4) is the one the painted cell matches best.
    const std::string gears = testkit::ReadFile("data/images/hud_gears.tga");
    ASSERT_EQ(gears.size(), 18u + 512u * 32u * 4u);
    auto opaque = [&](int cell, int u, int v) {
      return uint8_t(gears[18 + (size_t(v) * 512 + size_t(cell * 32 + u)) * 4 + 3]) > 128;
    };
    int best = -1, bestMatch = -1;
    for (int cell = 0; cell < 10; cell++) {
      int match = 0;
      for (int v = 0; v < 32; v++)
        for (int u = 0; u < 32; u++) {
          const int x = int((684 + u + 0.5) * W / 800), y = int((50 + 31 - v + 0.5) * H / 600);
          const bool lit = at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] > 200;
          match += lit == opaque(cell, u, v);
        }
      if (match > bestMatch) {
        bestMatch = match;
        best = cell;
      }
    }
    EXPECT_EQ(best, 4) << "the gear's name; " << bestMatch << " of 1024 texels agree";
    EXPECT_GT(bestMatch, 1024 * 9 / 10);
  }
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  QTimer::SetClock(nullptr);
  ResetScreenScale();
}

// The best line is a driving aid: a race shows it on the road only when the
// settings ask for it (gfx.show_bestline), and a track loaded after one that
// showed it follows the settings again.
TEST(RaceHostDisplay, TheBestLineLiesOnTheRoadOnlyWhenTheSettingsAskForIt) {
  testkit::TempDir dir{true};
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host best line", 320, 240));
  marlGetDGlobal();
  const struct {
    const char* setting;  // gfx.show_bestline, or none
    bool shown;
  } rows[] = {{nullptr, false}, {"1", true}, {"0", false}};
  for (const auto& row : rows) {
    RaceHost::Options o;
    o.car = "sample";
    o.settings = [&](QInfo* info) {
      if (row.setting) info->SetString("gfx.show_bestline", row.setting);
    };
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk());
    VTrackOverlays* overlays = host.GetManager()->GetTrackOverlays();
    ASSERT_NE(overlays, nullptr);
    EXPECT_EQ((overlays->GetBestLine().GetFlags() & VBestLine::PAINT) != 0, row.shown)
        << "gfx.show_bestline " << (row.setting ? row.setting : "not set");
  }
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
}

// A car that leaves the road at speed stays on the ground it drives on: the
// sample car rolling across the grass at 160 km/h toward the edge of the
// sample track's ground (300 m out) is stopped by its bank and never ends
// outside it or below the grass.
TEST(RaceHostDisplay, ACarRollingAcrossTheGrassAtSpeedStaysInsideTheGround) {
  testkit::TempDir dir{true};
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  g_now = 100;
  QTimer::SetClock(FakeNow);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host ground", 320, 240));
  marlGetDGlobal();
  {
    RaceHost::Options o;
    o.car = "sample";
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk());
    host.Start();
    VCar* car = host.GetVehicle(0);
    ASSERT_NE(car, nullptr);
    const DVector3 at(240, -1.4f, 0), ahead(1, 0, 0);
    car->Warp(VCarPlacement{at, at + ahead});
    car->SetVelocity(ahead * 44.0f);
    float furthest = 0, lowest = 0;
    for (int i = 0; i < 400; i++) {  // 6.4 s
      g_now += 16;
      host.Frame();
      furthest = std::max(furthest, car->position.x);
      lowest = std::min(lowest, car->position.y);
    }
    EXPECT_LT(furthest, 300.0f) << "the car went through the ground's edge";
    EXPECT_GT(lowest, -2.1f) << "the car went below the grass";
  }
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  QTimer::SetClock(nullptr);
}
