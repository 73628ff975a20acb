// Writes the engine's own images into the folder given (data/images):
// - the loading indicator's three: loading_busy.tga, a ring of eight dots
//   of which one is bright, so that its 45-degree turns show;
//   loading_ready.tga, a green disc; loading_network.tga, a blue bar in the
//   lower right corner, painted over the busy ring while the engine waits
//   for the network;
// - the particle systems' two (data/renderer/particles.ini): smoke.tga, a
//   soft white puff that fades out towards its edge, and spark.tga, a small
//   hot yellow-white point with a short glow;
// - the weather's and the road's: skidmark.tga, a tyre tread (white, its
//   alpha in ribs across the mark, the node colours it); snowflake.tga, a
//   soft white flake for rain and snow particles; rain01.tga, thin falling
//   streaks for the screen-space rain layers;
// - the cars' lights: lightflare.tga, a bright white glow with a soft edge;
// - the race's: race.tga, 512 x 256, whose rows at y 0, 50, ..., 200 (153 x
//   50 each) show the five start-light stages (one to four red lamps, then
//   five green) and whose rectangle x 155, y 0, 281 x 246 holds a chequered
//   finish flag; standings.tga, 512 x 512, the dark translucent panel the
//   standings are written on; flag_carproblem.tga (black with an orange
//   disc), flag_disqualify.tga (black) and flag_wrongdir.tga (a white
//   U-turn arrow on red), 128 x 128 each.
// - the sun's flare elements: flare0.bmp to flare4.bmp, 24-bit BMP (black
//   adds nothing: they are painted additively): a soft glow, a thin ring, a
//   hexagonal iris, a small bright spot and a four-pointed star.
// The others are 64 x 64 pixels, 32-bit uncompressed TGA with alpha.
// Deterministic: the same bytes on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

struct Image {
  explicit Image(int w = kSize, int h = kSize) : width(w), height(h), bgra(size_t(w) * size_t(h) * 4, 0) {}
  int width, height;
  std::vector<uint8_t> bgra;
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }
  // A round blot whose alpha falls from the centre to 0 at the radius as
  // (1 - d / radius)^falloff; rows counted from the top.
  void Blot(double radius, double falloff, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
        const double d = std::sqrt(dx * dx + dy * dy) / radius;
        const double a = d < 1 ? std::pow(1 - d, falloff) : 0;
        Put(x, y, r, g, b, uint8_t(std::lround(255 * a)));
      }
  }
  // A filled disc; rows counted from the top.
  void Disc(double cx, double cy, double radius, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = int(cy - radius) - 1; y <= int(cy + radius) + 1; y++)
      for (int x = int(cx - radius) - 1; x <= int(cx + radius) + 1; x++) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= radius * radius) Put(x, y, r, g, b, 255);
      }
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
  header[12] = img.width & 0xFF;
  header[13] = img.width >> 8;
  header[14] = img.height & 0xFF;
  header[15] = img.height >> 8;
  header[16] = 32;
  header[17] = 0x20 | 8;  // top-left origin, eight alpha bits
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  ok = ok && std::fwrite(img.bgra.data(), 1, img.bgra.size(), f) == img.bgra.size();
  return std::fclose(f) == 0 && ok;
}

