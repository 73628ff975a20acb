#include <tessel/qimage.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <tessel/qalloc.h>
#include <tessel/qdebug.h>
#include <tessel/qpsd.h>

#include <tessel/qbytereader.h>
#include <tessel/qfilebytes.h>
#include "qjpegerror.h"

#include <jerror.h>

namespace {

// Holds a loaded file for the length of one read.
struct FileBytes {
  uint8_t* data = nullptr;
  size_t bytes = 0;
  QFileBytesResult result;
  explicit FileBytes(const char* name) { result = QLoadFileBytes(name, &data, &bytes); }
  ~FileBytes() {
    if (data) qfree(data);
  }
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
};

const char* Safe(const char* s) {
  return s ? s : "";
}

}  // namespace

QImage::QImage() : QBitMap(0, 0, 0, 0), swapped(0), failed(1) {}

QImage::QImage(const char* name, int depth_, int width_, int height_, int flags_)
    : QBitMap(depth_, width_, height_, flags_), swapped(0), failed(0) {
  SetName(name);
  if (!Read(name)) {
    qwarn("QImage ctor: can't load '%s'", Safe(name));
    failed = 1;
  }
}

QImage::~QImage() {}

const char* QImage::ClassName() const {
  return "QImage";
}

void QImage::DbgPrint() const {
  qdbg("@%p: Object %s (class %s) fileName='%s'\n", static_cast<const void*>(this), GetName(), ClassName(),
       name ? name : "<undefined>");
}

