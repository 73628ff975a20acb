/*
 * Holds a picture as one block of pixel bytes and offers allocation, pixel access, colour and
 * alpha changes, block copies, turning, scaling, file writing and run-length packing. A 32-bit
 * pixel is four bytes in the order R, G, B, A, and rows lie bottom first. GetAddress takes such
 * raw rows, while the pixel accessors and block copies take y from the top and turn it into height
 * - 1 - y. Buffers are obtained through Allocate, or by Scale for its result, and Free gives them
 * back unless BORROWED marks them as the caller's. Write picks one of the file writers, which walk
 * the same buffer and change only byte and row order as their format needs.
 */
#include <tessel/qbitmap.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tessel/qalloc.h>
#include <tessel/qbytewriter.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qos.h>
#include <tessel/qrect.h>

#include "blockclip.h"
#include "qjpegerror.h"

namespace {

// Buffer size in bytes for a picture, or -1 when it does not fit the 32-bit
// size field (or a dimension is negative).
int64_t BufferSize(int depth, int width, int height) {
  // The depth is rounded up to whole bytes, so 15 bits take 2 bytes a pixel. At 32 bits, 640 x 480
  // gives 1228800, while 32768 x 16384 gives 2147483648, one more than INT_MAX, and is refused.
  if (depth < 0 || width < 0 || height < 0) return -1;
  int64_t bytes = static_cast<int64_t>(width) * ((depth + 7) / 8) * height;
  if (bytes > INT_MAX) return -1;
  return bytes;
}

// Clips a block of w x h at source (sx, sy) and destination (dx, dy) to both
// pictures; false when nothing is left.
bool ClipBlock(int srcW, int srcH, int dstW, int dstH, int& sx, int& sy, int& w, int& h, int& dx, int& dy) {
  // The starts are settled before the ends, because End measures from a start that must already be
  // inside. With sx = -2, dx = 0 and w = 10, the first call gives sx = 0, dx = 2, w = 8; a
  // destination 6 wide then cuts w to 4. A block wholly outside ends with a length of zero or
  // less.
  blockclip::Start(sx, dx, w);
  blockclip::Start(sy, dy, h);
  blockclip::Start(dx, sx, w);
  blockclip::Start(dy, sy, h);
  blockclip::End(sx, w, srcW);
  blockclip::End(sy, h, srcH);
  blockclip::End(dx, w, dstW);
  blockclip::End(dy, h, dstH);
  return w > 0 && h > 0;
}

}  // namespace

QBitMap::QBitMap(int depth_, int width_, int height_, int flags_)
    : flags(flags_), depth(depth_), width(width_), height(height_), pixels(nullptr), size(0) {
  // With a zero among depth, width and height no buffer is made: pixels stays null and size 0,
  // though the other fields keep the values given.
  if (depth_ && width_ && height_) Alloc(depth_, width_, height_, flags_);
}

// Takes over the shape and flags but not the picture: the new buffer starts zeroed, and
// CopyBytesFrom can fill it afterwards.
QBitMap::QBitMap(const QBitMap& other)
    : QDrawable(), flags(other.flags), depth(other.depth), width(0), height(0), pixels(nullptr), size(0) {
  // The virtual getters are asked, so a derived picture can report its own
  // size; a copied borrowed flag would leave this bitmap's own buffer unfreed.
  Alloc(other.depth, other.GetWidth(), other.GetHeight(), other.flags & ~BORROWED);
}

QBitMap::~QBitMap() {
  Free();
}

const char* QBitMap::ClassName() const {
  return "QBitMap";
}

int QBitMap::GetWidth() const {
  return width;
}

int QBitMap::GetHeight() const {
  return height;
}

// The caller owns the result, which is never null; when its buffer could not be had, it comes back
// without pixels. The flags are set again after Alloc because a refused size returns before
// storing them.
QBitMap* QBitMap::Clone(bool copyPixels) const {
  QBitMap* bm = new QBitMap();
  bm->Alloc(depth, width, height, flags & ~BORROWED);
  bm->flags = flags & ~BORROWED;
  if (copyPixels && pixels && bm->pixels) std::memcpy(bm->pixels, pixels, size < bm->size ? size : bm->size);
  return bm;
}

// Given data is used in place, not copied, and becomes a borrowed buffer that Free leaves alone.
// Without data the new buffer is zeroed.
bool QBitMap::Alloc(int depth_, int width_, int height_, int flags_, void* data) {
  return Allocate(depth_, width_, height_, flags_, data, true);
}

