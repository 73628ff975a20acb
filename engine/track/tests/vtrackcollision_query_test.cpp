// The surface query over a small road: a straight spline of five quads, a
// road mesh on two of them, grass beside it, a bridge over it, a plank and
// a painted patch on it. A table of segments (from above, from below, on the
// spline with its u, v, grip and elevation, on meshes, under and on the
// bridge), then a wheel keeping its info against fresh ones, the search
// hint, the car's cell, the answers without a tree, the smooth and the mesh
// point of a curved road, and queries from two threads at once.
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrackcollision.h>
#include <engine/track/vtrackvrml.h>

#include <marl/daabbtree.h>
#include <marl/daabbtreepoly.h>
#include <tessel/qinfo.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/reportcapture.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tracktest::Quad;

namespace {

VSurfaceInfo Query(const VTrack& t, const DVector3& origin, const DVector3& direction) {
  VSurfaceInfo info;
  t.GetSurfaceInfo(origin, direction, &info);
  return info;
}

class VTrackCollision_Query : public ::testing::Test {
 protected:
  void SetUp() override {
    road.AddPiece("asphalt", Quad(-5, -20, 5, 0, 0));
    grass.AddPiece("grass", Quad(5, -30, 15, 0, 0));
    bridge.AddPiece("concrete", Quad(-5, -17, 5, -13, 5));
    plank.AddPiece("wood", Quad(-4, -8, -2, -6, 0.2f));
    paint.AddPiece("paint", Quad(1, -4, 2, -2, 0.03f));
    for (auto* m : {&road, &grass, &bridge, &plank, &paint})
      tracktest::AddNode(&track, *m, VTrackNode::COLLIDE | VTrackNode::SURFACE);
    // Lines at z = 10, 0, ... -40 (the quads tested are the inner ones,
    // where the edges run straight); the line at z = -10 grips less, the one
    // at z = -20 is crowned.
    tracktest::StraightSpline(&track, 6, 10, 0, 10);
    track.spline.GetLines()[2].longGrip = 0.8f;
    track.spline.GetLines()[3].elevation = 0.1f;
    track.SetEngine(&engine);
    const std::string special =
        "surfaces\n{\n  road\n  {\n    type=road\n    pattern=asphalt\n  }\n"
        "  grass\n  {\n    type=grass\n    pattern=grass\n  }\n  stone\n  {\n    type=stone\n"
        "    pattern=concrete\n  }\n  kerb\n  {\n    type=kerb\n    pattern=paint\n  }\n}\n";
    track.special = std::make_unique<QInfo>("", QInfo::QUIET);
    track.special->ReadText(special.data(), special.size());
    ReportCapture rc;
    ASSERT_TRUE(track.LoadSurfaceTypes());
    ASSERT_TRUE(track.CreateAABBTree());
  }
  const VSurfaceType* Surface(int i) const { return track.GetSurfaceType(i); }

  tracktest::GraphicsGlobals globals;
  tracktest::Model road, grass, bridge, plank, paint, gravel;
  tracktest::Engine engine;
  VTrackVRML track;
};

}  // namespace

