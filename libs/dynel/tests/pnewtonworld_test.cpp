// The physics world, shapes made through the geom, kit bodies and the
// NTRE tree cache.
#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Weight applies this acceleration as a force, so it also sets the velocity change expected from a
// single step further down.
constexpr float kG = 9.81f;

// The callback adds a force and not an acceleration, so a body falls at kG only while its mass is
// 1, as Ball sets it.
void Weight(PNewtonBody* b, float) {
  b->AddForce(DVector3(0, -kG, 0));  // the bodies here weigh 1 kg
}

// A floor of 2 x n x n triangles, 1 m cells, at height 0; the faces of
// cell (x, z) carry the attribute 100 + x.
void BuildFloor(PNewtonGeom* g, int n) {
  // CreateTree, BeginTree, the faces, then EndTree: a tree that is still open does not count as
  // complete, and SaveTree refuses it.
  g->CreateTree();
  g->BeginTree();
  for (int z = 0; z < n; z++)
    for (int x = 0; x < n; x++) {
      // The integer n / 2 centres the floor on the origin: with n = 10, x0 runs from -5 to 4 and
      // the cells cover -5 to 5.
      const float x0 = float(x - n / 2), z0 = float(z - n / 2);
      // Both triangles share the diagonal from (x0, z0) to (x0 + 1, z0 + 1) and are wound so that
      // the cross product of their edges points up (+y). Keep the winding the same if the corners
      // are reordered.
      const float a[9] = {x0, 0, z0, x0, 0, z0 + 1, x0 + 1, 0, z0 + 1};
      const float b[9] = {x0, 0, z0, x0 + 1, 0, z0 + 1, x0 + 1, 0, z0};
      // 12 is the distance in bytes from one corner to the next, three floats of 4 bytes.
      g->AddTreeFace(3, a, 12, 100 + x);
      g->AddTreeFace(3, b, 12, 100 + x);
    }
  g->EndTree(1);
}

// The geom is local and goes away on return, while the body holds its own reference to the sphere.
// The caller owns the returned body and must delete it before the world goes. With a radius of
// 0.5, a ball placed at y = 0.5 just touches the floor.
PNewtonBody* Ball(PNewtonWorld* w, float x, float y, float z) {
  PNewtonGeom g(w);
  g.CreateSphere(0.5f, 0.5f, 0.5f);
  PNewtonBody* b = new PNewtonBody(w, &g);
  b->SetMassMatrix(1, 0.1f, 0.1f, 0.1f);
  b->SetForceCallback(Weight);
  DMatrix4 m;
  m.Translate(x, y, z);
  b->SetMatrix(m);
  return b;
}

float Height(const PNewtonBody* b) {
  DMatrix4 m;
  b->GetMatrix(&m);
  // Elements 12, 13 and 14 of the matrix hold the translation, so 13 is the height.
  return m.m[13];
}

}  // namespace

TEST(PNewtonWorld, SecondWorldEndsTheProgram) {
  PNewtonWorld first;
  // The death test runs the statement in a child process, so the exit does not end the test
  // program and the first world stays usable here.
  EXPECT_EXIT({ PNewtonWorld second; }, testing::ExitedWithCode(QFATAL_EXIT_CODE),
              "Can't create more than 1 PNewtonWorld");
}

TEST(PNewtonWorld, DestroyTwiceAndAWorldAfterwards) {
  // The world object outlives its Destroy. At the end of the test the second world goes first,
  // then this one, whose destructor must cope with a kit world that is already gone.
  auto w = std::make_unique<PNewtonWorld>();
  EXPECT_EQ(PNewtonWorld::GetWorld(), w.get());
  w->Destroy();
  EXPECT_EQ(PNewtonWorld::GetWorld(), nullptr);
  EXPECT_EQ(w->GetKitWorld(), nullptr);
  w->Destroy();
  w->Update(0.001f);  // nothing to step
  PNewtonWorld again;
  EXPECT_EQ(PNewtonWorld::GetWorld(), &again);
}

