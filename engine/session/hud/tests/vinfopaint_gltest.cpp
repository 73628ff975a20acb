// The info message and the loading indicator on a real window (the test
// run's Xvfb): painted through the application's canvas and read back, they
// leave ink where they are placed and none elsewhere.
#include <engine/session/enginehelpers.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vmanager.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Half the 800x600 virtual screen: every virtual unit is half a pixel.
constexpr int kInfoW = 400, kInfoH = 300;

uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}

// An uncompressed 32-bit TGA of one opaque colour.
void WriteTga(const std::filesystem::path& p, int size, uint8_t r, uint8_t g, uint8_t b) {
  std::filesystem::create_directories(p.parent_path());
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = uint8_t(size & 0xFF);
  bytes[13] = uint8_t(size >> 8);
  bytes[14] = uint8_t(size & 0xFF);
  bytes[15] = uint8_t(size >> 8);
  bytes[16] = 32;
  bytes[17] = 8;  // eight alpha bits
  for (int i = 0; i < size * size; i++) {
    bytes.push_back(b);
    bytes.push_back(g);
    bytes.push_back(r);
    bytes.push_back(255);
  }
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A working folder with the installation's fonts and a red busy image, the
// manager, and an application window of kInfoW x kInfoH.
class VInfoPaintDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("data");
    std::filesystem::create_directory_symlink(std::string(VT_SOURCE_DIR) + "/data/fonts", "data/fonts");
    WriteTga("data/images/loading_busy.tga", 16, 255, 0, 0);
    std::ofstream("vorta.ini") << "stats\n{\n  info_time=3000\n}\n";
    g_now = 10000;
    QTimer::SetClock(FakeClock);
    SetScreenScaleWindow(kInfoW, kInfoH);
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("sessiontest", "Session GL test", kInfoW, kInfoH));
    // The graphics library, as the engine's start-up makes it: texture fonts
    // and images load through it.
    marlGetDGlobal();
    manager = std::make_unique<VManager>(1);
    manager->Create();
    reports = std::make_unique<ReportCapture>();
  }
  void TearDown() override {
    reports.reset();
    manager.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
    QTimer::SetClock(nullptr);
    ResetScreenScale();
  }

  // A black 2-D frame on the application's canvas.
  QCanvas* Begin() {
    QCanvas* cv = app->GetShell()->GetCanvas();
    cv->Select();
    cv->Set2D();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return cv;
  }
  // The whole window, rows bottom first (OpenGL's y).
  void Grab() { testkit::ReadBackBuffer(kInfoW, kInfoH, &pixels); }
  const uint8_t* At(int x, int glY) const { return &pixels[(size_t(glY) * kInfoW + x) * 4]; }
  bool Lit(int x, int glY) const {
    const uint8_t* p = At(x, glY);
    return p[0] || p[1] || p[2];
  }
  // Lit pixels inside and outside [x0, x1) x [y0, y1) (OpenGL y).
  void Count(int x0, int y0, int x1, int y1, int* inside, int* outside) const {
    *inside = *outside = 0;
    for (int y = 0; y < kInfoH; y++)
      for (int x = 0; x < kInfoW; x++)
        if (Lit(x, y)) (x >= x0 && x < x1 && y >= y0 && y < y1 ? *inside : *outside) += 1;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::unique_ptr<ReportCapture> reports;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VInfoPaintDisplay, TheMessageHasItsInkAtItsPlaceAndNoneElsewhere) {
  VInfoPaint ip;
  ASSERT_NE(ip.GetFont(), nullptr) << reports->All();
  QCanvas* cv = Begin();
  ip.SetText("Penalty");
  ip.Paint();
  Grab();
  const int x = ip.GetTextX("Penalty");
  const int y = 65;  // 130 virtual units down from the window's top
  const int w = int(ip.GetFont()->GetWidth("Penalty"));
  const int h = ip.GetFont()->GetHeight();
  EXPECT_NEAR(x, kInfoW / 2 - w / 2, 1) << "centred";
  // The text's line from y down, and its shadow one pixel down and right
  // (two virtual units); rows here count up from the window's bottom.
  int inside, outside;
  Count(x - 1, kInfoH - (y + h + 2), x + w + 3, kInfoH - y + 1, &inside, &outside);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  // White ink: the message itself, not only its shadow.
  int white = 0;
  for (int yy = 0; yy < kInfoH; yy++)
    for (int xx = 0; xx < kInfoW; xx++)
      if (At(xx, yy)[0] == 255 && At(xx, yy)[1] == 255 && At(xx, yy)[2] == 255) white++;
  EXPECT_GT(white, 20);

  // Once its time is up, nothing is painted.
  g_now += 3001;
  Begin();
  ip.Paint();
  Grab();
  Count(0, 0, 0, 0, &inside, &outside);
  EXPECT_EQ(outside, 0);
  EXPECT_STREQ(ip.GetText(), "");
  cv->SetFont(nullptr);
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}

TEST_F(VInfoPaintDisplay, TheBusyIndicatorFillsItsCornerAndNothingElse) {
  VLoadingIndicator li;
  QRect r;
  li.GetScreenRect(kInfoH, &r);
  EXPECT_EQ(r.wid, 50);
  EXPECT_EQ(r.hgt, 50);
  struct {
    int state;
    bool painted;
  } cases[] = {
      {VLoadingIndicator::OFF, false}, {VLoadingIndicator::BUSY, true}, {VLoadingIndicator::READY, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    Begin();
    li.SetState(c.state);
    li.Paint();
    Grab();
    int inside, outside;
    // The quad's top edge is the window's top: rows kInfoH - 50 .. kInfoH - 1.
    Count(r.x, r.y - r.hgt, r.x + r.wid, r.y, &inside, &outside);
    EXPECT_EQ(outside, 0);
    if (c.painted) {
      EXPECT_EQ(inside, r.wid * r.hgt) << "the whole quad";
      const uint8_t* p = At(r.x + r.wid / 2, r.y - r.hgt / 2);
      EXPECT_EQ(p[0], 255) << "the busy image's red";
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], 0);
    } else {
      EXPECT_EQ(inside, 0);
    }
  }
  EXPECT_FALSE(reports->Reported("OpenGL error")) << reports->All();
}
