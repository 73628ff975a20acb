// Cameras on the processor: the seven view methods, the eye position, the
// projections with their slice, mirror and explicit frustum, copying, shadow
// settings and the rails, against values worked out by hand.
#include <marl/dcamera.h>
#include <marl/dcameraanimated.h>
#include <marl/drail.h>
#include <tessel/qinfo.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <cmath>
#include <fstream>

namespace {

// Sets public camera fields by hand, runs InstallState(), GetFrom() or ComputeProjection(), and
// checks the outcome mostly by sending known points through the matrices those calls fill in.
// InstallState() writes modelView and, for some methods, corrects its own inputs;
// ComputeProjection() writes projection and farProjection. GetFrom() works from the fields alone,
// so it can be checked against the view built afterwards. Messages are read from a ReportCapture
// declared before the calls that raise them. The tolerance here absorbs float rounding of sines
// and cosines; values that are merely stored are compared exactly.
const float kEps = 1e-4f;

void ExpectVec(const DVector3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// Returns the point by value so that a transform can be nested inside ExpectVec(), since
// TransformPoint() delivers its result through a pointer.
DVector3 Apply(const DMatrix4& m, const DVector3& p) {
  DVector3 r;
  m.TransformPoint(p, &r);
  return r;
}

}  // namespace

TEST(DCamera, Defaults) {
  DCamera c;
  EXPECT_EQ(c.method, DCamera::METHOD_LOOKAT);
  EXPECT_EQ(c.flags, 0);
  EXPECT_FLOAT_EQ(c.zNear, 0.1f);
  EXPECT_FLOAT_EQ(c.zFar, 1000);
  // An aspect of 0 is no usable ratio; it stands until a caller sets one, and the projection test
  // relies on ComputeProjection() coping with it.
  EXPECT_EQ(c.aspect, 0);
  EXPECT_EQ(c.fov, 60);
  EXPECT_EQ(c.projectionStart, 0);
  EXPECT_EQ(c.projectionEnd, 1);
  EXPECT_EQ(c.viewportX, 0);
  EXPECT_EQ(c.viewportY, 0);
  EXPECT_EQ(c.viewportWidth, 100);
  EXPECT_EQ(c.viewportHeight, 100);
  EXPECT_EQ(c.up, DVector3(0, 1, 0));
  EXPECT_EQ(c.distance, 1);
  EXPECT_EQ(c.modelView, DMatrix4());
  EXPECT_EQ(c.projection, DMatrix4());
  EXPECT_EQ(c.cameraMatrix, DMatrix4());
  // A camera that doesn't override IsGoodShot() counts as good, so a director looking for good
  // shots has no reason to leave it.
  EXPECT_TRUE(c.IsGoodShot());
  DCameraAnimated a;
  EXPECT_EQ(a.state, 0);
  EXPECT_EQ(a.orientation.w, 1);
  EXPECT_EQ(a.vec[1], DVector3(0, 0, 0));
  EXPECT_EQ(a.viewportWidth, 100);
}

TEST(DCamera, LookAtBuildsTheViewAndItsAnglesInDegrees) {
  struct Case {
    DVector3 eye, target, offset;
    float yaw;       // degrees about y
    DVector3 ahead;  // a point one unit in front of the eye
  } cases[] = {
      {{1, 2, 3}, {1, 2, -7}, {0, 0, 0}, 0, {1, 2, 2}},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 90, {1, 0, 0}},
      {{5, 0, 0}, {5, 0, 10}, {0, 0, 0}, 180, {5, 0, 1}},
      // The offset is taken off the position.
      {{3, 0, 0}, {2, 0, -10}, {1, 0, 0}, 0, {2, 0, -1}},
  };
  for (const Case& c : cases) {
    DCamera cam;
    cam.position = c.eye;
    cam.target = c.target;
    // In the last row the eye is (3,0,0) - (1,0,0) = (2,0,0), straight behind the target
    // (2,0,-10), which gives yaw 0. Adding the offset would put the eye at x = 4 and turn the
    // view.
    cam.offset = c.offset;
    cam.InstallState();
    // The eye goes to the origin, the point ahead onto -z.
    ExpectVec(Apply(cam.modelView, c.eye - c.offset), 0, 0, 0);
    // Two points fix the position and the viewing direction but not a spin about that direction;
    // the roll check below covers the spin.
    ExpectVec(Apply(cam.modelView, c.ahead), 0, 0, -1);
    // Only the size of the turn is compared, because 180 and -180 degrees describe the same view.
    EXPECT_NEAR(std::fabs(cam.yaw), c.yaw, 1e-3f);
    EXPECT_NEAR(cam.pitch, 0, 1e-3f);
    EXPECT_NEAR(cam.roll, 0, 1e-3f);
  }
  // Looking down: the pitch about x shows in degrees, not radians.
  DCamera down;
  // The target lies as far below the eye as in front of it, so the pitch is atan(1 / 1) = 45
  // degrees; in radians it would read about 0.785.
  down.target.Set(0, -1, -1);
  down.InstallState();
  EXPECT_NEAR(std::fabs(down.pitch), 45, 1e-3f);
}

