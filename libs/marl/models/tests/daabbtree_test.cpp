// The bounding-box tree: its shape after a build, the query's callback
// protocol, the reports, and a property test: over random triangle sets the
// query hands out exactly the triangles whose boxes a brute-force scan finds
// overlapping.
#include <marl/daabbtree.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/marlrandom.h>
#include <tessel/qalloc.h>

#include <gtest/gtest.h>

#include <testkit/reportcapture.h>
#include "support/geobfixture.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

DBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return DBox(DVector3(x0, y0, z0), DVector3(x1, y1, z1));
}

DBox TriangleBox(const DAABBTreePoly* p) {
  DBox b(DVector3(p->v[0][0], p->v[0][1], p->v[0][2]), DVector3(p->v[0][0], p->v[0][1], p->v[0][2]));
  for (const float* v : p->v) b.Union(DBox(DVector3(v[0], v[1], v[2]), DVector3(v[0], v[1], v[2])));
  return b;
}

bool Collect(DAABBTreePoly* p, void* ctx) {
  static_cast<std::vector<DAABBTreePoly*>*>(ctx)->push_back(p);
  return true;
}

float Rand(float lo, float hi) {
  return lo + (hi - lo) * float(marlRandom()) / float(MARL_RANDOM_MAX);
}

// Triangles of random size and place in a cube of the given size.
std::vector<float> RandomTriangles(int count, float size, float maxEdge) {
  std::vector<float> v;
  v.reserve(size_t(count) * 9);
  for (int i = 0; i < count; i++) {
    float cx = Rand(0, size), cy = Rand(0, size), cz = Rand(0, size);
    for (int k = 0; k < 3; k++) {
      v.push_back(cx + Rand(-maxEdge, maxEdge));
      v.push_back(cy + Rand(-maxEdge, maxEdge));
      v.push_back(cz + Rand(-maxEdge, maxEdge));
    }
  }
  return v;
}

void CheckLeaves(const DAABBTreeNode* n, int* leaves) {
  if (n->HasPolys()) {
    EXPECT_EQ(n->CountPolys(), 1);
    EXPECT_EQ(n->GetLeft(), nullptr);
    EXPECT_EQ(n->GetRight(), nullptr);
    (*leaves)++;
    return;
  }
  ASSERT_NE(n->GetLeft(), nullptr);
  ASSERT_NE(n->GetRight(), nullptr);
  EXPECT_EQ(n->GetLeft()->GetParent(), n);
  EXPECT_EQ(n->GetRight()->GetParent(), n);
  CheckLeaves(n->GetLeft(), leaves);
  CheckLeaves(n->GetRight(), leaves);
}

}  // namespace

TEST(DAABBTree, TwoTrianglesMakeARootWithTwoLeaves) {
  ReportCapture quiet;
  const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0, 0, 11, 0, 0, 10, 1, 0};
  DAABBTree tree;
  auto* a = new DAABBTreePoly(v, v + 3, v + 6);
  auto* b = new DAABBTreePoly(v + 9, v + 12, v + 15);
  tree.AddPoly(a);
  tree.AddPoly(b);
  EXPECT_EQ(tree.GetRoot()->CountPolys(), 2);
  EXPECT_EQ(tree.GetRoot()->GetPolys(), b);  // pushed onto the front
  tree.Build();
  DAABBTreeNode* root = tree.GetRoot();
  EXPECT_FALSE(root->HasPolys());
  ASSERT_NE(root->GetLeft(), nullptr);
  ASSERT_NE(root->GetRight(), nullptr);
  // x is the longest axis: the split at 5.5 sends the first triangle left.
  EXPECT_EQ(root->GetLeft()->GetPolys(), a);
  EXPECT_EQ(root->GetRight()->GetPolys(), b);
  EXPECT_EQ(root->GetBox().min, DVector3(0, 0, 0));
  EXPECT_EQ(root->GetBox().max, DVector3(11, 1, 0));
  EXPECT_EQ(root->GetLeft()->GetBox().max, DVector3(1, 1, 0));
  EXPECT_EQ(root->GetRight()->GetBox().min, DVector3(10, 0, 0));
}

