// A small window with a current GL context for the drawing tests, an
// orthographic view of x and y in -1..1 over 64 x 64 pixels, and one read
// of the frame. Without a display the test fails (it must not skip).
#pragma once

#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

class GLFrameTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    ASSERT_TRUE(std::getenv("DISPLAY") && platform::WindowDisplayAvailable())
        << "needs a display: " << platform::WindowLastError();
    window = std::make_unique<QXWindow>(nullptr, 0, 0, kSize, kSize);
    ASSERT_TRUE(window->Create());
    ASSERT_NE(window->GetGLContext(), nullptr);
    window->GetGLContext()->Select();
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  // The whole frame, RGBA rows bottom-up, in one read.
  std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> px(kSize * kSize * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  static const uint8_t* Pixel(const std::vector<uint8_t>& px, int x, int y) {
    return &px[(y * kSize + x) * 4];
  }

  std::unique_ptr<QXWindow> window;
};