TEST(DCamera, LookAtWithTheTargetOnTheEyeLooksAlongPlusZ) {
  DCamera c;
  c.position.Set(1, 2, 3);
  // Eye and target coincide, so there is no direction to normalise. InstallState() moves the
  // target from z = 3 to z = 4 and writes it back into the camera, so a caller sees its own field
  // change.
  c.target = c.position;
  c.InstallState();
  EXPECT_EQ(c.target, DVector3(1, 2, 4));  // the moved target is kept
  ExpectVec(Apply(c.modelView, DVector3(1, 2, 4)), 0, 0, -1);
}

TEST(DCamera, OtherMethodsAgainstHandValues) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; a setup that needs a
    // local variable would not convert.
    void (*setup)(DCamera*);
    DVector3 in, out;
  } cases[] = {
      {"orbit: down by 90 degrees about x, back 10",
       [](DCamera* c) {
         // The turn about x is by -90 degrees: (0,1,0) becomes (0,0,-1), and stepping back 10
         // gives z = -11.
         c->method = DCamera::METHOD_ORBIT;
         c->distance = 10;
         c->orbit[1] = 90;
       },
       {0, 1, 0},
       {0, 0, -11}},
      {"orbit: Rz(z1) first, then Rx(-x), then Rz(-z2)",
       [](DCamera* c) {
         // Rz(90) leaves (0,0,1) alone, Rx(-90) takes it to (0,1,0) and Rz(-90) to (1,0,0). With
         // the two z turns swapped the result would be (-1,0,0), so this row pins the order.
         c->method = DCamera::METHOD_ORBIT;
         c->distance = 0;
         c->orbit[0] = 90;
         c->orbit[1] = 90;
         c->orbit[2] = 90;
       },
       {0, 0, 1},
       {1, 0, 0}},
      {"matrix: position, the free matrix, then the target",
       [](DCamera* c) {
         // The position is added here: the origin moves to (1,0,0), the quarter turn about y takes
         // it to (0,0,-1), and the target adds -5 for z = -6. A subtracted position would end at z
         // = -4.
         c->method = DCamera::METHOD_MATRIX;
         c->distance = 0;
         c->target.Set(0, 0, -5);
         c->cameraMatrix.SetRotationY(3.14159265f / 2);
         c->position.Set(1, 0, 0);
       },
       {0, 0, 0},
       {0, 0, -6}},
      {"matrix: with a distance",
       [](DCamera* c) {
         c->method = DCamera::METHOD_MATRIX;
         c->distance = 2;
       },
       {0, 0, 0},
       {0, 0, -2}},
      {"angles: yaw then back by the distance",
       [](DCamera* c) {
         // A rotation leaves the origin where it is, so (-2,0,0) shows that the point is first
         // moved to (0,0,-2) and then turned by the yaw. The row's label names the matrix steps in
         // the opposite order.
         c->method = DCamera::METHOD_ANGLES;
         c->yaw = 90;
         c->distance = 2;
       },
       {0, 0, 0},
       {-2, 0, 0}},
      {"chase: position, offset, yaw, target",
       [](DCamera* c) {
         // Position is subtracted and offset added: (7,-1,0) becomes (-3,0,0), the yaw takes it to
         // (0,0,3) and the target's -3 brings it to the origin.
         c->method = DCamera::METHOD_CHASE;
         c->position.Set(10, 0, 0);
         c->offset.Set(0, 1, 0);
         c->target.Set(0, 0, -3);
         c->yaw = 90;
       },
       {7, -1, 0},
       {0, 0, 0}},
      {"chase: shear",
       [](DCamera* c) {
         // The shear is given as an angle and its tangent scales y into x: 2 * 0.5 = 1. The point
         // has x and z of 0, and its y stays at 2.
         c->method = DCamera::METHOD_CHASE;
         c->shearX = std::atan(0.5f);
         c->shearY = std::atan(0.25f);
       },
       {0, 2, 0},
       {1, 2, 0}},
      {"chase: pre-yaw turns last",
       [](DCamera* c) {
         // The target puts the origin at (0,0,-1) and the turn then carries it to (-1,0,0). Had
         // the pre-yaw come before the target, the result would have stayed on the z axis.
         c->method = DCamera::METHOD_CHASE;
         c->preYaw = 90;
         c->target.Set(0, 0, -1);
       },
       {0, 0, 0},
       {-1, 0, 0}},
      {"free: position first, then the angles",
       [](DCamera* c) {
         // The yaw acts on the point before the position is taken off: (1,2,4) turns to (4,2,-1),
         // and minus (1,2,3) that is (3,0,-4). As in the angles row, the label lists matrix steps,
         // not the order a point meets them.
         c->method = DCamera::METHOD_FREE;
         c->position.Set(1, 2, 3);
         c->distance = 0;
         c->yaw = 90;
       },
       {1, 2, 4},
       {3, 0, -4}},
      {"free: distance",
       [](DCamera* c) {
         c->method = DCamera::METHOD_FREE;
         c->position.Set(1, 2, 3);
         c->distance = 4;
       },
       {1, 2, 3},
       {0, 0, -4}},
      {"clamped: target, pitch, position",
       [](DCamera* c) {
         // Taking off the position leaves (0,1,0), the pitch of +90 turns it to (0,0,1) and the
         // target's -2 gives z = -1. The sign of the turn is opposite to that of the orbit
         // method's x angle.
         c->method = DCamera::METHOD_CLAMPED;
         c->position.Set(0, 0, 5);
         c->pitch = 90;
         c->target.Set(0, 0, -2);
       },
       {0, 1, 5},
       {0, 0, -1}},
  };
  for (const Case& c : cases) {
    // A new camera for each row keeps fields set by one setup, such as a yaw or a shear, out of
    // the next.
    DCamera cam;
    c.setup(&cam);
    cam.InstallState();
    DVector3 r = Apply(cam.modelView, c.in);
    EXPECT_NEAR(r.x, c.out.x, kEps) << c.what;
    EXPECT_NEAR(r.y, c.out.y, kEps) << c.what;
    EXPECT_NEAR(r.z, c.out.z, kEps) << c.what;
  }
}

