// Collision data of a model-built track on small tracks made in memory: the
// physics tree built once, cached and read back (and built anew when the
// cache was made from anything else), back faces, skipped sky shaders and
// degenerate triangles, the physics world's extent, the polygon tree's
// triangles, a track with nothing to collide with, and cache folders that
// cannot be written.
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrackcollision.h>
#include <engine/track/vtrackvrml.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <marl/daabbtree.h>
#include <marl/daabbtreepoly.h>
#include <marl/dmatrix4.h>
#include <platform/physics.h>
#include <tessel/qinfo.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tracktest::Quad;

namespace {

constexpr float kBall = 0.25f;  // radius of the test ball (m)

bool Has(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The polygon tree's triangles, with their records.
std::vector<const DAABBTreePoly*> Polys(const DAABBTree* tree) {
  std::vector<const DAABBTreePoly*> out;
  std::vector<const DAABBTreeNode*> work{tree->GetRoot()};
  while (!work.empty()) {
    const DAABBTreeNode* n = work.back();
    work.pop_back();
    if (!n) continue;
    for (const DAABBTreePoly* p = n->GetPolys(); p; p = p->next) out.push_back(p);
    work.push_back(n->GetLeft());
    work.push_back(n->GetRight());
  }
  return out;
}

const VTrackCollision::Poly& Rec(const DAABBTreePoly* p) {
  return *static_cast<const VTrackCollision::Poly*>(p->user);
}

platform::PhysShape* TreeOf(const VTrackVRML& t) {
  return platform::PhysBodyGetShape(t.GetCollision()->GetBody()->GetKitBody());
}

float g_push = -9.81f;  // the ball's force (N per kg, along y)
void Push(PNewtonBody* b, float) {
  b->AddForce(DVector3(0, g_push, 0));
}

// Where a ball started at (x, y, z) comes to rest after a second under a
// force along y (down by default, up for a negative weight).
float Rest(PNewtonWorld* w, float x, float y, float z, float force = -9.81f) {
  g_push = force;
  PNewtonGeom shape(w);
  shape.CreateSphere(kBall, kBall, kBall);
  PNewtonBody ball(w, &shape);
  ball.SetMassMatrix(1, 0.1f, 0.1f, 0.1f);
  ball.SetForceCallback(Push);
  DMatrix4 m;
  m.Translate(x, y, z);
  ball.SetMatrix(m);
  for (int i = 0; i < 1000; i++) w->Update(0.001f);
  ball.GetMatrix(&m);
  return m.m[13];
}

class VTrackCollision_Data : public ::testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    engine.groups = {{"asphalt", 3}};
  }
  void TearDown() override {
    track.reset();
    world.reset();
  }
  // A new track over the folder with the node flags and models given.
  VTrackVRML& NewTrack(const std::vector<std::pair<const tracktest::Model*, uint32_t>>& nodes) {
    track.reset();
    track = std::make_unique<VTrackVRML>();
    track->SetDir(dir.path().string().c_str());
    track->SetEngine(&engine);
    track->SetMainSettings(settings.get());
    for (const auto& [m, flags] : nodes) tracktest::AddNode(track.get(), *m, flags);
    return *track;
  }
  void Settings(const std::string& text) {
    settings = std::make_unique<QInfo>("", QInfo::QUIET);
    settings->ReadText(text.data(), text.size());
  }
  std::string CacheFile() const { return dir.file("cache/trackcollision.bin"); }

  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  std::unique_ptr<PNewtonWorld> world;
  tracktest::Engine engine;
  std::unique_ptr<QInfo> settings;
  std::unique_ptr<VTrackVRML> track;
  static constexpr uint32_t kSolid = VTrackNode::COLLIDE | VTrackNode::SURFACE;
};

}  // namespace