TEST_F(VTrackCollision_Query, SegmentsFindTheNearestGroundWithinThemselves) {
  const DVector3 down(0, -2, 0);
  struct Case {
    const char* what;
    DVector3 origin, direction;
    bool hit;       // false: nothing within the segment
    bool onSpline;  // ON_SPLINE set
    float x, y, z;
    float u, v, grip;
    int material;  // 0 none, 1 asphalt, 2 grass, 3 concrete, 4 wood, 5 paint
    int surface;   // index of the track's surface type
    int splineTriangle;
  } cases[] = {
      {"road mesh on the spline", {2.5f, 1, -5}, down, true, true, 2.5f, 0, -5, 0.75f, 0.5f, 0.9f, 1, 0, 3},
      {"other triangle of the quad",
       {-2.5f, 1, -2},
       down,
       true,
       true,
       -2.5f,
       0,
       -2,
       0.25f,
       0.2f,
       0.96f,
       1,
       0,
       2},
      {"under the bridge", {0, 1, -14}, down, true, true, 0, 0, -14, 0.5f, 0.4f, 0.88f, 1, 0, 4},
      {"on the bridge", {0, 6, -15}, DVector3(0, -10, 0), true, false, 0, 5, -15, 0, 0, 1, 3, 2, -1},
      {"from below", {2, -1, -5}, DVector3(0, 2, 0), false, false, 2, 1, -5, 0, 0, 1, 0, 0, -1},
      {"ending above the road", {2, 3, -5}, down, false, false, 2, 1, -5, 0, 0, 1, 0, 0, -1},
      {"grass beside the road", {10, 1, -5}, down, true, false, 10, 0, -5, 0, 0, 1, 2, 1, -1},
      {"spline without a mesh", {0, 1, -24}, down, true, true, 0, 0, -24, 0.5f, 0.4f, 1, 0, 0, 6},
      {"plank above the road", {-3, 1, -7}, down, true, false, -3, 0.2f, -7, 0, 0, 1, 4, 0, -1},
      {"paint on the road", {1.5f, 1, -3}, down, true, true, 1.5f, 0, -3, 0.65f, 0.3f, 0.94f, 5, 3, 2},
  };
  const DMaterial* materials[] = {nullptr,           road.Material(0), grass.Material(0), bridge.Material(0),
                                  plank.Material(0), paint.Material(0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int pushes = engine.pushes;
    VSurfaceInfo info = Query(track, c.origin, c.direction);
    EXPECT_EQ(engine.pushes, pushes + 1);
    EXPECT_EQ(engine.pops, engine.pushes);
    EXPECT_EQ(engine.lastSection, VTrackEngine::PROFILE_SURFACE_QUERY);
    EXPECT_NEAR(info.x, c.x, 1e-4);
    EXPECT_NEAR(info.y, c.y, 1e-4);
    EXPECT_NEAR(info.z, c.z, 1e-4);
    EXPECT_EQ(info.material, materials[c.material]);
    EXPECT_EQ(info.surface, Surface(c.surface));
    EXPECT_EQ((info.flags & VSurfaceInfo::ON_SPLINE) != 0, c.onSpline);
    EXPECT_NEAR(info.grip, c.grip, 1e-5);
    EXPECT_EQ(info.splineTriangle, c.splineTriangle);
    // Distance 1 marks "no surface type found": nothing hit, or the road of
    // the spline alone.
    EXPECT_EQ(info.distance, (!c.hit || (c.onSpline && !c.material)) ? 1.0f : 10.0f);
    if (c.hit) {
      EXPECT_NEAR(info.normal[1], 1, 1e-5);
      EXPECT_NE(info.lastTriangle, nullptr);
    }
    if (c.onSpline) {
      EXPECT_NEAR(info.u, c.u, 1e-4);
      EXPECT_NEAR(info.v, c.v, 1e-4);
      EXPECT_NEAR(info.t, (c.origin.y - c.y) / 2, 1e-4);
      EXPECT_NEAR(info.across[0], 10, 1e-3);
      EXPECT_NEAR(info.along[2], -10, 1e-3);
    }
  }
}

TEST_F(VTrackCollision_Query, ACrownedLineDropsTheEdgesAndKeepsTheCentre) {
  const DVector3 down(0, -2, 0);
  EXPECT_NEAR(Query(track, DVector3(-4.999f, 1, -25), down).y, -0.1f, 1e-3);
  EXPECT_NEAR(Query(track, DVector3(4.999f, 1, -25), down).y, -0.1f, 1e-3);
  EXPECT_NEAR(Query(track, DVector3(2.5f, 1, -25), down).y, -0.025f, 1e-4);
  EXPECT_NEAR(Query(track, DVector3(0, 1, -21), down).y, 0, 1e-5);
}

TEST_F(VTrackCollision_Query, AKeptInfoSearchesOnEveryQuery) {
  const DVector3 down(0, -2, 0);
  DMaterial marker;
  VSurfaceInfo info;
  track.GetSurfaceInfo(DVector3(2.5f, 1, -5), down, &info);
  const DAABBTreePoly* first = info.lastTriangle;
  ASSERT_NE(first, nullptr);
  // Still on that triangle: the search finds the road's material again.
  info.material = &marker;
  track.GetSurfaceInfo(DVector3(2.6f, 1, -5.5f), down, &info);
  EXPECT_EQ(info.material, road.Material(0));
  EXPECT_EQ(info.lastTriangle, first);
  EXPECT_NEAR(info.x, 2.6f, 1e-5);
  EXPECT_NEAR(info.u, 0.76f, 1e-5);
  EXPECT_NEAR(info.v, 0.55f, 1e-5);
  // Another quad: a search, and the road's material again.
  track.GetSurfaceInfo(DVector3(0, 1, -15), down, &info);
  EXPECT_EQ(info.material, road.Material(0));
  EXPECT_NE(info.lastTriangle, first);
  // On a model triangle as well.
  track.GetSurfaceInfo(DVector3(10, 1, -5), down, &info);
  info.material = &marker;
  track.GetSurfaceInfo(DVector3(10.1f, 1, -5), down, &info);
  EXPECT_EQ(info.material, grass.Material(0));
  // A spline triangle without a material under it searches as well.
  track.GetSurfaceInfo(DVector3(0, 1, -25), down, &info);
  track.GetSurfaceInfo(DVector3(0.1f, 1, -25), down, &info);
  EXPECT_EQ(info.material, nullptr);
  EXPECT_EQ(info.surface, Surface(0));
  EXPECT_EQ(info.distance, 1);
  // A miss of the last triangle that also finds nothing else: no surface.
  info.Reset();
  track.GetSurfaceInfo(DVector3(10, 1, -5), down, &info);
  track.GetSurfaceInfo(DVector3(50, 1, -5), down, &info);
  EXPECT_EQ(info.material, nullptr);
  EXPECT_EQ(info.distance, 1);
  EXPECT_EQ(info.y, -1);
}

// Bit for bit (a float NaN is the same NaN, -0 is not 0).
static bool SameBits(const void* x, const void* y, size_t n) {
  return std::memcmp(x, y, n) == 0;
}

// What a query leaves in the info, bar the search's hint, bit for bit.
void ExpectSameAnswer(const VSurfaceInfo& a, const VSurfaceInfo& b) {
  EXPECT_TRUE(SameBits(&a.x, &b.x, sizeof(float)) && SameBits(&a.y, &b.y, sizeof(float)) &&
              SameBits(&a.z, &b.z, sizeof(float)));
  EXPECT_TRUE(SameBits(&a.distance, &b.distance, sizeof(float)));
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_TRUE(SameBits(a.normal, b.normal, sizeof(a.normal)));
  EXPECT_TRUE(SameBits(a.across, b.across, sizeof(a.across)));
  EXPECT_TRUE(SameBits(a.along, b.along, sizeof(a.along)));
  EXPECT_TRUE(SameBits(&a.t, &b.t, sizeof(float)) && SameBits(&a.u, &b.u, sizeof(float)) &&
              SameBits(&a.v, &b.v, sizeof(float)) && SameBits(&a.grip, &b.grip, sizeof(float)));
  EXPECT_EQ(a.material, b.material);
  EXPECT_EQ(a.surface, b.surface);
  EXPECT_EQ(a.splineTriangle, b.splineTriangle);
  EXPECT_EQ(a.lastTriangle, b.lastTriangle);
  EXPECT_EQ(a.cell, b.cell);
  EXPECT_EQ(a.treeGeneration, b.treeGeneration);
}

TEST_F(VTrackCollision_Query, TheSearchHintAnswersAsTheWholeTreeDoes) {
  // Two wheels drive a path of segments over the road, the plank, the paint,
  // the grass, under and onto the bridge and off the track; one keeps its
  // last triangle, the other is made to search every time. Before each
  // query a copy of each wheel's info loses its hint: the copy walks the
  // tree, the wheel may answer from its hint, and both answer alike. On the
  // way a wheel crosses a patch with more leaves around it than a hint
  // keeps, jumps far, is put back where it started, searches below a cell
  // and back, and the tree is made anew (a node removed) under it.
  struct Step {
    DVector3 origin, direction;
    int event;  // 0: none; 1: the tree made anew first; 2: the road's leaf as cell; 3: no cell
  };
  const DVector3 down(0, -2, 0);
  // A patch of gravel in small squares on the spline road, more leaves
  // around a wheel than a hint keeps.
  std::vector<float> grid;
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++) {
      const float x = -4 + 0.5f * float(i), z = -30 + 0.5f * float(j);
      const std::vector<float> q = Quad(x, z, x + 0.5f, z + 0.5f, 0.02f);
      grid.insert(grid.end(), q.begin(), q.end());
    }
  gravel.AddPiece("gravel", grid);
  tracktest::AddNode(&track, gravel, VTrackNode::COLLIDE | VTrackNode::SURFACE);
  ASSERT_TRUE(track.CreateAABBTree());
  std::vector<Step> path;
  // Along the road and onto the plank and the paint, in 5 cm steps, one
  // wheel at x = -3 (the plank's), the next at 1.5 (the paint's).
  for (float z = -1; z > -9; z -= 0.05f) path.push_back({DVector3(-3, 1, z), down, 0});
  for (float z = -1; z > -5; z -= 0.05f) path.push_back({DVector3(1.5f, 1, z), down, 0});
  // Across the road's edge onto the grass, and a tilted segment.
  for (float x = 3; x < 8; x += 0.1f) path.push_back({DVector3(x, 1, -5), down, 0});
  for (float x = 8; x > 6; x -= 0.1f) path.push_back({DVector3(x, 1.2f, -5), DVector3(0.3f, -2, 0.2f), 0});
  // Under the bridge (from below it misses) and onto it.
  for (float z = -11; z > -19; z -= 0.1f) path.push_back({DVector3(0, 1, z), down, 0});
  for (float z = -11; z > -19; z -= 0.1f) path.push_back({DVector3(0, 6, z), down, 0});
  // Over the gravel.
  for (float z = -26; z > -31; z -= 0.05f) path.push_back({DVector3(-2.3f, 1, z), down, 0});
  // A far jump, off the track, and put back where it started.
  path.push_back({DVector3(60, 1, -25), down, 0});
  path.push_back({DVector3(60.05f, 1, -25), down, 0});
  path.push_back({DVector3(-3, 1, -1), down, 0});
  path.push_back({DVector3(-3, 1, -1.05f), down, 0});
  // Below a cell and back to the whole tree.
  path.push_back({DVector3(2.5f, 1, -5), down, 2});
  path.push_back({DVector3(2.55f, 1, -5), down, 0});
  path.push_back({DVector3(10, 1, -5), down, 0});
  path.push_back({DVector3(2.5f, 1, -5.05f), down, 3});
  // The plank removed under a wheel standing on it.
  path.push_back({DVector3(-3, 1, -7), down, 0});
  path.push_back({DVector3(-3, 1, -7.05f), down, 1});
  for (float z = -7; z > -12; z -= 0.05f) path.push_back({DVector3(-3, 1, z), down, 0});

  const DAABBTreeNode* roadLeaf = nullptr;
  VSurfaceInfo keeps, searches;
  int fromHint = 0, searched = 0, tooWide = 0;
  for (const Step& step : path) {
    SCOPED_TRACE(testing::Message() << "at " << step.origin.x << ", " << step.origin.y << ", "
                                    << step.origin.z);
    if (step.event == 1) {
      ASSERT_TRUE(track.RemoveNode(3));  // the plank
    }
    if (step.event == 2) {
      roadLeaf = track.GetCollision()->GetPolygonTree()->GetRoot()->GetLeft();
      ASSERT_NE(roadLeaf, nullptr);
      keeps.cell = searches.cell = const_cast<DAABBTreeNode*>(roadLeaf);
    }
    if (step.event == 3) keeps.cell = searches.cell = nullptr;
    searches.lastTriangle = nullptr;
    for (VSurfaceInfo* wheel : {&keeps, &searches}) {
      VSurfaceInfo walk = *wheel;
      walk.hintCount = -1;
      const bool hinted =
          wheel->hintCount >= 0 && wheel->treeGeneration == track.GetCollision()->GetGeneration();
      float box[6];
      std::memcpy(box, wheel->hintBox, sizeof(box));
      track.GetSurfaceInfo(step.origin, step.direction, wheel);
      track.GetSurfaceInfo(step.origin, step.direction, &walk);
      ExpectSameAnswer(*wheel, walk);
      if (hinted && wheel->hintCount >= 0 && std::memcmp(box, wheel->hintBox, sizeof(box)) == 0) fromHint++;
      if (wheel == &searches) searched++;
      if (wheel->hintCount == VTrackCollision::HINT_TOO_WIDE) tooWide++;
    }
  }
  // The hint did the work on most of the searching wheel's steps.
  EXPECT_GT(fromHint, searched / 2);
  EXPECT_GT(tooWide, 0);
}

