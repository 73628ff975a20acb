// Geometry of model pieces: normals, tangents, adjacency, bounds, flips,
// checks and transforms, without a display.
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using testgeo::Fill;
using testgeo::Floats;
using testgeo::Vec;

namespace {

// Two triangles in the y = 0 plane sharing the edge 1-2, wound so that
// their normals point up (+y).
void UnitQuad(DGeob* g) {
  Fill(g, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1}, {0, 1, 2, 2, 1, 3});
}

void ExpectNear3(const float* v, float x, float y, float z) {
  EXPECT_NEAR(v[0], x, 1e-5f);
  EXPECT_NEAR(v[1], y, 1e-5f);
  EXPECT_NEAR(v[2], z, 1e-5f);
}

}  // namespace

TEST(DGeob, GenerateNormalsAveragesEveryTriangleAndGivesUpForUnreachedVertices) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  // A quad plus a vertex no triangle names; the second triangle lies in a
  // second burst of another material: normals come from the whole list.
  Fill(g, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 5, 5, 5}, {0, 1, 2, 2, 1, 3});
  g->bursts = 2;
  g->burstStart[0] = 0;
  g->burstCount[0] = 9;
  g->burstStart[1] = 9;
  g->burstCount[1] = 9;
  g->burstMtlID[1] = 1;
  g->burstVperP[1] = 3;
  g->GenerateNormals();
  ASSERT_NE(g->normal, nullptr);
  for (int v = 0; v < 4; v++) ExpectNear3(&g->normal[v * 3], 0, 1, 0);
  ExpectNear3(&g->normal[12], 0, 1, 0);  // unreached: the up vector

  // A fold: two triangles at right angles give the shared vertices the
  // normalised mean of both faces, each face counting once.
  DGeob* f = model.AddGeob();
  Fill(f, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 1, 0, 3});
  f->GenerateNormals();
  float k = std::sqrt(0.5f);
  ExpectNear3(&f->normal[0], k, k, 0);  // on both faces
  ExpectNear3(&f->normal[6], 0, 1, 0);  // on the floor only
  ExpectNear3(&f->normal[9], 1, 0, 0);  // on the wall only

  // EnsureNormals keeps what is there; DeleteNormals frees.
  f->normal[0] = 7;
  f->EnsureNormals();
  EXPECT_EQ(f->normal[0], 7);
  f->DeleteNormals();
  EXPECT_EQ(f->normal, nullptr);
  // Without vertices there is nothing to make.
  DGeob empty(&model);
  empty.GenerateNormals();
  EXPECT_EQ(empty.normal, nullptr);
}

TEST(DGeob, GenerateNormalsSkipsTrianglesNamingMissingVertices) {
  DGeob g(nullptr);
  Fill(&g, {0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2, 0, 1, 9});
  g.GenerateNormals();
  ExpectNear3(&g.normal[0], 0, 1, 0);
}

TEST(DGeob, TangentsFollowTheTextureMappingOfAPlainQuad) {
  DGeob g(nullptr);
  UnitQuad(&g);
  // u along x, v along z.
  g.tvertex = Floats({0, 0, 0, 1, 1, 0, 1, 1});
  g.EnsureTangents();
  ASSERT_NE(g.tangent, nullptr);
  EXPECT_EQ(g.vertices, 4);
  for (int v = 0; v < 4; v++) {
    ExpectNear3(&g.tangent[v * 4], 1, 0, 0);
    EXPECT_EQ(std::fabs(g.tangent[v * 4 + 3]), 1.0f);
  }
  // Without texture coordinates no tangents are made.
  DGeob bare(nullptr);
  UnitQuad(&bare);
  bare.EnsureTangents();
  EXPECT_NE(bare.normal, nullptr);
  EXPECT_EQ(bare.tangent, nullptr);
}

