// The display counter on an 800 x 600 window (the test run's Xvfb): its
// panel and digit cells, painted from a counter image whose cells have
// colours of their own, read back at their places.
#include <engine/session/enginehelpers.h>
#include <engine/session/vdisplaycounter.h>
#include <engine/session/vmanager.h>

#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qshell.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/managerwindow.h"

namespace {

constexpr int kCounterW = 800, kCounterH = 600;
constexpr int IW = 512, IH = 256;

// Red of digit cell d (the blank cell 10 is transparent).
uint8_t CellRed(int d) {
  return uint8_t(40 + 20 * d);
}

// The counter image, written bottom row first: the digit strip in the top
// 80 rows, opaque blue background from the bottom up to 0.6875 of the
// height, transparent between.
void WriteCounterImage(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = IW & 0xFF, bytes[13] = IW >> 8;
  bytes[14] = IH & 0xFF, bytes[15] = IH >> 8;
  bytes[16] = 32;
  bytes[17] = 8;
  for (int row = 0; row < IH; row++) {  // row 0 at the bottom
    for (int x = 0; x < IW; x++) {
      uint8_t r = 0, g = 0, b = 0, a = 0;
      const int cell = x / VDisplayCounter::CELL_PIXELS;
      if (row >= IH - VDisplayCounter::STRIP_PIXELS) {
        if (cell < 10) r = CellRed(cell), g = 255, a = 255;
      } else if (row < int(IH * 0.6875f)) {
        b = 255, a = 255;
      }
      bytes.insert(bytes.end(), {b, g, r, a});
    }
  }
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class VDisplayCounterDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteCounterImage("data/images/counter.tga");
    std::ofstream("vorta.ini") << "dspcounter\n{\n  enable=1\n  pos=100 50 175 40\n  last_counter=1234\n"
                                  "  divider=10\n}\n";
    ASSERT_NO_FATAL_FAILURE(
        testsupport::OpenManagerWindow("countertest", "Counter GL test", kCounterW, kCounterH, &manager));
  }
  void TearDown() override { testsupport::CloseManagerWindow(&manager); }
  const uint8_t* At(int x, int glY) const { return &pixels[(size_t(glY) * kCounterW + x) * 4]; }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  std::vector<uint8_t> pixels;
};

}  // namespace

TEST_F(VDisplayCounterDisplay, PanelAndDigitsLandWhereTheSettingsPlaceThem) {
  VDisplayCounter* counter = manager->GetDisplayCounter();
  ASSERT_NE(counter, nullptr);
  ASSERT_TRUE(counter->IsEnabled());
  QCanvas* cv = app->GetShell()->GetCanvas();
  cv->Select();
  cv->Set2D();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  counter->PaintCounter();
  testkit::ReadBackBuffer(kCounterW, kCounterH, &pixels);
  // The panel spans x 100..275 and, y up, 510..550 (its top 50 pixels below
  // the window's top); "  123": two blank cells on the background, then the
  // digits 1, 2 and 3, each 25 x 32 pixels from y 518, 27.5 pixels apart.
  const int cells[] = {-1, -1, 1, 2, 3};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const int x = int(100 + 12.5f + 27.5f * float(i) + 12.5f), y = 534;
    const uint8_t* p = At(x, y);
    if (cells[i] < 0) {
      EXPECT_EQ(p[0], 0);
      EXPECT_EQ(p[2], 255);  // the background shows through the blank cell
    } else {
      EXPECT_NEAR(p[0], CellRed(cells[i]), 2);
      EXPECT_EQ(p[1], 255);
    }
  }
  EXPECT_EQ(At(102, 512)[2], 255);  // background inside the panel's corner
  for (auto xy : {std::pair{98, 530}, std::pair{277, 530}, std::pair{150, 508}, std::pair{150, 552}}) {
    const uint8_t* p = At(xy.first, xy.second);
    EXPECT_EQ(p[0] + p[1] + p[2], 0) << xy.first << "," << xy.second;
  }
}