// A 24-bit bottom-up BMP of the image's colours scaled by its alpha.
bool WriteBmp(const std::string& path, const Image& img) {
  const uint32_t rowBytes = (uint32_t(img.width) * 3 + 3) & ~3u;
  const uint32_t pixels = rowBytes * uint32_t(img.height);
  std::vector<uint8_t> out(54 + pixels, 0);
  auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, uint32_t(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(img.width));
  put32(22, uint32_t(img.height));
  out[26] = 1;   // planes
  out[28] = 24;  // bits
  put32(34, pixels);
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) {
      const uint8_t* p = &img.bgra[(size_t(img.height - 1 - y) * size_t(img.width) + size_t(x)) * 4];
      uint8_t* q = &out[54 + size_t(y) * rowBytes + size_t(x) * 3];
      for (int c = 0; c < 3; c++) q[c] = uint8_t((p[c] * p[3] + 127) / 255);
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

void Put(Image& img, int x, int y, double edge, double rib) {
  const double a = std::min(1.0, edge) * rib;
  img.Put(x, y, 255, 255, 255, uint8_t(std::lround(255 * a)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_images <folder>\n");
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
  Image smoke;
  smoke.Blot(31, 1.6, 235, 235, 235);
  Image spark;
  spark.Blot(20, 3.0, 255, 230, 150);
  Image flare;
  flare.Blot(31, 1.2, 255, 250, 235);
  Image skid;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      // Ribs along the strip (t runs along y), fading at both edges.
      const double edge = std::min(x + 0.5, kSize - x - 0.5) / 8.0;
      const double rib = 0.75 + 0.25 * std::cos(y * 3.14159265358979 / 4);
      Put(skid, x, y, edge, rib);
    }
  Image flake;
  flake.Blot(30, 2.0, 255, 255, 255);
  Image rain;
  for (int x = 3; x < kSize; x += 11)
    for (int y = 0; y < kSize; y++) {
      const int top = (x * 7) % kSize, len = 20;
      const int d = (y - top + kSize) % kSize;
      if (d < len) rain.Put(x, y, 200, 210, 230, uint8_t(40 + 6 * d));
    }
  // Start lights: row s shows s + 1 red lamps of five, the last row five
  // green ones; unlit lamps are dark grey on a black housing.
  Image race(512, 256);
  for (int s = 0; s < 5; s++) {
    race.Fill(0, 50 * s, 153, 50, 16, 16, 16, 230);
    for (int k = 0; k < 5; k++) {
      const double cx = 16.5 + 30 * k, cy = 50 * s + 25;
      if (s == 4)
        race.Disc(cx, cy, 12, 40, 230, 60);
      else if (k <= s)
        race.Disc(cx, cy, 12, 235, 30, 25);
      else
        race.Disc(cx, cy, 12, 60, 60, 60);
    }
  }
  // Finish flag: 8 x 7 squares over its rectangle, with a thin pole edge.
  for (int y = 0; y < 246; y++)
    for (int x = 0; x < 281; x++) {
      const bool white = ((x * 8 / 281) + (y * 7 / 246)) % 2 == 0;
      const uint8_t v = white ? 245 : 15;
      race.Put(155 + x, y, v, v, v, 255);
    }
  Image standings(512, 512);
  standings.Fill(0, 0, 512, 512, 10, 14, 24, 190);
  standings.Fill(0, 0, 512, 40, 30, 60, 120, 220);
  standings.Fill(0, 508, 512, 4, 30, 60, 120, 220);
  Image carProblem(128, 128), disqualify(128, 128), wrongDir(128, 128);
  carProblem.Fill(0, 0, 128, 128, 10, 10, 10, 255);
  carProblem.Disc(64, 64, 36, 240, 120, 20);
  disqualify.Fill(0, 0, 128, 128, 10, 10, 10, 255);
  disqualify.Fill(0, 0, 128, 6, 240, 240, 240, 255);
  wrongDir.Fill(0, 0, 128, 128, 200, 20, 20, 255);
  // A U-turn: a bar up, half a ring over the top and a head pointing down.
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      const double dx = x + 0.5 - 64, dy = y + 0.5 - 52;
      const double d = std::sqrt(dx * dx + dy * dy);
      const bool ring = dy < 0 && d > 18 && d < 32;
      const bool left = x >= 32 && x < 46 && y >= 52 && y < 104;
      const bool head = y >= 52 && y < 80 && std::abs(x + 0.5 - 89) < (80 - y) * 0.6;
      if (ring || left || head) wrongDir.Put(x, y, 255, 255, 255, 255);
    }
  // The sun's flare elements, each centred, fading to black at its edge.
  Image flares[5];
  flares[0].Blot(31, 2.0, 255, 240, 200);
  flares[3].Blot(10, 1.5, 255, 255, 240);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      const double dx = x + 0.5 - kSize / 2.0, dy = y + 0.5 - kSize / 2.0;
      const double d = std::sqrt(dx * dx + dy * dy);
      // A ring of radius 26, 3 pixels wide.
      const double ring = std::max(0.0, 1 - std::abs(d - 26) / 3);
      flares[1].Put(x, y, 200, 220, 255, uint8_t(std::lround(160 * ring)));
      // A hexagon: the largest of the three projections on its axes.
      double hex = 0;
      for (int k = 0; k < 3; k++) {
        const double a = k * 3.14159265358979 / 3;
        hex = std::max(hex, std::abs(dx * std::cos(a) + dy * std::sin(a)));
      }
      flares[2].Put(x, y, 180, 255, 200, hex < 24 ? uint8_t(std::lround(90 * (1 - hex / 24))) : 0);
      // A star: thin bright lines along both axes.
      const double line = std::max(std::exp(-dx * dx / 2.0), std::exp(-dy * dy / 2.0));
      const double fade = std::max(0.0, 1 - d / 31);
      flares[4].Put(x, y, 255, 255, 255, uint8_t(std::lround(255 * line * fade)));
    }
  bool flaresOk = true;
  for (int i = 0; i < 5; i++)
    flaresOk = flaresOk && WriteBmp(dir + "/flare" + std::to_string(i) + ".bmp", flares[i]);
  const bool ok = flaresOk && Write(dir + "/race.tga", race) && Write(dir + "/standings.tga", standings) &&
                  Write(dir + "/flag_carproblem.tga", carProblem) &&
                  Write(dir + "/flag_disqualify.tga", disqualify) &&
                  Write(dir + "/flag_wrongdir.tga", wrongDir) && Write(dir + "/skidmark.tga", skid) &&
                  Write(dir + "/snowflake.tga", flake) && Write(dir + "/rain01.tga", rain) &&
                  Write(dir + "/loading_busy.tga", busy) && Write(dir + "/loading_ready.tga", ready) &&
                  Write(dir + "/loading_network.tga", network) && Write(dir + "/smoke.tga", smoke) &&
                  Write(dir + "/spark.tga", spark) && Write(dir + "/lightflare.tga", flare);
  if (!ok) std::fprintf(stderr, "make_images: can't write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