TEST(DCamera, ClampedMethodClampsItsAnglesAndUnknownMethodsGiveTheIdentity) {
  DCamera c;
  c.method = DCamera::METHOD_CLAMPED;
  c.clampedAngles.Set(120, 5, 6);
  c.InstallState();
  // The clamped value is stored back into the camera. Only x is out of its range of -89 to 89
  // here; 5 and 6 pass unchanged.
  EXPECT_EQ(c.clampedAngles, DVector3(89, 5, 6));
  c.clampedAngles.x = -100;
  c.InstallState();
  EXPECT_EQ(c.clampedAngles.x, -89);

  ReportCapture reports;
  c.method = 7;
  // Filling the matrix with 3 first proves that the unknown method writes the identity instead of
  // leaving the old view in place.
  c.modelView.SetAll(3);
  c.InstallState();
  EXPECT_EQ(c.modelView, DMatrix4());
  EXPECT_TRUE(reports.Warned("DCamera:InstallState(); unknown method 7")) << reports.All();
}

TEST(DCamera, EyePositionByMethod) {
  ReportCapture reports;
  DCamera c;
  DVector3 eye;
  c.position.Set(1, 2, 3);
  c.offset.Set(1, 1, 1);
  c.GetFrom(&eye);
  EXPECT_EQ(eye, DVector3(0, 1, 2));

  c.method = DCamera::METHOD_MATRIX;
  // The eye is the point this matrix sends to the origin: (0,0,-5) turns to (-5,0,0), and the
  // translation of 5 cancels it.
  c.cameraMatrix.SetRotationY(3.14159265f / 2);
  c.cameraMatrix.Translate(5, 0, 0);
  c.GetFrom(&eye);
  ExpectVec(eye, 0, 0, -5);
  ExpectVec(Apply(c.cameraMatrix, eye), 0, 0, 0);

  // The chase eye is the point the view maps to the origin.
  c.method = DCamera::METHOD_CHASE;
  c.position.Set(10, 0, 0);
  c.offset.Set(0, 1, 0);
  c.target.Set(0, 0, -3);
  // Three different non-zero angles make the rotation order matter, so GetFrom() must undo exactly
  // the order InstallState() uses. The check goes through the view, with no eye position worked
  // out by hand.
  c.yaw = 90;
  c.pitch = 20;
  c.roll = 10;
  c.GetFrom(&eye);
  c.InstallState();
  ExpectVec(Apply(c.modelView, eye), 0, 0, 0);

  // This method answers with the origin and stays silent, which is why the report count is checked
  // before the loop; the numbers in the loop give the origin with a warning.
  c.method = DCamera::METHOD_FREE;
  c.GetFrom(&eye);
  EXPECT_EQ(eye, DVector3(0, 0, 0));
  EXPECT_EQ(reports.Total(), 0);
  for (int m : {1, 3, 6, 9}) {
    c.method = m;
    // A non-zero start shows that GetFrom() writes the result even for a method it doesn't
    // support.
    eye.Set(1, 1, 1);
    c.GetFrom(&eye);
    EXPECT_EQ(eye, DVector3(0, 0, 0));
    EXPECT_TRUE(reports.Warned("DCamera:GetFrom(); unsupported method " + std::to_string(m)));
  }
}