// What a query answers (the ground point and what lies there), bit for bit;
// where it found no ground, the point and that it found none (the normal and
// grip are then left as they were).
void ExpectSameGround(const VSurfaceInfo& a, const VSurfaceInfo& b) {
  EXPECT_TRUE(SameBits(&a.x, &b.x, sizeof(float)) && SameBits(&a.y, &b.y, sizeof(float)) &&
              SameBits(&a.z, &b.z, sizeof(float)));
  EXPECT_TRUE(SameBits(&a.distance, &b.distance, sizeof(float)));
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.material, b.material);
  EXPECT_EQ(a.surface, b.surface);
  if (b.distance == 1) return;
  EXPECT_TRUE(SameBits(a.normal, b.normal, sizeof(a.normal)));
  EXPECT_TRUE(SameBits(&a.grip, &b.grip, sizeof(float)));
}

TEST_F(VTrackCollision_Query, AWheelKeepingItsInfoFindsWhatAFreshInfoFinds) {
  // A wheel rolls in 5 cm steps along the road, over the quads' shared
  // edges, onto the plank and the paint lying on the road, across the
  // road's edge onto the grass and off the track; at every step its answer
  // is that of a fresh info asking at the same place.
  const DVector3 down(0, -2, 0);
  std::vector<DVector3> path;
  for (float z = -1; z > -12; z -= 0.05f) path.push_back(DVector3(-3, 1, z));
  for (float z = -1; z > -5; z -= 0.05f) path.push_back(DVector3(1.5f, 1, z));
  for (float x = 3; x < 20; x += 0.05f) path.push_back(DVector3(x, 1, -5));
  for (float x = 20; x > -3; x -= 0.05f) path.push_back(DVector3(x, 1, -7));
  VSurfaceInfo wheel;
  for (const DVector3& at : path) {
    SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.z);
    // Each asks with its distance at 0, as a wheel does.
    VSurfaceInfo fresh;
    fresh.distance = wheel.distance = 0;
    track.GetSurfaceInfo(at, down, &wheel);
    track.GetSurfaceInfo(at, down, &fresh);
    ExpectSameGround(wheel, fresh);
  }
}

