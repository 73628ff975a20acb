// The sample track (a copy of data/tracks/ringwood) through the whole load
// road with an engine that has a physics world: its surface types bound to
// its models, its collision tree built, cached and read back to collide the
// same, the physics world sized to it, a wheel finding the road everywhere
// along it, and the loads that must fail.
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrackcollision.h>
#include <engine/track/vtrackvrml.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <marl/dgeode.h>
#include <marl/dmaterial.h>
#include <marl/dmatrix4.h>
#include <platform/physics.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>
#include <support/memorytrack.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool HasSurfaceLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

void Fall(PNewtonBody* b, float) {
  b->AddForce(DVector3(0, -9.81f, 0));
}

// Where a ball (radius 0.3 m) dropped from 1 m above the middle of a
// cross-section of the road rests after a second.
DVector3 Drop(PNewtonWorld* w, const VSplineLine& line) {
  const float at[3] = {(line.left[0] + line.right[0]) / 2, (line.left[1] + line.right[1]) / 2,
                       (line.left[2] + line.right[2]) / 2};
  PNewtonGeom shape(w);
  shape.CreateSphere(0.3f, 0.3f, 0.3f);
  PNewtonBody ball(w, &shape);
  ball.SetMassMatrix(1, 0.1f, 0.1f, 0.1f);
  ball.SetForceCallback(Fall);
  DMatrix4 m;
  m.Translate(at[0], at[1] + 1, at[2]);
  ball.SetMatrix(m);
  for (int i = 0; i < 1000; i++) w->Update(0.001f);
  ball.GetMatrix(&m);
  return DVector3(m.m[12], m.m[13], m.m[14]);
}

// The point a fraction f of the way from line a to line b and `across` of
// the way from the road's left edge to its right (beyond 0..1: off it).
void AcrossRoad(const VSplineLine& a, const VSplineLine& b, float f, float across, float p[3]) {
  for (int c = 0; c < 3; c++) {
    const float left = a.left[c] + (b.left[c] - a.left[c]) * f;
    const float right = a.right[c] + (b.right[c] - a.right[c]) * f;
    p[c] = left + (right - left) * across;
  }
}

class VTrackVRML_SampleTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", folder);
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    engine.groups = {{"asphalt", 11}, {"kerb", 12}, {"grass", 13}, {"concrete", 14}};
    scene = std::make_unique<WorldScene>();
  }
  void TearDown() override {
    track.reset();
    scene.reset();
    world.reset();
  }
  // A new track over the copy; true when it loads.
  bool Load() {
    track.reset();
    steps.clear();
    track = std::make_unique<VTrackVRML>();
    track->SetDir(folder.c_str());
    track->SetScene(scene.get());
    track->SetCanvasCheck([] { return true; });
    track->SetEngine(&engine);
    track->SetStepHook([this](const char* s, bool ran) { steps[s] = ran; });
    return track->Load();
  }
  // The model of the node named so.
  const DGeode* Model(const char* name) const {
    for (int i = 0; i < track->GetNodeCount(); i++)
      if (track->GetNode(i)->name == name) return track->GetNode(i)->geode;
    return nullptr;
  }

  tracktest::GraphicsGlobals globals;
  testkit::TempDir dir;
  const std::string folder = dir.file("ringwood");
  std::unique_ptr<PNewtonWorld> world;
  tracktest::Engine engine;
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<VTrackVRML> track;
  std::map<std::string, bool> steps;
};

}  // namespace

