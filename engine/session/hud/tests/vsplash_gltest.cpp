// The splash, full-screen images and the loading screen on a real window
// (the test run's Xvfb), read back: the splash opaque for its display time,
// half faded half-way through its fade and gone after it under an injected
// clock; an image over the whole window, or over the left monitor of two;
// a fade that returns once its time has passed; the loading screen's image
// behind its message.
#include <engine/session/enginehelpers.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vsplash.h>

#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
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

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSplashW = 400, kSplashH = 300;
const std::string kSplashImage = std::string(VT_SOURCE_DIR) + "/data/images/splash.tga";

std::string g_splashConsole;
uint32_t g_splashNow = 0;
uint32_t g_splashStep = 0;  // added on every reading (a clock that runs)
uint32_t SplashClock() {
  g_splashNow += g_splashStep;
  return g_splashNow;
}

class VSplashDisplay : public ::testing::Test {
 protected:
  void Open(const std::string& ini) {
    std::filesystem::create_directories("data");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/images", "data/images");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
    testkit::WriteFile("vorta.ini", ini);
    g_splashNow = 10000;
    g_splashStep = 0;
    QTimer::SetClock(SplashClock);
    SetScreenScaleWindow(kSplashW, kSplashH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("splashtest", "Splash GL test", kSplashW, kSplashH));
    marlGetDGlobal();
    manager = std::make_unique<VManager>(1);
    manager->Create();
    reports = std::make_unique<ReportCapture>();
  }
  void TearDown() override {
    SplashClear();
    reports.reset();
    manager.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }
  // A black frame with the 3-D picture's depth.
  void Black() {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // One pixel of the back buffer (OpenGL's y, from the bottom).
  static void Pixel(int x, int y, int rgb[3]) {
    uint8_t p[4] = {};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    for (int i = 0; i < 3; i++) rgb[i] = p[i];
  }
  static bool Near(int x, int y, int r, int g, int b, int tolerance = 4) {
    int p[3];
    Pixel(x, y, p);
    const bool near =
        std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    if (!near) std::fprintf(stderr, "pixel (%d, %d) is %d %d %d\n", x, y, p[0], p[1], p[2]);
    return near;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<ReportCapture> reports;
};

}  // namespace

// The splash is 256 x 128 pixels (splash.width, splash.height), centred:
// its orange panel 80 pixels left of the window's centre.
TEST_F(VSplashDisplay, SplashStaysThenFadesAndEnds) {
  Open("splash\n{\n  time=2000\n  fade_time=1000\n  width=256\n  height=128\n}\n");
  ASSERT_TRUE(SplashLoad(kSplashImage.c_str()));
  EXPECT_TRUE(SplashIsActive());
  EXPECT_EQ(SplashGetDuration(), 3000);
  const int x = kSplashW / 2 - 80, y = kSplashH / 2;
  struct Step {
    uint32_t after;  // ms since the first paint
    int alpha;
  };
  for (const Step& s : {Step{0, 255}, Step{2000, 255}, Step{2500, 128}}) {
    g_splashNow = 10000 + s.after;
    Black();
    SplashPaint();
    ASSERT_TRUE(SplashIsActive()) << s.after;
    EXPECT_EQ(SplashGetAlpha(), s.alpha) << s.after;
    EXPECT_TRUE(Near(x, y, 255 * s.alpha / 255, 140 * s.alpha / 255, 0)) << s.after;
    // Outside the splash the picture stays as it was.
    EXPECT_TRUE(Near(10, 10, 0, 0, 0)) << s.after;
  }
  g_splashNow = 13001;
  Black();
  SplashPaint();
  EXPECT_FALSE(SplashIsActive());
  EXPECT_TRUE(Near(x, y, 0, 0, 0));
}

// The display and fade times lie between 0 and an hour each: one outside
// is refused with a warning naming the key, and 0 stays.
TEST_F(VSplashDisplay, TimesOutsideTheirRangeAreRefused) {
  Open("");
  struct Case {
    const char *time, *fade;
    int duration;
    bool timeWarned, fadeWarned;
  } cases[] = {
      {"2000", "1000", 3000, false, false},
      {"0", "0", 0, false, false},
      {"3600000", "3600000", 7200000, false, false},
      {"-1", "1000", 1000, true, false},
      {"1000", "-5", 1000, false, true},
      {"3600001", "500", 500, true, false},
      {"2147483647", "2147483647", 0, true, true},
      {"99999999999", "500", 500, true, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.time) + " " + c.fade;
    manager->GetInfo()->SetString("splash.time", c.time);
    manager->GetInfo()->SetString("splash.fade_time", c.fade);
    ReportCapture rc;
    ASSERT_TRUE(SplashLoad(kSplashImage.c_str())) << what;
    EXPECT_EQ(rc.Warned("splash.time"), c.timeWarned) << what << rc.All();
    EXPECT_EQ(rc.Warned("splash.fade_time"), c.fadeWarned) << what << rc.All();
    EXPECT_EQ(SplashGetDuration(), c.duration) << what;
    EXPECT_EQ(SplashAlphaAt(c.duration + 1), 0) << what;
  }
}

TEST_F(VSplashDisplay, SplashLoadRefusesEmptyAndUnreadablePaths) {
  Open("splash\n{\n  time=100\n}\n");
  ASSERT_TRUE(SplashLoad(kSplashImage.c_str()));
  // An empty path ends the running splash too.
  EXPECT_FALSE(SplashLoad(""));
  EXPECT_FALSE(SplashIsActive());
  EXPECT_FALSE(SplashLoad(nullptr));
  EXPECT_FALSE(SplashLoad("data/images/no_such_splash.tga"));
  EXPECT_TRUE(reports->Warned("Can't load splash image (data/images/no_such_splash.tga)"));
  EXPECT_FALSE(SplashIsActive());
  SplashPaint();  // nothing to paint
}

// The splash picture stretched over the window: its orange panel left and
// right of the chequered flag in the middle.
TEST_F(VSplashDisplay, ShowImageCoversTheWindowOrTheLeftOfTwoMonitors) {
  Open("");
  Black();
  ASSERT_TRUE(ShowImage(kSplashImage.c_str(), false, 0));
  // Not swapped: the picture waits in the back buffer.
  EXPECT_TRUE(Near(60, kSplashH / 2, 255, 140, 0));
  EXPECT_TRUE(Near(kSplashW - 60, kSplashH / 2, 255, 140, 0));
  EXPECT_TRUE(Near(1, 1, 255, 255, 255, 8));  // the white frame in the corner
  EXPECT_FALSE(ShowImage("data/images/no_such_image.tga", false, 0));
}

TEST_F(VSplashDisplay, ShowImageOnTwoMonitorsTakesTheLeftOne) {
  Open("resolution\n{\n  monitors=2\n}\n");
  ASSERT_EQ(manager->GetMonitors(), 2);
  Black();
  ASSERT_TRUE(ShowImage(kSplashImage.c_str(), false, 0));
  EXPECT_TRUE(Near(30, kSplashH / 2, 255, 140, 0));
  EXPECT_TRUE(Near(kSplashW / 2 - 30, kSplashH / 2, 255, 140, 0));
  EXPECT_TRUE(Near(kSplashW / 2 + 30, kSplashH / 2, 0, 0, 0));
  EXPECT_TRUE(Near(kSplashW - 30, kSplashH / 2, 0, 0, 0));
}

TEST_F(VSplashDisplay, ShowImageFadesInForItsTimeAndReturns) {
  Open("");
  g_splashStep = 50;  // every clock reading 50 ms later
  const uint32_t start = g_splashNow;
  ASSERT_TRUE(ShowImage(kSplashImage.c_str(), false, 1000));
  EXPECT_GE(g_splashNow - start, 1000u);
  EXPECT_LT(g_splashNow - start, 1500u);
}

TEST_F(VSplashDisplay, LoadingScreenShowsItsImageBehindTheMessage) {
  Open("");
  Black();
  VInfoPaint* info = manager->GetInfoPaint();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->ShowLoadingScreen());
  // The loading picture: a blue sky above, grass beside the road below.
  int sky[3], grass[3];
  Pixel(kSplashW / 2, kSplashH - 5, sky);
  Pixel(10, 10, grass);
  EXPECT_GT(sky[2], sky[0] + 40) << sky[0] << " " << sky[1] << " " << sky[2];
  EXPECT_GT(grass[1], grass[0] + 40) << grass[0] << " " << grass[1] << " " << grass[2];
}