TEST_F(VTrackCollision_Data, TheTreeIsBuiltOnceCachedAndReadBackToCollideTheSame) {
  tracktest::Model floor;
  floor.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0), DShader::CULL_BACK, 3);
  float builtRest;
  {
    ReportCapture rc;
    VTrackVRML& t = NewTrack({{&floor, kSolid}});
    ASSERT_TRUE(t.CreateAABBTree());
    EXPECT_TRUE(Has(rc.Debug(), "NT: create coll"));
    EXPECT_TRUE(Has(rc.Debug(), "NT: begin tree build"));
    EXPECT_TRUE(Has(rc.Debug(), "NT: save tree"));
    EXPECT_TRUE(Has(rc.Debug(), "NT: track geom done"));
    EXPECT_FALSE(Has(rc.Debug(), "loaded from file"));
    EXPECT_FALSE(t.GetCollision()->WasLoadedFromCache());
    EXPECT_EQ(rc.Total(), 0) << rc.All();
    ASSERT_TRUE(fs::exists(CacheFile()));
    EXPECT_EQ(testkit::ReadFile(CacheFile()).substr(0, 4), "NTRE");
    ASSERT_EQ(platform::PhysShapeTreeTriangleCount(TreeOf(t)), 2);
    EXPECT_EQ(platform::PhysShapeTreeAttribute(TreeOf(t), 0), 3u);  // the shader's material group
    builtRest = Rest(world.get(), 1.3f, 1, 2.1f);
    EXPECT_NEAR(builtRest, kBall, 0.02f);
  }
  const std::string cached = testkit::ReadFile(CacheFile());
  ReportCapture rc;
  VTrackVRML& t = NewTrack({{&floor, kSolid}});
  ASSERT_TRUE(t.CreateAABBTree());
  EXPECT_TRUE(Has(rc.Debug(), "NT: Track collision tree loaded from file '" + CacheFile() + "'."));
  EXPECT_FALSE(Has(rc.Debug(), "NT: begin tree build"));
  EXPECT_FALSE(Has(rc.Debug(), "NT: save tree"));
  EXPECT_TRUE(t.GetCollision()->WasLoadedFromCache());
  EXPECT_EQ(testkit::ReadFile(CacheFile()), cached);  // not written again
  EXPECT_EQ(platform::PhysShapeTreeAttribute(TreeOf(t), 1), 3u);
  EXPECT_EQ(Rest(world.get(), 1.3f, 1, 2.1f), builtRest);
  // The static body as the track sets it up.
  PNewtonBody* body = t.GetCollision()->GetBody();
  EXPECT_FALSE(platform::PhysBodyGetAutoSleep(body->GetKitBody()));
  DMatrix4 m;
  body->GetMatrix(&m);
  EXPECT_EQ(m.m[12], 0);
  EXPECT_EQ(m.m[0], 1);
}

// What the cache was built from is kept in it: any change of the faces, of
// which nodes collide, of their material groups or of the optimise switch
// builds the tree anew (and the new cache is then read back).
TEST_F(VTrackCollision_Data, ACacheBuiltFromAnythingElseIsBuiltAnew) {
  tracktest::Model a, moved, otherGroup;
  a.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0), DShader::CULL_BACK, 3);
  moved.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0.5f), DShader::CULL_BACK, 3);
  otherGroup.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0), DShader::CULL_BACK, 4);
  tracktest::Model wall;
  wall.AddPiece("wall", Quad(20, 20, 21, 21, 0));
  struct Case {
    const char* what;
    std::vector<std::pair<const tracktest::Model*, uint32_t>> nodes;
    const char* settings;
    float restY;  // where a ball dropped at the origin rests (its centre)
  } cases[] = {
      {"moved vertices", {{&moved, kSolid}}, "", 0.5f + kBall},
      {"another node collides", {{&moved, kSolid}, {&wall, VTrackNode::COLLIDE}}, "", 0.5f + kBall},
      {"its flags take it out", {{&moved, kSolid}, {&wall, VTrackNode::SKY}}, "", 0.5f + kBall},
      {"material groups renumbered", {{&otherGroup, kSolid}}, "", kBall},
      {"not optimised", {{&otherGroup, kSolid}}, "dev\n{\n  optimize_newton_tree=0\n}\n", kBall},
  };
  NewTrack({{&a, kSolid}}).CreateAABBTree();
  ASSERT_TRUE(fs::exists(CacheFile()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings(c.settings);
    {
      ReportCapture rc;
      VTrackVRML& t = NewTrack(c.nodes);
      ASSERT_TRUE(t.CreateAABBTree());
      EXPECT_FALSE(t.GetCollision()->WasLoadedFromCache());
      EXPECT_TRUE(Has(rc.Debug(), "NT: begin tree build"));
      EXPECT_NEAR(Rest(world.get(), 0.3f, 2, 0.2f), c.restY, 0.02f);
    }
    ReportCapture rc;
    VTrackVRML& again = NewTrack(c.nodes);
    ASSERT_TRUE(again.CreateAABBTree());
    EXPECT_TRUE(again.GetCollision()->WasLoadedFromCache());
    EXPECT_FALSE(Has(rc.Debug(), "NT: begin tree build"));
  }
  // The renumbered group is what the tree holds.
  EXPECT_EQ(platform::PhysShapeTreeAttribute(TreeOf(*track), 0), 4u);
}