TEST_F(VTrackCollision_Query, TheCarsCellLimitsTheSearch) {
  // The leaf of a grass triangle.
  const DAABBTreeNode* cell = nullptr;
  std::vector<const DAABBTreeNode*> work{track.GetCollision()->GetPolygonTree()->GetRoot()};
  while (!work.empty() && !cell) {
    const DAABBTreeNode* n = work.back();
    work.pop_back();
    for (const DAABBTreePoly* p = n->GetPolys(); p; p = p->next)
      if (static_cast<const VTrackCollision::Poly*>(p->user)->material == grass.Material(0)) cell = n;
    if (n->GetLeft()) work.push_back(n->GetLeft());
    if (n->GetRight()) work.push_back(n->GetRight());
  }
  ASSERT_NE(cell, nullptr);
  const DAABBTreePoly* p = cell->GetPolys();
  const DVector3 centre((p->v[0][0] + p->v[1][0] + p->v[2][0]) / 3, 1,
                        (p->v[0][2] + p->v[1][2] + p->v[2][2]) / 3);
  VSurfaceInfo info;
  info.cell = const_cast<DAABBTreeNode*>(cell);
  track.GetSurfaceInfo(centre, DVector3(0, -2, 0), &info);
  EXPECT_EQ(info.material, grass.Material(0));
  // The road lies outside the cell.
  VSurfaceInfo outside;
  outside.cell = const_cast<DAABBTreeNode*>(cell);
  track.GetSurfaceInfo(DVector3(2.5f, 1, -5), DVector3(0, -2, 0), &outside);
  EXPECT_EQ(outside.material, nullptr);
  EXPECT_EQ(outside.distance, 1);
}

