// One real OS window (160 x 100) for the canvas and font tests, a canvas on
// it and read-back of the back buffer in canvas coordinates (y down). The
// tests need the display that the test run provides: without one they fail.
#pragma once

#include <tessel/qcanvas.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class CanvasWindowTest : public ::testing::Test {
 protected:
  static constexpr int W = 160, H = 100;

  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) return;
    window = new QXWindow(nullptr, 0, 0, W, H);
    window->Create();
    QFont::SetWindow(window);
  }
  static void TearDownTestSuite() {
    QFont::SetWindow(nullptr);
    delete window;
    window = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests need a display";
    ASSERT_TRUE(window && window->IsCreated()) << "no OS window: " << platform::WindowLastError();
    cv = new QCanvas(window);
    cv->SetGLContext(window->GetGLContext());
    cv->Set2D();
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    Background(0, 0, 0);
  }
  void TearDown() override { delete cv; }

  void Background(int r, int g, int b, int a = 0) {
    cv->Select();
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // The whole window, rows top first.
  void Grab() {
    pixels.assign(size_t(W) * H * 4, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> up(pixels.size());
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    for (int y = 0; y < H; y++)
      std::copy(up.begin() + size_t(H - 1 - y) * W * 4, up.begin() + size_t(H - y) * W * 4,
                pixels.begin() + size_t(y) * W * 4);
  }
  // Canvas coordinates of the last Grab.
  Rgb At(int x, int y) const {
    const uint8_t* p = &pixels[(size_t(y) * W + x) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  bool Lit(int x, int y) const { return !(At(x, y) == Rgb{0, 0, 0}); }
  // Pixels that differ from black inside the rectangle of the last Grab.
  int CountLit(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) n += Lit(x, y);
    return n;
  }

  inline static QXWindow* window = nullptr;
  QCanvas* cv = nullptr;
  std::vector<uint8_t> pixels;
};