TEST_F(VTrackCollision_Data, ADamagedCacheIsBuiltAnewAndOverwritten) {
  tracktest::Model floor;
  floor.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0));
  fs::create_directories(dir.file("cache"));
  testkit::WriteFile(CacheFile(), "NTRX: not a cache");
  ReportCapture rc;
  ASSERT_TRUE(NewTrack({{&floor, kSolid}}).CreateAABBTree());
  EXPECT_TRUE(rc.Warned("has a bad file format")) << rc.All();
  EXPECT_TRUE(Has(rc.Debug(), "NT: begin tree build"));
  ASSERT_TRUE(NewTrack({{&floor, kSolid}}).CreateAABBTree());
  EXPECT_TRUE(track->GetCollision()->WasLoadedFromCache());
}

TEST_F(VTrackCollision_Data, ACacheThatCannotBeWrittenIsReportedAndTheLoadGoesOn) {
  tracktest::Model floor;
  floor.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0));
  // A file where the folder should be.
  testkit::WriteFile(dir.file("cache"), "not a folder");
  {
    ReportCapture rc;
    ASSERT_TRUE(NewTrack({{&floor, kSolid}}).CreateAABBTree());
    EXPECT_TRUE(rc.Warned("VTrackVRML:CreateAABBTree(); can't create the folder '" + dir.file("cache") +
                          "'; the collision tree is built on every load"))
        << rc.All();
    EXPECT_NEAR(Rest(world.get(), 0, 1, 0), kBall, 0.02f);
  }
  // A folder where the file should be.
  fs::remove(dir.file("cache"));
  fs::create_directories(CacheFile());
  ReportCapture rc;
  ASSERT_TRUE(NewTrack({{&floor, kSolid}}).CreateAABBTree());
  EXPECT_TRUE(rc.Warned("VTrackVRML:CreateAABBTree(); can't write the collision cache '" + CacheFile() +
                        "'; it is built again on the next load"))
      << rc.All();
  EXPECT_NE(track->GetCollision()->GetBody(), nullptr);
}

// Single-sided (cull mode 0) shaders get a back face 0.1 m below: a ball
// pushed up from beneath stops there. A culled shader has none.
TEST_F(VTrackCollision_Data, TwoSidedShadersGetABackFaceATenthOfAMetreBelow) {
  for (uint32_t cull : {0u, uint32_t(DShader::CULL_BACK), uint32_t(DShader::CULL_FRONT)}) {
    SCOPED_TRACE(cull);
    fs::remove_all(dir.file("cache"));
    tracktest::Model floor;
    floor.AddPiece("asphalt", Quad(-10, -10, 10, 10, 0), cull, 3);
    ASSERT_TRUE(NewTrack({{&floor, kSolid}}).CreateAABBTree());
    const int faces = platform::PhysShapeTreeTriangleCount(TreeOf(*track));
    EXPECT_EQ(faces, cull == 0 ? 4 : 2);
    EXPECT_EQ(platform::PhysShapeTreeAttribute(TreeOf(*track), faces - 1), 3u);
    const float top = Rest(world.get(), 0.4f, -2, 0.7f, 9.81f) + kBall;
    if (cull == 0)
      EXPECT_NEAR(top, -VTrackCollision::BACK_FACE_OFFSET, 0.02f);
    else
      EXPECT_GT(top, -0.05f);
    // The polygon tree holds the face once.
    EXPECT_EQ(Polys(track->GetCollision()->GetPolygonTree()).size(), 2u);
  }
}

