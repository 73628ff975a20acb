// Track cameras: the zone, the zoom rules, the dolly, the springs and the
// adapter the renderer sees, the key-frame path; and the track's camera list,
// rail and director.
#include <engine/track/dcamera_tcamera.h>
#include <engine/track/ddirector_track.h>
#include <engine/track/vfollowedcar.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>

#include <dynel/vsmd.h>
#include <marl/danimatedcamera.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Checks track cameras by placing a fake car, calling Update and reading what the camera and its
// adapter then hold. The car's position drives the zone, the zoom, the dolly and the aim, while
// its track distance drives the key-frame path. Update works out the view and hands it to the
// adapter; springs that are switched on move in Step, so those tests need both calls. The tests on
// VTrack cover the capped lists, the time lines and the director, whose chooser is shared by the
// whole process.
class FakeCar : public VFollowedCar {
 public:
  DVector3 GetFollowPosition() const override { return position; }
  DVector3 GetFollowVelocity() const override { return velocity; }
  float GetTrackDistance() const override { return distance; }
  DVector3 position, velocity;
  float distance = 0;
};

// A camera at the origin looking along +x with a zone of 20 m.
class VTrackCamTest : public ::testing::Test {
 protected:
  // pos to pos2 gives the direction +x, so a car's x is its place along the path. The three zooms
  // differ, so a result shows which of them was used. flags keeps the constructor's 1 unless a
  // test sets it.
  void SetUp() override {
    cam.pos[0] = 0;
    cam.pos2[0] = 10;
    cam.posDolly[2] = 30;
    cam.radius = 20;
    cam.zoomEdge = 60;
    cam.zoomClose = 30;
    cam.zoomFar = 10;
    cam.SetCar(&car);
  }
  VTrackCam cam;
  FakeCar car;
};

TEST_F(VTrackCamTest, ConstructionDefaults) {
  VTrackCam c;
  EXPECT_EQ(c.flags, 1);
  EXPECT_EQ(c.radius, 1.0f);
  EXPECT_EQ(c.GetCar(), nullptr);
  ASSERT_NE(c.GetAdapter(), nullptr);
  EXPECT_EQ(c.GetAdapter()->state, 1);
  EXPECT_EQ(c.GetAdapter()->GetOwner(), &c);
  EXPECT_EQ(c.GetPath()->GetCapacity(), VTrackCam::PATH_CAPACITY);
  EXPECT_EQ(c.GetPath()->GetKeyFrameCount(), 0);
  EXPECT_EQ(c.GetSourceSpring()->mass, 1.0f);
  // With k at 0 a spring is off and its point follows at once, which the tests that expect exact
  // positions rely on.
  EXPECT_EQ(c.GetSourceSpring()->k, 0.0f);
  EXPECT_EQ(c.GetTargetSpring()->damping, 0.0f);
}

TEST_F(VTrackCamTest, ZoneAndPathPosition) {
  struct Case {
    DVector3 at;
    bool inZone, farAway;
    float along;
  } cases[] = {
      {{0, 0, 0}, true, false, 0},     {{15, 0, 5}, true, false, 15},  {{-12, 0, 0}, true, false, -12},
      {{20, 0, 0}, false, false, 20},  {{39, 0, 0}, false, false, 39}, {{0, 41, 0}, false, true, 0},
      {{-50, 0, 0}, false, true, -50},
  };
  // The rim is outside: 20 m is not in a zone of 20. Far away starts at about twice the radius,
  // with 39 m and 41 m on either side of 40. The place along the path ignores sideways offset and
  // is not cut off at pos2: (15, 0, 5) gives 15, and 39 stays 39.
  for (const Case& c : cases) {
    car.position = c.at;
    EXPECT_EQ(cam.IsCarInZone(), c.inZone) << c.at.x << " " << c.at.y;
    EXPECT_EQ(cam.IsCarFarAway(), c.farAway) << c.at.x << " " << c.at.y;
    EXPECT_FLOAT_EQ(cam.GetPathPosition(), c.along) << c.at.x << " " << c.at.y;
  }
  // A small zone: far away also needs more than 10 m.
  cam.radius = 2;
  // Twice the radius is now 4 m, so 9 m would count as far away but for the 10 m minimum.
  car.position.Set(9, 0, 0);
  EXPECT_FALSE(cam.IsCarFarAway());
  car.position.Set(11, 0, 0);
  EXPECT_TRUE(cam.IsCarFarAway());

  cam.SetCar(nullptr);
  EXPECT_FALSE(cam.IsCarInZone());
  EXPECT_FALSE(cam.IsCarFarAway());
  EXPECT_EQ(cam.GetPathPosition(), 0.0f);
}