// The buffer may hold leftover bytes or the previous picture, so the caller has to write every
// pixel before reading any.
bool QBitMap::AllocUncleared(int depth_, int width_, int height_, int flags_) {
  return Allocate(depth_, width_, height_, flags_, nullptr, false);
}

bool QBitMap::Allocate(int depth_, int width_, int height_, int flags_, void* data, bool clear) {
  const int64_t bytes = BufferSize(depth_, width_, height_);
  // Only the byte count has to match, not the shape: a 100 x 50 picture can take over the buffer
  // of a 50 x 100 one, both 20000 bytes at 32 bits. A borrowed buffer is not reused, since it
  // belongs to someone else, and a refused size of -1 cannot equal size.
  if (!clear && !data && pixels && !(flags & BORROWED) && bytes == size) {
    // A picture read again at the same size keeps its buffer: no new block,
    // and none of the page faults a fresh one costs on first write.
    flags = flags_ & ~BORROWED;
    depth = depth_;
    width = width_;
    height = height_;
    return true;
  }
  // The old picture goes before the new size is judged, so a failed call leaves an empty bitmap,
  // not the previous picture.
  Free();
  if (bytes < 0) {
    // Too large for the 32-bit size field (or negative): the same failure as
    // an allocation that the heap refuses.
    qwarn("QBitMap::Alloc() failed on %dx%d, depth %d, flags %d\n", width_, height_, depth_, flags_);
    return false;
  }
  flags = flags_;
  depth = depth_;
  width = width_;
  height = height_;
  size = static_cast<int32_t>(bytes);
  // The lender must keep at least size bytes alive until Free or the next allocation; nothing here
  // can check the length of the block.
  if (data) {
    pixels = static_cast<uint8_t*>(data);
    flags |= BORROWED;
    return true;
  }
  flags &= ~BORROWED;
  // An empty picture still gets one byte, so that a null result means only that memory ran out.
  pixels = static_cast<uint8_t*>(clear ? qcalloc(size > 0 ? size : 1) : qmalloc(size > 0 ? size : 1));
  if (!pixels) {
    qwarn("QBitMap::Alloc() failed on %dx%d, depth %d, flags %d\n", width_, height_, depth_, flags_);
    depth = width = height = size = 0;
    return false;
  }
  return true;
}

void QBitMap::Free() {
  // BORROWED must be read here before it is cleared below. A second call finds pixels null and
  // frees nothing.
  if (pixels && !(flags & BORROWED)) qfree(pixels);
  pixels = nullptr;
  flags &= ~BORROWED;
  depth = width = height = size = 0;
}

// Row 0 is the bottom row, and no range is checked. The step is four bytes a pixel whatever the
// depth: with width 10, pixel (3, 2) lies at (2 * 10 + 3) * 4 = 92. The row product is taken in 64
// bits.
uint8_t* QBitMap::GetAddress(int x, int y) const {
  if (!pixels) return nullptr;
  return pixels + (static_cast<int64_t>(y) * width + x) * 4;
}

void QBitMap::CopyBytesFrom(const QBitMap* other) {
  if (!other || !pixels || !other->pixels) return;
  // Copies raw bytes up to the smaller size, so rows line up only when both pictures have the same
  // width and depth.
  std::memcpy(pixels, other->pixels, size < other->size ? size : other->size);
}

void QBitMap::GetColorAt(int x, int y, QColor* color) const {
  if (!color) return;
  if (!Is32() || x < 0 || x >= width || y < 0 || y >= height) {
    // Outside the picture there is no pixel to read; give transparent black.
    color->SetRGBA(0, 0, 0, 0);
    return;
  }
  // y counts from the top: in a picture 100 high, y = 0 reads raw row 99.
  const uint8_t* p = GetAddress(x, height - 1 - y);
  color->SetRGBA(p[0], p[1], p[2], p[3]);
}

void QBitMap::SetColorAt(int x, int y, const QColor& color) {
  if (x < 0 || x >= width || y < 0 || y >= height) {
    qwarn("QBitMap:SetColorAt(%d,%d) out of range (%dx%d)", x, y, width, height);
    return;
  }
  if (!Is32()) return;
  uint32_t v = color.GetRGBA();
  uint8_t* p = GetAddress(x, height - 1 - y);
  QByteWriter::U32BE(p, v);  // R, G, B, A
}