TEST(DCamera, ProjectionsWithSliceMirrorAndExplicitFrustum) {
  DCamera c;
  c.fov = 90;
  c.zNear = 1;
  c.zFar = 101;
  c.ComputeProjection();  // aspect 0 is taken as 1
  EXPECT_NEAR(c.projection.At(0, 0), 1, kEps);
  EXPECT_NEAR(c.projection.At(1, 1), 1, kEps);
  EXPECT_NEAR(c.projection.At(0, 2), 0, kEps);
  // With near 1 and far 101 these are -(101 + 1) / 100 = -1.02 and -2 * 101 * 1 / 100 = -2.02.
  EXPECT_NEAR(c.projection.At(2, 2), -1.02f, kEps);
  EXPECT_NEAR(c.projection.At(2, 3), -2.02f, kEps);
  EXPECT_EQ(c.projection.At(3, 2), -1);
  EXPECT_EQ(c.projection.At(3, 3), 0);
  // The second projection keeps the near plane of 1 but puts the far plane at 100000, whatever
  // zFar says.
  EXPECT_NEAR(c.farProjection.At(2, 2), -100001.0f / 99999.0f, kEps);
  EXPECT_NEAR(c.farProjection.At(0, 0), 1, kEps);

  // Aspect 2 halves the x scale.
  c.aspect = 2;
  c.ComputeProjection();
  EXPECT_NEAR(c.projection.At(0, 0), 0.5f, kEps);

  // The left half of the frustum fills the viewport: its middle, x = -1 at
  // distance 2, lands in the centre; the left edge at the left edge.
  c.aspect = 1;
  c.projectionStart = 0;
  c.projectionEnd = 0.5f;
  c.ComputeProjection();
  DVector3 ndc;
  c.projection.TransformProjected(DVector3(-1, 0, -2), &ndc);
  EXPECT_NEAR(ndc.x, 0, kEps);
  c.projection.TransformProjected(DVector3(-2, 0, -2), &ndc);
  EXPECT_NEAR(ndc.x, -1, kEps);
  c.projectionStart = 0.5f;
  c.projectionEnd = 1;
  c.ComputeProjection();
  // At distance 2 a 90 degree frustum spans x from -2 to 2, so the right half runs from 0 to 2 and
  // its middle is x = 1.
  c.projection.TransformProjected(DVector3(1, 0, -2), &ndc);
  EXPECT_NEAR(ndc.x, 0, kEps);

  // Mirrored: the projection only.
  c.projectionStart = 0;
  c.flags = DCamera::FLAG_MIRROR;
  c.ComputeProjection();
  EXPECT_NEAR(c.projection.At(0, 0), -1, kEps);
  EXPECT_NEAR(c.farProjection.At(0, 0), 1, kEps);

  // The explicit frustum replaces fov and aspect.
  DCamera f;
  f.SetFrustum(-1, 3, -2, 2, 2, 10);
  EXPECT_EQ(f.flags, DCamera::FLAG_FRUSTUM);
  EXPECT_EQ(f.zNear, 2);
  EXPECT_EQ(f.zFar, 10);
  f.ComputeProjection();
  EXPECT_NEAR(f.projection.At(0, 0), 1, kEps);     // 2n / (r - l)
  EXPECT_NEAR(f.projection.At(0, 2), 0.5f, kEps);  // (r + l) / (r - l)
  EXPECT_NEAR(f.projection.At(1, 1), 1, kEps);
  // From near 2 and far 10: -(10 + 2) / 8 = -1.5, and -2 * 10 * 2 / 8 = -5.
  EXPECT_NEAR(f.projection.At(2, 2), -1.5f, kEps);
  EXPECT_NEAR(f.projection.At(2, 3), -5, kEps);
  EXPECT_NEAR(f.farProjection.At(2, 3), -2.0f * 100000 * 2 / (100000 - 2), 1e-3f);
}