TEST(DAABBTree, EqualCentroidsAreHalvedAndEveryLeafHoldsOnePolygon) {
  ReportCapture quiet;
  const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  DAABBTree tree;
  for (int i = 0; i < 7; i++) tree.AddPoly(new DAABBTreePoly(v, v + 3, v + 6));
  tree.Build();
  int leaves = 0;
  CheckLeaves(tree.GetRoot(), &leaves);
  EXPECT_EQ(leaves, 7);
  // All centroids fall below the middle of y: the first (7 - 1) / 2 + 1 = 4
  // stay on the left, the other 3 move right.
  int left = 0, right = 0;
  CheckLeaves(tree.GetRoot()->GetLeft(), &left);
  CheckLeaves(tree.GetRoot()->GetRight(), &right);
  EXPECT_EQ(left, 4);
  EXPECT_EQ(right, 3);
}

TEST(DAABBTree, QueryStopsAtTheFirstFalse) {
  ReportCapture quiet;
  std::vector<float> v = RandomTriangles(50, 10, 1);
  DAABBTree tree;
  for (int i = 0; i < 50; i++) tree.AddPoly(new DAABBTreePoly(&v[9 * i], &v[9 * i + 3], &v[9 * i + 6]));
  tree.Build();
  int calls = 0;
  auto stop = [](DAABBTreePoly*, void* ctx) {
    (*static_cast<int*>(ctx))++;
    return false;
  };
  EXPECT_FALSE(tree.Query(Box(-100, -100, -100, 100, 100, 100), stop, &calls));
  EXPECT_EQ(calls, 1);
  // Without a callback every query answers true.
  EXPECT_TRUE(tree.Query(Box(-100, -100, -100, 100, 100, 100), nullptr));
  // Nothing overlaps: no call, true.
  calls = 0;
  EXPECT_TRUE(tree.Query(Box(200, 200, 200, 300, 300, 300), stop, &calls));
  EXPECT_EQ(calls, 0);
}

TEST(DAABBTree, TouchingBoxesAreNoCandidatesAndALeafRootIsNotTested) {
  ReportCapture quiet;
  const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 1, 5, 0, 0, 6, 0, 0, 5, 1, 1};
  DAABBTree tree;
  tree.AddPoly(new DAABBTreePoly(v, v + 3, v + 6));
  // Before the build the root is a leaf and holds every polygon: the box is
  // not looked at.
  std::vector<DAABBTreePoly*> got;
  EXPECT_TRUE(tree.Query(Box(100, 100, 100, 101, 101, 101), Collect, &got));
  EXPECT_EQ(got.size(), 1u);
  tree.AddPoly(new DAABBTreePoly(v + 9, v + 12, v + 15));
  tree.Build();
  got.clear();
  tree.Query(Box(1, 0, 0, 2, 1, 1), Collect, &got);  // touches the first at x = 1
  EXPECT_TRUE(got.empty());
  tree.Query(Box(0.9f, 0.1f, 0.1f, 5.1f, 0.2f, 0.2f), Collect, &got);
  EXPECT_EQ(got.size(), 2u);
  // From a given node only its subtree is visited.
  got.clear();
  tree.Query(Box(-10, -10, -10, 10, 10, 10), Collect, &got, tree.GetRoot()->GetRight());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->v[0], v + 9);
}