void QBitMap::Clear(int) {
  // The argument is ignored; zero bytes make a 32-bit picture transparent black.
  if (pixels) std::memset(pixels, 0, size);
}

void QBitMap::SetAlpha(int a) {
  if (!Is32()) return;
  uint8_t* p = pixels;
  // The pixel count fits an int because Allocate and Scale refuse buffers above INT_MAX bytes.
  for (int n = width * height; n > 0; n--, p += 4) p[3] = static_cast<uint8_t>(a);
}

void QBitMap::ScaleAlpha(int mul, int div, int add) {
  if (!Is32() || div == 0) return;
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4) {
    // 64 bits: a factor of millions times an alpha of 255 overflows an int.
    int64_t a = add + static_cast<int64_t>(mul) * p[3] / div;
    if (a > 255) a = 255;
    if (a < 0) a = 0;
    p[3] = static_cast<uint8_t>(a);
  }
}

bool QBitMap::HasTransparency() const {
  if (!Is32()) return false;
  const uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4)
    if (p[3] != 255) return true;
  return false;
}

int QBitMap::MagentaToTransparent() {
  return ColorToTransparent(0xFF00FF);
}

// rgb is 0xRRGGBB. A pixel matches whatever its alpha, and all four of its bytes become zero, so
// its colour is lost. The count includes matching pixels that were transparent already.
int QBitMap::ColorToTransparent(uint32_t rgb) {
  if (!Is32()) return 0;
  uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
          b = static_cast<uint8_t>(rgb);
  int count = 0;
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4) {
    if (p[0] == r && p[1] == g && p[2] == b) {
      p[0] = p[1] = p[2] = p[3] = 0;
      count++;
    }
  }
  return count;
}

// Unlike ColorToTransparent, this keeps the colour bytes and rewrites every alpha: matching pixels
// get 0 and all others 255, so earlier partial transparency is lost.
void QBitMap::KeyToAlpha(const QColor& color) {
  if (!Is32()) return;
  const uint8_t r = static_cast<uint8_t>(color.GetR()), g = static_cast<uint8_t>(color.GetG()),
                b = static_cast<uint8_t>(color.GetB());
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4) p[3] = (p[0] == r && p[1] == g && p[2] == b) ? 0 : 255;
}

// An alpha of 1 already gives white; the alpha byte itself stays as it was.
void QBitMap::AlphaToMask() {
  if (!Is32()) return;
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4) p[0] = p[1] = p[2] = p[3] ? 255 : 0;
}

void QBitMap::ClearTransparent() {
  if (!Is32()) return;
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4)
    if (!p[3]) p[0] = p[1] = p[2] = 0;
}

void QBitMap::AddDivided(const QBitMap* other, int n) {
  if (!other || !pixels || !other->pixels || n == 0) return;
  // Bitmaps of different sizes: only the bytes both hold take part.
  int bytes = size < other->size ? size : other->size;
  const uint8_t* s = other->pixels;
  uint8_t* d = pixels;
  // Each byte, alpha included, is divided on its own and loses its remainder: with n = 4, a source
  // byte of 255 adds 63, so four such pictures add up to 252, not 255.
  for (int i = 0; i < bytes; i++) d[i] = static_cast<uint8_t>(d[i] + s[i] / n);
}

// Turns R, G, B, A into A, B, G, R in place; a second call restores the order.
void QBitMap::SwapBytes() {
  if (!Is32()) return;
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4) {
    uint8_t t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
  }
}

void QBitMap::Lut(int level, int mode) {
  qdbg("QBitMap:Lut(%d)\n", level);
  if (!Is32()) return;
  uint8_t* p = pixels;
  for (int n = width * height; n > 0; n--, p += 4) {
    // Mode 0 counts only pixels that are opaque or nearly so, alpha 254 and 255; other modes take
    // any pixel that is not fully transparent.
    bool counts = mode == 0 ? p[3] > 253 : p[3] != 0;
    if (!counts) continue;
    // The weights add up to 100, so white stays 255. A pixel of (100, 50, 20) has brightness 60;
    // at level 80 it becomes the grey (80, 80, 80), losing its hue, while one at or above the
    // level is left alone.
    int bright = (29 * p[0] + 58 * p[1] + 13 * p[2]) / 100;
    if (bright < level) p[0] = p[1] = p[2] = static_cast<uint8_t>(level);
  }
}