TEST(DCamera, CopyFromTakesEveryFieldAndKeepsTheKind) {
  DCameraAnimated a;
  a.state = 5;
  DCamera src;
  src.method = 4;
  src.flags = 3;
  src.frustumTop = 2;
  // The five matrices get different fill values, 2 to 6, so that copying one into another's place
  // would show.
  src.projection.SetAll(2);
  src.farProjection.SetAll(3);
  src.modelView.SetAll(4);
  src.spareMatrix.SetAll(5);
  src.zNear = 2;
  src.zFar = 3;
  src.aspect = 1.5f;
  src.fov = 45;
  src.projectionEnd = 0.5f;
  src.shearY = 0.1f;
  src.viewportHeight = 7;
  src.position.Set(1, 2, 3);
  src.target.Set(4, 5, 6);
  src.up.Set(0, 0, 1);
  src.offset.Set(1, 1, 1);
  src.clampedAngles.Set(2, 2, 2);
  src.yaw = 1;
  src.pitch = 2;
  src.roll = 3;
  src.preYaw = 4;
  src.orbit[2] = 5;
  src.distance = 6;
  src.cameraMatrix.SetAll(6);
  src.focus = 2;
  src.shadowProfile = 3;
  a.CopyFrom(src);
  // Calling through the base pointer uses virtual dispatch: the copy may change the base fields
  // only and must leave a working DCameraAnimated, with its own state still 5.
  DCamera* base = &a;
  EXPECT_EQ(a.state, 5);
  EXPECT_TRUE(base->IsGoodShot());
  EXPECT_EQ(a.method, 4);
  EXPECT_EQ(a.flags, 3);
  EXPECT_EQ(a.frustumTop, 2);
  EXPECT_EQ(a.projection, src.projection);
  EXPECT_EQ(a.farProjection, src.farProjection);
  EXPECT_EQ(a.modelView, src.modelView);
  EXPECT_EQ(a.spareMatrix, src.spareMatrix);
  EXPECT_EQ(a.cameraMatrix, src.cameraMatrix);
  EXPECT_EQ(a.zNear, 2);
  EXPECT_EQ(a.zFar, 3);
  EXPECT_EQ(a.aspect, 1.5f);
  EXPECT_EQ(a.fov, 45);
  EXPECT_EQ(a.projectionEnd, 0.5f);
  EXPECT_EQ(a.shearY, 0.1f);
  EXPECT_EQ(a.viewportHeight, 7);
  EXPECT_EQ(a.position, src.position);
  EXPECT_EQ(a.target, src.target);
  EXPECT_EQ(a.up, src.up);
  EXPECT_EQ(a.offset, src.offset);
  EXPECT_EQ(a.clampedAngles, src.clampedAngles);
  // The six fields were set to 1 through 6, which sum to 21.
  EXPECT_EQ(a.yaw + a.pitch + a.roll + a.preYaw + a.orbit[2] + a.distance, 21);
  EXPECT_EQ(a.GetFocus(), 2);
  EXPECT_EQ(a.GetShadowProfile(), 3);
}

