// The free-fly camera and orbiting from synthetic input, and the view
// transform's projection that picking relies on.
#include <cmath>

#include <gtest/gtest.h>

#include "flycamera.h"
#include "orbit.h"
#include "viewtransform.h"

namespace {

// The pointer sits at exactly half of 800 by 600, so its offset from the middle is zero and
// steering adds nothing. A test then changes only the inputs it is about.
FlyCamera::Input Centred() {
  FlyCamera::Input in;
  in.width = 800;
  in.height = 600;
  in.mouseX = 400;
  in.mouseY = 300;
  return in;
}

// Compares axis by axis, so eps bounds each coordinate and not the distance between the points.
void ExpectNear(const DVector3& a, const DVector3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(FlyCamera, StartsAtRestInFlyMode) {
  FlyCamera c;
  EXPECT_STREQ(c.GetModeName(), "Fly");
  EXPECT_EQ(c.fov, 50);
  EXPECT_FALSE(c.IsMoving());
  EXPECT_EQ(c.transform.scale[0], 1);
}

TEST(FlyCamera, UpArrowFliesIntoTheViewAndSpeedDecays) {
  FlyCamera c;
  FlyCamera::Input in = Centred();
  in.up = true;
  c.Step(50, in);
  // Negative speed is forward. 50 ms at 0.0001 per ms gives -0.005, and the move below uses this
  // new speed: -0.005 * 50 = -0.25.
  EXPECT_FLOAT_EQ(c.speed, -0.005f);
  // At heading 0 the eye looks along -z.
  EXPECT_NEAR(c.transform.pos.z, -0.25f, 1e-5f);
  EXPECT_NEAR(c.transform.pos.x, 0, 1e-6f);
  // Held long enough, the speed stops at its limit.
  for (int i = 0; i < 20; i++) c.Step(100, in);
  // Twenty more steps of 100 ms would reach -0.205 without the limit.
  EXPECT_FLOAT_EQ(c.speed, -FlyCamera::MAX_SPEED);
  // Let go: it slows by 0.00005 per ms and rests at 0.
  in.up = false;
  c.Step(100, in);
  EXPECT_NEAR(c.speed, -0.025f, 1e-6f);
  // Ten steps could take off 0.05, but only 0.025 is left, so the decay has to stop at exactly 0
  // and not swing into reverse.
  for (int i = 0; i < 10; i++) c.Step(100, in);
  EXPECT_EQ(c.speed, 0);
  EXPECT_FALSE(c.IsMoving());
}

TEST(FlyCamera, StepsTable) {
  struct Case {
    const char* what;
    float heading, pitch;
    bool up, down;
    int dt;
    float speed;
    DVector3 move;
  };
  // Each case is one step from rest at the origin, so move is speed times the counted time along
  // the view. The stall counts 100 of its 5000 ms: speed 0.0001 * 100 = 0.01, distance 0.01 * 100
  // = 1.
  const Case cases[] = {
      {"a long stall counts as 100 ms", 0, 0, true, false, 5000, -0.01f, {0, 0, -1}},
      {"down arrow backs out of the view", 0, 0, false, true, 100, 0.01f, {0, 0, 1}},
      {"both arrows cancel", 0, 0, true, true, 100, 0, {0, 0, 0}},
      {"heading 90 flies along +x", 90, 0, true, false, 100, -0.01f, {1, 0, 0}},
      // Pitched 30 down: the climb is scaled by 0.4.
      {"pitch down sinks at 0.4", 0, 30, true, false, 100, -0.01f, {0, -0.5f * 0.4f, -0.8660254f}},
  };
  for (const Case& k : cases) {
    FlyCamera c;
    c.transform.heading = k.heading;
    c.transform.pitch = k.pitch;
    FlyCamera::Input in = Centred();
    in.up = k.up;
    in.down = k.down;
    c.Step(k.dt, in);
    EXPECT_NEAR(c.speed, k.speed, 1e-6f) << k.what;
    ExpectNear(c.transform.pos, k.move, 1e-4f);
    EXPECT_EQ(c.transform.heading, k.heading) << k.what << ": centred mouse steers nothing";
  }
}

TEST(FlyCamera, MouseSteersOnlyWhileMoving) {
  FlyCamera c;
  FlyCamera::Input in = Centred();
  in.mouseX = 800;  // right edge
  in.mouseY = 0;    // top edge
  // No key is held, so the speed stays 0 and the pointer in the corner must not turn the view.
  c.Step(100, in);
  EXPECT_EQ(c.transform.heading, 0);
  EXPECT_EQ(c.transform.pitch, 0);
  in.up = true;
  c.Step(100, in);
  // The offset is a fraction of half the window: (800 - 400) / 400 = 1 across and (0 - 300) / 300
  // = -1 up. That turns heading by 10 and pitch by -5 degrees, whatever the speed.
  EXPECT_NEAR(c.transform.heading, 100 * 1.0f * 0.1f, 1e-4f);
  EXPECT_NEAR(c.transform.pitch, 100 * -1.0f * 0.05f, 1e-4f);
}

TEST(FlyCamera, ShiftCCyclesModesWithoutConsumingTheKey) {
  FlyCamera c;
  EXPECT_FALSE(c.HandleKey(FlyCamera::KEY_SHIFT_C));
  EXPECT_STREQ(c.GetModeName(), "Spline");
  EXPECT_FALSE(c.HandleKey('C'));
  EXPECT_STREQ(c.GetModeName(), "Spline");
  c.HandleKey(FlyCamera::KEY_SHIFT_C);
  EXPECT_STREQ(c.GetModeName(), "Drag");
  EXPECT_FALSE(c.NextMode());
  // The second call runs only if the first returned false, so true may come from either of them.
  EXPECT_TRUE(c.NextMode() || c.NextMode());
}

TEST(FlyCamera, OrbitKeepsTheCentreInViewAtItsDistance) {
  ViewTransform v;
  OrbitState o;
  o.centre.Set(10, 2, -5);
  o.baseDistance = 20;
  o.zoom = 2;
  const float turns[][2] = {{0, 0}, {45, 0}, {30, 20}, {400, -30}};
  for (const auto& t : turns) {
    OrbitCamera(&v, o, t[0], t[1]);
    // The distance is baseDistance * zoom, 20 * 2 = 40, at every angle.
    EXPECT_NEAR((v.pos - o.centre).Length(), 40, 1e-3f);
    DVector3 toCentre = o.centre - v.pos;
    toCentre.Normalize();
    ExpectNear(v.Forward(), toCentre);
    EXPECT_EQ(v.roll, 0);
    EXPECT_LT(std::fabs(v.heading), 360);
  }
  // 400 degrees wraps to 40 keeping the sign.
  v = ViewTransform();
  OrbitCamera(&v, o, -400, 0);
  EXPECT_NEAR(v.heading, -40, 1e-4f);
}

TEST(FlyCamera, ProjectionRoundTripsWindowPoints) {
  ViewTransform v;
  v.pos.Set(3, 12, 40);
  v.heading = 30;
  v.pitch = 20;
  float mv[16], pr[16];
  v.GetViewMatrix(mv);
  MakePerspective(50, 970.0f / 670.0f, 1, 2000, pr);
  // The viewport counts y from the bottom of the 670 high window: a 512 square starting 32 below
  // the top has its lower edge at 126.
  const int viewport[4] = {15, 670 - 32 - 512, 512, 512};
  // The middle of the viewport looks straight along the view axis.
  DVector3 p;
  ASSERT_TRUE(UnProjectPoint(15 + 256, 670 - 32 - 256, 0.1f, mv, pr, viewport, &p));
  DVector3 d = p - v.pos;
  d.Normalize();
  ExpectNear(d, v.Forward());
  // A world point projects and comes back on the same ray.
  const DVector3 w(10, 0, -20);
  DVector3 win;
  ASSERT_TRUE(ProjectPoint(w, mv, pr, viewport, &win));
  ASSERT_TRUE(UnProjectPoint(win.x, win.y, win.z, mv, pr, viewport, &p));
  // With near 1 and far 2000, depths far from the eye crowd together near the far end, so float
  // rounding in win.z costs more here and the tolerance is wider.
  ExpectNear(p, w, 2e-2f);
}

}  // namespace
