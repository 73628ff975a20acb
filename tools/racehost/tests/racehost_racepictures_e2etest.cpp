// What the race host's headless race shows, checked on the pictures it
// saves (as `./run.sh race` without a display saves them) by reading their
// pixels with a small tolerance: the splash over the first frames while the
// race waits for it, the start scene's fade in from black, the car's body
// from the chase camera, the minimap's loop, the HUD's dial whole, skid
// marks after braking and the headlights at night. The race is the sample
// car on the sample track, one car, stopped after its first frames (the
// skid marks are painted through the manager's frame by the test itself:
// the race's computer drivers do not brake hard).
// At 640x480, 1024x768, 1280x720 and 1920x1080 the race host's pictures
// show the HUD's dial round, in its place, with its needle reaching as far
// along it as on a 4:3 window; the start lights' lamps keep their shape on a
// 16:9 window.
// VT_KEEP_PICTURES names a folder where the race's output folders are kept.
#include <racehost/racehost.h>
#include <racehost/racehostrace.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vsplash.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <world/worldskidmarknode.h>

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../../engine/session/tests/support/racepictures.h"
#include "support/freeserviceports.h"
#include "support/programrun.h"
#include "support/racefixture.h"

namespace fs = std::filesystem;
using racepictures::Picture;

namespace {
namespace shots {

constexpr int kShotW = 640, kShotH = 480;

// The clock of the test's own race frames.
std::atomic<uint32_t> g_shotNow{0};
uint32_t ShotNow() {
  return g_shotNow.load();
}

// A saved picture of the race (TGA), or an empty one.
Picture LoadShot(const fs::path& path) {
  QImage image(path.string().c_str());
  if (!image.IsRead() || image.GetWidth() != kShotW || image.GetHeight() != kShotH) return Picture{};
  return racepictures::FromPixels(kShotW, kShotH, image.GetBuffer(), 4, true);
}

// One line of frames.txt.
struct FrameLine {
  int frame = 0, time = 0, state = 0, splash = 0;
  float fade = 0;
};

std::vector<FrameLine> ShotFrames(const fs::path& path) {
  std::vector<FrameLine> out;
  std::istringstream in(testkit::ReadFile(path.string()));
  FrameLine f;
  while (in >> f.frame >> f.time >> f.state >> f.splash >> f.fade) out.push_back(f);
  return out;
}

// The share of a rectangle's pixels in the car's paint (a red well above
// its green and blue, lit or in shade).
float PaintShare(const Picture& p, int x0, int y0, int x1, int y1) {
  long paint = 0, n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const racepictures::Rgb c = p.At(x, y);
      paint += c.r >= 40 && c.r > 2 * c.g && c.r > 2 * c.b;
      n++;
    }
  return n ? float(paint) / float(n) : 0.0f;
}

class RaceHostRacePicturesE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenRace("Race host race pictures test", kShotW, kShotH));
  }
  void TearDown() override {
    // The race's folders kept for a look.
    racepictures::KeepRaceFolders(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The splash's times are the process's: a splash shown once keeps every
    // later race from fading in from black. A splash of no time, loaded and
    // cleared, puts them back to none.
    if (fs::exists("splash.tga")) {
      EXPECT_TRUE(SplashLoad("splash.tga"));
      SplashClear();
      EXPECT_EQ(SplashGetDuration(), 0);
    }
    racehosttest::CloseRace();
  }
  // A headless race of one car into the folder out, stopped after the
  // given frames, the first of them kept as pictures; its exit code.
  int Race(const std::string& out, int frames, int firstFrames, const std::string& settings = "",
           const std::string& splash = "") {
    RaceHostRaceOptions o = racehosttest::RaceOptions(kShotW, kShotH, 5);
    o.settings = settings;
    o.cars = 1;
    o.out = out;
    o.splash = splash;
    o.firstFrames = firstFrames;
    o.stopAfterFrames = frames;
    return RunRaceHostRace(o);
  }

  testkit::TempDir dir{true};
};

