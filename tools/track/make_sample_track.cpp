// Writes the sample track "ringwood" into data/tracks/ringwood: a closed
// road of about 1 km (an oval with a kink) with kerbs, terrain and a few
// buildings as .dof models, their textures (TGA), the shader file that
// dresses them and the two GPU programs it names, its spline, grid and pit
// positions (a grid slot for every car of a race), timelines, track cameras,
// pace notes and the computer drivers' driving lines, and a crowd's ambient
// loop (crowd.wav) heard around the finish line. Deterministic: the same build
// rewrites the same bytes.
//
//   make_sample_track <data/tracks folder>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dvector3.h>
#include <tessel/qalloc.h>
#include <tessel/qbytewriter.h>
#include <tessel/qfile.h>
#include <tessel/qos.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 200;         // cross-sections of the road
constexpr float kHalfWidth = 5.0f;  // metres either side of the centre line
constexpr float kKerb = 1.0f;       // kerb width
constexpr int kGridSlots = 20;      // the most cars the race host starts
constexpr float kVerge = 5.0f;      // grass at the road's level beyond each kerb (m)
constexpr float kBankRun = 6.0f;    // the bank below the verge: metres across per metre down

// The system's own random range (0..32767) from a fixed seed.
struct Random {
  uint32_t state = 20261214u;
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Next()) / 32767.0f; }
};

struct Section {
  DVector3 centre, left, right, outLeft, outRight;
};

// Centre line: an ellipse of 190 x 120 m radii with a gentle wave, about
// 1 km round; the road rises and falls by 2 m.
std::vector<Section> MakeSections() {
  std::vector<Section> s(kLines);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < kLines; i++) {
    double a = 2 * pi * i / kLines;
    double r = 1.0 + 0.08 * std::sin(3 * a);
    double x = 190 * r * std::cos(a), z = 120 * r * std::sin(a);
    double y = 2.0 * std::sin(2 * a);
    double a2 = 2 * pi * (i + 1) / kLines;
    double r2 = 1.0 + 0.08 * std::sin(3 * a2);
    double dx = 190 * r2 * std::cos(a2) - x, dz = 120 * r2 * std::sin(a2) - z;
    double len = std::sqrt(dx * dx + dz * dz);
    // Driving counter-clockwise seen from above (+y up): left is outward.
    double nx = dz / len, nz = -dx / len;
    auto at = [&](double off) {
      return DVector3(static_cast<float>(x + nx * off), static_cast<float>(y),
                      static_cast<float>(z + nz * off));
    };
    s[i].centre = at(0);
    s[i].left = at(kHalfWidth);
    s[i].right = at(-kHalfWidth);
    s[i].outLeft = at(kHalfWidth + kKerb);
    s[i].outRight = at(-kHalfWidth - kKerb);
  }
  return s;
}

// Triangles of one model, gathered before it is written.
using Mesh = std::vector<DVector3>;

bool Quad(Mesh* g, const DVector3& a, const DVector3& b, const DVector3& c, const DVector3& d) {
  for (const DVector3* p : {&a, &b, &c, &a, &c, &d}) g->push_back(*p);
  return true;
}

