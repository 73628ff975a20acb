// Writes the sample car's models and sounds into its folder
// (data/cars/sample), which its car.ini names:
// - body.dof, the body: a lower hull 4.0 x 1.7 m from 0.25 to 0.85 m above
//   the ground with a cabin on top (to 1.3 m), in car coordinates (x left,
//   y up, z forward, origin on the ground under the centre of gravity);
// - collide.dof, the shape the body collides as (body.model_collide): a
//   lower body 4.0 x 1.7 m from 0.3 to 0.7 m above the ground (the box the
//   car file's size gives about the centre of gravity, which is what
//   touches another car's side) with a roof 1.4 m wide at 1.3 m over its
//   whole length, the sides sloping in from the lower body's top edges and
//   both ends vertical from 0.3 m to the roof: a car on its roof or side
//   rests on the ground with the whole body above it, and a car that runs
//   into its back or front meets a wall, not a slope it could ride up;
// - wheel.dof, one wheel: a 16-sided cylinder of the tyres' radius
//   (0.3135 m) and width (0.205 m) about the x axis, centred on the hub;
// - body.tga and wheel.tga, the models' textures (each model's material
//   names its own): the paint, a red with a lighter stripe, and the tyre's
//   dark grey (the renderer draws textured materials only); both materials
//   reflect the ambient light nearly as much as the sun's (0.6 against 0.8),
//   so that the shaded side keeps its colour;
// - shadow.tga, the car's simple shadow under it (car.shadow.texture): a
//   black image whose opacity falls from the middle to nothing at the edges
//   (a rounded rectangle blurred at its rim), 32-bit with alpha;
// - engine_on.wav and engine_off.wav, the engine's loops under load and on
//   the overrun: a 100 Hz firing note (a four-cylinder at 3,000 rpm) with
//   its harmonics, the overrun one softer and rougher; their natural
//   frequency in car.ini (3,000) makes the pitch follow the engine speed;
// - skid.wav, a tyre's squeal (a wavering 900 Hz tone over noise), and
//   wind.wav, the air's rush (low-passed noise), both seamless loops.
// 22,050 Hz, 16-bit mono PCM. Deterministic: the same bytes on every run
// (the noise comes from a fixed linear congruential sequence).
//
//   make_sample_car <car folder>
#include <marl/dbitmaptexture.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;
constexpr float kWheelRadius = 0.3135f;
constexpr float kWheelWidth = 0.205f;
constexpr int kWheelSides = 16;

using Mesh = std::vector<DVector3>;

void Quad(Mesh* g, const DVector3& a, const DVector3& b, const DVector3& c, const DVector3& d) {
  for (const DVector3* p : {&a, &b, &c, &a, &c, &d}) g->push_back(*p);
}