TEST_F(VTrackCamTest, ZoomRulesTable) {
  struct Case {
    int flags;
    float x;  // car on the path line (m from pos)
    float zoom, fraction;
  } cases[] = {
      // Constant zoom, wherever the car is.
      {2, 0, 30, 0},
      {2, 15, 30, 0.75f},
      {3, -40, 30, -1},
      // Along the path: edge behind, close at pos, far ahead; clamped.
      {1, 0, 30, 0},
      {1, 20, 10, 1},
      {1, -20, 60, -1},
      {1, 10, 20, 0.5f},
      {1, -10, 45, -0.5f},
      {1, 60, 10, 1},
      {1, -60, 60, -1},
      // By distance: close at pos, edge at the zone's rim.
      {0, 0, 30, 0},
      {0, 20, 60, 1},
      {0, -20, 60, -1},
      {0, 10, 37.5f, 0.5f},
  };
  // The fraction is x over the radius, held to -1..1, and is measured under constant zoom too. Bit
  // 2 wins over bit 1, as flags 3 shows. Along the path the zoom is linear: x -10 gives -0.5, and
  // 30 + 0.5 * (60 - 30) = 45. By distance it goes with the square: x 10 gives 30 + 0.25 * 30 =
  // 37.5.
  for (const Case& c : cases) {
    cam.flags = c.flags;
    car.position.Set(c.x, 0, 0);
    cam.Update();
    EXPECT_FLOAT_EQ(cam.GetZoom(), c.zoom) << "flags " << c.flags << " x " << c.x;
    EXPECT_FLOAT_EQ(cam.GetPathFraction(), c.fraction) << "flags " << c.flags << " x " << c.x;
    EXPECT_FLOAT_EQ(cam.GetAdapter()->fov, c.zoom);
  }
}

TEST_F(VTrackCamTest, TheDollySlidesWithTheCarsPlaceAlongThePath) {
  cam.flags = VTrackCam::DOLLY;
  struct Case {
    float x;
    DVector3 source;
  } cases[] = {{-20, {0, 0, 0}}, {-100, {0, 0, 0}}, {20, {0, 0, 30}}, {0, {0, 0, 15}}, {10, {0, 0, 22.5f}}};
  // The fraction -1..1 is mapped onto the way from pos to posDolly: x 10 is 0.5, so z is 30 * (0.5
  // + 1) / 2 = 22.5. x -100 is held at -1 and stays at pos.
  for (const Case& c : cases) {
    car.position.Set(c.x, 0, 0);
    cam.Update();  // measures the car's place
    cam.Update();  // the dolly uses the place measured
    EXPECT_FLOAT_EQ(cam.GetSource().z, c.source.z) << c.x;
    EXPECT_FLOAT_EQ(cam.GetAdapter()->position.z, c.source.z) << c.x;  // springs off
  }
  // Without the dolly flag the camera stays at pos.
  cam.flags = 0;
  cam.Update();
  EXPECT_EQ(cam.GetSource(), DVector3(0, 0, 0));
}

TEST_F(VTrackCamTest, TheAdapterLooksFromTheEyeSpringAtTheAimSpring) {
  car.position.Set(5, 1, 2);
  cam.Update();
  const DCamera_TCamera* a = cam.GetAdapter();
  EXPECT_EQ(a->method, DCamera::METHOD_LOOKAT);
  EXPECT_EQ(a->position, DVector3(0, 0, 0));
  EXPECT_EQ(a->target, DVector3(5, 1, 2));  // springs off: straight onto the car
  EXPECT_EQ(a->up, DVector3(0, 1, 0));

  // With smoothing on, the aim point lags and catches up step by step.
  cam.GetTargetSpring()->k = 100;
  cam.GetTargetSpring()->damping = 20;
  // Puts the spring at rest on the old aim point, so the lag measured below starts from x 5.
  cam.GetTargetSpring()->Reset(DVector3(5, 1, 2), nullptr);
  car.position.Set(8, 1, 2);
  cam.Update();
  EXPECT_FLOAT_EQ(cam.GetAdapter()->target.x, 5);
  // Two seconds in steps of 1 ms. For a unit mass, damping 20 is critical at k 100 (2 *
  // sqrt(100)), so the aim settles without swinging past 8.
  for (int i = 0; i < 2000; i++) cam.GetAdapter()->Step(0.001f);
  cam.Update();
  EXPECT_NEAR(cam.GetAdapter()->target.x, 8, 0.05);
  EXPECT_GT(cam.GetAdapter()->target.x, 5.5f);
}

