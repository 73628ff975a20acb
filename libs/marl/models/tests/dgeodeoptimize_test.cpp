// Model optimisation: welding, packing, sorting, burst merging and material
// clean-up over small hand-made geobs.
#include "support/geobfixture.h"

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodeoptimize.h>
#include <marl/dmaterial.h>
#include <tessel/qalloc.h>
#include <testkit/reportcapture.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using testgeo::Fill;
using testgeo::Floats;
using testgeo::Vec;

namespace {

// Widening to int lets a whole index list be compared with a plain list of numbers and printed as
// numbers on failure.
std::vector<int> Idx(const DGeob* g) {
  return std::vector<int>(g->index, g->index + g->indices);
}

// Each entry is {start, count, material id, vertices per primitive}. Start and count are index
// figures multiplied by the vertices per primitive: {9, 9, 3, 3} is three indices from index
// position 3, and {12, 16, 0, 4} is four indices, also from position 3. The index list itself must
// be filled separately.
void SetBursts(DGeob* g, std::initializer_list<std::array<int, 4>> bursts) {
  g->bursts = 0;
  for (const auto& b : bursts) {
    g->burstStart[g->bursts] = b[0];
    g->burstCount[g->bursts] = b[1];
    g->burstMtlID[g->bursts] = b[2];
    g->burstVperP[g->bursts] = b[3];
    g->bursts++;
  }
}

// The pairwise scan the optimiser is defined by: for every vertex i and
// every later j that is exactly equal, indices of j become i.
int ReferenceWeld(DGeob* g) {
  // Counts equal pairs, not vertices removed: three equal vertices give the pairs (0,1), (0,2) and
  // (1,2), so 3. The optimiser has to return this same figure.
  int pairs = 0;
  // Compares with the float operators and not byte by byte, so 0 equals -0 and a NaN differs even
  // from itself. Colours, tangents and the original positions are not looked at.
  auto same = [&](int a, int b) {
    for (int c = 0; c < 3; c++)
      if (g->vertex[a * 3 + c] != g->vertex[b * 3 + c]) return false;
    if (g->tvertex)
      for (int c = 0; c < 2; c++)
        if (g->tvertex[a * 2 + c] != g->tvertex[b * 2 + c]) return false;
    if (g->normal)
      for (int c = 0; c < 3; c++)
        if (g->normal[a * 3 + c] != g->normal[b * 3 + c]) return false;
    return true;
  };
  for (int i = 0; i < g->vertices; i++)
    for (int j = i + 1; j < g->vertices; j++)
      if (same(i, j)) {
        // As i rises, the lowest vertex of an equal group takes over the indices first. Later
        // pairs of that group find no index left to change but are still counted.
        for (int k = 0; k < g->indices; k++)
          if (g->index[k] == j) g->index[k] = uint16_t(i);
        pairs++;
      }
  return pairs;
}

}  // namespace

TEST(DGeodeOptimize, WeldThenPackTwoTrianglesSharingAnEdge) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 3, 4, 5});
  g->vertexOriginal = Floats({10, 0, 0, 11, 0, 0, 10, 1, 0, 11, 0, 0, 10, 1, 0, 11, 1, 0});
  // Vertices 1 and 3 are equal, and so are 2 and 4, which makes two pairs. Vertex 5 has no equal
  // and keeps its number until the packing.
  EXPECT_EQ(DGeobWeldVertices(g), 2);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 2, 1, 2, 5}));
  EXPECT_EQ(g->vertices, 6);  // welding keeps the arrays
  // After welding, only 0, 1, 2 and 5 are used. The gaps at 3 and 4 give the result 2, and vertex
  // 5 moves into 3.
  EXPECT_EQ(DGeobPackIndices(g), 2);
  EXPECT_EQ(g->vertices, 4);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(Vec(g->vertex + 9, 3), std::vector<float>({1, 1, 0}));
  // The untransformed copy moves with the positions.
  EXPECT_EQ(Vec(g->vertexOriginal, 12), std::vector<float>({10, 0, 0, 11, 0, 0, 10, 1, 0, 11, 1, 0}));
}