TEST(DAABBTree, QueriesMatchABruteForceScan) {
  ReportCapture quiet;
  struct Set {
    uint32_t seed;
    int count;
    float size, edge, queryMax;
  } sets[] = {{1, 1, 10, 1, 5},
              {2, 2, 10, 1, 5},
              {3, 17, 10, 2, 4},
              {4, 500, 100, 2, 20},
              {5, 3000, 1000, 5, 60},
              {6, 2000, 20, 8, 3},
              // Far from the origin, beyond +-99999.
              {7, 300, 200, 3, 40}};
  for (const Set& s : sets) {
    marlSeedRandom(s.seed);
    std::vector<float> v = RandomTriangles(s.count, s.size, s.edge);
    if (s.seed == 7)
      for (size_t i = 0; i < v.size(); i += 3) v[i] += 150000;
    DAABBTree tree;
    std::vector<DAABBTreePoly*> all;
    for (int i = 0; i < s.count; i++) {
      all.push_back(new DAABBTreePoly(&v[9 * i], &v[9 * i + 3], &v[9 * i + 6]));
      tree.AddPoly(all.back());
    }
    tree.Build();
    if (s.count > 1) {
      int leaves = 0;
      CheckLeaves(tree.GetRoot(), &leaves);
      EXPECT_EQ(leaves, s.count);
    }
    for (int q = 0; q < 200; q++) {
      float x = Rand(-s.queryMax, s.size), y = Rand(-s.queryMax, s.size), z = Rand(-s.queryMax, s.size);
      if (s.seed == 7) x += 150000;
      DBox box = Box(x, y, z, x + Rand(0, s.queryMax), y + Rand(0, s.queryMax), z + Rand(0, s.queryMax));
      std::vector<DAABBTreePoly*> got;
      ASSERT_TRUE(tree.Query(box, Collect, &got));
      std::set<DAABBTreePoly*> gotSet(got.begin(), got.end());
      EXPECT_EQ(gotSet.size(), got.size()) << "a triangle was handed out twice";
      std::set<DAABBTreePoly*> want;
      for (DAABBTreePoly* p : all)
        if (TriangleBox(p).Overlaps(box)) want.insert(p);
      // A root that is a single leaf is not tested against the box.
      if (s.count == 1) want.insert(all[0]);
      EXPECT_EQ(gotSet, want) << "seed " << s.seed << " query " << q;
    }
  }
}

// CollectLeaves hands out the leaves Query visits, in its order, and cuts
// the list short at the room given. A node's box holds its children's, so a
// box within another is answered by the other's leaves that overlap it (the
// start itself always): what a search that keeps the leaves around a moving
// segment relies on.
TEST(DAABBTree, CollectedLeavesAreQuerysInItsOrderAndAnswerEveryBoxWithin) {
  ReportCapture quiet;
  for (uint32_t seed : {11u, 12u, 13u}) {
    marlSeedRandom(seed);
    const int count = seed == 11 ? 1 : 800;
    std::vector<float> v = RandomTriangles(count, 50, 3);
    DAABBTree tree;
    for (int i = 0; i < count; i++) tree.AddPoly(new DAABBTreePoly(&v[9 * i], &v[9 * i + 3], &v[9 * i + 6]));
    tree.Build();
    std::vector<const DAABBTreeNode*> work{tree.GetRoot()};
    while (!work.empty()) {
      const DAABBTreeNode* n = work.back();
      work.pop_back();
      for (const DAABBTreeNode* c : {n->GetLeft(), n->GetRight()}) {
        if (!c) continue;
        const DBox &a = n->GetBox(), &b = c->GetBox();
        EXPECT_TRUE(b.min.x >= a.min.x && b.min.y >= a.min.y && b.min.z >= a.min.z && b.max.x <= a.max.x &&
                    b.max.y <= a.max.y && b.max.z <= a.max.z);
        work.push_back(c);
      }
    }
    for (int q = 0; q < 200; q++) {
      DAABBTreeNode* from = q % 4 == 3 && tree.GetRoot()->GetLeft() ? tree.GetRoot()->GetLeft() : nullptr;
      const float x = Rand(-5, 50), y = Rand(-5, 50), z = Rand(-5, 50);
      const DBox big = Box(x, y, z, x + Rand(0, 10), y + Rand(0, 10), z + Rand(0, 10));
      std::vector<DAABBTreeNode*> leaves(count);
      const int n = tree.CollectLeaves(big, leaves.data(), count, from);
      leaves.resize(size_t(n));
      std::vector<DAABBTreePoly*> got, want;
      for (const DAABBTreeNode* l : leaves)
        for (DAABBTreePoly* p = l->GetPolys(); p; p = p->next) got.push_back(p);
      tree.Query(big, Collect, &want, from);
      EXPECT_EQ(got, want) << "seed " << seed << " query " << q;
      // Cut short: the first ones, and the whole count.
      DAABBTreeNode* few[3] = {};
      EXPECT_EQ(tree.CollectLeaves(big, few, 3, from), n);
      for (int i = 0; i < std::min(n, 3); i++) EXPECT_EQ(few[i], leaves[size_t(i)]);
      // A box within.
      const DBox small = Box(Rand(big.min.x, big.max.x), Rand(big.min.y, big.max.y),
                             Rand(big.min.z, big.max.z), big.max.x, big.max.y, big.max.z);
      const DAABBTreeNode* start = from ? from : tree.GetRoot();
      got.clear();
      want.clear();
      for (const DAABBTreeNode* l : leaves)
        if (l == start || l->GetBox().Overlaps(small))
          for (DAABBTreePoly* p = l->GetPolys(); p; p = p->next) got.push_back(p);
      tree.Query(small, Collect, &want, from);
      EXPECT_EQ(got, want) << "seed " << seed << " query " << q;
    }
  }
}