// The HUD's dial in a race picture: the sample car's view puts it 160 x
// 160 virtual units about (700, 100) of the 800 x 600 virtual screen, y up;
// its face is the image's dark disc (20, 24, 30), its needle red.
struct DialShape {
  racepictures::Box face;
  double needle = 0;  // the needle's reach from the face's centre, pixels
};

DialShape MeasureDial(const Picture& p) {
  DialShape d;
  const int cx = 700 * p.w / 800, cy = 100 * p.h / 600, r = 100 * p.w / 800;
  for (int y = cy - r; y <= cy + r; y++)
    for (int x = cx - r; x <= cx + r; x++)
      if (p.Inside(x, y) && p.At(x, y).Near({20, 24, 30}, 8)) d.face.Take(x, y);
  if (d.face.Empty()) return d;
  const double fx = (d.face.x0 + d.face.x1) / 2.0, fy = (d.face.y0 + d.face.y1) / 2.0;
  const double radius = d.face.Height() / 2.0;
  for (int y = d.face.y0; y <= d.face.y1; y++)
    for (int x = d.face.x0; x <= d.face.x1; x++) {
      const racepictures::Rgb c = p.At(x, y);
      const double from = std::hypot(x - fx, y - fy);
      if (c.r > 150 && c.g < 90 && c.b < 90 && from <= radius) d.needle = std::max(d.needle, from);
    }
  return d;
}

// The lit (red) lamps of the start lights in a race picture: each lamp's
// box, left to right, in the band over the top of the picture where the
// lights quad lies (x 300 .. 500 of the virtual screen).
std::vector<racepictures::Box> RedLamps(const Picture& p) {
  std::vector<racepictures::Box> lamps;
  for (int x = 300 * p.w / 800; x < 500 * p.w / 800; x++) {
    racepictures::Box column;
    for (int y = p.h - 130 * p.h / 600; y < p.h; y++) {
      const racepictures::Rgb c = p.At(x, y);
      if (c.r > 150 && c.g < 90 && c.b < 90) column.Take(x, y);
    }
    if (column.Empty()) continue;
    // A column next to the last lamp's is part of it.
    if (lamps.empty() || x > lamps.back().x1 + 2) lamps.push_back(racepictures::Box{});
    lamps.back().Take(column.x0, column.y0);
    lamps.back().Take(column.x1, column.y1);
  }
  return lamps;
}

}  // namespace shots
}  // namespace
using namespace shots;

namespace {
// A headless race of one car in host/ on a window of w x h for `frames`
// frames, and the picture of it named `shot`.
void OneCarOnAWindow(int w, int h, int frames, const char* shot, Picture* p) {
  const std::string name = std::to_string(w) + "x" + std::to_string(h);
  const racehosttest::ProgramRun run =
      racehosttest::RunProgramIn("host",
                                 {VT_RACEHOST_BIN, "race", "--headless", "--size", name, "--cars", "1",
                                  "--frames", std::to_string(frames), "--out", "race-" + name},
                                 120000);
  ASSERT_TRUE(run.ended) << run.output;
  ASSERT_EQ(run.code, 0) << run.output;
  QImage image(("host/race-" + name + "/" + shot).c_str());
  ASSERT_TRUE(image.IsRead()) << shot;
  ASSERT_EQ(image.GetWidth(), w);
  ASSERT_EQ(image.GetHeight(), h);
  *p = racepictures::FromPixels(w, h, image.GetBuffer(), 4, true);
}
}  // namespace