// Works on alpha in place. Kinds 0 and 1 change non-transparent pixels inside a one-pixel border
// from their 3 x 3 surroundings; kinds 2 to 4 average square blocks of that side and whiten what
// remains visible.
void QBitMap::FilterAlpha(int kind) {
  if (!pixels || depth != 32) return;
  const int w = width, h = height;
  auto A = [&](int x, int y) -> uint8_t& { return pixels[(static_cast<int64_t>(y) * w + x) * 4 + 3]; };
  if (kind == 0 || kind == 1) {
    if (h <= 2 || w <= 2) return;
    // Softening levels by the number of non-transparent neighbours (0..8).
    static const uint8_t kSoft[9] = {28, 57, 55, 60, 70, 80, 98, 110, 255};
    for (int y = 1; y < h - 1; y++) {
      for (int x = 1; x < w - 1; x++) {
        if (!A(x, y)) continue;
        if (kind == 0) {
          int n = 0;
          for (int v = -1; v <= 1; v++)
            for (int u = -1; u <= 1; u++)
              if ((u || v) && A(x + u, y + v)) n++;
          // No level in the table is 0, so a pixel already softened still counts as
          // non-transparent for its neighbours, and the in-place scan gives the same counts as a
          // copy would. A lone pixel gets 28, a fully surrounded one 255.
          A(x, y) = kSoft[n];
        } else {
          int sum = 0;
          for (int v = -1; v <= 1; v++)
            for (int u = -1; u <= 1; u++) sum += A(x + u, y + v);
          // The sum includes the pixel itself and neighbours already averaged in this scan, so the
          // result depends on the scan order.
          A(x, y) = static_cast<uint8_t>(sum / 9);
        }
      }
    }
    return;
  }
  if (kind < 2 || kind > 4) return;
  const int k = kind;
  // Block (x, y) to (x + k - 1, y + k - 1) is averaged into its first pixel. Later blocks never
  // read that pixel again, so no copy is needed. The last k - 1 rows and columns keep their
  // values, as no whole block starts there.
  for (int y = 0; y <= h - k; y++) {
    for (int x = 0; x <= w - k; x++) {
      int sum = 0;
      for (int v = 0; v < k; v++)
        for (int u = 0; u < k; u++) sum += A(x + u, y + v);
      // With k = 2, alphas 255, 255, 0 and 0 give 510 / 4 = 127. Pixels whose average is 0 keep
      // their colour.
      uint8_t a = static_cast<uint8_t>(sum / (k * k));
      uint8_t* p = &A(x, y) - 3;
      p[3] = a;
      if (a) p[0] = p[1] = p[2] = 255;
    }
  }
}

void QBitMap::CopyPixelsFrom(const QBitMap* src, int sx, int sy, int w, int h, int dx, int dy) {
  if (w > width) {
    qerr("QBitMap:CopyPixelsFrom() swid>wid (%d>%d); capping", w, width);
    w = width;
  }
  if (h > height) {
    qerr("QBitMap:CopyPixelsFrom() shgt>hgt(%d>%d); capping", h, height);
    h = height;
  }
  if (!src || !src->pixels || !pixels || src->depth != 32 || depth != 32) return;
  if (!ClipBlock(src->width, src->height, width, height, sx, sy, w, h, dx, dy)) return;
  // Each row is addressed afresh because the two pictures may differ in width and height. memmove
  // allows the source and destination of a row to overlap when src is this bitmap.
  for (int v = 0; v < h; v++) {
    const uint8_t* s = src->GetAddress(sx, src->height - 1 - (sy + v));
    uint8_t* d = GetAddress(dx, height - 1 - (dy + v));
    std::memmove(d, s, static_cast<size_t>(w) * 4);
  }
}

void QBitMap::CopyChannel(const QBitMap* src, int srcChannel, int dstChannel, int sx, int sy, int w, int h,
                          int dx, int dy) {
  if (depth != 32) {
    qwarn("QBitMap::CopyChannel() only supported for 32-bit");
    return;
  }
  if (!src || !src->pixels || !pixels || src->depth != 32) return;
  // A destination of -1 means the same channel as the source. It is replaced before the range
  // check, which would otherwise turn it away.
  if (dstChannel == -1) dstChannel = srcChannel;
  if (srcChannel < 0 || srcChannel > 3 || dstChannel < 0 || dstChannel > 3) return;
  // -1 stands for the whole source extent and must be replaced before ClipBlock, which treats a
  // negative length as nothing left. The clipping then cuts the block to the destination.
  if (w == -1) w = src->width;
  if (h == -1) h = src->height;
  if (!ClipBlock(src->width, src->height, width, height, sx, sy, w, h, dx, dy)) return;
  for (int v = 0; v < h; v++) {
    const uint8_t* s = src->GetAddress(sx, src->height - 1 - (sy + v)) + srcChannel;
    uint8_t* d = GetAddress(dx, height - 1 - (dy + v)) + dstChannel;
    for (int u = 0; u < w; u++, s += 4, d += 4) *d = *s;
  }
}

