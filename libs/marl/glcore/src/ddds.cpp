#include <marl/ddds.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <tessel/qbytereader.h>
#include <tessel/qbytewriter.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qglcontext.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {
// The 48 bits of a DXT5 block's alpha indices (bytes 2 to 7), little-endian:
// sixteen 3-bit indices, row 0 in the lowest bits.
uint64_t AlphaBits(const uint8_t* block) {
  QByteReader r(block + 2, 6);
  const uint64_t low = r.U16LE();
  return low | uint64_t(r.U32LE()) << 16;
}

void SetAlphaBits(uint8_t* block, uint64_t bits) {
  QByteWriter w(block + 2, 6);
  w.U16LE(uint16_t(bits));
  w.U32LE(uint32_t(bits >> 16));
}

void Swap(uint8_t& a, uint8_t& b) {
  const uint8_t t = a;
  a = b;
  b = t;
}

// The first n of four one-byte rows reversed.
void ReverseRows(uint8_t* rows, int rowBytes, int n) {
  for (int i = 0; i < n / 2; i++)
    for (int k = 0; k < rowBytes; k++) Swap(rows[i * rowBytes + k], rows[(n - 1 - i) * rowBytes + k]);
}

// 5- and 6-bit colour parts widened to 8 bits.
void Colour565(uint16_t c, int out[3]) {
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

// Whole-block flips of full 4 x 4 blocks on 64-bit words as a
// little-endian host loads them (byte 0 in the lowest bits).
inline uint64_t FlipColour(uint64_t v) {
  // Colours in bytes 0..3 stay; the index rows in bytes 4..7 reverse.
  return (v & 0xFFFFFFFFull) | (uint64_t(__builtin_bswap32(uint32_t(v >> 32))) << 32);
}

inline uint64_t FlipAlpha3(uint64_t a) {
  // Four rows of 16 bits.
  return (a << 48) | ((a << 16) & 0x0000FFFF00000000ull) | ((a >> 16) & 0x00000000FFFF0000ull) | (a >> 48);
}

inline uint64_t FlipAlpha5(uint64_t a) {
  // Two alpha values in bytes 0 and 1, then four rows of 12 bits.
  const uint64_t x = a >> 16;
  const uint64_t y =
      ((x & 0xFFF) << 36) | ((x & 0xFFF000) << 12) | ((x >> 12) & 0xFFF000) | ((x >> 36) & 0xFFF);
  return (a & 0xFFFF) | (y << 16);
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline void Store64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}

// One full 4 x 4 block flipped, as words that a little-endian host loads
// with byte 0 in the lowest bits.
template <int DXT>
inline void FlipWords(uint64_t& alpha, uint64_t& colour) {
  if constexpr (DXT == 3) alpha = FlipAlpha3(alpha);
  if constexpr (DXT == 5) alpha = FlipAlpha5(alpha);
  colour = FlipColour(colour);
}

// The level's block rows put in reverse order and every block flipped, in
// one pass: rows are exchanged in pairs (the middle row stays).
template <int DXT>
void FlipLevel(uint8_t* data, int bw, int bh) {
  constexpr int kBlock = DXT == 1 ? 8 : 16, kColour = DXT == 1 ? 0 : 8;
  const size_t row = size_t(bw) * kBlock;
  if constexpr (std::endian::native != std::endian::little) {
    for (int r = 0; r < bh / 2; r++)
      std::swap_ranges(data + r * row, data + (r + 1) * row, data + (bh - 1 - r) * row);
    for (uint8_t *p = data, *end = data + bh * row; p < end; p += kBlock) DDDS::FlipBlock(p, DXT, 4);
    return;
  }
  for (int r = 0; r < bh / 2; r++) {
    uint8_t* a = data + size_t(r) * row;
    uint8_t* b = data + size_t(bh - 1 - r) * row;
    for (int x = 0; x < bw; x++, a += kBlock, b += kBlock) {
      uint64_t aa = kColour ? Load64(a) : 0, ac = Load64(a + kColour);
      uint64_t ba = kColour ? Load64(b) : 0, bc = Load64(b + kColour);
      FlipWords<DXT>(aa, ac);
      FlipWords<DXT>(ba, bc);
      if constexpr (kColour != 0) {
        Store64(a, ba);
        Store64(b, aa);
      }
      Store64(a + kColour, bc);
      Store64(b + kColour, ac);
    }
  }
  if (bh % 2) {
    uint8_t* a = data + size_t(bh / 2) * row;
    for (int x = 0; x < bw; x++, a += kBlock) {
      uint64_t aa = kColour ? Load64(a) : 0, ac = Load64(a + kColour);
      FlipWords<DXT>(aa, ac);
      if constexpr (kColour != 0) Store64(a, aa);
      Store64(a + kColour, ac);
    }
  }
}

// 32-bit rows: blue and red exchanged, the rows in reverse order.
void FlipRGBA(uint8_t* data, int w, int h) {
  const size_t row = size_t(w) * 4;
  auto swizzle = [](uint32_t v) {
    // Bytes B, G, R, A in memory become R, G, B, A.
    if constexpr (std::endian::native == std::endian::little)
      return (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    else
      return (v & 0x00FF00FFu) | ((v >> 16) & 0xFF00u) | ((v & 0xFF00u) << 16);
  };
  for (int y = 0; y < (h + 1) / 2; y++) {
    uint8_t* a = data + size_t(y) * row;
    uint8_t* b = data + size_t(h - 1 - y) * row;
    for (int x = 0; x < w; x++, a += 4, b += 4) {
      uint32_t va, vb;
      std::memcpy(&va, a, 4);
      std::memcpy(&vb, b, 4);
      va = swizzle(va);
      if (a == b) {
        std::memcpy(a, &va, 4);
        continue;
      }
      vb = swizzle(vb);
      std::memcpy(a, &vb, 4);
      std::memcpy(b, &va, 4);
    }
  }
}

int Levels(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    n++;
  }
  return n;
}
}  // namespace