TEST(DGeodeOptimize, WeldComparesWhatTheGeobHas) {
  struct Case {
    const char* what;
    bool tex, norm;
    // Equal pairs left by the attributes present. Position alone gives (0,1), (0,2) and (1,2);
    // texture coordinates leave only (0,2), normals leave only (0,1), and with both no pair is
    // left.
    int pairs;
  };
  // Vertices 0, 1 and 2 share the position; 1 differs from 0 in texture
  // coordinates, 2 from 0 in the normal; colours never count.
  const Case cases[] = {
      {"positions only", false, false, 3},
      {"with texture coordinates", true, false, 1},
      {"with normals", false, true, 1},
      {"with both", true, true, 0},
  };
  for (const Case& c : cases) {
    DGeode model("m");
    DGeob* g = model.AddGeob();
    Fill(g, {1, 2, 3, 1, 2, 3, 1, 2, 3}, {0, 1, 2});
    // The three colours all differ, so the first case would give 0 instead of 3 if colours took
    // part.
    g->vcolor = Floats({1, 0, 0, 0, 1, 0, 0, 0, 1});
    if (c.tex) g->tvertex = Floats({0, 0, 0.5f, 0, 0, 0});
    if (c.norm) g->normal = Floats({0, 1, 0, 0, 1, 0, 1, 0, 0});
    EXPECT_EQ(DGeobWeldVertices(g), c.pairs) << c.what;
  }
}

TEST(DGeodeOptimize, WeldTreatsSignedZerosAsEqualAndNaNAsNeverEqual) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  float nan = std::nanf("");
  Fill(g, {0, 0, 0, -0.0f, 0, -0.0f, nan, 0, 0, nan, 0, 0}, {0, 1, 2, 3, 1, 0});
  // Only 0 and 1 match, through their signed zeros. Vertices 2 and 3 hold the same NaN but stay
  // apart, so a search by hash or by bytes needs care with both cases to agree with the float
  // comparison.
  EXPECT_EQ(DGeobWeldVertices(g), 1);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 0, 2, 3, 0, 0}));
}

TEST(DGeodeOptimize, WeldGivesThePairwiseScansResultOnLargeGeobs) {
  // Random positions from a small grid, so that many coincide, with some
  // texture coordinates that split them again.
  for (int size : {100, 3000}) {
    DGeode model("m");
    DGeob* a = model.AddGeob();
    DGeob* b = model.AddGeob();
    std::vector<float> pos(size_t(size) * 3), uv(size_t(size) * 2);
    std::vector<int> idx(size_t(size) * 2);
    // A fixed seed for each size makes every run use the same geob, so a failure can be repeated.
    uint32_t seed = 12345 + size;
    // A linear congruential generator on wrapping 32-bit arithmetic. The result is taken from the
    // upper 16 bits because the low bits of such a generator repeat after a short cycle.
    auto next = [&seed](int mod) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % uint32_t(mod));
    };
    // Six steps per axis give 216 positions, and the two-valued texture coordinates make 864
    // different vertices at most. With 3000 vertices, equal ones are certain.
    for (float& f : pos) f = float(next(6)) * 0.5f;
    for (float& f : uv) f = float(next(2));
    for (int& i : idx) i = next(size);
    // Both geobs get their own copy of the same data, since each weld rewrites the index list in
    // place.
    for (DGeob* g : {a, b}) {
      g->vertices = size;
      g->vertex = static_cast<float*>(qcalloc(long(pos.size() * 4)));
      std::memcpy(g->vertex, pos.data(), pos.size() * 4);
      g->tvertex = static_cast<float*>(qcalloc(long(uv.size() * 4)));
      std::memcpy(g->tvertex, uv.data(), uv.size() * 4);
      g->indices = int(idx.size());
      g->index = static_cast<uint16_t*>(qcalloc(long(idx.size() * 2)));
      for (size_t k = 0; k < idx.size(); k++) g->index[k] = uint16_t(idx[k]);
    }
    EXPECT_EQ(DGeobWeldVertices(a), ReferenceWeld(b)) << size;
    // Equal counts alone would not show that each group was joined to its lowest vertex; the index
    // lists do.
    EXPECT_EQ(Idx(a), Idx(b)) << size;
  }
}

