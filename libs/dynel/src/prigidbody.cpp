/*
 * Couples a set of cached rigid body values to a body of the physics kit. Callers gather forces
 * and torques in world space, the force callback hands the sums to the kit body, and Sync copies
 * the resulting placement and velocities back into the members that the query methods read.
 * Conversions between body and world space use rotationMatrix, so they reflect the last Sync or
 * UpdateRotationMatrix, not a SetRotation made since. The Create methods for shapes build a
 * temporary geom between BeginShape and EndShape and give its collision to the body.
 */
#include <dynel/prigidbody.h>

#include <dynel/pnewtonbody.h>
#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dmatrix4.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>

#include <cmath>

namespace {

// Damping handed to the kit body (fraction of velocity per second).
constexpr float kDamping = 0.01f;
// The kit body's mass (kg) until the owner sets one.
constexpr float kDefaultKitMass = 2.0f;

// Shared by all bodies: after one report, repairs of other bodies are silent too until
// ResetRepairReport.
bool g_nanReported = false;

DVector3 Mul(const DMatrix3& r, const DVector3& v) {
  return DVector3(r.At(0, 0) * v.x + r.At(0, 1) * v.y + r.At(0, 2) * v.z,
                  r.At(1, 0) * v.x + r.At(1, 1) * v.y + r.At(1, 2) * v.z,
                  r.At(2, 0) * v.x + r.At(2, 1) * v.y + r.At(2, 2) * v.z);
}

// The transpose of a rotation is its inverse, so this takes world directions to body space without
// inverting a matrix.
DVector3 MulTransposed(const DMatrix3& r, const DVector3& v) {
  return DVector3(r.At(0, 0) * v.x + r.At(1, 0) * v.y + r.At(2, 0) * v.z,
                  r.At(0, 1) * v.x + r.At(1, 1) * v.y + r.At(2, 1) * v.z,
                  r.At(0, 2) * v.x + r.At(1, 2) * v.y + r.At(2, 2) * v.z);
}

DVector3 Cross(const DVector3& a, const DVector3& b) {
  DVector3 c;
  c.Cross(a, b);
  return c;
}

bool Finite(const DVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The body is built on an empty collision, so mass, forces and placement work before any shape is
// created. The local geom is released as soon as the body has been constructed from it.
PRigidBody::PRigidBody(PNewtonWorld* world_) : world(world_) {
  PNewtonGeom null(world);
  null.CreateNull();
  body = new PNewtonBody(world, &null);
  null.Release();
  body->SetLinearDamping(kDamping);
  body->SetAngularDamping(DVector3(kDamping, kDamping, kDamping));
  body->SetMassMatrix(kDefaultKitMass, 1, 1, 1);
  // ForceCallback casts this pointer back to PRigidBody, so nothing else may be stored as the
  // body's user data.
  body->SetUserData(this);
  body->SetForceCallback(ForceCallback);
  ResetForces();
}

PRigidBody::~PRigidBody() {
  // The joint goes first because it is attached to the kit body deleted below.
  DestroyJoint();
  if (geom) {
    geom->Release();
    delete geom;
  }
  delete body;
}

// --- Shapes -------------------------------------------------------------------

void PRigidBody::BeginShape(int code, const DMatrix4* offset) {
  if (geom) {
    geom->Release();
    delete geom;
  }
  geom = new PNewtonGeom(world);
  DMatrix4 m;
  if (offset) m = *offset;
  // The translation sits in elements 12 to 14. Offset and rotation are kept apart here, while the
  // geom receives the whole matrix.
  shapeOffset.Set(m.m[12], m.m[13], m.m[14]);
  m.ToQuaternion(&shapeOffsetRotation);
  shapeCode = code;
}

void PRigidBody::EndShape(bool keep) {
  // If no collision was built, the body keeps its former one. The geom is dropped either way, so
  // the member is null again between shape calls.
  if (keep && geom->GetCollision()) body->SetCollision(geom);
  geom->Release();
  delete geom;
  geom = nullptr;
}

bool PRigidBody::CreateBox(const DVector3& size, const DMatrix4* offset) {
  BeginShape(SHAPE_BOX, offset);
  shapeSize = size;
  geom->CreateBox(size.x, size.y, size.z, offset);
  EndShape(true);
  // Only boxes switch auto sleep off; spheres and hulls leave the setting alone.
  body->SetAutoSleep(false);
  return true;
}

bool PRigidBody::CreateSphere(const DVector3& radii, const DMatrix4* offset) {
  BeginShape(SHAPE_SPHERE, offset);
  shapeSize = radii;
  geom->CreateSphere(radii.x, radii.y, radii.z, offset);
  EndShape(true);
  return true;
}

bool PRigidBody::CreateConvexHull(DGeode* model, const DMatrix4* offset) {
  const DGeob* first = model ? model->GetGeob(0) : nullptr;
  // Tested before BeginShape, so a refused model leaves the shape code, size and offsets as they
  // were.
  if (!first) {
    qwarn("PRigidBody:CreateConvexHull(); model (%s) has no geob - collision unchanged",
          model ? model->GetName() : "none");
    return false;
  }
  BeginShape(SHAPE_HULL, offset);
  if (model->GetGeobCount() > 1)
    qwarn(
        "PRigidBody:CreateConvexHull(); model (%s) has more than 1 geob - only the first used for convex "
        "hull",
        model->GetName());
  // A hull is not described by three extents, so no size of an earlier box or sphere may linger.
  shapeSize.SetAll(0);
  geom->CreateConvexHull(first->vertices, first->vertex, 12, offset);
  EndShape(true);
  return true;
}

// --- Ball joint -------------------------------------------------------------------

bool PRigidBody::CreateJoint() {
  // Any earlier joint is removed first, so the body holds at most one. If the kit then refuses the
  // new one, the body is left without a joint.
  DestroyJoint();
  DMatrix3 q;
  q.FromQuaternion(placementRotation);
  // The pivot comes from the stored placement, not from where the body is now, so moving the body
  // beforehand does not shift the joint.
  const DVector3 pivot = placementPosition + Mul(q, jointPivotOffset);
  const float at[3] = {pivot.x, pivot.y, pivot.z};
  joint = platform::PhysJointBallCreate(world->GetKitWorld(), at, body->GetKitBody(),
                                        jointParent ? jointParent->body->GetKitBody() : nullptr);
  if (!joint) {
    qwarn(
        "PRigidBody:CreateJoint(); the kit refused the joint (a static body, or a pivot that is not finite)");
    return false;
  }
  const float pin[3] = {0, 1, 0};
  platform::PhysJointBallSetConeLimits(joint, pin, JOINT_MAX_CONE, JOINT_MAX_TWIST);
  return true;
}

bool PRigidBody::DestroyJoint() {
  if (joint) platform::PhysJointDestroy(joint);
  joint = nullptr;
  return true;
}

// --- Mass -----------------------------------------------------------------------------

void PRigidBody::SetMass(float m, float ixx, float iyy, float izz) {
  body->SetMassMatrix(m, ixx, iyy, izz);
  inertia.Set(ixx, iyy, izz);
  SetMassValue(m);
}

// Changes only the cached mass and its inverse; the kit body keeps its mass matrix. A mass of 0
// gets inverse 0 instead of a division by zero.
void PRigidBody::SetMassValue(float m) {
  mass = m;
  inverseMass = m != 0 ? 1.0f / m : 0.0f;
}

// Fills the cached tensor only, with nothing off the diagonal. The kit body is not told; SetMass
// does that.
void PRigidBody::SetInertiaTensor(float ixx, float iyy, float izz) {
  for (int i = 0; i < 9; i++) inertiaTensor.m[i] = 0;
  inertiaTensor.At(0, 0) = ixx;
  inertiaTensor.At(1, 1) = iyy;
  inertiaTensor.At(2, 2) = izz;
}

void PRigidBody::SetCenterOfMass(const DVector3& com) {
  centerOfMass = com;
  body->SetCenterOfMass(com);
}

// --- Placement --------------------------------------------------------------------------

void PRigidBody::SetPosition(const DVector3& p) {
  DMatrix4 m;
  // The current matrix is read first, so replacing the translation keeps the rotation.
  body->GetMatrix(&m);
  m.m[12] = p.x;
  m.m[13] = p.y;
  m.m[14] = p.z;
  body->SetMatrix(m);
  position = p;
}

void PRigidBody::SetRotation(const DQuaternion& q) {
  DMatrix4 m, r;
  body->GetMatrix(&m);
  r.FromQuaternion(q);
  // The translation is carried over from the current matrix, because the one built from the
  // quaternion would move the body.
  r.m[12] = m.m[12];
  r.m[13] = m.m[13];
  r.m[14] = m.m[14];
  body->SetMatrix(r);
  // rotationMatrix still holds the old rotation here; UpdateRotationMatrix or the next Sync
  // refreshes it.
  rotation = q;
}

void PRigidBody::UpdateRotationMatrix() {
  // This is the squared length. A zero or non-finite quaternion cannot be normalised, so the
  // matrix falls back to identity.
  const float n = rotation.Dot(rotation);
  if (n > 0 && std::isfinite(n))
    rotationMatrix.FromQuaternionNorm(rotation, n);
  else
    rotationMatrix.SetIdentity();
}

// Sets the kit body only; the cached velocities follow at the next Sync.
void PRigidBody::SetVelocity(const DVector3& v) {
  body->SetVelocity(v);
}

void PRigidBody::SetOmega(const DVector3& w) {
  body->SetOmega(w);
}

// --- Forces -------------------------------------------------------------------------------

void PRigidBody::AddWorldForce(const DVector3& f) {
  force += f;
}

void PRigidBody::AddBodyForce(const DVector3& f) {
  force += Mul(rotationMatrix, f);
}

void PRigidBody::AddWorldForceAtBodyPos(const DVector3& f, const DVector3& p) {
  force += f;
  // The arm runs from the centre of mass and is turned to world space before the cross product.
  // Unrotated, an arm of (1, 0, 0) with force (0, 1, 0) gives torque (0, 0, 1).
  torque += Cross(Mul(rotationMatrix, p - centerOfMass), f);
}

void PRigidBody::AddBodyForceAtBodyPos(const DVector3& f, const DVector3& p) {
  // Turned to world space once, since both sums are kept there.
  const DVector3 fw = Mul(rotationMatrix, f);
  force += fw;
  torque += Cross(Mul(rotationMatrix, p - centerOfMass), fw);
}

void PRigidBody::AddBodyTorque(const DVector3& t) {
  torque += Mul(rotationMatrix, t);
}

void PRigidBody::ResetForces() {
  force.SetAll(0);
  torque.SetAll(0);
}

// The sums are not cleared here, so the same force acts each time the callback runs until
// ResetForces is called.
void PRigidBody::ForceCallback(PNewtonBody* b, float) {
  const PRigidBody* self = static_cast<const PRigidBody*>(b->GetUserData());
  b->AddForce(self->force);
  b->AddTorque(self->torque);
}

// --- Queries ------------------------------------------------------------------------------

void PRigidBody::BodyToWorldPos(const DVector3& p, DVector3* out) const {
  *out = Mul(rotationMatrix, p) + position;
}

// The result is complete before it is stored, so d and out may be the same vector.
void PRigidBody::BodyToWorldDir(const DVector3& d, DVector3* out) const {
  *out = Mul(rotationMatrix, d);
}

void PRigidBody::WorldToBodyDir(const DVector3& d, DVector3* out) const {
  *out = MulTransposed(rotationMatrix, d);
}

void PRigidBody::CalcBodyVelForBodyPos(const DVector3& p, DVector3* out) const {
  *out = Cross(angularVelocity, p) + bodyLinearVelocity;
}

// --- Synchronisation ----------------------------------------------------------------------

void PRigidBody::ResetRepairReport() {
  g_nanReported = false;
}

void PRigidBody::Sync(float dt) {
  DMatrix4 m;
  body->GetMatrix(&m);
  DVector3 v, w;
  body->GetVelocity(&v);
  body->GetOmega(&w);
  // The cached position is tested as well, since SetPosition stores it unchecked.
  bool finite = Finite(position) && Finite(v) && Finite(w);
  for (float f : m.m) finite = finite && std::isfinite(f);
  if (!finite) {
    // Position, rotation and velocities are mended together: a body left
    // with its old speed or a bad rotation would go bad again at once.
    if (!g_nanReported) {
      qerr("PRigidBody:Sync NaN in position - repairing (this error only reported once)");
      g_nanReported = true;
    }
    const DMatrix4 identity;
    body->SetMatrix(identity);
    body->SetVelocity(DVector3());
    body->SetOmega(DVector3());
    body->SetFreezeState(false);
    position.SetAll(0);
    rotation.SetIdentity();
    rotationMatrix.SetIdentity();
    linearVelocity.SetAll(0);
    bodyLinearVelocity.SetAll(0);
    angularVelocity.SetAll(0);
    angularAcceleration.SetAll(0);
    // Leaves before the copying below, which would bring the bad values in m, v and w back into
    // the members just reset.
    return;
  }
  position.Set(m.m[12], m.m[13], m.m[14]);
  rotationMatrix.FromMatrix4(m);
  rotation.FromMatrix3(rotationMatrix);
  linearVelocity = v;
  bodyLinearVelocity = MulTransposed(rotationMatrix, v);
  // Small spins scale the acceleration down, so noise of a resting body
  // does not read as angular acceleration.
  const float s = w.SquaredLength();
  // The factor meets 1 at s = 0.1, so there is no jump. A spin of 0.2 gives s = 0.04 and scales
  // the acceleration by 0.4.
  const float k = s < 0.1f ? 10 * s : 1;
  if (dt > 0 && std::isfinite(dt))
    angularAcceleration = (w - angularVelocity) * (k / dt);
  else
    angularAcceleration.SetAll(0);
  // Stored last, because the difference above needs the spin of the previous Sync.
  angularVelocity = w;
}
