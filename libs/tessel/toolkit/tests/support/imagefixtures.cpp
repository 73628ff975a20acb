/*
 * Assembles small image files in memory from pictures whose pixels are known. The Put helpers
 * append numbers of fixed width and byte order to a growing buffer, and the format builders use
 * them to write headers, tables and pixels in file order, turning the top-first RGBA rows of a
 * Picture into the row and channel order of the format. Sizes that depend on coded data are taken
 * from parts built beforehand, or patched in afterwards with Set32. The JPEG builders instead
 * gather samples and pass them to libjpeg through Compress.
 */
#include "support/imagefixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include <tessel/qbytewriter.h>

namespace imagefix {

namespace {

void Put8(Bytes& b, unsigned v) {
  QByteWriter(&b).U8(static_cast<uint8_t>(v));
}
void Put16LE(Bytes& b, unsigned v) {
  QByteWriter(&b).U16LE(static_cast<uint16_t>(v));
}
void Put16BE(Bytes& b, unsigned v) {
  QByteWriter(&b).U16BE(static_cast<uint16_t>(v));
}
void Put32LE(Bytes& b, uint32_t v) {
  QByteWriter(&b).U32LE(v);
}
void Put32BE(Bytes& b, uint32_t v) {
  QByteWriter(&b).U32BE(v);
}
// Overwrites four bytes that already exist, so b must reach at least to at + 4; nothing is
// appended.
void Set32(Bytes& b, size_t at, uint32_t v, bool be) {
  if (be)
    QByteWriter::U32BE(&b[at], v);
  else
    QByteWriter::U32LE(&b[at], v);
}

}  // namespace

Picture Pattern(int w, int h, bool opaque) {
  Picture p;
  p.w = w;
  p.h = h;
  p.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* q = p.At(x, y);
      // The sums wrap modulo 256. Pixel (1, 0) gets R 42, G 17, B 130 and, when not opaque, A 67;
      // at (7, 0) R is 264 and wraps to 8.
      q[0] = static_cast<uint8_t>(x * 37 + y * 11 + 5);
      q[1] = static_cast<uint8_t>(y * 53 + 17);
      q[2] = static_cast<uint8_t>((x ^ y) * 29 + 101);
      q[3] = opaque ? 255 : static_cast<uint8_t>(x * 7 + y * 19 + 60);
    }
  return p;
}

Picture Bands(int w, int h) {
  Picture p;
  p.w = w;
  p.h = h;
  p.rgba.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* q = p.At(x, y);
      // Colours change every five pixels and shift by one block per row. Row 0 starts with five
      // pixels of band 0 (0, 200, 40), then five of band 1 (100, 140, 40).
      const int band = (x / 5 + y) % 3;
      q[0] = static_cast<uint8_t>(band * 100);
      q[1] = static_cast<uint8_t>(200 - band * 60);
      // The last column differs in blue from its neighbours, so in a picture wider than one pixel
      // no run reaches past the end of a row.
      q[2] = static_cast<uint8_t>(x == w - 1 ? 7 : 40);
      q[3] = 255;
    }
  return p;
}

Bytes BottomUp(const Picture& p) {
  Bytes out;
  for (int y = p.h - 1; y >= 0; y--) out.insert(out.end(), p.At(0, y), p.At(0, y) + p.w * 4);
  return out;
}