// The race host run as a user runs it, headless with its pictures written,
// on windows of 4:3 and 16:9: the grid's picture shows the dial's face as
// wide as high (the HUD's 800 x 600 layout is stretched 4/3 wider on a
// 16:9 window), whole on the picture and where the layout puts it, as
// high as the layout makes it, and the needle reaches as far along it as
// on the 640x480 window.
TEST(RaceHostWideHudE2E, TheDialIsRoundAndItsNeedleReachesItsMarksOnAnyWindow) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder(
      "host", "resolution\n{\n  aspect=1.0\n}\naudio\n{\n  enable=0\n}\n" + racehosttest::FreeServicePorts());
  const struct { int w, h; } sizes[] = {{640, 480}, {1024, 768}, {1280, 720}, {1920, 1080}};
  double reach43 = 0;
  for (const auto& size : sizes) {
    const std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
    SCOPED_TRACE(name);
    Picture p;
    ASSERT_NO_FATAL_FAILURE(OneCarOnAWindow(size.w, size.h, 200, "1-grid.tga", &p));
    const DialShape d = MeasureDial(p);
    ASSERT_FALSE(d.face.Empty()) << racepictures::Describe(p);
    std::printf("%s: the dial's face %d x %d pixels at %d..%d x %d..%d, the needle reaching %.1f pixels\n",
                name.c_str(), d.face.Width(), d.face.Height(), d.face.x0, d.face.x1, d.face.y0, d.face.y1,
                d.needle);
    // Round, within a pixel or two of the edge's rasterising.
    EXPECT_NEAR(d.face.Width(), d.face.Height(), 2);
    // The face is 58 / 64 of the dial's 160 virtual units high.
    EXPECT_NEAR(d.face.Height(), 160.0 * 58 / 64 * size.h / 600, 3);
    // Where the layout puts it, and whole on the picture.
    EXPECT_NEAR((d.face.x0 + d.face.x1) / 2.0, 700.0 * size.w / 800, 2);
    EXPECT_NEAR((d.face.y0 + d.face.y1) / 2.0, 100.0 * size.h / 600, 2);
    EXPECT_GT(d.face.x0, 0);
    EXPECT_LT(d.face.x1, size.w - 1);
    EXPECT_GT(d.face.y0, 0);
    const double reach = d.needle / (d.face.Height() / 2.0);
    if (reach43 == 0) reach43 = reach;
    EXPECT_GT(reach, 0.85) << "into the marks at the face's rim";
    EXPECT_NEAR(reach, reach43, 0.05) << "as on the 4:3 window";
  }
}