TEST(DGeob, MirroredMappingSplitsSharedVerticesIntoTwinsWithEveryArray) {
  DGeode model("data/mirror.dof");
  DGeob* g = model.AddGeob();
  UnitQuad(g);
  // The second triangle's mapping is mirrored in u: the two shared vertices
  // (1 and 2) get one twin each.
  g->tvertex = Floats({0, 0, 0, 1, 1, 0, /*v3*/ 0, 1});
  g->tvertex[2 * 1] = 0;  // v1 (0, 1)
  g->vcolor = Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  g->vertexOriginal = Floats({10, 0, 0, 10, 0, 1, 11, 0, 0, 11, 0, 1});
  // Mirror triangle 2 by giving vertex 3 u = -1 relative to vertex 2.
  g->tvertex[6] = 2;
  g->tvertex[7] = 1;
  g->tvertex[4] = 1;
  g->tvertex[5] = 0;
  // Triangle 0-1-2: uv (0,0) (0,1) (1,0); triangle 2-1-3: (1,0) (0,1) (2,1).
  // Recompute with u of v3 making the second triangle's determinant flip.
  g->tvertex[6] = -1;
  g->tvertex[7] = 1;
  ReportCapture rc;
  g->GenerateNormals();
  g->GenerateTangents();
  EXPECT_EQ(g->vertices, 6);
  ASSERT_EQ(rc.Debug().size(), 1u);
  EXPECT_EQ(rc.Debug()[0], "data/mirror.dof: 2 new indices to create (from 4 -> 6 vertices)\n");
  // The second triangle now names the twins of 2 and 1.
  EXPECT_EQ(g->index[3], 4);
  EXPECT_EQ(g->index[4], 5);
  EXPECT_EQ(g->index[5], 3);
  // Each twin copies position, mapping, normal, colour and the
  // untransformed position of the vertex it was split from.
  EXPECT_EQ(Vec(&g->vertex[12], 3), Vec(&g->vertex[6], 3));
  EXPECT_EQ(Vec(&g->vertex[15], 3), Vec(&g->vertex[3], 3));
  EXPECT_EQ(Vec(&g->tvertex[8], 2), Vec(&g->tvertex[4], 2));
  EXPECT_EQ(Vec(&g->normal[15], 3), Vec(&g->normal[3], 3));
  EXPECT_EQ(Vec(&g->vcolor[12], 3), std::vector<float>({0, 0, 1}));
  EXPECT_EQ(Vec(&g->vcolor[15], 3), std::vector<float>({0, 1, 0}));
  EXPECT_EQ(Vec(&g->vertexOriginal[12], 3), std::vector<float>({11, 0, 0}));
  EXPECT_EQ(Vec(&g->vertexOriginal[15], 3), std::vector<float>({10, 0, 1}));
  // Handedness: the first triangle's vertices and the twins disagree.
  EXPECT_EQ(g->tangent[2 * 4 + 3], -g->tangent[4 * 4 + 3]);
  // Running it again on the split geob adds nothing.
  rc.Clear();
  g->GenerateTangents();
  EXPECT_EQ(g->vertices, 6);
  EXPECT_TRUE(rc.Debug().empty());
}

TEST(DGeob, AdjacencyGivesTheFarVertexAcrossASharedEdgeOnly) {
  DGeob g(nullptr);
  UnitQuad(&g);  // (0,1,2) and (2,1,3) share 1-2
  uint16_t* adj = g.BuildAdjacency();
  ASSERT_NE(adj, nullptr);
  const int n = 6;
  for (int i = 0; i < n; i++) EXPECT_EQ(adj[i], g.index[i]);
  const uint16_t N = DGeob::NO_NEIGHBOUR;
  // Pairs (vertex, neighbour) per corner.
  const uint16_t want[12] = {0, N, 1, 3, 2, N, 2, 0, 1, N, 3, N};
  for (int i = 0; i < 12; i++) EXPECT_EQ(adj[n + i], want[i]) << "entry " << n + i;
  qfree(adj);
}