Bytes TGA(const Picture& p, int type, int depth, bool topLeft, bool crossRows) {
  Bytes b;
  Put8(b, 0);  // id length
  Put8(b, 0);  // colour-map type
  Put8(b, type);
  for (int i = 0; i < 5; i++) Put8(b, 0);
  Put16LE(b, 0);
  Put16LE(b, 0);
  Put16LE(b, p.w);
  Put16LE(b, p.h);
  Put8(b, depth);
  // The low bits of the descriptor give the number of alpha bits, 8 for 32-bit pixels.
  Put8(b, (topLeft ? 0x20 : 0) | (depth == 32 ? 8 : 0));
  const int bpp = depth / 8;
  // File pixels in file order.
  std::vector<Bytes> px;
  // Collecting the pixels in file order first lets the run-length coder below work on plain
  // indices, whatever the row order.
  for (int i = 0; i < p.h; i++) {
    const int y = topLeft ? i : p.h - 1 - i;
    for (int x = 0; x < p.w; x++) {
      const uint8_t* q = p.At(x, y);
      Bytes v;
      if (bpp == 1) {
        v.push_back(q[0]);
      } else {
        v = {q[2], q[1], q[0]};
        if (bpp == 4) v.push_back(q[3]);
      }
      px.push_back(v);
    }
  }
  if (type != 10) {
    for (auto& v : px) b.insert(b.end(), v.begin(), v.end());
    return b;
  }
  const size_t n = px.size();
  size_t i = 0;
  while (i < n) {
    // Packets stop at the end of the current row unless crossRows is set. With a width of 10,
    // pixel 13 gives (1 + 1) * 10 = 20.
    const size_t rowEnd = crossRows ? n : (i / p.w + 1) * p.w;
    size_t run = 1;
    while (i + run < rowEnd && run < 128 && px[i + run] == px[i]) run++;
    if (run >= 2) {
      // The top bit marks a run and the low seven bits hold its length less one: five equal pixels
      // give 132, followed by one pixel.
      Put8(b, 127 + run);
      b.insert(b.end(), px[i].begin(), px[i].end());
      i += run;
    } else {
      size_t lit = 1;
      // A literal packet ends before a pixel that equals its successor, so that the pair starts a
      // run packet. A B C C becomes a literal of A and B (count byte 1) and a run of two C.
      // Counting from 1 is right because the test above found no run at i.
      while (i + lit < rowEnd && lit < 128 && !(i + lit + 1 < rowEnd && px[i + lit] == px[i + lit + 1]))
        lit++;
      Put8(b, lit - 1);
      for (size_t k = 0; k < lit; k++) b.insert(b.end(), px[i + k].begin(), px[i + k].end());
      i += lit;
    }
  }
  return b;
}

Bytes SGI(const Picture& p, bool be, bool rle, int zsize) {
  Bytes b;
  auto P16 = [&](unsigned v) { be ? Put16BE(b, v) : Put16LE(b, v); };
  auto P32 = [&](uint32_t v) { be ? Put32BE(b, v) : Put32LE(b, v); };
  P16(474);
  // Storage in the high byte of the field as it reads, bytes per channel 1.
  P16(((rle ? 1 : 0) << 8) | 1);
  P16(3);
  P16(p.w);
  P16(p.h);
  P16(zsize);
  P32(0);
  P32(255);
  P32(0);
  const char* nm = "fixture";
  for (int i = 0; i < 80; i++) Put8(b, i < 7 ? nm[i] : 0);
  P32(0);
  // The header takes 512 bytes; tables or pixels follow it directly.
  b.resize(512, 0);
  auto Channel = [&](int c, int row) {  // row from the bottom
    Bytes r;
    for (int x = 0; x < p.w; x++) r.push_back(p.At(x, p.h - 1 - row)[c]);
    return r;
  };
  // Without run lengths the file holds whole channel planes one after another, each with its
  // bottom row first.
  if (!rle) {
    for (int c = 0; c < zsize; c++)
      for (int y = 0; y < p.h; y++) {
        Bytes r = Channel(c, y);
        b.insert(b.end(), r.begin(), r.end());
      }
    return b;
  }
  const size_t entries = static_cast<size_t>(p.h) * zsize;
  const size_t tables = b.size();
  // Reserves two tables of 32-bit entries, all row starts and then all row lengths. They are
  // filled in row by row below, as neither value is known before the row is coded.
  b.resize(tables + entries * 8, 0);
  for (int c = 0; c < zsize; c++)
    for (int y = 0; y < p.h; y++) {
      Bytes r = Channel(c, y);
      const size_t start = b.size();
      size_t i = 0;
      while (i < r.size()) {
        size_t run = 1;
        while (i + run < r.size() && run < 127 && r[i + run] == r[i]) run++;
        // Runs count from three here, and the literal loop stops only before three equal bytes.
        // The two limits must agree: were the run limit higher, a literal could come out empty and
        // i would never advance. 5 5 7 7 7 becomes 0x82 5 5 and then 3 7.
        if (run >= 3) {
          Put8(b, run);
          Put8(b, r[i]);
          i += run;
        } else {
          size_t lit = 0;
          while (i + lit < r.size() && lit < 127 &&
                 !(i + lit + 2 < r.size() && r[i + lit] == r[i + lit + 1] && r[i + lit] == r[i + lit + 2]))
            lit++;
          // The top bit marks literal bytes here and its absence a run, the opposite of TGA; the
          // count is stored as it is, not less one.
          Put8(b, 0x80 | lit);
          b.insert(b.end(), r.begin() + i, r.begin() + i + lit);
          i += lit;
        }
      }
      // A zero count ends the row and is part of the length stored for it.
      Put8(b, 0);
      // Entries go channel by channel. With a height of 4, row 1 of channel 2 is entry 9, so its
      // start lies 36 bytes into the first table.
      const size_t idx = static_cast<size_t>(y) + static_cast<size_t>(c) * p.h;
      Set32(b, tables + idx * 4, static_cast<uint32_t>(start), be);
      Set32(b, tables + entries * 4 + idx * 4, static_cast<uint32_t>(b.size() - start), be);
    }
  return b;
}