TEST_F(VTrackCollision_Query, WithoutATreeTheInfoKeepsItsPoint) {
  VSurfaceInfo info;
  info.x = 1;
  info.y = 2;
  info.z = 3;
  engine.useTree = false;  // dbg_car.use_aabb_tree 0
  track.GetSurfaceInfo(DVector3(2.5f, 1, -5), DVector3(0, -2, 0), &info);
  EXPECT_EQ(info.y, 2);
  EXPECT_EQ(info.distance, 1);
  EXPECT_EQ(info.surface, Surface(0));
  EXPECT_EQ(engine.pops, engine.pushes);
  // Nothing loaded.
  VTrackVRML empty;
  VSurfaceInfo none;
  none.y = 7;
  empty.GetSurfaceInfo(DVector3(0, 1, 0), DVector3(0, -2, 0), &none);
  EXPECT_EQ(none.y, 7);
  EXPECT_EQ(none.distance, 1);
  EXPECT_EQ(none.surface, nullptr);
  // The plain track is flat ground.
  VTrack flat;
  VSurfaceInfo ground;
  flat.GetSurfaceInfo(DVector3(4, 9, -6), DVector3(0, -2, 0), &ground);
  EXPECT_EQ(ground.x, 4);
  EXPECT_EQ(ground.y, 0);
  EXPECT_EQ(ground.z, -6);
}

