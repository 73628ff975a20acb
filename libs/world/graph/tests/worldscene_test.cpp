// The scene: its tree, the update list, collection and culling per view,
// the limits of blocks, lights and variables, the detail control, the view
// and frame roads against a renderer that only counts, and the post-frame
// pass.
#include "support/worldfixture.h"

#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dfrustum.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <marl/dworld.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worlddetailcontrol.h>
#include <world/worldgroupnode.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldsunrecord.h>
#include <world/worldtransformationnode.h>
#include <world/worldtraversal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using worldtest::BlockNode;
using worldtest::Log;
using worldtest::TestNode;

namespace {

// Adds nothing to the shared fixture but a suite name of its own; the clock fixture below derives
// from it, so both suites start from the same set-up.
class WorldScene_Views : public worldtest::WorldTest {};

// The time FakeClock reports, in milliseconds. Nothing advances it by itself: a test adds to it
// and then lets the code under test read it, so a frame lasts exactly as long as the test says.
uint32_t g_now = 0;
uint32_t FakeClock() {
  return g_now;
}

// Joins the log.
std::string Visits() {
  std::string out;
  for (const std::string& s : Log()) out += (out.empty() ? "" : " ") + s;
  // Emptying the log here makes each call report just the visits since the one before, so a test
  // can check one step or view after another without subtracting earlier entries.
  Log().clear();
  return out;
}

// A node that reserves a number of blocks, or render lights, per view.
class GreedyNode : public WorldGraphicsNode {
 public:
  // Both counts can be changed between views, since Enter reads them afresh each time.
  GreedyNode(WorldScene* s, int blocks_, int lights_)
      : WorldGraphicsNode(s, "greedy", "greedy"), blocks(blocks_), lights(lights_) {}
  const char* TypeName() const override { return "greedy"; }
  // Takes all the blocks before the lights and keeps every pointer it is handed, so a test can see
  // which entry came back once a limit was passed. The lists are not cleared between views: a
  // second view appends to them. Returning 0 lets the descent go on.
  int Enter(WorldTraversal*) override {
    for (int i = 0; i < blocks; i++) got.push_back(ReserveRenderBlock());
    for (int i = 0; i < lights; i++) gotLights.push_back(GetScene()->ReserveRenderLight(this));
    return 0;
  }
  int blocks, lights;
  std::vector<WorldRenderBlock*> got;
  std::vector<WorldRenderLight*> gotLights;
};

// Counts steps without calling the base class, so nothing that happens to a camera during a test
// can have come through this director's Step.
class CountingDirector : public DDirector {
 public:
  void Step(float dt) override {
    steps++;
    lastDt = dt;
  }
  int steps = 0;
  float lastDt = 0;
};

// Counts updates and steps apart. Neither override calls the base class, so the camera's matrices
// and position are left alone by both.
class CountingCamera : public DCamera {
 public:
  void Update() override { updates++; }
  void Step(float) override { steps++; }
  int updates = 0, steps = 0;
};

// Brings the detail factor to its highest (fast frames) or lowest (slow
// frames) bound over a clock the test moves.
void DriveDetail(WorldDetailControl* d, int frameMs, int frames) {
  // The clock moves before each update, so the control measures frameMs for every pass after its
  // first reading. The factor changes by 0.95 a frame: from 1, a floor of 0.5 takes 14 slow frames
  // (0.95^13 = 0.513, 0.95^14 = 0.488) and a ceiling of 1.5 takes 8 fast ones, so the 20 frames
  // the tests pass are enough for either.
  for (int i = 0; i < frames; i++) {
    g_now += uint32_t(frameMs);
    d->Update();
  }
}

// Replaces the timer's clock for the length of one test, so that detail control can be tested with
// exact frame times and without waiting.
class WorldScene_Clock : public WorldScene_Views {
 protected:
  void SetUp() override {
    WorldScene_Views::SetUp();
    // Each test begins at the same reading, however far earlier ones moved the clock. It is set
    // before the clock is installed, so no stale value can be read.
    g_now = 1000;
    QTimer::SetClock(FakeClock);
  }
  void TearDown() override {
    // The clock belongs to QTimer as a whole and not to this fixture; left installed, it would go
    // on giving a frozen time to whatever test runs next.
    QTimer::SetClock(nullptr);
    WorldScene_Views::TearDown();
  }
};

}  // namespace

// --- The tree --------------------------------------------------------------------

TEST_F(WorldScene_Views, AddNodeLinksInFrontAndFindNodeSearchesDepthFirst) {
  // The scene is declared before its nodes here and in the tests below. Locals are destroyed in
  // reverse order, so the nodes go first, while the scene they were made for still exists.
  auto scene = MakeScene();
  ReportCapture reports;
  // Two nodes share the name "x", one under each root, so that a search by name reveals which
  // subtree is walked first.
  TestNode a(scene.get(), "a"), b(scene.get(), "b"), a1(scene.get(), "a1"), a2(scene.get(), "x"),
      b1(scene.get(), "x");
  EXPECT_TRUE(scene->AddNode(&b));
  EXPECT_TRUE(scene->AddNode(&a));  // the new first root
  EXPECT_TRUE(scene->AddNode(&b1, &b));
  EXPECT_TRUE(scene->AddNode(&a2, &a));
  EXPECT_TRUE(scene->AddNode(&a1, &a));
  // The later addition stands in front at both levels: the roots read a, b and the children of a
  // read a1, a2, the reverse of the order they were added in.
  EXPECT_EQ(scene->GetRoot(), &a);
  EXPECT_EQ(a.GetNext(), &b);
  EXPECT_EQ(b.GetPrev(), &a);
  EXPECT_EQ(a.GetFirstChild(), &a1);
  EXPECT_EQ(a2.GetPrev(), &a1);
  EXPECT_EQ(a1.GetParent(), &a);
  EXPECT_EQ(scene->CountNodes(), 5);
  EXPECT_EQ(scene->FindNode("x"), &a2);  // a's subtree comes before b
  // Names are compared with regard to case.
  EXPECT_EQ(scene->FindNode("A"), nullptr);
  EXPECT_EQ(scene->FindNode("b"), &b);

  scene->PrintTree("title");
  const std::vector<std::string>& lines = reports.Debug();
  // Two heading lines and one line for each of the five nodes make seven. It is an ASSERT because
  // the checks below index into the list.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_NE(lines[0].find("WorldScene (title)"), std::string::npos);
  EXPECT_NE(lines[1].find("-------------------------"), std::string::npos);
  EXPECT_NE(lines[2].find("- a (test) ("), std::string::npos) << lines[2];
  // One "| " is put in front for each level below the roots. The first child, a1, directly follows
  // its parent, so the listing is depth first like the search.
  EXPECT_NE(lines[3].find("| - a1 (test) ("), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find(", parent="), std::string::npos);
}

