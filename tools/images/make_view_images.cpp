// Writes the images of the track overlays into the folder given
// (data/images), 32-bit uncompressed TGA with alpha:
// - pacenotes/l1.tga .. l5.tga, r1.tga .. r5.tga, start.tga, finish.tga,
//   64 x 64: the pace-note signs, a white board with a dark rim; the turns
//   show a black arrow bending left or right over one to five red bars (the
//   severity), start a green disc, finish a chequered flag;
// - bestline.tga, 64 x 64: the best line's strip, white, opaque across its
//   middle and fading to clear at both sides (s), the same along t, so the
//   strip's vertex colours show through;
// - car_indicator.tga, 64 x 32: the minimap's car arrows pointing up, the
//   normal one (white) in the left half, the highlighted one (yellow) in the
//   right half.
// Deterministic: the same bytes on every run.
//
//   make_view_images <data/images folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Image {
  Image(int w, int h) : width(w), height(h), bgra(size_t(w) * size_t(h) * 4, 0) {}
  int width, height;
  std::vector<uint8_t> bgra;
  // Rows counted from the top.
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }
  void Fill(int x0, int y0, int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) Put(x, y, r, g, b, a);
  }
};

bool Write(const std::string& path, const Image& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;  // true colour, uncompressed
  header[12] = uint8_t(img.width & 0xFF);
  header[13] = uint8_t(img.width >> 8);
  header[14] = uint8_t(img.height & 0xFF);
  header[15] = uint8_t(img.height >> 8);
  header[16] = 32;
  header[17] = 0x20 | 8;  // top-left origin, eight alpha bits
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  ok = ok && std::fwrite(img.bgra.data(), 1, img.bgra.size(), f) == img.bgra.size();
  return std::fclose(f) == 0 && ok;
}

// The sign board: white with a dark two-pixel rim.
Image Board() {
  Image img(64, 64);
  img.Fill(0, 0, 64, 64, 40, 40, 40, 255);
  img.Fill(2, 2, 60, 60, 255, 255, 255, 255);
  return img;
}

// A turn: a vertical stem up from the bottom that bends towards the side,
// ending in an arrow head; `severity` red bars along the bottom.
Image Turn(bool right, int severity) {
  Image img = Board();
  auto px = [right](int x) { return right ? x : 63 - x; };
  // Stem x 20..27 from y 44 up to y 20, then across to x 44.
  for (int y = 18; y < 46; y++)
    for (int x = 20; x < 28; x++) img.Put(px(x), y, 0, 0, 0, 255);
  for (int y = 18; y < 26; y++)
    for (int x = 20; x < 46; x++) img.Put(px(x), y, 0, 0, 0, 255);
  // The head: a triangle pointing across at x 54.
  for (int x = 44; x < 55; x++) {
    const int half = 10 - (x - 44);
    for (int y = 22 - half; y <= 21 + half; y++) img.Put(px(x), y, 0, 0, 0, 255);
  }
  for (int k = 0; k < severity; k++) img.Fill(8 + k * 10, 50, 8, 6, 220, 20, 20, 255);
  return img;
}

Image Start() {
  Image img = Board();
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const double dx = x + 0.5 - 32, dy = y + 0.5 - 32;
      if (dx * dx + dy * dy <= 20.0 * 20.0) img.Put(x, y, 20, 180, 40, 255);
    }
  return img;
}

Image Finish() {
  Image img = Board();
  for (int y = 8; y < 56; y++)
    for (int x = 8; x < 56; x++) {
      const bool dark = ((x - 8) / 8 + (y - 8) / 8) % 2 == 0;
      img.Put(x, y, dark ? 0 : 255, dark ? 0 : 255, dark ? 0 : 255, 255);
    }
  return img;
}

Image BestLine() {
  Image img(64, 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // Opaque over the middle half, falling linearly to 0 at the sides.
      const double d = std::fabs(x + 0.5 - 32) / 32;
      const double a = d < 0.5 ? 1 : (1 - d) * 2;
      img.Put(x, y, 255, 255, 255, uint8_t(std::lround(255 * a)));
    }
  return img;
}

Image CarIndicator() {
  Image img(64, 32);
  for (int half = 0; half < 2; half++) {
    const uint8_t b = half ? 0 : 255;
    for (int y = 2; y < 30; y++) {
      // An arrow pointing up: its width grows from the tip to the tail.
      const int w = (y - 2) * 12 / 28 + 1;
      for (int x = 16 - w; x < 16 + w; x++) img.Put(half * 32 + x, y, 255, 255, b, 255);
    }
  }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_view_images <data/images folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir + "/pacenotes", ec);
  bool ok = true;
  for (int side = 0; side < 2; side++)
    for (int n = 1; n <= 5; n++) {
      const std::string name = std::string(side ? "r" : "l") + std::to_string(n);
      ok = ok && Write(dir + "/pacenotes/" + name + ".tga", Turn(side == 1, n));
    }
  ok = ok && Write(dir + "/pacenotes/start.tga", Start()) && Write(dir + "/pacenotes/finish.tga", Finish()) &&
       Write(dir + "/bestline.tga", BestLine()) && Write(dir + "/car_indicator.tga", CarIndicator());
  if (!ok) {
    std::fprintf(stderr, "make_view_images: can't write into '%s'\n", dir.c_str());
    return 1;
  }
  return 0;
}