void QBitMap::InvertChannel(int channel, int x, int y, int w, int h) {
  if (depth != 32) {
    qwarn("QBitMap::InvertChannel() only supported for 32-bit");
    return;
  }
  if (!pixels || channel < 0 || channel > 3) return;
  if (w == -1) w = width;
  if (h == -1) h = height;
  // The bitmap plays both source and destination, with equal starts. For x = -3 and w = 10 the
  // first step moves both starts to 0 and leaves w = 7, so the second finds nothing more to cut.
  int sx = x, sy = y;
  if (!ClipBlock(width, height, width, height, sx, sy, w, h, x, y)) return;
  for (int v = 0; v < h; v++) {
    uint8_t* d = GetAddress(x, height - 1 - (y + v)) + channel;
    for (int u = 0; u < w; u++, d += 4) *d = static_cast<uint8_t>(255 - *d);
  }
}

void QBitMap::Rotate(int angle, const QRect& r, QBitMap* dst, int dx, int dy) const {
  if (!dst) return;
  const int sx = r.x, sy = r.y, w = r.wid, h = r.hgt;
  // Angle 0 is a plain copy: it may be any rectangle and is clipped, where the turns below need a
  // square lying wholly inside both pictures.
  if (angle == 0) {
    dst->CopyPixelsFrom(this, sx, sy, w, h, dx, dy);
    return;
  }
  if (w != h) {
    qwarn("QBitMap:Rotate(); can only do rectangular regions, not %dx%d", w, h);
    return;
  }
  if (angle != 90 && angle != 180 && angle != 270) {
    qwarn("QBitMap:Rotate(); angle %d not supported", angle);
    return;
  }
  const int n = w;
  // A turned block must lie wholly inside both pictures (raw rows); a block
  // that does not is refused rather than partly turned.
  if (!pixels || !dst->pixels || depth != 32 || dst->depth != 32 || n <= 0 || sx < 0 || sy < 0 ||
      sx + n > width || sy + n > height || dx < 0 || dy < 0 || dx + n > dst->width || dy + n > dst->height)
    return;
  // Turning within one bitmap would read pixels it has already written:
  // the block is taken from a copy then.
  std::vector<uint8_t> copy;
  if (dst == this) {
    copy.resize(static_cast<size_t>(n) * n * 4);
    for (int v = 0; v < n; v++)
      std::memcpy(&copy[static_cast<size_t>(v) * n * 4], GetAddress(sx, sy + v), static_cast<size_t>(n) * 4);
  }
  // Rows count from the bottom, so 90 turns clockwise: with n = 4 and dx = dy = 0, the bottom left
  // pixel (0, 0) goes to (0, 3), top left, and the bottom right one (3, 0) to (0, 0). 270 sends
  // (0, 0) to (3, 0), the opposite turn.
  for (int v = 0; v < n; v++) {
    for (int u = 0; u < n; u++) {
      const uint8_t* s =
          copy.empty() ? GetAddress(sx + u, sy + v) : &copy[(static_cast<size_t>(v) * n + u) * 4];
      int tx, ty;
      if (angle == 90) {
        tx = dx + v;
        ty = dy + n - 1 - u;
      } else if (angle == 180) {
        tx = dx + n - 1 - u;
        ty = dy + n - 1 - v;
      } else {
        tx = dx + n - 1 - v;
        ty = dy + u;
      }
      std::memcpy(dst->GetAddress(tx, ty), s, 4);
    }
  }
}