int QImage::GetFormat(const char* name) {
  if (!name) return FORMAT_NONE;
  char up[256];
  size_t n = 0;
  for (; name[n] && n < sizeof(up) - 1; n++)
    up[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
  up[n] = 0;
  if (std::strstr(up, ".RGB")) return FORMAT_SGI;
  if (std::strstr(up, ".TGA")) return FORMAT_TGA;
  if (std::strstr(up, ".JPG") || std::strstr(up, ".JPE")) return FORMAT_JPG;
  if (std::strstr(up, ".PSD")) return FORMAT_PSD;
  if (std::strstr(up, ".MIP")) return FORMAT_MIP;
  if (std::strstr(up, ".PNG")) return FORMAT_PNG;
  if (std::strstr(up, ".BMP")) return FORMAT_BMP;
  return FORMAT_NONE;
}

bool QImage::Read(const char* name) {
  switch (GetFormat(name)) {
    case FORMAT_SGI:
      return ReadRGB(name);
    case FORMAT_TGA:
      return ReadTGA(name);
    case FORMAT_JPG:
      return ReadJPG(name);
    case FORMAT_PSD:
      return ReadPSD(name);
    case FORMAT_MIP:
      return ReadMIP(name);
    case FORMAT_BMP:
      return ReadBMP(name);
    case FORMAT_PNG:
      // Recognised as its own kind, but there is no PNG decoder: refused so
      // no caller takes an empty bitmap for a picture.
      qwarn("QImage:Read(%s); PNG pictures are not supported", Safe(name));
      return false;
    default:
      return false;
  }
}

void QImage::SetPixels(const void* data, int width_, int height_, int depth_) {
  if (!Alloc(depth_, width_, height_, 0)) return;
  if (data && pixels) std::memcpy(pixels, data, size);
}

// ---------------------------------------------------------------------------
// SGI RGB

bool QImage::ReadRGB(const char* name) {
  FileBytes f(name);
  // The whole file is read in one piece (the run-length reader's chunk).
  if (f.result == QFILEBYTES_NO_MEMORY) qwarn("QImage::Read: can't read rle chunk\n");
  if (f.result != QFILEBYTES_OK) return false;
  return DecodeRGB(f.data, f.bytes, name);
}

bool QImage::DecodeRGB(const uint8_t* data, size_t bytes, const char* name) {
  static constexpr size_t kHeader = 512;
  if (!data || bytes < kHeader) {
    qwarn("QImage:ReadRGB(%s); file too short for an SGI header", Safe(name));
    return false;
  }
  // The SGI standard is big-endian (magic bytes 0x01, 0xDA); files in the
  // machine's order are taken as they are.
  swapped = data[0] == 0x01 && data[1] == 0xDA;
  QByteReader r(data, bytes);
  auto U16 = [&]() { return swapped ? r.U16BE() : r.U16LE(); };
  auto U32 = [&]() { return swapped ? r.U32BE() : r.U32LE(); };
  U16();  // magic, not checked
  const int storageAndBpc = U16();
  const int storage = storageAndBpc >> 8, bpc = storageAndBpc & 0xFF;
  U16();  // dimension, not consulted
  const int xs = U16(), ys = U16(), zs = U16();
  if (xs > MAX_WIDTH) return false;
  // Two bytes per channel would read as two pixels per value: refused
  // rather than shown as noise (0 is taken as the usual 1).
  if (bpc > 1) {
    qwarn("QImage:ReadRGB(%s); %d bytes per channel not supported", Safe(name), bpc);
    return false;
  }
  if (ys > MAX_SIDE) {
    qwarn("QImage:ReadRGB(%s); picture too large (%dx%d, at most %d a side)", Safe(name), xs, ys, MAX_SIDE);
    return false;
  }
  // A picture without pixels, or without channels, holds nothing to show.
  if (xs == 0 || ys == 0 || zs == 0) {
    qwarn("QImage:ReadRGB(%s); empty picture (%dx%dx%d)", Safe(name), xs, ys, zs);
    return false;
  }
  const int used = zs < 4 ? zs : 4;  // channels read; the others become 255
  // The data the picture needs must be in the file before its buffer is
  // made: the channel planes, or the two run-length tables.
  const uint64_t entries = static_cast<uint64_t>(ys) * zs;
  if (storage != 1 && kHeader + static_cast<uint64_t>(used) * ys * xs > bytes) {
    qwarn("QImage:ReadRGB(%s); pixel data truncated", Safe(name));
    return false;
  }
  if (storage == 1 && kHeader + entries * 8 > bytes) {
    qwarn("QImage:ReadRGB(%s); run-length tables truncated", Safe(name));
    return false;
  }
  if (!Alloc(32, xs, ys, flags)) return false;

  if (storage != 1) {
    // Uncompressed: channel after channel, rows from the bottom up.
    for (int c = 0; c < 4; c++) {
      for (int y = 0; y < ys; y++) {
        uint8_t* d = GetAddress(0, y) + c;
        if (c < used) {
          const uint8_t* s = data + kHeader + (static_cast<size_t>(c) * ys + y) * xs;
          for (int x = 0; x < xs; x++, d += 4) *d = s[x];
        } else {
          for (int x = 0; x < xs; x++, d += 4) *d = 255;
        }
      }
    }
    if (zs == 1) GreyToColours();
    return true;
  }

  // Run-length: a table of row start offsets (then one of row lengths, not
  // needed) of ys x zs entries, indexed by row + channel x ys.
  for (int c = 0; c < 4; c++) {
    for (int y = 0; y < ys; y++) {
      uint8_t* d = GetAddress(0, y) + c;
      if (c >= used) {
        for (int x = 0; x < xs; x++, d += 4) *d = 255;
        continue;
      }
      r.Seek(kHeader + (static_cast<size_t>(y) + static_cast<size_t>(c) * ys) * 4);
      const uint32_t start = U32();
      if (!r.Seek(start)) {
        qwarn("QImage:ReadRGB(%s); run-length row %d of channel %d starts outside the file", Safe(name), y,
              c);
        return false;
      }
      int x = 0;
      for (;;) {
        const uint8_t b = r.U8();
        const int n = b & 0x7F;
        if (!r.Ok()) {
          qwarn("QImage:ReadRGB(%s); run-length row %d of channel %d runs past the end of the file",
                Safe(name), y, c);
          return false;
        }
        if (n == 0) break;
        if (x + n > xs) {
          qwarn("QImage:ReadRGB(%s); run-length row %d of channel %d is longer than the picture width",
                Safe(name), y, c);
          return false;
        }
        if (b & 0x80) {
          if (!r.Has(n)) {
            qwarn("QImage:ReadRGB(%s); run-length row %d of channel %d runs past the end of the file",
                  Safe(name), y, c);
            return false;
          }
          const uint8_t* s = r.Here();
          for (int k = 0; k < n; k++, d += 4) *d = s[k];
          r.Skip(n);
        } else {
          const uint8_t v = r.U8();
          if (!r.Ok()) {
            qwarn("QImage:ReadRGB(%s); run-length row %d of channel %d runs past the end of the file",
                  Safe(name), y, c);
            return false;
          }
          for (int k = 0; k < n; k++, d += 4) *d = v;
        }
        x += n;
      }
    }
  }
  if (zs == 1) GreyToColours();
  return true;
}

void QImage::GreyToColours() {
  // A picture of one channel is grey: its value is R, G and B alike.
  uint8_t* p = GetBuffer();
  for (int64_t i = 0, n = static_cast<int64_t>(width) * height; i < n; i++, p += 4) p[1] = p[2] = p[0];
}

// ---------------------------------------------------------------------------
// TGA

namespace {
// Eight 32-bit pixels as one vector (GCC and Clang vector extensions).
typedef uint32_t V8u32 __attribute__((vector_size(32)));
}  // namespace

bool QImage::ReadTGA(const char* name) {
  FileBytes f(name);
  if (f.result == QFILEBYTES_CANT_OPEN) return false;
  if (f.result == QFILEBYTES_NO_MEMORY) {
    qwarn("QImage:ReadTGA(); no memory to read '%s'", Safe(name));
    return false;
  }
  return DecodeTGA(f.data, f.bytes, name);
}

bool QImage::DecodeTGA(const uint8_t* data, size_t bytes, const char* name) {
  if (!data || bytes < 18) {
    qwarn("QImage:ReadTGA(%s); file too short for a TGA header", Safe(name));
    return false;
  }
  const int idLen = data[0], cmapType = data[1], type = data[2];
  const int w = QByteReader::U16LE(data + 12), h = QByteReader::U16LE(data + 14);
  const int pixDepth = data[16], desc = data[17];
  if (w > MAX_WIDTH) {
    qwarn("QImage:ReadTGA(%s); too wide (max width=%d)", Safe(name), MAX_WIDTH);
    return false;
  }
  if (cmapType != 0) {
    qwarn("QImage:ReadTGA(%s); colormap is not supported", Safe(name));
    return false;
  }
  const bool ok =
      (type == 3 && pixDepth == 8) || ((type == 2 || type == 10) && (pixDepth == 24 || pixDepth == 32));
  if (!ok) {
    qwarn("QImage:ReadTGA(); no image loader for type %d, pixDepth %d", type, pixDepth);
    return false;
  }
  if (w == 0 || h == 0) {
    qwarn("QImage:ReadTGA(%s); empty picture", Safe(name));
    return false;
  }
  if (h > MAX_SIDE) {
    qwarn("QImage:ReadTGA(%s); picture too large (%dx%d, at most %d a side)", Safe(name), w, h, MAX_SIDE);
    return false;
  }
  const int bpp = pixDepth / 8;
  const bool topDown = (desc & 0x20) != 0;
  QByteReader r(data, bytes);
  r.Skip(18 + static_cast<size_t>(idLen));
  const int64_t total = static_cast<int64_t>(w) * h;
  // A file too short for its picture is refused before a buffer of the
  // declared size is made (raw: every pixel; run-length: a packet of at
  // least 1 + bpp bytes gives at most 128 pixels).
  const uint64_t least = type == 10 ? (static_cast<uint64_t>(total) + 127) / 128 * (1 + bpp)
                                    : static_cast<uint64_t>(total) * bpp;
  if (!r.Has(least)) {
    qwarn("QImage:ReadTGA(%s); pixel data truncated", Safe(name));
    return false;
  }
  // Raw pictures write every pixel (the length check above holds them all),
  // so their buffer needs no clearing.
  if (!(type == 10 ? Alloc(32, w, h, flags) : AllocUncleared(32, w, h, flags))) {
    qwarn("QImage:ReadTGA(); out of memory");
    return false;
  }
  auto Put = [&](uint8_t* d, const uint8_t* s) {
    if (bpp == 1) {
      d[0] = d[1] = d[2] = d[3] = s[0];  // grey pictures carry their grey level as alpha too
    } else {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = bpp == 4 ? s[3] : 255;
    }
  };

  if (type != 10) {
    // Raw: a row at a time, with a loop for each pixel size.
    const uint8_t* s = r.Here();
    for (int i = 0; i < h; i++, s += static_cast<size_t>(w) * bpp) {
      uint8_t* d = GetAddress(0, topDown ? h - 1 - i : i);
      switch (bpp) {
        case 1:
          for (int x = 0; x < w; x++) std::memset(d + 4 * x, s[x], 4);
          break;
        case 3:
          for (int x = 0; x < w; x++) {
            d[4 * x] = s[3 * x + 2];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x];
            d[4 * x + 3] = 255;
          }
          break;
        default: {
          int x = 0;
          if constexpr (std::endian::native == std::endian::little) {
            // Eight pixels at a time as vectors (SSE2 on x86-64): the same
            // swap of the first and third byte of every pixel.
            for (; x + 8 <= w; x += 8) {
              V8u32 v;
              std::memcpy(&v, s + 4 * x, sizeof(v));
              v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
              std::memcpy(d + 4 * x, &v, sizeof(v));
            }
          }
          for (; x < w; x++) {
            uint32_t v;  // B G R A in memory
            std::memcpy(&v, s + 4 * x, 4);
            if constexpr (std::endian::native == std::endian::little)
              v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            else
              v = (v & 0x00FF00FFu) | ((v >> 16) & 0xFF00u) | ((v & 0xFF00u) << 16);
            std::memcpy(d + 4 * x, &v, 4);
          }
          break;
        }
      }
    }
    return true;
  }

  // Run-length: a packet that runs past the end of a row carries on into
  // the next row; nothing is written beyond the picture's last pixel.
  int64_t k = 0;
  int col = 0, fileRow = 0;
  uint8_t* d = GetAddress(0, topDown ? h - 1 : 0);
  auto Next = [&]() {
    d += 4;
    if (++col == w) {
      col = 0;
      if (++fileRow < h) d = GetAddress(0, topDown ? h - 1 - fileRow : fileRow);
    }
  };
  while (k < total) {
    const uint8_t hdr = r.U8();
    if (!r.Ok()) break;
    int64_t n = hdr >= 128 ? hdr - 127 : hdr + 1;
    if (n > total - k) n = total - k;
    if (hdr >= 128) {
      if (!r.Has(bpp)) break;
      const uint8_t* s = r.Here();
      for (int64_t i = 0; i < n; i++, Next()) Put(d, s);
      r.Skip(bpp);
    } else {
      if (!r.Has(static_cast<size_t>(n) * bpp)) break;
      const uint8_t* s = r.Here();
      for (int64_t i = 0; i < n; i++, s += bpp, Next()) Put(d, s);
      r.Skip(static_cast<size_t>(n) * bpp);
    }
    k += n;
  }
  if (k < total) {
    qwarn("QImage:ReadTGA(%s); run-length data ends after %lld of %lld pixels", Safe(name),
          static_cast<long long>(k), static_cast<long long>(total));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// JPEG

namespace {

// Warnings about the data (corrupt or missing entropy data, bad markers)
// end the read: libjpeg would go on inventing the missing lines, so a few
// hundred bytes could make it decode a picture of millions of pixels. Let
// through: two warnings about the headers only, and the end of the file
// (the decoder reads ahead, so a file without its closing marker warns of
// its end although every line is there; data that is really missing then
// warns again as a premature end of the data segment).
void StopAtWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JFIF_MAJOR || code == JWRN_ADOBE_XFORM || code == JWRN_JPEG_EOF) return;
  QJpegError* err = reinterpret_cast<QJpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Whether the file is large enough to hold entropy data for every block the
// header declares. Huffman codes are at least one bit long: every block of
// a scan takes at least one bit (a DC code), two in a sequential scan (its
// DC code and an end of block). A file of one interleaved scan codes every
// block of every component; a file of several scans codes at least the
// blocks of one component in its first scan.
bool HoldsItsBlocks(j_decompress_ptr cinfo, size_t bytes) {
  uint64_t total = 0, least = UINT64_MAX;
  for (int c = 0; c < cinfo->num_components; c++) {
    const jpeg_component_info& comp = cinfo->comp_info[c];
    const uint64_t blocks = static_cast<uint64_t>(comp.width_in_blocks) * comp.height_in_blocks;
    total += blocks;
    least = std::min(least, blocks);
  }
  const uint64_t bits = static_cast<uint64_t>(bytes) * 8;
  if (jpeg_has_multiple_scans(cinfo)) return least <= bits;
  return total * 2 <= bits;
}

// A picture decoded straight into its uncleared buffer that stops after
// 'done' lines gets the lines not written cleared, as a cleared buffer has them.
void ClearLinesLeft(QImage* img, unsigned done) {
  const int left = img->GetHeight() - static_cast<int>(done);
  if (left > 0) std::memset(img->GetBuffer(), 0, static_cast<size_t>(left) * img->GetBytesPerRow());
}

// The libjpeg part of the reader, kept free of objects with destructors so
// the error manager's longjmp skips nothing that needs cleaning up.
bool DecompressJPG(QImage* img, const uint8_t* data, size_t bytes, const char* name) {
  jpeg_decompress_struct cinfo;
  QJpegError jerr;
  cinfo.err = QJpegErrorSetup(&jerr);
  jerr.mgr.emit_message = StopAtWarning;
  // Line buffer of the pictures libjpeg cannot write as RGBA itself.
  uint8_t* volatile line = nullptr;
  // Set when the picture's buffer was made without clearing.
  volatile bool uncleared = false;
  // Set once every line is in: a warning after that (a missing or damaged
  // end marker) leaves the picture whole.
  volatile bool whole = false;
  if (setjmp(jerr.jump)) {
    qwarn("QImage:ReadJPG(%s); %s", name, jerr.message);
    if (uncleared && !whole) ClearLinesLeft(img, cinfo.output_scanline);
    jpeg_destroy_decompress(&cinfo);
    qfree(line);
    return whole;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), static_cast<unsigned long>(bytes));
  jpeg_read_header(&cinfo, TRUE);
#ifdef JCS_EXTENSIONS
  // libjpeg-turbo writes colour pictures as RGBA itself, straight into the
  // picture's rows.
  const bool direct = cinfo.out_color_space == JCS_RGB;
  if (direct) cinfo.out_color_space = JCS_EXT_RGBA;
#else
  const bool direct = false;
#endif
  jpeg_calc_output_dimensions(&cinfo);
  const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  const int comps = direct ? 3 : cinfo.output_components;  // of the picture, before any alpha
  // libjpeg hands out Adobe's CMYK inverted (255 = no ink).
  const bool cmyk = !direct && comps == 4 && cinfo.out_color_space == JCS_CMYK;
  bool ok = true;
  if (comps != 1 && comps != 3 && comps != 4) {
    // A picture whose channels cannot be turned into RGBA is a failure, not
    // a transparent black success.
    qwarn("QImage:ReadJPG(%s); unsupported number of components (%d)", name, comps);
    ok = false;
  } else if (w > QImage::MAX_SIDE || h > QImage::MAX_SIDE) {
    qwarn("QImage:ReadJPG(%s); picture too large (%dx%d, at most %d a side)", name, w, h, QImage::MAX_SIDE);
    ok = false;
  } else if (cinfo.arith_code) {
    // The 6b library reads Huffman-coded files only; arithmetic coding also
    // gives no bound on what a few bytes can declare.
    qwarn("QImage:ReadJPG(%s); arithmetic coding not supported", name);
    ok = false;
  } else if (!HoldsItsBlocks(&cinfo, bytes)) {
    qwarn("QImage:ReadJPG(%s); picture larger than its data can hold (%dx%d in %llu bytes)", name, w, h,
          static_cast<unsigned long long>(bytes));
    ok = false;
  } else if (static_cast<int64_t>(w) * comps > QImage::MAX_JPEG_LINE) {
    qwarn("QImage:ReadJPG(%s); lines too long (%d pixels of %d bytes, at most %d bytes)", name, w, comps,
          QImage::MAX_JPEG_LINE);
    ok = false;
  } else if (!(direct ? img->AllocUncleared(32, w, h, 0) : img->Alloc(32, w, h, 0))) {
    qwarn("QImage:ReadJPG(); (%s) out of memory", name);
    ok = false;
  } else if (!direct) {
    line = static_cast<uint8_t*>(qmalloc(QImage::MAX_JPEG_LINE));
    if (!line) {
      qwarn("QImage:ReadJPG(); (%s) out of memory", name);
      ok = false;
    }
  }
  uncleared = ok && direct;
  if (!ok) {
    jpeg_destroy_decompress(&cinfo);
    qfree(line);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  // The picture's top line: its last raw row.
  const ptrdiff_t stride = img->GetBytesPerRow();
  uint8_t* const top = h > 0 ? img->GetBuffer() + (h - 1) * stride : nullptr;
  while (direct && cinfo.output_scanline < cinfo.output_height) {
    // Line k (1 = top of the picture) goes to raw row height - k. Several
    // lines a call: asked for one at a time, libjpeg-turbo makes two-line
    // groups (vertically subsampled colour) in a buffer of its own and
    // copies them out.
    constexpr int kLinesPerCall = 8;
    JSAMPROW rows[kLinesPerCall];
    const int at = static_cast<int>(cinfo.output_scanline);
    const int n = std::min(kLinesPerCall, h - at);
    uint8_t* row = top - static_cast<ptrdiff_t>(at) * stride;
    for (int k = 0; k < n; k++, row -= stride) rows[k] = row;
    if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)) == 0) break;
  }
  while (!direct && cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = line;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    // Line k (1 = top of the picture) goes to raw row height - k.
    const int k = static_cast<int>(cinfo.output_scanline);
    uint8_t* d = img->GetAddress(0, h - k);
    const uint8_t* s = row;
    for (int x = 0; x < w; x++, d += 4, s += comps) {
      if (comps == 1) {
        d[0] = d[1] = d[2] = s[0];
      } else if (cmyk) {
        d[0] = static_cast<uint8_t>(s[0] * s[3] / 255);
        d[1] = static_cast<uint8_t>(s[1] * s[3] / 255);
        d[2] = static_cast<uint8_t>(s[2] * s[3] / 255);
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      d[3] = 255;
    }
  }
  whole = cinfo.output_scanline >= cinfo.output_height;
  if (!whole) {
    qwarn("QImage:ReadJPG(%s); picture ends after %d of %d lines", name,
          static_cast<int>(cinfo.output_scanline), h);
    if (uncleared) ClearLinesLeft(img, cinfo.output_scanline);
    jpeg_destroy_decompress(&cinfo);
    qfree(line);
    return false;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  qfree(line);
  return true;
}

}  // namespace