TEST(PNewtonWorld, DefaultPairValues) {
  PNewtonWorld w;
  platform::PhysMaterialValues v;
  // Material group 0 paired with itself is the default pair. The ASSERT keeps the checks below
  // from reading values that were never filled in.
  ASSERT_TRUE(platform::PhysMaterialGet(w.GetKitWorld(), 0, 0, &v));
  EXPECT_FLOAT_EQ(v.softness, 0.05f);
  EXPECT_FLOAT_EQ(v.elasticity, 0.1f);
  EXPECT_TRUE(v.collidable);
  EXPECT_FLOAT_EQ(v.staticFriction, 1.0f);
  EXPECT_FLOAT_EQ(v.kineticFriction, 0.5f);
  EXPECT_NE(v.callback, nullptr);
}

// Update(0) advances 1 ms and counts the touching pairs of that step.
TEST(PNewtonWorld, UpdateZeroStepsOneMillisecondAndCountsPairs) {
  // The world is declared first so that it is destroyed last, after the geoms and bodies that live
  // in it.
  PNewtonWorld w;
  PNewtonGeom floor(&w);
  BuildFloor(&floor, 10);
  PNewtonBody ground(&w, &floor);
  floor.Release();
  // Balls a and b start in contact. Ball c falls only about 0.44 m in the 0.3 s below (9.81 *
  // 0.3^2 / 2), so it is still far above the floor and adds no pair.
  std::unique_ptr<PNewtonBody> a(Ball(&w, -2, 0.5f, 0)), b(Ball(&w, 2, 0.5f, 0)), c(Ball(&w, 0, 5, 0));
  for (int i = 0; i < 300; i++) w.Update(0.001f);
  EXPECT_EQ(w.GetContactCount(), 2);  // two balls rest on the floor, one falls
  const float before = Height(c.get());
  DVector3 v0;
  c->GetVelocity(&v0);
  w.Update(0);
  DVector3 v1;
  c->GetVelocity(&v1);
  EXPECT_NEAR(v1.y - v0.y, -kG * 0.001f, 1e-5);
  // The position moves by the new velocity v1, not by v0, because the kit updates velocity before
  // position.
  EXPECT_NEAR(Height(c.get()) - before, v1.y * 0.001f, 1e-5);
  EXPECT_EQ(w.GetContactCount(), 2);
}

TEST(PNewtonWorld, SetWorldSizeWakesEveryBodyUpwards) {
  PNewtonWorld w;
  PNewtonGeom floor(&w);
  BuildFloor(&floor, 10);
  PNewtonBody ground(&w, &floor);
  std::unique_ptr<PNewtonBody> a(Ball(&w, 0, 0.5f, 0));
  for (int i = 0; i < 4000; i++) w.Update(0.001f);
  // Without a body that is really asleep, the wake-up check after SetWorldSize would prove
  // nothing.
  ASSERT_TRUE(a->IsSleeping());
  w.SetWorldSize(DVector3(-50, -50, -50), DVector3(50, 50, 50));
  EXPECT_FALSE(a->IsSleeping());
  DVector3 v;
  a->GetVelocity(&v);
  EXPECT_EQ(v, DVector3(0, 1, 0));
  w.Update(0.001f);
  EXPECT_GT(Height(a.get()), 0.5f);
  // The static floor has no velocity to take.
  ground.GetVelocity(&v);
  EXPECT_EQ(v, DVector3(0, 0, 0));
  // Outside the new box a body is frozen.
  a->SetVelocity(DVector3(0, 100, 0));
  // At 100 m/s the ball passes the top of the box at y = 50 after a little over 0.5 s, within
  // these 0.6 s.
  for (int i = 0; i < 600; i++) w.Update(0.001f);
  EXPECT_TRUE(a->IsFrozen());
  ReportCapture rc;
  // One coordinate that is not finite is enough to have the whole call refused.
  w.SetWorldSize(DVector3(NAN, 0, 0), DVector3(1, 1, 1));
  EXPECT_TRUE(rc.Reported("PNewtonWorld:SetWorldSize; corners are not finite, the world keeps its size"));
}