TEST(DGeodeOptimize, WeldOfAFullGeobOfEqualVerticesCountsEveryPair) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  g->vertices = DGeob::MAX_VERTICES;
  // The positions are never filled in: the test relies on qcalloc giving zeroed memory, which
  // makes all vertices equal.
  g->vertex = static_cast<float*>(qcalloc(long(g->vertices) * 12));
  g->indices = g->vertices;
  g->index = static_cast<uint16_t*>(qcalloc(long(g->indices) * 2));
  for (int i = 0; i < g->indices; i++) g->index[i] = uint16_t(i);
  // The pairs are 65,536 * 65,535 / 2 = 2,147,450,880, which is just below the largest 32-bit int,
  // 2,147,483,647. A full geob is therefore the largest case the int result has to hold.
  EXPECT_EQ(DGeobWeldVertices(g), 32768 * 65535);  // every pair of 65,536
  for (int i = 0; i < g->indices; i++) ASSERT_EQ(g->index[i], 0);
  EXPECT_EQ(DGeobPackIndices(g), 0);  // nothing below the highest index
  // The highest index is 0, so one vertex stays. The 65,535 vertices dropped above it do not
  // appear in the return value.
  EXPECT_EQ(g->vertices, 1);
}

TEST(DGeodeOptimize, PackMovesTheHighestUsedVerticesIntoTheGaps) {
  struct Case {
    std::vector<int> indices;
    int vertices;
    // Counts the unused vertices below the highest used one, not all that are dropped: {0, 1, 2}
    // out of five vertices gives 0, though two go. For {3, 0, 3} the gaps are 1 and 2, which gives
    // 2.
    int removed;
    std::vector<int> packed;
  };
  const Case cases[] = {
      {{5, 6, 7, 8, 9, 5}, 10, 5, {4, 3, 2, 1, 0, 4}},  // 9 -> 0, 8 -> 1, ...
      {{0, 1, 2}, 5, 0, {0, 1, 2}},                     // unused above the top stay out
      {{0, 4, 2}, 5, 2, {0, 1, 2}},                     // 4 moves into 1
      {{3, 0, 3}, 4, 2, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    DGeode model("m");
    DGeob* g = model.AddGeob();
    std::vector<float> pos;
    // Each position carries its own vertex number as x, so after the move the x found through an
    // index tells which vertex it was.
    for (int v = 0; v < c.vertices; v++) pos.insert(pos.end(), {float(v), 0, 0});
    g->vertices = c.vertices;
    g->vertex = static_cast<float*>(qcalloc(long(pos.size() * 4)));
    std::memcpy(g->vertex, pos.data(), pos.size() * 4);
    g->normal = static_cast<float*>(qcalloc(long(pos.size() * 4)));
    // The normals carry the same numbers, to show that they move together with the positions.
    std::memcpy(g->normal, pos.data(), pos.size() * 4);
    g->indices = int(c.indices.size());
    g->index = static_cast<uint16_t*>(qcalloc(long(c.indices.size() * 2)));
    for (size_t k = 0; k < c.indices.size(); k++) g->index[k] = uint16_t(c.indices[k]);
    EXPECT_EQ(DGeobPackIndices(g), c.removed);
    EXPECT_EQ(Idx(g), c.packed);
    // Every index still names the position it named before.
    for (size_t k = 0; k < c.indices.size(); k++) {
      EXPECT_EQ(g->vertex[g->index[k] * 3], float(c.indices[k]));
      EXPECT_EQ(g->normal[g->index[k] * 3], float(c.indices[k]));
    }
  }
}

TEST(DGeodeOptimize, PackAndSortLeaveGeobsWithoutIndicesOrWithBadIndicesAlone) {
  ReportCapture rc;
  DGeode model("m");
  DGeob* g = model.AddGeob();
  // A new geob has no indices; both calls must return without touching its arrays and without a
  // report.
  EXPECT_EQ(DGeobPackIndices(g), 0);
  DGeobSortVertices(g);
  // Two vertices and an index of 7: following it would read and write outside the arrays, so the
  // geob must stay as it is.
  Fill(g, {0, 0, 0, 1, 0, 0}, {0, 1, 7});
  EXPECT_EQ(DGeobPackIndices(g), 0);
  DGeobSortVertices(g);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 7}));
  EXPECT_EQ(g->vertices, 2);
  // One report from the packing and one from the sort.
  EXPECT_EQ(rc.Count("out of vertex range"), 2);
}

