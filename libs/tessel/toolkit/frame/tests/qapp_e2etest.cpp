// A program on the application frame under the test display, driven with
// xdotool: typed keys (with Shift and an Alt dead key), the wheel, a click
// and a double click, the Ctrl+Alt+F11 screenshot (Ctrl+Shift+F11 on the
// display's own keymap) and Alt+F4. The program reports what it received
// and ends with 0 when it got what was sent; its screenshot must show what
// it drew.
#include <tessel/qcolor.h>
#include <tessel/qimage.h>
#include <testkit/tempdir.h>

#include <platform/os_process.h>

#include <gtest/gtest.h>

#include "support/xdo.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
using xdo::PlainF11;
using xdo::Read;
using xdo::Reaper;
using xdo::RunTool;
using xdo::WaitForFile;
int Xdo(const std::vector<std::string>& args, int timeoutMs = 20000) {
  return xdo::Run(args, timeoutMs);
}

// Starts the demo with its ready file in dir, waits until its window has
// the keyboard and its main loop runs, and watches it (xdo::WatchProgram:
// xdo's helpers wait for it to take their input).
void StartDemo(Reaper& program, const testkit::TempDir& dir) {
  std::string err;
  setenv("VT_READY_FILE", dir.file(".ready").c_str(), 1);
  program.pid = platform::SpawnProcess({VT_FRAMEDEMO}, &err);
  unsetenv("VT_READY_FILE");
  ASSERT_GT(program.pid, 0) << err;
  // The window appears and gets the keyboard (there is no window manager).
  ASSERT_EQ(xdo::FocusWindow(program.pid, "^Frame demo$"), 0);
  ASSERT_TRUE(WaitForFile(dir.file(".ready"), 60000)) << "the demo did not become ready";
  xdo::WatchProgram(program.pid, dir.file(".ready"));
}

// The screenshot keys: once the demo has taken them its screenshot is
// written whole (taken with the frame drawn before it answers). Then
// Alt+F4 asks the window to close; nobody handles the close, so the demo
// ends, its exit code into *code.
void ShootAndClose(Reaper& program, const std::string& keys, const std::string& shot, int* code) {
  xdo::Keys({keys});
  ASSERT_TRUE(std::filesystem::exists(shot)) << "no screenshot once the demo took " << keys;
  xdo::Keys({"alt+F4"});
  const int ended = platform::WaitProcess(program.pid, 20000, code);
  if (ended != 1) platform::TerminateProcess(program.pid, 500);
  ASSERT_EQ(ended, 1) << "the program did not end when its window was closed";
  program.pid = -1;
}

void ExpectColour(const QImage& img, int x, int yTop, int r, int g, int b) {
  QColor c;
  img.GetColorAt(x, yTop, &c);
  EXPECT_EQ(c.GetR(), r) << "at " << x << "," << yTop;
  EXPECT_EQ(c.GetG(), g) << "at " << x << "," << yTop;
  EXPECT_EQ(c.GetB(), b) << "at " << x << "," << yTop;
  EXPECT_EQ(c.GetA(), 255) << "at " << x << "," << yTop;
}
}  // namespace

TEST(QAppE2E, AProgramGetsTypedKeysWheelAndClicksSavesItsScreenAndEndsWhenClosed) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  Reaper program;
  ASSERT_NO_FATAL_FAILURE(StartDemo(program, dir));
  // Changed while the program is connected: a display without clients
  // starts again from its default keymap.
  PlainF11 f11(dir);
  ASSERT_TRUE(f11.ok) << "the display's keymap could not be set up with xkbcomp";
  // A click on the pad.
  xdo::Input({"search", "--name", "^Frame demo$", "mousemove", "--window", "%1", "150", "120", "sleep", "0.3",
              "click", "1"});
  // Then a double click there. The demo times a click when it reads it:
  // it is held (SIGSTOP) while both clicks come, so that it reads them
  // together however long its frames take on a loaded machine; they come
  // half a second after the first click.
  ::kill(program.pid, SIGSTOP);
  const int doubled = Xdo({"sleep", "0.5", "click", "--repeat", "2", "--delay", "60", "1"});
  ::kill(program.pid, SIGCONT);
  ASSERT_EQ(doubled, 0);
  xdo::Settle();
  // The wheel up once and down twice; then text.
  xdo::Input({"click", "4", "click", "5", "click", "5"});
  xdo::Input({"key", "--delay", "60", "a", "shift+b", "alt+semicolon", "e"});
  // The screenshot is saved from the next complete frame.
  const std::string shot = dir.file("ui00001.tga");
  int code = -1;
  ASSERT_NO_FATAL_FAILURE(ShootAndClose(program, "ctrl+alt+F11", shot, &code));
  const std::string report = Read(dir.file("framedemo.txt"));
  EXPECT_EQ(code, 0) << report;
  EXPECT_NE(report.find("typed=61 42 eb \n"), std::string::npos) << report;
  EXPECT_NE(report.find("wheel=120 -120 -120 \n"), std::string::npos) << report;
  EXPECT_NE(report.find("presses=2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("doubles=1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("screenshot=yes\n"), std::string::npos) << report;
  // The clean-up procedure ran at the exit, after the report was written.
  EXPECT_NE(report.find("cleanup=yes\n"), std::string::npos) << report;
  // What it drew: the face-coloured background with the raised outline, and
  // the pad, green since it was clicked.
  QImage img(shot.c_str());
  ASSERT_TRUE(img.IsRead());
  ASSERT_EQ(img.GetWidth(), 400);
  ASSERT_EQ(img.GetHeight(), 300);
  ExpectColour(img, 300, 250, 212, 208, 200);
  ExpectColour(img, 5, 0, 70, 70, 70);
  ExpectColour(img, 100, 80, 0, 255, 0);
  ExpectColour(img, 219, 169, 0, 255, 0);
  ExpectColour(img, 220, 170, 212, 208, 200);
  // The typed text is drawn in black at (10, 10) with the default font.
  int dark = 0;
  for (int y = 10; y < 30; y++)
    for (int x = 10; x < 60; x++) {
      QColor c;
      img.GetColorAt(x, y, &c);
      if (c.GetR() < 100 && c.GetG() < 100 && c.GetB() < 100) dark++;
    }
  EXPECT_GT(dark, 10);
}

// On the display's own keymap, where the X server keeps Ctrl+Alt with the
// function keys for switching consoles, Ctrl+Shift+F11 saves the program's
// screenshot.
TEST(QAppE2E, CtrlShiftF11SavesTheScreenOnAnUneditedKeymap) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  Reaper program;
  ASSERT_NO_FATAL_FAILURE(StartDemo(program, dir));
  const std::string shot = dir.file("ui00001.tga");
  int code = -1;
  ASSERT_NO_FATAL_FAILURE(ShootAndClose(program, "ctrl+shift+F11", shot, &code));
  QImage img(shot.c_str());
  ASSERT_TRUE(img.IsRead());
  EXPECT_EQ(img.GetWidth(), 400);
  EXPECT_EQ(img.GetHeight(), 300);
  ExpectColour(img, 300, 250, 212, 208, 200);
}