Bytes BMP(const Picture& p, int bits, bool topDown, bool greyPalette) {
  const int bpp = bits / 8;
  // Rows are rounded up to a multiple of four bytes: five pixels of 24 bits take 15 bytes and are
  // stored in 16.
  const int rowBytes = (p.w * bpp + 3) & ~3;
  const int palette = bits == 8 ? 1024 : 0;
  // 14 bytes of file header and 40 of info header come before the palette, which has 256 entries
  // of four bytes.
  const uint32_t offset = 54 + palette;
  Bytes b;
  Put8(b, 'B');
  Put8(b, 'M');
  Put32LE(b, offset + rowBytes * p.h);
  Put32LE(b, 0);
  Put32LE(b, offset);
  Put32LE(b, 40);
  Put32LE(b, p.w);
  Put32LE(b, static_cast<uint32_t>(topDown ? -p.h : p.h));
  Put16LE(b, 1);
  Put16LE(b, bits);
  Put32LE(b, 0);
  Put32LE(b, rowBytes * p.h);
  // Resolutions and colour counts; a count of 0 stands for the full palette.
  for (int i = 0; i < 4; i++) Put32LE(b, 0);
  for (int i = 0; i < palette / 4; i++) {
    Put8(b, greyPalette ? i : 255 - i);
    Put8(b, greyPalette ? i : i / 2);
    Put8(b, i);
    Put8(b, 0);
  }
  for (int i = 0; i < p.h; i++) {
    const int y = topDown ? i : p.h - 1 - i;
    // Padding is measured from here up to rowBytes. Its filler is not zero, so a reader that takes
    // padding for pixels gets visibly wrong colours.
    const size_t start = b.size();
    for (int x = 0; x < p.w; x++) {
      const uint8_t* q = p.At(x, y);
      if (bpp == 3) {
        Put8(b, q[2]);
        Put8(b, q[1]);
        Put8(b, q[0]);
      } else {
        Put8(b, q[0]);
      }
    }
    while (b.size() - start < static_cast<size_t>(rowBytes)) Put8(b, 0xEE);  // padding
  }
  return b;
}

PsdLayer PsdLayerFrom(const Picture& p, bool packBits) {
  PsdLayer L;
  L.top = 0;
  L.left = 0;
  L.bottom = p.h;
  L.right = p.w;
  L.packBits = packBits;
  // Picks the picture's byte for each plane: plane 0 holds A under id -1, planes 1 to 3 hold R, G
  // and B under ids 0 to 2.
  const int order[4] = {3, 0, 1, 2};
  for (int k = 0; k < 4; k++) {
    L.ids.push_back(static_cast<int16_t>(k == 0 ? -1 : k - 1));
    Bytes plane;
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) plane.push_back(p.At(x, y)[order[k]]);
    L.planes.push_back(plane);
  }
  return L;
}

// Works like the TGA coder but on single bytes and with another run mark. A run is stored as 257 -
// run, so three equal bytes give 254, which read as a signed byte is -2. Runs of 2 to 128 give 255
// down to 129 and literals 0 to 127, so the no-op value 128 never comes out as a count. An empty
// row gives no bytes.
Bytes PackBitsRow(const uint8_t* row, int n) {
  Bytes b;
  int i = 0;
  while (i < n) {
    int run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) run++;
    if (run >= 2) {
      Put8(b, 257 - run);
      Put8(b, row[i]);
      i += run;
    } else {
      int lit = 1;
      while (i + lit < n && lit < 128 && !(i + lit + 1 < n && row[i + lit] == row[i + lit + 1])) lit++;
      Put8(b, lit - 1);
      b.insert(b.end(), row + i, row + i + lit);
      i += lit;
    }
  }
  return b;
}