DDDS::DDDS()
    : levelData{},
      levelSize{},
      width(0),
      height(0),
      levelCount(0),
      pixelKind(0),
      internalFormat(0),
      blockSize(0),
      dxt(0) {}

DDDS::~DDDS() {
  FreeLevels();
}

void DDDS::FreeLevels() {
  for (int i = 0; i < MAX_LEVELS; i++) {
    delete[] levelData[i];
    levelData[i] = nullptr;
    levelSize[i] = 0;
  }
}

void DDDS::LevelSize(int w, int h, int level, int* lw, int* lh) {
  for (int i = 0; i < level; i++) {
    w /= 2;
    h /= 2;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
  }
  *lw = w;
  *lh = h;
}

const uint8_t* DDDS::GetLevelData(int level) const {
  return (level >= 0 && level < MAX_LEVELS) ? levelData[level] : nullptr;
}

int DDDS::GetLevelSize(int level) const {
  return (level >= 0 && level < MAX_LEVELS) ? int(levelSize[level]) : 0;
}

bool DDDS::Load(const char* path) {
  QFile f(path, QFile::READ);
  if (!f.IsOpen()) {
    qwarn("DDDS:Load(%s); can't open file", path ? path : "");
    return false;
  }
  return Load(&f, path);
}

void DDDS::FlipBlock(uint8_t* b, int kind, int rows) {
  if (rows < 2) return;
  if (rows >= 4) {
    // The common case in whole words: colour index rows are one byte each,
    // DXT3 alpha rows two bytes, DXT5 alpha rows 12 bits.
    uint8_t* colour = kind == 1 ? b : b + 8;
    uint32_t idx;
    std::memcpy(&idx, colour + 4, 4);
    idx = __builtin_bswap32(idx);
    std::memcpy(colour + 4, &idx, 4);
    if (kind == 3) {
      uint16_t r[4];
      std::memcpy(r, b, 8);  // two-byte rows moved whole: byte order does not matter
      const uint16_t t0 = r[0], t1 = r[1];
      r[0] = r[3], r[1] = r[2], r[2] = t1, r[3] = t0;
      std::memcpy(b, r, 8);
    } else if (kind == 5) {
      const uint64_t a = AlphaBits(b);
      SetAlphaBits(
          b, ((a & 0xFFF) << 36) | ((a & 0xFFF000) << 12) | ((a >> 12) & 0xFFF000) | ((a >> 36) & 0xFFF));
    }
    return;
  }
  uint8_t* colour = kind == 1 ? b : b + 8;
  ReverseRows(colour + 4, 1, rows);
  if (kind == 3) {
    ReverseRows(b, 2, rows);
  } else if (kind == 5) {
    // Four rows of four 3-bit indices in one little-endian 48-bit number,
    // row 0 in the lowest bits.
    uint64_t bits = AlphaBits(b);
    uint64_t row[4];
    for (int i = 0; i < 4; i++) row[i] = (bits >> (12 * i)) & 0xFFF;
    for (int i = 0; i < rows / 2; i++) {
      const uint64_t t = row[i];
      row[i] = row[rows - 1 - i];
      row[rows - 1 - i] = t;
    }
    bits = 0;
    for (int i = 0; i < 4; i++) bits |= row[i] << (12 * i);
    SetAlphaBits(b, bits);
  }
}

