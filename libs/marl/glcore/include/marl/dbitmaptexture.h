// DBitMapTexture: a texture uploaded from a QBitMap, the kind every image
// file becomes. A picture whose sides are not powers of two is padded (not
// scaled) to the next powers of two: the picture takes the lower-left corner
// of the texture, so texture coordinates (0, 0) to (w / W, h / H) show it.
//
// Main thread with the GL context current.
#pragma once

#include <marl/dtexture.h>

class QBitMap;

class DBitMapTexture : public DTexture {
 public:
  DBitMapTexture();
  // Uploads the bitmap (FromBitMap); with takeName the texture is first named
  // after the bitmap.
  explicit DBitMapTexture(QBitMap* bitmap, bool takeName = false);
  // Reads the image file (named after it); a file that cannot be read gives
  // the red and blue stub image instead.
  explicit DBitMapTexture(const char* fileName);

  const char* ClassName() const override { return "DBitMapTexture"; }
  const char* GetKindName() const override { return "bitmapTexture"; }
  void DbgPrint() const override;

  // Makes the texture when it does not exist yet (sized to the bitmap's next
  // powers of two), then uploads level 0 and, with mipmapping, the mipmaps.
  // 32-bit bitmaps only.
  void FromBitMap(const QBitMap* bitmap);
  int GetBitMapWidth() const { return bmWidth; }
  int GetBitMapHeight() const { return bmHeight; }

 private:
  int32_t bmWidth, bmHeight;
  // The shape of the last whole upload (texture size, bitmap size, format):
  // a bitmap of the same shape again (a movie's next frame) replaces only
  // its own pixels, the padding being the zeros uploaded then.
  int32_t fullWidth = 0, fullHeight = 0, fullBmWidth = 0, fullBmHeight = 0;
  uint32_t fullFormat = 0;
};
