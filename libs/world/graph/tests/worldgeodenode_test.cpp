// Geometry nodes: models loaded with their levels of detail, the pieces that
// become render blocks, the level choice, transformation and group nodes
// that place and group them, and callback nodes that paint through their
// own function.
#include "support/worldfixture.h"

#include <marl/dcamera.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dgeodemanager.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <tessel/qalloc.h>
#include <tessel/qfile.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldcallbacknode.h>
#include <world/worlddrawrecord.h>
#include <world/worldgeobnode.h>
#include <world/worldgeodenode.h>
#include <world/worldgroupnode.h>
#include <world/worldlodnode.h>
#include <world/worldtransformationnode.h>
#include <world/worldtraversal.h>

#include <gtest/gtest.h>
#include <testkit/triangle.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using worldtest::TestNode;

namespace {

// One fixture, a suite per node kind.
using WorldGeodeNode_Models = worldtest::WorldTest;
using WorldGeobNode_Blocks = worldtest::WorldTest;
using WorldLODNode_Levels = worldtest::WorldTest;
using WorldTransformationNode_Placing = worldtest::WorldTest;
using WorldGroupNode_Grouping = worldtest::WorldTest;
using WorldCallbackNode_Painting = worldtest::WorldTest;

// A small triangle around (x, 0, 0).
void FillTriangle(DGeob* g, float x) {
  // Old arrays go first, so a piece can be refilled. The corners span x - 0.1 to x + 0.1 and y
  // from -0.1 to 0.1 at z = 0, the numbers the box checks below count on.
  g->FreeArrays();
  testkit::FillTriangle(g, {x - 0.1f, -0.1f, 0, x + 0.1f, -0.1f, 0, x, 0.1f, 0});
}

// A model of n pieces with one material, piece i around x = i.
void WriteModel(const std::string& path, int pieces) {
  // The model lives only as long as the export; tests read it back through Load. Callers pass bare
  // file names and make a TempDir beforehand.
  DGeode m("m");
  m.material[0] = new DMaterial();
  m.material[0]->name = "mat";
  m.materials = 1;
  for (int i = 0; i < pieces; i++) FillTriangle(m.AddGeob(), float(i));
  QFile f(path.c_str(), QFile::WRITE);
  // A failed assertion returns from this helper only, not from the calling test.
  ASSERT_TRUE(m.ExportDOF(&f));
}

// The cast is unchecked: the global's geode manager must really be a DGeodeManager. Tests use it
// to read reference counts.
DGeodeManager* Models() {
  return static_cast<DGeodeManager*>(marlGetDGlobal()->GetGeodeManager());
}

// Joins the names in list order with single spaces, so one string comparison checks number, names
// and order. A node without children gives an empty string.
std::string ChildNames(const WorldNode* n) {
  std::string out;
  for (const WorldNode* c = n->GetFirstChild(); c; c = c->GetNext())
    out += (out.empty() ? "" : " ") + std::string(c->GetName());
  return out;
}

}  // namespace

// --- Geode and geob nodes ---------------------------------------------------------

TEST_F(WorldGeodeNode_Models, AModelBecomesOneGeobChildPerPieceInReverseOrder) {
  testkit::TempDir dir(true);
  WriteModel("car.dof", 3);
  auto scene = MakeScene();
  ReportCapture reports;
  auto node = std::make_unique<WorldGeodeNode>(scene.get(), "car");
  ASSERT_TRUE(node->Load("car.dof"));
  EXPECT_STREQ(node->TypeName(), "geode");
  EXPECT_TRUE(node->HasFlags(WorldNode::FLAG_CULL_BOX));
  // The last piece comes first in the child list, which is why the first child is taken as piece 2
  // further down.
  EXPECT_EQ(ChildNames(node.get()), "car.dof/geob2 car.dof/geob1 car.dof/geob0");
  EXPECT_EQ(node->GetLODNode(), nullptr);
  DGeode* model = node->GetGeode();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->flags & DGeode::FLAG_LODS_NOT_OWNED);
  // Boxes: the model's for the node, each piece's for its child.
  EXPECT_FLOAT_EQ(node->GetBoundingBox().min.x, -0.1f);
  // Piece 0 starts at 0 - 0.1 and piece 2 ends at 2 + 0.1, so the node's box covers the whole row.
  EXPECT_FLOAT_EQ(node->GetBoundingBox().max.x, 2.1f);
  auto* g2 = static_cast<WorldGeobNode*>(node->GetFirstChild());
  EXPECT_STREQ(g2->TypeName(), "geob");
  EXPECT_EQ(g2->GetGeob(), model->GetGeob(2));
  EXPECT_FLOAT_EQ(g2->GetBoundingBox().min.x, 1.9f);
  // A material without shader or texture: the piece gets a shader of its own.
  EXPECT_NE(g2->GetShader(), nullptr);
  EXPECT_EQ(g2->GetShader(), g2->GetOwnShader());
  // The model is shared through the manager and released with the node.
  int ref = node->GetGeodeRef(0);
  // The ref is kept in a local because the count is read again after the node is gone.
  EXPECT_EQ(Models()->GetRefCount(ref), 1);
  auto second = std::make_unique<WorldGeodeNode>(scene.get(), "car2");
  ASSERT_TRUE(second->Load("car.dof"));
  // The same pointer, not an equal copy: loading a file again only raises the count.
  EXPECT_EQ(second->GetGeode(), model);
  EXPECT_EQ(Models()->GetRefCount(ref), 2);
  second.reset();
  EXPECT_EQ(Models()->GetRefCount(ref), 1);
  node.reset();
  EXPECT_EQ(Models()->GetRefCount(ref), 0);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
}