// A splash of one colour, 320 x 240 pixels for 600 ms and fading out over
// 200 ms: it is on screen from the first frame, the race waits in its first
// state (waiting for the cars) while it shows, and starts its start scene
// once it is over.
TEST_F(RaceHostRacePicturesE2E, TheSplashIsOnScreenFromTheFirstFrameAndTheRaceWaitsForIt) {
  std::string tga(18, '\0');
  tga[2] = 2;
  tga[12] = 16;
  tga[14] = 16;
  tga[16] = 24;
  for (int i = 0; i < 16 * 16; i++) tga += std::string("\xDC\x1E\xC8", 3);  // B, G, R: (200, 30, 220)
  testkit::WriteFile("splash.tga", tga);
  ASSERT_EQ(Race("race-splash", 80, 80,
                 "splash\n{\n  time=600\n  fade_time=200\n  width=320\n  height=240\n}\n", "splash.tga"),
            0);
  const std::vector<FrameLine> frames = ShotFrames("race-splash/frames.txt");
  // Every frame is painted until the race runs (then every fifth): the
  // splash's frames and those of the start scene after it are all there.
  ASSERT_GE(frames.size(), 46u) << testkit::ReadFile("race-splash/frames.txt");
  // On screen in the first frame: the picture's middle is the splash's
  // colour, its corners are not.
  const Picture first = LoadShot("race-splash/frame-001.tga");
  ASSERT_EQ(first.w, kShotW);
  EXPECT_TRUE(first.At(kShotW / 2, kShotH / 2).Near({200, 30, 220}, 12)) << racepictures::Describe(first);
  EXPECT_TRUE(first.At(kShotW / 2 + 150, kShotH / 2 + 110).Near({200, 30, 220}, 12)) << "320 x 240 pixels";
  EXPECT_FALSE(first.At(kShotW / 2 + 170, kShotH / 2 + 130).Near({200, 30, 220}, 40)) << "320 x 240 pixels";
  EXPECT_EQ(frames[0].splash, 1);
  // While the splash shows the race waits; after it the start scene runs.
  int splashFrames = 0, startedAt = -1;
  for (const FrameLine& f : frames) {
    SCOPED_TRACE(f.frame);
    if (f.splash) {
      splashFrames++;
      EXPECT_EQ(f.state, VRace::WAIT_FOR_CARS) << "the race waits for the splash";
    } else if (startedAt < 0 && f.state >= VRace::START_SCENE) {
      startedAt = f.frame;
    }
  }
  // 800 ms of 20 ms frames, give or take a frame.
  EXPECT_GE(splashFrames, 39);
  EXPECT_LE(splashFrames, 42);
  ASSERT_GT(startedAt, splashFrames) << "the start scene after the splash";
  EXPECT_LE(startedAt, splashFrames + 3);
  // Full before its fade, gone after it.
  const Picture held = LoadShot("race-splash/frame-025.tga");
  EXPECT_TRUE(held.At(kShotW / 2, kShotH / 2).Near({200, 30, 220}, 12)) << racepictures::Describe(held);
  char name[48];
  std::snprintf(name, sizeof name, "race-splash/frame-%03d.tga", startedAt + 2);
  const Picture after = LoadShot(name);
  EXPECT_FALSE(after.At(kShotW / 2, kShotH / 2).Near({200, 30, 220}, 40)) << racepictures::Describe(after);
}