TEST(DGeob, AdjacencyTakesTheFirstTriangleInIndexOrderAndSkipsDegenerateOnes) {
  DGeob g(nullptr);
  // Edge 0-1 is held by triangle A (0,1,2), a degenerate B (1,0,0) and C
  // (1,0,3) and D (0,1,4) after it.
  Fill(&g, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, -2, 0}, {0, 1, 2, 1, 0, 0, 1, 0, 3, 0, 1, 4});
  uint16_t* adj = g.BuildAdjacency();
  ASSERT_NE(adj, nullptr);
  // Corner 0 of A (edge 0->1): the first other triangle is the degenerate B,
  // which gives no neighbour.
  EXPECT_EQ(adj[12 + 1], DGeob::NO_NEIGHBOUR);
  // Corner 0 of C (edge 1->0, third corner 3): A is first and lacks 3.
  EXPECT_EQ(adj[12 + 2 * 6 + 1], 2);
  // B's own corners have no neighbours.
  for (int i = 3; i < 6; i++) EXPECT_EQ(adj[12 + 2 * i + 1], DGeob::NO_NEIGHBOUR);
  qfree(adj);
}

TEST(DGeob, BoundingBoxUsesRealExtremesAndIsZeroWithoutVertices) {
  DGeob g(nullptr);
  Fill(&g, {100000, 1, 2, 200000, -3, 4}, {0, 1, 0});
  g.ComputeBounds();
  EXPECT_EQ(g.box.min.x, 100000);
  EXPECT_EQ(g.box.max.x, 200000);
  EXPECT_EQ(g.box.min.y, -3);
  EXPECT_EQ(g.center.x, 150000);
  EXPECT_FLOAT_EQ(g.radius, 0.5f * g.box.min.DistanceTo(g.box.max));
  DGeob empty(nullptr);
  DBox b(DVector3(1, 1, 1), DVector3(2, 2, 2));
  empty.GetBoundingBox(&b);
  EXPECT_EQ(b.min, DVector3());
  EXPECT_EQ(b.max, DVector3());
}

TEST(DGeob, FlipFacesSwapsTheBurstsCornersAndStaysInsideTheIndexList) {
  DGeob g(nullptr);
  UnitQuad(&g);
  g.bursts = 2;
  g.burstCount[0] = 9;  // first triangle
  g.burstStart[1] = 9;
  g.burstCount[1] = 900;  // claims far more than there is
  g.burstVperP[1] = 3;
  ReportCapture rc;
  g.FlipFaces(0);
  EXPECT_EQ(g.index[1], 2);
  EXPECT_EQ(g.index[2], 1);
  EXPECT_EQ(g.index[4], 1);
  g.FlipFaces(1);
  EXPECT_EQ(g.index[4], 3);
  EXPECT_EQ(g.index[5], 1);
  EXPECT_EQ(rc.Debug()[0], "DGeob:FlipFaces(); i0=0, n=1\n");
  EXPECT_EQ(rc.Debug()[1], "0, 1, 2 ->");
  EXPECT_EQ(rc.Debug()[2], " 0, 2, 1\n");
  g.FlipFaces(-1);
  EXPECT_TRUE(rc.Warned("DGeob:FlipFaces(-1) NYI"));
  EXPECT_EQ(g.index[1], 2);
}

TEST(DGeob, ChecksReportBadIndicesAndDegenerateTriangles) {
  DGeode model("m.dof");
  DGeob* g = model.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.00001f, 0, 0}, {0, 1, 2, 0, 0, 1, 0, 3, 2, 0, 1, 7});
  g->normal = Floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  ReportCapture rc;
  EXPECT_TRUE(g->CheckIndices());
  ASSERT_EQ(rc.Errors().size(), 2u);
  EXPECT_TRUE(rc.Erred("DGeob (geode m.dof); index 7 is out of vertex range 0..4."));
  EXPECT_TRUE(rc.Erred("DGeob (geode m.dof); index 7 is out of normals range 0..4."));
  rc.Clear();
  // (0,0,1) by indices and by position; (0,3,2) by position (v3 ~ v0).
  EXPECT_EQ(g->CheckDegenerate(), 2);
  EXPECT_TRUE(rc.Warned("Degenerate vertex by indices: 0/0/1"));
  EXPECT_TRUE(rc.Warned("CheckDegenerate() found 2 degenerate tris\n"));
  EXPECT_TRUE(model.CheckIndices());
}

