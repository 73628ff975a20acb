// Writes the sample HUD's images into the folder given (data/images), for
// the sample car's views.ini and data/gui/globalviews.ini:
// - hud_dial.tga (128 x 128): an opaque dark round dial with a light rim
//   and eleven tick marks over 240 degrees (the needle's 120 .. -120);
// - hud_needle.tga (16 x 128): a red needle from the image's centre up,
//   transparent below, so that it turns about the quad's centre;
// - hud_digits.tga (256 x 32): fourteen 16-pixel cells "0" to "9", ".",
//   ":", "+", "-" in white seven-segment strokes on transparency (the
//   width a power of two: the last 32 columns are empty);
// - hud_gears.tga (512 x 32): the gearbox's names of its gears in ten
//   32-pixel cells, one per gear index: "N", "R", "1st" to "8th", in the
//   same strokes (a digital element showing the gear index picks its cell);
// - hud_abs.tga (64 x 16): two 32-pixel cells, nothing for 0 and "ABS" in
//   the small strokes for 1 (a digital element showing a flag);
// - hud_bar.tga (128 x 16): a green bar for sliding gauges.
// 32-bit uncompressed TGA with alpha, top row first. Deterministic: the
// same bytes on every run.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Image {
  Image(int w, int h) : width(w), height(h), bgra(size_t(w) * size_t(h) * 4, 0) {}
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }
  void Rect(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) Put(x, y, r, g, b, 255);
  }
  int width, height;
  std::vector<uint8_t> bgra;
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

Image Dial() {
  Image img(128, 128);
  const double pi = 3.14159265358979;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      const double dx = x + 0.5 - 64, dy = y + 0.5 - 64, d = std::sqrt(dx * dx + dy * dy);
      if (d > 63) continue;
      if (d > 58)
        img.Put(x, y, 220, 220, 220, 255);
      else
        img.Put(x, y, 20, 24, 30, 255);
    }
  // Ticks from 120 degrees left of the top to 120 degrees right.
  for (int i = 0; i <= 10; i++) {
    const double a = (-120.0 + 24.0 * i) * pi / 180.0;
    for (double r = 44; r < 56; r += 0.25)
      for (int w = -1; w <= 1; w++) {
        const double px = 64 + r * std::sin(a) + w * std::cos(a), py = 64 - r * std::cos(a) + w * std::sin(a);
        img.Put(int(px), int(py), 240, 240, 240, 255);
      }
  }
  return img;
}

Image Needle() {
  Image img(16, 128);
  img.Rect(6, 8, 10, 64, 230, 30, 20);
  return img;
}

// Seven segments of a 16 x 32 cell whose left edge is x: a top, b upper
// right, c lower right, d bottom, e lower left, f upper left, g middle.
void SegmentsAt(Image& img, int x, const char* on) {
  for (const char* s = on; *s; s++) switch (*s) {
      case 'a':
        img.Rect(x + 3, 2, x + 13, 5, 255, 255, 255);
        break;
      case 'b':
        img.Rect(x + 11, 3, x + 14, 16, 255, 255, 255);
        break;
      case 'c':
        img.Rect(x + 11, 16, x + 14, 29, 255, 255, 255);
        break;
      case 'd':
        img.Rect(x + 3, 27, x + 13, 30, 255, 255, 255);
        break;
      case 'e':
        img.Rect(x + 2, 16, x + 5, 29, 255, 255, 255);
        break;
      case 'f':
        img.Rect(x + 2, 3, x + 5, 16, 255, 255, 255);
        break;
      case 'g':
        img.Rect(x + 3, 14, x + 13, 17, 255, 255, 255);
        break;
      default:
        break;
    }
}

void Segments(Image& img, int cell, const char* on) {
  SegmentsAt(img, cell * 16, on);
}

