// The frame on a real display (the test run's Xvfb): what the shell draws
// "into the front buffer" reaches the screen on every frame step, the
// screenshots hold the pixels of a complete frame, soft drawing windows
// read their own area, and textures land where the window is.
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qeventqueue.h>
#include <tessel/qglcontext.h>
#include <tessel/qimage.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qxwindow.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/appfixture.h"

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {
int g_frame = 0;
QColor g_background(0, 0, 255, 255);

// A frame of the program: the whole shell in one colour and a red block.
void PaintFrame() {
  g_frame++;
  QCanvas* cv = app->GetShell()->GetCanvas();
  cv->SetColor(g_background);
  cv->Rectfill(0, 0, app->GetShell()->GetWidth(), app->GetShell()->GetHeight());
  cv->SetColor(255, 0, 0, 255);
  cv->Rectfill(10, 10, 50, 30);
}

class QAppGL : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test run provides a display; without one these tests fail.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    reports = std::make_unique<ReportCapture>();
    QEventFree();
    new QApp("apptest", "App GL test");
    app->SetWindowRect(QRect(30, 40, 320, 240));
    if (bcRect) app->SetBCRect(bcRect);
    if (!bcRect) app->PrefNoBC();
    app->Create();
    g_frame = 0;
    g_background = QColor(0, 0, 255, 255);
  }
  void TearDown() override {
    delete app;
    reports.reset();
  }
  QGLContext* Context() { return app->GetShell()->GetQXWindow()->GetGLContext(); }
  // Steps until n frames (idle steps) ran; the display's own events (focus,
  // exposure) take steps of their own.
  static void Frames(int n) {
    while (n > 0)
      if (app->Step() == QApp::STEP_IDLE) n--;
  }

  QRect* bcRect = nullptr;
  std::unique_ptr<ReportCapture> reports;
};

void ExpectColour(const QImage& img, int x, int yTop, int r, int g, int b) {
  QColor c;
  img.GetColorAt(x, yTop, &c);
  EXPECT_EQ(c.GetR(), r) << x << "," << yTop;
  EXPECT_EQ(c.GetG(), g) << x << "," << yTop;
  EXPECT_EQ(c.GetB(), b) << x << "," << yTop;
  EXPECT_EQ(c.GetA(), 255) << x << "," << yTop;
}
}  // namespace

TEST_F(QAppGL, FrontBufferDrawingIsPresentedOnEveryFrameStep) {
  app->SetIdleProc(PaintFrame);
  QGLContext* c = Context();
  ASSERT_TRUE(c->DrawsToFront());
  const uint32_t swaps = c->GetSwapCount();
  Frames(3);
  EXPECT_EQ(c->GetSwapCount() - swaps, 3u);
  // Event steps draw nothing and present nothing.
  appfix::Push(QEvent::CLICK, nullptr);
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  EXPECT_EQ(c->GetSwapCount() - swaps, 3u);
  Frames(2);
  EXPECT_EQ(c->GetSwapCount() - swaps, 5u);
  EXPECT_EQ(g_frame, 5);
}