TEST_F(WorldScene_Views, AddNodeRefusesLinkedNodesCyclesAndOtherScenes) {
  auto scene = MakeScene();
  auto other = MakeScene();
  ReportCapture reports;
  TestNode a(scene.get(), "a"), b(scene.get(), "b"), c(other.get(), "c");
  scene->AddNode(&a);
  scene->AddNode(&b, &a);
  EXPECT_FALSE(scene->AddNode(&a));      // already the root
  EXPECT_FALSE(scene->AddNode(&b));      // already a child
  EXPECT_FALSE(scene->AddNode(&c, &a));  // another scene's node
  // These two are linked to each other by AddChild without the scene taking part. Adding p under q
  // would then close a loop, and a walk of the tree would not end.
  TestNode p(scene.get(), "p"), q(scene.get(), "q");
  p.AddChild(&q);
  EXPECT_FALSE(scene->AddNode(&p, &q));  // under its own child
  // One report for each of the four refusals; the two valid additions at the top give none.
  EXPECT_EQ(reports.Count("is already linked or belongs to another scene; refused"), 4);
  // Just a and b are in the tree: a refused node leaves the count as it was, and p and q were
  // never reached from the root.
  EXPECT_EQ(scene->CountNodes(), 2);
}

TEST_F(WorldScene_Views, DestroyingTheSceneClearsTheGraphicsGlobalsRenderWorld) {
  auto scene = MakeScene();
  // Making a scene publishes its render world in the graphics globals. The destructor has to take
  // it back, or the global would point at freed memory.
  EXPECT_EQ(marlGetDGlobal()->shaderWorld, scene->GetRenderWorld());
  scene.reset();
  EXPECT_EQ(marlGetDGlobal()->shaderWorld, nullptr);
}

// --- Per simulation step ---------------------------------------------------------

TEST_F(WorldScene_Views, UpdateVisitsTheRootThenUpdateNodesDepthFirst) {
  auto scene = MakeScene();
  TestNode r(scene.get(), "r"), r2(scene.get(), "r2"), a(scene.get(), "a"), b(scene.get(), "b"),
      c(scene.get(), "c");
  // Additions go in front, so the tree reads r (a (c), b), r2, which gives the expected order c,
  // b, r2 after the root.
  scene->AddNode(&r2);
  scene->AddNode(&r);
  scene->AddNode(&b, &r);
  scene->AddNode(&a, &r);
  scene->AddNode(&c, &a);
  for (TestNode* n : {&r, &r2, &b, &c}) n->SetFlags(WorldNode::FLAG_UPDATE);
  a.Disable();  // disabled nodes are still updated (c below it)
  scene->Update(0.001f);
  // The first root always comes first and only once; a has no FLAG_UPDATE.
  EXPECT_EQ(Visits(), "update:r update:c update:b update:r2");
  EXPECT_FLOAT_EQ(c.lastDt, 0.001f);
  // The step that rebuilds the list also clears the stale mark; without that, each step would
  // build the list again.
  EXPECT_FALSE(scene->GetFlags() & WorldScene::FLAG_UPDATE_STALE);

  // Linking d under b after the list was built must mark it stale, or d would be missing from the
  // next step.
  TestNode d(scene.get(), "d");
  d.SetFlags(WorldNode::FLAG_UPDATE);
  scene->AddNode(&d, &b);  // the list is rebuilt
  scene->Update(0.002f);
  EXPECT_EQ(Visits(), "update:r update:c update:b update:d update:r2");
  scene->Animate(0.5f);  // same list, nothing overridden
  EXPECT_EQ(Visits(), "");
}

namespace {
// A node whose update deletes another node (a finished effect removing its
// emitter, say).
class DeletingNode : public TestNode {
 public:
  using TestNode::TestNode;
  // The base class logs the visit before the delete, so the deleting node itself shows in the log.
  // Clearing the pointer makes later updates harmless, since deleting null does nothing.
  int Update(float dt) override {
    TestNode::Update(dt);
    delete victim;
    victim = nullptr;
    return 0;
  }
  // Owned by this node once set: it must come from new, and the first update frees it.
  TestNode* victim = nullptr;
};
}  // namespace

TEST_F(WorldScene_Views, AnUpdateThatChangesTheTreeEndsTheStepsWalk) {
  auto scene = MakeScene();
  TestNode r(scene.get(), "r"), c(scene.get(), "c");
  DeletingNode a(scene.get(), "a");
  a.victim = new TestNode(scene.get(), "b");
  scene->AddNode(&r);
  scene->AddNode(&c, &r);
  // Added c, then b, then a, so the list runs a, b, c and the node to be deleted comes right after
  // the one that deletes it.
  scene->AddNode(a.victim, &r);
  scene->AddNode(&a, &r);
  // r is left out on purpose of the test: the first root is updated even without the flag, as the
  // expected log shows. The casts give the list one element type, which the mixed node classes
  // would not.
  for (WorldNode* n :
       {static_cast<WorldNode*>(&a), static_cast<WorldNode*>(a.victim), static_cast<WorldNode*>(&c)})
    n->SetFlags(WorldNode::FLAG_UPDATE);
  // b, next in the list after a, is deleted by a's update: the walk stops
  // there instead of following the freed node's link.
  scene->Update(0.001f);
  // c is missing too, although it is still alive: it loses this one step because the rest of the
  // walk is dropped, and gets its update again from the next step on.
  EXPECT_EQ(Visits(), "update:r update:a");
  scene->Update(0.001f);  // the list is rebuilt without b
  EXPECT_EQ(Visits(), "update:r update:a update:c");
  // r, a and c remain: destroying b took it out of the tree.
  EXPECT_EQ(scene->CountNodes(), 3);
}

TEST_F(WorldScene_Views, UpdateStepsEachFramePortsDirectorAndCurrentCamera) {
  auto scene = MakeScene();
  DCameraManager* cm = scene->GetCameraManager();
  CountingDirector director;
  CountingCamera cam;
  DRail* rail = cm->CreateRail();
  rail->AddCamera(&cam);
  director.AddRail(rail);
  // The second argument is the camera's index on the rail, here the one camera added above.
  director.SelectCamera(rail, 0);
  cm->GetFramePorts()->Add(QRect(0, 0, 64, 64))->SetDirector(&director);
  cm->GetFramePorts()->Add(QRect(0, 0, 64, 64));  // no director: skipped
  scene->Update(0.001f);
  scene->Update(0.001f);
  EXPECT_EQ(director.steps, 2);
  EXPECT_FLOAT_EQ(director.lastDt, 0.001f);
  // The camera is stepped although the counting director passes nothing on, so the scene's update
  // reaches the current camera itself.
  EXPECT_EQ(cam.steps, 2);
  // CreateRail hands out a rail that the test has to free; the director and the camera are locals.
  delete rail;
}