TEST(DGeob, TransformsMoveEveryPosition) {
  DGeob g(nullptr);
  Fill(&g, {1, 2, 3, -1, 0, 2}, {0, 1, 0});
  ReportCapture rc;
  g.TranslateVertices(1, 1, 1);
  EXPECT_EQ(Vec(g.vertex, 6), std::vector<float>({2, 3, 4, 0, 1, 3}));
  g.ScaleVertices(2, 1, 0.5f);
  EXPECT_EQ(Vec(g.vertex, 6), std::vector<float>({4, 3, 2, 0, 1, 1.5f}));
  EXPECT_EQ(rc.Total(), 0);
  g.RotateVerticesY(float(M_PI / 2));  // x' = z, z' = -x
  ExpectNear3(g.vertex, 2, 3, -4);
  g.RotateVertices(0, 0, float(M_PI / 2));  // x' = y, y' = -x
  ExpectNear3(g.vertex, 3, -2, -4);
  g.RotateVertices(float(M_PI / 2), 0, 0);  // right-handed about x
  ExpectNear3(g.vertex, 3, 4, -2);
  g.normal = Floats({1, 0, 0, 0, 1, 0});
  const float m[9] = {0, -2, 0, 1, 0, 0, 0, 0, 1};
  g.TransformNormals(m);
  ExpectNear3(g.normal, 0, 1, 0);
  ExpectNear3(&g.normal[3], -2, 0, 0);  // not renormalised
  g.ScaleVertices(0, 0, 0);
  EXPECT_EQ(rc.Count("scaling by 0; model will be invisible"), 1);
  EXPECT_EQ(Vec(g.vertex, 3), std::vector<float>({0, 0, 0}));
}

TEST(DGeob, FindBurstUsesStoredUnits) {
  DGeob g(nullptr);
  g.bursts = 2;
  g.burstStart[0] = 0;
  g.burstCount[0] = 90;
  g.burstStart[1] = 90;
  g.burstCount[1] = 30;
  EXPECT_EQ(g.FindBurst(0), 0);
  EXPECT_EQ(g.FindBurst(89), 0);
  EXPECT_EQ(g.FindBurst(90), 1);
  EXPECT_EQ(g.FindBurst(120), -1);
}

TEST(DGeob, DumpWritesVerticesAndIndices) {
  testkit::TempDir dir;
  DGeode model("box");
  DGeob* g = model.AddGeob();
  Fill(g, {1, 2, 3}, {0});
  g->Dump(dir.file("g.txt").c_str());
  std::ifstream in(dir.file("g.txt"));
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "DGeob (from geode box)\n1 vertices\nV0: 1.000 2.000 3.000\n\n1 indices\nI0: 0\n");
  g->Dump((dir.file("missing") + "/x/y.txt").c_str());  // no file, no harm
}

TEST(DGeob, CopyFromTakesItsOwnArrays) {
  DGeob a(nullptr), b(nullptr);
  UnitQuad(&a);
  a.normal = Floats({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0});
  ASSERT_TRUE(b.CopyFrom(a));
  EXPECT_NE(b.vertex, a.vertex);
  EXPECT_EQ(Vec(b.vertex, 12), Vec(a.vertex, 12));
  EXPECT_EQ(b.bursts, 1);
  a.FreeArrays();
  EXPECT_EQ(b.vertex[5], 1);
}
