// QAppPrefs: the display preferences that the application frame keeps and
// the OS window reads when it is created. All fields are 32-bit signed.
#pragma once

#include <cstdint>

struct QAppPrefs {
  enum {
    FULLSCREEN_ONE_ROW_SHORTER = 1,  // a full-screen window is one row less high
    BORDERLESS_TOPMOST = 2,          // a windowed top-level window has no frame and stays on top
  };
  int32_t flags = 0;
  // Display mode of a full-screen window.
  int32_t width = 640, height = 480, bits = 32;
  // Pixel format of every OS window.
  int32_t stencilBits = 8, alphaBits = 8, depthBits = 24;
};
