// Box tools used by the box tree and the track: sizes, open overlap, the
// boxes of segments and of turned boxes, and the named debug print.
#include <marl/dbox.h>
#include <marl/dmatrix3.h>
#include <marl/dmatrix4.h>

#include <cmath>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

namespace {
DBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return DBox(DVector3(x0, y0, z0), DVector3(x1, y1, z1));
}
void ExpectBox(const DBox& b, const DBox& want) {
  EXPECT_NEAR(b.min.x, want.min.x, 1e-5f);
  EXPECT_NEAR(b.min.y, want.min.y, 1e-5f);
  EXPECT_NEAR(b.min.z, want.min.z, 1e-5f);
  EXPECT_NEAR(b.max.x, want.max.x, 1e-5f);
  EXPECT_NEAR(b.max.y, want.max.y, 1e-5f);
  EXPECT_NEAR(b.max.z, want.max.z, 1e-5f);
}
}  // namespace

TEST(DBox, SizesAndOpenOverlap) {
  DBox a = Box(0, 1, 2, 3, 5, 7);
  EXPECT_EQ(a.GetSizeX(), 3);
  EXPECT_EQ(a.GetSizeY(), 4);
  EXPECT_EQ(a.GetSizeZ(), 5);
  struct {
    DBox b;
    bool overlaps;
  } cases[] = {
      {Box(1, 2, 3, 2, 3, 4), true},        // inside
      {Box(-1, -1, -1, 10, 10, 10), true},  // around
      {Box(3, 1, 2, 4, 5, 7), false},       // touches at x = 3
      {Box(-1, 1, 2, 0, 5, 7), false},      // touches at x = 0
      {Box(0, 5, 2, 3, 6, 7), false},       // touches at y = 5
      {Box(0, 1, 7, 3, 5, 8), false},       // touches at z = 7
      {Box(2.9f, 4.9f, 6.9f, 9, 9, 9), true}, {Box(4, 1, 2, 5, 5, 7), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(a.Overlaps(c.b), c.overlaps);
    EXPECT_EQ(c.b.Overlaps(a), c.overlaps);
  }
}

TEST(DBox, SegmentBoxPutsTheSmallerEndAtTheMinimum) {
  DBox b;
  b.FromSegment(DVector3(1, 2, 3), DVector3(0.6f, -0.8f, 0), 10);
  ExpectBox(b, Box(1, -6, 3, 7, 2, 3));
  b.FromSegment(DVector3(1, 2, 3), DVector3(-1, 0, 1), 2);
  ExpectBox(b, Box(-1, 2, 3, 1, 2, 5));
}

TEST(DBox, OrientedBoxFromEitherMatrixKind) {
  DVector3 c(10, 0, -5), half(2, 1, 0.5f);
  // A quarter turn about y swaps the x and z extents.
  DMatrix4 r4;
  r4.SetRotationY(3.14159265f / 2);
  DMatrix3 r3;
  r3.FromMatrix4(r4);
  DBox a, b;
  a.FromOrientedBox(c, half, r4);
  b.FromOrientedBox(c, half, r3);
  ExpectBox(a, Box(9.5f, -1, -7, 10.5f, 1, -3));
  ExpectBox(b, Box(9.5f, -1, -7, 10.5f, 1, -3));
  // An eighth turn about z: both x and y reach (2 + 1) / sqrt(2).
  DMatrix4 z;
  z.SetRotationZ(3.14159265f / 4);
  a.FromOrientedBox(DVector3(0, 0, 0), half, z);
  float e = 3 / std::sqrt(2.0f);
  ExpectBox(a, Box(-e, -e, -0.5f, e, e, 0.5f));
  // The translation of the matrix plays no part.
  z.Translate(100, 100, 100);
  a.FromOrientedBox(DVector3(0, 0, 0), half, z);
  ExpectBox(a, Box(-e, -e, -0.5f, e, e, 0.5f));
}

TEST(DBox, NamedDebugPrint) {
  ReportCapture reports;
  Box(0, 1, 2, 3.125f, 4, 5).DbgPrintNamed("wheel");
  ASSERT_EQ(reports.Debug().size(), 1u);
  EXPECT_NE(reports.Debug()[0].find("wheel: (0.00,1.00,2.00)-(3.12,4.00,5.00)"), std::string::npos)
      << reports.Debug()[0];
}
