// The real viewer under the test display, driven with xdotool in a copy of
// the sample installation: a graph focused, b12 entered numerically, the
// camber slider dragged, the ASCII table and the car-file block exported
// through the file browser, the report written, a dialog dragged, two
// Ctrl+Alt+F11 screenshots, Escape. Then what it left: the exported numbers
// are the tyre model's, the block reads back to the same curves, the
// screenshots show the dragged dialog and the three curves in their
// colours, the exit code is 0, the last car is stored and the car files are
// as they were.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <engine/vehicle/vtiremodel.h>
#include <gtest/gtest.h>
#include <platform/os_process.h>
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include "support/viewerrun.h"
#include "support/xdo.h"
#include "tyreexport.h"
#include "tyregraph.h"

namespace {

using viewerrun::kSample;
using viewerrun::kTitle;

using xdo::PlainF11;
using xdo::RunTool;

// Positions in the window, from the shipped gripscope.ini: the graph area
// at (15, 32), 720 x 470; the right column from x 745, rows 17 apart from y
// 30; the command buttons under the area.
constexpr int kColumnX = 750;
int RowY(int row) {
  return 30 + row * 17 + 5;
}
constexpr int kButtonY = 32 + 470 + 8 + 12;
int ButtonX(int i) {
  return 13 + i * 119 + 54;
}

using xdo::Keys;

void Click(int x, int y) {
  xdo::ClickIn(kTitle, x, y);
}

void Type(const std::string& text) {
  xdo::Input({"type", "--delay", "60", text});
}

// Drags with button 1 from one window point to another through the middle;
// the viewer takes each step before the next comes.
void Drag(int x0, int y0, int x1, int y1) {
  auto moveTo = [](int x, int y) {
    xdo::Input(
        {"search", "--name", kTitle, "mousemove", "--window", "%1", std::to_string(x), std::to_string(y)});
  };
  moveTo(x0, y0);
  xdo::Input({"mousedown", "1"});
  moveTo((x0 + x1) / 2, (y0 + y1) / 2);
  moveTo(x1, y1);
  xdo::Input({"mouseup", "1"});
}

bool Near(const QImage& img, int x, int y, bool (*is)(const QColor&)) {
  for (int dy = -2; dy <= 2; dy++)
    for (int dx = -2; dx <= 2; dx++) {
      QColor c;
      img.GetColorAt(x + dx, y + dy, &c);
      if (is(c)) return true;
    }
  return false;
}
bool IsBlack(const QColor& c) {
  return c.GetR() < 90 && c.GetG() < 90 && c.GetB() < 90;
}
bool IsRed(const QColor& c) {
  return c.GetR() > 170 && c.GetG() < 110 && c.GetB() < 110;
}
bool IsGreen(const QColor& c) {
  return c.GetG() > 80 && c.GetR() < 110 && c.GetB() < 110 && c.GetG() > c.GetR() + 30;
}
bool IsTitleBar(const QColor& c) {
  return c.GetB() > 100 && c.GetR() < 140 && c.GetB() > c.GetR() + 50;
}

// The tyre the viewer showed: the sample's front left with b12 as entered,
// at the sliders' operating point.
VTireModel ExpectedTyre() {
  QInfo car((kSample + "/car.ini").c_str(), 0);
  VTireModel t;
  t.Load(&car, "wheel0.pacejka");
  t.b12 = float(std::strtod("0.123456", nullptr));
  t.SetLoadN(2500.0f);
  t.camber = 10.0f;
  t.slipAngle = 0.0f;
  t.slipRatio = 0.0f;
  return t;
}

TEST(GripscopeE2E, AUserSessionLeavesTheRightFilesAndPictures) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(viewerrun::MakeWorkingFolder());
  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(viewerrun::StartViewer(program, dir));
  const int pid = program.pid;
  PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";

  // Focus Fx, choose b12, enter it numerically.
  Click(kColumnX, RowY(2));
  Click(kColumnX, RowY(13 + 12));
  Click(820, 555);
  Type("0.123456");
  Keys({"Return"});
  // The camber slider's knob (value 500, 30 % of 724 pixels) dragged far
  // right: camber 10 degrees.
  const int camberY = 32 + 470 + 40 + 3 * 21 + 9;
  Drag(375, camberY, 910, camberY);

