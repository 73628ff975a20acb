/*
 * Wraps one kit body so that owners deal in vectors and matrices while the kit gets plain float
 * arrays. The kit body's user data points back to its wrapper; through that link a kit callback
 * becomes a call on the owner's function, which can then add force and torque on the same wrapper.
 * Destroy may end the kit body before the wrapper goes: from then on the setters reach no kit
 * body, and the matrix reads as identity and both velocities as zero.
 */
#include <dynel/pnewtonbody.h>

#include <dynel/pnewtongeom.h>
#include <dynel/pnewtonworld.h>
#include <marl/dmatrix4.h>
#include <marl/dvector3.h>
#include <platform/physics.h>

PNewtonBody::PNewtonBody(PNewtonWorld* world_, PNewtonGeom* geom) : world(world_) {
  platform::PhysShape* shape = geom ? geom->GetCollision() : nullptr;
  // A null geom, or one without a shape, gives the body a null shape. That shape is made here and
  // so released here once the body exists; a shape taken from the geom stays the geom's to
  // release.
  platform::PhysShape* none = shape ? nullptr : platform::PhysShapeNull();
  body = platform::PhysBodyCreate(world->GetKitWorld(), shape ? shape : none);
  platform::PhysShapeRelease(none);
  // FromKit casts this pointer back, so the wrapper must stay at one address for as long as the
  // kit body lives.
  platform::PhysBodySetUserData(body, this);
  platform::PhysBodySetFrozen(body, false);
}

PNewtonBody::~PNewtonBody() {
  Destroy();
}

void PNewtonBody::Destroy() {
  if (!body) return;
  platform::PhysBodyDestroy(body);
  // Lets the destructor call Destroy again after an explicit one without destroying the kit body
  // twice.
  body = nullptr;
}

PNewtonBody* PNewtonBody::FromKit(const platform::PhysBody* b) {
  return static_cast<PNewtonBody*>(platform::PhysBodyGetUserData(b));
}

void PNewtonBody::SetCollision(PNewtonGeom* geom) {
  if (body && geom && geom->GetCollision()) platform::PhysBodySetShape(body, geom->GetCollision());
}

void PNewtonBody::SetMatrix(const DMatrix4& m) {
  if (body) platform::PhysBodySetMatrix(body, m.GetM());
}

void PNewtonBody::GetMatrix(DMatrix4* m) const {
  if (body)
    platform::PhysBodyGetMatrix(body, m->GetM());
  else
    m->SetIdentity();
}

void PNewtonBody::SetVelocity(const DVector3& v) {
  const float f[3] = {v.x, v.y, v.z};
  if (body) platform::PhysBodySetVelocity(body, f);
}

void PNewtonBody::GetVelocity(DVector3* v) const {
  float f[3] = {0, 0, 0};
  if (body) platform::PhysBodyGetVelocity(body, f);
  v->Set(f[0], f[1], f[2]);
}

void PNewtonBody::SetOmega(const DVector3& w) {
  const float f[3] = {w.x, w.y, w.z};
  if (body) platform::PhysBodySetOmega(body, f);
}

void PNewtonBody::GetOmega(DVector3* w) const {
  float f[3] = {0, 0, 0};
  if (body) platform::PhysBodyGetOmega(body, f);
  w->Set(f[0], f[1], f[2]);
}

void PNewtonBody::SetMassMatrix(float mass, float ixx, float iyy, float izz) {
  if (body) platform::PhysBodySetMassMatrix(body, mass, ixx, iyy, izz);
}

void PNewtonBody::SetCenterOfMass(const DVector3& com) {
  const float f[3] = {com.x, com.y, com.z};
  if (body) platform::PhysBodySetCenterOfMass(body, f);
}

void PNewtonBody::SetLinearDamping(float d) {
  if (body) platform::PhysBodySetLinearDamping(body, d);
}

void PNewtonBody::SetAngularDamping(const DVector3& d) {
  const float f[3] = {d.x, d.y, d.z};
  if (body) platform::PhysBodySetAngularDamping(body, f);
}

void PNewtonBody::SetAutoSleep(bool autoSleep) {
  if (body) platform::PhysBodySetAutoSleep(body, autoSleep);
}

void PNewtonBody::SetFreezeState(bool frozen) {
  if (body) platform::PhysBodySetFrozen(body, frozen);
}

bool PNewtonBody::IsFrozen() const {
  return platform::PhysBodyIsFrozen(body);
}

bool PNewtonBody::IsSleeping() const {
  return platform::PhysBodyIsSleeping(body);
}

void PNewtonBody::SetMaterialGroup(int group) {
  if (body) platform::PhysBodySetMaterialGroup(body, group);
}

int PNewtonBody::GetMaterialGroup() const {
  return platform::PhysBodyGetMaterialGroup(body);
}

void PNewtonBody::SetForceCallback(ForceCallback callback) {
  forceCallback = callback;
  // The kit calls a plain function, which a member function cannot be, so the static Trampoline
  // stands in and finds the wrapper. A null callback is cleared in the kit as well.
  if (body) platform::PhysBodySetForceCallback(body, callback ? Trampoline : nullptr);
}

void PNewtonBody::Trampoline(platform::PhysBody* b, float dt) {
  PNewtonBody* self = FromKit(b);
  if (self && self->forceCallback) self->forceCallback(self, dt);
}

void PNewtonBody::AddForce(const DVector3& force) {
  const float f[3] = {force.x, force.y, force.z};
  platform::PhysBodyAddForce(body, f);
}

void PNewtonBody::AddTorque(const DVector3& torque) {
  const float f[3] = {torque.x, torque.y, torque.z};
  platform::PhysBodyAddTorque(body, f);
}