Bytes PSD(int w, int h, const std::vector<PsdLayer>& layers, int mode, int depth) {
  Bytes b;
  b.insert(b.end(), {'8', 'B', 'P', 'S'});
  Put16BE(b, 1);
  for (int i = 0; i < 6; i++) Put8(b, 0);
  Put16BE(b, 3);
  Put32BE(b, h);
  Put32BE(b, w);
  Put16BE(b, depth);
  Put16BE(b, mode);
  Put32BE(b, 0);  // colour-mode data
  Put32BE(b, 4);  // image resources: 4 bytes of nothing
  Put32BE(b, 0);
  // Channel data first, so the records can carry the lengths.
  std::vector<std::vector<Bytes>> data;
  for (const PsdLayer& L : layers) {
    std::vector<Bytes> chans;
    const int lw = L.right - L.left, lh = L.bottom - L.top;
    for (const Bytes& plane : L.planes) {
      Bytes c;
      // Only the first channel can carry firstCompression; the others follow packBits.
      const bool first = chans.empty() && L.firstCompression >= 0;
      Put16BE(c, first ? L.firstCompression : L.packBits ? 1 : 0);
      if (!L.packBits || first) {
        c.insert(c.end(), plane.begin(), plane.end());
      } else {
        std::vector<Bytes> rows;
        for (int y = 0; y < lh; y++) {
          rows.push_back(PackBitsRow(plane.data() + static_cast<size_t>(y) * lw, lw));
          if (L.padRows) rows.back().push_back(128);
        }
        // The byte counts of all rows stand before the row data, 16 bits each, so every row has to
        // be coded first.
        for (const Bytes& r : rows) Put16BE(c, r.size());
        for (const Bytes& r : rows) c.insert(c.end(), r.begin(), r.end());
      }
      chans.push_back(c);
    }
    data.push_back(chans);
  }
  Bytes info;
  Put16BE(info, layers.size());
  for (size_t i = 0; i < layers.size(); i++) {
    const PsdLayer& L = layers[i];
    Put32BE(info, L.top);
    Put32BE(info, L.left);
    Put32BE(info, L.bottom);
    Put32BE(info, L.right);
    Put16BE(info, L.ids.size());
    for (size_t c = 0; c < L.ids.size(); c++) {
      Put16BE(info, static_cast<uint16_t>(L.ids[c]));
      // This length includes the two bytes of the compression number and any row counts, as both
      // are already in the block.
      Put32BE(info, data[i][c].size());
    }
    info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
    Put8(info, 255);
    Put8(info, 0);
    // Bit 2 of the flags marks the layer as hidden.
    Put8(info, L.hidden ? 2 : 0);
    Put8(info, 0);
    Bytes extra;
    Put32BE(extra, 0);  // no mask
    Put32BE(extra, 8);  // blending ranges
    for (int k = 0; k < 8; k++) Put8(extra, 0xFF);
    // The name is stored as a length byte and its characters, so it can have at most 255. Sixteen
    // bytes come before it, so padding the whole block to a multiple of four pads the name as
    // well: "layer" ends at 22 and is filled to 24.
    Put8(extra, L.name.size());
    extra.insert(extra.end(), L.name.begin(), L.name.end());
    while ((extra.size()) % 4) Put8(extra, 0);
    Put32BE(info, extra.size());
    info.insert(info.end(), extra.begin(), extra.end());
  }
  // Channel data follows all the records, in the same order of layers and channels, because a
  // reader finds each block only by adding up the lengths.
  for (auto& chans : data)
    for (auto& c : chans) info.insert(info.end(), c.begin(), c.end());
  Bytes section;
  Put32BE(section, info.size());
  section.insert(section.end(), info.begin(), info.end());
  Put32BE(section, 0);  // global mask information
  Put32BE(b, section.size());
  b.insert(b.end(), section.begin(), section.end());
  // Flattened picture (not read): raw, zeros.
  Put16BE(b, 0);
  b.resize(b.size() + static_cast<size_t>(w) * h * 3, 0);
  return b;
}