TEST(DGeodeOptimize, SortNumbersVerticesInOrderOfFirstUse) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  // In order of first use, 3 becomes 0, 1 stays 1, 4 becomes 2, 0 becomes 3 and 2 becomes 4. The
  // repeated 3 gets no second number.
  Fill(g, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}, {3, 1, 3, 4, 0, 2});
  g->tvertex = Floats({0, 0, 1, 0, 2, 0, 3, 0, 4, 0});
  g->vertexOriginal = Floats({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0});
  // Tangents have four floats per vertex, so tangent[16] below is the first float of the last
  // vertex, which was number 2.
  g->tangent = Floats({0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0, 1});
  DGeobSortVertices(g);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 0, 2, 3, 4}));
  EXPECT_EQ(Vec(g->vertex, 15), std::vector<float>({3, 0, 0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(Vec(g->tvertex, 10), std::vector<float>({3, 0, 1, 0, 4, 0, 0, 0, 2, 0}));
  EXPECT_EQ(Vec(g->vertexOriginal, 15), Vec(g->vertex, 15));
  EXPECT_EQ(g->tangent[0], 3);
  EXPECT_EQ(g->tangent[16], 2);
}

TEST(DGeodeOptimize, SortKeepsUnusedVerticesAfterTheUsedOnes) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  // Vertex 1 is never used; the exchanges leave it behind the used ones.
  Fill(g, {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, {2, 0, 3});
  // Traced by x: {0, 1, 2, 3} becomes {2, 1, 0, 3}, then {2, 0, 1, 3}, then {2, 0, 3, 1}. Each
  // exchange can move a vertex still to come, so its current place has to be followed. Unlike
  // packing, the sort drops nothing.
  DGeobSortVertices(g);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 2}));
  EXPECT_EQ(Vec(g->vertex, 12), std::vector<float>({2, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0, 0}));
}

namespace {

// A model with one multi material of n sub-materials (named s0, s1, ...).
DMaterial* MultiMaterial(DGeode* model, int subs) {
  DMaterial* m = new DMaterial();
  m->name = "multi";
  for (int s = 0; s < subs; s++) {
    DMaterial* sub = new DMaterial();
    sub->name = ("s" + std::to_string(s)).c_str();
    m->AddSubMaterial(sub);
  }
  // The material takes the next free number, the one a geob's materialRef has to name: 0 in an
  // empty model, 1 after one earlier material.
  model->material[model->materials++] = m;
  return m;
}

}  // namespace

TEST(DGeodeOptimize, BurstsOfOneMaterialMergeInOrderOfFirstAppearance) {
  DGeode model("m");
  MultiMaterial(&model, 4);
  DGeob* g = model.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 1, 2, 0, 2, 0, 1});
  SetBursts(g, {{0, 9, 2, 3}, {9, 9, 3, 3}, {18, 9, 2, 3}});
  // Returns the number of bursts saved, here 3 - 2. The indices of the third burst move up behind
  // those of the first, and the burst of material 3 follows them.
  EXPECT_EQ(DGeobOptimizeBursts(g), 1);
  ASSERT_EQ(g->bursts, 2);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 2, 2, 0, 1, 1, 2, 0}));
  EXPECT_EQ(g->burstStart[0], 0);
  EXPECT_EQ(g->burstCount[0], 18);
  EXPECT_EQ(g->burstMtlID[0], 2);
  EXPECT_EQ(g->burstStart[1], 18);
  EXPECT_EQ(g->burstCount[1], 9);
  EXPECT_EQ(g->burstMtlID[1], 3);
}

TEST(DGeodeOptimize, BurstIdsNamingOneMaterialAreUnified) {
  DGeode model("m");
  MultiMaterial(&model, 2);  // ids 1, 5 and 9 all select the last one
  DGeob* g = model.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 1, 2, 0, 2, 0, 1});
  // With two sub-materials, any id past the end selects the last one, so 5 and 9 mean the same and
  // their bursts can join across the burst of id 0.
  SetBursts(g, {{0, 9, 5, 3}, {9, 9, 0, 3}, {18, 9, 9, 3}});
  EXPECT_EQ(DGeobOptimizeBursts(g), 1);
  // The merged burst keeps the id met first; it is not rewritten to 1.
  EXPECT_EQ(g->burstMtlID[0], 5);
  EXPECT_EQ(g->burstCount[0], 18);
  EXPECT_EQ(g->burstMtlID[1], 0);
}