// An axis-aligned box, faces wound counter-clockwise seen from outside.
void Box(Mesh* g, const DVector3& lo, const DVector3& hi) {
  const DVector3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                         {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  Quad(g, p[0], p[3], p[2], p[1]);  // back (-z)
  Quad(g, p[4], p[5], p[6], p[7]);  // front (+z)
  Quad(g, p[0], p[4], p[7], p[3]);  // -x
  Quad(g, p[1], p[2], p[6], p[5]);  // +x
  Quad(g, p[3], p[7], p[6], p[2]);  // top
  Quad(g, p[0], p[1], p[5], p[4]);  // bottom
}

// One geob of one triangle burst with flat normals, texture coordinates
// planar in x and z, one material named after the model whose texture is
// <texture>.tga (the model's name when null).
bool WriteModel(const Mesh& mesh, const char* name, const std::string& path, const char* texture = nullptr) {
  const int n = static_cast<int>(mesh.size());
  if (n == 0 || n > 65535) return false;
  DGeode m(name);
  m.material[0] = new DMaterial();
  m.material[0]->name = name;
  // Faces turned away from the sun are lit by the scene's ambient light
  // alone: an ambient reflectance near the diffuse one keeps them the
  // paint's colour, darker, instead of almost black (0.2 by default).
  m.material[0]->SetAmbient(0.6f, 0.6f, 0.6f, 1);
  m.materials = 1;
  // The material names its texture beside the model (name + ".tga"); the
  // texture object only carries the name into the file.
  auto* image = new DBitMapTexture();
  image->SetName((std::string(texture ? texture : name) + ".tga").c_str());
  image->Attach();
  m.material[0]->SetTexture(0, image);
  m.material[0]->SetTextureCount(1);
  DGeob* g = m.AddGeob();
  g->vertex = static_cast<float*>(qcalloc(size_t(n) * 12));
  g->normal = static_cast<float*>(qcalloc(size_t(n) * 12));
  g->tvertex = static_cast<float*>(qcalloc(size_t(n) * 8));
  g->index = static_cast<uint16_t*>(qcalloc(size_t(n) * 2));
  for (int t = 0; t < n; t += 3) {
    const DVector3 &a = mesh[size_t(t)], &b = mesh[size_t(t) + 1], &c = mesh[size_t(t) + 2];
    const DVector3 u = b - a, v = c - a;
    DVector3 nrm(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
    if (len > 0) nrm = nrm * (1.0f / len);
    for (int k = 0; k < 3; k++) {
      const DVector3& p = mesh[size_t(t + k)];
      const int i = t + k;
      g->vertex[i * 3] = p.x;
      g->vertex[i * 3 + 1] = p.y;
      g->vertex[i * 3 + 2] = p.z;
      g->normal[i * 3] = nrm.x;
      g->normal[i * 3 + 1] = nrm.y;
      g->normal[i * 3 + 2] = nrm.z;
      g->tvertex[i * 2] = p.x;
      g->tvertex[i * 2 + 1] = p.z;
      g->index[i] = static_cast<uint16_t>(i);
    }
  }
  g->vertices = g->indices = n;
  g->bursts = 1;
  g->burstStart[0] = 0;
  g->burstCount[0] = n * 3;
  g->burstMtlID[0] = 0;
  g->burstVperP[0] = 3;
  g->materialRef = 0;
  g->ComputeBounds();
  bool ok;
  {
    QFile f(path.c_str(), QFile::WRITE);
    ok = f.IsOpen() && m.ExportDOF(&f);
  }
  if (!ok) std::fprintf(stderr, "make_sample_car: can't write %s\n", path.c_str());
  return ok;
}

Mesh Body() {
  Mesh g;
  Box(&g, DVector3(-0.85f, 0.25f, -2.0f), DVector3(0.85f, 0.85f, 2.0f));
  Box(&g, DVector3(-0.7f, 0.85f, -1.2f), DVector3(0.7f, 1.3f, 0.6f));
  return g;
}

// The collision hull's faces (a closed convex solid): one cross-section
// run the car's whole length, so that both ends are vertical walls from
// the lower body's bottom to the roof. Seen from the front, the lower
// body's sides are vertical (x 0.85 m, 0.3 to 0.7 m up) and slope in from
// its top edges to the roof's (x 0.7 m at 1.3 m); the bonnet's and boot's
// edges lie in that slope (x 0.8125 m at 0.85 m).
Mesh Collide() {
  Mesh g;
  constexpr float kEnd = 2.0f;
  // The cross-section (x, y), counter-clockwise seen from in front of the
  // car, where its left (+x) is on the viewer's right.
  const float section[6][2] = {{0.85f, 0.3f}, {0.85f, 0.7f},  {0.7f, 1.3f},
                               {-0.7f, 1.3f}, {-0.85f, 0.7f}, {-0.85f, 0.3f}};
  for (int i = 0; i < 6; i++) {
    const float* a = section[i];
    const float* b = section[(i + 1) % 6];
    // The side between two corners, seen from outside.
    Quad(&g, DVector3(a[0], a[1], -kEnd), DVector3(b[0], b[1], -kEnd), DVector3(b[0], b[1], kEnd),
         DVector3(a[0], a[1], kEnd));
  }
  // The two ends as fans about their first corner.
  for (int i = 1; i < 5; i++) {
    const float* a = section[0];
    const float* b = section[i];
    const float* c = section[i + 1];
    for (const DVector3& p :
         {DVector3(a[0], a[1], kEnd), DVector3(b[0], b[1], kEnd), DVector3(c[0], c[1], kEnd)})
      g.push_back(p);
    for (const DVector3& p :
         {DVector3(a[0], a[1], -kEnd), DVector3(c[0], c[1], -kEnd), DVector3(b[0], b[1], -kEnd)})
      g.push_back(p);
  }
  return g;
}

Mesh Wheel() {
  Mesh g;
  const float h = kWheelWidth / 2;
  for (int i = 0; i < kWheelSides; i++) {
    const double a0 = 2 * kPi * i / kWheelSides, a1 = 2 * kPi * (i + 1) / kWheelSides;
    const float y0 = float(std::cos(a0)) * kWheelRadius, z0 = float(std::sin(a0)) * kWheelRadius;
    const float y1 = float(std::cos(a1)) * kWheelRadius, z1 = float(std::sin(a1)) * kWheelRadius;
    // Tread, then the two side walls as fans about the hub.
    Quad(&g, DVector3(-h, y0, z0), DVector3(-h, y1, z1), DVector3(h, y1, z1), DVector3(h, y0, z0));
    for (const DVector3& p : {DVector3(h, 0, 0), DVector3(h, y0, z0), DVector3(h, y1, z1)}) g.push_back(p);
    for (const DVector3& p : {DVector3(-h, 0, 0), DVector3(-h, y1, z1), DVector3(-h, y0, z0)}) g.push_back(p);
  }
  return g;
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool WriteWav(const std::string& path, const std::vector<double>& samples) {
  std::vector<uint8_t> out;
  const uint32_t data = uint32_t(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, kRate);
  Put32(out, kRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, data);
  for (double s : samples) {
    const double c = s > 1 ? 1 : s < -1 ? -1 : s;
    Put16(out, uint16_t(int16_t(std::lround(c * 32000))));
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_sample_car: can't write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

struct Noise {
  uint32_t state = 20261216u;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 23) - 1;
  }
};

// One second of a firing note: whole cycles of 100 Hz, so it loops without
// a seam. rough: the share of noise on each firing.
std::vector<double> Engine(double level, double rough) {
  const int n = kRate;
  std::vector<double> s(static_cast<size_t>(n));
  Noise noise;
  for (int i = 0; i < n; i++) {
    const double t = double(i) / kRate;
    double v = 0;
    for (int h = 1; h <= 6; h++) v += std::sin(2 * kPi * 100 * h * t) / (h * h * 0.5 + 0.5);
    const double pulse = 0.6 + 0.4 * std::cos(2 * kPi * 100 * t);
    s[size_t(i)] = level * (0.55 * v * pulse + rough * noise.Next() * pulse);
  }
  return s;
}

std::vector<double> Skid() {
  const int n = kRate;
  std::vector<double> s(static_cast<size_t>(n));
  Noise noise;
  double phase = 0;
  for (int i = 0; i < n; i++) {
    const double t = double(i) / kRate;
    // Wavers 4 times a second: whole cycles in the second.
    phase += (900 + 40 * std::sin(2 * kPi * 4 * t)) / kRate;
    s[size_t(i)] = 0.45 * std::sin(2 * kPi * phase) + 0.12 * noise.Next();
  }
  return s;
}

std::vector<double> Wind() {
  const int n = 2 * kRate;
  std::vector<double> s(static_cast<size_t>(n));
  Noise noise;
  double lp = 0;
  for (int i = 0; i < n; i++) {
    lp += 0.08 * (noise.Next() - lp);
    s[size_t(i)] = 2.5 * lp;
  }
  // Cross-fade the last 0.1 s into the first so the loop has no seam.
  const int fade = kRate / 10;
  for (int i = 0; i < fade; i++) {
    const double w = double(i) / fade;
    s[size_t(n - fade + i)] = (1 - w) * s[size_t(n - fade + i)] + w * s[size_t(i)];
  }
  return s;
}

// A texture of size x size pixels (an uncompressed 24-bit TGA, rows bottom
// first): colour a, with a band of colour b across the middle eighth of the
// rows when b differs.
bool WriteTexture(const std::string& path, int size, const uint8_t a[3], const uint8_t b[3]) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = static_cast<uint8_t>(size);
  bytes[14] = static_cast<uint8_t>(size);
  bytes[16] = 24;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const bool band = std::abs(2 * y - size + 1) < size / 8;
      const uint8_t* c = band ? b : a;
      bytes.push_back(c[2]);
      bytes.push_back(c[1]);
      bytes.push_back(c[0]);
    }
  QFile f(path.c_str(), QFile::WRITE);
  const bool ok =
      f.IsOpen() && f.Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  if (!ok) std::fprintf(stderr, "make_sample_car: can't write %s\n", path.c_str());
  return ok;
}

// The simple shadow's image: size x size pixels of black, opaque in the
// middle and fading to transparent over the outer quarter of each half
// (an uncompressed 32-bit TGA with 8 bits of alpha, rows bottom first).
bool WriteShadow(const std::string& path, int size) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = static_cast<uint8_t>(size);
  bytes[14] = static_cast<uint8_t>(size);
  bytes[16] = 32;
  bytes[17] = 8;
  const double half = size / 2.0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      // Distance from the middle in each axis, 0 at the middle, 1 at the edge.
      const double u = std::fabs((x + 0.5 - half) / half), v = std::fabs((y + 0.5 - half) / half);
      // A rounded rectangle: the larger axis, rounded at the corners.
      const double d = std::pow(std::pow(u, 4) + std::pow(v, 4), 0.25);
      const double a = d <= 0.5 ? 1.0 : d >= 1.0 ? 0.0 : 1.0 - (d - 0.5) / 0.5;
      bytes.push_back(0);
      bytes.push_back(0);
      bytes.push_back(0);
      bytes.push_back(static_cast<uint8_t>(std::lround(a * a * 255)));
    }
  QFile f(path.c_str(), QFile::WRITE);
  const bool ok =
      f.IsOpen() && f.Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  if (!ok) std::fprintf(stderr, "make_sample_car: can't write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_car <car folder>\n");
    return 2;
  }
  const std::string d = std::string(argv[1]) + "/";
  const uint8_t paint[3] = {200, 30, 30}, stripe[3] = {240, 240, 235}, tyre[3] = {40, 40, 42};
  bool ok = WriteTexture(d + "body.tga", 16, paint, stripe);
  ok &= WriteTexture(d + "wheel.tga", 16, tyre, tyre);
  ok &= WriteModel(Body(), "body", d + "body.dof");
  ok &= WriteModel(Collide(), "collide", d + "collide.dof", "body");
  ok &= WriteModel(Wheel(), "wheel", d + "wheel.dof");
  ok &= WriteWav(d + "engine_on.wav", Engine(0.8, 0.05));
  ok &= WriteWav(d + "engine_off.wav", Engine(0.45, 0.2));
  ok &= WriteWav(d + "skid.wav", Skid());
  ok &= WriteWav(d + "wind.wav", Wind());
  ok &= WriteShadow(d + "shadow.tga", 32);
  return ok ? 0 : 1;
}