TEST_F(VTrackCollision_Data, SkyShadersAndDegenerateTrianglesAreLeftOut) {
  tracktest::Model m;
  m.AddPiece("sky", Quad(-50, -50, 50, 50, 30), DShader::SKY | DShader::CULL_BACK);
  // One sound triangle, one with an edge of 1 mm, one with two equal corners.
  m.AddPiece("ground",
             {0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0.001f, 1, 0, 1, 2, 0, 2, 2, 0, 2, 3, 0, 3});
  // A piece without a shader collides with the defaults.
  m.AddPiece("bare", Quad(5, 5, 6, 6, 0), 0, 0, true);
  // Fewer than three indices: nothing.
  DGeob* g = m.AddPiece("short", Quad(8, 8, 9, 9, 0));
  g->indices = 2;
  ASSERT_TRUE(NewTrack({{&m, kSolid}}).CreateAABBTree());
  EXPECT_EQ(platform::PhysShapeTreeTriangleCount(TreeOf(*track)), 3);
  EXPECT_EQ(track->GetCollision()->GetFaceCount(), 3);
  const auto polys = Polys(track->GetCollision()->GetPolygonTree());
  ASSERT_EQ(polys.size(), 3u);
  for (const DAABBTreePoly* p : polys) {
    EXPECT_NE(Rec(p).material, m.Material(0));
    EXPECT_NE(Rec(p).material, m.Material(3));
  }
  // The sky model still grows the track's box.
  EXPECT_EQ(track->GetCollision()->GetTrackBox().max.y, 30);
}

