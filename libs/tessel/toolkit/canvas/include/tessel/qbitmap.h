// QBitMap: the in-memory picture. 32-bit pixels with the bytes R, G, B, A in
// memory (an OpenGL RGBA / unsigned-byte upload takes the buffer as it is),
// rows stored bottom-up without padding: row 0 is the bottom of the picture.
// Operations that take a position say whether y counts from the top of the
// picture or is a raw row index counted from the bottom.
#pragma once

#include <cstdint>

#include <tessel/qdrawable.h>

class QColor;
struct QRect;

class QBitMap : public QDrawable {
 public:
  // Flag bit: the pixel buffer belongs to the caller and is never freed here.
  static constexpr int BORROWED = 2;
  // Widest picture the TGA and SGI writers (and readers) accept.
  static constexpr int MAX_WRITE_WIDTH = 4096;

  // Formats of Write().
  enum WriteFormat { FORMAT_RGB = 0, FORMAT_TGA32 = 1, FORMAT_TGA8 = 2, FORMAT_JPG = 3 };

  QBitMap(int depth = 0, int width = 0, int height = 0, int flags = 0);
  // Same depth, flags and size as the other bitmap, zeroed pixels (not copied).
  QBitMap(const QBitMap& other);
  QBitMap& operator=(const QBitMap&) = delete;
  ~QBitMap() override;

  const char* ClassName() const override;
  int GetWidth() const override;
  int GetHeight() const override;

  // A new bitmap of the same depth, size and flags; owned by the caller.
  QBitMap* Clone(bool copyPixels) const;

  // Frees any held buffer, then either adopts 'data' (sets BORROWED) or
  // allocates a zeroed buffer of width x height x ((depth + 7) / 8) bytes.
  bool Alloc(int depth, int width, int height, int flags = 0, void* data = nullptr);
  // As Alloc() without a buffer of the caller's, but the pixels are left
  // uninitialised: only for readers that write every pixel afterwards. A
  // bitmap that owns a buffer of the same byte size keeps it (old pixels
  // included) instead of making a new one.
  bool AllocUncleared(int depth, int width, int height, int flags = 0);
  void Free();

  int GetDepth() const { return depth; }
  int GetFlags() const { return flags; }
  int GetBytes() const { return size; }
  int GetBytesPerRow() const { return width * 4; }
  uint8_t* GetBuffer() const { return pixels; }
  // Address of pixel x in raw row y (row 0 = bottom).
  uint8_t* GetAddress(int x, int y) const;
  void CopyBytesFrom(const QBitMap* other);

  // y counts from the top of the picture.
  void GetColorAt(int x, int y, QColor* color) const;
  void SetColorAt(int x, int y, const QColor& color);

  // Whole-picture operations, every pixel in buffer order.
  void Clear(int unused = 0);
  void SetAlpha(int a);
  void ScaleAlpha(int mul, int div, int add);
  bool HasTransparency() const;
  int MagentaToTransparent();
  int ColorToTransparent(uint32_t rgb);
  void KeyToAlpha(const QColor& color);
  void AlphaToMask();
  void ClearTransparent();
  void AddDivided(const QBitMap* other, int n);
  void SwapBytes();
  void Lut(int level, int mode);
  void FilterAlpha(int kind);

  // Rectangle operations; y counts from the top. Blocks are clipped to both
  // bitmaps after the reported caps, so no rectangle can reach outside.
  void CopyPixelsFrom(const QBitMap* src, int sx, int sy, int w, int h, int dx, int dy);
  void CopyChannel(const QBitMap* src, int srcChannel, int dstChannel, int sx = 0, int sy = 0, int w = -1,
                   int h = -1, int dx = 0, int dy = 0);
  void InvertChannel(int channel, int x = 0, int y = 0, int w = -1, int h = -1);
  // Angle 0 copies (y from the top); 90, 180 and 270 turn a square block with
  // raw rows (see the source). dx, dy: destination position.
  void Rotate(int angle, const QRect& srcRect, QBitMap* dst, int dx, int dy) const;
  // Nearest-neighbour resampling to a new size; the result is 32-bit.
  bool Scale(int newWidth, int newHeight);

  // Writing: format as in WriteFormat; quality only for JPEG.
  bool Write(const char* path, int format, int quality = 90);
  bool WriteTGA(const char* path, int kind);
  bool WriteJPG(const char* path, int quality);
  bool WriteRGB(const char* path);

  // TGA run-length packets of 32-bit pixels. 'out' must hold at least
  // PackRLEBound(bytes) bytes; returns the packed size in bytes.
  static int PackRLE(uint8_t* out, const uint8_t* pixels, int bytes);
  static int PackRLEBound(int bytes) { return bytes + (bytes / 4) / 127 + 2; }
  // Packets of a header 128 + n (n 1..127 equal values) and one value of
  // depth / 8 bytes (depth 32, 24 or 16). 'out' must hold bytes + bytes / 2
  // + 2 bytes at most; returns the packed size, -1 for a bad depth.
  static int PackValues(int depth, const uint8_t* values, int bytes, uint8_t* out);
  // Unpacks into at most outBytes bytes; returns the bytes written, or -1
  // when the packets do not fit into 'out' or end inside a value.
  static int UnpackValues(int depth, const uint8_t* packed, int bytes, uint8_t* out, int outBytes);

 protected:
  // Pixel loops walk width x height x 4 bytes: only for a 32-bit buffer.
  bool Is32() const { return pixels && depth == 32; }

  int32_t flags;
  int32_t depth;
  int32_t width, height;
  uint8_t* pixels;
  int32_t size;

 private:
  bool Allocate(int depth, int width, int height, int flags, void* data, bool clear);
};