// Lod files are found by name beside the model, but levels are built only if the scene allows them
// and the first distance is not 0.
TEST_F(WorldGeodeNode_Models, LevelsOfDetailLoadOnlyWhenEnabledAndWithDistances) {
  testkit::TempDir dir(true);
  WriteModel("tree.dof", 1);
  WriteModel("tree_lod1.dof", 2);
  WriteModel("tree_lod2.dof", 1);
  // Entries not listed are zero. Three files and three distances give three levels.
  const float dist[10] = {10, 50, 100};
  const float noDist[10] = {0, 50, 100};
  struct Case {
    const char* name;
    bool lodEnabled;
    const float* distances;
    int levels;  // -1: no level-of-detail node
  };
  const Case cases[] = {
      {"enabled", true, dist, 3},
      {"disabled", false, dist, -1},  // the model alone, even with lod files
      {"no distances", true, nullptr, -1},
      {"first distance 0", true, noDist, -1},
  };
  // Each case gets a fresh scene. The node is declared after it and so is destroyed before it, as
  // the scene expects its tree to be empty by then.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = MakeScene();
    // The flag has to go before Load, which is where the levels are loaded and built.
    if (!c.lodEnabled) scene->ClearFlags(WorldScene::FLAG_LOD);
    WorldGeodeNode node(scene.get(), "tree");
    // Attached before loading, so the children are made below a node already in the scene. The
    // level choice test loads first and attaches afterwards.
    scene->AddNode(&node);
    ASSERT_TRUE(node.Load("tree.dof", c.distances));
    // Follows the scene flag alone: in the two cases without usable distances the first lod file
    // is still loaded, although no level node is made.
    EXPECT_EQ(node.GetGeodeRef(1) != 0, c.lodEnabled);
    if (c.levels < 0) {
      EXPECT_EQ(node.GetLODNode(), nullptr);
      EXPECT_EQ(ChildNames(&node), "tree.dof/geob0");
      continue;
    }
    WorldLODNode* lod = node.GetLODNode();
    ASSERT_NE(lod, nullptr);
    EXPECT_STREQ(lod->GetName(), "lod");
    EXPECT_EQ(node.GetFirstChild(), lod);
    EXPECT_EQ(lod->GetParent(), &node);
    EXPECT_TRUE(lod->HasGraphicsBelow());
    ASSERT_EQ(lod->GetLevelCount(), c.levels);
    // The level's name is the file name plus "_lod" and its index, hence the doubled suffix of
    // level 1.
    EXPECT_STREQ(lod->GetLevel(0)->GetName(), "tree.dof_lod0");
    EXPECT_STREQ(lod->GetLevel(1)->GetName(), "tree_lod1.dof_lod1");
    // Only this file was written with two pieces, so the names also prove that level 1 holds the
    // right model.
    EXPECT_EQ(ChildNames(lod->GetLevel(1)), "tree_lod1.dof/geob1 tree_lod1.dof/geob0");
    EXPECT_FLOAT_EQ(lod->GetDistance(2), 100);
    EXPECT_EQ(lod->GetLevel(2)->GetParent(), lod);
    EXPECT_TRUE(lod->GetLevel(2)->HasGraphicsBelow());
  }
}