TEST_F(VTrackCollision_Data, ThePhysicsWorldIsSizedToTheTrack) {
  tracktest::Model flat, far, tall;
  flat.AddPiece("a", Quad(-20, -30, 40, 10, -1));
  flat.AddPiece("b", Quad(0, 0, 1, 1, 2));
  far.AddPiece("a", Quad(100, 100, 300, 200, 5));
  tall.AddPiece("a", Quad(-10, -10, 10, 10, -20));
  tall.AddPiece("b", Quad(-10, -10, 10, 10, 120));
  struct Case {
    const char* what;
    const tracktest::Model* model;
    const char* settings;
    float min[3], max[3];
  } cases[] = {
      // y from -1 to 2: 50 m added up and down, everything times 1.5.
      {"flat", &flat, "", {-30, -76.5f, -45}, {60, 78, 15}},
      // The box starts at the origin.
      {"far", &far, "", {0, -75, 0}, {450, 82.5f, 300}},
      // 140 m high: no margin.
      {"tall", &tall, "", {-15, -30, -15}, {15, 180, 15}},
      // Without the models only the spline is in the polygon tree, the
      // physics tree is empty and the box is the origin's.
      {"no geometry", &flat, "dev\n{\n  add_geometry_to_aabb=0\n}\n", {0, -75, 0}, {0, 75, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings(c.settings);
    VTrackVRML& t = NewTrack({{c.model, kSolid}});
    tracktest::StraightSpline(&t, 3, 10);
    ReportCapture rc;
    ASSERT_TRUE(t.CreateAABBTree());
    EXPECT_TRUE(Has(rc.Debug(), "[boxTrack]"));
    float mn[3], mx[3];
    platform::PhysWorldGetSize(world->GetKitWorld(), mn, mx);
    for (int k = 0; k < 3; k++) {
      EXPECT_FLOAT_EQ(mn[k], c.min[k]) << k;
      EXPECT_FLOAT_EQ(mx[k], c.max[k]) << k;
    }
    const size_t polys = Polys(t.GetCollision()->GetPolygonTree()).size();
    if (c.model == &flat && *c.settings) {
      EXPECT_EQ(polys, 4u);  // the spline's two quads
      EXPECT_EQ(platform::PhysShapeTreeTriangleCount(TreeOf(t)), 0);
      EXPECT_FALSE(Has(rc.Debug(), "Creating AABB tree of all polygons"));
    }
  }
}

TEST_F(VTrackCollision_Data, ThePolygonTreeHoldsTheModelAndSplineTriangles) {
  tracktest::Model road, decor;
  road.AddPiece("asphalt", Quad(-5, -20, 5, 0, 0));
  decor.AddPiece("flowers", Quad(30, 30, 31, 31, 0));
  VTrackVRML& t = NewTrack({{&road, VTrackNode::SURFACE}, {&decor, VTrackNode::INVISIBLE}});
  tracktest::StraightSpline(&t, 3, 10);
  t.special = std::make_unique<QInfo>("", QInfo::QUIET);
  const std::string special = "surfaces\n{\n  a\n  {\n    type=road\n    pattern=asphalt\n  }\n}\n";
  t.special->ReadText(special.data(), special.size());
  ASSERT_TRUE(t.LoadSurfaceTypes());
  ASSERT_TRUE(t.CreateAABBTree());
  const auto polys = Polys(t.GetCollision()->GetPolygonTree());
  ASSERT_EQ(polys.size(), 6u);
  std::vector<int> splineIndices;
  int model = 0;
  for (const DAABBTreePoly* p : polys) {
    const VTrackCollision::Poly& r = Rec(p);
    if (r.index >= 0) {
      splineIndices.push_back(r.index);
      EXPECT_EQ(r.material, nullptr);
      // The copy of the spline's triangle.
      EXPECT_EQ(std::vector<float>(p->v[0], p->v[0] + 3),
                std::vector<float>(t.spline.GetTriangles()[r.index].v[0],
                                   t.spline.GetTriangles()[r.index].v[0] + 3));
    } else {
      EXPECT_EQ(r.index, -1);
      EXPECT_EQ(r.material, road.Material(0));
      EXPECT_EQ(r.surface, t.GetSurfaceType(0));
      EXPECT_GE(p->v[0], road.geode->GetGeob(0)->vertex);  // points into the model
      EXPECT_LT(p->v[0], road.geode->GetGeob(0)->vertex + 18);
      model++;
    }
  }
  std::sort(splineIndices.begin(), splineIndices.end());
  EXPECT_EQ(splineIndices, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(model, 2);
  // Surface types loaded again are bound again.
  ASSERT_TRUE(t.LoadSurfaceTypes());
  for (const DAABBTreePoly* p : Polys(t.GetCollision()->GetPolygonTree()))
    if (Rec(p).index < 0) {
      EXPECT_EQ(Rec(p).surface, t.GetSurfaceType(0));
    }
  // Editing the spline afterwards leaves the tree on its copy.
  t.spline.Reserve(500);
  t.spline.BuildAll();
  // Removing a node takes its triangles out of the tree.
  ASSERT_TRUE(t.RemoveNode(0));
  EXPECT_EQ(Polys(t.GetCollision()->GetPolygonTree()).size(), 4u);
}

TEST_F(VTrackCollision_Data, ATrackWithNothingToCollideWithIsRefusedOutsideTheEditor) {
  tracktest::Model m;
  m.AddPiece("a", Quad(-1, -1, 1, 1, 0));
  const std::string message =
      "None of the track's nodes in geometry.ini have the SURFACE flag; nothing to collide; cars get stuck "
      "in "
      "Newton!\nRemedy: set surface flag (4) in geometry.ini, delete the track's cache directory and try "
      "again.";
  for (uint32_t flags :
       {0u, uint32_t(VTrackNode::SKY), uint32_t(VTrackNode::RELATIVE | VTrackNode::INVISIBLE)}) {
    SCOPED_TRACE(flags);
    ReportCapture rc;
    VTrackVRML& t = NewTrack({{&m, flags}});
    EXPECT_FALSE(t.CreateAABBTree());
    EXPECT_TRUE(rc.Erred(message)) << rc.All();
    EXPECT_TRUE(Has(rc.Debug(), "AABB tree created"));
    EXPECT_EQ(t.GetCollision(), nullptr);
  }
  // The editor goes on with empty collision data.
  engine.kind = VTrackEngine::KIND_EDITOR;
  ReportCapture rc;
  VTrackVRML& t = NewTrack({{&m, 0}});
  ASSERT_TRUE(t.CreateAABBTree());
  EXPECT_EQ(rc.Total(), 0) << rc.All();
  EXPECT_EQ(platform::PhysShapeTreeTriangleCount(TreeOf(t)), 0);
  // So does a track without an engine (no cars drive on it).
  VTrackVRML alone;
  tracktest::AddNode(&alone, m, 0);
  EXPECT_TRUE(alone.CreateAABBTree());
  EXPECT_EQ(alone.GetCollision()->GetBody(), nullptr);
}

TEST_F(VTrackCollision_Data, ALowerLevelOfDetailOnItsOwnIsLeftOutWithAWarning) {
  tracktest::Model lod, top;
  lod.AddPiece("a", Quad(-1, -1, 1, 1, 0));
  lod.geode->lodLevel = 1;
  top.AddPiece("a", Quad(5, 5, 6, 6, 0));
  ReportCapture rc;
  ASSERT_TRUE(NewTrack({{&lod, kSolid}, {&top, kSolid}}).CreateAABBTree());
  EXPECT_TRUE(rc.Warned("* BUG?: VTrackVRML:CreateAABBTree(); LOD model seen in nodes?!"));
  EXPECT_EQ(Polys(track->GetCollision()->GetPolygonTree()).size(), 2u);
}
