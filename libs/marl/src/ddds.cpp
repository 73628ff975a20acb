/*
 * Reads DDS texture files into a chain of mipmap levels and hands them to OpenGL. Load checks the
 * header, chooses the pixel kind and stores every level bottom row first, the order OpenGL
 * expects. DXT blocks stay compressed and are flipped in place where the level heights allow it;
 * otherwise the whole chain is decoded to 32-bit pixels. DecodeLevel and CreateTexture work from
 * the levels, size and format that Load leaves behind, so a successful Load has to come first.
 */
#include <marl/ddds.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qglcontext.h>

#include <cstring>
#include <new>
#include <vector>

namespace {
// Little-endian whatever the machine. Each byte is widened before its shift, since a top byte of
// 128 or more shifted by 24 would not fit an int.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t U16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

void Swap(uint8_t& a, uint8_t& b) {
  const uint8_t t = a;
  a = b;
  b = t;
}

// The first n of four one-byte rows reversed.
void ReverseRows(uint8_t* rows, int rowBytes, int n) {
  // With n = 4 rows 0 and 3 and rows 1 and 2 change places; with n = 3 the middle row stays; with
  // n = 2 the last two rows are left alone.
  for (int i = 0; i < n / 2; i++)
    for (int k = 0; k < rowBytes; k++) Swap(rows[i * rowBytes + k], rows[(n - 1 - i) * rowBytes + k]);
}

// 5- and 6-bit colour parts widened to 8 bits.
void Colour565(uint16_t c, int out[3]) {
  // Repeating the top bits in the low ones makes the range reach both ends: 31 becomes 248 + 7 =
  // 255 and 0 stays 0. A plain shift would stop at 248.
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = (r << 3) | (r >> 2);
  out[1] = (g << 2) | (g >> 4);
  out[2] = (b << 3) | (b >> 2);
}

// Counts the levels down to 1 x 1, both included: 8 x 2, 4 x 1, 2 x 1 and 1 x 1 make 4.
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

// Entries are reset as they are freed, so a second call does nothing. levelCount is left alone,
// which is why readers also check the data pointer.
void DDDS::FreeLevels() {
  for (int i = 0; i < MAX_LEVELS; i++) {
    delete[] levelData[i];
    levelData[i] = nullptr;
    levelSize[i] = 0;
  }
}

// Halves with rounding down and never goes below 1: 5 x 3 gives 2 x 1 at level 1 and 1 x 1 at
// level 2.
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

// Turns one 4 x 4 block upside down without decoding it: only the per-row indices move, while the
// end colours and end alphas stay. Just the first rows rows are exchanged, so a level 2 pixels
// high keeps its padding rows where they were.
void DDDS::FlipBlock(uint8_t* b, int kind, int rows) {
  if (rows < 2) return;
  if (rows > 4) rows = 4;
  // Kinds 3 and 5 put 8 bytes of alpha before the colour part; kind 1 has none. The colour part is
  // two 16-bit colours, then one byte of 2-bit indices per row.
  uint8_t* colour = kind == 1 ? b : b + 8;
  ReverseRows(colour + 4, 1, rows);
  if (kind == 3) {
    // Alpha here is 4 bits per pixel, so a row takes 2 bytes.
    ReverseRows(b, 2, rows);
  } else if (kind == 5) {
    // Four rows of four 3-bit indices in one little-endian 48-bit number,
    // row 0 in the lowest bits.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(b[2 + i]) << (8 * i);
    uint64_t row[4];
    // A row is 12 bits, so rows straddle bytes and can't be swapped bytewise: row 1 is bits 12 to
    // 23.
    for (int i = 0; i < 4; i++) row[i] = (bits >> (12 * i)) & 0xFFF;
    for (int i = 0; i < rows / 2; i++) {
      const uint64_t t = row[i];
      row[i] = row[rows - 1 - i];
      row[rows - 1 - i] = t;
    }
    bits = 0;
    for (int i = 0; i < 4; i++) bits |= row[i] << (12 * i);
    for (int i = 0; i < 6; i++) b[2 + i] = uint8_t(bits >> (8 * i));
  }
}

// Expands one block to 16 RGBA pixels, row by row in the block's own order. Whether row 0 is the
// top or the bottom depends on whether the block has been flipped.
void DDDS::DecodeBlock(const uint8_t* b, int kind, uint8_t out[64]) {
  const uint8_t* cb = kind == 1 ? b : b + 8;
  const uint16_t c0 = U16(cb), c1 = U16(cb + 2);
  int pal[4][4];
  Colour565(c0, pal[0]);
  Colour565(c1, pal[1]);
  pal[0][3] = pal[1][3] = 255;
  // In kind 1 the order of the two colours selects the mode: c0 > c1 gives four opaque colours,
  // otherwise three and a transparent one. The other kinds always use four.
  if (kind != 1 || c0 > c1) {
    for (int k = 0; k < 3; k++) {
      // The 1 added rounds to the nearest value: ends of 255 and 0 give 170 here and 85 in the
      // next entry.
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
    // Pixel 6 is row 1, column 2, so its index is in bits 4 and 5 of cb[5].
    const int idx = (cb[4 + i / 4] >> (2 * (i % 4))) & 3;
    for (int k = 0; k < 4; k++) out[4 * i + k] = uint8_t(pal[idx][k]);
  }
  if (kind == 3) {
    for (int i = 0; i < 16; i++) {
      const int a = (b[i / 2] >> (4 * (i % 2))) & 15;
      // Spreads 0..15 over 0..255, as 15 * 17 = 255.
      out[4 * i + 3] = uint8_t(a * 17);
    }
  } else if (kind == 5) {
    const int a0 = b[0], a1 = b[1];
    int a[8];
    a[0] = a0;
    a[1] = a1;
    // The order of the end values picks the ramp. With a0 > a1 six values lie between them: 255
    // and 0 give 219 first and 36 last. Otherwise four lie between, and the last two indices mean
    // fully transparent and fully opaque.
    if (a0 > a1) {
      for (int k = 1; k < 7; k++) a[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
    } else {
      for (int k = 1; k < 5; k++) a[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
      a[6] = 0;
      a[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(b[2 + i]) << (8 * i);
    for (int i = 0; i < 16; i++) out[4 * i + 3] = uint8_t(a[(bits >> (3 * i)) & 7]);
  }
}

// Old levels are freed first, so a failed load doesn't bring them back. Levels read before a
// failure stay until the next Load or the destructor.
bool DDDS::Load(QFile* f, const char* path) {
  if (!path) path = "";
  FreeLevels();
  uint8_t hdr[HEADER_BYTES];
  // A file of another kind is refused without a warning, unlike a DDS file that turns out to be
  // unusable.
  if (!f || f->Read(hdr, 4) != 4 || std::memcmp(hdr, "DDS ", 4) != 0) return false;
  if (f->Read(hdr + 4, HEADER_BYTES - 4) != HEADER_BYTES - 4) {
    qwarn("DDDS:Load(%s); file too short for its header", path);
    return false;
  }
  const uint32_t w0 = U32(hdr + OFS_WIDTH), h0 = U32(hdr + OFS_HEIGHT);
  uint32_t mips = U32(hdr + OFS_MIPMAP_COUNT);
  blockSize = 16;
  const bool linear = marlGetDGlobal()->linearColors != 0;
  // With this bit set the four-character code names the format; without it only 32-bit pixels are
  // accepted.
  if (U32(hdr + OFS_PF_FLAGS) & 0x4) {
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
    if (U32(hdr + OFS_RGB_BITS) != 32) {
      qwarn("DDDS:Load(%s); unknown DDS format (rgb bitcount not 32, not DXT5)", path);
      return false;
    }
    pixelKind = PIXELS_RGBA;
  }
  // Checked while still unsigned, so a huge value can't turn negative in the conversion to int
  // below.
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
  // For 256 x 64 a count of 20 is first cut to 16, then to the 9 levels that exist.
  levelCount = int(mips) < chain ? int(mips) : chain;

  // Compressed levels flip block by block only when every level's height is
  // a multiple of 4 or lies within one block row.
  bool decode = false;
  if (pixelKind == PIXELS_BLOCKS)
    for (int l = 0; l < levelCount; l++) {
      int w, h;
      LevelSize(width, height, l, &w, &h);
      // Height 12 gives levels of 12, 6, 3 and 1. At 6 the last block row holds 2 real rows and 2
      // of padding, and reversing whole blocks would put that padding inside the picture. One such
      // level decodes the whole chain, as pixelKind holds for all levels.
      if (h > 4 && h % 4 != 0) decode = true;
    }

  const int fileSize = f->Size();
  std::vector<uint8_t> scratch;
  std::vector<uint8_t> rgba;
  for (int l = 0; l < levelCount; l++) {
    int w, h;
    LevelSize(width, height, l, &w, &h);
    // Rounds up, since a partly covered block is stored whole: a 1 x 1 level still takes one
    // block.
    const int bw = (w + 3) / 4, bh = (h + 3) / 4;
    const int64_t fileBytes = pixelKind == PIXELS_RGBA ? int64_t(w) * h * 4 : int64_t(bw) * bh * blockSize;
    const int64_t left = int64_t(fileSize) - f->Tell();
    // Compared before allocating, so a short file with a large size in its header does not claim
    // the memory first.
    if (fileBytes > left) {
      qwarn("DDDS:Load(%s); file too short for mipmap level %d", path, l);
      return false;
    }
    // Size in memory, which differs from the file's once blocks are decoded: 8 x 6 in 8-byte
    // blocks is 32 bytes in the file and 192 here.
    const int64_t bytes = (pixelKind == PIXELS_RGBA || decode) ? int64_t(w) * h * 4 : fileBytes;
    uint8_t* data = new (std::nothrow) uint8_t[size_t(bytes)];
    if (!data) {
      qerr("DDDS:Load(%s); out of memory for mipmap level %d", path, l);
      return false;
    }
    // Stored before the read, so that FreeLevels can release it if the read fails.
    levelData[l] = data;
    levelSize[l] = uint32_t(bytes);
    if (scratch.size() < size_t(fileBytes)) scratch.resize(size_t(fileBytes));
    if (f->Read(scratch.data(), int(fileBytes)) != int(fileBytes)) {
      qwarn("DDDS:Load(%s); file too short for mipmap level %d", path, l);
      return false;
    }
    if (pixelKind == PIXELS_RGBA) {
      // Blue, green, red, alpha become red, green, blue, alpha; the file's
      // top row becomes the last.
      for (int y = 0; y < h; y++) {
        const uint8_t* s = &scratch[size_t(y) * w * 4];
        uint8_t* d = data + size_t(h - 1 - y) * w * 4;
        for (int x = 0; x < w; x++, s += 4, d += 4) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = s[3];
        }
      }
    } else if (!decode) {
      const size_t rowBytes = size_t(bw) * blockSize;
      const int rows = h < 4 ? h : 4;
      for (int r = 0; r < bh; r++) {
        // Reversing the order of the block rows is half of the flip; FlipBlock does the other half
        // inside each block.
        uint8_t* d = data + size_t(bh - 1 - r) * rowBytes;
        std::memcpy(d, &scratch[size_t(r) * rowBytes], rowBytes);
        for (int x = 0; x < bw; x++) FlipBlock(d + size_t(x) * blockSize, dxt, rows);
      }
    } else {
      uint8_t px[64];
      for (int by = 0; by < bh; by++)
        for (int bx = 0; bx < bw; bx++) {
          DecodeBlock(&scratch[(size_t(by) * bw + bx) * blockSize], dxt, px);
          for (int i = 0; i < 16; i++) {
            const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
            // Blocks at the right and bottom edges reach past the picture when a side is not a
            // multiple of 4; those pixels have no place in data.
            if (x >= w || y >= h) continue;
            std::memcpy(data + (size_t(h - 1 - y) * w + x) * 4, px + 4 * i, 4);
          }
        }
    }
  }
  if (decode) {
    qdbg("DDDS:Load(%s); level heights not a multiple of 4: decoded to 32-bit pixels\n", path);
    // Changed only after the loop, because the loop works out the size of each level in the file
    // from pixelKind.
    pixelKind = PIXELS_RGBA;
  }
  return true;
}

// Writes width x height x 4 bytes for the level, bottom row first, so out needs that much room.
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
        // Unlike in Load, y is not reversed, because the stored blocks are already flipped.
        std::memcpy(out + (size_t(y) * w + x) * 4, px + 4 * i, 4);
      }
    }
  return true;
}

// The texture is made with new and returned to the caller. A level without pixels is reported and
// left out, and the rest are still uploaded.
DTexture* DDDS::CreateTexture() {
  DTexture* t = new DTexture;
  t->SetSize(width, height);
  t->EnableMipmap(true);
  t->DisableCompression();
  t->SetInternalFormat(GL_RGBA);
  t->CreateTexture();
  t->Select();
  // A file may stop before 1 x 1, so the range ends at the last level held.
  if (levelCount > 0) t->SetLevels(0, levelCount - 1);
  const DGL& gl = DGL::Get();
  // The levels are tightly packed, so row length and skips left over from another upload would
  // make OpenGL read the wrong bytes.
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
      // Takes the size in pixels, not rounded up to blocks, together with the byte count of the
      // whole blocks.
      gl.CompressedTexImage2D(GL_TEXTURE_2D, l, internalFormat, w, h, 0, GLsizei(levelSize[l]), levelData[l]);
      QGLCheckErrors("DDDS:CreateTexture()");
      GLint compressed = 0;
      // Asks OpenGL how it stored the level; a refusal is only reported and the loop goes on.
      gl.GetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_ARB, &compressed);
      if (!compressed) qwarn("DDDS:CreateTexture(); mipmap level %d indicated compression failed", l);
    } else {
      qwarn("DDS:CreateTexture; not DDS_FORMAT_YCOCG for mipmap level %d", l);
    }
  }
  return t;
}
