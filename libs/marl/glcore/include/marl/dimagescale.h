// DImageScale: image scaling and mipmap chains on the CPU, for 8-bit
// pictures of 3 (RGB) or 4 (RGBA) bytes per pixel with rows packed without
// padding. Replaces the GLU routines (gluScaleImage, gluBuild2DMipmaps) so
// results do not depend on the GLU build.
//
// Scaling averages the source area that each destination pixel covers
// (fractional coverage at the edges), so reductions are box-filtered and
// enlargements blend neighbours at pixel borders. Halving averages 2x2
// blocks, rounding to nearest.
//
// Any thread for the pixel operations; Build2DMipmaps needs the GL context.
#pragma once

#include <cstdint>

class DImageScale {
 public:
  // dst must hold dw * dh * channels bytes. False for bad sizes or channels
  // (nothing written).
  static bool Scale(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh, int channels);
  // The next mipmap level: max(1, w / 2) x max(1, h / 2) pixels into dst.
  static void Halve(const uint8_t* src, int w, int h, uint8_t* dst, int channels);
  // The power of two closest to n (the larger on a tie), at least 1.
  static int ClosestPowerOf2(int n);

  // Uploads the picture and its mipmap chain down to 1 x 1 into the bound
  // texture's target (a 2-D target or a cube-map face). A picture whose sides
  // are not powers of two is first scaled to the closest powers of two, and
  // halved until it fits the driver's largest texture. format is GL_RGB or
  // GL_RGBA with unsigned bytes. False (nothing uploaded) for bad arguments.
  static bool Build2DMipmaps(uint32_t target, int internalFormat, int width, int height, uint32_t format,
                             const uint8_t* pixels);
};
