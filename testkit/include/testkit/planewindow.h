// A display test's window onto the x-y plane: 64 x 64 pixels over x and y in
// -8..8 (four pixels a unit; a point at k / 4 + 1 / 8 lies on a pixel
// centre), looking down the z axis, cleared to black, read back whole.
// Header only: the test links the toolkit and the graphics library anyway.
#pragma once

#include <marl/dgl.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace testkit {

class PlaneWindow {
 public:
  static constexpr int kSize = 64;
  struct Rgb {
    int r, g, b;
  };

  // Opens and selects the window (the test run provides a display; without
  // one the test fails) with the view on the plane; depthTest switches the
  // depth test on.
  void Open(bool depthTest) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no DISPLAY for a display test";
    ASSERT_TRUE(platform::WindowDisplayAvailable()) << platform::WindowLastError();
    window = std::make_unique<QXWindow>(nullptr, 0, 0, kSize, kSize);
    ASSERT_TRUE(window->Create());
    ASSERT_NE(window->GetGLContext(), nullptr);
    window->GetGLContext()->Select(window.get());
    const DGL& gl = DGL::Get();
    gl.Viewport(0, 0, kSize, kSize);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-8, 8, -8, 8, -100, 100);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    if (depthTest) gl.Enable(GL_DEPTH_TEST);
    gl.ClearColor(0, 0, 0, 0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    while (gl.GetError() != GL_NO_ERROR) {
    }
  }
  void Close() {
    window.reset();
    QGLContext::SetCurrent(nullptr);
  }

  // Reads the picture back; what was drawn left no GL error.
  void Read() {
    const DGL& gl = DGL::Get();
    ASSERT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    px.assign(kSize * kSize * 4, 0);
    gl.Finish();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  }
  // The pixel under a point of the plane.
  Rgb At(float x, float y) const {
    const int ix = int((x + 8) * 4), iy = int((y + 8) * 4);
    const uint8_t* p = &px[(iy * kSize + ix) * 4];
    return {p[0], p[1], p[2]};
  }
  // Whether some pixel within a box of plane points has the colour, each
  // part within the tolerance.
  bool Has(float x0, float y0, float x1, float y1, int r, int g, int b, int tolerance) const {
    for (int iy = int((y0 + 8) * 4); iy <= int((y1 + 8) * 4); iy++)
      for (int ix = int((x0 + 8) * 4); ix <= int((x1 + 8) * 4); ix++) {
        if (ix < 0 || iy < 0 || ix >= kSize || iy >= kSize) continue;
        const uint8_t* p = &px[(iy * kSize + ix) * 4];
        if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
            std::abs(p[2] - b) <= tolerance)
          return true;
      }
    return false;
  }

  std::unique_ptr<QXWindow> window;
  std::vector<uint8_t> px;
};

}  // namespace testkit
