/*
 * Resizes 8-bit images of one to four channels and uploads mipmap chains. Scale weighs each source
 * pixel by the area it covers, in two passes: rows into a float buffer, then columns into bytes.
 * Halve is the cheaper step for exact halving. Build2DMipmaps uses Scale at most once, to reach
 * power-of-two sides, and then Halve from level to level down to 1x1. Pixel rows are tightly
 * packed throughout.
 */
#include <marl/dgl.h>
#include <marl/dimagescale.h>

#include <cstring>
#include <vector>

namespace {
// Source pixels that one destination pixel covers along one axis, with
// their coverage (summing to 1 per destination pixel).
struct Tap {
  int first, count;
  int weightIndex;
};

// Destination pixel d covers the source span from d * scale to (d + 1) * scale. For 3 to 2 pixels
// the scale is 1.5: pixel 0 covers 0 to 1.5 and takes source 0 with weight 0.67 and source 1 with
// 0.33; pixel 1 takes source 1 with 0.33 and source 2 with 0.67. When enlarging 2 to 4, each pixel
// has one tap of weight 1.
void MakeTaps(int src, int dst, std::vector<Tap>& taps, std::vector<float>& weights) {
  taps.resize(dst);
  weights.clear();
  const double scale = double(src) / double(dst);
  for (int d = 0; d < dst; d++) {
    const double a = d * scale, b = (d + 1) * scale;
    int s0 = int(a), s1 = int(b);
    if (s1 >= src) s1 = src - 1;
    if (double(s1) == b && s1 > s0) s1--;  // b lies on a border: pixel s1 is not covered
    Tap& t = taps[d];
    t.first = s0;
    t.count = s1 - s0 + 1;
    t.weightIndex = int(weights.size());
    for (int s = s0; s <= s1; s++) {
      const double lo = s > a ? s : a, hi = (s + 1) < b ? (s + 1) : b;
      weights.push_back(float((hi - lo) / scale));
    }
  }
}

inline uint8_t ToByte(float v) {
  const float r = v + 0.5f;
  return r <= 0 ? 0 : (r >= 255 ? 255 : uint8_t(r));
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Four RGBA pixels (two of row0, two of row1) averaged with rounding, all
// four channels at once in 16-bit lanes.
inline uint32_t Average4(const uint8_t* row0, const uint8_t* row1) {
  constexpr uint64_t M = 0x00FF00FF00FF00FFull;
  const uint64_t r0 = Load64(row0), r1 = Load64(row1);
  const uint64_t e = (r0 & M) + (r1 & M), o = ((r0 >> 8) & M) + ((r1 >> 8) & M);
  // Adds the two neighbouring pixels and half the divisor for rounding. A lane reaches at most 4 *
  // 255 + 2 = 1022, so nothing carries into the next lane. Channel values 10, 20, 30 and 41 give
  // 103 >> 2 = 25.
  const uint32_t es = uint32_t(e) + uint32_t(e >> 32) + 0x00020002u;
  const uint32_t os = uint32_t(o) + uint32_t(o >> 32) + 0x00020002u;
  // The shift moves low bits of the upper lane into the top of the lower one; the mask removes
  // them.
  return ((es >> 2) & 0x00FF00FFu) | (((os >> 2) & 0x00FF00FFu) << 8);
}
}  // namespace

// A tie goes up: 6 is as far from 4 as from 8 and gives 8, while 5 gives 4.
int DImageScale::ClosestPowerOf2(int n) {
  if (n <= 1) return 1;
  int p = 1;
  while (p * 2 <= n && p < (1 << 30)) p *= 2;
  if (p < (1 << 30) && n - p >= p * 2 - n) p *= 2;
  return p;
}

// dst must hold dw * dh * ch bytes. Bad arguments return false before anything is written.
bool DImageScale::Scale(const uint8_t* src, int sw, int sh, uint8_t* dst, int dw, int dh, int ch) {
  if (!src || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || ch < 1 || ch > 4) return false;
  std::vector<Tap> tx, ty;
  std::vector<float> wx, wy;
  MakeTaps(sw, dw, tx, wx);
  MakeTaps(sh, dh, ty, wy);
  // Rows first: every source row shrunk or stretched to dw pixels.
  std::vector<float> rows(size_t(sh) * dw * ch);
  for (int y = 0; y < sh; y++) {
    const uint8_t* s = src + size_t(y) * sw * ch;
    float* r = &rows[size_t(y) * dw * ch];
    for (int x = 0; x < dw; x++) {
      const Tap& t = tx[x];
      float acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < t.count; k++) {
        const float w = wx[t.weightIndex + k];
        const uint8_t* p = s + size_t(t.first + k) * ch;
        for (int c = 0; c < ch; c++) acc[c] += w * p[c];
      }
      for (int c = 0; c < ch; c++) r[x * ch + c] = acc[c];
    }
  }
  // Then columns.
  std::vector<float> acc(size_t(dw) * ch);
  for (int y = 0; y < dh; y++) {
    const Tap& t = ty[y];
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int k = 0; k < t.count; k++) {
      const float w = wy[t.weightIndex + k];
      const float* r = &rows[size_t(t.first + k) * dw * ch];
      for (size_t i = 0; i < acc.size(); i++) acc[i] += w * r[i];
    }
    uint8_t* d = dst + size_t(y) * dw * ch;
    for (size_t i = 0; i < acc.size(); i++) d[i] = ToByte(acc[i]);
  }
  return true;
}