// --- Collection -------------------------------------------------------------------

TEST_F(WorldScene_Views, CollectionSkipsDisabledSubtreesAndLeavesCulledNodes) {
  auto scene = MakeScene();
  BlockNode front(scene.get(), "front", DVector3(0, 0, -10));
  BlockNode behind(scene.get(), "behind", DVector3(0, 0, 10));
  BlockNode under(scene.get(), "under", DVector3(0, 0, -10));
  TestNode off(scene.get(), "off");
  BlockNode hidden(scene.get(), "hidden", DVector3(0, 0, -5));
  // Visit order is the reverse of these additions: front, behind, off. Both children lie in front
  // of the camera, which looks along -z, so their absence from the log comes from the parents and
  // not from their own place.
  scene->AddNode(&off);
  scene->AddNode(&hidden, &off);
  scene->AddNode(&behind);
  scene->AddNode(&under, &behind);
  scene->AddNode(&front);
  off.Disable();
  scene->Render();
  // A culled node is left but not entered, and its children are not
  // visited; a disabled node is neither entered nor left.
  EXPECT_EQ(Visits(), "enter:front leave:front leave:behind");
  EXPECT_EQ(scene->GetRenderBlockCount(), 1);
  EXPECT_FLOAT_EQ(front.GetDistance(), 10.0f);
  EXPECT_EQ(front.GetSizeRatio(), 0) << "no size ratio at detail 1";
  // Just the entered block reaches the renderer's sort; culled and disabled nodes leave no entry
  // behind.
  EXPECT_EQ(FakeRenderer::last->sortedCount, 1);
}

TEST_F(WorldScene_Views, EnterResultAndSubtreeKindDecideTheDescent) {
  auto scene = MakeScene();
  TestNode stop(scene.get(), "stop"), plain(scene.get(), "plain");
  BlockNode a(scene.get(), "a", DVector3(0, 0, -5)), b(scene.get(), "b", DVector3(0, 0, -5));
  scene->AddNode(&plain);
  // AddChild, unlike the scene's AddNode, does not tell the parent's subtree mask what was added,
  // so the descent sees no reason to go below plain.
  plain.AddChild(&b);  // built without propagation: plain's subtree has no graphics bit
  scene->AddNode(&stop);
  scene->AddNode(&a, &stop);
  // The node is still entered and left; the result holds back its children alone, and a would be
  // visible if it were visited.
  stop.enterResult = WorldNode::ENTER_SKIP_CHILDREN;
  scene->Render();
  EXPECT_EQ(Visits(), "enter:stop leave:stop enter:plain leave:plain");
  // Setting the mask by hand is enough to open the subtree. The next view reads it again, with no
  // relinking needed.
  plain.SetSubtreeKindMask(WorldNode::KIND_GRAPHICS);  // the owner asks for its children
  stop.enterResult = 0;
  scene->Render();
  EXPECT_EQ(Visits(), "enter:stop enter:a leave:a leave:stop enter:plain enter:b leave:b leave:plain");
}

TEST_F(WorldScene_Views, BelowATransformationTheSphereTestUsesTwiceTheRadius) {
  auto scene = MakeScene();
  // A unit cube whose centre lies 1.2 behind the near plane (0.2): wholly
  // outside as a box, but within twice its radius (1.73) as a sphere.
  WorldTransformationNode t(scene.get(), "t");
  // top and below have the same box and differ just in having a transformation above them, which
  // is what switches the test from box to sphere. distant lies 3.2 behind the near plane, beyond
  // 1.73, so it fails the sphere test as well.
  BlockNode top(scene.get(), "top", DVector3(0, 0, 1.0f));
  BlockNode below(scene.get(), "below", DVector3(0, 0, 1.0f));
  BlockNode distant(scene.get(), "distant", DVector3(0, 0, 3.0f));
  scene->AddNode(&top);
  scene->AddNode(&t);
  scene->AddNode(&below, &t);
  scene->AddNode(&distant, &t);
  scene->Render();
  EXPECT_EQ(top.enters, 0);
  // Culled nodes still get their leave visit, so enter and leave counts need not match.
  EXPECT_EQ(top.leaves, 1);
  EXPECT_EQ(below.enters, 1);
  EXPECT_EQ(distant.enters, 0);
  EXPECT_EQ(below.seenDepth, 1);
  EXPECT_FLOAT_EQ(below.GetDistance(), 1.0f);

  // The transformed centre decides: moved 11 m ahead the culled one shows.
  t.local.SetIdentity();
  // Element 14 holds the z translation. The node at 3 lands at 3 - 11 = -8, which gives the
  // distance of 8 expected below.
  t.local.m[14] = -11;
  scene->Render();
  EXPECT_EQ(distant.enters, 1);
  EXPECT_FLOAT_EQ(distant.GetDistance(), 8.0f);
  EXPECT_FLOAT_EQ(distant.seenModel.m[14], -11.0f);
}

TEST_F(WorldScene_Views, TheCollectionCullsExactlyAsTheFrustumDoes) {
  // Boxes and spheres near every plane of the view, by a fixed sequence:
  // the collection's own plane tests agree with DFrustum on each.
  auto scene = MakeScene();
  // An oblique position and target keep the frustum's planes away from the axes, so an error in
  // one component of a plane shows in the results.
  DCamera* c = scene->GetCamera();
  c->position.Set(1, 2, 3);
  c->target.Set(4, 1, -5);
  c->fov = 60;
  c->aspect = 4.0f / 3.0f;
  c->zNear = 0.5f;
  c->zFar = 40;
  std::vector<std::unique_ptr<BlockNode>> blocks;
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps by definition, so the sequence repeats from run to run. The top 24
  // bits fit a float exactly, and dividing by 2^24 gives values from 0 up to but not including 1.
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  for (int i = 0; i < 400; i++) {
    // x and y range over -40 to 40 and z over -60 to 20, so blocks fall inside the view, across
    // its planes and well outside it.
    const DVector3 at(next() * 80 - 40, next() * 80 - 40, next() * 80 - 60);
    blocks.push_back(std::make_unique<BlockNode>(scene.get(), "b", at, 0.1f + next() * 6));
    scene->AddNode(blocks.back().get());
  }
  scene->Render();
  // Read after the render, so that the planes compared against belong to the view that was just
  // collected.
  const DFrustum& f = *scene->GetFrustum();
  int kept = 0;
  for (const auto& b : blocks) {
    // ClassifyBox gives -1 for a box wholly outside; one that crosses a plane counts as inside and
    // has to be entered.
    const bool inside = f.ClassifyBox(b->GetBoundingBox()) != -1;
    EXPECT_EQ(b->enters, inside ? 1 : 0);
    EXPECT_EQ(b->leaves, 1);
    kept += inside;
  }
  // Guards the comparison itself: if nearly all blocks were kept, or nearly none, the loop would
  // agree without having tested much.
  EXPECT_GT(kept, 20);
  EXPECT_LT(kept, 380);
}

