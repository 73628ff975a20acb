// Writes the seed pictures of the image reader fuzz targets into
// fuzz/corpus/qimage_<kind>/ with the test fixture builders. Not part of the
// build; run by hand after a change to a reader's format handling:
//
//   g++ -std=c++20 -Ilibs/tessel/toolkit/tests -Ilibs/tessel/core/base/include \
//       -Ilibs/tessel/core/system/include -Ilibs/tessel/core/files/include \
//       -Itestkit/include fuzz/corpus/make_qimage_seeds.cpp \
//       libs/tessel/toolkit/tests/support/imagefixtures.cpp -ljpeg -o /tmp/make_qimage_seeds
//   /tmp/make_qimage_seeds fuzz/corpus
//
// The "_cut" seeds (the first two thirds of a good file) were made from the
// written ones with a one-line truncation.
#include <testkit/files.h>
#include <filesystem>
#include <string>
#include "support/imagefixtures.h"
using namespace imagefix;
int main(int, char** argv) {
  std::string root = argv[1];
  auto W = [&](const std::string& t, const std::string& n, const Bytes& b) {
    std::filesystem::create_directories(root + "/" + t);
    testkit::WriteFile(root + "/" + t + "/" + n, b);
  };
  Picture p = Pattern(7, 5), bands = Bands(24, 6);
  W("qimage_tga", "raw32.tga", TGA(p, 2, 32));
  W("qimage_tga", "raw24_top.tga", TGA(p, 2, 24, true));
  W("qimage_tga", "grey8.tga", TGA(p, 3, 8));
  W("qimage_tga", "rle32.tga", TGA(bands, 10, 32));
  W("qimage_tga", "rle24_cross.tga", TGA(bands, 10, 24, true, true));
  W("qimage_jpeg", "rgb.jpg", JPEG(Pattern(16, 9, true), 3, 80));
  W("qimage_jpeg", "grey.jpg", JPEG(Pattern(9, 8, true), 1, 80));
  W("qimage_jpeg", "two_comp.jpg", JPEGUnknownComponents(8, 8, 2));
  W("qimage_bmp", "rgb24.bmp", BMP(Pattern(5, 4, true), 24));
  W("qimage_bmp", "grey8.bmp", BMP(Pattern(6, 3, true), 8));
  W("qimage_bmp", "topdown.bmp", BMP(Pattern(3, 3, true), 24, true));
  W("qimage_sgi", "be_raw.rgb", SGI(p, true, false, 4));
  W("qimage_sgi", "be_rle.rgb", SGI(bands, true, true, 4));
  W("qimage_sgi", "le_raw3.rgb", SGI(p, false, false, 3));
  W("qimage_sgi", "le_rle.rgb", SGI(bands, false, true, 4));
  PsdLayer a = PsdLayerFrom(Pattern(6, 4, true), true), b = PsdLayerFrom(Bands(3, 2), false);
  b.top = 1;
  b.left = 2;
  b.bottom = 3;
  b.right = 5;
  PsdLayer h = PsdLayerFrom(Pattern(6, 4), false);
  h.hidden = true;
  W("qimage_psd", "packbits.psd", PSD(6, 4, {a}));
  W("qimage_psd", "layers.psd", PSD(6, 4, {h, a, b}));
  W("qimage_psd", "flat_packbits.psd", PSDFlat(Pattern(6, 5), 4, true));
  W("qimage_psd", "flat_raw.psd", PSDFlat(Pattern(5, 3), 3, false));
  uint8_t pal[16][4];
  for (int i = 0; i < 16; i++) {
    pal[i][0] = i * 16;
    pal[i][1] = 255 - i * 16;
    pal[i][2] = i * 8;
    pal[i][3] = 255;
  }
  std::vector<uint8_t> idx(7 * 4);
  for (size_t i = 0; i < idx.size(); i++) idx[i] = i % 16;
  W("qimage_mip", "k0.mip", MIP(7, 4, pal, idx, 0, 0));
  W("qimage_mip", "k2.mip", MIP(7, 4, pal, idx, 3, 2));
  W("qimage_mip", "wide_rows.mip", MIP(7, 4, pal, idx, 1, 1, 6));
}
