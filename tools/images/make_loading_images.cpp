// Writes the loading indicator's three images into the folder given
// (data/images): loading_busy.tga, a ring of eight dots of which one is
// bright, so that its 45-degree turns show; loading_ready.tga, a green
// disc; loading_network.tga, a blue bar in the lower right corner, painted
// over the busy ring while the engine waits for the network. 64 x 64
// pixels, 32-bit uncompressed TGA with alpha. Deterministic: the same bytes
// on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

struct Image {
  std::vector<uint8_t> bgra = std::vector<uint8_t>(size_t(kSize) * kSize * 4, 0);
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &bgra[(size_t(y) * kSize + size_t(x)) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }
  // A filled disc; rows counted from the top.
  void Disc(double cx, double cy, double radius, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= radius * radius) Put(x, y, r, g, b, 255);
      }
  }
};

bool Write(const std::string& path, const Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;  // true colour, uncompressed
  header[12] = kSize & 0xFF;
  header[13] = kSize >> 8;
  header[14] = kSize & 0xFF;
  header[15] = kSize >> 8;
  header[16] = 32;
  header[17] = 0x20 | 8;  // top-left origin, eight alpha bits
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  ok = ok && std::fwrite(img.bgra.data(), 1, img.bgra.size(), f) == img.bgra.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_loading_images <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  Image busy;
  for (int i = 0; i < 8; i++) {
    const double a = i * 3.14159265358979 / 4;
    const double cx = 32 + 22 * std::sin(a), cy = 32 - 22 * std::cos(a);
    const uint8_t level = i == 0 ? 255 : uint8_t(90 + 15 * i);
    busy.Disc(cx, cy, i == 0 ? 7 : 5, level, level, level);
  }
  Image ready;
  ready.Disc(32, 32, 26, 40, 200, 60);
  Image network;
  for (int y = 48; y < 60; y++)
    for (int x = 36; x < 60; x++) network.Put(x, y, 40, 110, 230, 255);
  const bool ok = Write(dir + "/loading_busy.tga", busy) && Write(dir + "/loading_ready.tga", ready) &&
                  Write(dir + "/loading_network.tga", network);
  if (!ok) std::fprintf(stderr, "make_loading_images: can't write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