TEST(PNewtonGeom, EveryKindIsMadeAndAFailedHullIsReported) {
  PNewtonWorld w;
  PNewtonGeom g(&w);
  EXPECT_EQ(platform::PhysShapeGetKind(g.CreateNull()), platform::PHYS_SHAPE_NULL);
  EXPECT_EQ(platform::PhysShapeGetKind(g.CreateBox(1, 2, 3)), platform::PHYS_SHAPE_BOX);
  // The radii are compared with a tolerance: 1.000001 still gives a sphere, while 2 in the next
  // case gives an ellipsoid.
  EXPECT_EQ(platform::PhysShapeGetKind(g.CreateSphere(1, 1.000001f, 1)), platform::PHYS_SHAPE_SPHERE);
  EXPECT_EQ(platform::PhysShapeGetKind(g.CreateSphere(1, 2, 1)), platform::PHYS_SHAPE_ELLIPSOID);
  const float tet[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(platform::PhysShapeGetKind(g.CreateConvexHull(4, &tet[0][0], 12)), platform::PHYS_SHAPE_HULL);
  ReportCapture rc;
  // The four points all lie in the plane y = 0 and enclose no volume, so no hull can be built. The
  // geom then holds nothing, not even the tetrahedron made before.
  const float flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  EXPECT_EQ(g.CreateConvexHull(4, &flat[0][0], 12), nullptr);
  EXPECT_EQ(g.GetCollision(), nullptr);
  EXPECT_TRUE(rc.Reported("PNewtonGeom:CreateConvexHull() failed to create geom"));
  EXPECT_EQ(g.GetFlags(), 0u);
  BuildFloor(&g, 2);
  EXPECT_EQ(g.GetFlags(), uint32_t(PNewtonGeom::TREE_COMPLETE));
  g.Release();
  EXPECT_EQ(g.GetCollision(), nullptr);
}

TEST(PNewtonBody, MatrixVelocitiesAndUserData) {
  PNewtonWorld w;
  PNewtonGeom g(&w);
  g.CreateBox(1, 1, 1);
  PNewtonBody b(&w, &g);
  g.Release();  // the body keeps its own reference
  b.SetMassMatrix(2, 1, 1, 1);
  DMatrix4 m;
  m.SetRotationY(0.5f);
  m.m[3] = 7;  // forced to 0 by the kit
  m.m[12] = 1;
  m.m[13] = 2;
  m.m[14] = 3;
  m.m[15] = 9;  // forced to 1
  b.SetMatrix(m);
  DMatrix4 got;
  b.GetMatrix(&got);
  // The expected matrix takes on what the kit stores, 0 and 1 in the fourth row, before the
  // comparison.
  m.m[3] = 0;
  m.m[15] = 1;
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], m.m[i], 1e-6) << i;
  b.SetVelocity(DVector3(1, 2, 3));
  b.SetOmega(DVector3(0, 0.5f, 0));
  DVector3 v, o;
  b.GetVelocity(&v);
  b.GetOmega(&o);
  EXPECT_EQ(v, DVector3(1, 2, 3));
  EXPECT_EQ(o, DVector3(0, 0.5f, 0));
  int owner = 0;
  b.SetUserData(&owner);
  EXPECT_EQ(b.GetUserData(), &owner);
  // The way back from kit body to wrapper does not go through the user data, which holds &owner at
  // this point.
  EXPECT_EQ(PNewtonBody::FromKit(b.GetKitBody()), &b);
  b.SetMaterialGroup(platform::PhysMaterialCreateGroup(w.GetKitWorld()));
  // Group 0 exists from the start, so the first group created gets number 1.
  EXPECT_EQ(b.GetMaterialGroup(), 1);
  b.Destroy();
  // A second Destroy must do nothing, and the destructor runs once more after it at the end of the
  // test.
  b.Destroy();
  EXPECT_EQ(b.GetKitBody(), nullptr);
}

