/*
 * Helpers for loading texture images, drawing simple shapes and doing small float calculations.
 * marlLoadTextureMap() looks a name up in the texture path, shrinks the image to the global limits
 * and falls back on a stub bitmap. The paint functions send immediate-mode vertices, so they need
 * a current context and take colour and transforms from the GL state. marlPaintTextureRef()
 * reaches its texture through the texture manager.
 */
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dimagescale.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <marl/dutil.h>
#include <marl/dvector3.h>
#include <tessel/qbitmap.h>
#include <tessel/qcolor.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>
#include <tessel/qos.h>
#include <tessel/qpath.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {
// Shared by every one-pixel stub: the next colour to hand out.
int g_stubColor = 0;

// The row count must match the modulo 8 in DMakeStubImage().
const uint8_t kStubColors[8][3] = {
    {255, 0, 0},   {0, 255, 0},   {255, 255, 0},   {0, 0, 255},
    {255, 0, 255}, {0, 255, 255}, {255, 255, 255}, {128, 128, 128},
};
}  // namespace

// --- Images -------------------------------------------------------------

QBitMap* DMakeStubImage(int type) {
  if (type != 0 && type != 1) {
    qwarn("DMakeStubImage(%d) unknown; using type 0 instead", type);
    type = 0;
  }
  // One pixel whose colour moves on with each call, so that neighbouring stubs can be told apart;
  // the ninth is red again.
  if (type == 1) {
    QBitMap* bm = new QBitMap(32, 1, 1);
    const uint8_t* c = kStubColors[g_stubColor];
    g_stubColor = (g_stubColor + 1) % 8;
    bm->SetColorAt(0, 0, QColor(c[0], c[1], c[2], 255));
    return bm;
  }
  QBitMap* bm = new QBitMap(32, 2, 2);
  const QColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
  bm->SetColorAt(0, 0, red);
  bm->SetColorAt(1, 1, red);
  bm->SetColorAt(0, 1, blue);
  bm->SetColorAt(1, 0, blue);
  return bm;
}

// Does not return null, and the caller must delete the result. found may be null; it turns false
// only when the red/blue stub stands in for an image that could not be loaded.
QBitMap* marlLoadTextureMap(const char* name, bool* found) {
  bool dummy;
  if (!found) found = &dummy;
  DGlobal* g = marlGetDGlobal();
  // With loading switched off a stub is the expected answer, so it counts as found and
  // MakeObject() does not warn.
  if (!(g->options & DGlobal::OPT_LOAD_TEXTURES)) {
    *found = true;
    return DMakeStubImage(1);
  }
  if (!name) name = "";
  const char* resolved = g->GetTexturePath()->FindFile(name);
  // FindFile answers in a shared buffer: keep a copy.
  const size_t n = std::strlen(resolved) + 1;
  char* path = new char[n];
  std::memcpy(path, resolved, n);

  if (QFileExists(path)) {
    QImage* img = new QImage(path);
    // Only 32-bit images are taken, because the scaling below works on 4 bytes per pixel.
    if (img->IsRead() && img->GetDepth() == 32) {
      delete[] path;
      *found = true;
      int d = g->textureDivisor;
      if (d < 1) d = 1;  // a divisor of 0 (or below) would divide by zero
      const int W = img->GetWidth(), H = img->GetHeight();
      const int maxW = g->maxTextureWidth, maxH = g->maxTextureHeight;
      // An image within the limits is returned as it is, even if its sides are not powers of 2.
      if (d == 1 && W <= maxW && H <= maxH) return img;
      int w = QNearestPowerOf2(W / d), h = QNearestPowerOf2(H / d);
      // The limits cut after the rounding, so a limit that is no power of 2 can become the side
      // itself.
      if (w > maxW) w = maxW;
      if (h > maxH) h = maxH;
      // A side shorter than the divisor divides to 0 (3 / 4 = 0); a bitmap needs at least one
      // pixel each way.
      if (w < 1) w = 1;
      if (h < 1) h = 1;
      QBitMap* scaled = new QBitMap(32, w, h);
      DImageScale::Scale(img->GetBuffer(), W, H, scaled->GetBuffer(), w, h, 4);
      delete img;
      return scaled;
    }
    delete img;
  }
  qwarn("marlLoadTextureMap(); can't load '%s'; creating red/blue stub image\n", path);
  delete[] path;
  *found = false;
  return DMakeStubImage(0);
}