TEST(VTrackCam, WithoutACarItWatchesGridPositionZero) {
  VTrack t;
  VTrackPos p;
  p.from[0] = 7;
  p.from[2] = -3;
  t.grid.push_back(p);
  auto owned = std::make_unique<VTrackCam>();
  // Kept because AddTrackCam takes over the unique_ptr; it stays usable while the track holds the
  // camera.
  VTrackCam* cam = owned.get();
  cam->zoomClose = 25;
  cam->flags = 0;  // the distance rule needs a car: close zoom without one
  ASSERT_TRUE(t.AddTrackCam(std::move(owned)));
  EXPECT_EQ(cam->GetTrack(), &t);
  cam->Update();
  EXPECT_EQ(cam->GetAdapter()->target, DVector3(7, 0, -3));
  EXPECT_EQ(cam->GetZoom(), 25.0f);

  VTrackCam lone;  // no track at all: the origin
  lone.Update();
  EXPECT_EQ(lone.GetAdapter()->target, DVector3(0, 0, 0));
}

TEST_F(VTrackCamTest, AZoneWithoutSizeKeepsTheCloseZoom) {
  // Radius 0 is what a camera without a radius key loads with.
  cam.radius = 0;
  for (int flags : {0, 1}) {
    cam.flags = flags;
    // Dividing by the radius would give 0 / 0 at x 0 and infinity at x 5, so both places are tried
    // under both rules that use the fraction.
    for (float x : {0.0f, 5.0f}) {
      car.position.Set(x, 0, 0);
      cam.Update();
      EXPECT_EQ(cam.GetZoom(), 30.0f) << flags << " " << x;
      EXPECT_EQ(cam.GetPathFraction(), 0.0f);
    }
  }
}

TEST_F(VTrackCamTest, ACameraWithoutZoomsKeepsTheAdaptersFieldOfView) {
  const float before = cam.GetAdapter()->fov;
  // Were the adapter's field of view 0 to begin with, writing the missing zoom into it would go
  // unnoticed.
  ASSERT_GT(before, 0);
  cam.zoomEdge = cam.zoomClose = cam.zoomFar = 0;
  for (int flags : {0, 1, 2}) {
    cam.flags = flags;
    cam.Update();
    EXPECT_EQ(cam.GetAdapter()->fov, before) << flags;
  }
  cam.zoomClose = 30;
  cam.flags = 2;
  cam.Update();
  EXPECT_EQ(cam.GetAdapter()->fov, 30.0f);
}

TEST_F(VTrackCamTest, AKeyFramePathIsFlownByTheCarsTrackDistance) {
  DAnimatedCamera* path = cam.GetPath();
  const DAnimatedCameraKey keys[] = {{100, 0, 5, 0, 10, -5, 0, 40}, {200, 50, 5, 0, 20, -5, 0, 30}};
  // A key's t is compared with the car's track distance in metres, not with time.
  for (const DAnimatedCameraKey& k : keys) path->SetKeyFrame(k);
  struct Case {
    float distance;
    float x, yaw, fov;
  } cases[] = {{100, 0, 10, 40}, {200, 50, 20, 30}, {20, 0, 10, 40}};  // before the first key: its start
  for (const Case& c : cases) {
    car.distance = c.distance;
    cam.Update();
    const DCamera_TCamera* a = cam.GetAdapter();
    EXPECT_EQ(a->method, DCamera::METHOD_CHASE) << c.distance;
    EXPECT_NEAR(a->position.x, c.x, 1e-3) << c.distance;
    EXPECT_NEAR(a->yaw, c.yaw, 1e-3) << c.distance;
    EXPECT_NEAR(a->pitch, -5, 1e-3) << c.distance;
    EXPECT_NEAR(a->fov, c.fov, 1e-3) << c.distance;
    EXPECT_EQ(a->target, DVector3(0, 0, 0));
    EXPECT_FLOAT_EQ(cam.GetZoom(), a->fov);
    EXPECT_EQ(cam.GetSource(), a->position);
  }
  // Without a car the path is not flown: the camera looks from its place.
  cam.SetCar(nullptr);
  cam.Update();
  EXPECT_EQ(cam.GetAdapter()->method, DCamera::METHOD_LOOKAT);
}