TEST_F(VTrackCollision_Query, AWheelsInfoOutlivesTheTreeAndTheSurfacesItCameFrom) {
  // A wheel keeps its info while the editor removes a node (the polygon
  // tree is made anew, its old triangles freed) and reloads the surface
  // types (the old ones freed): the next query must not use what the info
  // kept, and answers as for a fresh info.
  const DVector3 down(0, -2, 0);
  const DVector3 onRoad(2.5f, 1, -5), onPlank(-3, 1, -7);
  VSurfaceInfo wheel, plankWheel;
  track.GetSurfaceInfo(onRoad, down, &wheel);
  track.GetSurfaceInfo(onPlank, down, &plankWheel);
  ASSERT_NE(wheel.lastTriangle, nullptr);
  ASSERT_EQ(plankWheel.material, plank.Material(0));
  const uint32_t before = track.GetCollision()->GetGeneration();
  EXPECT_EQ(wheel.treeGeneration, before);

  ASSERT_TRUE(track.RemoveNode(3));  // the plank
  EXPECT_NE(track.GetCollision()->GetGeneration(), before);
  track.GetSurfaceInfo(onPlank, down, &plankWheel);
  EXPECT_EQ(plankWheel.material, road.Material(0));
  EXPECT_NEAR(plankWheel.y, 0, 1e-5);

  ReportCapture rc;
  ASSERT_TRUE(track.LoadSurfaceTypes());
  for (const DVector3& o : {onRoad, DVector3(2.6f, 1, -5.5f)}) {
    track.GetSurfaceInfo(o, down, &wheel);
    const VSurfaceInfo fresh = Query(track, o, down);
    EXPECT_EQ(wheel.surface, fresh.surface);
    EXPECT_EQ(wheel.surface, Surface(0));  // the new road surface
    EXPECT_EQ(wheel.material, fresh.material);
    EXPECT_EQ(wheel.lastTriangle, fresh.lastTriangle);
    EXPECT_EQ(wheel.y, fresh.y);
  }
  // A cell of the old tree is dropped as well: the whole tree is searched.
  VSurfaceInfo celled;
  track.GetSurfaceInfo(onRoad, down, &celled);
  celled.cell = track.GetCollision()->GetPolygonTree()->GetRoot();
  ASSERT_TRUE(track.CreateAABBTree());
  track.GetSurfaceInfo(onRoad, down, &celled);
  EXPECT_EQ(celled.cell, nullptr);
  EXPECT_EQ(celled.material, road.Material(0));
}

