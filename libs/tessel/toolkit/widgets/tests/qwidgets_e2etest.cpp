// A panel with one of each widget under the test display, driven with
// xdotool: a button click, a check box, a radio of a group, a knob drag on
// a slider that sits at x 300, a list item, typing into an edit field,
// selecting its text with Shift+Home, copying it and pasting it into a
// multi-line field through the system clipboard. The program reports the
// events it received and its widgets' states; its screenshot must show them.
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <testkit/tempdir.h>

#include "support/xdo.h"

#include <platform/os_process.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {
using xdo::Read;
using xdo::WaitForFile;

struct Rgb {
  int r, g, b;
};

Rgb At(const QImage& img, int x, int yTop) {
  QColor c;
  img.GetColorAt(x, yTop, &c);
  return Rgb{c.GetR(), c.GetG(), c.GetB()};
}

void ExpectWidgetColour(const QImage& img, int x, int yTop, int r, int g, int b) {
  const Rgb c = At(img, x, yTop);
  EXPECT_EQ(c.r, r) << "at " << x << "," << yTop;
  EXPECT_EQ(c.g, g) << "at " << x << "," << yTop;
  EXPECT_EQ(c.b, b) << "at " << x << "," << yTop;
}

// xdotool arguments that click button 1 at a point of the window.
std::vector<std::string> ClickAt(int x, int y) {
  return {"search",          "--name", "^Widget demo$", "mousemove", "--window", "%1",    std::to_string(x),
          std::to_string(y), "sleep",  "0.2",           "click",     "1",        "sleep", "0.4"};
}
}  // namespace

TEST(QWidgetsE2E, APanelOfWidgetsTakesClicksADragTypingAndAPaste) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  std::string err;
  xdo::Reaper program;
  const int pid = program.pid = platform::SpawnProcess({VT_WIDGETDEMO}, &err);
  ASSERT_GT(pid, 0) << err;
  ASSERT_EQ(xdo::FocusWindow(pid, "^Widget demo$"), 0);
  ASSERT_TRUE(WaitForFile(dir.file("widgetdemo.geo"), 10000));
  const std::string geo = Read(dir.file("widgetdemo.geo"));
  const int row = std::atoi(geo.c_str() + geo.find('=') + 1);
  ASSERT_GT(row, 4) << geo;
  // Button, check box, the second radio.
  ASSERT_EQ(xdo::Run(ClickAt(60, 55)), 0);
  ASSERT_EQ(xdo::Run(ClickAt(25, 98)), 0);
  ASSERT_EQ(xdo::Run(ClickAt(25, 152)), 0);
  // The slider at (300, 90), 200 wide, knob 100 wide at value 0: dragged
  // 50 pixels right it shows 50.
  ASSERT_EQ(
      xdo::Run(
          {"search", "--name", "^Widget demo$", "mousemove", "--window", "%1",        "320",       "100",
           "sleep",  "0.2",    "mousedown",     "1",         "sleep",    "0.2",       "mousemove", "--window",
           "%1",     "345",    "101",           "sleep",     "0.2",      "mousemove", "--window",  "%1",
           "370",    "100",    "sleep",         "0.2",       "mouseup",  "1",         "sleep",     "0.3"}),
      0);
  // The third list item (the list at (300, 270), rows from y 274).
  const int itemY = 274 + 2 * row + row / 2;
  ASSERT_EQ(xdo::Run(ClickAt(400, itemY)), 0);
  // Typed into the name field, selected back to its start, copied, and
  // pasted into the notes with one more line.
  ASSERT_EQ(xdo::Run(ClickAt(60, 194)), 0);
  ASSERT_EQ(xdo::Run({"key", "--delay", "80", "shift+t", "y", "r", "e", "space", "shift+a", "shift+Home",
                      "ctrl+c"}),
            0);
  ASSERT_EQ(xdo::Run(ClickAt(60, 260)), 0);
  ASSERT_EQ(xdo::Run({"key", "--delay", "80", "ctrl+v", "Return", "x"}), 0);
  // The picture of the next complete frame.
  ASSERT_EQ(xdo::Run({"key", "F5"}), 0);
  const std::string shot = dir.file("widgetdemo.tga");
  ASSERT_TRUE(WaitForFile(shot, 10000)) << "no screenshot";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(xdo::Run({"key", "alt+F4"}), 0);
  int code = -1;
  const int ended = platform::WaitProcess(pid, 20000, &code);
  if (ended != 1) platform::TerminateProcess(pid, 500);
  ASSERT_EQ(ended, 1) << "the program did not end when its window was closed";
  const std::string report = Read(dir.file("widgetdemo.txt"));
  EXPECT_EQ(code, 0) << report;
  for (const char* line :
       {"click apply=1\n", "click shadow=1\n", "click p96=1\n", "click load=1\n", "click list=1\n",
        "shadow=1\n", "radio=01\n", "load=50\n", "list=2\n", "name=Tyre A\n", "notes=Tyre A|x\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << " not in\n" << report;
  EXPECT_NE(report.find("change load="), std::string::npos) << report;
  QImage img(shot.c_str());
  ASSERT_TRUE(img.IsRead());
  ASSERT_EQ(img.GetWidth(), 640);
  ASSERT_EQ(img.GetHeight(), 400);
  ExpectWidgetColour(img, 25, 98, 0, 0, 0);                 // the check mark
  ExpectWidgetColour(img, 20 + 6, 145 + 8, 0, 0, 0);        // the selected radio's dot
  ExpectWidgetColour(img, 20 + 6, 120 + 8, 255, 255, 255);  // the other one is empty
  ExpectWidgetColour(img, 310, 100, 128, 128, 128);         // the trough left of the moved knob
  ExpectWidgetColour(img, 360, 95, 212, 208, 200);          // the knob at 350..449
  ExpectWidgetColour(img, 480, itemY, 0, 0, 128);           // the selected list item
  ExpectWidgetColour(img, 480, itemY - row, 255, 255, 255);
}