TEST(DGeodeOptimize, QuadBurstsKeepTheirPrimitiveSize) {
  DGeode model("m");
  model.material[model.materials++] = new DMaterial();
  DGeob* g = model.AddGeob();
  // A triangle, a quad, and a second quad and triangle of the same material:
  // quads join quads and triangles join triangles.
  Fill(g, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2, 3, 3, 2, 1, 0, 2, 3, 0});
  // The index positions are 0, 12 / 4 = 3, 28 / 4 = 7 and 33 / 3 = 11. Starts are scaled by the
  // burst's own primitive size, so they can't be compared between triangles and quads without
  // dividing first.
  SetBursts(g, {{0, 9, 0, 3}, {12, 16, 0, 4}, {28, 16, 0, 4}, {33, 9, 0, 3}});
  EXPECT_EQ(DGeobOptimizeBursts(g), 2);
  ASSERT_EQ(g->bursts, 2);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 2, 2, 3, 0, 0, 1, 2, 3, 3, 2, 1, 0}));
  EXPECT_EQ(g->burstVperP[0], 3);
  EXPECT_EQ(g->burstStart[0], 0);
  EXPECT_EQ(g->burstCount[0], 18);
  EXPECT_EQ(g->burstVperP[1], 4);
  EXPECT_EQ(g->burstStart[1], 24);  // index position 6, times 4
  EXPECT_EQ(g->burstCount[1], 32);
}

TEST(DGeodeOptimize, OneBurstOrNoIndicesIsLeftAlone) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 1, 0});
  EXPECT_EQ(DGeobOptimizeBursts(g), 0);
  EXPECT_EQ(Idx(g), std::vector<int>({2, 1, 0}));
  DGeob* empty = model.AddGeob();
  // Two bursts but no index list: the count of bursts alone must not start the merge.
  empty->bursts = 2;
  EXPECT_EQ(DGeobOptimizeBursts(empty), 0);
}

TEST(DGeodeOptimize, DamagedBurstsNeverReachPastTheIndexList) {
  DGeode model("m");
  DGeob* g = model.AddGeob();
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 2, 1, 0});
  // In a list of six indices, the first burst asks for 300 from position 3, the second starts at
  // position -10, and only the third fits.
  SetBursts(g, {{9, 900, 0, 3}, {-30, 9, 1, 3}, {0, 18, 0, 3}});
  DGeobOptimizeBursts(g);
  for (int b = 0; b < g->bursts; b++) EXPECT_LE(g->burstStart[b] / 3 + g->burstCount[b] / 3, g->indices) << b;
}

TEST(DGeodeOptimize, AMultiMaterialWithOneUsedSubMaterialIsFlattened) {
  DGeode model("m");
  DMaterial* plain = new DMaterial();
  plain->name = "plain";
  model.material[model.materials++] = plain;
  MultiMaterial(&model, 6);
  DGeob* a = model.AddGeob();
  Fill(a, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2});
  a->materialRef = 1;
  // Both bursts name sub-material 4, so it is the only one in use; two bursts do not make two used
  // materials.
  SetBursts(a, {{0, 9, 4, 3}, {9, 9, 4, 3}});
  DGeob* b = model.AddGeob();
  Fill(b, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  // A used mark left on the multi material (by an earlier run, or stored in
  // its flags) does not keep it from being flattened.
  model.material[1]->flags |= DMaterial::USED;
  // Six sub-materials become one plain material, which saves five entries. It takes the place of
  // the multi material, so materialRef 1 stays right, while the burst ids have to go back to 0.
  EXPECT_EQ(FlattenMaterials(&model), 5);
  ASSERT_EQ(model.materials, 2);
  EXPECT_STREQ(model.material[1]->GetName(), "s4");
  EXPECT_EQ(model.material[1]->GetSubMaterialCount(), 0);
  EXPECT_EQ(a->burstMtlID[0], 0);
  EXPECT_EQ(a->burstMtlID[1], 0);
  EXPECT_EQ(model.material[0], plain);
}

TEST(DGeodeOptimize, MultiMaterialsWithSeveralUsedSubMaterialsStay) {
  DGeode model("m");
  MultiMaterial(&model, 3);
  DGeob* a = model.AddGeob();
  Fill(a, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 2});
  SetBursts(a, {{0, 9, 0, 3}, {9, 9, 2, 3}});
  // Sub-materials 0 and 2 are used. Even the unused 1 stays, since removing it would change what
  // id 2 selects.
  EXPECT_EQ(FlattenMaterials(&model), 0);
  EXPECT_EQ(model.material[0]->GetSubMaterialCount(), 3);
  EXPECT_EQ(a->burstMtlID[1], 2);
}