TEST(VTrackCam, APathOverTheFinishLineWraps) {
  VTrack t;
  t.trackLength = 1000;
  VTrackCam cam(&t);
  EXPECT_EQ(cam.GetPath()->GetPeriod(), 1000.0f);
  FakeCar car;
  cam.SetCar(&car);
  const DAnimatedCameraKey keys[] = {{950, 0, 0, 0, 0, 0, 0, 40}, {50, 100, 0, 0, 0, 0, 0, 40}};
  for (const DAnimatedCameraKey& k : keys) cam.GetPath()->SetKeyFrame(k);
  struct Case {
    float distance, x;
  } cases[] = {{950, 0}, {0, 50}, {50, 100}};
  // The path runs from 950 through 1000 to 50, a span of 100 m. At distance 0 the car is 50 m into
  // it, halfway, so x is 50.
  for (const Case& c : cases) {
    car.distance = c.distance;
    cam.Update();
    EXPECT_NEAR(cam.GetAdapter()->position.x, c.x, 0.5) << c.distance;
  }
}

TEST(VTrackCam, ThreeKeyFramesSaveAndLoadTheSame) {
  VTrackCam a;
  const DAnimatedCameraKey keys[] = {
      {10, 1, 2, 3, 4, 5, 6, 45}, {20.5f, -1, 0.25f, 8, 90, 0, -3, 30}, {40, 7, 7, 7, 180, 1, 2, 60}};
  for (const DAnimatedCameraKey& k : keys) a.GetPath()->SetKeyFrame(k);
  testkit::TempDir tmp;  // the tree writes itself back when it goes
  QInfo info((tmp.path() / "special.ini").string().c_str(), QInfo::QUIET);
  a.SaveKeyframes(&info, "tcam.cam3");
  EXPECT_STREQ(info.GetStringDirect("tcam.cam3.keyframes.count", ""), "3");
  EXPECT_STREQ(info.GetStringDirect("tcam.cam3.keyframes.keyframe1.t", ""), "20.500000");
  EXPECT_STREQ(info.GetStringDirect("tcam.cam3.keyframes.keyframe2.yaw", ""), "180.000000");

  VTrackCam b;
  // Added after saving, because loading the key frames also reads the shadow profile from the same
  // camera's tree.
  info.SetInt("tcam.cam3.sm_profile", 2);
  b.LoadKeyframes(&info, "tcam.cam3");
  ASSERT_EQ(b.GetPath()->GetKeyFrameCount(), 3);
  for (int i = 0; i < 3; i++) {
    const DAnimatedCameraKey* k = b.GetPath()->GetKeyFrame(i);
    // Exact comparison works because values such as 20.5 and 0.25 survive being written with six
    // decimals.
    EXPECT_EQ(k->t, keys[i].t);
    EXPECT_EQ(k->x, keys[i].x);
    EXPECT_EQ(k->y, keys[i].y);
    EXPECT_EQ(k->z, keys[i].z);
    EXPECT_EQ(k->yaw, keys[i].yaw);
    EXPECT_EQ(k->pitch, keys[i].pitch);
    EXPECT_EQ(k->roll, keys[i].roll);
    EXPECT_EQ(k->fov, keys[i].fov);
  }
  EXPECT_EQ(b.GetAdapter()->GetShadowProfile(), 2);
}

