/*
 * Keeps an array of textured vertices that callers fill, move, resize and texture, and draws a
 * four-vertex polygon with fixed-function OpenGL. Define sets the count the other methods check
 * against, so it comes before SetVertex and SetTextureRect. Paint adds the object's own position,
 * rotation, alpha, blend mode and flags, changing OpenGL state as it goes.
 */
#include <marl/dpoly.h>
#include <marl/dtexture.h>
#include <tessel/qalloc.h>
#include <tessel/qdebug.h>

#include <GL/gl.h>

#include <utility>

int DPoly::twoPassAlpha = 1;

DPoly::~DPoly() {
  if (vertex) qfree(vertex);
}

bool DPoly::Define(int count) {
  // A polygon defined again lets go of its old vertices.
  if (vertex) qfree(vertex);
  vertex = nullptr;
  // The count drops to zero before allocating, so a failure leaves an empty polygon whose loops
  // never touch the null pointer.
  vertices = 0;
  if (count <= 0) return true;
  vertex = static_cast<DPolyVertex*>(qcalloc(long(count) * long(sizeof(DPolyVertex))));
  if (!vertex) {
    qwarn("DPoly::Define(); out of memory");
    return false;
  }
  vertices = count;
  return true;
}

void DPoly::SetVertex(int i, const DPolyVertex& v) {
  if (i >= 0 && i < vertices) vertex[i] = v;
}

void DPoly::Move(float dx, float dy, float dz) {
  for (int i = 0; i < vertices; i++) {
    vertex[i].x += dx;
    vertex[i].y += dy;
    vertex[i].z += dz;
  }
}

namespace {
void Range(const DPolyVertex* v, int n, bool useY, float* lo, float* hi) {
  *lo = *hi = 0;
  for (int i = 0; i < n; i++) {
    float c = useY ? v[i].y : v[i].x;
    // The first vertex seeds both ends, so x from 3 to 5 gives 3 and 5, not 0 and 5.
    if (i == 0 || c < *lo) *lo = c;
    if (i == 0 || c > *hi) *hi = c;
  }
}
}  // namespace

float DPoly::GetSizeX() const {
  float lo, hi;
  Range(vertex, vertices, false, &lo, &hi);
  return hi - lo;
}

float DPoly::GetSizeY() const {
  float lo, hi;
  Range(vertex, vertices, true, &lo, &hi);
  return hi - lo;
}

void DPoly::SetSizeX(float size) {
  float lo, hi;
  Range(vertex, vertices, false, &lo, &hi);
  // Vertices at the lowest x stay put and the rest land on one line: x of 2, 6, 6, 2 with size 10
  // becomes 2, 12, 12, 2.
  for (int i = 0; i < vertices; i++)
    if (vertex[i].x > lo) vertex[i].x = lo + size;
}

void DPoly::SetSizeY(float size) {
  float lo, hi;
  Range(vertex, vertices, true, &lo, &hi);
  for (int i = 0; i < vertices; i++)
    if (vertex[i].y > lo) vertex[i].y = lo + size;
}

void DPoly::Enable(int bits) {
  if (bits & FLAG_OLD_BLEND) qwarn("DPoly:Enable: obsolete attempt to set blend mode using Enable");
  flags |= bits;
}

void DPoly::SetTextureRect(DTexture* tex, int px, int py, int pw, int ph, int i, int rectFlags) {
  texture = tex;
  if (!tex || vertices <= 0) return;
  float W = float(tex->GetWidth()), H = float(tex->GetHeight());
  if (W <= 0 || H <= 0) return;
  // Pixels become fractions, and v is turned over below: in a 256 x 256 texture, px 64, pw 64, py
  // 0, ph 64 give u 0.25 to 0.5 and v 0.75 to 1.
  float ua = float(px) / W, ub = float(px + pw) / W;
  float va = float(py) / H, vb = float(py + ph) / H;
  if (rectFlags & FLIP_U) std::swap(ua, ub);
  if (rectFlags & FLIP_V) std::swap(va, vb);
  auto set = [&](int k, float u, float v) {
    // Adding the count before the second remainder keeps a negative start in range: -1 with four
    // vertices gives 3.
    DPolyVertex& p = vertex[((i + k) % vertices + vertices) % vertices];
    p.u = u;
    p.v = v;
  };
  set(0, ua, 1 - vb);
  set(1, ub, 1 - vb);
  set(2, ub, 1 - va);
  if (vertices >= 4) set(3, ua, 1 - va);
}

void DPoly::Paint() {
  GLboolean texOn = glIsEnabled(GL_TEXTURE_2D);
  if (texture) {
    texture->Select();
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  if (blendMode == BLEND_ALPHA) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  if (alpha == 1) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_LIGHTING);
  }
  glColor4f(1, 1, 1, alpha);
  if (flags & FLAG_CULL)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(x, y, z);
  // OpenGL applies the last call first: a vertex turns about z, then y, then x, and is moved last.
  if (rx != 0) glRotatef(rx, 1, 0, 0);
  if (ry != 0) glRotatef(ry, 0, 1, 0);
  if (rz != 0) glRotatef(rz, 0, 0, 1);
  if (vertices == 4) {
    auto quad = [&]() {
      glBegin(GL_QUADS);
      for (int k = 0; k < 4; k++) {
        if (texture) glTexCoord2f(vertex[k].u, vertex[k].v);
        glVertex3f(vertex[k].x, vertex[k].y, vertex[k].z);
      }
      glEnd();
    };
    if (twoPassAlpha == 1) {
      // Colour first, then the alpha channel gathers the polygon's alpha.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      quad();
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      // With blending on, a source alpha of 0.5 over a stored 0.2 leaves 0.5 * 0.5 + 0.2 = 0.45.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      quad();
    } else {
      quad();
    }
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPopMatrix();
  if (texOn)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}