// --- Drawing ------------------------------------------------------------

void marlPaintEllipsoid(const DVector3& c, const DVector3& r, int n) {
  if (n < 1) return;
  const DGL& gl = DGL::Get();
  const double pi = std::numbers::pi;
  // Each pass paints one band of latitude, from the pole at -y upwards. With n = 8 there are 4
  // bands of 45 degrees, the first from -90 to -45, and an even n ends exactly at the other pole.
  for (int i = 0; i < n / 2; i++) {
    const double phi1 = (i + 1) * 2 * pi / n - pi / 2, phi0 = i * 2 * pi / n - pi / 2;
    gl.Begin(GL_TRIANGLE_STRIP);
    // Column n repeats the position of column 0 to close the ring, but with texture coordinate -1
    // instead of 0, so the image wraps once around.
    for (int j = 0; j <= n; j++) {
      const double theta = j * 2 * pi / n;
      for (int k = 0; k < 2; k++) {
        const double phi = k == 0 ? phi1 : phi0;
        const float nx = float(std::cos(theta) * std::cos(phi)), ny = float(std::sin(phi)),
                    nz = float(std::sin(theta) * std::cos(phi));
        gl.Normal3f(nx, ny, nz);
        gl.TexCoord2f(-float(j) / n, float(k == 0 ? 2 * i + 2 : 2 * i) / n);
        gl.Vertex3f(c.x + r.x * nx, c.y + r.y * ny, c.z + r.z * nz);
      }
    }
    gl.End();
  }
}

void marlPaintSphere(float x, float y, float z, float radius, int segments) {
  // The signs of segments and radius are ignored. With 3 segments or fewer, or no radius, a single
  // point marks the centre.
  const int n = segments < 0 ? -segments : segments;
  const float r = std::fabs(radius);
  if (n <= 3 || r == 0) {
    const DGL& gl = DGL::Get();
    gl.Begin(GL_POINTS);
    gl.Vertex3f(x, y, z);
    gl.End();
    return;
  }
  marlPaintEllipsoid(DVector3(x, y, z), DVector3(r, r, r), n);
}

namespace {
// Box corner k: bit 0 +x, bit 1 +y, bit 2 +z.
DVector3 Corner(const DVector3& c, const DVector3& h, int k) {
  // h holds half the box size: for a centre of 0 and h = (1, 2, 3), corner 5 (binary 101) is (1,
  // -2, 3).
  return DVector3(c.x + ((k & 1) ? h.x : -h.x), c.y + ((k & 2) ? h.y : -h.y), c.z + ((k & 4) ? h.z : -h.z));
}

// The six faces as corner numbers, counter-clockwise seen from outside,
// with their normals.
const int kFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
// Row f belongs to row f of kFaces: corners 1, 3, 7 and 5 all have bit 0 set, hence +x. Reorder
// both tables together.
const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// Quads can share one Begin/End pair, but a line loop closes at End(), so the wire form needs a
// pair for each face.
void PaintFaces(const DVector3& c, const DVector3& h, bool wire) {
  const DGL& gl = DGL::Get();
  if (!wire) gl.Begin(GL_QUADS);
  for (int f = 0; f < 6; f++) {
    if (wire) gl.Begin(GL_LINE_LOOP);
    gl.Normal3f(kNormals[f][0], kNormals[f][1], kNormals[f][2]);
    for (int k = 0; k < 4; k++) {
      const DVector3 p = Corner(c, h, kFaces[f][k]);
      gl.Vertex3f(p.x, p.y, p.z);
    }
    if (wire) gl.End();
  }
  if (!wire) gl.End();
}
}  // namespace

