// Builders of small picture files for the image tests (and the fuzz seeds):
// each returns the bytes of a file of one format holding a given picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagefix {

using Bytes = std::vector<uint8_t>;

// A picture as the eye sees it: rows top first, 4 bytes R, G, B, A a pixel.
struct Picture {
  int w = 0, h = 0;
  Bytes rgba;
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

// A w x h picture of distinct colours (and alphas) that shows any shear,
// flip or channel swap.
Picture Pattern(int w, int h, bool opaque = false);
// A picture with long runs of equal pixels (for run-length coders).
Picture Bands(int w, int h);

// The picture as a QBitMap buffer expects it: rows bottom first.
Bytes BottomUp(const Picture& p);

// TGA of type 2 (depth 24/32), 3 (depth 8, grey from R) or 10 (depth 24/32).
// topLeft sets descriptor bit 0x20 and stores the top row first.
// crossRows lets run-length packets run on into the next row.
Bytes TGA(const Picture& p, int type, int depth, bool topLeft = false, bool crossRows = false);

// SGI RGB: bigEndian header and tables (the SGI standard) or the machine's
// little-endian order; rle for run-length rows; zsize channels (1..4).
Bytes SGI(const Picture& p, bool bigEndian, bool rle, int zsize = 4);

// BMP, 24 bits (B, G, R) or 8 bits (R as the palette index); topDown stores
// a negative height and the top row first. The 8-bit palette maps index i to
// (i, i / 2, 255 - i), or to the grey level i with greyPalette.
Bytes BMP(const Picture& p, int bits, bool topDown = false, bool greyPalette = false);

// PSD layer: its rectangle in the picture, channel ids and one byte block
// per channel (right-left) x (bottom-top) bytes, top row first.
struct PsdLayer {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<int16_t> ids;
  std::vector<Bytes> planes;
  bool hidden = false;
  bool packBits = false;
  // PackBits rows end in a no-op byte (128), counted in the row's byte
  // count, as some writers pad them.
  bool padRows = false;
  // When >= 0: the compression number written for the first channel, whose
  // bytes stay raw (for compressions the reader does not decode).
  int firstCompression = -1;
  std::string name = "layer";
};
// A layer covering the whole picture with channels -1, 0, 1, 2 from p.
PsdLayer PsdLayerFrom(const Picture& p, bool packBits);
Bytes PSD(int w, int h, const std::vector<PsdLayer>& layers, int mode = 3, int depth = 8);
// A PSD without layer records (an empty layer and mask section) whose
// flattened picture holds p: channels 3 (R, G, B) or 4 (and A).
Bytes PSDFlat(const Picture& p, int channels, bool packBits);
// PackBits coding of one row.
Bytes PackBitsRow(const uint8_t* row, int n);

// MIP ("PIM "): 16-colour palette (B, G, R, A entries), 4-bit indices of the
// picture's rows top first; bytesPerRow 0 means (w + 1) / 2.
Bytes MIP(int w, int h, const uint8_t palette[16][4], const std::vector<uint8_t>& indices, int k1 = 0,
          int k2 = 0, int bytesPerRow = 0);

// JPEG through libjpeg in memory: components 1 (grey from R) or 3.
Bytes JPEG(const Picture& p, int components, int quality = 95);
// A CMYK JPEG as Adobe writes it: 4 bytes a pixel, rows top first, stored
// inverted (255 = no ink).
Bytes JPEGCMYK(int w, int h, const Bytes& cmyk);
// A JPEG whose colour space is unknown, with the given component count
// (libjpeg passes such components through unconverted).
Bytes JPEGUnknownComponents(int w, int h, int components);

}  // namespace imagefix