TEST_F(WorldScene_Views, PlacementsAtTheTopAreMultipliedInOnlyForWhatTheyShow) {
  auto scene = MakeScene();
  // Three placements with a block each, a nested pair, and a block after
  // them at the top: each block sees its own model, the one after the
  // placements the identity.
  WorldTransformationNode a(scene.get(), "a"), b(scene.get(), "b"), outer(scene.get(), "outer"),
      inner(scene.get(), "inner");
  BlockNode inA(scene.get(), "inA"), inB(scene.get(), "inB"), nested(scene.get(), "nested"),
      after(scene.get(), "after", DVector3(0, 0, -5));
  a.SetTranslation(DVector3(1, 0, -10));
  b.SetTranslation(DVector3(0, 0, 50));  // behind the camera: culled
  // The previous matrices of b and inner are made different from their current ones, so the check
  // after the post-frame pass cannot succeed by their having been equal from the start.
  b.previousLocal.Translate(0, 3, 0);
  outer.SetTranslation(DVector3(0, 0, -20));
  // A rotation below a translation: the two do not commute, so a product taken in the wrong order
  // gives another matrix and fails.
  inner.local.SetRotationY(0.5f);
  inner.previousLocal.Translate(0, 1, 0);
  // AddNode links in front: the order of the visits is after, outer, b, a.
  scene->AddNode(&a);
  scene->AddNode(&inA, &a);
  scene->AddNode(&b);
  scene->AddNode(&inB, &b);
  scene->AddNode(&outer);
  scene->AddNode(&inner, &outer);
  scene->AddNode(&nested, &inner);
  scene->AddNode(&after);
  // The second view shows that nothing is left over from the first: a matrix kept from one view to
  // the next would show up in the models or the depths.
  for (int view = 0; view < 2; view++) {
    scene->Render();
    EXPECT_EQ(inA.enters, view + 1);
    EXPECT_EQ(inA.seenDepth, 1);
    EXPECT_EQ(inA.seenModel, a.local);
    // inB is culled through its placement at z = 50, yet it is left once per view like other
    // culled nodes.
    EXPECT_EQ(inB.enters, 0);
    EXPECT_EQ(inB.leaves, view + 1);
    // The outer matrix stands on the left: outer x inner is the model that a node below both must
    // see.
    DMatrix4 expected = outer.local;
    expected.Multiply(inner.local);
    EXPECT_EQ(nested.seenModel, expected);
    EXPECT_EQ(nested.seenDepth, 2);
    EXPECT_EQ(after.seenModel, DMatrix4());
    EXPECT_EQ(after.seenDepth, 0);
  }
  // The post-frame pass keeps each placement's matrices in step, with or
  // without children.
  WorldTransformationNode lone(scene.get(), "lone");
  lone.SetTranslation(DVector3(7, 0, 0));
  // lone becomes the first root and so comes before after, with a translation of 7 and no children
  // to show it.
  scene->AddNode(&lone);
  scene->PostFrame();
  for (const WorldTransformationNode* t : {&a, &b, &outer, &inner, &lone})
    EXPECT_EQ(t->previousLocal, t->local);
  scene->Render();
  // Having passed a placement without children, the walk must still give the next root the
  // identity.
  EXPECT_EQ(after.seenModel, DMatrix4());
}

TEST_F(WorldScene_Views, ATreeChangedBehindTheScenesBackIsStillCollectedWhole) {
  auto scene = MakeScene();
  BlockNode x(scene.get(), "x", DVector3(0, 0, -5)), y(scene.get(), "y", DVector3(1, 0, -5)),
      z(scene.get(), "z", DVector3(-1, 0, -5));
  scene->AddNode(&x);
  scene->AddNode(&y);
  scene->Render();
  EXPECT_EQ(x.enters + y.enters, 2);
  // z linked after x by the links alone (as a level-of-detail node picks
  // its child): the scene was not told, and visits it all the same.
  z.SetPrev(&x);
  x.SetNext(&z);
  scene->Render();
  EXPECT_EQ(z.enters, 1);
  EXPECT_EQ(x.enters, 2);
  EXPECT_EQ(y.enters, 2);
  // A further view without any change keeps z, so the first visit was no one-off.
  scene->Render();
  EXPECT_EQ(z.enters, 2);
  // Links made by hand are undone by hand, before the nodes go out of scope and one could be left
  // pointing at the other.
  x.SetNext(nullptr);
  z.SetPrev(nullptr);
}

// --- Limits --------------------------------------------------------------------------

