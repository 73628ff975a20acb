// What the display aids share: uploading a picture into a texture of their
// own, and painting in 2-D over the shell window.
#pragma once

#include <cstdint>

class DBitMapTexture;
class QBitMap;
class QCanvas;

namespace displaypaint {

struct Upload {
  uint32_t wrapS, wrapT, wrapR;
  bool linear;  // linear filters (else the texture's defaults)
  bool noCompression;
};

// Makes *texture from the bitmap when there is none yet, else reloads its
// pixels. Nothing without a current GL context (the bitmap is still the
// caller's to keep or free).
void ToTexture(DBitMapTexture** texture, const QBitMap* bitmap, const Upload& how);
// Lets go of a texture made by ToTexture.
void Release(DBitMapTexture** texture);

// The shell window's size, 0 x 0 without an application window.
void ShellSize(int* width, int* height);
// 2-D over the shell window (pixels, y up) with lighting, fog and the depth
// test off. The shell's canvas, or null without one (the projection is then
// set from the viewport).
QCanvas* Begin2D();

}  // namespace displaypaint