bool QBitMap::Scale(int newW, int newH) {
  if (!pixels || depth != 32) return false;
  // The result is built in a separate buffer before the old one is given up, so a failure leaves
  // the picture as it was. Zero sizes are refused along with negative and oversized ones.
  int64_t bytes = BufferSize(32, newW, newH);
  uint8_t* out = bytes > 0 ? static_cast<uint8_t*>(qcalloc(bytes)) : nullptr;
  if (!out) {
    qwarn("QBitMap::Alloc() failed on %dx%d, depth %d", newW, newH, 32);
    return false;
  }
  // Integer error terms: output pixel i takes source pixel i * old / new
  // (rounded down), the same walk for rows and for columns.
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pixels);
  uint32_t* d = reinterpret_cast<uint32_t*>(out);
  int srcRow = 0;
  int64_t rowAcc = 0;
  for (int y = 0; y < newH; y++) {
    const uint32_t* s = src + static_cast<int64_t>(srcRow) * width;
    int sx = 0;
    int64_t acc = 0;
    // From width 5 to 3, acc runs 5, then 2 + 5 = 7, so the columns taken are 0, 1 and 3, matching
    // i * 5 / 3. From 2 to 4 they are 0, 0, 1, 1. No blending takes place.
    for (int x = 0; x < newW; x++) {
      *d++ = s[sx];
      acc += width;
      while (acc >= newW) {
        acc -= newW;
        sx++;
      }
    }
    rowAcc += height;
    while (rowAcc >= newH) {
      rowAcc -= newH;
      srcRow++;
    }
  }
  int keepFlags = flags;
  // Free resets width and height, so it may run only after the loops have used them. BORROWED
  // stays off because the new buffer belongs to this bitmap, even if the old one was lent.
  Free();
  pixels = out;
  flags = keepFlags & ~BORROWED;
  depth = 32;
  width = newW;
  height = newH;
  size = static_cast<int32_t>(bytes);
  return true;
}

bool QBitMap::Write(const char* path_, int format, int quality) {
  // Names made on Windows: backslashes and any letter case of existing folders.
  const std::string resolved = path_ ? QResolvePath(path_) : "";
  const char* path = path_ ? resolved.c_str() : nullptr;
  switch (format) {
    case FORMAT_RGB:
      return WriteRGB(path);
    case FORMAT_TGA32:
      return WriteTGA(path, 1);
    case FORMAT_TGA8:
      return WriteTGA(path, 2);
    case FORMAT_JPG:
      return WriteJPG(path, quality);
    default:
      qwarn("QBitMap:Write(); unsupported format %d to write '%s'", format, path ? path : "");
      return false;
  }
}

bool QBitMap::WriteTGA(const char* path, int kind) {
  // Each row is assembled in a fixed stack buffer, so this limit keeps wide rows from running past
  // its end.
  if (width > MAX_WRITE_WIDTH) {
    qerr("QBitMap:WriteTGA(); image too wide");
    return false;
  }
  // The header holds 16-bit sizes; a taller picture cannot be described.
  if (height > 65535) {
    qerr("QBitMap:WriteTGA(); image too tall");
    return false;
  }
  if (!path || !pixels || depth != 32 || (kind != 1 && kind != 2)) return false;
  FILE* fp = std::fopen(path, "wb");
  if (!fp) return false;
  uint8_t hdr[18] = {};
  // TGA image type 2 is uncompressed true colour, type 3 uncompressed grey.
  hdr[2] = kind == 1 ? 2 : 3;
  QByteWriter::U16LE(hdr + 12, static_cast<uint16_t>(width));
  QByteWriter::U16LE(hdr + 14, static_cast<uint16_t>(height));
  hdr[16] = kind == 1 ? 32 : 8;
  // Origin bottom left; the attribute (alpha) bit count is 8 for 32-bit
  // pixels and 0 for grey pixels, which carry no alpha.
  hdr[17] = kind == 1 ? 8 : 0;
  bool ok = std::fwrite(hdr, 1, sizeof(hdr), fp) == sizeof(hdr);
  uint8_t row[4 * MAX_WRITE_WIDTH];
  // p runs through the buffer without being reset, since the file's bottom-left origin matches the
  // stored row order.
  const uint8_t* p = pixels;
  for (int y = 0; ok && y < height; y++) {
    uint8_t* d = row;
    if (kind == 1) {
      for (int x = 0; x < width; x++, p += 4, d += 4) {
        // TGA keeps 32-bit pixels as B, G, R, A, so red and blue change places.
        d[0] = p[2];
        d[1] = p[1];
        d[2] = p[0];
        d[3] = p[3];
      }
    } else {
      // The grey value is the red byte alone, not a brightness; after AlphaToMask that byte holds
      // the mask.
      for (int x = 0; x < width; x++, p += 4) *d++ = p[0];
    }
    size_t n = static_cast<size_t>(d - row);
    ok = std::fwrite(row, 1, n, fp) == n;
  }
  // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed write.
  if (std::fclose(fp) != 0) ok = false;
  return ok;
}