TEST_F(VTrackCollision_Query, TwoThreadsAskAtOnceAndGetWhatOneWouldGet) {
  // A grid of segments over everything, asked once here, then by two threads
  // at the same time, each with its own infos.
  std::vector<DVector3> origins;
  for (float x = -6; x <= 14; x += 0.37f)
    for (float z = -31; z <= 1; z += 0.53f) origins.emplace_back(x, 1, z);
  auto run = [&](std::vector<VSurfaceInfo>* out) {
    VSurfaceInfo info;  // kept from query to query, as a wheel does
    for (const DVector3& o : origins) {
      track.GetSurfaceInfo(o, DVector3(0, -2, 0), &info);
      out->push_back(info);
    }
  };
  std::vector<VSurfaceInfo> alone, a, b;
  run(&alone);
  std::thread ta(run, &a), tb(run, &b);
  ta.join();
  tb.join();
  ASSERT_EQ(a.size(), alone.size());
  ASSERT_EQ(b.size(), alone.size());
  int hits = 0;
  for (size_t i = 0; i < alone.size(); i++) {
    for (const auto* other : {&a[i], &b[i]}) {
      EXPECT_EQ(other->y, alone[i].y) << i;
      EXPECT_EQ(other->material, alone[i].material) << i;
      EXPECT_EQ(other->lastTriangle, alone[i].lastTriangle) << i;
    }
    hits += alone[i].material != nullptr;
  }
  EXPECT_GT(hits, int(alone.size() / 2));
}