// The same segments at half size (7 x 14) with their top left at x, y: the
// small letters of "st", "nd", "rd" and "th".
void SmallSegments(Image& img, int x, int y, const char* on) {
  for (const char* s = on; *s; s++) switch (*s) {
      case 'a':
        img.Rect(x + 1, y, x + 6, y + 2, 255, 255, 255);
        break;
      case 'b':
        img.Rect(x + 5, y + 1, x + 7, y + 7, 255, 255, 255);
        break;
      case 'c':
        img.Rect(x + 5, y + 7, x + 7, y + 13, 255, 255, 255);
        break;
      case 'd':
        img.Rect(x + 1, y + 12, x + 6, y + 14, 255, 255, 255);
        break;
      case 'e':
        img.Rect(x, y + 7, x + 2, y + 13, 255, 255, 255);
        break;
      case 'f':
        img.Rect(x, y + 1, x + 2, y + 7, 255, 255, 255);
        break;
      case 'g':
        img.Rect(x + 1, y + 6, x + 6, y + 8, 255, 255, 255);
        break;
      default:
        break;
    }
}

// A stroke three pixels wide from (x0, y0) to (x1, y1).
void Stroke(Image& img, int x0, int y0, int x1, int y1) {
  const int steps = 4 * (std::abs(x1 - x0) + std::abs(y1 - y0)) + 1;
  for (int i = 0; i <= steps; i++) {
    const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    img.Rect(x - 1, y - 1, x + 2, y + 2, 255, 255, 255);
  }
}

Image Digits() {
  Image img(256, 32);
  const char* digits[10] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                            "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
  for (int i = 0; i < 10; i++) Segments(img, i, digits[i]);
  img.Rect(10 * 16 + 6, 26, 10 * 16 + 10, 30, 255, 255, 255);  // "."
  img.Rect(11 * 16 + 6, 8, 11 * 16 + 10, 12, 255, 255, 255);   // ":"
  img.Rect(11 * 16 + 6, 20, 11 * 16 + 10, 24, 255, 255, 255);
  Segments(img, 12, "g");  // "+"
  img.Rect(12 * 16 + 6, 9, 12 * 16 + 10, 23, 255, 255, 255);
  Segments(img, 13, "g");  // "-"
  return img;
}

// Gear index 0 "N" and 1 "R" centred in their cells; index 2 to 9 the
// forward gear's digit with its ordinal's two small letters beside it.
Image Gears() {
  Image img(512, 32);
  SegmentsAt(img, 8, "bcef");  // "N"
  Stroke(img, 11, 4, 21, 28);
  SegmentsAt(img, 32 + 8, "abefg");  // "R"
  Stroke(img, 32 + 8 + 8, 16, 32 + 8 + 13, 28);
  const char* digits[8] = {"bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg"};
  // s, t; n, d; r, d; t, h.
  const char* const suffix[4][2] = {{"afgcd", "fged"}, {"ceg", "bcdeg"}, {"eg", "bcdeg"}, {"fged", "fecg"}};
  for (int n = 1; n <= 8; n++) {
    const int x = (n + 1) * 32;
    SegmentsAt(img, x, digits[n - 1]);
    const int k = n < 4 ? n - 1 : 3;
    SmallSegments(img, x + 16, 16, suffix[k][0]);
    SmallSegments(img, x + 24, 16, suffix[k][1]);
  }
  return img;
}

// Cell 0 empty, cell 1 "ABS": an indicator that shows only while it is on.
Image Abs() {
  Image img(64, 16);
  SmallSegments(img, 32 + 2, 1, "abcefg");  // "A"
  SmallSegments(img, 32 + 12, 1, "cdefg");  // "b"
  SmallSegments(img, 32 + 22, 1, "afgcd");  // "S"
  return img;
}

Image Bar() {
  Image img(128, 16);
  img.Rect(0, 2, 128, 14, 40, 200, 70);
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hud_images <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = Write(dir + "/hud_dial.tga", Dial()) && Write(dir + "/hud_needle.tga", Needle()) &&
                  Write(dir + "/hud_digits.tga", Digits()) && Write(dir + "/hud_gears.tga", Gears()) &&
                  Write(dir + "/hud_abs.tga", Abs()) && Write(dir + "/hud_bar.tga", Bar());
  if (!ok) std::fprintf(stderr, "make_hud_images: can't write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