TEST(DCamera, ShadowSettingsComeFromTheTreeWithTheCurrentValuesAsDefaults) {
  testkit::TempDir dir;
  const std::string path = dir.file("cams.ini");
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before QInfo opens it.
  std::ofstream(path) << "cam0\n{\n  sm_profile=2\n}\n";
  QInfo info(path.c_str());
  DCamera c;
  c.focus = 1;
  c.LoadShadowSettings(&info, "cam0");
  EXPECT_EQ(c.GetShadowProfile(), 2);
  // The file has no focus entry, so the value set before the load survives; a missing section
  // likewise keeps the profile at 2.
  EXPECT_EQ(c.GetFocus(), 1);
  c.LoadShadowSettings(&info, "nothing");
  EXPECT_EQ(c.GetShadowProfile(), 2);
  // A null tree only has to be survived, hence no check after it.
  c.LoadShadowSettings(nullptr, "cam0");
}

TEST(DCamera, DebugPrint) {
  ReportCapture reports;
  DCamera c;
  c.aspect = 1.5f;
  c.DbgPrint("main");
  ASSERT_FALSE(reports.Debug().empty());
  // The search starts at the slash, leaving whatever precedes the name in the line open; prj shows
  // projectionStart and projectionEnd.
  EXPECT_NE(reports.Debug()[0].find("/main]: fov 60.00 aspect 1.50 prj 0.00-1.00"), std::string::npos)
      << reports.Debug()[0];
  bool named = false;
  for (const std::string& d : reports.Debug()) named |= d.find("modelView") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST(DRail, CamerasByIndexAndTheRangeReports) {
  ReportCapture reports;
  // The rail is declared after the cameras and goes first at scope end. It holds their addresses
  // and must not delete them, as they live on the stack.
  DCamera a, b;
  DRail rail;
  EXPECT_TRUE(rail.AddCamera(&a));
  EXPECT_TRUE(rail.AddCamera(&b));
  EXPECT_EQ(rail.GetCameraCount(), 2);
  EXPECT_EQ(rail.GetCamera(0), &a);
  EXPECT_EQ(rail.GetCamera(1), &b);
  // This has to come before the bad indices, since each of those raises an error. The range in the
  // message ends at count - 1, here 1.
  EXPECT_EQ(reports.Total(), 0);
  EXPECT_EQ(rail.GetCamera(-1), nullptr);
  EXPECT_TRUE(reports.Erred("DRail:GetCamera(-1) out of range (0..1)")) << reports.All();
  EXPECT_EQ(rail.GetCamera(2), nullptr);
  EXPECT_TRUE(reports.Erred("DRail:GetCamera(2) out of range (0..1)")) << reports.All();
}