// --- The NTRE cache ---------------------------------------------------------------

namespace {

// Builds the 16 bytes that open a cache file: 4 of magic, two 32-bit numbers with the low byte
// first, and the chunk tag without its terminating zero. 26 becomes the bytes 1A 00 00 00.
std::string Header(const char* magic, int32_t major, int32_t minor, const char* chunk) {
  std::string s(magic, 4);
  for (int32_t v : {major, minor})
    for (int k = 0; k < 4; k++) s += char(uint32_t(v) >> (8 * k));
  return s + std::string(chunk, std::string(chunk).size());
}

// Where a ball dropped at each of three places rests after 1.5 s on the
// geom's tree.
std::vector<float> Drops(PNewtonWorld* w, PNewtonGeom* tree) {
  std::vector<float> out;
  PNewtonBody ground(w, tree);
  // The three places lie in different cells of the 12 x 12 floor. Each ball is destroyed before
  // the next is dropped, so they never meet.
  for (float x : {-3.3f, 0.2f, 4.1f}) {
    std::unique_ptr<PNewtonBody> b(Ball(w, x, 2, 1.7f));
    for (int i = 0; i < 1500; i++) w->Update(0.001f);
    DMatrix4 m;
    b->GetMatrix(&m);
    out.insert(out.end(), {m.m[12], m.m[13], m.m[14]});
  }
  return out;
}

}  // namespace

TEST(PNewtonGeom, SavedTreeLoadsIntoAFreshGeomAndCollidesTheSame) {
  testkit::TempDir dir;
  const std::string path = dir.file("trackcollision.bin");
  PNewtonWorld w;
  PNewtonGeom built(&w);
  BuildFloor(&built, 12);
  ASSERT_TRUE(built.SaveTree(path.c_str()));
  const std::string bytes = testkit::ReadFile(path);
  EXPECT_EQ(bytes.substr(0, 16), Header("NTRE", 2, 26, "DATA"));
  PNewtonGeom loaded(&w);
  ReportCapture rc;
  ASSERT_TRUE(loaded.LoadTree(path.c_str()));
  EXPECT_EQ(rc.Total(), 0);
  EXPECT_EQ(loaded.GetFlags(), uint32_t(PNewtonGeom::TREE_COMPLETE));
  // The positions are compared exactly, since the same tree must give the same simulation. Each
  // call removes its ground and balls before it returns, so the second run also starts in a world
  // without bodies.
  EXPECT_EQ(Drops(&w, &loaded), Drops(&w, &built));
  // Loading over a held shape notes it and replaces it.
  ASSERT_TRUE(loaded.LoadTree(path.c_str()));
  EXPECT_TRUE(rc.Reported("PNewtonGeom:LoadTree(" + path + "); note that a geom was already created"));
  // The same from a file held in memory.
  std::string copy = bytes;
  // The file reads straight from the copy's buffer, so the string must stay alive and unchanged
  // while it is in use.
  QFile mem("mem", copy.data(), int(copy.size()));
  PNewtonGeom fromMemory(&w);
  EXPECT_TRUE(fromMemory.LoadTree(&mem, "mem"));
}

