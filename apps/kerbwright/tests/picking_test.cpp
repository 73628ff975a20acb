// Picking: ray against triangle, sphere and model, over tables of rays.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qalloc.h>

#include "picking.h"

namespace {

// A model of quads (two triangles each) given by their four corners.
DGeode* MakeQuads(const std::vector<std::array<DVector3, 4>>& quads) {
  // The caller owns the returned model; the tests here hand it to a unique_ptr.
  DGeode* m = new DGeode("quads");
  DGeob* g = m->AddGeob();
  g->vertices = int(quads.size() * 4);
  g->indices = int(quads.size() * 6);
  g->vertex = static_cast<float*>(qcalloc(size_t(g->vertices) * 3 * sizeof(float)));
  g->index = static_cast<uint16_t*>(qcalloc(size_t(g->indices) * sizeof(uint16_t)));
  for (size_t q = 0; q < quads.size(); q++) {
    for (int c = 0; c < 4; c++) {
      // Vertices are packed as three floats each: corner 2 of quad 1 is vertex 6 and starts at
      // float 18.
      float* v = g->vertex + (q * 4 + size_t(c)) * 3;
      v[0] = quads[q][size_t(c)].x;
      v[1] = quads[q][size_t(c)].y;
      v[2] = quads[q][size_t(c)].z;
    }
    // Quad 1 has b = 4 and gets the triangles 4, 5, 6 and 4, 6, 7. Both share the diagonal from
    // corner 0 to corner 2, so the four corners must be given in order around the outline. The
    // indices are 16 bits wide, which limits a model to 16,384 quads.
    const uint16_t b = uint16_t(q * 4);
    const uint16_t idx[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
    std::memcpy(g->index + q * 6, idx, sizeof idx);
  }
  return m;
}

// A horizontal square of half size s at height y.
std::array<DVector3, 4> Floor(float y, float s, float cx = 0, float cz = 0) {
  // The corners go around the outline, as MakeQuads needs them. Floor(3, 1, 10, 0) covers x from 9
  // to 11 and z from -1 to 1.
  return {DVector3(cx - s, y, cz - s), DVector3(cx + s, y, cz - s), DVector3(cx + s, y, cz + s),
          DVector3(cx - s, y, cz + s)};
}

TEST(Picking, RayTriangleTable) {
  // With a at the origin and legs of length 1 along x and y, u and v are simply the x and y of the
  // point where the ray meets the plane. The point (0.6, 0.6) gives u + v = 1.2, more than 1, and
  // so misses.
  const DVector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  struct Case {
    const char* what;
    DVector3 o, d;
    bool hit;
    float t, u, v;
  };
  const Case cases[] = {
      {"straight through the inside", {0.25f, 0.25f, 1}, {0, 0, -1}, true, 1, 0.25f, 0.25f},
      {"from the back side (no culling)", {0.25f, 0.25f, -2}, {0, 0, 1}, true, 2, 0.25f, 0.25f},
      {"behind the origin: negative distance", {0.25f, 0.25f, -3}, {0, 0, -1}, true, -3, 0.25f, 0.25f},
      {"exactly through corner a", {0, 0, 1}, {0, 0, -1}, true, 1, 0, 0},
      {"on the edge u + v = 1", {0.5f, 0.5f, 1}, {0, 0, -1}, true, 1, 0.5f, 0.5f},
      {"outside beyond the hypotenuse", {0.6f, 0.6f, 1}, {0, 0, -1}, false, 0, 0, 0},
      {"outside left (u < 0)", {-0.1f, 0.5f, 1}, {0, 0, -1}, false, 0, 0, 0},
      {"in the triangle's plane", {-1, 0.2f, 0}, {1, 0, 0}, false, 0, 0, 0},
      {"longer direction scales t", {0.25f, 0.25f, 4}, {0, 0, -2}, true, 2, 0.25f, 0.25f},
  };
  for (const Case& k : cases) {
    float t = 0, u = 0, v = 0;
    EXPECT_EQ(IntersectRayTriangle(k.o, k.d, a, b, c, &t, &u, &v), k.hit) << k.what;
    // A miss promises nothing about t, u and v, so the zeros in those rows are only fillers.
    if (!k.hit) continue;
    // t counts lengths of d: from z = 4 along (0, 0, -2) the plane is reached at t = 2, not 4.
    EXPECT_NEAR(t, k.t, 1e-5f) << k.what;
    EXPECT_NEAR(u, k.u, 1e-5f) << k.what;
    EXPECT_NEAR(v, k.v, 1e-5f) << k.what;
  }
}

TEST(Picking, RaySphereTable) {
  // With the radius of 2 used below, the sphere reaches from z = -12 to z = -8 on its axis. A ray
  // 2 beside the axis still counts as a hit, one 2.5 beside it does not.
  const DVector3 centre(0, 0, -10);
  struct Case {
    const char* what;
    DVector3 o, d;
    bool hit;
    DVector3 point;
  };
  const Case cases[] = {
      {"head on from outside: the near side", {0, 0, 0}, {0, 0, -1}, true, {0, 0, -8}},
      {"grazing the rim", {2, 0, 0}, {0, 0, -1}, true, {2, 0, -10}},
      {"passing beside", {2.5f, 0, 0}, {0, 0, -1}, false, {}},
      {"sphere behind an outside origin", {0, 0, 0}, {0, 0, 1}, false, {}},
      {"from inside: the far side", {0, 0, -10}, {0, 0, 1}, true, {0, 0, -8}},
      {"from inside looking away from the centre", {0, 0, -11}, {0, 0, -1}, true, {0, 0, -12}},
  };
  for (const Case& k : cases) {
    DVector3 p;
    EXPECT_EQ(RaySphere(k.o, k.d, centre, 2, &p), k.hit) << k.what;
    // The point is optional: without it the answer must be the same.
    EXPECT_EQ(RaySphere(k.o, k.d, centre, 2, nullptr), k.hit) << k.what;
    if (!k.hit) continue;
    EXPECT_NEAR(p.x, k.point.x, 1e-4f) << k.what;
    EXPECT_NEAR(p.y, k.point.y, 1e-4f) << k.what;
    EXPECT_NEAR(p.z, k.point.z, 1e-4f) << k.what;
  }
}

TEST(Picking, RayModelTable) {
  // Floors at heights 0, 5 and 20 (the last one above the eye at 10).
  std::unique_ptr<DGeode> m(MakeQuads({Floor(0, 10), Floor(5, 2), Floor(20, 10)}));
  struct Case {
    const char* what;
    DVector3 o, d;
    bool hit;
    float y, t;
  };
  const Case cases[] = {
      {"down through the small floor first", {0, 10, 0}, {0, -1, 0}, true, 5, 5},
      {"down beside the small floor", {5, 10, 5}, {0, -1, 0}, true, 0, 10},
      {"up: only the floor above counts", {0, 10, 0}, {0, 1, 0}, true, 20, 10},
      {"outside every floor", {50, 10, 0}, {0, -1, 0}, false, 0, 0},
      {"below everything looking down", {0, -1, 0}, {0, -1, 0}, false, 0, 0},
  };
  for (const Case& k : cases) {
    // No row expects a hit at (7, 7, 7), so a point written on a miss shows up.
    DVector3 hit(7, 7, 7);
    float t = -1;
    // RayGeode takes the direction first and the origin third, while the triangle and sphere
    // functions take the origin first. All are DVector3, so the compiler does not catch a swap.
    EXPECT_EQ(RayGeode(k.d, &hit, k.o, m.get(), &t), k.hit) << k.what;
    if (!k.hit) {
      // A miss must leave the point exactly as it was; t is not checked then.
      EXPECT_EQ(hit, DVector3(7, 7, 7)) << k.what;
      continue;
    }
    // The ray down at x = 5, z = 5 passes the small floor, which ends at 2, and travels from y =
    // 10 to y = 0, so t is 10.
    EXPECT_NEAR(hit.y, k.y, 1e-4f) << k.what;
    EXPECT_NEAR(t, k.t, 1e-4f) << k.what;
  }
}

TEST(Picking, HitsBehindTheEyeNeverHideThoseInFront) {
  // A model that surrounds the eye: a floor below and a ceiling far behind
  // along the ray's back. The nearest hit by absolute distance would be the
  // one behind; only the one in front counts.
  std::unique_ptr<DGeode> m(MakeQuads({Floor(-50, 10), Floor(1, 10)}));
  DVector3 hit;
  float t = 0;
  // Along this ray the floor at y = -50 has t = -50 and the one at y = 1 has t = 1. Taking the
  // smallest signed t would give the wrong one, so negative distances must be dropped before
  // comparing.
  ASSERT_TRUE(RayGeode(DVector3(0, 1, 0), &hit, DVector3(0, 0, 0), m.get(), &t));
  EXPECT_NEAR(hit.y, 1, 1e-5f);
  EXPECT_GT(t, 0);
  // And picking over nodes finds the model around the camera.
  std::vector<PickNode> nodes(1);
  // The node only borrows the model; the unique_ptr keeps it and must outlive the picking.
  nodes[0].model = m.get();
  ModelSphere(m.get(), &nodes[0].centre, &nodes[0].radius);
  DVector3 p;
  // The result is the index of the node hit, here the only one.
  EXPECT_EQ(PickNodes(nodes, DVector3(0, 0, 0), DVector3(0, 1, 0), &p), 0);
  EXPECT_NEAR(p.y, 1, 1e-5f);
}

TEST(Picking, NodesGiveTheNearestAndSkipSky) {
  std::unique_ptr<DGeode> ground(MakeQuads({Floor(0, 100)}));
  std::unique_ptr<DGeode> box(MakeQuads({Floor(3, 1, 10, 0)}));
  std::unique_ptr<DGeode> sky(MakeQuads({Floor(8, 100)}));
  std::vector<PickNode> nodes(3);
  const DGeode* models[3] = {ground.get(), box.get(), sky.get()};
  for (int i = 0; i < 3; i++) {
    nodes[size_t(i)].model = models[i];
    ModelSphere(models[i], &nodes[size_t(i)].centre, &nodes[size_t(i)].radius);
  }
  // The sky's floor at y = 8 lies between the eye at 10 and the other two, so without this flag it
  // would be the nearest hit in both downward picks.
  nodes[2].sky = true;
  DVector3 hit(1, 2, 3);
  // At x = 10 the box is met at y = 3 after 7 units and the ground after 10, so node 1 wins
  // although node 0 comes first in the list.
  EXPECT_EQ(PickNodes(nodes, DVector3(10, 10, 0), DVector3(0, -1, 0), &hit), 1);
  EXPECT_NEAR(hit.y, 3, 1e-5f);
  // At x = -10 the ray passes the box, which starts at x = 9, and reaches the ground.
  EXPECT_EQ(PickNodes(nodes, DVector3(-10, 10, 0), DVector3(0, -1, 0), &hit), 0);
  EXPECT_NEAR(hit.y, 0, 1e-5f);
  // Nothing hit: the point keeps its value.
  hit.Set(1, 2, 3);
  // All three floors are below the eye at y = 10. No hit is -1, because 0 is a valid index.
  EXPECT_EQ(PickNodes(nodes, DVector3(-10, 10, 0), DVector3(0, 1, 0), &hit), -1);
  EXPECT_EQ(hit, DVector3(1, 2, 3));
}

TEST(Picking, SnapToVertexTakesTheNearestCorner) {
  std::unique_ptr<DGeode> m(MakeQuads({Floor(0, 10)}));
  PickSnap snap;
  snap.toVertex = true;
  DVector3 hit;
  float t = 0;
  ASSERT_TRUE(RayGeode(DVector3(0, -1, 0), &hit, DVector3(8, 5, 7), m.get(), &t, snap));
  // The ray meets the floor at (8, 0, 7), and the nearest corner is (10, 0, 10). The comparison is
  // exact because snapping returns the vertex itself, not a computed point.
  EXPECT_EQ(hit, DVector3(10, 0, 10));
}

TEST(Picking, DropToSurfaceFindsTheFloorBelowOrUpTo100Above) {
  std::unique_ptr<DGeode> m(MakeQuads({Floor(0, 10)}));
  std::vector<PickNode> nodes(1);
  nodes[0].model = m.get();
  ModelSphere(m.get(), &nodes[0].centre, &nodes[0].radius);
  DVector3 p(1, 7, 1);
  EXPECT_TRUE(DropToSurface(nodes, &p));
  EXPECT_NEAR(p.y, 0, 1e-5f);
  // In a hole 50 below the surface: the search rises until it finds it.
  p.Set(1, -50, 1);
  // The floor is 50 above the point, within the reach of 100; from -150 below it is out of reach.
  EXPECT_TRUE(DropToSurface(nodes, &p));
  EXPECT_NEAR(p.y, 0, 1e-5f);
  p.Set(1, -150, 1);
  EXPECT_FALSE(DropToSurface(nodes, &p));
  // A failed drop leaves the height untouched, hence the exact comparison.
  EXPECT_EQ(p.y, -150);
}

}  // namespace