Bytes PSDFlat(const Picture& p, int channels, bool packBits) {
  Bytes b;
  b.insert(b.end(), {'8', 'B', 'P', 'S'});
  Put16BE(b, 1);
  for (int i = 0; i < 6; i++) Put8(b, 0);
  Put16BE(b, channels);
  Put32BE(b, p.h);
  Put32BE(b, p.w);
  Put16BE(b, 8);
  Put16BE(b, 3);
  Put32BE(b, 0);  // colour-mode data
  Put32BE(b, 0);  // image resources
  Put32BE(b, 0);  // no layer and mask section
  // One compression number covers the whole picture, unlike in layers, where each channel has its
  // own.
  Put16BE(b, packBits ? 1 : 0);
  std::vector<Bytes> rows;
  for (int c = 0; c < channels; c++)
    for (int y = 0; y < p.h; y++) {
      Bytes r;
      for (int x = 0; x < p.w; x++) r.push_back(p.At(x, y)[c]);
      rows.push_back(packBits ? PackBitsRow(r.data(), p.w) : r);
    }
  // The counts of all rows of all channels come first: three channels of four rows give twelve
  // counts, 24 bytes.
  if (packBits)
    for (const Bytes& r : rows) Put16BE(b, r.size());
  for (const Bytes& r : rows) b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes MIP(int w, int h, const uint8_t palette[16][4], const std::vector<uint8_t>& indices, int k1, int k2,
          int bytesPerRow) {
  Bytes b;
  b.insert(b.end(), {'P', 'I', 'M', ' '});
  for (int i = 0; i < 8; i++) Put8(b, 0);
  for (int i = 0; i < 12; i++) Put8(b, 0);
  Put8(b, k1);
  for (int i = 0; i < 19; i++) Put8(b, 0);
  // The same palette block goes after the first header when k1 is 0 or 1 and after the second when
  // k2 is 2. With k1 0 and k2 2 it is written twice, with k1 2 and k2 0 not at all.
  auto Palette = [&]() {
    for (int i = 0; i < 8; i++) Put8(b, 'C');
    Put32LE(b, 64);
    for (int i = 0; i < 16; i++)
      for (int k = 0; k < 4; k++) Put8(b, palette[i][k]);
  };
  if (k1 == 0 || k1 == 1) Palette();
  for (int i = 0; i < 24; i++) Put8(b, 0);
  Put8(b, k2);
  // Two pixels share a byte and an odd last pixel takes one of its own, so a width of 5 needs 3
  // bytes.
  const int rowBytes = (w + 1) / 2;
  if (bytesPerRow == 0) bytesPerRow = rowBytes;
  Put32LE(b, w);
  Put32LE(b, h);
  Put32LE(b, bytesPerRow);
  for (int i = 0; i < 3; i++) Put8(b, 0);
  if (k2 == 2) Palette();
  for (int i = 0; i < 12; i++) Put8(b, 0);
  // Rows follow one another (width + 1) / 2 bytes apart; the block holds
  // bytesPerRow x h bytes in all.
  Bytes px(static_cast<size_t>(rowBytes) * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint8_t v = indices[static_cast<size_t>(y) * w + x] & 0x0F;
      uint8_t& d = px[static_cast<size_t>(y) * rowBytes + x / 2];
      // Even columns fill the high four bits and odd ones the low four: indices 3 and 10 give
      // 0x3A.
      d |= (x & 1) ? v : static_cast<uint8_t>(v << 4);
    }
  // The difference falls at the end of the block, not after each row. Width 5, height 2 and
  // bytesPerRow 4 extend 6 bytes to 8 with two zeros; a smaller bytesPerRow cuts off the last
  // bytes.
  px.resize(static_cast<size_t>(bytesPerRow) * h, 0);
  b.insert(b.end(), px.begin(), px.end());
  return b;
}

namespace {

Bytes Compress(int w, int h, int comps, J_COLOR_SPACE space, const Bytes& samples, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the process on a fatal libjpeg error, so no failure comes back to
  // the caller.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // With a null buffer and size 0 libjpeg allocates the output itself and enlarges it as needed.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = comps;
  cinfo.in_color_space = space;
  // Needs the input colour space set above, and sets a quality of its own, so jpeg_set_quality
  // must come later.
  jpeg_set_defaults(&cinfo);
  if (space == JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, JCS_UNKNOWN);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop and picks the next row of
  // samples.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(cinfo.next_scanline) * w * comps);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // out and outSize are final only after jpeg_finish_compress. The buffer comes from malloc and
  // stays with the caller, so it is copied and then freed.
  Bytes b(out, out + outSize);
  std::free(out);
  return b;
}

}  // namespace

Bytes JPEG(const Picture& p, int components, int quality) {
  Bytes s;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      const uint8_t* q = p.At(x, y);
      // Any count but 1 collects three bytes a pixel, so components must then be 3 to match the
      // row stride in Compress.
      if (components == 1) {
        s.push_back(q[0]);
      } else {
        s.insert(s.end(), {q[0], q[1], q[2]});
      }
    }
  return Compress(p.w, p.h, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, s, quality);
}

Bytes JPEGCMYK(int w, int h, const Bytes& cmyk) {
  // Samples go in as given, so the caller passes them already inverted; quality 100 keeps the
  // coding loss small.
  return Compress(w, h, 4, JCS_CMYK, cmyk, 100);
}

Bytes JPEGUnknownComponents(int w, int h, int components) {
  // Each sample has the middle value 128, which libjpeg's level shift turns into 0, so the picture
  // is flat.
  Bytes s(static_cast<size_t>(w) * h * components, 128);
  return Compress(w, h, components, JCS_UNKNOWN, s, 90);
}

}  // namespace imagefix
