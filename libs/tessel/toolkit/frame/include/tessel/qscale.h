// QScale: maps a virtual layout (800 x 600 for the frame) to the real window
// size. Point and rectangle results are truncated to integers.
#pragma once

#include <cstdint>

class QScale {
 public:
  int32_t virtualWidth, virtualHeight;
  int32_t realWidth, realHeight, realValue;
  float scaleX, scaleY;  // real / virtual

  QScale(int vw, int vh);

  void SetRealSize(int width, int height, int value);
  float ScaleX(float v) const { return v * scaleX; }
  float ScaleY(float v) const { return v * scaleY; }
  // Both coordinates go through scale x.
  void ScalePoint(int* x, int* y) const;
  // x, y and width through scale x; height through scale y.
  void ScaleRect(int* x, int* y, int* width, int* height) const;
};
