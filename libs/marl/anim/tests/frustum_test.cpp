// Frustum and culler: plane extraction from matrices, then spheres and boxes
// against the identity volume (the cube -1..1) and a real perspective view.
#include <marl/dculler.h>
#include <marl/dfrustum.h>
#include <tessel/qdebug.h>

#include <gtest/gtest.h>

#include <string>

namespace {
struct PlaneWant {
  float a, b, c, d;
  int sel;
};

void ExpectPlanes(const DPlane3* pl, const int* sel, const PlaneWant (&want)[6]) {
  for (int i = 0; i < 6; i++) {
    EXPECT_NEAR(pl[i].normal.x, want[i].a, 1e-5f) << "plane " << i;
    EXPECT_NEAR(pl[i].normal.y, want[i].b, 1e-5f) << "plane " << i;
    EXPECT_NEAR(pl[i].normal.z, want[i].c, 1e-5f) << "plane " << i;
    EXPECT_NEAR(pl[i].distance, want[i].d, 1e-5f) << "plane " << i;
    EXPECT_EQ(sel[i], want[i].sel) << "plane " << i;
  }
}

DBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return DBox(DVector3(x0, y0, z0), DVector3(x1, y1, z1));
}

// A camera at the origin looking down -z: 90 degree field of view, aspect 1,
// near 1, far 3. Its volume holds |x| <= -z, |y| <= -z, 1 <= -z <= 3.
DMatrix4 Perspective90() {
  DMatrix4 p;
  p.SetPerspective(90, 1, 1, 3);
  return p;
}
}  // namespace

TEST(DFrustum, IdentityGivesTheUnitCubeFacingInward) {
  DFrustum f;
  f.SetFromMatrix(DMatrix4());
  // right, left, bottom, top, far, near
  const PlaneWant want[6] = {{-1, 0, 0, 1, 0}, {1, 0, 0, 1, 1},  {0, 1, 0, 1, 2},
                             {0, -1, 0, 1, 0}, {0, 0, -1, 1, 0}, {0, 0, 1, 1, 4}};
  ExpectPlanes(f.plane, f.cornerSel, want);
}

TEST(DFrustum, NewFrustumHasResetPlanesAndIdentityMatrices) {
  DFrustum f;
  for (const DPlane3& p : f.plane) {
    EXPECT_EQ(p.normal, DVector3(0, 1, 0));
    EXPECT_EQ(p.distance, 0);
  }
  EXPECT_EQ(f.matCombined, DMatrix4());
  EXPECT_EQ(f.offset, DVector3());
  for (int s : f.cornerSel) EXPECT_EQ(s, 0);
}

TEST(DFrustum, PerspectivePlanesAreNormalisedAndFaceInward) {
  DFrustum f;
  f.SetFromMatrix(Perspective90());
  const float h = 0.70710678f;
  // right: x <= -z  ->  (-x - z) >= 0 normalised; near: -z >= 1; far: -z <= 3.
  const PlaneWant want[6] = {{-h, 0, -h, 0, 0}, {h, 0, -h, 0, 1}, {0, h, -h, 0, 2},
                             {0, -h, -h, 0, 0}, {0, 0, 1, 3, 4},  {0, 0, -1, -1, 0}};
  ExpectPlanes(f.plane, f.cornerSel, want);
}