namespace {

// The libjpeg part of WriteJPG, kept free of objects with destructors so the
// error manager's longjmp skips nothing that needs cleaning up.
bool CompressJPG(FILE* fp, const uint8_t* rgb, int width, int height, int quality, char* errText,
                 size_t errSize) {
  jpeg_compress_struct cinfo;
  QJpegError jerr;
  cinfo.err = QJpegErrorSetup(&jerr);
  // The return point is set before jpeg_create_compress, because that call can already report an
  // error. After a jump the message is copied out, as jerr ends with this function.
  if (setjmp(jerr.jump)) {
    std::snprintf(errText, errSize, "%s", jerr.message);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, fp);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself, which both ends the loop and selects the
  // next row.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * width * 3);
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool QBitMap::WriteJPG(const char* path, int quality) {
  if (!path || !pixels || depth != 32 || width <= 0 || height <= 0) return false;
  // The buffer is obtained and filled before the file is opened, so running out of memory leaves
  // an existing file of that name untouched.
  uint8_t* rgb = static_cast<uint8_t*>(qmalloc(static_cast<size_t>(width) * height * 3));
  if (!rgb) {
    qwarn("QBitMap:WriteJPG(%s); no memory for RGB image buffer", path);
    return false;
  }
  // Top row first: the bottom-up rows are reversed; alpha is dropped.
  uint8_t* d = rgb;
  for (int y = height - 1; y >= 0; y--) {
    const uint8_t* p = GetAddress(0, y);
    for (int x = 0; x < width; x++, p += 4, d += 3) {
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
  }
  FILE* fp = std::fopen(path, "wb");
  if (!fp) {
    qwarn("QBitMap::WriteJPG(%s); can't open file", path);
    qfree(rgb);
    return false;
  }
  char err[JMSG_LENGTH_MAX] = {};
  bool ok = CompressJPG(fp, rgb, width, height, quality, err, sizeof(err));
  if (std::fclose(fp) != 0) ok = false;
  qfree(rgb);
  if (!ok) {
    // err is empty when compression succeeded and only closing the file failed, hence the fallback
    // text.
    qwarn("QBitMap::WriteJPG(%s); %s", path, err[0] ? err : "write failed");
    // A half-written picture must not pass for a good one (but a device such
    // as a full disk's stand-in is not ours to remove).
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::remove(path);
  }
  return ok;
}

bool QBitMap::WriteRGB(const char* path) {
  if (width > MAX_WRITE_WIDTH) {
    qerr("QBitMap:Write; image too wide");
    return false;
  }
  if (height > 65535) {
    qerr("QBitMap:Write; image too tall");
    return false;
  }
  if (!path || !pixels || depth != 32) return false;
  FILE* fp = std::fopen(path, "wb");
  if (!fp) return false;
  // SGI header, big-endian as the SGI format defines it (other SGI readers
  // expect that; our reader takes either order).
  uint8_t hdr[512] = {};
  QByteWriter::U16BE(hdr + 0, 474);                            // magic
  hdr[2] = 0;                                                  // storage: uncompressed
  hdr[3] = 1;                                                  // one byte per channel
  QByteWriter::U16BE(hdr + 4, 3);                              // dimension
  QByteWriter::U16BE(hdr + 6, static_cast<uint16_t>(width));   // x size
  QByteWriter::U16BE(hdr + 8, static_cast<uint16_t>(height));  // y size
  QByteWriter::U16BE(hdr + 10, 4);                             // z size: R, G, B, A
  QByteWriter::U32BE(hdr + 12, 0);                             // minimum pixel value
  QByteWriter::U32BE(hdr + 16, 255);                           // maximum pixel value
  std::strncpy(reinterpret_cast<char*>(hdr + 24), path, 79);   // name, zero-filled to 80
  QByteWriter::U32BE(hdr + 104, 0);                            // colour-map id
  bool ok = std::fwrite(hdr, 1, sizeof(hdr), fp) == sizeof(hdr);
  uint8_t row[MAX_WRITE_WIDTH];
  // SGI files hold whole planes one after another, all of R, then G, B and A, so the picture is
  // walked four times. Their rows also run bottom to top, so none are reversed.
  for (int c = 0; ok && c < 4; c++) {
    for (int y = 0; ok && y < height; y++) {
      const uint8_t* p = GetAddress(0, y) + c;
      for (int x = 0; x < width; x++, p += 4) row[x] = *p;
      ok = std::fwrite(row, 1, width, fp) == static_cast<size_t>(width);
    }
  }
  if (std::fclose(fp) != 0) ok = false;
  return ok;
}

// Packs whole 32-bit pixels into groups, each led by one byte: with the top bit set, the low seven
// bits plus one count repeats of one pixel; otherwise the byte plus one counts the plain pixels
// that follow. The caller's out must hold the worst case, four bytes a pixel and one more for each
// started 127 pixels: 1000 differing pixels take 4008 bytes.
int QBitMap::PackRLE(uint8_t* out, const uint8_t* pix, int bytes) {
  qdbg("RLECompress(size=%d)\n", bytes);
  const uint32_t* p = reinterpret_cast<const uint32_t*>(pix);
  const int n = bytes / 4;
  uint8_t* o = out;
  int i = 0;
  while (i < n) {
    qdbg("i=%d\n", i);
    // Only three or more equal pixels make a run. Five equal ones become 0x84 and one pixel, 5
    // bytes instead of 20.
    if (i + 2 < n && p[i] == p[i + 1] && p[i] == p[i + 2]) {
      qdbg("Seeing run\n");
      int count = 3;
      while (count < 128 && i + count < n && p[i + count] == p[i]) count++;
      qdbg("Run of length %d, pix %x\n", count, p[i]);
      *o++ = static_cast<uint8_t>(0x80 | (count - 1));
      std::memcpy(o, &p[i], 4);
      o += 4;
      i += count;
    } else {
      int count = 0;
      // Copying stops just before the next run of three; a mere pair stays among the plain pixels.
      // The test above has already ruled out a run at i, so count reaches at least 1 and the outer
      // loop moves on.
      while (count < 127 && i + count < n) {
        int j = i + count;
        if (j + 2 < n && p[j] == p[j + 1] && p[j] == p[j + 2]) break;
        count++;
      }
      qdbg("Copy length %d\n", count);
      *o++ = static_cast<uint8_t>(count - 1);
      std::memcpy(o, &p[i], static_cast<size_t>(count) * 4);
      o += count * 4;
      i += count;
    }
  }
  int ret = static_cast<int>(o - out);
  qdbg("Ret size %d\n", ret);
  return ret;
}

// Has no plain groups: every group is a byte of 128 plus the count, 1 to 127, followed by one
// value. Five equal 16-bit values give 133 and two bytes. A lone value grows by one byte, so out
// needs up to (vs + 1) bytes for each value.
int QBitMap::PackValues(int depth_, const uint8_t* values, int bytes, uint8_t* out) {
  const int vs = depth_ == 32 ? 4 : depth_ == 24 ? 3 : depth_ == 16 ? 2 : 0;
  if (!vs) return -1;
  const int n = bytes / vs;
  uint8_t* o = out;
  int i = 0;
  while (i < n) {
    int count = 1;
    while (count < 127 && i + count < n && std::memcmp(values + (i + count) * vs, values + i * vs, vs) == 0)
      count++;
    *o++ = static_cast<uint8_t>(128 + count);
    std::memcpy(o, values + i * vs, vs);
    o += vs;
    i += count;
  }
  return static_cast<int>(o - out);
}

int QBitMap::UnpackValues(int depth_, const uint8_t* packed, int bytes, uint8_t* out, int outBytes) {
  const int vs = depth_ == 32 ? 4 : depth_ == 24 ? 3 : depth_ == 16 ? 2 : 0;
  if (!vs) return -1;
  int in = 0, written = 0;
  while (in < bytes) {
    int h = packed[in++];
    int count = h >= 128 ? h - 128 : h;
    // Both the value's bytes and the room for all its repeats are checked before anything is
    // copied. A refusal returns -1, but groups unpacked earlier stay in out.
    if (in + vs > bytes) return -1;
    if (written + count * vs > outBytes) return -1;
    for (int k = 0; k < count; k++) {
      std::memcpy(out + written, packed + in, vs);
      written += vs;
    }
    in += vs;
  }
  return written;
}
