// DDS files for tests, benchmarks and the seed generators, written from the
// published DDS layout: the four bytes "DDS ", a 124-byte header (size,
// flags, height, width, pitch or linear size, depth, mipmap count, eleven
// reserved words, the 32-byte pixel format, four capability words, one
// reserved word), then the levels, largest first, each level's rows (or
// block rows) from the top of the picture down.
//
// Block contents come from a fixed pseudo-random sequence. Colour end points
// are chosen so that every interpolated colour and alpha is a whole number
// (the widened channel differences are multiples of 6, alpha differences
// multiples of 35), so every decoder gives the same texels whatever its
// rounding, and among the colours that every decoder widens alike (see
// PlainColours).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace ddsfix {

using Bytes = std::vector<uint8_t>;

struct Lcg {
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// The 128 bytes before the levels. fourcc null: uncompressed, rgbBits bits
// per pixel with the masks of blue, green, red, alpha bytes in that order.
inline Bytes Header(uint32_t w, uint32_t h, uint32_t mips, const char* fourcc, uint32_t rgbBits = 32) {
  Bytes b(128, 0);
  b[0] = 'D';
  b[1] = 'D';
  b[2] = 'S';
  b[3] = ' ';
  Put32(b, 4, 124);
  // caps, height, width, pixel format, and mipmap count / linear size
  uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
  if (mips > 1) flags |= 0x20000;
  flags |= fourcc ? 0x80000 : 0x8;
  Put32(b, 8, flags);
  Put32(b, 12, h);
  Put32(b, 16, w);
  if (fourcc) {
    const uint32_t block = (fourcc[3] == '1') ? 8 : 16;
    Put32(b, 20, ((w + 3) / 4) * ((h + 3) / 4) * block);
  } else {
    Put32(b, 20, w * (rgbBits / 8));
  }
  Put32(b, 28, mips);
  Put32(b, 76, 32);  // pixel format size
  if (fourcc) {
    Put32(b, 80, 0x4);
    for (int i = 0; i < 4; i++) b[84 + i] = uint8_t(fourcc[i]);
  } else {
    Put32(b, 80, 0x40 | 0x1);  // RGB with alpha
    Put32(b, 88, rgbBits);
    Put32(b, 92, 0x00FF0000);
    Put32(b, 96, 0x0000FF00);
    Put32(b, 100, 0x000000FF);
    Put32(b, 104, 0xFF000000);
  }
  uint32_t caps = 0x1000;
  if (mips > 1) caps |= 0x8 | 0x400000;
  Put32(b, 108, caps);
  return b;
}

inline int Widen5(int v) {
  return (v << 3) | (v >> 2);
}
inline int Widen6(int v) {
  return (v << 2) | (v >> 4);
}

// 5:6:5 colours every decoder widens alike. DevIL 1.7.8 (the second decoder
// of the fixtures) fills the low bits of green from g >> 3 instead of
// g >> 4 and those of blue from red; both agree with the published widening
// only for green 0 to 7, 57, 59, 61, 63 and blue in red's group of four.
inline const std::vector<uint16_t>& PlainColours() {
  static const std::vector<uint16_t> c = [] {
    std::vector<uint16_t> v;
    for (int r = 0; r < 32; r++)
      for (int g = 0; g < 64; g++)
        for (int b = 0; b < 32; b++)
          if ((g < 8 || g == 57 || g == 59 || g == 61 || g == 63) && (b >> 2) == (r >> 2))
            v.push_back(uint16_t((r << 11) | (g << 5) | b));
    return v;
  }();
  return c;
}

// Whether all three widened channels of two colours differ by a multiple of
// 6, so the thirds and halves between them are whole numbers.
inline bool Exact(uint16_t a, uint16_t b) {
  const int d[3] = {Widen5(a >> 11) - Widen5(b >> 11), Widen6((a >> 5) & 63) - Widen6((b >> 5) & 63),
                    Widen5(a & 31) - Widen5(b & 31)};
  return d[0] % 6 == 0 && d[1] % 6 == 0 && d[2] % 6 == 0;
}

// 8 bytes: two 5:6:5 colours and sixteen 2-bit indices. mode 4: four
// colours (c0 > c1). mode 3: three colours and transparent (c0 <= c1); both
// end points black, because decoders differ in the colour they give the
// transparent texels of other blocks.
inline void ColourBlock(Lcg& r, uint8_t* out, int mode) {
  uint16_t c0 = 0, c1 = 0;
  if (mode == 4) {
    const std::vector<uint16_t>& all = PlainColours();
    do {
      c0 = all[size_t(r.Below(int(all.size())))];
      c1 = all[size_t(r.Below(int(all.size())))];
    } while (c0 == c1 || !Exact(c0, c1));
    if (c0 < c1) std::swap(c0, c1);
  }
  out[0] = uint8_t(c0);
  out[1] = uint8_t(c0 >> 8);
  out[2] = uint8_t(c1);
  out[3] = uint8_t(c1 >> 8);
  for (int i = 4; i < 8; i++) out[i] = uint8_t(r.Next());
}

// 8 bytes of DXT5 alpha: two end points 35·k apart, 48 bits of indices.
inline void AlphaBlock5(Lcg& r, uint8_t* out) {
  int a0 = r.Below(256);
  const int steps = a0 / 35;
  int a1 = a0 - 35 * r.Below(steps + 1);
  if (r.Below(2)) std::swap(a0, a1);  // both interpolation modes
  out[0] = uint8_t(a0);
  out[1] = uint8_t(a1);
  for (int i = 2; i < 8; i++) out[i] = uint8_t(r.Next());
}

inline void LevelSize(int w, int h, int level, int* lw, int* lh) {
  for (int i = 0; i < level; i++) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  *lw = w;
  *lh = h;
}

// A whole file of DXT1, DXT3 or DXT5 blocks with the given number of levels.
inline Bytes MakeDXT(int dxt, int w, int h, int mips, uint32_t seed) {
  const char* cc = dxt == 1 ? "DXT1" : (dxt == 3 ? "DXT3" : "DXT5");
  Bytes b = Header(uint32_t(w), uint32_t(h), uint32_t(mips), cc);
  Lcg r(seed);
  const int block = dxt == 1 ? 8 : 16;
  for (int l = 0; l < mips; l++) {
    int lw, lh;
    LevelSize(w, h, l, &lw, &lh);
    const int n = ((lw + 3) / 4) * ((lh + 3) / 4);
    for (int i = 0; i < n; i++) {
      uint8_t blk[16];
      if (dxt == 1) {
        ColourBlock(r, blk, r.Below(4) == 0 ? 3 : 4);
      } else {
        if (dxt == 3)
          for (int k = 0; k < 8; k++) blk[k] = uint8_t(r.Next());
        else
          AlphaBlock5(r, blk);
        ColourBlock(r, blk + 8, 4);
      }
      b.insert(b.end(), blk, blk + block);
    }
  }
  return b;
}

// 32-bit uncompressed: blue, green, red, alpha per pixel.
inline Bytes MakeBGRA(int w, int h, int mips, uint32_t seed) {
  Bytes b = Header(uint32_t(w), uint32_t(h), uint32_t(mips), nullptr, 32);
  Lcg r(seed);
  for (int l = 0; l < mips; l++) {
    int lw, lh;
    LevelSize(w, h, l, &lw, &lh);
    for (int i = 0; i < lw * lh * 4; i++) b.push_back(uint8_t(r.Next()));
  }
  return b;
}

// The fixtures committed under libs/marl/tests/data/dds, by file name.
struct Fixture {
  const char* name;
  int dxt;  // 0: 32-bit uncompressed
  int w, h, mips;
  uint32_t seed;
};
inline const std::vector<Fixture>& Fixtures() {
  static const std::vector<Fixture> f = {
      {"dxt1_16x8.dds", 1, 16, 8, 5, 11},  // down to the 4x2, 2x1 and 1x1 levels
      {"dxt3_8x8.dds", 3, 8, 8, 4, 12},     {"dxt5_8x16.dds", 5, 8, 16, 5, 13},
      {"dxt1_8x6.dds", 1, 8, 6, 4, 14},      // a height that is no multiple of 4
      {"dxt5_12x12.dds", 5, 12, 12, 4, 15},  // 12, 6, 3, 1
      {"bgra_5x3.dds", 0, 5, 3, 3, 16},      // odd sizes, uncompressed
  };
  return f;
}

inline Bytes MakeFixture(const Fixture& f) {
  return f.dxt ? MakeDXT(f.dxt, f.w, f.h, f.mips, f.seed) : MakeBGRA(f.w, f.h, f.mips, f.seed);
}

inline bool WriteFile(const std::string& path, const Bytes& b) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), fp) == b.size();
  return std::fclose(fp) == 0 && ok;
}