TEST_F(WorldLODNode_Levels, TheLevelIsChosenByDistanceFieldOfViewAndFactor) {
  testkit::TempDir dir(true);
  WriteModel("sign.dof", 1);
  WriteModel("sign_lod1.dof", 1);
  const float dist[10] = {10, 50};
  struct Case {
    float fov, factor, distance;
    int level;  // -1: nothing drawn
  };
  // At 50 degrees and factor 1, 5 is below 10, 30 is below 50 and 60 is past both. At 25 degrees
  // the limits act as 20 and 100, so 60 gives level 1; factor 2 gives the same limits, so 15 gives
  // level 0.
  const Case cases[] = {
      {50, 1, 5, 0},  {50, 1, 30, 1}, {50, 1, 60, -1},  // thresholds 10 and 50
      {25, 1, 60, 1},                                   // a narrow view doubles them
      {50, 2, 15, 0},                                   // so does the factor
      {50, 1, 10, 1},                                   // below, not at, the threshold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fov << " " << c.factor << " " << c.distance);
    auto scene = MakeScene();
    scene->GetCamera()->fov = c.fov;
    // Keeps the far plane well beyond 60, so that an empty frame can only be blamed on the level
    // choice.
    scene->GetCamera()->zFar = 1000;
    WorldTransformationNode place(scene.get(), "place");
    place.SetTranslation(DVector3(0, 0, -c.distance));
    WorldGeodeNode node(scene.get(), "sign");
    scene->AddNode(&place);
    ASSERT_TRUE(node.Load("sign.dof", dist));
    scene->AddNode(&node, &place);
    // The factor is global, not part of the scene, so it is put back to 1 after the checks for the
    // tests that follow.
    marlGetDGlobal()->lodFactor = c.factor;
    scene->Render();
    WorldLODNode* lod = node.GetLODNode();
    EXPECT_FLOAT_EQ(node.GetDistance(), c.distance);
    if (c.level < 0) {
      // The choice shows in the child list: the level node's first child is the chosen level, or
      // null when the model is too far away.
      EXPECT_EQ(lod->GetFirstChild(), nullptr);
      EXPECT_EQ(scene->GetRenderBlockCount(), 0);
    } else {
      EXPECT_EQ(lod->GetFirstChild(), lod->GetLevel(c.level));
      ASSERT_EQ(scene->GetRenderBlockCount(), 1);
      EXPECT_EQ(scene->GetRenderBlocks()[0].node, lod->GetLevel(c.level)->GetFirstChild());
    }
    marlGetDGlobal()->lodFactor = 1;
  }
}

TEST_F(WorldLODNode_Levels, AnEleventhLevelIsRefused) {
  auto scene = MakeScene();
  ReportCapture reports;
  DGeode model("piece");
  WorldLODNode lod(scene.get(), nullptr);
  EXPECT_STREQ(lod.TypeName(), "lod");
  EXPECT_EQ(lod.GetKindMask(), WorldNode::KIND_GRAPHICS);
  // One model may serve several levels. A first distance of 0 is accepted here, whereas Load takes
  // it to mean no levels.
  for (int i = 0; i < 10; i++) EXPECT_TRUE(lod.AddGeode(&model, float(i)));
  EXPECT_FALSE(lod.AddGeode(&model, 99));
  EXPECT_TRUE(reports.Warned("WorldLODNode:AddGeode(); max LOD models reached (10)"));
  EXPECT_EQ(lod.GetLevelCount(), 10);
  EXPECT_STREQ(lod.GetLevel(9)->GetName(), "piece_lod9");
}