// An odd side loses its last row or column: width 5 gives 2 pixels, made from columns 0 to 3.
// Build2DMipmaps passes only powers of two, where nothing is lost.
void DImageScale::Halve(const uint8_t* src, int w, int h, uint8_t* dst, int ch) {
  const int dw = w > 1 ? w / 2 : 1, dh = h > 1 ? h / 2 : 1;
  const size_t srow = size_t(w) * ch;
  if (w > 1 && h > 1) {
    for (int y = 0; y < dh; y++) {
      const uint8_t* r0 = src + size_t(2 * y) * srow;
      const uint8_t* r1 = r0 + srow;
      uint8_t* d = dst + size_t(y) * dw * ch;
      if (ch == 4) {
        for (int x = 0; x < dw; x++) {
          const uint32_t v = Average4(r0 + 8 * x, r1 + 8 * x);
          std::memcpy(d + 4 * x, &v, 4);
        }
      } else {
        for (int x = 0; x < dw; x++)
          for (int c = 0; c < ch; c++) {
            const int i = 2 * x * ch + c;
            d[x * ch + c] = uint8_t((r0[i] + r0[i + ch] + r1[i] + r1[i + ch] + 2) >> 2);
          }
      }
    }
    return;
  }
  // One side is a single pixel: pairs along the other.
  const int n = w > 1 ? dw : dh;
  const size_t step = w > 1 ? size_t(ch) : srow;
  // A single pixel has no partner, and the pair loop would read past the source.
  if (w == 1 && h == 1) {
    std::memcpy(dst, src, ch);
    return;
  }
  for (int i = 0; i < n; i++) {
    const uint8_t* a = src + size_t(2 * i) * step;
    const uint8_t* b = a + step;
    for (int c = 0; c < ch; c++) dst[i * ch + c] = uint8_t((a[c] + b[c] + 1) >> 1);
  }
}

bool DImageScale::Build2DMipmaps(uint32_t target, int internalFormat, int width, int height, uint32_t format,
                                 const uint8_t* pixels) {
  const int ch = format == GL_RGBA ? 4 : (format == GL_RGB ? 3 : 0);
  if (!ch || !pixels || width <= 0 || height <= 0) return false;
  const DGL& gl = DGL::Get();
  GLint maxSize = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // With no answer from the driver the size counts as unlimited; a limit of 0 would halve the
  // sides down to 0.
  if (maxSize <= 0) maxSize = 1 << 30;
  int w = ClosestPowerOf2(width), h = ClosestPowerOf2(height);
  while (w > maxSize) w /= 2;
  while (h > maxSize) h /= 2;

  std::vector<uint8_t> a, b;
  const uint8_t* level = pixels;
  if (w != width || h != height) {
    a.resize(size_t(w) * h * ch);
    Scale(pixels, width, height, a.data(), w, h, ch);
    level = a.data();
  }
  GLint oldAlign = 4;
  gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
  // Rows carry no padding: an RGB row 2 pixels wide is 6 bytes, where an alignment of 4 would step
  // 8.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  for (int lv = 0;; lv++) {
    gl.TexImage2D(target, lv, internalFormat, w, h, 0, format, GL_UNSIGNED_BYTE, level);
    if (w == 1 && h == 1) break;
    // The two buffers take turns, so the resize never touches the one that level points into. The
    // first halving goes to b.
    std::vector<uint8_t>& next = (level == b.data()) ? a : b;
    const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    next.resize(size_t(nw) * nh * ch);
    Halve(level, w, h, next.data(), ch);
    level = next.data();
    w = nw;
    h = nh;
  }
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
  return true;
}