bool QImage::ReadJPG(const char* name) {
  FileBytes f(name);
  if (f.result == QFILEBYTES_CANT_OPEN) {
    std::printf("Can't open %s\n", Safe(name));
    return false;
  }
  if (f.result == QFILEBYTES_NO_MEMORY) {
    qwarn("QImage:ReadJPG(); (%s) out of memory", Safe(name));
    return false;
  }
  return DecodeJPG(f.data, f.bytes, name);
}

bool QImage::DecodeJPG(const uint8_t* data, size_t bytes, const char* name) {
  if (!data || bytes == 0) {
    qwarn("QImage:ReadJPG(%s); empty file", Safe(name));
    return false;
  }
  return DecompressJPG(this, data, bytes, Safe(name));
}

// ---------------------------------------------------------------------------
// BMP

bool QImage::ReadBMP(const char* name) {
  FileBytes f(name);
  if (f.result != QFILEBYTES_OK) {
    if (f.result == QFILEBYTES_NO_MEMORY) qwarn("QImage:ReadBMP(); (%s) out of memory", Safe(name));
    return false;
  }
  return DecodeBMP(f.data, f.bytes, name);
}

bool QImage::DecodeBMP(const uint8_t* data, size_t bytes, const char* name) {
  if (!data || bytes < 54) {
    qwarn("QImage:ReadBMP(%s); file too short for BMP headers", Safe(name));
    return false;
  }
  QByteReader r(data, bytes);
  r.Skip(2);  // type, not checked
  r.U32LE();  // file size
  r.Skip(4);  // reserved
  const uint32_t offset = r.U32LE();
  const uint32_t headerSize = r.U32LE();
  const int32_t w = r.S32LE();
  const int32_t hField = r.S32LE();
  r.U16LE();  // planes
  const int bits = r.U16LE();
  const uint32_t compression = r.U32LE();
  r.Skip(12);  // image size, resolution
  const uint32_t coloursUsed = r.U32LE();
  if ((bits != 24 && bits != 8) || compression != 0) {
    qwarn("QImage:ReadBMP(%s); unsupported #bits (%d) or compression (%d)", Safe(name), bits,
          static_cast<int>(compression));
    return false;
  }
  // A negative height is the standard mark of rows stored top-down.
  const bool topDown = hField < 0;
  if (w <= 0 || hField == 0 || hField == INT_MIN) {
    qwarn("QImage:ReadBMP(%s); bad picture size %dx%d", Safe(name), w, hField);
    return false;
  }
  const int h = topDown ? -hField : hField;
  if (w > MAX_SIDE || h > MAX_SIDE) {
    qwarn("QImage:ReadBMP(%s); picture too large (%dx%d, at most %d a side)", Safe(name), w, h, MAX_SIDE);
    return false;
  }
  const int bpp = bits / 8;
  // 8-bit pixels are indices into the palette of B, G, R, 0 entries after
  // the information header (256 unless the header gives a count); entries
  // the file does not hold stay the grey level of their index.
  uint8_t palette[256][3];
  for (int i = 0; i < 256; i++) palette[i][0] = palette[i][1] = palette[i][2] = static_cast<uint8_t>(i);
  if (bits == 8 && headerSize >= 40) {
    const uint64_t from = 14 + static_cast<uint64_t>(headerSize);
    const uint64_t end = std::min<uint64_t>(offset, bytes);
    const uint32_t count = coloursUsed == 0 || coloursUsed > 256 ? 256 : coloursUsed;
    for (uint32_t i = 0; i < count && from + 4 * (i + 1) <= end; i++) {
      const uint8_t* e = data + from + 4 * i;
      palette[i][0] = e[2];
      palette[i][1] = e[1];
      palette[i][2] = e[0];
    }
  }
  const uint64_t rowBytes = (static_cast<uint64_t>(w) * bpp + 3) & ~static_cast<uint64_t>(3);
  // Every row must be in the file (the last one may lack its padding).
  const uint64_t need = offset + rowBytes * (h - 1) + static_cast<uint64_t>(w) * bpp;
  if (need > bytes) {
    qwarn("QImage:ReadBMP(%s); pixel data truncated (%dx%d, %d bits)", Safe(name), w, h, bits);
    return false;
  }
  if (!Alloc(32, w, h, 0)) {
    qwarn("QImage:ReadBMP(); (%s) out of memory", Safe(name));
    return false;
  }
  for (int fy = 0; fy < h; fy++) {
    const uint8_t* s = data + offset + rowBytes * fy;
    uint8_t* d = GetAddress(0, topDown ? h - 1 - fy : fy);
    for (int x = 0; x < w; x++, d += 4, s += bpp) {
      if (bpp == 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      } else {
        d[0] = palette[s[0]][0];
        d[1] = palette[s[0]][1];
        d[2] = palette[s[0]][2];
      }
      d[3] = 255;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// PSD

bool QImage::ReadPSD(const char* name) {
  FileBytes f(name);
  if (f.result != QFILEBYTES_OK) {
    qwarn("QImage: can't read PSD '%s'\n", Safe(name));
    return false;
  }
  return DecodePSD(f.data, f.bytes, name);
}

bool QImage::DecodePSD(const uint8_t* data, size_t bytes, const char* name) {
  QPSD psd;
  // A picture without layers is decoded straight into this bitmap.
  if (!psd.Parse(data, bytes, this) || static_cast<int64_t>(psd.GetWidth()) * psd.GetHeight() == 0) {
    qwarn("QImage: can't read PSD '%s'\n", Safe(name));
    return false;
  }
  if (psd.DecodedInto()) return true;
  if (!Alloc(32, psd.GetWidth(), psd.GetHeight(), 0)) return false;
  psd.Render(this);
  return true;
}

// ---------------------------------------------------------------------------
// MIP ("PIM "): 4 bits per pixel with a 16-colour palette, little-endian.

bool QImage::ReadMIP(const char* name) {
  FileBytes f(name);
  if (f.result != QFILEBYTES_OK) {
    if (f.result == QFILEBYTES_NO_MEMORY) qwarn("MIP out of memory while loading pixel data");
    return false;
  }
  return DecodeMIP(f.data, f.bytes, name);
}

bool QImage::DecodeMIP(const uint8_t* data, size_t bytes, const char* name) {
  qdbg("QImage:ReadMip(%s)\n", Safe(name));
  QByteReader r(data, data ? bytes : 0);
  char magic[4];
  r.Read(magic, 4);
  if (!r.Ok() || std::memcmp(magic, "PIM ", 4) != 0) {
    qwarn("MIP image doesn't have correct header");
    return false;
  }
  uint8_t palette[16][4] = {};  // B, G, R, A
  auto ReadPalette = [&]() -> bool {
    r.Skip(8);
    const uint32_t cmapSize = r.U32LE();
    if (r.Ok() && cmapSize != 64) {
      qwarn("MIP with CMAP size!=64; unexpected");
      return false;
    }
    r.Read(palette, sizeof(palette));
    return true;
  };
  r.Skip(8);
  r.Skip(12);
  const int k1 = r.U8();
  r.Skip(4 + 4 + 4 + 1 + 4 + 2);
  if ((k1 == 0 || k1 == 1) && !ReadPalette()) return false;
  r.Skip(12);
  r.Skip(12);
  const int k2 = r.U8();
  const uint32_t w = r.U32LE(), h = r.U32LE(), bpr = r.U32LE();
  r.Skip(3);
  if (k2 == 2 && !ReadPalette()) return false;
  if (!r.Ok()) {
    qwarn("QImage:ReadMIP(%s); file too short for a MIP header", Safe(name));
    return false;
  }
  if (k2 != 0 && k2 != 1 && k2 != 2) {
    qwarn("MIP type %d not yet supported", k2);
    return false;
  }
  if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) {
    qwarn("QImage:ReadMIP(%s); bad picture size %ux%u", Safe(name), w, h);
    return false;
  }
  if (w > static_cast<uint32_t>(MAX_SIDE) || h > static_cast<uint32_t>(MAX_SIDE)) {
    qwarn("QImage:ReadMIP(%s); picture too large (%ux%u, at most %d a side)", Safe(name), w, h, MAX_SIDE);
    return false;
  }
  // Rows are decoded (width + 1) / 2 bytes apart; the file's row size must
  // cover that, and all of its rows must be in the file.
  const uint64_t rowBytes = (static_cast<uint64_t>(w) + 1) / 2;
  r.Skip(12);
  if (bpr < rowBytes || !r.Has(static_cast<uint64_t>(bpr) * h)) {
    qwarn("QImage:ReadMIP(%s); pixel data does not fit (row size %u for width %u, %u rows)", Safe(name), bpr,
          w, h);
    return false;
  }
  if (!Alloc(32, static_cast<int>(w), static_cast<int>(h), 0)) {
    qwarn("QImage:ReadMIP(%s) out of memory", Safe(name));
    return false;
  }
  const uint8_t* s = r.Here();
  for (uint32_t y = 0; y < h; y++) {
    // The file's first row is the top of the picture.
    uint8_t* d = GetAddress(0, static_cast<int>(h - 1 - y));
    const uint8_t* row = s + rowBytes * y;
    for (uint32_t x = 0; x < w; x++, d += 4) {
      const uint8_t b = row[x / 2];
      const int idx = (x & 1) ? (b & 0x0F) : (b >> 4);
      d[0] = palette[idx][2];
      d[1] = palette[idx][1];
      d[2] = palette[idx][0];
      d[3] = palette[idx][3];
    }
  }
  return true;
}