TEST(PNewtonGeom, ForeignOrDamagedFilesFailAndLeaveTheGeomUnchanged) {
  testkit::TempDir dir;
  PNewtonWorld w;
  PNewtonGeom source(&w);
  BuildFloor(&source, 4);
  const std::string good = dir.file("good.bin");
  ASSERT_TRUE(source.SaveTree(good.c_str()));
  const std::string bytes = testkit::ReadFile(good);
  std::string flipped = bytes;
  // Byte 200 lies beyond the 16-byte header, inside the stream. Flipping one bit keeps the length,
  // so only the checksum can notice it.
  flipped[200] = char(flipped[200] ^ 1);
  const struct {
    const char* name;
    std::string content;
    const char* message;  // %s: the path
  } cases[] = {
      {"magic", Header("NTRX", 2, 26, "DATA") + bytes.substr(16),
       "'%s' has a bad file format (header is not NTRE)"},
      {"empty", "", "'%s' has a bad file format (header is not NTRE)"},
      {"version", Header("NTRE", 2, 25, "DATA") + bytes.substr(16),
       "'%s' was generated by a different Newton version. File: 2.25 VortaNewton: 2.26. Load fails."},
      {"short version", std::string("NTRE\x02", 5), "File: 0.0 VortaNewton: 2.26"},
      {"header only", Header("NTRE", 2, 26, "DATA").substr(0, 12),
       "'%s' has a bad file format (no DATA chunk found)"},
      {"no stream", Header("NTRE", 2, 26, "DATA"),
       "'%s' has a damaged tree (stream too short for its header). Load fails."},
      {"truncated", bytes.substr(0, bytes.size() - 10),
       "'%s' has a damaged tree (stream ends early). Load fails."},
      {"bit flipped", flipped, "'%s' has a damaged tree (checksum mismatch). Load fails."},
      {"trailing", bytes + "x", "'%s' has a damaged tree (bytes after the end of the tree). Load fails."},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".bin");
    testkit::WriteFile(path, c.content);
    PNewtonGeom g(&w);
    // Each case starts with a box in the geom. After the failed load the very same shape pointer
    // and flags must still be there, so a load may replace the held shape only once the whole file
    // has proved good.
    g.CreateBox(1, 1, 1);
    platform::PhysShape* held = g.GetCollision();
    ReportCapture rc;
    EXPECT_FALSE(g.LoadTree(path.c_str())) << c.name;
    std::string want = c.message;
    // A message without %s is used as it stands. The short version case gives only the part of the
    // message after the path.
    if (want.find("%s") != std::string::npos) want.replace(want.find("%s"), 2, path);
    EXPECT_TRUE(rc.Reported(want)) << c.name << ": " << rc.All();
    EXPECT_EQ(g.GetCollision(), held) << c.name;
    EXPECT_EQ(g.GetFlags(), 0u) << c.name;
  }
  PNewtonGeom g(&w);
  ReportCapture rc;
  EXPECT_FALSE(g.LoadTree(dir.file("missing.bin").c_str()));
  EXPECT_TRUE(rc.Reported("PNewtonGeom:LoadTree(" + dir.file("missing.bin") + "); can't open file"));
}

TEST(PNewtonGeom, SaveNeedsACompleteTreeAndAWritableFile) {
  testkit::TempDir dir;
  PNewtonWorld w;
  PNewtonGeom g(&w);
  ReportCapture rc;
  const std::string path = dir.file("c.bin");
  // The old content shows that a refused save does not even open the file for writing, which would
  // empty it.
  testkit::WriteFile(path, "old cache");
  g.CreateBox(1, 1, 1);
  EXPECT_FALSE(g.SaveTree(path.c_str()));
  g.CreateTree();
  g.BeginTree();
  EXPECT_FALSE(g.SaveTree(path.c_str()));  // still open
  EXPECT_EQ(rc.Count("PNewtonGeom:SaveTree(" + path + "); no complete tree to save"), 2);
  EXPECT_EQ(testkit::ReadFile(path), "old cache");
  // A tree closed without a single face still counts as complete and can be saved.
  g.EndTree(0);
  const std::string blocked = dir.file("no/such/folder/c.bin");
  EXPECT_FALSE(g.SaveTree(blocked.c_str()));
  EXPECT_TRUE(rc.Reported("PNewtonGeom:SaveTree(" + blocked + "); can't open file"));
  EXPECT_TRUE(g.SaveTree(path.c_str()));
}