TEST_F(VTrackVRML_SampleTrack, LoadsWithItsSurfacesAndCollisionData) {
  ReportCapture rc;
  ASSERT_TRUE(Load()) << rc.All();
  EXPECT_TRUE(steps["physics extent"]);
  EXPECT_TRUE(steps["surfaces"]);
  EXPECT_TRUE(steps["collision"]);
  EXPECT_TRUE(rc.Errors().empty()) << rc.All();
  EXPECT_EQ(rc.Count("No surfaces found"), 0) << rc.All();

  // Each model's material has its surface type.
  ASSERT_EQ(track->GetSurfaceTypeCount(), 4);
  const struct {
    const char* node;
    int kind;
  } bound[] = {{"road", VSurfaceType::ROAD},
               {"kerbs", VSurfaceType::KERB},
               {"terrain", VSurfaceType::GRASS},
               {"buildings", VSurfaceType::STONE}};
  for (const auto& b : bound) {
    SCOPED_TRACE(b.node);
    const DGeode* m = Model(b.node);
    ASSERT_NE(m, nullptr);
    const VSurfaceType* s = track->GetMaterialSurface(m->GetMaterial(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, b.kind);
  }
  const VSurfaceType* grass = track->GetSurfaceType(2);
  EXPECT_FLOAT_EQ(grass->gripFactor, 0.7f);
  EXPECT_FALSE(grass->MakesSkidmarks());
  EXPECT_EQ(grass->noise.GetOctaves(), 2);
  EXPECT_FLOAT_EQ(grass->noise.GetThreshold(1), 0.05f);
  EXPECT_EQ(track->GetSurfaceType(1)->noise.GetOctaves(), 2);

  // Every face carries its shader's physics material group: 400 road, 800
  // kerb, 1610 terrain (the ground and its four banks, and the verges and
  // banks beside the road, 8 triangles a cross-section) and 60 building
  // triangles, no back faces (the shaders cull them).
  platform::PhysShape* tree = platform::PhysBodyGetShape(track->GetCollision()->GetBody()->GetKitBody());
  std::map<uint32_t, int> groups;
  for (int i = 0; i < platform::PhysShapeTreeTriangleCount(tree); i++)
    groups[platform::PhysShapeTreeAttribute(tree, i)]++;
  EXPECT_EQ(groups, (std::map<uint32_t, int>{{11, 400}, {12, 800}, {13, 1610}, {14, 60}}));

  // The world is the track's box (the terrain, 600 m square, 2.1 m below to
  // the buildings' tops) with 50 m above and below, times 1.5.
  const DBox& box = track->GetCollision()->GetTrackBox();
  EXPECT_FLOAT_EQ(box.min.x, -300);
  EXPECT_FLOAT_EQ(box.max.z, 300);
  float mn[3], mx[3];
  platform::PhysWorldGetSize(world->GetKitWorld(), mn, mx);
  EXPECT_FLOAT_EQ(mn[0], -450);
  EXPECT_FLOAT_EQ(mx[2], 450);
  EXPECT_FLOAT_EQ(mn[1], (box.min.y - 50) * 1.5f);
  EXPECT_FLOAT_EQ(mx[1], (box.max.y + 50) * 1.5f);
}

TEST_F(VTrackVRML_SampleTrack, TheSecondLoadReadsTheCacheAndCollidesTheSame) {
  std::vector<DVector3> first;
  const VSplineLine* lines;
  {
    ReportCapture rc;
    ASSERT_TRUE(Load());
    EXPECT_TRUE(HasSurfaceLine(rc.Debug(), "NT: begin tree build"));
    lines = track->spline.GetLines();
    for (int i : {0, 57, 123}) first.push_back(Drop(world.get(), lines[i]));
  }
  EXPECT_TRUE(fs::exists(folder + "/cache/trackcollision.bin"));
  ReportCapture rc;
  ASSERT_TRUE(Load());
  EXPECT_TRUE(HasSurfaceLine(
      rc.Debug(), "NT: Track collision tree loaded from file '" + folder + "/cache/trackcollision.bin'."));
  EXPECT_FALSE(HasSurfaceLine(rc.Debug(), "NT: begin tree build"));
  lines = track->spline.GetLines();
  size_t k = 0;
  for (int i : {0, 57, 123}) {
    const DVector3 again = Drop(world.get(), lines[i]);
    EXPECT_EQ(again, first[k]) << i;
    // The ball rests on the road.
    EXPECT_NEAR(again.y, lines[i].left[1] + 0.3f, 0.03f) << i;
    k++;
  }
  // The track's own materials.ini would change the groups: a changed group
  // builds the tree anew.
  engine.groups["kerb"] = 15;
  ReportCapture changed;
  ASSERT_TRUE(Load());
  EXPECT_TRUE(HasSurfaceLine(changed.Debug(), "NT: begin tree build"));
}

// A wheel's segment, from 0.5 m above the road down by 1 m, along the whole
// road at five places across it: ground everywhere, on the road model, and
// no step from one sample to the next.
TEST_F(VTrackVRML_SampleTrack, AWheelFindsTheRoadEverywhereAlongIt) {
  ASSERT_TRUE(Load());
  const VSplineRep& spline = track->spline;
  const int count = spline.GetLineCount();
  ASSERT_EQ(count, 200);
  const DMaterial* asphalt = Model("road")->GetMaterial(0);
  const VSurfaceType* road = track->GetMaterialSurface(asphalt);
  int onSpline = 0, samples = 0;
  for (float across : {0.02f, 0.25f, 0.5f, 0.75f, 0.98f}) {
    SCOPED_TRACE(across);
    VSurfaceInfo wheel;  // one wheel, its info kept from query to query
    bool first = true;
    float lastY = 0, lastNormal[3] = {0, 1, 0};
    for (int i = 0; i < count; i++) {
      const VSplineLine& a = spline.GetLines()[i];
      const VSplineLine& b = spline.GetLines()[(i + 1) % count];
      for (int step = 0; step < 10; step++) {
        const float f = float(step) / 10;
        float p[3];
        AcrossRoad(a, b, f, across, p);
        track->GetSurfaceInfo(DVector3(p[0], p[1] + 0.5f, p[2]), DVector3(0, -1, 0), &wheel);
        samples++;
        ASSERT_EQ(wheel.material, asphalt) << "line " << i << " step " << step;
        ASSERT_EQ(wheel.surface, road);
        EXPECT_NEAR(wheel.y, p[1], 0.01f) << "line " << i << " step " << step;
        onSpline += (wheel.flags & VSurfaceInfo::ON_SPLINE) != 0;
        if (!first) {
          EXPECT_LT(std::fabs(wheel.y - lastY), 0.03f) << "line " << i << " step " << step;
          const float dot = wheel.normal[0] * lastNormal[0] + wheel.normal[1] * lastNormal[1] +
                            wheel.normal[2] * lastNormal[2];
          EXPECT_GT(dot, 0.998f) << "line " << i << " step " << step;
        }
        first = false;
        lastY = wheel.y;
        std::copy(wheel.normal, wheel.normal + 3, lastNormal);
      }
    }
  }
  // Every quad but the one closing the loop (it has no spline triangles;
  // its first samples lie on the line that ends the quad before it)
  // answers with the spline's point.
  EXPECT_EQ(onSpline, samples - 5 * 9);
}

// A wheel driven twice round the road at five places across it (two off
// the road, one near each edge, the middle), in steps of a tenth of a quad:
// over the triangles' edges, the seam where the road's end joins its start,
// the road's edges and the grass. Its info kept from query to query answers
// at every step what a fresh info answers there, bit for bit.
TEST_F(VTrackVRML_SampleTrack, AWheelKeepingItsInfoFindsWhatAFreshInfoFinds) {
  ASSERT_TRUE(Load());
  const VSplineRep& spline = track->spline;
  const int count = spline.GetLineCount();
  auto same = [](const void* x, const void* y, size_t n) { return std::memcmp(x, y, n) == 0; };
  int offRoad = 0;
  for (float across : {-0.4f, 0.02f, 0.5f, 0.98f, 1.4f}) {
    SCOPED_TRACE(across);
    VSurfaceInfo wheel;
    for (int i = 0; i < 2 * count; i++) {
      const VSplineLine& a = spline.GetLines()[i % count];
      const VSplineLine& b = spline.GetLines()[(i + 1) % count];
      for (int step = 0; step < 10; step++) {
        const float f = float(step) / 10;
        float p[3];
        AcrossRoad(a, b, f, across, p);
        const DVector3 origin(p[0], p[1] + 0.5f, p[2]), down(0, -1, 0);
        // Each asks with its distance at 0, as a wheel does.
        VSurfaceInfo fresh;
        fresh.distance = wheel.distance = 0;
        track->GetSurfaceInfo(origin, down, &wheel);
        track->GetSurfaceInfo(origin, down, &fresh);
        const std::string where = "line " + std::to_string(i % count) + " step " + std::to_string(step);
        ASSERT_TRUE(same(&wheel.x, &fresh.x, 3 * sizeof(float))) << where;
        ASSERT_TRUE(same(&wheel.distance, &fresh.distance, sizeof(float))) << where;
        ASSERT_EQ(wheel.flags, fresh.flags) << where;
        ASSERT_EQ(wheel.material, fresh.material) << where;
        ASSERT_EQ(wheel.surface, fresh.surface) << where;
        if (fresh.distance == 1) continue;  // no ground: normal and grip stay as they were
        ASSERT_TRUE(same(wheel.normal, fresh.normal, sizeof(wheel.normal))) << where;
        ASSERT_TRUE(same(&wheel.grip, &fresh.grip, sizeof(float))) << where;
        offRoad += (fresh.flags & VSurfaceInfo::ON_SPLINE) == 0;
      }
    }
  }
  // The wheels off the road found ground beside it (the grass, within the
  // segment's metre) on many of their steps.
  EXPECT_GT(offRoad, count);
}

TEST_F(VTrackVRML_SampleTrack, ATrackThatCannotBeRacedOnFailsToLoad) {
  // Nothing collides: refused, with the remedy, unless the editor loads it.
  std::string geometry = testkit::ReadFile(folder + "/geometry.ini");
  for (size_t at; (at = geometry.find("flags=6")) != std::string::npos;) geometry.replace(at, 7, "flags=0");
  testkit::WriteFile(folder + "/geometry.ini", geometry);
  {
    ReportCapture rc;
    EXPECT_FALSE(Load());
    EXPECT_TRUE(rc.Erred("None of the track's nodes in geometry.ini have the SURFACE flag")) << rc.All();
    EXPECT_EQ(track->GetNodeCount(), 4);
  }
  engine.kind = VTrackEngine::KIND_EDITOR;
  ASSERT_TRUE(Load());
  engine.kind = 0;
  // A surface of an unknown kind fails the load after the models are in.
  std::string special = testkit::ReadFile(folder + "/special.ini");
  special.replace(special.find("type=stone"), 10, "type=tarmac");
  testkit::WriteFile(folder + "/special.ini", special);
  ReportCapture rc;
  EXPECT_FALSE(Load());
  EXPECT_TRUE(rc.Warned("VTrack:LoadSurfaceTypes(); type 'tarmac' not recognized"));
  EXPECT_EQ(track->GetNodeCount(), 4);
  EXPECT_EQ(track->GetCollision(), nullptr);
}

// The ground holds everywhere inside its banks, built anew and read back
// from the cache: a wheel's ray from above finds the grass (or the road
// over it) at every point of a 10 m grid, and a ball dropped on the grass
// rests on it.
TEST_F(VTrackVRML_SampleTrack, TheGroundHoldsEverywhereInsideItsBanks) {
  constexpr float kGround = -2.1f;
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "read back" : "built");
    ASSERT_TRUE(Load());
    EXPECT_EQ(track->GetCollision()->WasLoadedFromCache(), cached);
    int misses = 0;
    for (float x = -295; x <= 295; x += 10)
      for (float z = -295; z <= 295; z += 10) {
        VSurfaceInfo info;
        track->GetSurfaceInfo(DVector3(x, 10, z), DVector3(0, -20, 0), &info);
        if (!info.material || info.y < kGround - 0.01f) {
          if (misses++ < 5) ADD_FAILURE() << "no ground at " << x << ", " << z << " (" << info.y << ")";
        }
      }
    EXPECT_EQ(misses, 0);
    // A wheel driven off the road across each cross-section, either way, out
    // over its kerb, verge and bank onto the ground: its query, which keeps
    // what it found around it from one step to the next, finds the ground a
    // fresh query finds, never nothing and never below the ground.
    const VSplineRep& spline = track->spline;
    int lost = 0;
    for (int i = 0; i + 1 < spline.GetLineCount(); i += 7)
      for (const float side : {-1.0f, 1.0f}) {
        const VSplineLine& a = spline.GetLines()[i];
        const VSplineLine& b = spline.GetLines()[i + 1];
        VSurfaceInfo wheel;
        for (float out = 0; out < 5.0f; out += 0.01f) {
          float p[3];
          AcrossRoad(a, b, 0.5f, 0.5f + side * out, p);  // the road is 10 m wide: out to 50 m
          VSurfaceInfo fresh;
          track->GetSurfaceInfo(DVector3(p[0], p[1] + 1, p[2]), DVector3(0, -8, 0), &fresh);
          track->GetSurfaceInfo(DVector3(p[0], p[1] + 1, p[2]), DVector3(0, -8, 0), &wheel);
          if (!wheel.surface || std::fabs(wheel.y - fresh.y) > 0.001f || wheel.y < kGround - 0.01f) {
            if (lost++ < 5)
              ADD_FAILURE() << "line " << i << ", " << out * 10 << " m out: the wheel's query " << wheel.y
                            << ", a fresh one " << fresh.y;
          }
        }
      }
    EXPECT_EQ(lost, 0);
    for (float x : {-250.0f, 0.0f, 250.0f})
      for (float z : {-250.0f, 0.0f, 250.0f}) {
        PNewtonGeom shape(world.get());
        shape.CreateSphere(0.3f, 0.3f, 0.3f);
        PNewtonBody ball(world.get(), &shape);
        ball.SetMassMatrix(1, 0.1f, 0.1f, 0.1f);
        ball.SetForceCallback(Fall);
        DMatrix4 m;
        m.Translate(x, kGround + 1.3f, z);
        ball.SetMatrix(m);
        for (int i = 0; i < 600; i++) world->Update(0.001f);
        ball.GetMatrix(&m);
        EXPECT_NEAR(m.m[13], kGround + 0.3f, 0.02f) << x << ", " << z;
      }
  }
}
