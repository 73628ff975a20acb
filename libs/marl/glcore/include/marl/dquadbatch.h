// DQuadBatch: a triangle batch of 2-D quads with per-vertex colour, clipped
// against a rectangle (y grows upwards), with a slanted top edge, rotation
// and an optional random break-up of each quad into scattered fragments.
//
// The break-up draws from the batch's own generator (the system's 0..32767
// linear congruential one), seeded with SetSeed, so a batch is reproducible.
//
// Main thread; Paint needs the GL context current.
#pragma once

#include <cstdint>

struct DQuadVertex {
  float x, y, z;
  float r, g, b, a;
  float u, v;

  DQuadVertex operator+(const DQuadVertex& o) const;
  DQuadVertex operator-(const DQuadVertex& o) const;
  DQuadVertex operator*(float f) const;
};
static_assert(sizeof(DQuadVertex) == 36, "nine packed floats");

class DQuadBatch {
 public:
  int vertices = 0, vertexCapacity = 0;
  int triangles = 0, triangleCapacity = 0;
  DQuadVertex* vertex = nullptr;
  uint32_t* index = nullptr;  // three per triangle
  float scatter;
  int maxDepth;
  float clipLeft = -10000, clipTop = 10000, clipRight = 10000, clipBottom = -10000;

  // With a scatter above 0 both capacities are multiplied by 8 * maxDepth.
  // A request too large to allocate leaves both capacities 0.
  DQuadBatch(int vertexCapacity, int triangleCapacity, float scatter = 0, int maxDepth = 0);
  ~DQuadBatch();
  DQuadBatch(const DQuadBatch&) = delete;
  DQuadBatch& operator=(const DQuadBatch&) = delete;

  void Clear() { vertices = triangles = 0; }
  void SetClipRect(float left, float top, float right, float bottom) {
    clipLeft = left;
    clipTop = top;
    clipRight = right;
    clipBottom = bottom;
  }
  void SetSeed(uint32_t seed) { randState = seed; }

  // The quad spans x to x + w and y - h to y (y is its top edge); the slant
  // moves the top edge sideways, the angle (radians) turns the quad about
  // its middle. False when the quad is clipped away or does not fit.
  bool AddQuad(float x, float y, float w, float h, float r, float g, float b, float a, float u, float v,
               float du, float dv, float slant = 0, float angle = 0);
  void Scale(float sx, float sy);
  void Translate(float dx, float dy);
  void SetColor(float r, float g, float b);
  // Fades alpha towards the clip rectangle's left and right edges over the
  // given widths; the second and fourth values only take part in the test
  // for all zero.
  void FadeEdges(float leftWidth, float second, float rightWidth, float fourth);
  // Draws the triangles from the arrays (the caller enables the vertex,
  // colour and texture-coordinate arrays and binds the texture).
  void Paint();

 private:
  bool Subdivide(int count, const DQuadVertex* v, int depth);
  int Rand();

  uint32_t randState = 1;
};