TEST(DFrustum, SpheresAgainstTheUnitCube) {
  DFrustum f;
  f.SetFromMatrix(DMatrix4());
  struct Case {
    DVector3 c;
    float r;
    int want;
  } cases[] = {
      {{0, 0, 0}, 0.5f, 0},    {{2, 0, 0}, 1, -1},  // touches the right plane from outside
      {{2, 0, 0}, 1.5f, 0},                         // reaches in
      {{0, -3, 0}, 1.9f, -1},                       // below the bottom plane
      {{0, 0, 1.5f}, 0.6f, 0}, {{0, 0, -5}, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.ClassifySphere(c.c, c.r), c.want) << c.c.x << "," << c.c.y << "," << c.c.z;
}

TEST(DFrustum, BoxesAgainstTheUnitCubeAndAPerspectiveView) {
  DFrustum cube, view;
  cube.SetFromMatrix(DMatrix4());
  view.SetFromMatrix(Perspective90());
  struct Case {
    const DFrustum* f;
    DBox box;
    int classify;
    bool visible;
  } cases[] = {
      {&cube, Box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), 1, true},
      {&cube, Box(0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f), 0, true},
      {&cube, Box(2, 2, 2, 3, 3, 3), -1, false},
      {&cube, Box(-1, -1, -1, 1, 1, 1), 1, true},  // exactly the volume
      // Crosses the right plane and lies wholly above the top plane: outside,
      // but the quick test stops at the right plane and answers visible.
      {&cube, Box(0.5f, 2, -0.5f, 1.5f, 3, 0.5f), -1, true},
      {&view, Box(-0.5f, -0.5f, -2.5f, 0.5f, 0.5f, -1.5f), 1, true},
      // Behind the camera: outside, but it straddles the right plane's
      // extension behind the eye, so the quick test answers visible.
      {&view, Box(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 2), -1, true},
      {&view, Box(-0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 2), -1, false},     // further behind
      {&view, Box(-0.5f, -0.5f, -4, 0.5f, 0.5f, -3.5f), -1, false},   // past far
      {&view, Box(1.5f, -0.2f, -2.2f, 3, 0.2f, -1.8f), 0, true},      // across the right side
      {&view, Box(-0.2f, -0.2f, -3.5f, 0.2f, 0.2f, -2.5f), 0, true},  // across far
  };
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(c.f->ClassifyBox(c.box), c.classify) << "case " << i;
    EXPECT_EQ(c.f->IsBoxVisible(c.box), c.visible) << "case " << i;
    i++;
  }
}

TEST(DFrustum, SetFromMatrixUsesTheCombinedMatrixOfAMovedCamera) {
  // Camera moved to x = 10: modelview translates the world by -10 in x.
  DMatrix4 mv;
  mv.Translate(-10, 0, 0);
  DMatrix4 mvp;
  mvp.Product(Perspective90(), mv);
  DFrustum f;
  f.SetFromMatrix(mvp);
  EXPECT_EQ(f.ClassifyBox(Box(9.5f, -0.5f, -2.5f, 10.5f, 0.5f, -1.5f)), 1);
  EXPECT_EQ(f.ClassifyBox(Box(-0.5f, -0.5f, -2.5f, 0.5f, 0.5f, -1.5f)), -1);
  EXPECT_EQ(f.ClassifySphere(DVector3(10, 0, -2), 0.1f), 0);
  EXPECT_EQ(f.ClassifySphere(DVector3(0, 0, -2), 0.1f), -1);
}

TEST(DCuller, MatchesTheFrustumOnTheSameMatrix) {
  DCuller c;
  DFrustum f;
  c.SetFromMatrix(Perspective90());
  f.SetFromMatrix(Perspective90());
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(c.plane[i].normal, f.plane[i].normal);
    EXPECT_EQ(c.plane[i].distance, f.plane[i].distance);
    EXPECT_EQ(c.cornerSel[i], f.cornerSel[i]);
  }
  const DBox boxes[] = {Box(-0.5f, -0.5f, -2.5f, 0.5f, 0.5f, -1.5f), Box(1.5f, -0.2f, -2.2f, 3, 0.2f, -1.8f),
                        Box(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 2)};
  for (const DBox& b : boxes) {
    EXPECT_EQ(c.ClassifyBox(b), f.ClassifyBox(b));
    EXPECT_EQ(c.IsBoxVisible(b), f.IsBoxVisible(b));
  }
}

TEST(DCuller, DebugPrintNamesTheCullerAndEveryPlane) {
  static std::string dump;
  dump.clear();  // the program may run its tests more than once
  QReportHook old = qdbg_sethook([](const char* t) { dump += t; });
  DCuller c;
  c.SetFromMatrix(DMatrix4());
  c.DbgPrint("rl");
  qdbg_sethook(old);
  const char* want =
      "DCuller: [rl]\n"
      "  DPlane3: normal(   -1.00,    0.00,    0.00), distance     1.00 [right]\n"
      "  DPlane3: normal(    1.00,    0.00,    0.00), distance     1.00 [left]\n"
      "  DPlane3: normal(    0.00,   -1.00,    0.00), distance     1.00 [top]\n"
      "  DPlane3: normal(    0.00,    1.00,    0.00), distance     1.00 [bottom]\n"
      "  DPlane3: normal(    0.00,    0.00,   -1.00), distance     1.00 [far]\n"
      "  DPlane3: normal(    0.00,    0.00,    1.00), distance     1.00 [near]\n";
  EXPECT_EQ(dump, want);
}