TEST_F(QAppGL, CtrlAltF11SavesTheShellAsItsNextCompleteFrameShowsIt) {
  testkit::TempDir dir;
  app->SetScreenshotDir(dir.path().c_str());
  app->SetIdleProc(PaintFrame);
  Frames(2);
  appfix::Key(17, QK_CTRL);
  appfix::Key(18, QK_CTRL | QK_ALT);
  appfix::Key(122, QK_CTRL | QK_ALT);
  while (QEventCount()) app->Step();
  ASSERT_EQ(app->GetPendingScreenshots(), 1);
  Frames(1);
  ASSERT_EQ(app->GetPendingScreenshots(), 0);
  QImage img(dir.file("ui00001.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  ASSERT_EQ(img.GetWidth(), 320);
  ASSERT_EQ(img.GetHeight(), 240);
  ExpectColour(img, 10, 10, 255, 0, 0);
  ExpectColour(img, 59, 39, 255, 0, 0);
  ExpectColour(img, 60, 40, 0, 0, 255);
  ExpectColour(img, 9, 10, 0, 0, 255);
  ExpectColour(img, 319, 239, 0, 0, 255);
}

namespace {
// The program draws into the back buffer and swaps itself (the editor's
// way); the screenshot is taken just before its swap.
void SwappingFrame() {
  QCanvas* cv = app->GetShell()->GetCanvas();
  cv->SetMode(1);
  PaintFrame();
  app->GetShell()->Swap();
}
}  // namespace

TEST_F(QAppGL, AProgramThatSwapsItselfIsNotPresentedTwiceAndItsScreenshotIsAWholeFrame) {
  testkit::TempDir dir;
  app->SetScreenshotDir(dir.path().c_str());
  app->SetIdleProc(SwappingFrame);
  QGLContext* c = Context();
  Frames(1);
  const uint32_t swaps = c->GetSwapCount();
  Frames(2);
  EXPECT_EQ(c->GetSwapCount() - swaps, 2u);
  appfix::Key(17, QK_CTRL);
  appfix::Key(18, QK_CTRL | QK_ALT);
  appfix::Key(122, QK_CTRL | QK_ALT);
  while (QEventCount()) app->Step();
  g_background = QColor(255, 255, 0, 255);
  Frames(1);
  QImage img(dir.file("ui00001.tga").c_str());
  ASSERT_TRUE(img.IsRead());
  ExpectColour(img, 100, 100, 255, 255, 0);
  ExpectColour(img, 20, 20, 255, 0, 0);
}

namespace {
QRect g_bC(45, 45, 64, 48);
}

class QBCGL : public QAppGL {
 protected:
  void SetUp() override {
    bcRect = &g_bC;
    QAppGL::SetUp();
  }
};

TEST_F(QBCGL, TheScreenshotOfTheBackBufferWindowHoldsItsOwnArea) {
  QBC* bc = app->GetBC();
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(bc->GetWidth(), 64);
  EXPECT_EQ(bc->GetX(), 45);
  QCanvas* shell = app->GetShell()->GetCanvas();
  shell->SetMode(1);
  shell->SetColor(0, 0, 0, 255);
  shell->Rectfill(0, 0, 320, 240);
  // Through the window's own canvas: (0, 0) is its top-left corner.
  QCanvas* cv = bc->GetCanvas();
  cv->SetColor(0, 255, 0, 255);
  cv->Rectfill(0, 0, 64, 48);
  cv->SetColor(255, 0, 0, 255);
  cv->Rectfill(0, 0, 4, 3);
  testkit::TempDir dir;
  const std::string file = dir.file("bc.tga");
  ASSERT_TRUE(bc->Screenshot(file.c_str()));
  QImage img(file.c_str());
  ASSERT_TRUE(img.IsRead());
  ASSERT_EQ(img.GetWidth(), 64);
  ASSERT_EQ(img.GetHeight(), 48);
  ExpectColour(img, 0, 0, 255, 0, 0);
  ExpectColour(img, 3, 2, 255, 0, 0);
  ExpectColour(img, 4, 3, 0, 255, 0);
  ExpectColour(img, 63, 47, 0, 255, 0);
}

namespace {
GLuint g_texture = 0;
bool BindTexture(DTexture*, int* w, int* h) {
  glBindTexture(GL_TEXTURE_2D, g_texture);
  *w = 2;
  *h = 1;
  return true;
}
}  // namespace

TEST_F(QAppGL, TexturesArePaintedWhereTheWindowIsInItsOSWindow) {
  QCanvas* shell = app->GetShell()->GetCanvas();
  shell->SetMode(1);
  shell->SetColor(0, 0, 0, 255);
  shell->Rectfill(0, 0, 320, 240);
  // Two texels: red, green.
  const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
  glGenTextures(1, &g_texture);
  glBindTexture(GL_TEXTURE_2D, g_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  QWindow::SetTextureBinder(BindTexture);
  QWindow w(app->GetShell(), 100, 50, 40, 20);
  w.Create();
  DTexture* t = reinterpret_cast<DTexture*>(&g_texture);
  // The left texel over the window's left half.
  w.PaintTexture(t, QRect(0, 0, 1, 1), QRect(0, 0, 20, 20));
  // The cell form: cell 1 (green) of a grid of 1-texel cells, over the
  // whole window, half transparent while disabled.
  QWindow cell(app->GetShell(), 200, 50, 40, 20);
  cell.Create();
  QRect grid(0, 0, 1, 1);
  cell.SetTexture(t, &grid);
  cell.SetTextureCell(1);
  cell.PaintTexture();
  QWindow off(app->GetShell(), 200, 100, 40, 20);
  off.Create();
  off.SetTexture(t, &grid);
  off.SetTextureCell(1);
  off.Disable();
  off.PaintTexture();
  QBitMap bm(32, 320, 240);
  shell->ReadPixels(&bm, 0, 0, 320, 240);
  QColor c;
  bm.GetColorAt(105, 55, &c);
  EXPECT_EQ(c.GetRGBA(), QColor(255, 0, 0, 255).GetRGBA());
  bm.GetColorAt(125, 55, &c);  // right half: untouched
  EXPECT_EQ(c.GetR(), 0);
  bm.GetColorAt(99, 55, &c);
  EXPECT_EQ(c.GetR(), 0);
  bm.GetColorAt(220, 60, &c);
  EXPECT_EQ(c.GetG(), 255);
  EXPECT_EQ(c.GetR(), 0);
  bm.GetColorAt(220, 110, &c);
  EXPECT_NEAR(c.GetG(), 76, 2);
  QWindow::SetTextureBinder(nullptr);
  glDeleteTextures(1, &g_texture);
}
