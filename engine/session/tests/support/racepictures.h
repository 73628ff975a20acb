// Checks of a race picture for what a viewer would see, by reading its
// pixels with a small tolerance. A picture is read back from the frame just
// painted (ReadBack) or made from a saved picture's pixels (FromPixels: a
// PNG or TGA loaded by the caller), so the same checks serve the tests that
// paint through the manager's frame and the race host's saved pictures.
// Picture coordinates: x from the left, y from the bottom (as OpenGL reads).
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace racepictures {

struct Rgb {
  int r = 0, g = 0, b = 0;
  int Luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
  bool Near(const Rgb& o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
};

// Inclusive bounds; empty when x1 < x0.
struct Box {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool Empty() const { return x1 < x0 || y1 < y0; }
  int Width() const { return Empty() ? 0 : x1 - x0 + 1; }
  int Height() const { return Empty() ? 0 : y1 - y0 + 1; }
  void Take(int x, int y) {
    if (Empty()) {
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // rows bottom first
  // Black outside the picture (an empty one too), so a missing capture
  // fails the test's checks instead of reading past the pixels.
  Rgb At(int x, int y) const {
    if (!Inside(x, y)) return Rgb{};
    const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return Rgb{p[0], p[1], p[2]};
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// The back buffer's w x h pixels (the frame just painted).
inline bool ReadBack(int w, int h, Picture* out) {
  out->w = w;
  out->h = h;
  out->rgba.assign(size_t(w) * size_t(h) * 4, 0);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out->rgba.data());
  return glGetError() == GL_NO_ERROR;
}

// A saved picture's pixels: bytes per pixel 3 or 4 (RGB order), rows top
// first unless bottomFirst.
inline Picture FromPixels(int w, int h, const uint8_t* bytes, int bytesPerPixel, bool bottomFirst) {
  Picture p;
  p.w = w;
  p.h = h;
  p.rgba.assign(size_t(w) * size_t(h) * 4, 255);
  for (int y = 0; y < h; y++) {
    const int row = bottomFirst ? y : h - 1 - y;
    for (int x = 0; x < w; x++) {
      const uint8_t* s = bytes + (size_t(row) * size_t(w) + size_t(x)) * size_t(bytesPerPixel);
      uint8_t* d = &p.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return p;
}

// The mean brightness (0..255) of a rectangle [x0, x1) x [y0, y1).
inline float MeanLuma(const Picture& p, int x0, int y0, int x1, int y1) {
  double sum = 0;
  long n = 0;
  for (int y = std::max(0, y0); y < std::min(p.h, y1); y++)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); x++) {
      sum += p.At(x, y).Luma();
      n++;
    }
  return n ? float(sum / double(n)) : 0.0f;
}

// Not black (some pixel brighter than 16) and not one colour (at least two
// colours further apart than the tolerance, a tenth of the picture's pixels
// away from the most common one).
inline bool NotBlackNorOneColour(const Picture& p, int tolerance = 8) {
  if (p.w <= 0 || p.h <= 0) return false;
  bool lit = false;
  const Rgb first = p.At(p.w / 2, p.h / 2);
  long differing = 0, n = 0;
  for (int y = 0; y < p.h; y += 2)
    for (int x = 0; x < p.w; x += 2) {
      const Rgb c = p.At(x, y);
      if (c.r > 16 || c.g > 16 || c.b > 16) lit = true;
      if (!c.Near(first, tolerance)) differing++;
      n++;
    }
  return lit && differing * 10 >= n / 10 && differing < n;
}

// The box of the pixels in a rectangle that differ from the given colour
// by more than the tolerance.
inline Box DrawnBox(const Picture& p, int x0, int y0, int x1, int y1, const Rgb& background, int tolerance) {
  Box b;
  for (int y = std::max(0, y0); y < std::min(p.h, y1); y++)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); x++)
      if (!p.At(x, y).Near(background, tolerance)) b.Take(x, y);
  return b;
}

// The share (0..1) of a rectangle's pixels that differ between two pictures
// of the same size by more than the tolerance.
inline float ChangedShare(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, int tolerance) {
  long changed = 0, n = 0;
  for (int y = std::max(0, y0); y < std::min(a.h, y1); y++)
    for (int x = std::max(0, x0); x < std::min(a.w, x1); x++) {
      if (!a.At(x, y).Near(b.At(x, y), tolerance)) changed++;
      n++;
    }
  return n ? float(changed) / float(n) : 0.0f;
}

// Whether brightness rises over the frames (each at least the one before,
// less the tolerance) from nearly black to clearly lit.
// The share of pixels between radius r0 and r1 about (cx, cy) that differ
// between two pictures by more than the tolerance (a dial's face, say).
inline float ChangedInRing(const Picture& a, const Picture& b, int cx, int cy, int r0, int r1,
                           int tolerance) {
  long changed = 0, n = 0;
  for (int y = cy - r1; y <= cy + r1; y++)
    for (int x = cx - r1; x <= cx + r1; x++) {
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 < r0 * r0 || d2 > r1 * r1 || !a.Inside(x, y)) continue;
      changed += !a.At(x, y).Near(b.At(x, y), tolerance);
      n++;
    }
  return n ? float(changed) / float(n) : 0.0f;
}

// The race's output folders (race-* in the working folder) copied for a
// look into the folder VT_KEEP_PICTURES names (when set), each as
// <name>-<folder>.
inline void KeepRaceFolders(const std::string& name) {
  namespace fs = std::filesystem;
  const char* keep = std::getenv("VT_KEEP_PICTURES");
  if (!keep) return;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(".", ec))
    if (e.is_directory() && e.path().filename().string().rfind("race-", 0) == 0)
      fs::copy(e.path(), fs::path(keep) / (name + "-" + e.path().filename().string()),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
}

inline bool FadesInFromBlack(const std::vector<float>& lumas, float tolerance = 2) {
  if (lumas.size() < 2 || lumas.front() > 12 || lumas.back() < lumas.front() + 20) return false;
  for (size_t i = 1; i < lumas.size(); i++)
    if (lumas[i] + tolerance < lumas[i - 1]) return false;
  return true;
}

// Writes the picture as an uncompressed 24-bit TGA (rows bottom first, as
// the format keeps them); false when the file cannot be written.
inline bool SaveTga(const Picture& p, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint8_t header[18] = {};
  header[2] = 2;
  header[12] = uint8_t(p.w & 0xFF);
  header[13] = uint8_t(p.w >> 8);
  header[14] = uint8_t(p.h & 0xFF);
  header[15] = uint8_t(p.h >> 8);
  header[16] = 24;
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  std::vector<uint8_t> row(size_t(p.w) * 3);
  for (int y = 0; y < p.h && ok; y++) {
    for (int x = 0; x < p.w; x++) {
      const Rgb c = p.At(x, y);
      row[size_t(x) * 3] = uint8_t(c.b);
      row[size_t(x) * 3 + 1] = uint8_t(c.g);
      row[size_t(x) * 3 + 2] = uint8_t(c.r);
    }
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

// A line for a failure message: size and a few sample pixels.
inline std::string Describe(const Picture& p) {
  std::string s = std::to_string(p.w) + "x" + std::to_string(p.h);
  for (int k = 1; k <= 3 && p.w > 0; k++) {
    const Rgb c = p.At(p.w * k / 4, p.h * k / 4);
    char t[48];
    std::snprintf(t, sizeof(t), " (%d,%d,%d)", c.r, c.g, c.b);
    s += t;
  }
  return s;
}

}  // namespace racepictures
