// The inverse bilinear map of a patch: worked values, the common patch
// shapes, points outside and degenerate patches, and a round trip over
// random convex patches.
#include <marl/dquadinversebilinear.h>
#include <marl/dvector3.h>
#include <marl/marlrandom.h>

#include <gtest/gtest.h>

namespace {

DVector3 XZ(float x, float z) {
  return DVector3(x, 0, z);
}

DVector3 Map(const DVector3* q, float u, float v) {
  DVector3 r = q[0] + (q[1] - q[0]) * u + (q[2] - q[0]) * v + (q[0] - q[1] - q[2] + q[3]) * (u * v);
  return r;
}

float Rand01() {
  return float(marlRandom()) / float(MARL_RANDOM_MAX);
}

}  // namespace

TEST(DQuadInverseBilinear, WorkedPatchGivesHalfAndQuarter) {
  float u = -1, v = -1;
  ASSERT_TRUE(DQuadInverseBilinear(XZ(0.65f, 0.6f), XZ(0.1f, 0), XZ(0.4f, 1.1f), XZ(2.0f, 0.2f),
                                   XZ(1.7f, 1.3f), &u, &v));
  EXPECT_NEAR(u, 0.5f, 1e-5f);
  EXPECT_NEAR(v, 0.25f, 1e-5f);
}

// Squares, rectangles and parallelograms are the most common patches.
TEST(DQuadInverseBilinear, ParallelogramsAreSolved) {
  struct Case {
    DVector3 q[4];
    float u, v;
  } cases[] = {
      {{XZ(0, 0), XZ(1, 0), XZ(0, 1), XZ(1, 1)}, 0.25f, 0.75f},                // unit square
      {{XZ(10, 5), XZ(14, 5), XZ(10, 7), XZ(14, 7)}, 0.5f, 0.5f},              // rectangle
      {{XZ(0, 0), XZ(2, 1), XZ(1, 3), XZ(3, 4)}, 0.3f, 0.6f},                  // parallelogram
      {{XZ(0, 0), XZ(0, 1), XZ(1, 0), XZ(1, 1)}, 0.1f, 0.9f},                  // other winding
      {{XZ(0, 0), XZ(1, 0), XZ(0, 1), XZ(1, 1)}, 0, 0},                        // a corner
      {{XZ(0, 0), XZ(1, 0), XZ(0, 1), XZ(1, 1)}, 1, 0.5f},                     // an edge
      {{XZ(0, 0), XZ(0.01f, 0), XZ(0, 0.01f), XZ(0.01f, 0.01f)}, 0.4f, 0.2f},  // small
  };
  for (const Case& c : cases) {
    DVector3 p = Map(c.q, c.u, c.v);
    p.y = 123;  // y plays no part
    float u = -1, v = -1;
    ASSERT_TRUE(DQuadInverseBilinear(p, c.q[0], c.q[1], c.q[2], c.q[3], &u, &v)) << c.u << "," << c.v;
    EXPECT_NEAR(u, c.u, 1e-4f);
    EXPECT_NEAR(v, c.v, 1e-4f);
  }
}

TEST(DQuadInverseBilinear, OutsidePointsAndDegeneratePatchesAreRefused) {
  const DVector3 sq[4] = {XZ(0, 0), XZ(1, 0), XZ(0, 1), XZ(1, 1)};
  const DVector3 outside[] = {XZ(-0.1f, 0.5f), XZ(1.1f, 0.5f), XZ(0.5f, -0.1f), XZ(0.5f, 1.2f), XZ(5, 5)};
  for (const DVector3& p : outside) {
    float u = 7, v = 7;
    EXPECT_FALSE(DQuadInverseBilinear(p, sq[0], sq[1], sq[2], sq[3], &u, &v)) << p.x << "," << p.z;
    EXPECT_EQ(u, 7);
    EXPECT_EQ(v, 7);
  }
  // All corners on one line, or all in one point.
  float u, v;
  EXPECT_FALSE(DQuadInverseBilinear(XZ(0.5f, 0.5f), XZ(0, 0), XZ(1, 1), XZ(2, 2), XZ(3, 3), &u, &v));
  EXPECT_FALSE(DQuadInverseBilinear(XZ(1, 1), XZ(0, 0), XZ(1, 1), XZ(2, 2), XZ(3, 3), &u, &v));
  EXPECT_FALSE(DQuadInverseBilinear(XZ(0, 0), XZ(0, 0), XZ(0, 0), XZ(0, 0), XZ(0, 0), &u, &v));
}

TEST(DQuadInverseBilinear, RandomConvexPatchesRoundTrip) {
  marlSeedRandom(1234);
  int solved = 0;
  for (int i = 0; i < 2000; i++) {
    // A unit square with each corner jittered by up to 0.3: always convex.
    DVector3 q[4] = {XZ(0, 0), XZ(10, 0), XZ(0, 10), XZ(10, 10)};
    for (DVector3& c : q) {
      c.x += (Rand01() - 0.5f) * 6;
      c.z += (Rand01() - 0.5f) * 6;
    }
    float u0 = Rand01(), v0 = Rand01();
    DVector3 p = Map(q, u0, v0);
    float u, v;
    ASSERT_TRUE(DQuadInverseBilinear(p, q[0], q[1], q[2], q[3], &u, &v)) << i;
    EXPECT_NEAR(u, u0, 1e-3f) << i;
    EXPECT_NEAR(v, v0, 1e-3f) << i;
    solved++;
  }
  EXPECT_EQ(solved, 2000);
}