TEST_F(VSplashDisplay, ImageWordShowsTheFileOrSaysItCannot) {
  Open("");
  VManager::SetConsolePrintHook([](const char* t) { g_splashConsole += t; });
  g_splashConsole.clear();
  VCommandCall call{"image data/images/no_such_image.tga", "data/images/no_such_image.tga", VCMD_CONSOLE,
                    nullptr};
  CommandImage(call);
  EXPECT_EQ(g_splashConsole, "Can't load image");
  g_splashConsole.clear();
  const std::string line = "image " + kSplashImage;
  VCommandCall shown{line.c_str(), kSplashImage.c_str(), VCMD_CONSOLE, nullptr};
  CommandImage(shown);
  EXPECT_EQ(g_splashConsole, "");
  VManager::SetConsolePrintHook(nullptr);
}

TEST_F(VSplashDisplay, WindowsOverlayPreparesTheTwoDState) {
  Open("");
  DGLRecorder rec;
  PaintWindowsOverlay();
  for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_2D, GL_FOG})
    EXPECT_EQ(rec.Count("glDisable", cap), 1) << cap;
  EXPECT_EQ(rec.Count("glColor4f"), 1);
  EXPECT_FALSE(DGL::Get().IsEnabled(GL_DEPTH_TEST));
}