// The race of the shipped settings (no splash): the start scene fades in
// from black; the first race frame is neither black nor one colour; from
// the chase camera the car's body covers the picture's lower middle; the
// minimap's drawn pixels (the same race without the minimap tells them)
// span the track's loop; the HUD's dial is whole: inside its circle only
// the needle and the digits change between a dark and a lit picture, while
// the 3-D picture around it changes.
TEST_F(RaceHostRacePicturesE2E, TheRaceFadesInAndShowsTheCarMinimapAndTheWholeDial) {
  ASSERT_EQ(Race("race-shown", 600, 30), 0);
  ASSERT_EQ(Race("race-nominimap", 600, 0, "minimap\n{\n  enable=0\n}\n"), 0);

  // The fade from black over the first frames (the 3-D picture's middle
  // band, below the HUD's lines and left of the dial).
  std::vector<float> lumas;
  for (int i = 1; i <= 30; i++) {
    char name[48];
    std::snprintf(name, sizeof name, "race-shown/frame-%03d.tga", i);
    const Picture p = LoadShot(name);
    ASSERT_EQ(p.w, kShotW) << name;
    lumas.push_back(racepictures::MeanLuma(p, 0, kShotH / 3, kShotW * 3 / 4, kShotH * 2 / 3));
  }
  EXPECT_TRUE(racepictures::FadesInFromBlack(lumas)) << lumas.front() << " .. " << lumas.back();
  const std::vector<FrameLine> frames = ShotFrames("race-shown/frames.txt");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].splash, 0);
  EXPECT_GE(frames[0].fade, 0.9f) << "black at the start";

  // The first race frame and the green's picture.
  const Picture grid = LoadShot("race-shown/1-grid.tga");
  const Picture green = LoadShot("race-shown/3-green.tga");
  ASSERT_EQ(grid.w, kShotW);
  ASSERT_EQ(green.w, kShotW);
  EXPECT_TRUE(racepictures::NotBlackNorOneColour(grid)) << racepictures::Describe(grid);
  EXPECT_TRUE(racepictures::NotBlackNorOneColour(green)) << racepictures::Describe(green);

  // The car's body (its red paint) where the road would be.
  EXPECT_GT(PaintShare(green, kShotW * 2 / 5, kShotH / 5, kShotW * 3 / 5, kShotH * 2 / 5), 0.6f);

  // The minimap: its box from the settings (800 x 600 virtual pixels, y
  // from the top).
  QInfo settings("data/vorta.ini", QInfo::QUIET);
  const int mx = settings.GetInt("minimap.x", 0) * kShotW / 800,
            mw = settings.GetInt("minimap.wid", 0) * kShotW / 800;
  const int my = settings.GetInt("minimap.y", 0) * kShotH / 600,
            mh = settings.GetInt("minimap.hgt", 0) * kShotH / 600;
  ASSERT_GT(mw, 0);
  ASSERT_GT(mh, 0);
  const Picture nomap = LoadShot("race-nominimap/3-green.tga");
  ASSERT_EQ(nomap.w, kShotW);
  racepictures::Box drawn;
  for (int y = kShotH - my - mh; y < kShotH - my; y++)
    for (int x = mx; x < mx + mw; x++)
      if (!green.At(x, y).Near(nomap.At(x, y), 12)) drawn.Take(x, y);
  EXPECT_GE(drawn.Width() * 2, mw) << drawn.x0 << ".." << drawn.x1;
  EXPECT_GE(drawn.Height() * 2, mh) << drawn.y0 << ".." << drawn.y1;
  // Elsewhere the two races are the same picture.
  EXPECT_LT(racepictures::ChangedShare(green, nomap, kShotW / 4, 0, kShotW, kShotH / 2, 12), 0.01f);

  // The dial (the sample car's view: 160 x 160 virtual pixels about
  // (700, 100), y up): a dark picture of the fade against the lit green.
  const Picture dark = LoadShot("race-shown/frame-002.tga");
  ASSERT_EQ(dark.w, kShotW);
  const int cx = 700 * kShotW / 800, cy = 100 * kShotH / 600, r = 80 * kShotW / 800;
  EXPECT_GT(racepictures::ChangedInRing(dark, green, cx, cy, r + 6, r + 20, 12), 0.5f)
      << "the 3-D picture around the dial";
  EXPECT_LT(racepictures::ChangedInRing(dark, green, cx, cy, 0, r - 4, 12), 0.2f) << "the dial's face";
}

