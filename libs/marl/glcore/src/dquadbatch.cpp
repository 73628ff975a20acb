/*
 * Gathers clipped, coloured and textured quads into one vertex and one index array and draws them
 * in a single call. AddQuad trims a quad to the clip rectangle and hands its corners to Subdivide,
 * which appends them or, with scatter on, first cuts them into random pieces and throws those
 * about. The capacities are fixed at construction. Scale, Translate, SetColor and FadeEdges work
 * on the vertices gathered so far, so they belong between adding and Paint.
 */
#include <marl/dquadbatch.h>
#include <tessel/qalloc.h>

#include <GL/gl.h>

#include <cmath>

DQuadVertex DQuadVertex::operator+(const DQuadVertex& o) const {
  return {x + o.x, y + o.y, z + o.z, r + o.r, g + o.g, b + o.b, a + o.a, u + o.u, v + o.v};
}

DQuadVertex DQuadVertex::operator-(const DQuadVertex& o) const {
  return {x - o.x, y - o.y, z - o.z, r - o.r, g - o.g, b - o.b, a - o.a, u - o.u, v - o.v};
}

DQuadVertex DQuadVertex::operator*(float f) const {
  return {x * f, y * f, z * f, r * f, g * f, b * f, a * f, u * f, v * f};
}

namespace {

DQuadVertex Lerp(const DQuadVertex& p, const DQuadVertex& q, float f) {
  return p + (q - p) * f;
}

// Turns the vertices about their average x, y.
void Rotate(DQuadVertex* v, int n, float angle) {
  float cx = 0, cy = 0;
  for (int i = 0; i < n; i++) {
    cx += v[i].x;
    cy += v[i].y;
  }
  cx /= float(n);
  cy /= float(n);
  float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; i++) {
    float dx = v[i].x - cx, dy = v[i].y - cy;
    v[i].x = cx + dx * c - dy * s;
    v[i].y = cy + dx * s + dy * c;
  }
}

}  // namespace

DQuadBatch::DQuadBatch(int vcap, int tcap, float _scatter, int _maxDepth)
    : scatter(_scatter), maxDepth(_maxDepth) {
  long long vc = vcap > 0 ? vcap : 0, tc = tcap > 0 ? tcap : 0;
  if (scatter > 0) {
    // Scattering multiplies what a quad needs: at maxDepth 3 it ends as 8 quads, 32 vertices in
    // place of 4, and the room grows by 8 * 3 = 24.
    long long k = 8LL * (maxDepth > 0 ? maxDepth : 0);
    vc *= k;
    tc *= k;
  }
  // Sizes beyond what an int counts (or memory holds) fail the allocation.
  const long long limit = 0x7FFFFFFFLL / 36;
  if (vc > limit || tc > limit) return;
  // A vertex is nine floats, 36 bytes, and a triangle three 32-bit indices, 12 bytes. The spare
  // element keeps the request above zero when a capacity is 0.
  vertex = static_cast<DQuadVertex*>(qcalloc(long(vc * 36) + 36));
  index = static_cast<uint32_t*>(qcalloc(long(tc * 12) + 12));
  if (!vertex || !index) {
    if (vertex) qfree(vertex);
    if (index) qfree(index);
    vertex = nullptr;
    index = nullptr;
    return;
  }
  vertexCapacity = int(vc);
  triangleCapacity = int(tc);
}

DQuadBatch::~DQuadBatch() {
  if (vertex) qfree(vertex);
  if (index) qfree(index);
}

int DQuadBatch::Rand() {
  randState = randState * 214013u + 2531011u;
  // Bits 16 to 30 of the state, so 0 to 32767. The same starting state gives the same sequence
  // again.
  return int((randState >> 16) & 0x7FFF);
}

bool DQuadBatch::AddQuad(float x, float y, float w, float h, float r, float g, float b, float a, float u,
                         float v, float du, float dv, float slant, float angle) {
  if (x > clipRight || x + w < clipLeft || y < clipBottom || y - h > clipTop) return false;
  if (x + w > clipRight) {
    float nw = clipRight - x;
    if (w != 0) du *= nw / w;
    w = nw;
  }
  if (y - h < clipBottom) {
    float nh = y - clipBottom;
    if (h != 0) dv *= nh / h;
    h = nh;
  }
  if (x < clipLeft) {
    // Moving the left edge also moves the texture start: x -5, w 20, du 1 against clipLeft 0 cuts
    // 5, so u grows by 0.25 and du drops to 0.75.
    float cut = clipLeft - x;
    float dc = w != 0 ? cut * du / w : 0;
    u += dc;
    du -= dc;
    w -= cut;
    x = clipLeft;
  }
  if (y > clipTop) {
    float cut = y - clipTop;
    float dc = h != 0 ? cut * dv / h : 0;
    v += dc;
    dv -= dc;
    h -= cut;
    y = clipTop;
  }
  if (w < 0 || h < 0) return false;
  // Slant shifts the top edge only. It and the turn come after the clipping, so corners may end up
  // outside the clip rectangle.
  DQuadVertex q[4] = {
      {x + slant, y, 0, r, g, b, a, u, v},
      {x + w + slant, y, 0, r, g, b, a, u + du, v},
      {x + w, y - h, 0, r, g, b, a, u + du, v + dv},
      {x, y - h, 0, r, g, b, a, u, v + dv},
  };
  if (angle != 0) Rotate(q, 4, angle);
  return Subdivide(4, q, 0);
}

