// Writes the full-screen pictures of the sample installation into the
// folder given (data/images):
// - loading.jpg, 640 x 480, the loading screen (JPEG, as the engine looks
//   for it): a dark blue sky above a grey road band that narrows towards a
//   horizon in the middle, with a white centre stripe; the message is
//   written over its upper third;
// - splash.tga, 256 x 128, 32-bit uncompressed TGA: an opaque orange panel
//   with a white frame four pixels wide and a dark chequered flag in its
//   middle, the splash a host shows over the start of a session.
// Deterministic: the same bytes on every run with the same JPEG library.
#include <tessel/qbitmap.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Rows counted from the top of the picture (the bitmap keeps them bottom
// first).
void Put(QBitMap& bm, int x, int yTop, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  const int y = bm.GetHeight() - 1 - yTop;
  uint8_t* p = bm.GetBuffer() + (size_t(y) * size_t(bm.GetWidth()) + size_t(x)) * 4;
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

bool MakeLoading(const std::string& path) {
  constexpr int w = 640, h = 480;
  QBitMap bm(32, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      if (y < h / 2) {
        // Sky: from deep blue at the top to a paler blue at the horizon.
        const double t = double(y) / (h / 2);
        Put(bm, x, y, uint8_t(10 + 40 * t), uint8_t(20 + 60 * t), uint8_t(80 + 100 * t));
        continue;
      }
      // Road: its half width grows from 20 px at the horizon to 300 px at
      // the bottom; grass beside it.
      const double d = double(y - h / 2) / (h / 2);
      const double half = 20 + 280 * d, dx = std::fabs(x + 0.5 - w / 2.0);
      if (dx < half * 0.03 && (y / 12) % 2 == 0) {
        Put(bm, x, y, 240, 240, 240);
      } else if (dx < half) {
        Put(bm, x, y, 90, 90, 95);
      } else {
        Put(bm, x, y, 30, uint8_t(90 + 40 * d), 30);
      }
    }
  return bm.WriteJPG(path.c_str(), 90);
}

bool MakeSplash(const std::string& path) {
  constexpr int w = 256, h = 128, frame = 4;
  QBitMap bm(32, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const bool edge = x < frame || y < frame || x >= w - frame || y >= h - frame;
      const bool flag = x >= 96 && x < 160 && y >= 32 && y < 96;
      if (edge) {
        Put(bm, x, y, 255, 255, 255);
      } else if (flag) {
        const bool dark = ((x - 96) / 16 + (y - 32) / 16) % 2 == 0;
        Put(bm, x, y, dark ? 20 : 235, dark ? 20 : 235, dark ? 20 : 235);
      } else {
        Put(bm, x, y, 255, 140, 0);
      }
    }
  return bm.WriteTGA(path.c_str(), QBitMap::FORMAT_TGA32);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_screen_images <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!MakeLoading(dir + "/loading.jpg") || !MakeSplash(dir + "/splash.tga")) {
    std::fprintf(stderr, "make_screen_images: can't write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