// After braking, skid marks behind the car, in the race's own picture (the
// manager's frame from the chase camera): the slip-length friction circle
// (3, which the marks need) and the renderer's marks on; car 0 runs down
// the straight at 25 m/s and brakes hard. Below and behind the car the road
// is darker than in the same frame with the marks switched off, and nowhere
// else the two differ.
TEST_F(RaceHostRacePicturesE2E, AfterBrakingSkidMarksBehindTheCar) {
  g_shotNow = 100;
  QTimer::SetClock(ShotNow);
  SetScreenScaleWindow(kShotW, kShotH);
  RaceHost::Options o;
  o.car = "sample";
  o.maxSimTimePerFrame = 20;
  o.settings = [](QInfo* info) {
    info->SetInt("dbg_car.friction_circle_method", 3);
    info->SetInt("fx.skid_mark_enable", 1);
    info->SetInt("fx.skid_mark_save", 0);
    info->SetInt("fx.skid_mark_buffer", 2000);
  };
  Picture marked, plain;
  {
    ReportCapture quiet;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VManager* m = host.GetManager();
    VCar* car = host.GetVehicle(0);
    auto* skids = static_cast<WorldSkidmarkNode*>(m->GetSlot(VManager::SLOT_SKIDMARKS).object);
    ASSERT_NE(skids, nullptr);
    host.Start();
    VScene* scene = m->GetScene();
    scene->SetFocusCar(car);
    scene->SetCamMode(VScene::CAM_MODE_CAR, 0);
    auto frame = [&](int n) {
      for (int i = 0; i < n; i++) {
        g_shotNow += 20;
        host.Frame();
        app->GetShell()->GetCanvas()->Select();
        m->PaintFrame();
      }
    };
    frame(25);  // settled on the grid
    const float* r = car->GetBody()->GetRotationMatrix().m;
    car->SetVelocity(DVector3(r[2], 0, r[8]) * 25);
    VCarControls brake;
    brake.brakes() = 1;
    car->SetControls(brake);
    frame(60);
    EXPECT_LT(car->GetSpeed(), 20.0f) << "braked";
    ASSERT_TRUE(racepictures::ReadBack(kShotW, kShotH, &marked));
    skids->Disable();
    app->GetShell()->GetCanvas()->Select();
    m->PaintFrame();
    ASSERT_TRUE(racepictures::ReadBack(kShotW, kShotH, &plain));
    skids->Enable();
    if (const char* keep = std::getenv("VT_KEEP_PICTURES")) {
      racepictures::SaveTga(marked, std::string(keep) + "/braking_marks.tga");
      racepictures::SaveTga(plain, std::string(keep) + "/braking_nomarks.tga");
    }
  }
  QTimer::SetClock(nullptr);
  ResetScreenScale();
  // The road below and behind the car's body.
  long darker = 0, changed = 0;
  for (int y = 0; y < kShotH / 4; y++)
    for (int x = kShotW / 4; x < kShotW * 3 / 4; x++) {
      const racepictures::Rgb a = marked.At(x, y), b = plain.At(x, y);
      if (a.Near(b, 8)) continue;
      changed++;
      darker += a.Luma() < b.Luma();
    }
  EXPECT_GT(changed, 200) << "the marks' pixels";
  EXPECT_GT(darker * 10, changed * 9) << "the marks are darker than the road";
  // The sky and the HUD are the same.
  EXPECT_LT(racepictures::ChangedShare(marked, plain, 0, kShotH * 2 / 3, kShotW, kShotH, 8), 0.001f);
}

// At night with the lights on (the settings' time of day 23:00, the lights
// switched on by the dark): from the chase camera the road ahead of the car
// is brighter than the ground beside it at the same distance, and brighter
// than in the same race without the lights.
TEST_F(RaceHostRacePicturesE2E, AtNightTheHeadlightsLightTheRoadAhead) {
  const std::string night = "fx\n{\n  sun\n  {\n    time_of_day=2300\n  }\n}\n";
  ASSERT_EQ(Race("race-night", 600, 0, night + "ini\n{\n  auto_lights=1\n}\n"), 0);
  ASSERT_EQ(Race("race-dark", 600, 0, night + "ini\n{\n  auto_lights=0\n}\n"), 0);
  const Picture lit = LoadShot("race-night/3-green.tga");
  const Picture dark = LoadShot("race-dark/3-green.tga");
  ASSERT_EQ(lit.w, kShotW);
  ASSERT_EQ(dark.w, kShotW);
  // The band just above the car's roof, where the road runs ahead.
  const int y0 = kShotH * 48 / 100, y1 = kShotH * 55 / 100;
  const float ahead = racepictures::MeanLuma(lit, kShotW * 2 / 5, y0, kShotW * 3 / 5, y1);
  const float left = racepictures::MeanLuma(lit, 0, y0, kShotW / 5, y1);
  const float right = racepictures::MeanLuma(lit, kShotW * 4 / 5, y0, kShotW, y1);
  EXPECT_GT(ahead, left + 15) << racepictures::Describe(lit);
  EXPECT_GT(ahead, right + 15) << racepictures::Describe(lit);
  EXPECT_GT(ahead, racepictures::MeanLuma(dark, kShotW * 2 / 5, y0, kShotW * 3 / 5, y1) + 10) << "the lights";
  EXPECT_LT(left, 60) << "night";
}