  // Export ASCII: 134 steps to 2, into curves.txt; close its viewer.
  Click(ButtonX(3), kButtonY);
  Keys({"Return"});
  Keys({"Return"});
  Type("curves.txt");
  Keys({"Return"});
  Keys({"Escape"});
  // The car-file block into block.ini.
  Click(ButtonX(4), kButtonY);
  Type("block.ini");
  Keys({"Return"});
  Keys({"Escape"});
  // The report; its viewer (at 50, 50) dragged by its title bar by (60, 40)
  // and photographed.
  Click(ButtonX(5), kButtonY);
  Drag(400, 58, 460, 98);
  Keys({"ctrl+alt+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00001.tga"), 10000)) << "no screenshot of the dialog";
  Keys({"Escape"});
  // No focus again: all three curves at full strength; photographed.
  Click(kColumnX, RowY(1));
  Keys({"ctrl+alt+F11"});
  ASSERT_TRUE(xdo::WaitForFile(dir.file("ui00002.tga"), 10000)) << "no screenshot of the curves";
  // Escape ends the viewer.
  Keys({"Escape"});
  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the viewer did not end on Escape";
  program.pid = -1;
  EXPECT_EQ(code, 0);

  // The settings: the last car and the file browser's places.
  QInfo settings("gripscope.ini", 0);
  EXPECT_STREQ(settings.GetStringDirect("last.car"), "tyres");
  EXPECT_STREQ(settings.GetStringDirect("qfiledlg.expasc.file"), "curves.txt");
  EXPECT_STREQ(settings.GetStringDirect("qfiledlg.exppac.file"), "block.ini");
  // The car files are untouched.
  EXPECT_EQ(xdo::Read("data/cars/tyres/car.ini"), xdo::Read(kSample + "/car.ini"));
  EXPECT_EQ(xdo::Read("data/cars/tyres/sample.tir"), xdo::Read(kSample + "/sample.tir"));
  EXPECT_EQ(xdo::Read("reppac.txt"), TyreExport::Report());

  // The ASCII table holds the tyre model's numbers.
  VTireModel lon = ExpectedTyre(), lat = ExpectedTyre();
  EXPECT_EQ(xdo::Read("curves.txt"), TyreExport::AsciiTable(&lon, &lat, 0.0f, 2.0f, 134));

  // The block: b12 as entered, the optimal slips of the curves as shown
  // (zoomed ranges), and read back it gives the same curves within the
  // rounding of its numbers.
  const std::string block = xdo::Read("block.ini");
  EXPECT_NE(block.find("  b12=0.12346\n"), std::string::npos) << block;
  TyreGraph fx(0), fy(1);
  fx.SetXRange(-2.0f, 2.0f);
  fy.SetXRange(-20.0f, 20.0f);
  *fx.GetTyre() = ExpectedTyre();
  *fy.GetTyre() = ExpectedTyre();
  fx.Sample();
  fy.Sample();
  char line[80];
  std::snprintf(line, sizeof line, "  optimal_slipratio=%.5f\n", double(fx.GetPeakX()));
  EXPECT_NE(block.find(line), std::string::npos) << block;
  std::snprintf(line, sizeof line, "  optimal_slipangle=%.5f\n", double(fy.GetPeakX() / 57.29578f));
  EXPECT_NE(block.find(line), std::string::npos) << block;
  QInfo back("block.ini", 0);
  VTireModel reread;
  reread.Load(&back, "pacejka");
  reread.SetLoadN(2500.0f);
  reread.camber = 10.0f;
  VTireModel shown = ExpectedTyre();
  for (int i = 0; i <= 40; i++) {
    const float x = -20.0f + float(i);
    shown.slipAngle = reread.slipAngle = x;
    shown.slipRatio = reread.slipRatio = x * 5.0f;
    shown.Calculate();
    reread.Calculate();
    EXPECT_NEAR(reread.fx, shown.fx, 1.0f + 0.001f * std::fabs(shown.fx)) << x;
    EXPECT_NEAR(reread.fy, shown.fy, 1.0f + 0.001f * std::fabs(shown.fy)) << x;
    EXPECT_NEAR(reread.mz, shown.mz, 0.05f + 0.001f * std::fabs(shown.mz)) << x;
  }

  // The first picture: the report's viewer moved to (110, 90).
  QImage dialogShot(dir.file("ui00001.tga").c_str());
  ASSERT_TRUE(dialogShot.IsRead());
  EXPECT_TRUE(Near(dialogShot, 300, 97, IsTitleBar)) << "the dragged dialog's title bar";
  EXPECT_FALSE(Near(dialogShot, 600, 60, IsTitleBar)) << "the title bar left behind";

  // The second: the window, the white graph area and the three curves in
  // their colours where the tyre model puts them.
  QImage img(dir.file("ui00002.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  ASSERT_EQ(img.GetWidth(), 920);
  ASSERT_EQ(img.GetHeight(), 650);
  QColor c;
  img.GetColorAt(900, 500, &c);
  EXPECT_EQ(c.GetR(), 212);
  EXPECT_EQ(c.GetG(), 208);
  EXPECT_EQ(c.GetB(), 200);
  img.GetColorAt(30, 200, &c);
  EXPECT_EQ(c.GetRGB(), 0xFFFFFFu);
  TyreGraph mz(2);
  mz.SetXRange(-20.0f, 20.0f);
  *mz.GetTyre() = ExpectedTyre();
  mz.Sample();
  TyreGraph* graphs[3] = {&fx, &fy, &mz};
  bool (*colour[3])(const QColor&) = {IsBlack, IsRed, IsGreen};
  const int cx = 15 + 720 / 2, cy = 32 + 470 / 2;
  for (int k = 0; k < 3; k++) {
    TyreGraph* g = graphs[k];
    g->Sample();
    int found = 0, tried = 0;
    for (int i = 10; i < 290; i += 40) {
      const int x = cx - 290 + i * 580 / 289;
      const int y = int(std::lround(float(cy) - g->GetSample(i) * g->GetYScale()));
      tried++;
      if (Near(img, x, y, colour[k])) found++;
    }
    EXPECT_GE(found, tried - 1) << "curve " << k;
  }
}

}  // namespace
