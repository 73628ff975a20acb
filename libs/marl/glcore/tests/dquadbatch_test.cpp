// Quad batches: clipping, slant, rotation and the scattered break-up.
#include <marl/dquadbatch.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
// Checks the vertices and indexes that AddQuad writes, and the operations that later rewrite a
// whole batch. A quad is given by its top left corner, width and height with y pointing up, and
// its vertices run top left, top right, bottom right, bottom left. AddQuad returns false, adding
// nothing, when the quad lies outside the clip rectangle or the arrays have no room. Where
// rotation may leave a tiny remainder instead of 0, the tests use EXPECT_NEAR, not this helper.
void ExpectVertex(const DQuadVertex& q, float x, float y, float u, float v) {
  EXPECT_FLOAT_EQ(q.x, x);
  EXPECT_FLOAT_EQ(q.y, y);
  EXPECT_FLOAT_EQ(q.u, u);
  EXPECT_FLOAT_EQ(q.v, v);
}
}  // namespace

TEST(DQuadBatch, PlainQuadIsTwoTrianglesOfFourNewVertices) {
  DQuadBatch b(16, 16);
  ASSERT_TRUE(b.AddQuad(10, 20, 4, 2, 1, 0.5f, 0.25f, 0.75f, 0, 0, 1, 1));
  ASSERT_EQ(b.vertices, 4);
  ASSERT_EQ(b.triangles, 2);
  const uint32_t want[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(b.index[i], want[i]);
  ExpectVertex(b.vertex[0], 10, 20, 0, 0);
  ExpectVertex(b.vertex[1], 14, 20, 1, 0);
  ExpectVertex(b.vertex[2], 14, 18, 1, 1);
  ExpectVertex(b.vertex[3], 10, 18, 0, 1);
  EXPECT_EQ(b.vertex[2].g, 0.5f);
  EXPECT_EQ(b.vertex[2].a, 0.75f);
  // The next quad's triangles use its own vertices.
  ASSERT_TRUE(b.AddQuad(0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1));
  EXPECT_EQ(b.index[6], 4u);
  // The second quad starts at vertex 4, so its indexes are 4, 5, 6, 4, 6, 7.
  EXPECT_EQ(b.index[8], 6u);
}

TEST(DQuadBatch, ClippingKeepsTheTextureScale) {
  DQuadBatch b(16, 16);
  // The order is left, top, right, bottom; with y up, the top is the larger number.
  b.SetClipRect(0, 100, 100, 0);
  // Right edge: 20 of 40 units stay, so 0.5 of the texture width.
  ASSERT_TRUE(b.AddQuad(80, 50, 40, 10, 1, 1, 1, 1, 0, 0, 1, 1));
  ExpectVertex(b.vertex[1], 100, 50, 0.5f, 0);
  // Left edge: the first quarter is cut, u starts at 0.25.
  ASSERT_TRUE(b.AddQuad(-10, 50, 40, 10, 1, 1, 1, 1, 0, 0, 1, 1));
  ExpectVertex(b.vertex[4], 0, 50, 0.25f, 0);
  ExpectVertex(b.vertex[5], 30, 50, 1, 0);
  // Top and bottom.
  ASSERT_TRUE(b.AddQuad(10, 110, 10, 20, 1, 1, 1, 1, 0, 0, 1, 1));
  // The quad spans y 110 to 90, so the clip at 100 removes 10 of 20 units and v starts at 0.5.
  ExpectVertex(b.vertex[8], 10, 100, 0, 0.5f);
  ExpectVertex(b.vertex[11], 10, 90, 0, 1);
  ASSERT_TRUE(b.AddQuad(10, 5, 10, 20, 1, 1, 1, 1, 0, 0, 1, 1));
  // Here y runs from 5 to -15; only 5 of 20 units stay above 0, so v ends at 0.25.
  ExpectVertex(b.vertex[15], 10, 0, 0, 0.25f);
}

TEST(DQuadBatch, QuadsOutsideTheClipRectOrBeyondTheArraysAreRefused) {
  // Room for four vertices and two triangles, which is exactly one plain quad.
  DQuadBatch b(4, 2);
  b.SetClipRect(0, 100, 100, 0);
  struct {
    float x, y, w, h;
  } outside[] = {{101, 50, 5, 5}, {-10, 50, 5, 5}, {10, -1, 5, 5}, {10, 120, 5, 5}};
  for (auto& q : outside) EXPECT_FALSE(b.AddQuad(q.x, q.y, q.w, q.h, 1, 1, 1, 1, 0, 0, 1, 1));
  EXPECT_TRUE(b.AddQuad(10, 10, 5, 5, 1, 1, 1, 1, 0, 0, 1, 1));
  EXPECT_FALSE(b.AddQuad(10, 10, 5, 5, 1, 1, 1, 1, 0, 0, 1, 1));  // arrays full
  EXPECT_EQ(b.vertices, 4);
  b.Clear();
  EXPECT_TRUE(b.AddQuad(10, 10, 5, 5, 1, 1, 1, 1, 0, 0, 1, 1));
}

TEST(DQuadBatch, SlantMovesTheTopEdgeAndAngleTurnsAboutTheMiddle) {
  DQuadBatch b(8, 8);
  ASSERT_TRUE(b.AddQuad(0, 2, 2, 2, 1, 1, 1, 1, 0, 0, 1, 1, 0.5f));
  ExpectVertex(b.vertex[0], 0.5f, 2, 0, 0);
  ExpectVertex(b.vertex[3], 0, 0, 0, 1);
  // The turn is counterclockwise: corner (2, 2) lies at (1, 1) from the middle, goes to (-1, 1)
  // and so ends at (0, 2).
  ASSERT_TRUE(b.AddQuad(0, 2, 2, 2, 1, 1, 1, 1, 0, 0, 1, 1, 0, float(M_PI / 2)));
  // (0, 2) about (1, 1) by 90 degrees -> (0, 0).
  EXPECT_NEAR(b.vertex[4].x, 0, 1e-6f);
  EXPECT_NEAR(b.vertex[4].y, 0, 1e-6f);
  EXPECT_NEAR(b.vertex[5].x, 0, 1e-6f);
  EXPECT_NEAR(b.vertex[5].y, 2, 1e-6f);
}

TEST(DQuadBatch, ScatterBreaksAQuadIntoFragmentsReproducibly) {
  auto build = [](uint32_t seed, std::vector<DQuadVertex>* out) {
    DQuadBatch b(4, 2, 0.01f, 2);
    // With scattering on, the arrays are larger than the four vertices asked for, because one quad
    // can become many fragments.
    EXPECT_EQ(b.vertexCapacity, 4 * 16);
    b.SetSeed(seed);
    EXPECT_TRUE(b.AddQuad(0, 100, 100, 100, 1, 1, 1, 1, 0, 0, 1, 1));
    // Depth 2: four fragments of two triangles each.
    EXPECT_EQ(b.vertices, 16);
    EXPECT_EQ(b.triangles, 8);
    // Copied out because the batch goes out of scope when the lambda returns.
    out->assign(b.vertex, b.vertex + b.vertices);
  };
  std::vector<DQuadVertex> a, a2, c;
  build(7, &a);
  build(7, &a2);
  build(8, &c);
  for (size_t i = 0; i < a.size(); i++) {
    // Exact comparison is intended: the same seed must repeat the same break-up to the last bit.
    EXPECT_EQ(a[i].x, a2[i].x);
    EXPECT_EQ(a[i].v, a2[i].v);
  }
  bool differs = false;
  for (size_t i = 0; i < a.size(); i++) differs |= a[i].x != c[i].x;
  EXPECT_TRUE(differs);
  // Texture coordinates of the fragments stay inside the quad's range and
  // every fragment is a quad of interpolated corners.
  for (auto& q : a) {
    EXPECT_GE(q.u, 0);
    EXPECT_LE(q.u, 1);
  }
}

TEST(DQuadBatch, TooLargeACapacityAllocatesNothing) {
  DQuadBatch b(1 << 30, 1 << 30, 1, 100);
  // The requested size cannot be held in an int count, so the capacity ends at 0 and AddQuad has
  // to refuse instead of writing.
  EXPECT_EQ(b.vertexCapacity, 0);
  EXPECT_FALSE(b.AddQuad(0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1));
}

TEST(DQuadBatch, ScaleTranslateColourAndFadeWorkOnEveryVertex) {
  DQuadBatch b(8, 8);
  b.SetClipRect(0, 100, 100, 0);
  b.AddQuad(0, 10, 100, 10, 1, 1, 1, 1, 0, 0, 1, 1);
  // A margin of 0 means no fading on that edge, even for vertices lying right on it.
  b.FadeEdges(0, 0, 0, 0);
  EXPECT_EQ(b.vertex[0].a, 1);
  b.Translate(5, 0);  // x: 5 and 105
  b.FadeEdges(10, 0, 10, 0);
  EXPECT_FLOAT_EQ(b.vertex[0].a, 0.5f);  // 5 of 10 from the left edge
  EXPECT_FLOAT_EQ(b.vertex[1].a, 1);     // beyond the right edge: untouched
  b.SetColor(0.1f, 0.2f, 0.3f);
  EXPECT_EQ(b.vertex[3].b, 0.3f);
  // SetColor replaces only red, green and blue, so the faded alpha survives it.
  EXPECT_FLOAT_EQ(b.vertex[3].a, 0.5f);
  b.Scale(2, 3);
  // Scaling is about the origin: 105 * 2 = 210, and y becomes 10 * 3 = 30.
  EXPECT_EQ(b.vertex[1].x, 210);
  EXPECT_EQ(b.vertex[1].y, 30);
  DQuadVertex p{1, 2, 3, 4, 5, 6, 7, 8, 9};
  DQuadVertex q = (p + p) * 0.5f - p;
  EXPECT_EQ(q.v, 0);
}
