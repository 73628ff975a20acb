// Scene-graph nodes: naming, linking, enabling, the guarded unlinking of
// destroyed nodes, flags, kinds, properties and the variable node.
#include "support/worldfixture.h"

#include <tessel/qdebug.h>
#include <testkit/reportcapture.h>
#include <world/worldnode.h>
#include <world/worldscene.h>
#include <world/worldvarnode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

using worldtest::TestNode;

namespace {

class WorldNode_Lifecycle : public worldtest::WorldTest {};

// Names along a sibling list, checking that every previous link points back.
std::string Siblings(const WorldNode* first) {
  std::string out;
  const WorldNode* prev = nullptr;
  for (const WorldNode* n = first; n; n = n->GetNext()) {
    EXPECT_EQ(n->GetPrev(), prev) << "previous link of " << n->GetName();
    out += out.empty() ? "" : " ";
    out += n->GetName();
    prev = n;
  }
  return out;
}

// roots r1 r2 r3; r1's children c1 c2 c3; c2's child g.
struct Tree {
  explicit Tree(WorldScene* s) {
    for (const char* n : {"r1", "r2", "r3", "c1", "c2", "c3", "g"}) node[n] = new TestNode(s, n);
    for (const char* n : {"r3", "r2", "r1"}) s->AddNode(node[n]);
    for (const char* n : {"c3", "c2", "c1"}) s->AddNode(node[n], node["r1"]);
    s->AddNode(node["g"], node["c2"]);
  }
  // Deletes what is left, leaves first.
  ~Tree() {
    for (const char* n : {"g", "c1", "c2", "c3", "r1", "r2", "r3"})
      if (node.count(n)) delete node[n];
  }
  void Delete(const std::string& n) {
    delete node[n];
    node.erase(n);
  }
  std::map<std::string, WorldNode*> node;
};

}  // namespace

TEST_F(WorldNode_Lifecycle, UnnamedNodesTakeTheKindNameAndTheCounter) {
  auto scene = MakeScene();
  ReportCapture reports;
  int n = WorldNode::GetNodeCounter();
  TestNode a(scene.get(), nullptr);
  TestNode b(scene.get(), "named");  // named nodes advance the counter too
  TestNode c(scene.get(), nullptr);
  EXPECT_EQ(std::string(a.GetName()), "test" + std::to_string(n));
  EXPECT_STREQ(b.GetName(), "named");
  EXPECT_EQ(std::string(c.GetName()), "test" + std::to_string(n + 2));
  EXPECT_EQ(reports.Count("WorldNode ctor with _name=0"), 2);
}

TEST_F(WorldNode_Lifecycle, ANewNodeIsEnabledAndUnlinked) {
  auto scene = MakeScene();
  TestNode a(scene.get(), "a");
  EXPECT_EQ(a.GetFlags(), WorldNode::FLAG_ENABLED);
  EXPECT_EQ(a.GetScene(), scene.get());
  EXPECT_EQ(a.GetParent(), nullptr);
  EXPECT_EQ(a.GetNext(), nullptr);
  EXPECT_EQ(a.GetFirstChild(), nullptr);
  a.Disable();
  EXPECT_FALSE(a.IsEnabled());
  a.Enable();
  EXPECT_TRUE(a.IsEnabled());
  EXPECT_TRUE(a.HasFlags(WorldNode::FLAG_ENABLED | WorldNode::FLAG_UPDATE));
  EXPECT_FALSE(a.HasFlags(WorldNode::FLAG_UPDATE));
}