TEST_F(WorldScene_Views, BlocksAndLightsPastTheirLimitsReuseTheLastEntry) {
  // The kept numbers are what the scene counts after the view; warnings is the sum of both kinds,
  // one for each request past a limit. In the last case 3 blocks and 2 lights too many make 5.
  struct Case {
    int blocks, lights, keptBlocks, keptLights, warnings;
  };
  const Case cases[] = {
      {3000, 500, 3000, 500, 0},
      {3001, 0, 3000, 0, 1},
      {3003, 502, 3000, 500, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    auto scene = MakeScene();
    ReportCapture reports;
    GreedyNode g(scene.get(), c.blocks, c.lights);
    // The node needs a box in front of the camera, or it would be culled and Enter would not
    // reserve anything.
    g.SetBoundingBox(DBox(DVector3(-1, -1, -6), DVector3(1, 1, -4)));
    scene->AddNode(&g);
    scene->Render();
    EXPECT_EQ(scene->GetRenderBlockCount(), c.keptBlocks);
    EXPECT_EQ(scene->GetRenderLightCount(), c.keptLights);
    EXPECT_EQ(reports.Count("WorldScene:ReserveRenderBlock(); out of render blocks (max=3000)"),
              c.blocks - c.keptBlocks);
    EXPECT_EQ(reports.Count("WorldScene:ReserveRenderLight(); out of render lights (max=500)"),
              c.lights - c.keptLights);
    // The total rules out reports of other kinds, which the two counts above would not notice.
    EXPECT_EQ(reports.Total(), c.warnings);
    // Extra blocks are the last block again.
    for (size_t i = 3000; i < g.got.size(); i++) EXPECT_EQ(g.got[i], &scene->GetRenderBlocks()[2999]);
    // Callers past the limit get a valid pointer and not null, but they share it: what one writes
    // into the last entry, the next overwrites.
    for (size_t i = 500; i < g.gotLights.size(); i++)
      EXPECT_EQ(g.gotLights[i], &scene->GetRenderLights()[499]);
    // The middle case asks for no lights, so there may be no first entry to look at.
    if (!g.gotLights.empty()) {
      EXPECT_EQ(g.gotLights[0]->node, &g);
      EXPECT_EQ(g.gotLights[0]->matrix, DMatrix4());
    }
    // The next view starts from zero again.
    g.blocks = 2;
    g.lights = 1;
    scene->Render();
    EXPECT_EQ(scene->GetRenderBlockCount(), 2);
    EXPECT_EQ(scene->GetRenderLightCount(), 1);
  }
}

TEST_F(WorldScene_Views, ReservedBlocksComeWithWordsThreeToSevenCleared) {
  auto scene = MakeScene();
  // Reserved outside a view, to fill an entry by hand before any node can touch it.
  WorldRenderBlock* b = scene->ReserveRenderBlock();
  DMatrix4 m;
  b->model = &m;
  b->previousModel = &m;
  // Any pointer that is not null will do, since the test looks just at whether it has been
  // cleared. Nothing reads through it.
  b->skin = reinterpret_cast<const WorldSkinArrays*>(&m);
  scene->Render();  // an empty tree renders nothing and resets nothing
  EXPECT_EQ(scene->GetRenderBlockCount(), 1);
  TestNode root(scene.get(), "root");
  // A single node without blocks is enough to make Render run and set the count back to zero.
  scene->AddNode(&root);
  scene->Render();
  EXPECT_EQ(scene->GetRenderBlockCount(), 0);
  WorldRenderBlock* again = scene->ReserveRenderBlock();
  // The same entry is handed out again, so the null fields below were cleared by the reservation
  // and are not those of an unused entry.
  EXPECT_EQ(again, b);
  EXPECT_EQ(again->model, nullptr);
  EXPECT_EQ(again->previousModel, nullptr);
  EXPECT_EQ(again->draw, nullptr);
  EXPECT_EQ(again->skin, nullptr);
  EXPECT_EQ(again->bones, nullptr);
}

TEST_F(WorldScene_Views, VariablesAreTypedNamedAndRangeChecked) {
  auto scene = MakeScene();
  ReportCapture reports;
  // Variables are numbered from 0 in the order they are added, and that index is the handle for
  // the typed calls.
  int heat = scene->AddVar("heat", WorldScene::VAR_FLOAT);
  int laps = scene->AddVar("laps", WorldScene::VAR_INT);
  EXPECT_EQ(heat, 0);
  EXPECT_EQ(laps, 1);
  scene->SetVarFloat(heat, 0.5f);
  scene->SetVarInt(laps, 7);
  EXPECT_FLOAT_EQ(scene->GetVarFloat(heat), 0.5f);
  EXPECT_EQ(scene->GetVarInt(laps), 7);
  EXPECT_EQ(scene->FindVar("laps"), 1);
  // -1 stands for no such name, and case matters: "Laps" is not "laps".
  EXPECT_EQ(scene->FindVar("Laps"), -1);
  EXPECT_EQ(scene->FindVar("never"), -1);
  EXPECT_EQ(reports.Total(), 0);

  struct Case {
    std::string message;
    double got;
  };
  // The getters run while this table is being filled, so all six reports are already captured when
  // the loop begins to look for them.
  const Case cases[] = {
      {"WorldScene:GetVarInt: var 'heat' is not an int", double(scene->GetVarInt(heat))},
      {"WorldScene:GetVarFloat: var 'laps' is not an float", double(scene->GetVarFloat(laps))},
      {"WorldScene:GetVarInt(index 2) out of range (2 vars defined)", double(scene->GetVarInt(2))},
      {"WorldScene:GetVarFloat(index -1) out of range (2 vars defined)", double(scene->GetVarFloat(-1))},
      {"WorldScene:GetVarInt(name) nyi", double(scene->GetVarInt("laps"))},
      {"WorldScene:GetVarFloat(name) nyi", double(scene->GetVarFloat("heat"))},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(reports.Erred(c.message)) << c.message;
    // The two variables hold 0.5 and 7, so a zero shows that a refused read returns a fixed value
    // and not what is stored.
    EXPECT_EQ(c.got, 0.0) << c.message;
  }
  // Setters out of range warn, where the getters above report an error; the number of variables
  // stays at two.
  scene->SetVarInt(5, 1);
  scene->SetVarFloat(2, 1);
  EXPECT_TRUE(reports.Warned("WorldScene:SetVarInt(index 5) out of range (2 vars defined)"));
  EXPECT_TRUE(reports.Warned("WorldScene:SetVarFloat(index 2) out of range (2 vars defined)"));

  // Indexes 2 to 9 fill the space up to its limit of ten. The next addition returns -1 and leaves
  // the count at ten.
  for (int i = 2; i < WorldScene::MAX_VARS; i++)
    EXPECT_EQ(scene->AddVar(("v" + std::to_string(i)).c_str(), 0), i);
  EXPECT_EQ(scene->AddVar("eleventh", 0), -1);
  EXPECT_TRUE(reports.Warned("WorldScene:AddVar(eleventh); out of var space"));
  EXPECT_EQ(scene->GetVarCount(), 10);
}

// --- Detail control ---------------------------------------------------------------

TEST_F(WorldScene_Clock, DetailFollowsTheFrameTimeWithinItsBounds) {
  struct Case {
    int frameMs;
    float expected;
  };
  // One control runs through all the rows, so each expected value builds on the row before and the
  // order of the rows matters.
  WorldDetailControl d;
  d.SetDesiredFPS(10);
  // The desired time is 1000 / 10 = 100 ms.
  EXPECT_EQ(d.GetDesiredFrameTime(), 100);
  d.SetMinDetail(0.9f);
  d.SetMaxDetail(1.05f);
  g_now += 100;
  d.Update();  // the first reading: a frame of exactly 100 ms leaves it
  const Case cases[] = {
      {150, 0.95f},        // slow: x 0.95
      {150, 0.9025f},      //
      {150, 0.9f},         // held at the lowest factor
      {100, 0.9f},         // exactly the desired time: unchanged
      {0, 0.9f},           // no time passed: unchanged
      {50, 0.9f / 0.95f},  // fast: / 0.95
      {10, 0.9f / 0.95f / 0.95f},
      {10, 0.9f / 0.95f / 0.95f / 0.95f},
      {10, 1.05f},  // held at the highest
  };
  for (const Case& c : cases) {
    g_now += uint32_t(c.frameMs);
    d.Update();
    // The bounds cut the last step short instead of refusing it: 0.9025 x 0.95 = 0.857 becomes
    // 0.9. On the way up, 0.9 / 0.95^3 = 1.0497 still fits below 1.05 and the next step is held.
    EXPECT_FLOAT_EQ(d.GetDetail(), c.expected) << c.frameMs;
  }
}

TEST_F(WorldScene_Clock, TheEnginesDefaultsKeepTheDetailAtOne) {
  WorldDetailControl d;
  d.SetDesiredFPS(0);  // "renderer.desired_fps" 0
  d.SetMinDetail(1.0f);
  d.SetMaxDetail(1.0f);
  // A desired rate of 0 is raised to 1, which keeps the division for the frame time defined.
  EXPECT_EQ(d.GetDesiredFPS(), 1);
  EXPECT_EQ(d.GetDesiredFrameTime(), 1000);
  // Fast, slow and exact frames in turn. With both bounds at 1 neither direction can move the
  // factor, so the comparison can be exact.
  for (int ms : {5, 2000, 16, 1000}) {
    g_now += uint32_t(ms);
    d.Update();
    EXPECT_EQ(d.GetDetail(), 1.0f);
  }
  // 1000 / 2000 is 0 in whole milliseconds, a desired time that no frame can stay below.
  d.SetDesiredFPS(2000);  // a frame time of 0: the factor is 1
  d.Update();
  EXPECT_EQ(d.GetDetail(), 1.0f);
}

TEST_F(WorldScene_Clock, BelowDetailOneTheSmallestBlocksAreDropped) {
  auto scene = MakeScene();
  WorldDetailControl* d = scene->GetDetailControl();
  d->SetDesiredFPS(10);
  d->SetMinDetail(0.5f);
  DriveDetail(d, 1000, 20);
  // The number of blocks kept depends on this factor, so the test stops here if it was not
  // reached.
  ASSERT_FLOAT_EQ(d->GetDetail(), 0.5f);
  // 101 equal cubes at 5, 6, ... 105 m: the nearer, the larger they look.
  std::vector<std::unique_ptr<BlockNode>> nodes;
  for (int i = 0; i < 101; i++) {
    nodes.push_back(std::make_unique<BlockNode>(scene.get(), "b", DVector3(0, 0, -5.0f - float(i))));
    scene->AddNode(nodes.back().get());
  }
  // The furthest cube stands at 105 m, beyond the 100 m of the fixture's camera. Without this it
  // could be lost to the far plane and not to the detail factor.
  scene->GetCamera()->zFar = 200;
  scene->Render();
  EXPECT_EQ(FakeRenderer::last->sizeSorts, 1);
  // 101 x 0.5 = 50.5, cut down to 50 blocks.
  EXPECT_EQ(scene->GetRenderBlockCount(), 50);
  ASSERT_EQ(FakeRenderer::last->sortedCount, 50);
  // The fifty nearest cubes stand at 5 to 54 m, so a distance above 55.5 would mean that a
  // smaller-looking block was kept in place of a larger one.
  for (WorldGraphicsNode* n : FakeRenderer::last->sortedNodes) EXPECT_LT(n->GetDistance(), 55.5f);
  // Radius over distance, here at 5 m. Equal cubes therefore rank purely by how near they are.
  EXPECT_FLOAT_EQ(nodes[0]->GetSizeRatio(), nodes[0]->GetBoundingBox().GetRadius() / 5.0f);
}

TEST_F(WorldScene_Clock, AboveDetailOneTheFarPlaneReachesFurtherWithoutGrowing) {
  auto scene = MakeScene();
  WorldDetailControl* d = scene->GetDetailControl();
  d->SetDesiredFPS(10);
  d->SetMaxDetail(1.5f);
  // Frames of 10 ms against a desired 100 ms raise the factor to its ceiling.
  DriveDetail(d, 10, 20);
  ASSERT_FLOAT_EQ(d->GetDetail(), 1.5f);
  DCameraManager* cm = scene->GetCameraManager();
  DDirector* director = cm->CreateDirector();
  DRail* rail = cm->CreateRail();
  DCamera cam;
  rail->AddCamera(&cam);
  director->AddRail(rail);
  director->SelectCamera(rail, 0);
  cm->GetFramePorts()->Add(QRect(0, 0, 200, 100))->SetDirector(director);
  TestNode root(scene.get(), "root");
  scene->AddNode(&root);
  // Several frames, because a factor applied to an already stretched far plane would grow: 125,
  // then 156.25, and so on.
  for (int frame = 0; frame < 5; frame++) scene->RenderCameraManager();
  // Every view reaches 1 + 0.5 x 0.5 times the scene camera's far plane,
  // frame after frame; the cameras keep their own.
  ASSERT_EQ(FakeRenderer::last->cameraFar.size(), 5u);
  for (float f : FakeRenderer::last->cameraFar) EXPECT_FLOAT_EQ(f, 125.0f);
  EXPECT_FLOAT_EQ(scene->GetCamera()->zFar, 100.0f);
  EXPECT_FLOAT_EQ(cam.zFar, 100.0f);
  // The test frees the director and the rail it had created, the director first since it refers to
  // the rail.
  delete director;
  delete rail;
}

// --- The view and frame roads -------------------------------------------------------

TEST_F(WorldScene_Views, RenderRunsTheViewRoadInOrder) {
  auto scene = MakeScene();
  // The renderer that MakeScene made last, which is the one of this scene. Its counters start from
  // zero with it.
  FakeRenderer* r = FakeRenderer::last;
  scene->Render();  // an empty tree: nothing at all
  EXPECT_EQ(r->cameras + r->sorts + r->renders + r->restores, 0);
  EXPECT_EQ(r->GetStatistics()->frame, 0);

  BlockNode a(scene.get(), "a", DVector3(0, 0, -5));
  scene->AddNode(&a);
  // Both start at -1, so a callback that never ran cannot be mistaken for one that saw zero
  // renders.
  struct Seen {
    int blocks = -1;
    int renders = -1;
  } seen;
  // A lambda without captures converts to a plain function pointer; the results travel through the
  // user pointer, which must outlive the render below.
  scene->SetSunLightProc(
      [](WorldScene* s, void* user) {
        static_cast<Seen*>(user)->blocks = s->GetRenderBlockCount();
        static_cast<Seen*>(user)->renders = FakeRenderer::last->renders;
        s->GetSun()->direction.Set(0, 1, 0);
      },
      &seen);
  scene->Render();
  EXPECT_EQ(seen.blocks, 1) << "the sun is set up after the collection";
  EXPECT_EQ(seen.renders, 0) << "and before the drawing";
  EXPECT_EQ(scene->GetSun()->direction, DVector3(0, 1, 0));
  EXPECT_EQ(r->cameras, 1);
  EXPECT_EQ(r->sorts, 1);
  EXPECT_EQ(r->sizeSorts, 0);
  EXPECT_EQ(r->renders, 1);
  EXPECT_EQ(r->restores, 1);
  EXPECT_EQ(r->warps, 1);
  EXPECT_EQ(r->resolves, 1);
  // Bloom and exposure stay at zero because the flags that ask for them are not set here; the next
  // test sets them.
  EXPECT_EQ(r->blooms, 0);
  EXPECT_EQ(r->exposures, 0);
  EXPECT_EQ(r->GetStatistics()->frame, 1);
  // The camera keeps this view's view-projection for the next frame.
  DMatrix4 vp;
  // Projection on the left, model-view on the right. The scene and its camera must both hold this
  // product.
  vp.Product(scene->GetCamera()->projection, scene->GetCamera()->modelView);
  EXPECT_EQ(scene->GetViewProjection(), vp);
  EXPECT_EQ(scene->GetCamera()->spareMatrix, vp);
}

TEST_F(WorldScene_Views, BloomAndAutoExposureFollowTheirSwitches) {
  struct Case {
    int32_t rendererFlags;
    bool sceneSwitch;
    int blooms, exposures;
  };
  // Bloom needs just the renderer's flag. For auto exposure the second and third rows differ in
  // the scene's switch alone: with HDR but without the switch, no exposure runs.
  const Case cases[] = {
      {WorldRendererBase::FLAG_BLOOM, false, 1, 0},
      {WorldRendererBase::FLAG_HDR, false, 0, 0},
      {WorldRendererBase::FLAG_HDR, true, 0, 1},
      {WorldRendererBase::FLAG_BLOOM | WorldRendererBase::FLAG_HDR, true, 1, 1},
  };
  for (const Case& c : cases) {
    auto scene = MakeScene();
    FakeRenderer* r = FakeRenderer::last;
    r->SetFlags(c.rendererFlags);
    if (c.sceneSwitch) scene->SetFlags(WorldScene::FLAG_AUTO_EXPOSURE);
    // What the fake measures: it reports success with values unlike the defaults, so it is plain
    // to see whether they were taken over.
    r->exposureResult = true;
    r->exposure = 3.5f;
    r->luminance = 0.25f;
    TestNode root(scene.get(), "root");
    scene->AddNode(&root);
    scene->Render();
    EXPECT_EQ(r->blooms, c.blooms);
    EXPECT_EQ(r->exposures, c.exposures);
    const float* w = scene->GetShaderParams()->word;
    // The measured values reach the shader words just when the exposure ran; otherwise the
    // defaults 2 and 0 must still be there.
    EXPECT_FLOAT_EQ(w[WorldShaderParams::EXPOSURE], c.exposures ? 3.5f : 2.0f);
    EXPECT_FLOAT_EQ(w[WorldShaderParams::LUMINANCE], c.exposures ? 0.25f : 0.0f);
  }
}

TEST_F(WorldScene_Views, TheRecordsStartWithTheirDefaults) {
  auto scene = MakeScene();
  const float* w = scene->GetShaderParams()->word;
  // Compared by position, so a word that moves within the record fails here even if its value is
  // kept.
  const float expected[16] = {0,     2.0f, 1.0f, 0.0025f,  0.001f, 1.0f, 20.0f, 0,
                              -1.0f, 0,    0.5f, 20000.0f, 0.1f,   0.1f, 1.0f,  0};
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(w[i], expected[i]) << i;
  EXPECT_EQ(scene->GetShaderParams()->wind, nullptr);
  EXPECT_EQ(scene->GetFog().mode, 0x800u);
  EXPECT_FLOAT_EQ(scene->GetFog().density, 0.001f);
  EXPECT_FLOAT_EQ(scene->GetFog().start, 10);
  EXPECT_FLOAT_EQ(scene->GetFog().end, 100);
  EXPECT_FLOAT_EQ(scene->GetFog().color[3], 1);
  EXPECT_EQ(scene->GetSun()->diffuse, DVector3(1, 1, 1));
  EXPECT_TRUE(scene->IsLODEnabled());
  EXPECT_EQ(FakeRenderer::last->inits, 1);
  EXPECT_EQ(FakeRenderer::last->GetPipe(), scene->GetPipe());
  EXPECT_EQ(FakeRenderer::last->GetScene(), scene.get());
  // Made without the fixture, so its camera shows the scene's own far plane of 10000, where the
  // scenes from MakeScene have 100.
  WorldScene plain;  // without a factory: a renderer that draws nothing
  ASSERT_NE(plain.GetRenderer(), nullptr);
  EXPECT_EQ(plain.GetRenderer()->GetFlags(), 0x2B2);
  EXPECT_FLOAT_EQ(plain.GetCamera()->zNear, 0.2f);
  EXPECT_FLOAT_EQ(plain.GetCamera()->zFar, 10000.0f);
}

TEST_F(WorldScene_Views, SettingsReachTheRendererAndTheShadowMapper) {
  testkit::TempDir dir(true);
  testkit::WriteFile("r.ini", "renderer\n{\n  auto_exposure\n  {\n    enable=1\n  }\n}\n");
  QInfo info("r.ini");
  auto scene = MakeScene();
  scene->LoadSettings(&info, "renderer");
  EXPECT_TRUE(scene->GetFlags() & WorldScene::FLAG_AUTO_EXPOSURE);
  // The order counts: auto exposure is loaded first, with the path of its own block, and the
  // renderer after it with the path the caller gave.
  std::vector<std::string> expected = {"exposure:renderer.auto_exposure", "renderer:renderer"};
  EXPECT_EQ(FakeRenderer::last->settings, expected);
  EXPECT_FALSE(scene->GetShadowMapper() == nullptr);
}

TEST_F(WorldScene_Views, LoadShadersPassesTheRendererFlagToTheGraphicsGlobal) {
  testkit::TempDir dir(true);
  testkit::WriteFile("t.shd", "");
  auto scene = MakeScene();
  // Set after the scene exists, so the flag has to be read when the shaders are loaded and not
  // when the scene is made.
  scene->GetRenderer()->EnableFlags(0x2000);
  scene->LoadShaders("t.shd");
  EXPECT_TRUE(marlGetDGlobal()->flags & 8);
  // Loading again with the flag off must clear the bit in the global; setting it alone would leave
  // the earlier state behind.
  scene->GetRenderer()->DisableFlags(0x2000);
  scene->LoadShaders("t.shd");
  EXPECT_FALSE(marlGetDGlobal()->flags & 8);
}

TEST_F(WorldScene_Views, RenderCameraManagerRendersEachFramePortThroughTheSceneCamera) {
  auto scene = MakeScene();
  ReportCapture reports;
  DCameraManager* cm = scene->GetCameraManager();
  scene->RenderCameraManager();
  // False tells the caller that there was nothing to update. Both calls warn and return without
  // touching a camera.
  EXPECT_FALSE(scene->UpdateCameraManager());
  EXPECT_TRUE(reports.Warned("WorldScene::RenderCameraManager(); no frameports defined"));
  EXPECT_TRUE(reports.Warned("WorldScene::UpdateCameraManager(); no frameports defined"));

  TestNode root(scene.get(), "root");
  scene->AddNode(&root);
  DDirector* empty = cm->CreateDirector();
  cm->GetFramePorts()->Add(QRect(0, 0, 10, 10));                      // port 0: no director
  cm->GetFramePorts()->Add(QRect(0, 0, 10, 10))->SetDirector(empty);  // port 1: no camera
  // Drops the warnings from above, so the counts below belong to this render.
  reports.Clear();
  scene->RenderCameraManager();
  EXPECT_EQ(reports.Count("WorldScene:RenderCameraManager: frameport 0 has no director"), 1);
  EXPECT_EQ(reports.Count("WorldScene:RenderCameraManager: frameport 1's director has no cam selected"), 1);
  // A port without a director or a camera is passed over with a report, before the renderer is
  // given any camera.
  EXPECT_EQ(FakeRenderer::last->cameras, 0);

  DDirector* director = cm->CreateDirector();
  DRail* rail = cm->CreateRail();
  CountingCamera cam, frozen;
  cam.method = DCamera::METHOD_LOOKAT;
  cam.target.Set(0, 0, -1);
  // With 0 the camera leaves the aspect to the port: 300 / 150 = 2, checked below.
  cam.aspect = 0;  // taken from the port
  frozen.flags = DCamera::FLAG_FROZEN;
  rail->AddCamera(&cam);
  rail->AddCamera(&frozen);
  director->AddRail(rail);
  director->SelectCamera(rail, 0);
  cm->GetFramePorts()->Add(QRect(5, 5, 300, 150))->SetDirector(director);
  // Both directors use the same rail and select different cameras on it, so the selection has to
  // be kept per director.
  DDirector* other = cm->CreateDirector();
  other->AddRail(rail);
  other->SelectCamera(rail, 1);
  cm->GetFramePorts()->Add(QRect(0, 0, 40, 40))->SetDirector(other);
  reports.Clear();
  EXPECT_TRUE(scene->UpdateCameraManager());
  EXPECT_EQ(cam.updates, 1);
  EXPECT_EQ(frozen.updates, 0) << "frozen cameras are not updated";
  scene->RenderCameraManager();
  // Two of the four ports are drawn. The frozen camera is among them: the flag holds back its
  // update and not its view.
  EXPECT_EQ(FakeRenderer::last->cameras, 2);
  // The camera got the scene camera back: the port's viewport, its aspect,
  // the scene camera's far plane and the view's matrices.
  EXPECT_EQ(cam.viewportWidth, 300);
  EXPECT_EQ(cam.viewportHeight, 150);
  EXPECT_FLOAT_EQ(cam.aspect, 2.0f);
  EXPECT_FLOAT_EQ(cam.zFar, 100.0f);
  DMatrix4 expected;
  expected.Product(cam.projection, cam.modelView);
  EXPECT_EQ(cam.spareMatrix, expected);
  // The directors go before the rail they refer to.
  for (DDirector* d : {empty, director, other}) delete d;
  delete rail;
}

TEST_F(WorldScene_Views, EndFrameWaitsForTheRenderersFrameAndThenRunsTheFrameEnd) {
  auto scene = MakeScene();
  TestNode post(scene.get(), "post");
  post.SetFlags(WorldNode::FLAG_POST_FRAME);
  scene->AddNode(&post);
  FakeRenderer* r = FakeRenderer::last;
  // The fake now reports that its frame is not done, so EndFrame may ask it to finish but must
  // leave the rest for a later call.
  r->frameComplete = false;
  scene->EndFrame();
  EXPECT_EQ(r->finishes, 1);
  EXPECT_EQ(r->editTools, 0);
  EXPECT_EQ(Visits(), "");
  r->frameComplete = true;
  scene->EndFrame();
  EXPECT_EQ(r->editTools, 1);
  // The post-frame pass ran once, on the second call. post has no children, so no leave visit
  // follows.
  EXPECT_EQ(Visits(), "post:post");
}

TEST_F(WorldScene_Views, PostFrameVisitsEnterAndLeaveOnlyAroundChildren) {
  auto scene = MakeScene();
  ReportCapture reports;
  TestNode a(scene.get(), "a"), b(scene.get(), "b"), c(scene.get(), "c"), d(scene.get(), "d");
  // c is left without the flag, to show that such a node gets no visit while the pass still goes
  // on to b below it.
  for (TestNode* n : {&a, &b, &d}) n->SetFlags(WorldNode::FLAG_POST_FRAME);
  scene->AddNode(&d);
  scene->AddNode(&a);
  scene->AddNode(&c, &a);
  scene->AddNode(&b, &c);
  scene->PostFrame();
  EXPECT_EQ(Visits(), "post:a post:b postleave:a post:d");
  // The second number counts entries in the list and not flagged nodes: three are flagged, and the
  // leave visit of a makes the fourth.
  EXPECT_TRUE(reports.Debug().size() >= 1 &&
              reports.Debug().back().find("WorldScene:PostFrame: 4 nodes, post-frame nodes 4") !=
                  std::string::npos);
  reports.Clear();
  scene->PostFrame();  // the list is kept while the tree is unchanged
  EXPECT_EQ(Visits(), "post:a post:b postleave:a post:d");
  // The summary is written when the list is built, so silence here shows that the old list was
  // used again.
  EXPECT_TRUE(reports.Debug().empty());
}

TEST_F(WorldScene_Views, PostFrameVisitsStopAtTheirLimit) {
  auto scene = MakeScene();
  ReportCapture reports;
  TestNode top(scene.get(), "top");
  top.SetFlags(WorldNode::FLAG_POST_FRAME);
  scene->AddNode(&top);
  std::vector<std::unique_ptr<TestNode>> nodes;
  // The top node plus 1000 children and one leave visit want 1002 places, two more than the list
  // holds.
  for (int i = 0; i < 1000; i++) {
    nodes.push_back(std::make_unique<TestNode>(scene.get(), "n"));
    nodes.back()->SetFlags(WorldNode::FLAG_POST_FRAME);
    scene->AddNode(nodes.back().get(), &top);
  }
  scene->PostFrame();
  // top's enter and 999 children fill the list; the 1000th child and top's
  // leave visit are cut off, each with a warning.
  EXPECT_EQ(reports.Count("WorldScene:FindPostFrameNodes(); too many nodes found, max=1000"), 2);
  EXPECT_EQ(reports.Count("max=1000 ('leave')"), 1);
  EXPECT_EQ(Log().size(), 1000u);
  // Emptied by hand, since the size was read without Visits, which would have cleared the log.
  Log().clear();
}