TEST(DGeodeOptimize, UnusedMaterialsAreDroppedAndTheRestRenumbered) {
  DGeode model("m");
  for (int i = 0; i < 4; i++) {
    model.material[i] = new DMaterial();
    model.material[i]->name = ("m" + std::to_string(i)).c_str();
  }
  model.materials = 4;
  DGeob* a = model.AddGeob();
  Fill(a, {0, 0, 0}, {0});
  a->materialRef = 3;
  DGeob* b = model.AddGeob();
  Fill(b, {0, 0, 0}, {0});
  b->materialRef = 1;
  DGeob* c = model.AddGeob();
  Fill(c, {0, 0, 0}, {0});
  c->materialRef = 1200;  // names no material, before and after
  // m0 and m2 have no user. The others keep their order, so m1 becomes 0 and m3 becomes 1, and the
  // references of the geobs follow.
  EXPECT_EQ(DGeodeOptMaterials(&model), 2);
  ASSERT_EQ(model.materials, 2);
  EXPECT_STREQ(model.material[0]->GetName(), "m1");
  EXPECT_STREQ(model.material[1]->GetName(), "m3");
  EXPECT_EQ(model.material[2], nullptr);
  EXPECT_EQ(a->materialRef, 1);
  EXPECT_EQ(b->materialRef, 0);
  // A reference outside the list has no new number and must not be used to look one up; it passes
  // through unchanged.
  EXPECT_EQ(c->materialRef, 1200);
}

TEST(DGeodeOptimize, OptimiseRunsTheStepsInOrderAndCountsFlattenedEntries) {
  DGeode model("m");
  MultiMaterial(&model, 3);
  model.material[model.materials++] = new DMaterial();  // unused
  DGeob* g = model.AddGeob();
  // Two faces per burst, duplicated corners, bursts of sub-material 1.
  Fill(g, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 9, 9, 9}, {0, 1, 2, 3, 4, 5});
  SetBursts(g, {{0, 9, 1, 3}, {9, 9, 1, 3}});
  // The return value leaves out the other savings: one burst merged, vertices 3, 4 and 5 welded to
  // 0, 1 and 2, and the unused corner at 9 9 9 dropped by packing.
  EXPECT_EQ(DGeodeOptimize(&model), 3);  // two sub-material entries and one material
  EXPECT_EQ(model.materials, 1);
  EXPECT_STREQ(model.material[0]->GetName(), "s1");
  EXPECT_EQ(g->bursts, 1);
  EXPECT_EQ(g->burstCount[0], 18);
  EXPECT_EQ(g->vertices, 3);
  EXPECT_EQ(Idx(g), std::vector<int>({0, 1, 2, 0, 1, 2}));
}

TEST(DGeodeOptimize, ModelOperationsSumOverGeobsAndTriangulateSaysNyi) {
  ReportCapture rc;
  DGeode model("m");
  for (int i = 0; i < 2; i++) {
    DGeob* g = model.AddGeob();
    Fill(g, {0, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 1, 2});
  }
  // In each geob vertices 0 and 1 are equal, which gives one pair. The indices become {0, 0, 2},
  // so packing then finds one gap per geob.
  EXPECT_EQ(DGeodeWeldVertices(&model), 2);
  EXPECT_EQ(DGeodePackIndices(&model), 2);
  DGeodeTriangulate(&model);
  EXPECT_EQ(rc.Count("DGeobTriangulate() NYI"), 2);
  DGeodeGenerateNormals(&model);
  ASSERT_NE(model.geob[1]->normal, nullptr);
  // The generated normals are replaced by two known ones, as packing has left two vertices in each
  // geob.
  qfree(model.geob[1]->normal);
  model.geob[1]->normal = Floats({0, 1, 0, 0, 0, 1});
  // Mirrors y only. A diagonal matrix reads the same by rows and by columns, so this test does not
  // fix the storage order.
  const float flip[9] = {1, 0, 0, 0, -1, 0, 0, 0, 1};
  DGeodeTransformNormals(&model, flip);
  EXPECT_EQ(Vec(model.geob[1]->normal, 6), std::vector<float>({0, -1, 0, 0, 0, 1}));
}