TEST(VTrackCam, AdapterForwardsUpdateAndStepToItsCamera) {
  FakeCar car;
  car.position.Set(0, 0, 10);
  VTrackCam cam;
  cam.SetCar(&car);
  cam.GetSourceSpring()->k = 50;
  cam.GetSourceSpring()->maxdist = 100;
  cam.pos[0] = 4;
  DCamera* adapter = cam.GetAdapter();
  adapter->Update();  // as the scene graph does
  EXPECT_EQ(adapter->target, DVector3(0, 0, 10));
  // The eye spring starts at the origin and moves towards pos only by steps.
  EXPECT_EQ(adapter->position.x, 0.0f);
  // A hundred steps of 1 ms make 0.1 s. An undamped unit mass at k 50 needs about 0.22 s to reach
  // pos, so the eye is still short of 4; steps of 0.5 s would break that bound.
  for (int i = 0; i < 100; i++) adapter->Step(0.5f);  // always 1 ms
  EXPECT_GT(cam.GetSourceSpring()->position.x, 0.0f);
  EXPECT_LT(cam.GetSourceSpring()->position.x, 4.0f);
}

TEST(VTrack, AddTrackCamKeepsListAndRailInStepAndRefusesThe201st) {
  VTrack t;
  for (int i = 0; i < VTrack::MAX_TRACKCAM; i++) ASSERT_TRUE(t.AddTrackCam(std::make_unique<VTrackCam>()));
  EXPECT_EQ(t.GetTrackCamCount(), 200);
  EXPECT_EQ(t.GetRail()->GetCameraCount(), 200);
  EXPECT_EQ(t.GetRail()->GetCamera(123), t.GetTrackCam(123)->GetAdapter());
  ReportCapture rc;
  // The refused camera must stay out of the rail as well, or the rail would keep the adapter of a
  // camera that is gone.
  EXPECT_FALSE(t.AddTrackCam(std::make_unique<VTrackCam>()));
  EXPECT_TRUE(rc.Warned("VTrack:AddTrackCam(); max (200) exceeded")) << rc.All();
  EXPECT_EQ(t.GetTrackCamCount(), 200);
  EXPECT_EQ(t.GetRail()->GetCameraCount(), 200);
}

TEST(VTrack, AddWayPointRefusesThe401st) {
  VTrack t;
  VWayPoint w;
  w.lon = 2;
  for (int i = 0; i < VTrack::MAX_WAYPOINT; i++) ASSERT_TRUE(t.AddWayPoint(w));
  ReportCapture rc;
  EXPECT_FALSE(t.AddWayPoint(w));
  EXPECT_TRUE(rc.Warned("VTrack:AddWayPoint(); max (400) exceeded")) << rc.All();
  EXPECT_EQ(t.wayPoints.size(), 400u);
}

TEST(VTrack, TimeLinesByIndexAndTheFinishLine) {
  VTrack t;
  for (int i = 0; i < 3; i++) t.timelines.emplace_back(DVector3(float(i), 0, 0), DVector3(float(i), 0, 5));
  ReportCapture rc;
  EXPECT_EQ(t.GetTimeLine(-1), nullptr);
  EXPECT_TRUE(rc.Warned("VTrack:GetTimeLine(-1) out of bounds")) << rc.All();
  EXPECT_EQ(t.GetTimeLine(3), nullptr);
  EXPECT_TRUE(rc.Warned("VTrack:GetTimeLine(3) out of bounds"));
  ASSERT_NE(t.GetTimeLine(2), nullptr);
  EXPECT_EQ(t.GetTimeLine(2)->from[0], 2.0f);
  EXPECT_EQ(t.GetTimeLine(0), &t.timelines[0]);  // no road: the line as given
  EXPECT_EQ(t.GetFinishTimeLine(), 0);
  t.flags |= VTrack::POINT_TO_POINT;
  EXPECT_EQ(t.GetFinishTimeLine(), 2);
  EXPECT_NE(t.GetPitLine(3), nullptr);
  EXPECT_EQ(t.GetPitLine(4), nullptr);
}

TEST(DDirector_Track, StepAsksTheScenesChooser) {
  VTrack t;
  int asked = 0;
  DDirector_Track::SetChooser([&asked] { asked++; });
  t.GetDirector()->Step(0.001f);
  t.GetDirector()->Step(0.001f);
  // The chooser is static and holds a reference to the local asked, so it must be cleared before
  // this test returns. The third step then shows that a director without a chooser does nothing to
  // the count.
  DDirector_Track::SetChooser(nullptr);
  t.GetDirector()->Step(0.001f);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(t.GetDirector()->GetRail(0), t.GetRail());
}

}  // namespace
