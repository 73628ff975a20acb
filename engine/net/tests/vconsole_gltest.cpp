// The console box on a real window (the test run's Xvfb), read back: the
// translucent grey box where its place and size say, the printed lines'
// white ink inside it, nothing outside, the input cursor under the typed
// line, and the box moving with its slide.
#include <engine/net/vconsole.h>

#include <engine/session/enginehelpers.h>
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The 800 x 600 virtual screen at one pixel per unit.
constexpr int W = 800, H = 600;

uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}

class VConsoleDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5000;
    QTimer::SetClock(FakeClock);
    SetScreenScaleWindow(W, H);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("consoletest", "Console GL test", W, H));
    marlGetDGlobal();
    font = std::make_unique<DTexFont>((std::string(VT_SOURCE_DIR) + "/data/fonts/din14").c_str());
    ASSERT_GT(font->GetGlyphCount(), 0) << "the installation's font (texfonts target)";
    VConsoleNetSettings net;
    net.open = false;
    // Left edge 100, upper edge 400 units up, 300 wide, 5 lines.
    con = std::make_unique<VConsole>(100, 400, 300, 0, 5, 1000, "", 0, 0, "",
                                     VConsole::ENABLED | VConsole::PAINT, net);
    con->SetFont(font.get());
  }
  void TearDown() override {
    con.reset();
    font.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }
  void Frame() {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    cv->Set2D();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    con->Paint();
    testkit::ReadBackBuffer(W, H, &pixels);
  }
  const uint8_t* At(int x, int glY) const { return &pixels[(size_t(glY) * W + x) * 4]; }
  // Lit pixels inside and outside [x0, x1) x [y0, y1) (OpenGL y), and the
  // white ones inside.
  void Count(int x0, int y0, int x1, int y1, int* inside, int* outside, int* white) const {
    *inside = *outside = *white = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint8_t* p = At(x, y);
        if (!(p[0] || p[1] || p[2])) continue;
        const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
        (in ? *inside : *outside) += 1;
        if (in && p[0] > 200 && p[1] > 200 && p[2] > 200) (*white)++;
      }
  }

  testkit::TempDir dir{true};
  std::unique_ptr<DTexFont> font;
  std::unique_ptr<VConsole> con;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VConsoleDisplay, TheBoxAndItsLinesAreWhereTheySay) {
  ReportCapture reports;
  EXPECT_EQ(con->GetHeight(), 68);  // 12 x 5 + 8
  // An empty box: grey, translucent, its outline lighter; no ink.
  Frame();
  int inside, outside, white;
  // The box's upper edge is 400 px up (OpenGL y), 68 px high.
  Count(100, 400 - 68, 400, 400, &inside, &outside, &white);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 300 * 68);
  const uint8_t* mid = At(250, 366);
  EXPECT_NEAR(mid[0], 50 * 180 / 255, 2) << "grey at alpha 180 over black";
  EXPECT_GT(At(100, 366)[0], mid[0]) << "the outline";
  EXPECT_EQ(white, 0);

  // Printed lines paint white ink inside the box, the newest lowest.
  con->Print("first line\nsecond line");
  Frame();
  Count(100, 400 - 68, 400, 400, &inside, &outside, &white);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(white, 40);
  int low = 0;
  for (int y = 332; y < 350; y++)
    for (int x = 100; x < 400; x++)
      if (At(x, y)[0] > 200) low++;
  EXPECT_GT(low, 10) << "the newest line sits in the box's bottom rows";

  // While the input line is open, the cursor is painted under it.
  con->StartInput(0);
  Frame();
  int cursorInk = 0;
  for (int y = 332; y < 342; y++)
    for (int x = 100; x < 140; x++)
      if (At(x, y)[0] == 255 && At(x, y)[1] == 255) cursorInk++;
  EXPECT_GE(cursorInk, 10);
  EXPECT_FALSE(reports.Reported("OpenGL error")) << reports.All();
}

TEST_F(VConsoleDisplay, TheBoxSlidesOutOfTheScreenAndBack) {
  con->Print("hello");
  g_now += 1001;
  Frame();  // auto-hide starts the slide-out
  EXPECT_TRUE(con->GetFlags() & VConsole::SLIDING_OUT);
  g_now += 200;  // 100 units up
  Frame();
  int inside, outside, white;
  Count(100, 500 - 68, 400, 500, &inside, &outside, &white);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, 300 * 68);
  g_now += 1000;
  Frame();  // past 760: gone, and nothing more is painted
  Frame();
  Count(0, 0, 0, 0, &inside, &outside, &white);
  EXPECT_EQ(outside, 0);
  // Without a font nothing is painted, with a warning.
  ReportCapture reports;
  con->SetFont(nullptr);
  con->Print("back");
  Frame();
  EXPECT_TRUE(reports.Warned("VConsole:Paint(); no font defined"));
}
