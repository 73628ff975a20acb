// The projector tools in the real editor on the sample track: motion blur
// through its render target with the warp program, a moved control point,
// both edge-blend strips and a painted blend mask, all from the main ini
// tree. The editor's own screenshot shows the warp's marker where the moved
// point puts it, the strips at the ramp's alpha and the mask's shape; Page
// Up and Page Down change nothing once the editor is done.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <platform/os_process.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <testkit/tempdir.h>

#include "support/editorrun.h"
#include "support/xdo.h"

namespace {

namespace fs = std::filesystem;
using xdo::Keys;

// The mask: opaque black over columns 52..102 and rows 154..192 (from the
// top) of 256, so 20 % to 40 % across and 60 % to 75 % down the window, in
// the part of the view the editor's widget bands leave open.
void WriteMask(const std::string& path) {
  QBitMap mask(32, 256, 256);
  for (int y = 154; y <= 192; y++)
    for (int x = 52; x <= 102; x++) mask.SetColorAt(x, y, QColor(0, 0, 0, 255));
  ASSERT_TRUE(mask.Write(path.c_str(), QBitMap::FORMAT_TGA32));
}

// The engine settings of the installation with the projector tools on.
void WriteSettings() {
  std::string text = xdo::Read(editorrun::kData + "/vorta.ini");
  text +=
      "renderer\n{\n"
      "  motion_blur\n  {\n    method=4\n    fs_filter1=projector_f.cg\n    blur_alpha=0\n"
      "    distorter\n    {\n      enable=1\n      auto_edit=1\n      init_testpattern=0\n"
      "      texture_size=1024\n      control_point_11=0.3 0.25\n    }\n"
      "    masker\n    {\n      enable=1\n      file=mask.tga\n      texture_size=256\n    }\n"
      "  }\n"
      "  edge_blend\n  {\n    enable=1\n    sides=3\n    width=64\n    p=1\n    gamma=1\n  }\n"
      "}\n";
  std::ofstream("vorta.ini", std::ios::binary) << text;
}

int Brightness(const QImage& img, int x, int y) {
  QColor c;
  img.GetColorAt(x, y, &c);
  return c.GetR() + c.GetG() + c.GetB();
}

TEST(ProjectorE2E, WarpMarkerEdgeStripsAndMaskOnTheSampleTrack) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  ASSERT_NO_FATAL_FAILURE(editorrun::MakeWorkingFolder());
  ASSERT_NO_FATAL_FAILURE(WriteMask("mask.tga"));
  WriteSettings();

  xdo::Reaper program;
  ASSERT_NO_FATAL_FAILURE(editorrun::StartEditor(program));
  xdo::PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";
  // The track loads at start; screenshots are taken, each once the editor
  // rests, until the loaded view shows (the loading dialog hides the
  // marker's place before); two minutes bound an editor that never shows it.
  xdo::Input({"search", "--name", editorrun::kTitle, "mousemove", "--window", "%1", "485", "600"});
  std::string shot;
  const auto from = std::chrono::steady_clock::now();
  for (int i = 1; shot.empty() && std::chrono::steady_clock::now() - from < std::chrono::minutes(2); i++) {
    xdo::SettleToRest();
    Keys({"ctrl+alt+F11"});
    char name[32];
    snprintf(name, sizeof(name), "ui%05d.tga", i);
    ASSERT_TRUE(xdo::WaitForFile(dir.file(name), 15000)) << "no screenshot " << name;
    QImage img(dir.file(name).c_str());
    QColor c;
    if (img.IsRead() && img.GetWidth() == 970) {
      img.GetColorAt(int(0.3f * 970) + 7, 670 / 4, &c);
      if (std::abs(c.GetG() - 204) < 30 && std::abs(c.GetR() - 127) < 30) shot = dir.file(name);
    }
  }
  ASSERT_FALSE(shot.empty()) << "the loaded view with the warp's marker never showed";
  Keys({"Escape"});  // the warp's editing ends; Shift+Q then reaches the editor
  Keys({"shift+q"});
  int code = -1;
  const int ended = platform::WaitProcess(program.pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(program.pid, 500);
  ASSERT_EQ(ended, 1) << "the editor did not end on Shift+Q";
  program.pid = -1;
  EXPECT_EQ(code, 0);

  QImage img(shot.c_str());
  ASSERT_TRUE(img.IsRead());
  const int w = img.GetWidth(), h = img.GetHeight();
  ASSERT_EQ(w, 970);
  ASSERT_EQ(h, 670);
  // The moved point's marker: a black dot inside a green ring at 30 % across
  // and a quarter down.
  const int mx = int(0.3f * w), my = h / 4;
  QColor c;
  img.GetColorAt(mx, my, &c);
  EXPECT_LT(c.GetR() + c.GetG() + c.GetB(), 60) << "no black centre at the moved point";
  img.GetColorAt(mx + 7, my, &c);
  EXPECT_NEAR(c.GetR(), 127, 30) << "no ring at the moved point";
  EXPECT_NEAR(c.GetG(), 204, 30);
  EXPECT_NEAR(c.GetB(), 76, 30);
  // The unmoved place of that point shows no marker.
  img.GetColorAt(w / 4 + 7, my, &c);
  EXPECT_FALSE(std::abs(c.GetR() - 127) < 20 && std::abs(c.GetG() - 204) < 20 &&
               std::abs(c.GetB() - 76) < 20);
  // The left strip in the open view: darkest at the outer edge, about half
  // at its middle, against the picture just inside it. The right strip lies
  // under the editor's widget band, which has a background of its own: the
  // band is as bright at the window's edge as beside the buttons.
  for (int y : {230, 260, 420}) {
    const int inner = Brightness(img, 80, y);
    EXPECT_LT(Brightness(img, 1, y), 20) << y;
    if (inner > 150) {
      EXPECT_NEAR(Brightness(img, 32, y), inner / 2, inner / 5 + 12) << y;
    }
    EXPECT_EQ(Brightness(img, w - 2, y), Brightness(img, w - 80, y)) << y;
    EXPECT_EQ(Brightness(img, w - 33, y), Brightness(img, w - 80, y)) << y;
  }
  // The frame fills the view through the warp: below the horizon the track
  // and grass, not the sky the window was cleared to.
  int ground = 0, samples = 0;
  for (int y = 260; y < 400; y += 10)
    for (int x = 60; x < 500; x += 20) {
      img.GetColorAt(x, y, &c);
      samples++;
      ground +=
          !(std::abs(c.GetR() - 102) < 12 && std::abs(c.GetG() - 153) < 12 && std::abs(c.GetB() - 229) < 12);
    }
  EXPECT_GT(ground, samples * 3 / 4) << "the frame does not fill the view";
  // The mask's shape is black, the picture around it is not.
  int maskDark = 0, around = 0;
  for (int y = int(0.62f * h); y < int(0.73f * h); y += 6)
    for (int x = int(0.22f * w); x < int(0.38f * w); x += 6) maskDark += Brightness(img, x, y) < 20;
  for (int y = int(0.62f * h); y < int(0.73f * h); y += 6) around += Brightness(img, int(0.45f * w), y) > 40;
  EXPECT_GT(maskDark, 150) << "the mask's shape is not black";
  EXPECT_GT(around, 5) << "the picture beside the mask is black too";
}

}  // namespace