// A road that rises over its second quad: the smooth point follows the edge
// splines, the mesh point (lines.use_mesh_hits) the quad's corners.
TEST(VTrackCollision_Spline, TheSmoothPointAndTheMeshPoint) {
  for (bool meshHits : {false, true}) {
    SCOPED_TRACE(meshHits);
    VTrackVRML track;
    tracktest::StraightSpline(&track, 4, 10);
    VSplineLine* lines = track.spline.GetLines();
    for (int i = 2; i < 4; i++) lines[i].left[1] = lines[i].right[1] = 1;
    track.spline.BuildAll();
    if (meshHits) track.spline.SetFlags(track.spline.GetFlags() | VSplineRep::USE_MESH_HITS);
    ASSERT_TRUE(track.CreateAABBTree());
    VSurfaceInfo info;
    track.GetSurfaceInfo(DVector3(1, 5, -12.5f), DVector3(0, -10, 0), &info);
    ASSERT_TRUE(info.flags & VSurfaceInfo::ON_SPLINE);
    EXPECT_NEAR(info.u, 0.6f, 0.05f);
    EXPECT_NEAR(info.v, 0.25f, 0.05f);
    // The quad's own blend at (u, v).
    const float meshY = info.v, meshX = -5 + 10 * info.u, meshZ = -10 - 10 * info.v;
    if (meshHits) {
      EXPECT_NEAR(info.x, meshX, 1e-4);
      EXPECT_NEAR(info.y, meshY, 1e-4);
      EXPECT_NEAR(info.z, meshZ, 1e-4);
    } else {
      // The edge splines ease into the slope: lower than the straight ramp.
      EXPECT_LT(info.y, meshY - 0.02f);
      EXPECT_GT(info.y, 0);
    }
    // The normal leans back against the rise.
    EXPECT_GT(info.normal[1], 0.9f);
    EXPECT_GT(info.normal[2], 0.01f);
    EXPECT_NEAR(
        info.normal[0] * info.normal[0] + info.normal[1] * info.normal[1] + info.normal[2] * info.normal[2],
        1, 1e-5);
  }
}

// Rays through the edge two triangles share hit one of them: rounding must
// not open a crack between them. Strips of two quads at odd places, rays
// along the line between the quads (as a wheel crossing it would).
TEST(VTrackCollision_Edges, NoCrackAlongASharedEdge) {
  tracktest::GraphicsGlobals globals;
  tracktest::Model m;
  std::vector<std::vector<float>> edges;  // the shared line of each strip: two points
  uint32_t seed = 12345;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1 << 24);
  };
  for (int k = 0; k < 20; k++) {
    const float x = rnd(-300, 300), z = rnd(-300, 300), y = rnd(-3, 3), a = rnd(0, 6.28f);
    const float cx = std::cos(a), cz = std::sin(a);  // along the strip
    const float rx = -cz, rz = cx;                   // across, so that the faces look up
    auto p = [&](float along, float across, float h) {
      return std::vector<float>{x + cx * along + rx * across, y + h, z + cz * along + rz * across};
    };
    // Lines 0, 1, 2 across the strip; the quads between them share line 1.
    const std::vector<float> l0 = p(0, -5, 0), r0 = p(0, 5, 0), l1 = p(4.7f, -5.1f, 0.13f),
                             r1 = p(4.9f, 4.9f, 0.11f), l2 = p(9.3f, -5, 0.2f), r2 = p(9.9f, 5.2f, 0.27f);
    std::vector<float> tris;
    for (const auto* t : {&l0, &r0, &r1, &l0, &r1, &l1, &l1, &r1, &r2, &l1, &r2, &l2})
      tris.insert(tris.end(), t->begin(), t->end());
    m.AddPiece("asphalt", tris);
    std::vector<float> e(l1);
    e.insert(e.end(), r1.begin(), r1.end());
    edges.push_back(e);
  }
  VTrackVRML track;
  tracktest::AddNode(&track, m, VTrackNode::SURFACE);
  ASSERT_TRUE(track.CreateAABBTree());
  int misses = 0;
  for (const auto& e : edges)
    for (int i = 1; i < 500; i++) {
      const float f = float(i) / 500;
      float q[3];
      for (int c = 0; c < 3; c++) q[c] = e[c] + (e[3 + c] - e[c]) * f;
      VSurfaceInfo info;
      track.GetSurfaceInfo(DVector3(q[0], q[1] + 0.5f, q[2]), DVector3(0, -1, 0), &info);
      misses += info.material == nullptr;
    }
  EXPECT_EQ(misses, 0);
}
