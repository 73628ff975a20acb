// DDDS: reads a DirectDraw Surface file (the published DDS container) with
// S3TC-compressed (DXT1, DXT3, DXT5) or 32-bit uncompressed (blue, green,
// red, alpha) levels and makes a mipmapped texture of it. The levels are
// flipped vertically while they are read, so that the first row of the
// texture is the bottom row of the image, as for every other texture.
//
// Compressed levels are flipped block by block. A level whose height is not
// a multiple of 4 (and above 4) cannot be flipped that way (its rows would
// have to move between blocks with different colours); such files are
// decoded to 32-bit pixels while they are read.
//
// One object per file, deleted after the texture is made. Load needs no GL
// context; CreateTexture does.
#pragma once

#include <cstdint>

class DTexture;
class QFile;

class DDDS {
 public:
  enum { MAX_LEVELS = 16 };
  // Pixel kinds.
  enum { PIXELS_RGBA = 2, PIXELS_BLOCKS = 14 };
  // Byte offsets of the header fields in the file.
  enum {
    OFS_HEIGHT = 12,
    OFS_WIDTH = 16,
    OFS_MIPMAP_COUNT = 28,
    OFS_PF_FLAGS = 80,
    OFS_FOURCC = 84,
    OFS_RGB_BITS = 88,
    HEADER_BYTES = 128,
  };
  // Largest side accepted (pixels).
  enum { MAX_SIDE = 32768 };

  DDDS();
  ~DDDS();
  DDDS(const DDDS&) = delete;
  DDDS& operator=(const DDDS&) = delete;

  // Reads the file; false (with a message, except for a file that is no DDS
  // file at all) when it cannot be used. The levels read so far stay until
  // the object goes.
  bool Load(const char* path);
  // The same from an open file (a memory file, an archive member).
  bool Load(QFile* file, const char* path);

  // A new texture holding one reference, made from the loaded levels.
  DTexture* CreateTexture();

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetLevelCount() const { return levelCount; }
  int GetPixelKind() const { return pixelKind; }
  uint32_t GetInternalFormat() const { return internalFormat; }
  int GetBlockSize() const { return blockSize; }
  // 1, 3 or 5 for DXT files (also when they were decoded), 0 otherwise.
  int GetDXT() const { return dxt; }
  const uint8_t* GetLevelData(int level) const;
  int GetLevelSize(int level) const;
  // Size of a level: halved per level, at least 1.
  static void LevelSize(int width, int height, int level, int* w, int* h);

  // Level pixels as 32-bit R, G, B, A rows, bottom row first (w * h * 4
  // bytes); compressed levels are decoded. False without data.
  bool DecodeLevel(int level, uint8_t* rgba) const;

  // One 4 x 4 block of DXT1, DXT3 or DXT5 (dxt 1, 3, 5): its first rows
  // (1 to 4; the rest is padding) reversed in place.
  static void FlipBlock(uint8_t* block, int dxt, int rows);
  // Decodes a block into 16 R, G, B, A pixels, top row first.
  static void DecodeBlock(const uint8_t* block, int dxt, uint8_t out[64]);

 private:
  void FreeLevels();

  uint8_t* levelData[MAX_LEVELS];
  uint32_t levelSize[MAX_LEVELS];
  int32_t width, height;
  int32_t levelCount;
  int32_t pixelKind;
  uint32_t internalFormat;
  int32_t blockSize;
  int32_t dxt;
};
