// Shadow volumes: silhouettes, caps and extrusion, without a display.
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dshadowvolume.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <set>
#include <utility>

using testgeo::Fill;

namespace {

// Light straight down; triangles in the y = 0 plane whose normal points up
// face the light.
const DVector3 kDown(0, -1, 0);

// Two triangles sharing the edge 1-2, normals up ((p0-p2) x (p1-p2)).
void Quad(DGeob* g, float x = 0) {
  Fill(g, {x, 0, 0, x, 0, 1, x + 1, 0, 0, x + 1, 0, 1}, {0, 1, 2, 2, 1, 3});
}

std::set<std::pair<int, int>> EdgeSet(const DShadowVolume& v) {
  std::set<std::pair<int, int>> s;
  for (int i = 0; i < v.edges; i++) s.insert({v.edge[i].a, v.edge[i].b});
  return s;
}

}  // namespace

TEST(DShadowVolume, SharedEdgeOfTwoLitTrianglesCancels) {
  DGeode m("quad");
  Quad(m.AddGeob());
  DShadowVolume v;
  ReportCapture rc;
  v.Build(&m, kDown, 10);
  EXPECT_EQ(v.edges, 4);
  EXPECT_EQ(v.volumeVertices, 16);
  EXPECT_EQ(EdgeSet(v), (std::set<std::pair<int, int>>{{0, 1}, {2, 0}, {1, 3}, {3, 2}}));
  EXPECT_EQ(v.frontCap.count, 6);
  EXPECT_EQ(v.backCap.count, 0);
  EXPECT_EQ(rc.Debug()[0], "DShadowVol: geode 'quad' has index[6] = 2 triangles\n");
  EXPECT_EQ(rc.Debug()[1], "DShadowVol: geode 'quad' gets 24 extrusion vertices\n");
  EXPECT_TRUE(rc.Warnings().empty());
}

TEST(DShadowVolume, QuadsRunFromTheSecondEndToTheExtrudedFirst) {
  DGeode m("tri");
  Fill(m.AddGeob(), {0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2});
  DShadowVolume v;
  v.Build(&m, DVector3(0, -3, 0), 5);  // L is normalised before scaling
  ASSERT_EQ(v.edges, 3);
  EXPECT_EQ(v.frontCap.count, 3);
  EXPECT_EQ(v.backCap.count, 0);
  ASSERT_EQ(v.volumeVertices, 12);
  // First edge (0, 1): quad (p1, p0, p0 + E, p1 + E) with E = (0, -5, 0).
  const float want[16] = {0, 0, 1, 1, 0, 0, 0, 1, 0, -5, 0, 1, 0, -5, 1, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(v.volume[i], want[i]) << i;
}

TEST(DShadowVolume, TrianglesAwayFromTheLightFormTheShiftedBackCap) {
  DGeode m("m");
  // Normal up; light from below (direction +y) -> faces away.
  Fill(m.AddGeob(), {0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2});
  DShadowVolume v;
  v.Build(&m, DVector3(0, 1, 0), 2);
  EXPECT_EQ(v.edges, 0);
  EXPECT_EQ(v.volumeVertices, 0);
  ASSERT_EQ(v.backCap.count, 3);
  EXPECT_EQ(v.backCap.index[0], 2);  // i2, i1, i0
  EXPECT_EQ(v.backCap.index[2], 0);
  EXPECT_EQ(v.backCap.vertex[1], 2);  // p0 + E
}

TEST(DShadowVolume, TriangleEdgeOnToTheLightCountsAsLit) {
  DGeode m("m");
  // Normal along -z; light along y: dot 0.
  Fill(m.AddGeob(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 2, 1});
  DShadowVolume v;
  v.Build(&m, kDown, 1);
  EXPECT_EQ(v.frontCap.count, 3);
  EXPECT_EQ(v.edges, 3);
}

TEST(DShadowVolume, EveryPieceIsExtrudedOnceAndTheArrayIsNeverOverrun) {
  // Three separate quads in three pieces: each gives its own four edges; a
  // list carried across pieces would extrude the first quad three times
  // (40 quads for 24 triangles' worth of room).
  DGeode m("three");
  for (int i = 0; i < 3; i++) Quad(m.AddGeob(), float(i * 2));
  DShadowVolume v;
  v.Build(&m, kDown, 1);
  EXPECT_EQ(v.volumeVertices, 3 * 16);
  EXPECT_LE(v.volumeVertices, v.volumeCapacity);
  EXPECT_EQ(v.frontCap.count, 18);
  // Pieces' edges are kept apart even when their vertex numbers coincide.
  for (int q = 0; q < 3; q++) EXPECT_EQ(v.volume[q * 64 + 0], float(q * 2)) << q;
}

TEST(DShadowVolume, AllEdgesVolumeExtrudesEveryEdgeBy35) {
  DGeode m("m");
  Quad(m.AddGeob());
  DShadowVolume v;
  v.BuildAllEdges(&m, DVector3(0, -2, 0));
  EXPECT_EQ(v.volumeVertices, 24);
  // First quad: (v0, v1, v1 + 35L, v0 + 35L).
  EXPECT_EQ(v.volume[6], 1);
  EXPECT_EQ(v.volume[10], 1);
  EXPECT_EQ(v.volume[9], -35);
  EXPECT_EQ(v.volume[13], -35);
  v.Clear();
  EXPECT_EQ(v.volume, nullptr);
  EXPECT_EQ(v.volumeVertices, 0);
}

TEST(DShadowVolume, TrianglesNamingMissingVerticesAreSkipped) {
  DGeode m("m");
  Fill(m.AddGeob(), {0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2, 0, 5, 1});
  DShadowVolume v;
  v.Build(&m, kDown, 1);
  EXPECT_EQ(v.frontCap.count, 3);
}