inline Bytes ReadFile(const std::string& path) {
  Bytes b;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(fp);
  return b;
}

// Texels of every level as another decoder gave them: "TXL1", the level
// count, then per level its width, height and width x height R, G, B, A
// pixels, top row first (all numbers 32-bit little-endian).
struct Texels {
  struct Level {
    int w, h;
    Bytes rgba;
  };
  std::vector<Level> levels;
};

inline bool ReadTexels(const std::string& path, Texels* out) {
  const Bytes b = ReadFile(path);
  auto u32 = [&](size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
  };
  if (b.size() < 8 || b[0] != 'T' || b[1] != 'X' || b[2] != 'L' || b[3] != '1') return false;
  size_t at = 8;
  const uint32_t n = u32(4);
  for (uint32_t i = 0; i < n; i++) {
    if (at + 8 > b.size()) return false;
    Texels::Level l;
    l.w = int(u32(at));
    l.h = int(u32(at + 4));
    at += 8;
    const size_t bytes = size_t(l.w) * l.h * 4;
    if (at + bytes > b.size()) return false;
    l.rgba.assign(b.begin() + long(at), b.begin() + long(at + bytes));
    at += bytes;
    out->levels.push_back(l);
  }
  return true;
}

inline Bytes TexelsFile(const Texels& t) {
  Bytes b = {'T', 'X', 'L', '1', 0, 0, 0, 0};
  Put32(b, 4, uint32_t(t.levels.size()));
  for (const Texels::Level& l : t.levels) {
    const size_t at = b.size();
    b.resize(at + 8);
    Put32(b, at, uint32_t(l.w));
    Put32(b, at + 4, uint32_t(l.h));
    b.insert(b.end(), l.rgba.begin(), l.rgba.end());
  }
  return b;
}

}  // namespace ddsfix