TEST_F(WorldGeodeNode_Models, AMissingModelFailsOrBecomesTheStubCube) {
  testkit::TempDir dir(true);
  auto scene = MakeScene();
  ReportCapture reports;
  WorldGeodeNode plain(scene.get(), "plain");
  EXPECT_FALSE(plain.Load("nowhere.dof"));
  EXPECT_TRUE(reports.Warned("WorldGeodeNode:Load(nowhere.dof) can't import DOF"));
  EXPECT_EQ(plain.GetGeode(), nullptr);
  EXPECT_EQ(plain.GetFirstChild(), nullptr);

  WorldGeodeNode stubbed(scene.get(), "stubbed");
  // Load still returns false when the stub is put in, so the result tells that the file failed,
  // not that the node is empty.
  EXPECT_FALSE(stubbed.Load("nowhere.dof", nullptr, true));
  DGeode* stub = stubbed.GetGeode();
  ASSERT_NE(stub, nullptr);
  EXPECT_STREQ(stub->GetName(), "mystub.dof");
  EXPECT_TRUE(stubbed.GetOwnFlags() & WorldGeodeNode::OWNS_MODEL);
  ASSERT_EQ(stub->GetGeobCount(), 1);
  // 12 * 3 corners, none shared, so the vertices can be read below as plain triples without an
  // index.
  EXPECT_EQ(stub->GetGeob(0)->vertices, 36);  // twelve triangles
  EXPECT_EQ(stubbed.GetBoundingBox().min, DVector3(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(stubbed.GetBoundingBox().max, DVector3(0.5f, 0.5f, 0.5f));
  // Every triangle faces outwards: its normal points away from the centre.
  const float* v = stub->GetGeob(0)->vertex;
  // A triangle takes nine floats: triangle 1 starts at v[9] and ends at v[17].
  for (int t = 0; t < 12; t++) {
    DVector3 a(v[9 * t], v[9 * t + 1], v[9 * t + 2]), b(v[9 * t + 3], v[9 * t + 4], v[9 * t + 5]),
        c(v[9 * t + 6], v[9 * t + 7], v[9 * t + 8]);
    DVector3 n;
    // The winding gives the normal. a + b + c is three times the triangle's centre, and the cube
    // lies around the origin, so a positive dot product means outwards. On the face z = 0.5 the
    // sum has z = 1.5.
    n.Cross(b - a, c - a);
    EXPECT_GT(n.Dot(a + b + c), 0) << "triangle " << t;
  }
  // The child is named after the file asked for, not after the stub.
  EXPECT_EQ(ChildNames(&stubbed), "nowhere.dof/geob0");
}

TEST_F(WorldGeobNode_Blocks, GeobNodesTurnTheirPieceIntoABlock) {
  auto scene = MakeScene();
  ReportCapture reports;
  DGeode model("m");
  model.material[0] = new DMaterial();
  model.materials = 1;
  DShader bound;
  model.material[0]->shader = &bound;
  DGeob* g = model.AddGeob();
  FillTriangle(g, 0);
  // An arbitrary number, set only to see it arrive in the draw record.
  g->vboVertex = 7;
  WorldGeobNode node(scene.get(), "piece");
  node.UseGeob(g);
  EXPECT_EQ(node.GetShader(), &bound) << "the material's shader when it has one";
  EXPECT_EQ(node.GetOwnShader(), nullptr);

  WorldTraversal t;
  // Entered by hand without attaching the node: the block goes to the scene given to the
  // constructor.
  node.Enter(&t);
  ASSERT_EQ(scene->GetRenderBlockCount(), 1);
  WorldRenderBlock& b = scene->GetRenderBlocks()[0];
  EXPECT_EQ(b.shader, &bound);
  EXPECT_EQ(b.node, &node);
  EXPECT_EQ(b.model, nullptr);
  EXPECT_EQ(b.previousModel, nullptr);
  ASSERT_NE(b.draw, nullptr);
  EXPECT_EQ(b.draw->mode, 4u);
  EXPECT_EQ(b.draw->indices, 3);
  EXPECT_EQ(b.draw->vertices, 3);
  // The record points at the piece's own arrays, so they must stay in place as long as the block
  // is used.
  EXPECT_EQ(b.draw->index, g->index);
  EXPECT_EQ(b.draw->vertex, g->vertex);
  EXPECT_EQ(b.draw->vboVertex, 7u);

  // Below a transformation node the block points at the node's copies.
  t.depth = 1;
  // The two matrices differ, so mixing up current and previous would show.
  t.model.Translate(1, 2, 3);
  t.previousModel.Translate(4, 5, 6);
  g->flags |= DGeob::FLAG_ADJACENCY;
  node.Enter(&t);
  WorldRenderBlock& b2 = scene->GetRenderBlocks()[1];
  ASSERT_NE(b2.model, nullptr);
  EXPECT_EQ(*b2.model, t.model);
  EXPECT_EQ(*b2.previousModel, t.previousModel);
  // The traversal's matrix changes as the walk goes on; a block pointing at it would end up with
  // another node's placement.
  EXPECT_NE(b2.model, &t.model);
  EXPECT_EQ(b2.draw->mode, 12u);

  // A hidden piece keeps its node and yields nothing.
  g->flags |= DGeob::FLAG_MARK1;
  node.Enter(&t);
  EXPECT_EQ(scene->GetRenderBlockCount(), 2);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  // bound is destroyed before model, so the material must let go of it first or it would keep a
  // pointer to a dead shader.
  model.material[0]->shader = nullptr;
}

TEST_F(WorldGeobNode_Blocks, APieceWithoutMaterialIsRefused) {
  auto scene = MakeScene();
  ReportCapture reports;
  DGeode model("m");
  DGeob* g = model.AddGeob();
  FillTriangle(g, 0);
  WorldGeobNode node(scene.get(), "piece");
  node.UseGeob(g);
  EXPECT_TRUE(reports.Warned("WorldGeobNode:UseGeob(); no material for geob; refused."));
  // After the refusal the node holds no piece, and entering it must cope with that and add no
  // block.
  EXPECT_EQ(node.GetGeob(), nullptr);
  WorldTraversal t;
  node.Enter(&t);
  EXPECT_EQ(scene->GetRenderBlockCount(), 0);
}

// --- Transformation and group nodes -------------------------------------------------

TEST_F(WorldTransformationNode_Placing, TransformationNodesMultiplyInAndRestore) {
  auto scene = MakeScene();
  // Declared from the root down, so they are destroyed from the leaf up and no parent goes while
  // it has children.
  WorldTransformationNode outer(scene.get(), "outer"), inner(scene.get(), "inner");
  EXPECT_STREQ(outer.TypeName(), "transformation");
  EXPECT_TRUE(outer.HasFlags(WorldNode::FLAG_POST_FRAME));
  worldtest::BlockNode leaf(scene.get(), "leaf", DVector3(0, 0, 0));
  outer.SetTranslation(DVector3(0, 0, -10));
  inner.local.SetRotationY(3.14159265f / 2);  // x becomes -z
  // Makes the previous matrix differ from the current one, for the checks on previousModel and on
  // the post-frame pass.
  inner.previousLocal.Translate(0, 1, 0);
  scene->AddNode(&outer);
  scene->AddNode(&inner, &outer);
  scene->AddNode(&leaf, &inner);
  scene->Render();
  ASSERT_EQ(leaf.enters, 1);
  EXPECT_EQ(leaf.seenDepth, 2);
  DMatrix4 expected = outer.local;
  // Parent first, then child. The other order would turn the shift of -10 along z into one along
  // x.
  expected.Multiply(inner.local);
  EXPECT_EQ(leaf.seenModel, expected);

  // Direct visits: enter multiplies, leave restores.
  WorldTraversal t;
  t.model.Translate(1, 0, 0);
  const DMatrix4 before = t.model;
  inner.Enter(&t);
  EXPECT_EQ(t.depth, 1);
  DMatrix4 prevExpected;
  prevExpected.Translate(0, 1, 0);
  EXPECT_EQ(t.previousModel, prevExpected);
  // Each Enter needs its Leave. The matrices are compared exactly, so undoing the step with a
  // rounded inverse might not pass.
  inner.Leave(&t);
  EXPECT_EQ(t.model, before);
  EXPECT_EQ(t.previousModel, DMatrix4());
  EXPECT_EQ(t.depth, 0);

  // The post-frame pass makes this frame's matrix the previous one.
  scene->PostFrame();
  EXPECT_EQ(inner.previousLocal, inner.local);
}

TEST_F(WorldTransformationNode_Placing, FollowTheEyePutsTheSubtreeAtTheCamera) {
  auto scene = MakeScene();
  scene->GetCamera()->position.Set(3, 4, 5);
  // Same x and y as the position, so the camera looks straight down -z.
  scene->GetCamera()->target.Set(3, 4, 0);
  WorldTransformationNode sky(scene.get(), "sky");
  sky.SetOwnFlags(WorldTransformationNode::FOLLOW_EYE);
  worldtest::BlockNode dome(scene.get(), "dome", DVector3(0, 0, -2));
  scene->AddNode(&sky);
  scene->AddNode(&dome, &sky);
  scene->Render();
  EXPECT_FLOAT_EQ(dome.seenModel.m[12], 3);
  EXPECT_FLOAT_EQ(dome.seenModel.m[13], 4);
  EXPECT_FLOAT_EQ(dome.seenModel.m[14], 5);
  // The dome's centre (0, 0, -2) lands at (3, 4, 3), 2 away from the eye at (3, 4, 5), as if the
  // camera stood at the origin.
  EXPECT_FLOAT_EQ(dome.GetDistance(), 2);
}

TEST_F(WorldGroupNode_Grouping, GroupNodesGroupAndAreVisitedOnlyWhenAsked) {
  auto scene = MakeScene();
  WorldGroupNode group(scene.get(), "carGroup");
  EXPECT_STREQ(group.TypeName(), "group");
  // Null is fine here: a group's Enter only answers whether to go on to the children and needs no
  // traversal.
  EXPECT_EQ(group.Enter(nullptr), 0);
  group.Disable();
  EXPECT_EQ(group.Enter(nullptr), WorldNode::ENTER_SKIP_CHILDREN);
  group.Enable();
  worldtest::BlockNode body(scene.get(), "body", DVector3(0, 0, -5));
  group.AddChild(&body);  // built before attaching: no kind propagation
  scene->AddNode(&group);
  scene->Render();
  EXPECT_EQ(body.enters, 0);
  // The render walk goes by the subtree mask. AddChild left it without the graphics kind, so the
  // body was passed over until now.
  group.SetSubtreeKindMask(WorldNode::KIND_GRAPHICS);
  scene->Render();
  EXPECT_EQ(body.enters, 1);
  group.Disable();
  scene->Render();
  EXPECT_EQ(body.enters, 1);
}

// --- Callback nodes ---------------------------------------------------------------------

namespace {
// The callback is a plain function that gets one integer, so it records its calls in a global,
// which each test must clear.
std::vector<intptr_t> g_calls;
void Dials(intptr_t user) {
  g_calls.push_back(user);
}
}  // namespace

TEST_F(WorldCallbackNode_Painting, CallbackNodesPaintThroughTheirFunctionInTheSortedOrder) {
  auto scene = MakeScene();
  g_calls.clear();
  // Read before the node is made, since the constructor takes this number for the name and
  // advances the counter.
  int counter = WorldNode::GetNodeCounter();
  ReportCapture reports;
  WorldCallbackNode unnamed(scene.get(), nullptr, nullptr, 0);
  EXPECT_EQ(std::string(unnamed.GetName()), "callBack" + std::to_string(counter));
  EXPECT_STREQ(unnamed.TypeName(), "callback");

  WorldCallbackNode dials(scene.get(), "dials3D", Dials, 42);
  EXPECT_TRUE(dials.HasFlags(WorldNode::FLAG_SELF_PAINT));
  DShader* s = dials.GetShader();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetName(), "dials3D");
  EXPECT_EQ(s->sortKey, 1500 + marlGetDGlobal()->sortOffsetBias);
  // Depth is tested but not written: nearer scenery hides the painting, and the painting hides
  // nothing drawn later.
  EXPECT_FALSE(s->layer[0].flags & DShaderLayer::DEPTH_WRITE);
  EXPECT_FALSE(s->layer[0].flags & DShaderLayer::NO_DEPTH_TEST);
  worldtest::BlockNode scenery(scene.get(), "scenery", DVector3(0, 0, -5));
  scene->AddNode(&scenery);
  scene->AddNode(&dials);
  scene->AddNode(&unnamed);
  scene->Render();
  ASSERT_EQ(scene->GetRenderBlockCount(), 3);
  // The dials' block, with their own shader and no geometry.
  const WorldRenderBlock* mine = nullptr;
  // Sorting decides where the block lands, so it is searched by node instead of assumed at an
  // index.
  for (int i = 0; i < 3; i++)
    if (scene->GetRenderBlocks()[i].node == &dials) mine = &scene->GetRenderBlocks()[i];
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->shader, s);
  ASSERT_NE(mine->draw, nullptr);
  EXPECT_EQ(mine->draw->mode, 4u);
  EXPECT_EQ(mine->draw->vertices, 0);
  // Painted once: the renderer applied the node's shader first. The node
  // without a function paints nothing.
  EXPECT_EQ(g_calls, std::vector<intptr_t>{42});
  // A single entry: for the node without a function no shader was applied either, though it did
  // get a block.
  EXPECT_EQ(FakeRenderer::last->applied, std::vector<DShader*>{s});
  scene->Render();
  EXPECT_EQ(g_calls.size(), 2u);
}