// One geob of one triangle burst with flat normals and texture coordinates
// planar in x and z (one repeat per 10 m), one material named after the
// model; written as a .dof file.
bool WriteModel(const Mesh& mesh, const char* name, const std::string& path) {
  const int n = static_cast<int>(mesh.size());
  if (n == 0 || n > 65535) return false;
  DGeode m(name);
  m.material[0] = new DMaterial();
  m.material[0]->name = name;
  m.materials = 1;
  DGeob* g = m.AddGeob();
  g->vertex = static_cast<float*>(qcalloc(size_t(n) * 12));
  g->normal = static_cast<float*>(qcalloc(size_t(n) * 12));
  g->tvertex = static_cast<float*>(qcalloc(size_t(n) * 8));
  g->index = static_cast<uint16_t*>(qcalloc(size_t(n) * 2));
  for (int t = 0; t < n; t += 3) {
    const DVector3 &a = mesh[t], &b = mesh[t + 1], &c = mesh[t + 2];
    DVector3 u = b - a, v = c - a;
    DVector3 nrm(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    float len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
    if (len > 0) nrm = nrm * (1.0f / len);
    for (int k = 0; k < 3; k++) {
      const DVector3& p = mesh[t + k];
      int i = t + k;
      g->vertex[i * 3] = p.x;
      g->vertex[i * 3 + 1] = p.y;
      g->vertex[i * 3 + 2] = p.z;
      g->normal[i * 3] = nrm.x;
      g->normal[i * 3 + 1] = nrm.y;
      g->normal[i * 3 + 2] = nrm.z;
      g->tvertex[i * 2] = p.x / 10;
      g->tvertex[i * 2 + 1] = p.z / 10;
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
  if (!ok) std::fprintf(stderr, "make_sample_track: can't write %s\n", path.c_str());
  return ok;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_sample_track: can't write %s\n", path.c_str());
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// A 64 x 64 picture, 24-bit uncompressed TGA (bottom-up rows, BGR), each
// texel from the function of its position and the generator's noise.
constexpr int kTexSize = 64;

struct Rgb {
  int r, g, b;
};

template <typename Texel>
bool WriteTexture(const std::string& path, Random& rnd, Texel texel) {
  std::vector<uint8_t> bytes;
  QByteWriter w(&bytes);
  w.U8(0);  // no image id
  w.U8(0);  // no colour map
  w.U8(2);  // uncompressed true colour
  w.Fill(0, 5);
  w.U16LE(0);
  w.U16LE(0);
  w.U16LE(kTexSize);
  w.U16LE(kTexSize);
  w.U8(24);
  w.U8(0);  // bottom-up, no alpha bits
  for (int y = 0; y < kTexSize; y++) {
    for (int x = 0; x < kTexSize; x++) {
      Rgb c = texel(x, y, rnd.Next() % 17 - 8);
      auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
      w.U8(clamp(c.b));
      w.U8(clamp(c.g));
      w.U8(clamp(c.r));
    }
  }
  bool ok = w.Ok() && QWriteFile(path.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  if (!ok) std::fprintf(stderr, "make_sample_track: can't write %s\n", path.c_str());
  return ok;
}

// The GPU programs the shader file names (GLSL, the form the installation's
// programs take): the layer's colours lit by the track's sun, with the
// layer's texture and distance fog.
const char kVertexProgram[] =
    "// ringwood_v: vertex program of the sample track's shaders (GLSL).\n"
    "//\n"
    "// Position through the fixed-function matrices; the layer's ambient and\n"
    "// diffuse colours lit by the sun (the renderer gives its direction in\n"
    "// world space, so the normal is turned by the model matrix); the first\n"
    "// texture coordinates and the eye-space position for fog (the distance\n"
    "// is taken per fragment: across the terrain's large triangles a distance\n"
    "// per vertex would not interpolate). The models carry no vertex colours,\n"
    "// so the current colour (gl_Color) is not used.\n"
    "#version 120\n"
    "\n"
    "uniform mat4 modelMatrix = mat4(1.0);\n"
    "uniform vec3 lightDirection = vec3(0.0, 1.0, 0.0);  // world space, towards the sun\n"
    "uniform vec3 lightColor = vec3(1.0);                // the sun's diffuse colour\n"
    "uniform vec3 lightAmbient = vec3(0.2);              // the sun's ambient colour\n"
    "uniform vec3 Ka = vec3(1.0);                        // the layer's ambient colour\n"
    "uniform vec3 Kd = vec3(1.0);                        // the layer's diffuse colour\n"
    "varying vec3 eyePosition;\n"
    "\n"
    "void main() {\n"
    "  gl_Position = ftransform();\n"
    "  vec3 n = mat3(modelMatrix) * gl_Normal;\n"
    "  float len = length(n);\n"
    "  float diffuse = 0.0;\n"
    "  if (len > 0.0) diffuse = max(dot(n / len, normalize(lightDirection)), 0.0);\n"
    "  gl_FrontColor = vec4(Ka * lightAmbient + Kd * lightColor * diffuse, 1.0);\n"
    "  gl_BackColor = gl_FrontColor;\n"
    "  gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;\n"
    "  eyePosition = (gl_ModelViewMatrix * gl_Vertex).xyz;\n"
    "}\n";

const char kFragmentProgram[] =
    "// ringwood_f: fragment program of the sample track's shaders (GLSL).\n"
    "//\n"
    "// The layer's texture (sampler \"decal\", unit 0; sRGB, so read back as\n"
    "// linear colour) times the lit colour, back to the display's sRGB curve,\n"
    "// then exponential fog by the distance from the eye. The fog's colour is\n"
    "// a display colour, as the sky's (the track's fog takes the sky's colour,\n"
    "// so the distance fades into the sky), and is mixed after the curve.\n"
    "#version 120\n"
    "\n"
    "uniform sampler2D decal;\n"
    "uniform float alpha = 1.0;\n"
    "uniform vec3 fogColor = vec3(0.5);\n"
    "uniform float fogDensity = 0.0;  // per metre\n"
    "varying vec3 eyePosition;\n"
    "\n"
    "void main() {\n"
    "  vec4 c = texture2D(decal, gl_TexCoord[0].st) * gl_Color;\n"
    "  float fog = clamp(exp(-fogDensity * length(eyePosition)), 0.0, 1.0);\n"
    "  vec3 shown = pow(max(c.rgb, vec3(0.0)), vec3(1.0 / 2.2));\n"
    "  gl_FragColor = vec4(mix(fogColor, shown, fog), c.a * alpha);\n"
    "}\n";

std::string F(float v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%f", v);
  return buf;
}

std::string V3(const DVector3& v) {
  return F(v.x) + " " + F(v.y) + " " + F(v.z);
}

std::string XYZ(const char* indent, const DVector3& v) {
  std::string in(indent);
  return in + "x=" + F(v.x) + "\n" + in + "y=" + F(v.y) + "\n" + in + "z=" + F(v.z) + "\n";
}

std::string FromTo(const char* name, const DVector3& from, const DVector3& to) {
  return std::string("  ") + name + "\n  {\n    from\n    {\n" + XYZ("      ", from) +
         "    }\n    to\n    {\n" + XYZ("      ", to) + "    }\n  }\n";
}

DVector3 Lerp(const DVector3& a, const DVector3& b, float t) {
  return DVector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// A crowd's murmur as a seamless 4 s loop: noise through a soft low-pass,
// swelling at 0.5 and 0.75 Hz (whole cycles over the loop). 22,050 Hz,
// 16-bit mono PCM WAV.
bool WriteCrowdLoop(const std::string& path) {
  const int rate = 22050, n = rate * 4;
  std::vector<uint8_t> out;
  auto put16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  put32(36 + uint32_t(n) * 2);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(1);
  put32(uint32_t(rate));
  put32(uint32_t(rate) * 2);
  put16(2);
  put16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(uint32_t(n) * 2);
  uint32_t state = 4242;
  double low = 0;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < n; i++) {
    state = state * 1664525u + 1013904223u;
    const double noise = double(state >> 8) / double(1u << 23) - 1;
    low += 0.08 * (noise - low);
    const double t = double(i) / rate;
    const double swell = 0.6 + 0.25 * std::sin(2 * pi * 0.5 * t) + 0.15 * std::sin(2 * pi * 0.75 * t);
    const double v = std::fmax(-1.0, std::fmin(1.0, 2.5 * low * swell));
    put16(uint32_t(int32_t(std::lround(v * 20000)) & 0xFFFF));
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

// The sample car as its computer driver meets it (data/cars/default/car.ini,
// data/cars/sample/car.ini): 1,200 kg on four wheels, so 2.94 kN on each;
// the tyre's Pacejka peak at that load, (a1 Fz + a2) Fz and (b1 Fz + b2) Fz
// with Fz in kN, gives 3.38 kN sideways and 3.15 kN along the road, a
// friction of 1.15 and 1.07; its computer driver's top speed (ai.max_velocity)
// is 50 m/s.
constexpr double kGravity = 9.81;          // m/s^2
constexpr double kLateralFriction = 1.15;  // peak side force / load
constexpr double kBrakingFriction = 1.07;  // peak braking force / load
constexpr double kTopSpeed = 50.0;         // m/s, the car's ai.max_velocity
// A driver keeps a margin from the tyre's peak: the bends are taken at 50 %
// of the grip and the brakes used at 30 % of it (the line's steering and
// the load moving forwards under braking take the rest).
constexpr double kCornerMargin = 0.5;
constexpr double kBrakeMargin = 0.3;

// The driving lines of the computer drivers (ai/default.ini): for every line
// of the road spline, the racing line across the road (0 at the left point,
// 1 at the right point) and the speed there, as a learned lap gives them.
// The speed is what the bend's radius allows with the car's grip, lowered
// before each bend so that the car can brake down to it; the racing line
// runs wide where the road is straight and to the inside of the bends.
std::string MakeDrivingLines(const std::vector<Section>& s) {
  const int n = static_cast<int>(s.size());
  // Curvature (1/m) at each line from the circle through the centre points
  // of the lines before and after; signed, positive when the bend turns to
  // the right point's side.
  std::vector<double> curvature(size_t(n), 0), segment(size_t(n), 0);
  for (int i = 0; i < n; i++) {
    const DVector3& a = s[size_t((i + n - 1) % n)].centre;
    const DVector3& b = s[size_t(i)].centre;
    const DVector3& c = s[size_t((i + 1) % n)].centre;
    const double abx = b.x - a.x, abz = b.z - a.z, bcx = c.x - b.x, bcz = c.z - b.z;
    const double acx = c.x - a.x, acz = c.z - a.z;
    const double ab = std::sqrt(abx * abx + abz * abz), bc = std::sqrt(bcx * bcx + bcz * bcz),
                 ac = std::sqrt(acx * acx + acz * acz);
    const double cross = abx * bcz - abz * bcx;
    const double k = ab * bc * ac > 0 ? 2 * cross / (ab * bc * ac) : 0;
    // The right point's side of line i.
    const double rx = s[size_t(i)].right.x - b.x, rz = s[size_t(i)].right.z - b.z;
    const double turn = abx * rz - abz * rx;
    curvature[size_t(i)] = (cross * turn >= 0) ? std::fabs(k) : -std::fabs(k);
    segment[size_t(i)] = bc;
  }
  // Speed through each line from the grip, then lowered before the bends:
  // v^2 <= v_next^2 + 2 a d, twice round so that the lap closes.
  std::vector<double> speed(static_cast<size_t>(n));
  const double lateral = kCornerMargin * kLateralFriction * kGravity;
  for (int i = 0; i < n; i++) {
    const double k = std::fabs(curvature[size_t(i)]);
    speed[size_t(i)] = k > 1e-9 ? std::fmin(kTopSpeed, std::sqrt(lateral / k)) : kTopSpeed;
  }
  const double braking = kBrakeMargin * kBrakingFriction * kGravity;
  for (int round = 0; round < 2; round++)
    for (int i = n - 1; i >= 0; i--) {
      const double next = speed[size_t((i + 1) % n)];
      speed[size_t(i)] =
          std::fmin(speed[size_t(i)], std::sqrt(next * next + 2 * braking * segment[size_t(i)]));
    }
  // Racing line: wide on the straighter parts, to the inside at the bends'
  // tightest, blended over 10 lines either way.
  double most = 0;
  for (double k : curvature) most = std::fmax(most, std::fabs(k));
  std::vector<double> raw(size_t(n), 0.5), u(size_t(n), 0.5);
  for (int i = 0; i < n; i++) {
    const double k = curvature[size_t(i)];
    const double inside = most > 0 ? std::fabs(k) / most : 0;  // 0 straight .. 1 tightest
    const double side = k >= 0 ? 1 : -1;                       // the inside's end of the line
    raw[size_t(i)] = 0.5 + side * 0.15 * (2 * inside - 1);
  }
  constexpr int kBlend = 10;
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int j = -kBlend; j <= kBlend; j++) sum += raw[size_t((i + j + n) % n)];
    u[size_t(i)] = std::fmin(0.65, std::fmax(0.35, sum / (2 * kBlend + 1)));
  }
  std::string out = "lines\n{\n  count=" + std::to_string(n) + "\n";
  for (int i = 0; i < n; i++)
    out += "  line" + std::to_string(i) + "\n  {\n    u_racingline=" + F(float(u[size_t(i)])) +
           "\n    u_overtake=" + F(float(u[size_t(i)] < 0.5 ? u[size_t(i)] + 0.3 : u[size_t(i)] - 0.3)) +
           "\n    flags=0\n    velocity=" + F(float(speed[size_t(i)])) + "\n  }\n";
  out += "}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_track <data/tracks folder>\n");
    return 2;
  }
  std::filesystem::path dir = std::filesystem::path(argv[1]) / "ringwood";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string d = dir.string() + "/";
  Random rnd;
  std::vector<Section> s = MakeSections();
  bool ok = true;

  {  // Road surface.
    Mesh mesh;
    Mesh* g = &mesh;
    for (int i = 0; g && i < kLines; i++) {
      const Section& a = s[i];
      const Section& n = s[(i + 1) % kLines];
      ok &= Quad(g, a.left, a.right, n.right, n.left);
    }
    ok &= WriteModel(mesh, "road", d + "road.dof");
  }
  {  // Kerbs, raised 5 cm.
    Mesh mesh;
    Mesh* g = &mesh;
    DVector3 up(0, 0.05f, 0);
    for (int i = 0; g && i < kLines; i++) {
      const Section& a = s[i];
      const Section& n = s[(i + 1) % kLines];
      ok &= Quad(g, a.outLeft + up, a.left + up, n.left + up, n.outLeft + up);
      ok &= Quad(g, a.right + up, a.outRight + up, n.outRight + up, n.right + up);
    }
    ok &= WriteModel(mesh, "kerbs", d + "kerbs.dof");
  }
  {  // Terrain: a flat square under the track, 10 cm below the lowest road,
     // walled in on its four sides (3 m of grass bank facing in): a car that
     // leaves the road at any speed stays on the ground it drives on. The
     // road's verges and banks lead down to it.
    Mesh mesh;
    Mesh* g = &mesh;
    const float e = 300, y = -2.1f, top = y + 3;
    ok &= Quad(g, DVector3(-e, y, -e), DVector3(-e, y, e), DVector3(e, y, e), DVector3(e, y, -e));
    ok &= Quad(g, DVector3(e, y, e), DVector3(e, top, e), DVector3(e, top, -e), DVector3(e, y, -e));
    ok &= Quad(g, DVector3(-e, y, -e), DVector3(-e, top, -e), DVector3(-e, top, e), DVector3(-e, y, e));
    ok &= Quad(g, DVector3(-e, y, e), DVector3(-e, top, e), DVector3(e, top, e), DVector3(e, y, e));
    ok &= Quad(g, DVector3(e, y, -e), DVector3(e, top, -e), DVector3(-e, top, -e), DVector3(-e, y, -e));
    // Beside the kerbs on both sides: a verge at the road's level, then a
    // gentle bank down to the ground (one in kBankRun), so that a car that
    // leaves the road drives on and can come back.
    for (int i = 0; g && i < kLines; i++) {
      const Section& a = s[i];
      const Section& n = s[(i + 1) % kLines];
      // Points of a section's side at a distance beyond its kerb: the verge's
      // outer edge, then the bank's foot on the ground.
      auto beyond = [&](const Section& c, const DVector3& out, float along, float height) {
        const DVector3 dir = (out - c.centre) * (1.0f / (kHalfWidth + kKerb));
        DVector3 p = out + dir * along;
        p.y = height;
        return p;
      };
      auto verge = [&](const Section& c, const DVector3& out) { return beyond(c, out, kVerge, c.centre.y); };
      auto foot = [&](const Section& c, const DVector3& out) {
        return beyond(c, out, kVerge + (c.centre.y - y) * kBankRun, y);
      };
      ok &= Quad(g, verge(a, a.outLeft), a.outLeft, n.outLeft, verge(n, n.outLeft));
      ok &= Quad(g, foot(a, a.outLeft), verge(a, a.outLeft), verge(n, n.outLeft), foot(n, n.outLeft));
      ok &= Quad(g, a.outRight, verge(a, a.outRight), verge(n, n.outRight), n.outRight);
      ok &= Quad(g, verge(a, a.outRight), foot(a, a.outRight), foot(n, n.outRight), verge(n, n.outRight));
    }
    ok &= WriteModel(mesh, "terrain", d + "terrain.dof");
  }
  {  // Buildings: boxes of random size inside the oval.
    Mesh mesh;
    Mesh* g = &mesh;
    for (int k = 0; g && k < 5; k++) {
      float cx = rnd.Range(-100, 100), cz = rnd.Range(-50, 50);
      float w = rnd.Range(6, 15), h = rnd.Range(4, 12), dep = rnd.Range(6, 15);
      DVector3 p[8];
      for (int c = 0; c < 8; c++)
        p[c] = DVector3(cx + ((c & 1) ? w : -w) / 2, (c & 2) ? h : -2.0f, cz + ((c & 4) ? dep : -dep) / 2);
      ok &= Quad(g, p[0], p[2], p[3], p[1]) && Quad(g, p[4], p[5], p[7], p[6]) &&
            Quad(g, p[0], p[4], p[6], p[2]) && Quad(g, p[1], p[3], p[7], p[5]) &&
            Quad(g, p[0], p[1], p[5], p[4]) && Quad(g, p[2], p[6], p[7], p[3]);
    }
    ok &= WriteModel(mesh, "buildings", d + "buildings.dof");
  }

  // Textures, one per model, named after it.
  ok &= WriteTexture(d + "road.tga", rnd, [](int x, int y, int n) {
    // Asphalt: dark grey grain with a faint lane line along one edge.
    int v = 78 + n * 2 + ((x * 7 + y * 13) % 5);
    if (x < 2) v += 60;
    return Rgb{v, v, v + 4};
  });
  ok &= WriteTexture(d + "kerbs.tga", rnd, [](int x, int y, int n) {
    // Red and white squares.
    bool red = ((x / 32) + (y / 32)) % 2 == 0;
    return red ? Rgb{200 + n, 30 + n, 30 + n} : Rgb{235 + n, 235 + n, 235 + n};
  });
  ok &= WriteTexture(d + "terrain.tga", rnd, [](int x, int y, int n) {
    // Grass: green with darker tufts.
    int tuft = ((x * 31 + y * 17) % 11) < 2 ? -25 : 0;
    return Rgb{60 + n + tuft, 120 + 2 * n + tuft, 45 + n + tuft};
  });
  ok &= WriteTexture(d + "buildings.tga", rnd, [](int x, int y, int n) {
    // Concrete with a grid of dark windows.
    bool window = (x % 16) >= 4 && (x % 16) < 12 && (y % 16) >= 5 && (y % 16) < 12;
    int v = window ? 40 + n : 170 + n;
    return Rgb{v, v, window ? v + 20 : v};
  });
  ok &= WriteText(d + "ringwood_v.cg", kVertexProgram);
  ok &= WriteText(d + "ringwood_f.cg", kFragmentProgram);

  // One shader per model material (the material takes the model's name),
  // all with the track's two programs, each naming the physics material of
  // the installation's materials.ini that its model collides as.
  std::string shaders =
      "vf_ringwood\n{\n  vertex_shader\n  {\n    file=ringwood_v.cg\n  }\n"
      "  fragment_shader\n  {\n    file=ringwood_f.cg\n  }\n}\n";
  const struct {
    const char* model;
    const char* physics;
  } materials[] = {{"terrain", "grass"}, {"road", "asphalt"}, {"kerbs", "kerb"}, {"buildings", "concrete"}};
  for (const auto& m : materials) {
    shaders += std::string("shader_") + m.model + "~vf_ringwood\n{\n  material=" + m.physics +
               "\n  layer0\n  {\n    map=" + m.model + ".tga\n  }\n}\n";
  }
  ok &= WriteText(d + "track.shd", shaders);

  std::string track =
      "track\n{\n  name=Ringwood\n  creator=Vorta sample content\n  length=1 km\n  type=vrml\n"
      "  version=1\n  id=ringwood\n}\n";
  std::string geometry = "objects\n{\n";
  const char* models[] = {"terrain", "road", "kerbs", "buildings"};
  for (int i = 0; i < 4; i++) {
    // Flags 6: the model collides and has a surface.
    geometry += std::string("  ") + models[i] + "\n  {\n    file=" + models[i] + ".dof\n    flags=6\n  }\n";
  }
  geometry += "}\n";

  std::string spline = "lines\n{\n  count=" + std::to_string(kLines) +
                       "\n  paint_start=0\n  paint_end=" + std::to_string(kLines) + "\n}\n";
  for (int i = 0; i < kLines; i++) {
    spline += "line" + std::to_string(i) + "\n{\n  cp0=" + V3(s[i].left) + "\n  cp1=" + V3(s[i].right) +
              "\n  long_grip=1.000000\n  elevation=0.000000\n  flags=" + (i == kLines - 6 ? "1" : "0") +
              "\n}\n";
  }

  // Grid two by two behind the finish (line 0), one slot for every car a
  // race may have, cars facing forward: a
  // placement's car faces from its "to" point towards its "from" point, so
  // "to" lies one line behind. Pit boxes along the inside of the straight,
  // facing the same way.
  //
  // special.ini holds its numbers in the form the track editor's save gives
  // them ("%f" floats, integers) and leaves out what the loader takes by
  // default (no dolly, turn, springs, zoom cubes or key-frame path on the
  // cameras, no pit in/out lines, trigger lines or waypoints): the editor
  // adds no default a file lacks, so the sample track saved unchanged stays
  // the same file, and an edit shows as the lines it changed.
  std::string special = "grid\n{\n  count=" + std::to_string(kGridSlots) + "\n";
  for (int k = 0; k < kGridSlots; k++) {
    int li = kLines - 2 - k;
    float lat = (k & 1) ? 0.7f : 0.3f;
    DVector3 from = Lerp(s[li].left, s[li].right, lat);
    DVector3 to = Lerp(s[li - 1].left, s[li - 1].right, lat);
    special += FromTo(("pos" + std::to_string(k)).c_str(), from, to);
  }
  special += "}\npit\n{\n  count=4\n  side=1\n";
  for (int k = 0; k < 4; k++) {
    int li = 5 + 2 * k;
    DVector3 from = s[li].outRight + (s[li].outRight - s[li].centre) * 0.5f;
    DVector3 to = s[li - 1].outRight + (s[li - 1].outRight - s[li - 1].centre) * 0.5f;
    special += FromTo(("pos" + std::to_string(k)).c_str(), from, to);
  }
  special += "}\ntimeline\n{\n  count=3\n  point_to_point=0\n  auto_return=0\n";
  const int splits[3] = {0, kLines / 3, 2 * kLines / 3};
  const char* names[3] = {"finish", "split1", "split2"};
  for (int k = 0; k < 3; k++) {
    std::string block =
        FromTo(("line" + std::to_string(k)).c_str(), s[splits[k]].outLeft, s[splits[k]].outRight);
    block.insert(block.find("{\n") + 2, std::string("    name=") + names[k] + "\n");
    special += block;
  }
  special += "}\ntcam\n{\n  count=4\n";
  // Springs off by default (a spring without stiffness puts the camera
  // straight at its target).
  auto point = [](const char* name, const DVector3& v) {
    return std::string("    ") + name + "\n    {\n" + XYZ("      ", v) + "    }\n";
  };
  for (int k = 0; k < 4; k++) {
    int li = k * kLines / 4 + 10;
    DVector3 pos = s[li].centre + (s[li].centre - s[li].right) * 4.0f + DVector3(0, 6, 0);
    special += "  cam" + std::to_string(k) + "\n  {\n" + point("pos", pos) + point("pos2", s[li].centre) +
               "    radius=" + F(90) + "\n    group=0\n    zoom_edge=" + F(40) + "\n    zoom_close=" + F(20) +
               "\n    zoom_far=" + F(60) + "\n    flags=0\n  }\n";
  }
  // The crowd at the finish line, heard within 80 m.
  special += "}\naudio\n{\n  count=1\n  source0\n  {\n    sample=crowd.wav\n    pos=" +
             V3(s[0].centre + DVector3(0, 2, 0)) + "\n    radius=" + F(80) + "\n  }\n";
  special +=
      "}\ngfx\n{\n  sky=0.400000 0.600000 0.900000 1.000000\n  sun=1000 450 400\n"
      "  exposure=1\n  fog\n  {\n"
      "    mode=0\n    density=0.001\n    color=0.400000 0.600000 0.900000 1.000000\n  }\n}\nenv\n{\n"
      "  clouds=0.5\n}\n";
  // How the ground of each model behaves under a wheel: the road, bumpy
  // kerbs, slow grass that raises dust and takes no skid marks, and the
  // buildings' concrete.
  special +=
      "surfaces\n{\n  asphalt\n  {\n    type=road\n    pattern=road\n  }\n"
      "  kerb\n  {\n    type=kerb\n    grip_factor=0.95\n    road_noise=0.01\n"
      "    road_noise_frequency=4 8\n    road_noise_amplitude=0.5 0.25\n    pattern=kerbs\n  }\n"
      "  grass\n  {\n    type=grass\n    grip_factor=0.7\n    rolling_resistance_factor=4\n"
      "    road_noise=0.02\n    road_noise_frequency=1 3\n    road_noise_amplitude=1 0.5\n"
      "    road_noise_threshold=0.1 0.05\n    dust_color=0.45 0.5 0.25\n    skidmark=0\n"
      "    pattern=terrain\n  }\n  concrete\n  {\n    type=stone\n    pattern=buildings\n  }\n}\n";

  ok &= WriteText(d + "track.ini", track);
  ok &= WriteText(d + "geometry.ini", geometry);
  ok &= WriteText(d + "spline.ini", spline);
  ok &= WriteText(d + "special.ini", special);
  ok &= WriteCrowdLoop(d + "crowd.wav");
  std::filesystem::create_directories(dir / "ai", ec);
  ok &= WriteText(d + "ai/default.ini", MakeDrivingLines(s));

  // Scripts: a paint script (the local car's speed and gear in a box at the
  // top right) and a physics script (ABS for the local car above 10 km/h,
  // then a second's rest).
  std::filesystem::create_directories(dir / "scripts" / "paint", ec);
  std::filesystem::create_directories(dir / "scripts" / "physics", ec);
  const std::string paintScript =
      "// The local car's speed and gear in a box at the top right of the window, placed\n"
      "// as the race's own overlay is (on a screen 600 high, scaled): from 74 to 96\n"
      "// down, under the time of day and the television cameras' lap time (to 72) and\n"
      "// above the results at the race's end (from 97); clear of the standings at the\n"
      "// top left and of the start lights and the finish flag at the top middle. The\n"
      "// gear is named as the car's gearbox names it, as the dial and the statistics\n"
      "// pages show it: N, R, 1st ... (Equal operators group to the right here: the\n"
      "// sums are in brackets.)\n"
      "func string gearname(int $gear) {\n"
      "  if $gear == 0 { return \"N\" }\n"
      "  if $gear == 1 { return \"R\" }\n"
      "  if $gear == 2 { return \"1st\" }\n"
      "  if $gear == 3 { return \"2nd\" }\n"
      "  if $gear == 4 { return \"3rd\" }\n"
      "  if ($gear > 4) and ($gear < 10) { return (\"\" + ($gear - 1)) + \"th\" }\n"
      "  return \"G??\"\n"
      "}\n"
      "vcar $car = get local car\n"
      "if $car {\n"
      "  int $res[2] = resolution\n"
      "  int $h = ($res[1] * 22) / 600\n"
      "  int $at[2] = int[2]{(($res[0] * 39) / 40) - 220, $res[1] - ((($res[1] * 74) / 600) + $h)}\n"
      "  set color float[4]{0.0, 0.0, 0.0, 0.5}\n"
      "  paint rect at $at size int[2]{220, $h}\n"
      "  set color float[4]{1.0, 1.0, 1.0, 1.0}\n"
      "  int $kmh = get $car tachovelocity\n"
      "  string $line = ((\"\" + $kmh) + \" km/h  gear \") + gearname(get $car gear)\n"
      "  paint $line at int[2]{$at[0] + 6, $at[1] + (($h - 14) / 2)}\n"
      "}\n";
  const std::string physicsScript =
      "// ABS for the local car above walking pace (10 km/h): braking hard at speed, its\n"
      "// wheels keep turning and it steers; slower, the brakes hold it and it stands.\n"
      "// Looked at once a second.\n"
      "vcar $car = get local car\n"
      "if $car {\n"
      "  if (get $car tachovelocity) > 10.0 { set $car abs 1 } else { set $car abs 0 }\n"
      "}\n"
      "wait 1000\n";
  ok &= WriteText(d + "scripts/paint/speed.vsx", paintScript);
  ok &= WriteText(d + "scripts/physics/abs.vsx", physicsScript);

  // Pace notes round the lap (about 1 km, counter-clockwise, so the bends
  // go left): start, three lefts of severity 3, 2 and 4, finish. Written as
  // the engine writes them, so a save leaves the file as it is.
  const struct {
    float start, end;
    int image;
  } notes[] = {{0, 60, 10}, {150, 260, 2}, {400, 480, 1}, {640, 720, 3}, {940, 1000, 11}};
  std::string pacenotes = "pacenotes\n{\n  count=" + std::to_string(std::size(notes)) + "\n";
  for (size_t k = 0; k < std::size(notes); k++)
    pacenotes += "  pacenote" + std::to_string(k) + "\n  {\n    start=" + F(notes[k].start) +
                 "\n    end=" + F(notes[k].end) + "\n    image=" + std::to_string(notes[k].image) + "\n  }\n";
  pacenotes += "}\n";
  ok &= WriteText(d + "pacenotes.ini", pacenotes);
  if (!ok) {
    std::fprintf(stderr, "make_sample_track: failed\n");
    return 1;
  }
  return 0;
}
