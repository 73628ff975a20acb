// The rigid body: forces, torques and frame conversions, mass, placement
// written to the kit at once, read-back with velocities and angular
// acceleration, the repair of a body that is not finite, shapes and the
// ball joint.
#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <dynel/prigidbody.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmatrix4.h>
#include <platform/physics.h>
#include <tessel/qalloc.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr float kBodyG = 9.81f;

// An eps of 0 asks for exact equality in each component.
void ExpectNear(const DVector3& got, const DVector3& want, float eps, const char* what) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

DQuaternion About(const DVector3& axis, float radians) {
  DQuaternion q;
  q.FromAxisAngle(axis, radians);
  return q;
}

// A body of 2 kg turned by q, its rotation matrix up to date.
struct Turned {
  // The world must stay declared before the body: members are built in this order and destroyed in
  // reverse, and the body needs the world at both ends.
  PNewtonWorld world;
  PRigidBody body{&world};
  explicit Turned(const DQuaternion& q) {
    body.SetMass(2, 1, 1, 1);
    body.SetRotation(q);
    // SetRotation alone leaves the rotation matrix at its old value, here the identity.
    body.UpdateRotationMatrix();
  }
};

}  // namespace

// Turned 90 degrees about y: body x is world -z, body z is world x.
TEST(PRigidBody, ForcesTorquesAndFramesFollowTheRotation) {
  const DVector3 y(0, 1, 0);
  const struct {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*apply)(PRigidBody& b);
    DVector3 force, torque;
  } cases[] = {
      {"world force", [](PRigidBody& b) { b.AddWorldForce(DVector3(1, 2, 3)); }, {1, 2, 3}, {0, 0, 0}},
      {"body force", [](PRigidBody& b) { b.AddBodyForce(DVector3(1, 0, 0)); }, {0, 0, -1}, {0, 0, 0}},
      {"body torque", [](PRigidBody& b) { b.AddBodyTorque(DVector3(1, 0, 0)); }, {0, 0, 0}, {0, 0, -1}},
      // Body point (0, 0, 1) is world (1, 0, 0): (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
      {"world force at body point",
       [](PRigidBody& b) { b.AddWorldForceAtBodyPos(DVector3(0, 1, 0), DVector3(0, 0, 1)); },
       {0, 1, 0},
       {0, 0, 1}},
      {"body force at body point",
       [](PRigidBody& b) { b.AddBodyForceAtBodyPos(DVector3(0, 0, 1), DVector3(0, 1, 0)); },
       {1, 0, 0},
       {0, 0, -1}},
      {"at the centre of mass",
       [](PRigidBody& b) {
         // Lever arms are measured from the centre of mass. With it moved to the very point where
         // the force acts, the arm is zero and no torque results.
         b.SetCenterOfMass(DVector3(0, 0, 1));
         b.AddWorldForceAtBodyPos(DVector3(5, 5, 5), DVector3(0, 0, 1));
       },
       {5, 5, 5},
       {0, 0, 0}},
      {"reset",
       [](PRigidBody& b) {
         b.AddWorldForce(DVector3(1, 1, 1));
         b.AddBodyTorque(DVector3(1, 1, 1));
         b.ResetForces();
       },
       {0, 0, 0},
       {0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Forces add up until they are reset, so each case needs a fresh body. The world inside goes
    // at the end of each pass, which is needed because a second one at the same time ends the
    // program.
    Turned t(About(y, float(M_PI) / 2));
    c.apply(t.body);
    ExpectNear(t.body.GetForce(), c.force, 1e-5f, c.what);
    ExpectNear(t.body.GetTorque(), c.torque, 1e-5f, c.what);
  }
  Turned t(About(y, float(M_PI) / 2));
  t.body.SetPosition(DVector3(10, 0, 0));
  t.body.Sync(0.001f);
  DVector3 out;
  t.body.BodyToWorldPos(DVector3(1, 2, 3), &out);
  // Turning maps (x, y, z) to (z, y, -x), so (1, 2, 3) becomes (3, 2, -1). A point then adds the
  // position, giving 13 for x, while a direction does not.
  ExpectNear(out, DVector3(13, 2, -1), 1e-5f, "body to world point");
  t.body.BodyToWorldDir(DVector3(1, 2, 3), &out);
  ExpectNear(out, DVector3(3, 2, -1), 1e-5f, "body to world direction");
  t.body.WorldToBodyDir(DVector3(3, 2, -1), &out);
  ExpectNear(out, DVector3(1, 2, 3), 1e-5f, "world to body direction");
}

TEST(PRigidBody, MassZeroHasNoInverseAndSetMassReachesTheKit) {
  PNewtonWorld w;
  PRigidBody b(&w);
  float mass, ix, iy, iz;
  platform::PhysBodyGetMassMatrix(b.GetBody()->GetKitBody(), &mass, &ix, &iy, &iz);
  EXPECT_FLOAT_EQ(mass, 2);  // the kit's default until the owner sets one
  // Until SetMass is called, the field and the kit disagree: the field says 0 and the kit 2.
  EXPECT_FLOAT_EQ(b.GetMass(), 0);
  b.SetMass(0, 1, 1, 1);
  // Mass 0 gives an inverse of 0 instead of a division by zero. The joint test below uses the same
  // mass for an anchor that never moves.
  EXPECT_FLOAT_EQ(b.GetInverseMass(), 0);
  b.SetMass(4, 1, 2, 3);
  EXPECT_FLOAT_EQ(b.GetInverseMass(), 0.25f);
  platform::PhysBodyGetMassMatrix(b.GetBody()->GetKitBody(), &mass, &ix, &iy, &iz);
  EXPECT_FLOAT_EQ(mass, 4);
  EXPECT_FLOAT_EQ(iz, 3);
  b.SetMassValue(8);  // fields only
  // The inverse follows the new mass (1 / 8), although the kit still holds 4 as the next check
  // shows.
  EXPECT_FLOAT_EQ(b.GetInverseMass(), 0.125f);
  platform::PhysBodyGetMassMatrix(b.GetBody()->GetKitBody(), &mass, &ix, &iy, &iz);
  EXPECT_FLOAT_EQ(mass, 4);
  b.SetInertiaTensor(1, 2, 3);
  // The three values go on the diagonal, so At(1, 1) is the one for y and everything off the
  // diagonal is 0.
  EXPECT_FLOAT_EQ(b.GetInertiaTensor().At(1, 1), 2);
  EXPECT_FLOAT_EQ(b.GetInertiaTensor().At(0, 1), 0);
}

TEST(PRigidBody, PlacementGoesToTheKitAtOnceTheMatrixAtSync) {
  PNewtonWorld w;
  PRigidBody b(&w);
  b.SetPosition(DVector3(1, 2, 3));
  const DQuaternion q = About(DVector3(0, 0, 1), 0.5f);
  b.SetRotation(q);
  DMatrix4 m;
  b.GetBody()->GetMatrix(&m);
  EXPECT_FLOAT_EQ(m.m[12], 1);
  EXPECT_FLOAT_EQ(m.m[14], 3);
  // Element 1 is the y component of the body's x axis, about 0.479 here. In the rotation matrix
  // the same number sits in row 1, column 0.
  EXPECT_NEAR(m.m[1], std::sin(0.5f), 1e-6);           // body x turned towards y
  EXPECT_FLOAT_EQ(b.GetRotationMatrix().At(0, 0), 1);  // not yet
  b.UpdateRotationMatrix();
  EXPECT_NEAR(b.GetRotationMatrix().At(1, 0), std::sin(0.5f), 1e-6);
  b.SetRotation(DQuaternion());
  // Sync refreshes the rotation matrix too, so no separate UpdateRotationMatrix is needed after
  // it.
  b.Sync(0.001f);
  EXPECT_FLOAT_EQ(b.GetRotationMatrix().At(1, 0), 0);
  EXPECT_NEAR(b.GetRotation().w, 1, 0.002f);  // the library's fast inverse square root
  ExpectNear(b.GetPosition(), DVector3(1, 2, 3), 0, "position");
}

TEST(PRigidBody, SyncReadsVelocitiesAndScaledAngularAcceleration) {
  PNewtonWorld w;
  PRigidBody b(&w);
  b.SetMass(1, 1, 1, 1);
  b.SetRotation(About(DVector3(0, 1, 0), float(M_PI) / 2));
  b.SetVelocity(DVector3(1, 0, 0));
  b.Sync(0.001f);
  ExpectNear(b.GetLinearVelocity(), DVector3(1, 0, 0), 1e-6f, "world velocity");
  // Body z points along world x, so a world velocity along x shows up as z in the body frame.
  ExpectNear(b.GetBodyLinearVelocity(), DVector3(0, 0, 1), 1e-6f, "body velocity");
  b.SetOmega(DVector3(0, 0, 0));
  // This Sync stores an angular velocity of 0 as the starting value for the first case below.
  b.Sync(0.001f);
  // |w|^2 = s: below 0.1 the acceleration is scaled by 10 s.
  const struct {
    // Each case continues from the omega of the one before, so their order matters: the
    // acceleration is (new - old) / dt, then scaled. First case: 0.1 / 0.001 = 100, s = 0.01,
    // scale 0.1, result 10. Third: 0.9 / 0.002 = 450, unscaled as s = 1. Fourth: the scale is 0,
    // so stopping dead gives 0. Last: a dt of 0 gives 0 without dividing.
    float omega, dt, acceleration;
  } cases[] = {{0.1f, 0.001f, 0.1f * 10 * 0.01f / 0.001f},
               {0.1f, 0.001f, 0},
               {1, 0.002f, (1 - 0.1f) / 0.002f},
               {0, 0.001f, 0},
               {2, 0, 0}};
  for (const auto& c : cases) {
    b.SetOmega(DVector3(0, 0, c.omega));
    b.Sync(c.dt);
    EXPECT_NEAR(b.GetAngularAcceleration().z, c.acceleration, 1e-2) << c.omega << " " << c.dt;
    EXPECT_FLOAT_EQ(b.GetAngularVelocity().z, c.omega);
  }
  b.SetVelocity(DVector3(0, 0, 2));
  b.SetOmega(DVector3(0, 1, 0));
  b.Sync(0.001f);
  DVector3 v;
  // World velocity (0, 0, 2) is (-2, 0, 0) in the body frame, and w x p = (0, 1, 0) x (1, 0, 0) =
  // (0, 0, -1). No world step runs in this test, so the body is still turned by 90 degrees.
  b.CalcBodyVelForBodyPos(DVector3(1, 0, 0), &v);  // w x p + body velocity (2 along body -x)
  ExpectNear(v, DVector3(-2, 0, -1), 1e-5f, "point velocity");
}

TEST(PRigidBody, ForcesAddedOnceActInEveryStep) {
  PNewtonWorld w;
  PRigidBody b(&w);
  b.SetMass(2, 1, 1, 1);
  // The force stays on the body until ResetForces, so this one call pushes in all 500 steps: 4 N
  // on 2 kg is 2 m/s^2.
  b.AddWorldForce(DVector3(4, 0, 0));
  b.AddBodyTorque(DVector3(0, 0, 1));
  for (int i = 0; i < 500; i++) w.Update(0.001f);
  b.Sync(0.001f);
  EXPECT_NEAR(b.GetLinearVelocity().x, 1.0f, 0.005f);  // 2 m/s^2 for 0.5 s, less damping
  // A torque of 1 on an inertia of 1 gives 0.5 rad/s after 0.5 s. The factor 0.99 allows for
  // damping.
  EXPECT_NEAR(b.GetAngularVelocity().z, 0.5f * 0.99f, 0.01f);
}

TEST(PRigidBody, NotFinitePositionIsRepairedWholeAndReportedOnce) {
  PNewtonWorld w;
  PRigidBody b(&w);
  b.SetMass(1, 1, 1, 1);
  b.SetRotation(About(DVector3(1, 0, 0), 1));
  // Rotation and both velocities start away from their rest values, so the checks below can tell
  // that the repair resets them too and not just the position.
  b.SetVelocity(DVector3(5, 5, 5));
  b.SetOmega(DVector3(1, 1, 1));
  b.SetPosition(DVector3(NAN, 1, 1));  // the kit refuses it; the field keeps it
  // The flag behind the single report belongs to the class and not to one body, so an earlier
  // repair in the same process would otherwise silence this one.
  PRigidBody::ResetRepairReport();     // a new run (the program may run its tests more than once)
  ReportCapture rc;
  b.Sync(0.001f);
  EXPECT_EQ(rc.Count("PRigidBody:Sync NaN in position - repairing (this error only reported once)"), 1);
  ExpectNear(b.GetPosition(), DVector3(), 0, "position");
  ExpectNear(b.GetLinearVelocity(), DVector3(), 0, "velocity");
  ExpectNear(b.GetAngularVelocity(), DVector3(), 0, "omega");
  EXPECT_FLOAT_EQ(b.GetRotation().w, 1);
  EXPECT_FLOAT_EQ(b.GetRotationMatrix().At(1, 1), 1);
  DMatrix4 m;
  b.GetBody()->GetMatrix(&m);
  // The repair goes to the kit as well. Otherwise the next Sync would read the old placement back.
  EXPECT_EQ(m, DMatrix4());
  DVector3 v;
  b.GetBody()->GetVelocity(&v);
  EXPECT_EQ(v, DVector3());
  // The next step starts from rest at the origin.
  w.Update(0.001f);
  b.Sync(0.001f);
  ExpectNear(b.GetPosition(), DVector3(), 1e-6f, "after a step");
  // A second repair is silent.
  b.SetPosition(DVector3(0, INFINITY, 0));
  b.Sync(0.001f);
  EXPECT_EQ(rc.Total(), 1);
  ExpectNear(b.GetPosition(), DVector3(), 0, "second repair");
}

namespace {

// Places a model of one geob per point list.
void AddGeob(DGeode* model, std::initializer_list<float> points) {
  DGeob* g = model->AddGeob();
  // The list is flat, x y z for each point, so its length must be a multiple of 3.
  g->vertices = int(points.size() / 3);
  g->vertex = static_cast<float*>(qcalloc(long(points.size() * sizeof(float))));
  std::memcpy(g->vertex, points.begin(), points.size() * sizeof(float));
}

// Needs a body that already has its shape. Mass 1 makes the force equal to gravity, and the force
// stays on, so a second call for the same body would double its weight. The fall from 2 m takes
// about 0.64 s, which leaves most of the 2.5 s for settling.
float RestHeight(PRigidBody& b, PNewtonWorld& w, float x = 0) {
  b.SetMass(1, 0.2f, 0.2f, 0.2f);
  b.AddWorldForce(DVector3(0, -kBodyG, 0));
  b.SetPosition(DVector3(x, 2, 0));
  for (int i = 0; i < 2500; i++) w.Update(0.001f);
  b.Sync(0.001f);
  return b.GetPosition().y;
}

// Must be created after the world and go before it, since the destructor deletes a body that lives
// there. The geom gives up its reference once the body has its own.
struct Floor {
  PNewtonGeom geom;
  PNewtonBody* body;
  explicit Floor(PNewtonWorld* w) : geom(w) {
    geom.CreateTree();
    geom.BeginTree();
    // One face with four corners, 40 x 40 m, wound so that it faces up.
    const float quad[12] = {-20, 0, -20, -20, 0, 20, 20, 0, 20, 20, 0, -20};
    geom.AddTreeFace(4, quad, 12, 0);
    geom.EndTree(1);
    body = new PNewtonBody(w, &geom);
    geom.Release();
  }
  ~Floor() { delete body; }
};

}  // namespace

TEST(PRigidBody, ShapesRecordTheirCodeAndRestAsBuilt) {
  DMatrix4 lifted;
  lifted.Translate(0, 0.5f, 0);
  const struct {
    const char* name;
    bool (*make)(PRigidBody& b, const DMatrix4* offset);
    const DMatrix4* offset;
    int code;
    // Height of the body's origin at rest. The box takes full edge lengths, so a height of 2 rests
    // at 1, while the sphere takes radii and rests at 0.3. The lifted box has its centre 0.5 above
    // the origin, which puts its underside at the origin and the rest height at 0.
    float rest;
  } cases[] = {
      {"box", [](PRigidBody& b, const DMatrix4* o) { return b.CreateBox(DVector3(1, 2, 1), o); }, nullptr,
       PRigidBody::SHAPE_BOX, 1.0f},
      {"sphere",
       [](PRigidBody& b, const DMatrix4* o) { return b.CreateSphere(DVector3(0.3f, 0.3f, 0.3f), o); },
       nullptr, PRigidBody::SHAPE_SPHERE, 0.3f},
      {"lifted box", [](PRigidBody& b, const DMatrix4* o) { return b.CreateBox(DVector3(1, 1, 1), o); },
       &lifted, PRigidBody::SHAPE_BOX, 0.0f},
  };
  for (const auto& c : cases) {
    PNewtonWorld w;
    Floor floor(&w);
    PRigidBody b(&w);
    EXPECT_EQ(b.GetShapeCode(), PRigidBody::SHAPE_NONE);
    EXPECT_TRUE(c.make(b, c.offset));
    EXPECT_EQ(b.GetShapeCode(), c.code) << c.name;
    EXPECT_NEAR(RestHeight(b, w), c.rest, 0.01f) << c.name;
  }
  PNewtonWorld w;
  PRigidBody b(&w);
  b.CreateBox(DVector3(1, 2, 3), &lifted);
  ExpectNear(b.GetShapeSize(), DVector3(1, 2, 3), 0, "size");
  ExpectNear(b.GetShapeOffset(), DVector3(0, 0.5f, 0), 0, "offset");
}

TEST(PRigidBody, HullFromTheFirstGeobKeepsThePreviousShapeWhenFlat) {
  PNewtonWorld w;
  Floor floor(&w);
  DGeode model("rock");
  AddGeob(&model, {-1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0, 1, 0, 0.6f, 0});  // a pyramid 0.6 high
  // A single point could never form a hull, so success shows that this second geob was left out.
  AddGeob(&model, {0, 0, 0});
  PRigidBody b(&w);
  ReportCapture rc;
  EXPECT_TRUE(b.CreateConvexHull(&model));
  EXPECT_TRUE(rc.Reported(
      "PRigidBody:CreateConvexHull(); model (rock) has more than 1 geob - only the first used for "
      "convex hull"));
  EXPECT_EQ(b.GetShapeCode(), PRigidBody::SHAPE_HULL);
  ExpectNear(b.GetShapeSize(), DVector3(), 0, "size");
  // The pyramid's base lies in the plane of the body's origin, so it rests at 0.
  EXPECT_NEAR(RestHeight(b, w), 0, 0.01f);

  PRigidBody s(&w);
  s.CreateSphere(DVector3(0.4f, 0.4f, 0.4f));
  DGeode flat("plate");
  AddGeob(&flat, {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1});
  rc.Clear();
  s.CreateConvexHull(&flat);
  EXPECT_TRUE(rc.Reported("PNewtonGeom:CreateConvexHull() failed to create geom"));
  // Dropped at x = 5 to stay clear of the pyramid, which still rests at the origin. The failed
  // hull leaves the body's sphere in place, unlike a bare PNewtonGeom, which ends up empty.
  EXPECT_NEAR(RestHeight(s, w, 5), 0.4f, 0.01f);  // still the sphere
  DGeode empty("none");
  EXPECT_FALSE(s.CreateConvexHull(&empty));
  EXPECT_FALSE(s.CreateConvexHull(nullptr));
}

TEST(PRigidBody, BallJointHoldsAHangingBodyAtItsPivot) {
  PNewtonWorld w;
  PRigidBody anchor(&w);
  anchor.SetMass(0, 1, 1, 1);  // static: the parent stays put
  anchor.SetPosition(DVector3(0, 5, 0));
  PRigidBody b(&w);
  b.CreateBox(DVector3(0.2f, 0.2f, 0.2f));
  b.SetMass(1, 0.01f, 0.01f, 0.01f);
  b.AddWorldForce(DVector3(0, -kBodyG, 0));
  b.SetPosition(DVector3(0, 4, 0));
  // Pivot 1 m above the body, in the placement frame turned a half turn
  // about z: the offset (0, -1, 0) points up.
  b.placementPosition = DVector3(0, 4, 0);
  // The half turn makes (0, -1, 0) into (0, 1, 0). Added to the placement position (0, 4, 0), that
  // puts the pivot at (0, 5, 0), right on the anchor.
  b.placementRotation = About(DVector3(0, 0, 1), float(M_PI));
  b.jointPivotOffset = DVector3(0, -1, 0);
  // The parent and the placement fields must be set before CreateJoint, which works out the pivot
  // from them.
  b.jointParent = &anchor;
  ASSERT_TRUE(b.CreateJoint());
  EXPECT_TRUE(b.HasJoint());
  b.SetVelocity(DVector3(2, 0, 0));
  float highest = 0;
  for (int i = 0; i < 2000; i++) {
    w.Update(0.001f);
    b.Sync(0.001f);
    // The pivot is 1 m from the body, so the distance must hold after each step. ASSERT stops at
    // the first step that breaks it instead of reporting hundreds.
    ASSERT_NEAR((b.GetPosition() - DVector3(0, 5, 0)).Length(), 1, 0.003f) << i;
    highest = std::max(highest, b.GetPosition().y);
  }
  // 4 / 19.62 is about 0.2 m of rise above the start at y = 4.
  EXPECT_NEAR(highest, 4 + 4 / (2 * kBodyG), 0.02f);  // swings freely up to v^2 / 2g
  b.DestroyJoint();
  EXPECT_FALSE(b.HasJoint());
  for (int i = 0; i < 500; i++) w.Update(0.001f);
  b.Sync(0.001f);
  // Set free, the body drops about 1.2 m in half a second, well past what the joint would have
  // allowed.
  EXPECT_LT(b.GetPosition().y, 3.5f);
}