TEST(DAABBTree, GeobAndGeodeTrianglesPointIntoTheVertexArray) {
  ReportCapture quiet;
  DGeode geode;
  DGeob* g = geode.AddGeob();
  ASSERT_NE(g, nullptr);
  // The last index names no vertex.
  testgeo::Fill(g, {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1}, {0, 1, 2, 1, 3, 2, 0, 1, 9});
  DAABBTree tree;
  tree.AddGeode(&geode);
  EXPECT_EQ(tree.GetRoot()->CountPolys(), 2);
  // Front of the list: the last triangle added.
  DAABBTreePoly* p = tree.GetRoot()->GetPolys();
  EXPECT_EQ(p->v[0], g->vertex + 3);
  EXPECT_EQ(p->v[1], g->vertex + 9);
  EXPECT_EQ(p->v[2], g->vertex + 6);
  DVector3 c;
  p->GetCentroid(&c);
  EXPECT_NEAR(c.x, 2 * 0.3333333f, 1e-6f);
  EXPECT_NEAR(c.z, 2 * 0.3333333f, 1e-6f);
  tree.AddGeob(nullptr);
  tree.AddGeode(nullptr);
  EXPECT_EQ(tree.GetRoot()->CountPolys(), 2);
}

TEST(DAABBTree, UserBlocksAreFreedWithTheirPolygons) {
  int before = QMemoryLiveCount();
  {
    ReportCapture quiet;
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    DAABBTree tree;
    for (int i = 0; i < 3; i++) {
      auto* p = new DAABBTreePoly(v, v + 3, v + 6);
      p->user = qcalloc(16);
      tree.AddPoly(p);
    }
    tree.Build();
    EXPECT_EQ(QMemoryLiveCount(), before + 3);
  }
  EXPECT_EQ(QMemoryLiveCount(), before);
}

TEST(DAABBTree, DebugPrintAndDestructorReport) {
  ReportCapture reports;
  {
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0, 0, 11, 0, 0, 10, 1, 0};
    DAABBTree tree;
    tree.AddPoly(new DAABBTreePoly(v, v + 3, v + 6));
    tree.AddPoly(new DAABBTreePoly(v + 9, v + 12, v + 15));
    tree.Build();
    tree.DbgPrint();
  }
  const auto& d = reports.Debug();
  ASSERT_GE(d.size(), 5u);
  EXPECT_NE(d[0].find("0: Node (0.00,0.00,0.00)-(11.00,1.00,0.00); 0 polys"), std::string::npos) << d[0];
  EXPECT_NE(d[1].find("1:  Node (0.00,0.00,0.00)-(1.00,1.00,0.00); 1 polys"), std::string::npos) << d[1];
  EXPECT_NE(d[2].find("1:  Node (10.00,0.00,0.00)-(11.00,1.00,0.00); 1 polys"), std::string::npos) << d[2];
  EXPECT_NE(d[3].find("Total #nodes: 3, total #polys: 2"), std::string::npos) << d[3];
  EXPECT_NE(d[4].find("DAABBTree:dtor, this="), std::string::npos) << d[4];
}