void marlPaintBox(const DVector3& c, const DVector3& h) {
  PaintFaces(c, h, false);
}

void marlPaintWireBox(const DVector3& c, const DVector3& h) {
  PaintFaces(c, h, true);
}

void marlPaintBoxCorners(const DVector3& c, const DVector3& h) {
  const DGL& gl = DGL::Get();
  gl.Begin(GL_POINTS);
  for (int k = 0; k < 8; k++) {
    const DVector3 p = Corner(c, h, k);
    gl.Vertex3f(p.x, p.y, p.z);
  }
  gl.End();
}

// A null texture paints a plain rectangle in the current colour. Any blendMode but 1 turns
// blending off. The texture, blend and culling states are not put back afterwards.
void marlPaintTexturedRect(DTexture* t, int x, int y, int w, int h, int blendMode) {
  const DGL& gl = DGL::Get();
  if (t) {
    t->Select();
    gl.Enable(GL_TEXTURE_2D);
  } else {
    gl.Disable(GL_TEXTURE_2D);
  }
  if (blendMode == 1) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    gl.Disable(GL_BLEND);
  }
  gl.Disable(GL_CULL_FACE);
  // With x = 10 and w = 4 the centre is 12 and hw is 2, so the quad runs from 10 to 14.
  const float cx = float(x + w / 2), cy = float(y + h / 2), hw = w / 2.0f, hh = h / 2.0f;
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(1, 0);
  gl.Vertex3f(cx + hw, cy - hh, 0);
  gl.TexCoord2f(0, 0);
  gl.Vertex3f(cx - hw, cy - hh, 0);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(cx - hw, cy + hh, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex3f(cx + hw, cy + hh, 0);
  gl.End();
}

void marlPaintTextureRef(int ref, int x, int y, int w, int h, int blendMode) {
  marlPaintTexturedRect(marlGetTexture(ref), x, y, w, h, blendMode);
}

// --- Numbers ------------------------------------------------------------

bool marlIsBadFloat(float v) {
  // True for infinities and NaNs, the floats whose exponent bits are all set. 1.0f is 0x3F800000
  // and fails the test; infinity is 0x7F800000 and passes.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

// Zero counts as positive, so the result is never 0.
int marlSign(int v) {
  return v < 0 ? -1 : 1;
}

// Approximates 1 / sqrt(x) for x above 0: a first guess from the float's bits, then one Newton
// step. For x = 4 the guess is about 0.483 and the step brings it to about 0.499.
float marlFastInvSqrt(float x) {
  uint32_t i;
  std::memcpy(&i, &x, 4);
  i = 0x5f3759dfu - (i >> 1);
  float y;
  std::memcpy(&y, &i, 4);
  return y * (1.5f - 0.5f * x * y * y);
}

void marlRotatePointAroundAxis(const DVector3& p, float angle, const DVector3& a, const DVector3& b,
                               DVector3* out) {
  // The angle is in radians. out may point at p, a or b, since it is written only after they have
  // been read.
  if (!out) return;
  DVector3 d = b - a;
  // Catches a and b being equal too, where Normalize() would have no length to divide by.
  if (std::fabs(d.y) < 0.00001f && std::fabs(d.z) < 0.00001f)
    d.Set(d.x < 0 ? -1.0f : 1.0f, 0, 0);  // along x (or no axis at all): about x
  else
    d.Normalize();
  // Rodrigues: v cos + (d x v) sin + d (d . v)(1 - cos), about the point a.
  const DVector3 v = p - a;
  const float c = std::cos(angle), s = std::sin(angle);
  DVector3 cr;
  cr.Cross(d, v);
  const float dv = d.Dot(v);
  *out = a + v * c + cr * s + d * (dv * (1 - c));
}