bool DQuadBatch::Subdivide(int count, const DQuadVertex* p, int depth) {
  if (count <= 0 || !p || !vertex || !index) return false;
  if (vertices + count > vertexCapacity || triangles + (count - 2) > triangleCapacity) return false;
  if (scatter > 0 && depth < maxDepth && count == 4) {
    // The remainder is 0 to 99, so each cut falls between 0.25 and 0.745 along its side, never at
    // a corner.
    float f1 = float(Rand() % 100) * 0.005f + 0.25f;
    float f2 = float(Rand() % 100) * 0.005f + 0.25f;
    DQuadVertex a, b;
    if ((depth & 1) == 0) {
      // Cut from the P0-P3 side to the P1-P2 side.
      a = Lerp(p[0], p[3], f1);
      b = Lerp(p[1], p[2], f2);
      DQuadVertex q1[4] = {p[0], p[1], b, a}, q2[4] = {a, b, p[2], p[3]};
      Subdivide(4, q1, depth + 1);
      Subdivide(4, q2, depth + 1);
    } else {
      // Cut from the P0-P1 side to the P3-P2 side.
      a = Lerp(p[0], p[1], f2);
      b = Lerp(p[2], p[3], f1);
      DQuadVertex q1[4] = {p[0], a, b, p[3]}, q2[4] = {a, p[1], p[2], b};
      Subdivide(4, q1, depth + 1);
      Subdivide(4, q2, depth + 1);
    }
    return true;
  }
  DQuadVertex frag[4];
  int n = count < 4 ? count : 4;
  const DQuadVertex* src = p;
  if (scatter > 0 && count <= 4) {
    for (int i = 0; i < n; i++) frag[i] = p[i];
    float angle = (float(Rand() % 100) * 2.0f * float(M_PI) * 0.01f - float(M_PI)) * scatter;
    // Whole steps from -50 to 49, times scatter: at 0.5 a piece moves by -25 to 24.5. Its corners
    // share one offset, so it keeps its shape.
    float ox = float((Rand() % 10000) / 100 - 50) * scatter;
    float oy = float((Rand() % 10000) / 100 - 50) * scatter;
    Rotate(frag, n, angle);
    for (int i = 0; i < n; i++) {
      frag[i].x += ox;
      frag[i].y += oy;
    }
    src = frag;
  }
  int first = vertices;
  for (int i = 0; i < count; i++) vertex[vertices++] = src[i];
  for (int k = 0; k <= count - 3; k++) {
    uint32_t* t = &index[triangles * 3];
    // A fan around the first corner: four corners starting at 8 give 8, 9, 10 and 8, 10, 11.
    t[0] = uint32_t(first);
    t[1] = uint32_t(first + k + 1);
    t[2] = uint32_t(first + k + 2);
    triangles++;
  }
  return true;
}

void DQuadBatch::Scale(float fx, float fy) {
  for (int i = 0; i < vertices; i++) {
    vertex[i].x *= fx;
    vertex[i].y *= fy;
  }
}

void DQuadBatch::Translate(float dx, float dy) {
  for (int i = 0; i < vertices; i++) {
    vertex[i].x += dx;
    vertex[i].y += dy;
  }
}

void DQuadBatch::SetColor(float r, float g, float b) {
  for (int i = 0; i < vertices; i++) {
    vertex[i].r = r;
    vertex[i].g = g;
    vertex[i].b = b;
  }
}

void DQuadBatch::FadeEdges(float leftWidth, float second, float rightWidth, float fourth) {
  if (leftWidth == 0 && second == 0 && rightWidth == 0 && fourth == 0) return;
  for (int i = 0; i < vertices; i++) {
    DQuadVertex& q = vertex[i];
    float dl = q.x - clipLeft, dr = clipRight - q.x;
    // With clipLeft 0 and leftWidth 20, a vertex at x 5 keeps a quarter of its alpha. The factor
    // multiplies, so a second call fades again.
    if (leftWidth > 0 && dl >= 0 && dl < leftWidth) q.a *= dl / leftWidth;
    if (rightWidth > 0 && dr >= 0 && dr < rightWidth) q.a *= dr / rightWidth;
  }
}

void DQuadBatch::Paint() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (!vertex || !index) return;
  // The caller enables the client arrays and binds the texture. These are plain memory addresses,
  // so no vertex buffer may be bound here.
  glVertexPointer(3, GL_FLOAT, sizeof(DQuadVertex), &vertex[0].x);
  glColorPointer(4, GL_FLOAT, sizeof(DQuadVertex), &vertex[0].r);
  glTexCoordPointer(2, GL_FLOAT, sizeof(DQuadVertex), &vertex[0].u);
  glDrawElements(GL_TRIANGLES, triangles * 3, GL_UNSIGNED_INT, index);
}