void DDDS::DecodeBlock(const uint8_t* b, int kind, uint8_t out[64]) {
  const uint8_t* cb = kind == 1 ? b : b + 8;
  const uint16_t c0 = QByteReader::U16LE(cb), c1 = QByteReader::U16LE(cb + 2);
  int pal[4][4];
  Colour565(c0, pal[0]);
  Colour565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  if (kind != 1 || c0 > c1) {
    for (int k = 0; k < 3; k++) {
      pal[2][k] = (2 * pal[0][k] + pal[1][k] + 1) / 3;
      pal[3][k] = (pal[0][k] + 2 * pal[1][k] + 1) / 3;
    }
    pal[2][3] = pal[3][3] = 255;
  } else {
    for (int k = 0; k < 3; k++) {
      pal[2][k] = (pal[0][k] + pal[1][k]) / 2;
      pal[3][k] = 0;
    }
    pal[2][3] = 255;
    pal[3][3] = 0;  // transparent black
  }
  for (int i = 0; i < 16; i++) {
    const int idx = (cb[4 + i / 4] >> (2 * (i % 4))) & 3;
    for (int k = 0; k < 4; k++) out[4 * i + k] = uint8_t(pal[idx][k]);
  }
  if (kind == 3) {
    for (int i = 0; i < 16; i++) {
      const int a = (b[i / 2] >> (4 * (i % 2))) & 15;
      out[4 * i + 3] = uint8_t(a * 17);
    }
  } else if (kind == 5) {
    const int a0 = b[0], a1 = b[1];
    int a[8];
    a[0] = a0;
    a[1] = a1;
    if (a0 > a1) {
      for (int k = 1; k < 7; k++) a[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
      for (int k = 1; k < 5; k++) a[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
      a[6] = 0;
      a[7] = 255;
    }
    const uint64_t bits = AlphaBits(b);
    for (int i = 0; i < 16; i++) out[4 * i + 3] = uint8_t(a[(bits >> (3 * i)) & 7]);
  }
}

bool DDDS::Load(QFile* f, const char* path) {
  if (!path) path = "";
  FreeLevels();
  uint8_t hdr[HEADER_BYTES];
  if (!f || f->Read(hdr, 4) != 4 || std::memcmp(hdr, "DDS ", 4) != 0) return false;
  if (f->Read(hdr + 4, HEADER_BYTES - 4) != HEADER_BYTES - 4) {
    qwarn("DDDS:Load(%s); file too short for its header", path);
    return false;
  }
  // The header's fields: little-endian words at fixed offsets.
  QByteReader header(hdr, HEADER_BYTES);
  auto field = [&header](int offset) {
    header.Seek(size_t(offset));
    return header.U32LE();
  };
  const uint32_t w0 = field(OFS_WIDTH), h0 = field(OFS_HEIGHT);
  uint32_t mips = field(OFS_MIPMAP_COUNT);
  blockSize = 16;
  const bool linear = marlGetDGlobal()->linearColors != 0;
  if (field(OFS_PF_FLAGS) & 0x4) {
    pixelKind = PIXELS_BLOCKS;
    const uint8_t* cc = hdr + OFS_FOURCC;
    if (std::memcmp(cc, "DXT1", 4) == 0) {
      dxt = 1;
      blockSize = 8;
      internalFormat = linear ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
    } else if (std::memcmp(cc, "DXT3", 4) == 0) {
      dxt = 3;
      internalFormat = linear ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
    } else if (std::memcmp(cc, "DXT5", 4) == 0) {
      dxt = 5;
      internalFormat = linear ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
    } else {
      // The four characters as text (control bytes shown as '?').
      char text[5];
      for (int i = 0; i < 4; i++) text[i] = (cc[i] >= 32 && cc[i] < 127) ? char(cc[i]) : '?';
      text[4] = 0;
      qwarn("DDDS:Load(%s); unknown compressed format (%s)", path, text);
      return false;
    }
  } else {
    if (field(OFS_RGB_BITS) != 32) {
      qwarn("DDDS:Load(%s); unknown DDS format (rgb bitcount not 32, not DXT5)", path);
      return false;
    }
    pixelKind = PIXELS_RGBA;
  }
  if (w0 < 1 || h0 < 1 || w0 > MAX_SIDE || h0 > MAX_SIDE) {
    qwarn("DDDS:Load(%s); unusable size %ux%u", path, unsigned(w0), unsigned(h0));
    return false;
  }
  width = int(w0);
  height = int(h0);
  // No count means one level; the level table holds 16, and levels below
  // 1 x 1 do not exist.
  if (mips == 0) mips = 1;
  if (mips > MAX_LEVELS) mips = MAX_LEVELS;
  const int chain = Levels(width, height);
  levelCount = int(mips) < chain ? int(mips) : chain;

  // Compressed levels flip block by block only when every level's height is
  // a multiple of 4 or lies within one block row.
  bool decode = false;
  if (pixelKind == PIXELS_BLOCKS)
    for (int l = 0; l < levelCount; l++) {
      int w, h;
      LevelSize(width, height, l, &w, &h);
      if (h > 4 && h % 4 != 0) decode = true;
    }

  const int fileSize = f->Size();
  // Decoded levels need the file's blocks apart from the pixels.
  std::unique_ptr<uint8_t[]> scratch;
  for (int l = 0; l < levelCount; l++) {
    int w, h;
    LevelSize(width, height, l, &w, &h);
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    const int64_t fileBytes = pixelKind == PIXELS_RGBA ? int64_t(w) * h * 4 : int64_t(bw) * bh * blockSize;
    const int64_t left = int64_t(fileSize) - f->Tell();
    if (fileBytes > left) {
      qwarn("DDDS:Load(%s); file too short for mipmap level %d", path, l);
      return false;
    }
    const int64_t bytes = (pixelKind == PIXELS_RGBA || decode) ? int64_t(w) * h * 4 : fileBytes;
    uint8_t* data = new (std::nothrow) uint8_t[size_t(bytes)];
    if (!data) {
      qerr("DDDS:Load(%s); out of memory for mipmap level %d", path, l);
      return false;
    }
    levelData[l] = data;
    levelSize[l] = uint32_t(bytes);
    uint8_t* in = data;
    if (decode) {
      if (!scratch) scratch.reset(new (std::nothrow) uint8_t[size_t(fileBytes)]);  // level 0 is the largest
      if (!scratch) {
        qerr("DDDS:Load(%s); out of memory for mipmap level %d", path, l);
        return false;
      }
      in = scratch.get();
    }
    if (f->Read(in, int(fileBytes)) != int(fileBytes)) {
      qwarn("DDDS:Load(%s); file too short for mipmap level %d", path, l);
      return false;
    }
    if (pixelKind == PIXELS_RGBA) {
      // Blue, green, red, alpha become red, green, blue, alpha, and the
      // file's top row becomes the last: rows swapped in pairs.
      FlipRGBA(data, w, h);
    } else if (!decode) {
      if (h < 4) {
        // One block row: only the rows the level has are reversed.
        for (int x = 0; x < bw; x++) FlipBlock(data + size_t(x) * blockSize, dxt, h);
      } else if (dxt == 1) {
        FlipLevel<1>(data, bw, bh);
      } else if (dxt == 3) {
        FlipLevel<3>(data, bw, bh);
      } else {
        FlipLevel<5>(data, bw, bh);
      }
    } else {
      uint8_t px[64];
      for (int by = 0; by < bh; by++)
        for (int bx = 0; bx < bw; bx++) {
          DecodeBlock(in + (size_t(by) * bw + bx) * blockSize, dxt, px);
          for (int i = 0; i < 16; i++) {
            const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
            if (x >= w || y >= h) continue;
            std::memcpy(data + (size_t(h - 1 - y) * w + x) * 4, px + 4 * i, 4);
          }
        }
    }
  }
  if (decode) {
    qdbg("DDDS:Load(%s); level heights not a multiple of 4: decoded to 32-bit pixels\n", path);
    pixelKind = PIXELS_RGBA;
  }
  return true;
}

bool DDDS::DecodeLevel(int level, uint8_t* out) const {
  if (level < 0 || level >= levelCount || !levelData[level] || !out) return false;
  int w, h;
  LevelSize(width, height, level, &w, &h);
  if (pixelKind == PIXELS_RGBA) {
    std::memcpy(out, levelData[level], size_t(w) * h * 4);
    return true;
  }
  // Stored bottom block row first, each block flipped: block row r holds
  // picture rows counted from the bottom.
  const int bw = (w + 3) / 4, bh = (h + 3) / 4;
  uint8_t px[64];
  for (int by = 0; by < bh; by++)
    for (int bx = 0; bx < bw; bx++) {
      DecodeBlock(levelData[level] + (size_t(by) * bw + bx) * blockSize, dxt, px);
      for (int i = 0; i < 16; i++) {
        const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
        if (x >= w || y >= h) continue;
        std::memcpy(out + (size_t(y) * w + x) * 4, px + 4 * i, 4);
      }
    }
  return true;
}

DTexture* DDDS::CreateTexture() {
  DTexture* t = new DTexture;
  t->SetSize(width, height);
  t->EnableMipmap(true);
  t->DisableCompression();
  t->SetInternalFormat(GL_RGBA);
  // Every level is uploaded below: no empty level 0 first.
  t->CreateTexture(levelCount == 0 || !levelData[0]);
  t->Select();
  if (levelCount > 0) t->SetLevels(0, levelCount - 1);
  const DGL& gl = DGL::Get();
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Uncompressed levels follow the colour space like every other texture.
  const GLint rgbaFormat = marlGetDGlobal()->linearColors ? GL_RGBA : GL_SRGB8_ALPHA8_EXT;
  for (int l = 0; l < levelCount; l++) {
    int w, h;
    LevelSize(width, height, l, &w, &h);
    if (!levelData[l]) {
      qwarn("DDDS:CreateTexture(); missing pixels for mipmap level %d", l);
      continue;
    }
    if (pixelKind == PIXELS_RGBA) {
      gl.TexImage2D(GL_TEXTURE_2D, l, rgbaFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, levelData[l]);
    } else if (pixelKind == PIXELS_BLOCKS) {
      gl.CompressedTexImage2D(GL_TEXTURE_2D, l, internalFormat, w, h, 0, GLsizei(levelSize[l]), levelData[l]);
      QGLCheckErrors("DDDS:CreateTexture()");
      GLint compressed = 0;
      gl.GetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_ARB, &compressed);
      if (!compressed) qwarn("DDDS:CreateTexture(); mipmap level %d indicated compression failed", l);
    } else {
      qwarn("DDS:CreateTexture; not DDS_FORMAT_YCOCG for mipmap level %d", l);
    }
  }
  return t;
}