// Between its pictures the headless race paints every fifth frame for what
// steps with the painting (the scene's paint runs), but a frame no picture
// is taken of is not rasterised: after the green's picture the painted
// frames leave only the sky's clear in the back buffer, while the green's
// picture shows the race (car 0 has no lap done by the race's last frame).
TEST_F(RaceHostRacePicturesE2E, FramesBetweenThePicturesStepButAreNotRasterised) {
  RaceHostRaceOptions o = racehosttest::RaceOptions(kShotW, kShotH, 5);
  o.cars = 1;
  o.out = "race-unseen";
  o.stopAfterFrames = 450;
  int greenAt = -1, paintsAfterGreen = 0, lastPaints = 0;
  Picture unseen;
  o.onFrame = [&](RaceHost& host) {
    VManager* m = host.GetManager();
    const int now = m->GetTime()->GetSimTime(), paints = m->GetScene()->GetPaintCount();
    const bool painted = paints != lastPaints;
    lastPaints = paints;
    if (greenAt < 0 && m->GetRace()->GetState() >= VRace::RUNNING) greenAt = now;
    if (greenAt < 0 || now < greenAt + 3500 || !painted) return;
    paintsAfterGreen++;
    if (unseen.w == 0) racepictures::ReadBack(kShotW, kShotH, &unseen);
  };
  ASSERT_EQ(RunRaceHostRace(o), 0);
  ASSERT_GT(greenAt, 0);
  // 450 frames of 20 ms, every fifth painted.
  EXPECT_GE(paintsAfterGreen, (450 * 20 - greenAt - 3500) / 100 - 1);
  ASSERT_EQ(unseen.w, kShotW);
  EXPECT_FALSE(racepictures::NotBlackNorOneColour(unseen, 0)) << racepictures::Describe(unseen);
  const Picture green = LoadShot("race-unseen/3-green.tga");
  ASSERT_EQ(green.w, kShotW);
  EXPECT_TRUE(racepictures::NotBlackNorOneColour(green)) << racepictures::Describe(green);
  EXPECT_FALSE(fs::exists("race-unseen/4-lap1.tga"));
}

// The start lights of a race run as a user runs it, headless with a second
// between the lights (its picture at the third red lamp): on a 16:9 window
// the lamps have the shape they have on a 4:3 one (round, not 4/3 wider)
// and the lights stay in the middle of the picture's top.
TEST(RaceHostWideHudE2E, TheStartLightsLampsKeepTheirShapeOnAWideWindow) {
  testkit::TempDir dir(true);
  racehosttest::HostFolder("host", "race\n{\n  time_per_light=1000\n}\naudio\n{\n  enable=0\n}\n" +
                                       racehosttest::FreeServicePorts());
  const struct { int w, h; } sizes[] = {{640, 480}, {1920, 1080}};
  double shape43 = 0;
  for (const auto& size : sizes) {
    const std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
    SCOPED_TRACE(name);
    Picture p;
    ASSERT_NO_FATAL_FAILURE(OneCarOnAWindow(size.w, size.h, 320, "2-lights.tga", &p));
    const std::vector<racepictures::Box> lamps = RedLamps(p);
    ASSERT_GE(lamps.size(), 3u) << racepictures::Describe(p);
    const racepictures::Box& first = lamps.front();
    const double shape = double(first.Width()) / double(first.Height());
    std::printf("%s: %zu red lamps, the first %d x %d pixels\n", name.c_str(), lamps.size(), first.Width(),
                first.Height());
    if (shape43 == 0) shape43 = shape;
    EXPECT_NEAR(shape, shape43, 0.08) << first.Width() << " x " << first.Height();
    // The lamps' height is the layout's (50 virtual units for the quad).
    EXPECT_GT(first.Height(), 20 * size.h / 600);
    // Five lamps across the quad, centred: the first red one is left of
    // the middle, at most half the narrowed quad away.
    const double quad = 153.0 * size.h / 600;
    EXPECT_LT(first.x0, size.w / 2);
    EXPECT_GT(first.x0, size.w / 2 - quad / 2 - 2);
  }
}