TEST_F(WorldNode_Lifecycle, DestroyedNodesUnlinkFromParentAndSiblings) {
  struct Case {
    const char* remove;
    const char* roots;
    const char* children;  // of r1
  };
  const Case cases[] = {
      {"c1", "r1 r2 r3", "c2 c3"},  // a first child: its next sibling becomes the first
      {"c2", "r1 r2 r3", "c1 c3"},  // a middle sibling: its neighbours are joined
      {"c3", "r1 r2 r3", "c1 c2"},  // the last sibling
      {"r2", "r1 r3", "c1 c2 c3"},  // a middle root
      {"r3", "r1 r2", "c1 c2 c3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    auto scene = MakeScene();
    ReportCapture reports;
    Tree t(scene.get());
    WorldNode* r1 = t.node["r1"];
    scene->ClearFlags(WorldScene::FLAG_UPDATE_STALE | WorldScene::FLAG_POST_FRAME_STALE);
    if (std::string(c.remove) == "c2") t.Delete("g");  // leaves first
    t.Delete(c.remove);
    EXPECT_EQ(Siblings(scene->GetRoot()), c.roots);
    EXPECT_EQ(Siblings(r1->GetFirstChild()), c.children);
    EXPECT_EQ(scene->GetFlags() & 0x300, 0x300u) << "both lists are stale";
    EXPECT_EQ(reports.Total(), 0) << reports.All();
  }
}

TEST_F(WorldNode_Lifecycle, DeletingTheFirstRootMovesTheRootAndNeighboursMayGoInAnyOrder) {
  auto scene = MakeScene();
  ReportCapture reports;
  Tree t(scene.get());
  t.Delete("g");
  t.Delete("c2");  // neighbour of c1 and c3, deleted before them
  t.Delete("c3");
  t.Delete("c1");
  EXPECT_EQ(t.node["r1"]->GetFirstChild(), nullptr);
  t.Delete("r1");
  EXPECT_EQ(Siblings(scene->GetRoot()), "r2 r3");
  EXPECT_EQ(scene->CountNodes(), 2);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
}

TEST_F(WorldNode_Lifecycle, ChildrenOfADeletedParentAreCutLoose) {
  auto scene = MakeScene();
  ReportCapture reports;
  Tree t(scene.get());
  WorldNode* c1 = t.node["c1"];
  WorldNode* c2 = t.node["c2"];
  t.Delete("r1");  // wrong order: its children are still there
  EXPECT_TRUE(reports.Warned("'r1' still has children; they are cut loose"));
  for (const char* n : {"c1", "c2", "c3"}) EXPECT_EQ(t.node[n]->GetParent(), nullptr) << n;
  EXPECT_EQ(Siblings(scene->GetRoot()), "r2 r3");
  EXPECT_EQ(scene->CountNodes(), 2);
  EXPECT_EQ(t.node["g"]->GetParent(), c2);  // deeper links are untouched
  // The loose children still delete cleanly, in any order.
  t.Delete("c2");
  EXPECT_EQ(t.node["g"]->GetParent(), nullptr);
  EXPECT_EQ(c1->GetNext(), t.node["c3"]);
  EXPECT_EQ(t.node["c3"]->GetPrev(), c1);
  EXPECT_EQ(reports.Errors().size(), 0u) << reports.All();
}

TEST_F(WorldNode_Lifecycle, TheGuardStopsAWriteThroughADeletedNode) {
  auto scene = MakeScene();
  TestNode* parent = new TestNode(scene.get(), "gone");
  TestNode child(scene.get(), "child");
  EXPECT_TRUE(WorldNode::IsLive(parent));
  delete parent;
  EXPECT_FALSE(WorldNode::IsLive(parent));
  // Attaching below the deleted node: the guard stops before anything of it
  // is read.
  EXPECT_EXIT(scene->AddNode(&child, parent), testing::ExitedWithCode(QFATAL_EXIT_CODE),
              "Deleted WorldNode used! We will crash here to get a stacktrace.");
  EXPECT_EXIT(WorldNode::Guard(parent), testing::ExitedWithCode(QFATAL_EXIT_CODE), "Deleted WorldNode used!");
  // A node that exists passes.
  WorldNode::Guard(&child);
}

TEST_F(WorldNode_Lifecycle, AfterTheSceneCutTheTreeLooseNodesDeleteWithoutTouchingLinks) {
  ReportCapture reports;
  Tree* t;
  {
    auto scene = MakeScene();
    t = new Tree(scene.get());
  }  // the scene goes first: it reports and cuts every node loose
  EXPECT_TRUE(reports.Erred("WorldScene:DestroyTree(); nodes still present in the tree!"));
  for (auto& [name, n] : t->node) EXPECT_EQ(n->GetScene(), nullptr) << name;
  reports.Clear();
  t->Delete("r1");  // a parent first: nothing is read through its links
  t->Delete("c2");
  delete t;
  EXPECT_EQ(reports.Count("scene graph was already deleted - delete node from the leaves up!"), 7);
}

TEST_F(WorldNode_Lifecycle, AddChildBuildsASubtreeInFrontAndRefusesLinkedNodes) {
  auto scene = MakeScene();
  ReportCapture reports;
  TestNode p(scene.get(), "p"), a(scene.get(), "a"), b(scene.get(), "b");
  p.AddChild(&a);
  p.AddChild(&b);
  EXPECT_EQ(Siblings(p.GetFirstChild()), "b a");  // previous links included
  EXPECT_EQ(a.GetParent(), &p);
  EXPECT_EQ(p.GetSubtreeKindMask(), 0) << "no kind propagation";
  EXPECT_EQ(scene->GetFlags() & 0x300, 0u) << "the scene's lists are not touched";
  p.AddChild(&a);  // already linked
  a.AddChild(&p);  // would close a cycle
  EXPECT_EQ(reports.Count("is already linked or belongs to another scene; refused"), 2);
  EXPECT_EQ(Siblings(p.GetFirstChild()), "b a");
}

TEST_F(WorldNode_Lifecycle, ALaterChildOfABuiltSubtreeDeletesCleanly) {
  auto scene = MakeScene();
  TestNode p(scene.get(), "p");
  TestNode* a = new TestNode(scene.get(), "a");
  TestNode* b = new TestNode(scene.get(), "b");
  p.AddChild(a);
  p.AddChild(b);
  delete a;  // not the first child: its previous sibling must learn it is gone
  EXPECT_EQ(Siblings(p.GetFirstChild()), "b");
  EXPECT_EQ(b->GetNext(), nullptr);
  delete b;
  EXPECT_EQ(p.GetFirstChild(), nullptr);
}

TEST_F(WorldNode_Lifecycle, PropagateKindReachesEveryAncestor) {
  auto scene = MakeScene();
  TestNode root(scene.get(), "root"), mid(scene.get(), "mid");
  worldtest::BlockNode leaf(scene.get(), "leaf");
  scene->AddNode(&root);
  scene->AddNode(&mid, &root);
  EXPECT_EQ(root.GetSubtreeKindMask(), 0);
  scene->AddNode(&leaf, &mid);  // attaching propagates the node's own kind
  EXPECT_TRUE(leaf.HasGraphicsBelow());
  EXPECT_TRUE(mid.HasGraphicsBelow());
  EXPECT_TRUE(root.HasGraphicsBelow());
  EXPECT_EQ(root.GetKindMask(), 0);
  EXPECT_EQ(leaf.GetKindMask(), WorldNode::KIND_GRAPHICS);
}

TEST_F(WorldNode_Lifecycle, ClearFlagsCoversTheSubtreeAndTheFollowingSiblings) {
  auto scene = MakeScene();
  Tree t(scene.get());
  for (auto& [name, n] : t.node) n->SetFlags(WorldNode::FLAG_CULL_BOX | WorldNode::FLAG_UPDATE);
  t.node["c2"]->ClearFlags(WorldNode::FLAG_CULL_BOX);
  for (const char* n : {"c2", "c3", "g"}) EXPECT_FALSE(t.node[n]->HasFlags(WorldNode::FLAG_CULL_BOX)) << n;
  for (const char* n : {"c1", "r1", "r2"}) EXPECT_TRUE(t.node[n]->HasFlags(WorldNode::FLAG_CULL_BOX)) << n;
  for (auto& [name, n] : t.node) EXPECT_TRUE(n->HasFlags(WorldNode::FLAG_UPDATE)) << name;
}

TEST_F(WorldNode_Lifecycle, PropertiesAreStoredAndRangeChecked) {
  auto scene = MakeScene();
  ReportCapture reports;
  TestNode a(scene.get(), "a");
  a.SetNoofProperties(3);
  a.DefineProperty(1, 10, 20, 30);
  const WorldNode::Property* p = a.GetProperty(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->c, 30);
  EXPECT_EQ(p->a, 10);
  EXPECT_EQ(p->b, 20);
  a.DefineProperty(-1, 1, 2, 3);
  a.DefineProperty(3, 1, 2, 3);
  EXPECT_EQ(reports.Count("WorldNode:DefineProperty(); n (-1) out of range 0..2"), 1);
  EXPECT_EQ(reports.Count("WorldNode:DefineProperty(); n (3) out of range 0..2"), 1);
  a.SetNoofProperties(2);  // smaller: the old table stays
  EXPECT_EQ(a.GetNoofProperties(), 3);
  EXPECT_EQ(a.GetProperty(1)->c, 30);
  a.SetNoofProperties(5);
  EXPECT_EQ(a.GetNoofProperties(), 5);
  EXPECT_EQ(reports.Count("WorldNode:SetNoofProperties() already set before"), 2);
}

TEST_F(WorldNode_Lifecycle, VarNodesWriteTheirValueIntoTheSceneVariable) {
  auto scene = MakeScene();
  ReportCapture reports;
  int heat = scene->AddVar("heat", WorldScene::VAR_FLOAT);
  WorldVarNode var(scene.get(), "heat");
  EXPECT_STREQ(var.GetName(), "heat");
  EXPECT_STREQ(var.TypeName(), "var");
  EXPECT_EQ(var.GetVarIndex(), heat);
  var.SetValue(0.75f);
  var.Enter(nullptr);
  EXPECT_FLOAT_EQ(scene->GetVarFloat(heat), 0.75f);

  WorldVarNode missing(scene.get(), "cold");
  EXPECT_TRUE(reports.Erred("WorldVarNode: param 'cold' not found in scene"));
  EXPECT_EQ(missing.GetVarIndex(), -1);
  missing.SetValue(3);
  missing.Enter(nullptr);  // never writes
  EXPECT_FLOAT_EQ(scene->GetVarFloat(heat), 0.75f);
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // the sanitizer gets every node from the heap
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
}  // namespace

// Nodes made one after another lie one after another (so a collection reads
// them as a stream), whatever the heap held before; a deleted node's room
// goes to the next node of its size.
TEST_F(WorldNode_Lifecycle, NodesMadeInTurnLieNextToEachOther) {
  if (!kPooled) GTEST_SKIP() << "nodes come from the heap under AddressSanitizer";
  std::unique_ptr<WorldScene> scene = MakeScene();
  // Scatter the heap a little first.
  std::vector<std::unique_ptr<char[]>> litter;
  for (int i = 0; i < 64; i++) litter.emplace_back(new char[size_t(100 + 37 * i)]);
  for (size_t i = 0; i < litter.size(); i += 2) litter[i].reset();
  // Room that earlier nodes of this size left goes first: use it all up.
  std::vector<std::unique_ptr<TestNode>> earlier;
  for (int i = 0; i < 4096; i++) earlier.push_back(std::make_unique<TestNode>(scene.get(), "e"));
  std::vector<TestNode*> nodes;
  for (int i = 0; i < 8; i++) nodes.push_back(new TestNode(scene.get(), "n"));
  for (size_t i = 1; i < nodes.size(); i++) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nodes[i]) % 64, 0u);
  }
  int adjacent = 0;
  for (size_t i = 1; i < nodes.size(); i++) {
    // Next to each other: on through a new block, or back through the room
    // of a run of nodes deleted earlier.
    const ptrdiff_t gap =
        reinterpret_cast<const char*>(nodes[i]) - reinterpret_cast<const char*>(nodes[i - 1]);
    adjacent += gap == ptrdiff_t(sizeof(TestNode)) || gap == -ptrdiff_t(sizeof(TestNode));
  }
  EXPECT_GE(adjacent, 6) << "at most one new block between them";
  TestNode* gone = nodes[3];
  delete gone;
  TestNode* again = new TestNode(scene.get(), "again");
  EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(gone));
  nodes[3] = again;
  for (TestNode* n : nodes) delete n;
}
