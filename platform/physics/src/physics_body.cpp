// Bodies and ball joints.
#include <algorithm>

#include "physics_internal.h"

namespace platform {

namespace internal {

namespace {

// Trees go to Bullet directly, without a compound around them, so RebuildCollision does not apply
// their offset.
bool IsConcave(const PhysShape* s) {
  return s && s->kind == PHYS_SHAPE_TREE;
}

// Bullet places a body at its centre of mass: its transform is the body
// matrix moved by the centre of mass.
btTransform ComShift(const PhysBody* b) {
  return btTransform(btMatrix3x3::getIdentity(), btVector3(b->com[0], b->com[1], b->com[2]));
}

// From the body matrix to Bullet's transform: the centre of mass, or the
// shape's offset of a static body placed with it (see RebuildCollision).
btTransform Placement(const PhysBody* b) {
  // PlaceBody multiplies by this and BodyTransform by its inverse, so the two undo each other
  // while com, placement and offsetPlaced stay the same. Code that changes one of these must read
  // the body matrix first and place the body again afterwards.
  return b->offsetPlaced ? b->placement : ComShift(b);
}

// Example without rotation: with com (0, 1, 0) and Bullet's transform at (5, 1, 0), the body
// origin is (5, 0, 0).
btTransform BodyTransform(const PhysBody* b) {
  // Most bodies are placed as they are: no product to form.
  if (!b->offsetPlaced && b->com[0] == 0 && b->com[1] == 0 && b->com[2] == 0)
    return b->rb->getWorldTransform();
  return b->rb->getWorldTransform() * Placement(b).inverse();
}

void PlaceBody(PhysBody* b, const btTransform& body) {
  const btTransform t = body * Placement(b);
  // The interpolation transform moves along, so that Bullet keeps no old pose to interpolate from.
  b->rb->setWorldTransform(t);
  b->rb->setInterpolationWorldTransform(t);
}

// Frozen takes precedence over autoSleep. The state is forced because Bullet's plain setter does
// not leave DISABLE_SIMULATION or DISABLE_DEACTIVATION once one of them is set.
void ApplyActivation(PhysBody* b) {
  btRigidBody* rb = b->rb.get();
  if (b->frozen) {
    rb->forceActivationState(DISABLE_SIMULATION);
    return;
  }
  rb->forceActivationState(b->autoSleep ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  rb->setDeactivationTime(0);
}

// A null body is accepted because a joint to the world has no parent.
void RemoveJointFrom(PhysBody* b, PhysJoint* j) {
  if (!b) return;
  b->joints.erase(std::remove(b->joints.begin(), b->joints.end(), j), b->joints.end());
}

}  // namespace

// Removal drops the pairs Bullet has cached for the body; adding files it anew as static or moving
// according to its present mass. Callers use this after a change that would leave those pairs or
// that filing stale.
void Readd(PhysBody* b) {
  if (!b->rb || !b->world) return;
  btDiscreteDynamicsWorld* w = b->world->world.get();
  w->removeRigidBody(b->rb.get());
  w->addRigidBody(b->rb.get());
}

void RebuildCollision(PhysBody* b) {
  if (!b->rb) return;
  // Read before offsetPlaced and placement change below, since the result depends on both.
  // PlaceBody then puts the same matrix back under the new placement, so the body does not move.
  const btTransform body = BodyTransform(b);
  PhysShape* s = b->shape;
  const bool shifted = b->com[0] != 0 || b->com[1] != 0 || b->com[2] != 0;
  btCollisionShape* use = s->prim.get();
  // A static body has no centre of mass to keep at Bullet's origin: its
  // offset shape is placed by the body's transform instead of a compound,
  // which would cost every pair it is in a child walk each step.
  b->offsetPlaced = !IsConcave(s) && s->hasOffset && !shifted && b->rb->isStaticObject();
  b->placement = b->offsetPlaced ? s->offset : btTransform::getIdentity();
  if (b->offsetPlaced) {
    b->compound.reset();
  } else if (!IsConcave(s) && (s->hasOffset || shifted)) {
    // Bullet's origin is the centre of mass, so the child is shifted back by it: with com (0, 1,
    // 0) and offset (0, 3, 0) the child sits at (0, 2, 0), which is 3 above the body origin. A
    // single child gains nothing from a bounding-volume tree, hence the false.
    auto compound = std::make_unique<btCompoundShape>(false, 1);
    compound->addChildShape(ComShift(b).inverse() * s->offset, s->prim.get());
    use = compound.get();
    b->compound = std::move(compound);
  } else {
    b->compound.reset();
  }
  b->rb->setCollisionShape(use);
  PlaceBody(b, body);
  Readd(b);
}

btVector3 BodyOrigin(const PhysBody* b) {
  return BodyTransform(b).getOrigin();
}

// Takes the constraint out of the world before freeing it, because the world holds a plain pointer
// to it. The joint itself stays allocated with no constraint and no bodies, a state in which a
// second call changes nothing and PhysJointBallSetConeLimits returns early.
void DisableJoint(PhysJoint* j) {
  if (j->constraint && j->world && j->world->world) j->world->world->removeConstraint(j->constraint.get());
  j->constraint.reset();
  RemoveJointFrom(j->child, j);
  RemoveJointFrom(j->parent, j);
  j->child = j->parent = nullptr;
}

}  // namespace internal

using internal::Finite3;

PhysBody* PhysBodyCreate(PhysWorld* w, PhysShape* shape) {
  if (!w || !shape) return nullptr;
  PhysBody* b = new PhysBody;
  b->world = w;
  b->serial = w->nextSerial++;
  b->shape = shape;
  shape->refs++;
  // A mass of 0 makes the body static from the start.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape->prim.get(), btVector3(0, 0, 0));
  b->rb = std::make_unique<btRigidBody>(info);
  b->rb->setUserPointer(b);
  b->rb->setSleepingThresholds(0.05f, 0.05f);
  b->index = int(w->bodies.size());
  w->bodies.push_back(b);
  w->world->addRigidBody(b->rb.get());
  // The constructor was given the bare shape; this brings in the shape's offset.
  internal::RebuildCollision(b);
  internal::ApplyActivation(b);
  return b;
}

void PhysBodyDestroy(PhysBody* b) {
  if (!b) return;
  // Copied because DisableJoint erases each joint from the body's own list during the loop.
  const std::vector<PhysJoint*> joints = b->joints;
  for (PhysJoint* j : joints) internal::DisableJoint(j);
  if (PhysWorld* w = b->world) {
    if (b->rb) w->world->removeRigidBody(b->rb.get());
    // The last body fills the gap, which avoids shifting the rest: destroying A in [A, B, C]
    // leaves [C, B] with C's index at 0. If the body is itself the last, it is assigned to its own
    // place and popped.
    PhysBody* last = w->bodies.back();
    w->bodies[size_t(b->index)] = last;
    last->index = b->index;
    w->bodies.pop_back();
  }
  // The Bullet body points at the compound or the shape, so it goes before either is let go.
  b->rb.reset();
  b->compound.reset();
  PhysShapeRelease(b->shape);
  delete b;
}

void PhysBodySetShape(PhysBody* b, PhysShape* shape) {
  if (!b || !shape || shape == b->shape) return;
  // The new reference is taken first and the old one dropped last, because Bullet's body uses the
  // old shape until RebuildCollision has replaced it.
  shape->refs++;
  PhysShape* old = b->shape;
  b->shape = shape;
  // A tree can only be static, so a moving body loses its mass before the collision is rebuilt.
  if (b->rb && shape->kind == PHYS_SHAPE_TREE && !b->rb->isStaticObject())
    PhysBodySetMassMatrix(b, 0, 1, 1, 1);
  internal::RebuildCollision(b);
  PhysShapeRelease(old);
}

PhysShape* PhysBodyGetShape(const PhysBody* b) {
  return b ? b->shape : nullptr;
}

bool PhysBodySetMatrix(PhysBody* b, const float m[16]) {
  if (!b || !b->rb) return false;
  for (int i = 0; i < 16; i++)
    if (!std::isfinite(m[i])) return false;
  internal::PlaceBody(b, internal::ToTransform(m));
  // Wakes a sleeping body, which would otherwise rest at its new place. A body without automatic
  // sleeping keeps DISABLE_DEACTIVATION, since activate does not override that state.
  if (!b->frozen && !b->rb->isStaticObject()) b->rb->activate(true);
  return true;
}

void PhysBodyGetMatrix(const PhysBody* b, float m[16]) {
  if (!b || !b->rb) {
    internal::FromTransform(btTransform::getIdentity(), m);
    return;
  }
  internal::FromTransform(internal::BodyTransform(b), m);
}

int PhysBodyForEachPolygon(const PhysBody* b, PhysPolygonFn fn, void* context) {
  if (!b || !b->rb || !b->shape || !fn) return 0;
  // A tree collides without its offset (see RebuildCollision).
  const btTransform t = b->shape->kind == PHYS_SHAPE_TREE ? internal::BodyTransform(b)
                                                          : internal::BodyTransform(b) * b->shape->offset;
  return internal::ShapePolygons(b->shape, t, fn, context);
}

bool PhysBodySetVelocity(PhysBody* b, const float v[3]) {
  if (!b || !b->rb || !Finite3(v)) return false;
  // True, since the value was valid; there is just nothing to set.
  if (b->rb->isStaticObject()) return true;
  b->rb->setLinearVelocity(btVector3(v[0], v[1], v[2]));
  // A frozen body stores the velocity without waking, and unfreezing does not clear it, so the
  // body then sets off with it.
  if (!b->frozen) b->rb->activate(true);
  return true;
}

void PhysBodyGetVelocity(const PhysBody* b, float v[3]) {
  const btVector3 x = b && b->rb ? b->rb->getLinearVelocity() : btVector3(0, 0, 0);
  for (int i = 0; i < 3; i++) v[i] = float(x[i]);
}

bool PhysBodySetOmega(PhysBody* b, const float w[3]) {
  if (!b || !b->rb || !Finite3(w)) return false;
  if (b->rb->isStaticObject()) return true;
  b->rb->setAngularVelocity(btVector3(w[0], w[1], w[2]));
  if (!b->frozen) b->rb->activate(true);
  return true;
}

void PhysBodyGetOmega(const PhysBody* b, float w[3]) {
  const btVector3 x = b && b->rb ? b->rb->getAngularVelocity() : btVector3(0, 0, 0);
  for (int i = 0; i < 3; i++) w[i] = float(x[i]);
}

bool PhysBodySetMassMatrix(PhysBody* b, float mass, float ixx, float iyy, float izz) {
  if (!b || !b->rb) return false;
  if (!std::isfinite(mass) || !std::isfinite(ixx) || !std::isfinite(iyy) || !std::isfinite(izz)) return false;
  btRigidBody* rb = b->rb.get();
  const bool wantStatic = mass <= 0;
  // Refused before any field is written, so a tree keeps its earlier values.
  if (!wantStatic && b->shape->kind == PHYS_SHAPE_TREE) return false;
  b->mass = wantStatic ? 0 : mass;
  b->inertia[0] = ixx;
  b->inertia[1] = iyy;
  b->inertia[2] = izz;
  // Read before setMassProps, which changes the answer.
  const bool wasStatic = rb->isStaticObject();
  if (wantStatic) {
    rb->setMassProps(0, btVector3(0, 0, 0));
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    // A moment of 0 would lock that axis in Bullet; keep it tiny instead.
    auto moment = [](float i) { return i > 1e-9f ? i : 1e-9f; };
    rb->setMassProps(mass, btVector3(moment(ixx), moment(iyy), moment(izz)));
  }
  // setMassProps stores the moments in the body's own axes; this derives the world-frame tensor
  // from them and the present orientation.
  rb->updateInertiaTensor();
  // Going from 5 kg to 8 kg needs no more than the new values. Crossing between static and moving
  // does, since Bullet files the two kinds differently.
  if (wasStatic != wantStatic) {
    // A static body's offset shape is placed differently (RebuildCollision).
    if (b->shape->hasOffset && b->shape->kind != PHYS_SHAPE_TREE)
      internal::RebuildCollision(b);
    else
      internal::Readd(b);
    // Bullet marks a static body as sleeping when it is added, so one that has just gained mass
    // needs its activation state set afresh.
    if (!wantStatic) internal::ApplyActivation(b);
  }
  return true;
}

void PhysBodyGetMassMatrix(const PhysBody* b, float* mass, float* ixx, float* iyy, float* izz) {
  *mass = b ? b->mass : 0;
  *ixx = b ? b->inertia[0] : 0;
  *iyy = b ? b->inertia[1] : 0;
  *izz = b ? b->inertia[2] : 0;
}

bool PhysBodySetCenterOfMass(PhysBody* b, const float com[3]) {
  if (!b || !b->rb || !Finite3(com)) return false;
  if (b->shape->kind == PHYS_SHAPE_TREE) return true;  // static: no centre of mass to speak of
  // Taken under the old centre of mass and placed under the new one, so the body matrix stays put.
  // PlaceBody must precede RebuildCollision, which reads the matrix back: with the body at x = 0
  // and com going from 0 to (1, 0, 0), it would otherwise read x = -1.
  const btTransform body = internal::BodyTransform(b);
  for (int i = 0; i < 3; i++) b->com[i] = com[i];
  internal::PlaceBody(b, body);
  internal::RebuildCollision(b);
  return true;
}

void PhysBodyGetCenterOfMass(const PhysBody* b, float com[3]) {
  for (int i = 0; i < 3; i++) com[i] = b ? b->com[i] : 0;
}

void PhysBodySetLinearDamping(PhysBody* b, float d) {
  if (!b || !b->rb || !std::isfinite(d)) return;
  b->linearDamping = std::clamp(d, 0.0f, 1.0f);
  b->rb->setDamping(b->linearDamping, b->angularDamping);
}

void PhysBodySetAngularDamping(PhysBody* b, const float d[3]) {
  if (!b || !b->rb || !Finite3(d)) return;
  // Bullet has one angular damping for all axes: (0.1, 0.4, 0.2) gives 0.4, and a largest value of
  // 1.5 is clamped to 1.
  b->angularDamping = std::clamp(std::max({d[0], d[1], d[2]}), 0.0f, 1.0f);
  b->rb->setDamping(b->linearDamping, b->angularDamping);
}

void PhysBodySetAutoSleep(PhysBody* b, bool autoSleep) {
  if (!b || !b->rb) return;
  b->autoSleep = autoSleep;
  internal::ApplyActivation(b);
}

bool PhysBodyGetAutoSleep(const PhysBody* b) {
  return b && b->autoSleep;
}

bool PhysBodyIsSleeping(const PhysBody* b) {
  return b && b->rb && b->rb->getActivationState() == ISLAND_SLEEPING;
}

void PhysBodySetFrozen(PhysBody* b, bool frozen) {
  if (!b || !b->rb) return;
  b->frozen = frozen;
  if (frozen) {
    b->rb->setLinearVelocity(btVector3(0, 0, 0));
    b->rb->setAngularVelocity(btVector3(0, 0, 0));
  }
  // Must come before activate, which cannot lift DISABLE_SIMULATION by itself.
  internal::ApplyActivation(b);
  if (!frozen) b->rb->activate(true);
}

bool PhysBodyIsFrozen(const PhysBody* b) {
  return b && b->frozen;
}

bool PhysBodyIsStatic(const PhysBody* b) {
  return !b || !b->rb || b->rb->isStaticObject();
}

void PhysBodySetUserData(PhysBody* b, void* user) {
  if (b) b->user = user;
}

void* PhysBodyGetUserData(const PhysBody* b) {
  return b ? b->user : nullptr;
}

void PhysBodySetMaterialGroup(PhysBody* b, int group) {
  if (!b || !b->world || group < 0 || group >= b->world->groups || group == b->group) return;
  b->group = group;
  // Drops the pairs formed while the body was in its old group, so that they are judged again
  // under the new one.
  internal::Readd(b);
}

int PhysBodyGetMaterialGroup(const PhysBody* b) {
  return b ? b->group : 0;
}

PhysWorld* PhysBodyGetWorld(const PhysBody* b) {
  return b ? b->world : nullptr;
}

void PhysBodySetForceCallback(PhysBody* b, PhysForceCallback callback) {
  if (b) b->forceCallback = callback;
}

void PhysBodyAddForce(PhysBody* b, const float f[3]) {
  if (!b || !b->inCallback || !Finite3(f)) return;
  const btVector3 v(f[0], f[1], f[2]);
  b->rb->applyCentralForce(v);
}

void PhysBodyAddTorque(PhysBody* b, const float t[3]) {
  if (!b || !b->inCallback || !Finite3(t)) return;
  const btVector3 v(t[0], t[1], t[2]);
  b->rb->applyTorque(v);
}

// --- Ball joints --------------------------------------------------------------

namespace {

// Frames of a joint at a world pivot with its x axis along the pin.
void SetFrames(PhysJoint* j, const btVector3& pivot, const btVector3& pin) {
  // The cone-twist constraint twists about the x axis of its frames, so the pin becomes x, and a
  // zero pin falls back to world y. btPlaneSpace1 fills in two perpendicular axes. The three axes
  // are the columns of the matrix: a pin of (0, 0, 2) gives (0, 0, 1) as the first column.
  btVector3 x = pin.fuzzyZero() ? btVector3(0, 1, 0) : pin.normalized(), y, z;
  btPlaneSpace1(x, y, z);
  const btTransform frame(btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z()), pivot);
  // Both frames are relative to the centre-of-mass transforms, not the body matrices. Without a
  // parent the second frame is in world coordinates.
  const btTransform a = j->child->rb->getCenterOfMassTransform().inverse() * frame;
  const btTransform b = j->parent ? j->parent->rb->getCenterOfMassTransform().inverse() * frame : frame;
  j->constraint->setFrames(a, b);
}

}  // namespace

PhysJoint* PhysJointBallCreate(PhysWorld* w, const float pivot[3], PhysBody* child, PhysBody* parent) {
  if (!w || !child || !child->rb || child->world != w || child == parent || !Finite3(pivot)) return nullptr;
  if (child->rb->isStaticObject()) return nullptr;
  if (parent && (!parent->rb || parent->world != w)) return nullptr;
  PhysJoint* j = new PhysJoint;
  j->world = w;
  j->child = child;
  j->parent = parent;
  const btTransform at(btMatrix3x3::getIdentity(), btVector3(pivot[0], pivot[1], pivot[2]));
  const btTransform a = child->rb->getCenterOfMassTransform().inverse() * at;
  if (parent)
    j->constraint = std::make_unique<btConeTwistConstraint>(
        *child->rb, *parent->rb, a, parent->rb->getCenterOfMassTransform().inverse() * at);
  else
    j->constraint = std::make_unique<btConeTwistConstraint>(*child->rb, a);
  // Also supplies the world side of a joint without a parent, whose constructor took the child's
  // frame alone.
  SetFrames(j, at.getOrigin(), btVector3(0, 1, 0));
  // Limits this large leave swing and twist free until PhysJointBallSetConeLimits narrows them.
  j->constraint->setLimit(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  child->joints.push_back(j);
  if (parent) parent->joints.push_back(j);
  // The true turns off collision between the linked bodies. It has to precede the re-add below, so
  // that a pair found again is tested with the joint in place.
  w->world->addConstraint(j->constraint.get(), true);
  // The pair of bodies, if touching, stops colliding.
  internal::Readd(child);
  return j;
}

void PhysJointBallSetConeLimits(PhysJoint* j, const float pin[3], float maxCone, float maxTwist) {
  if (!j || !j->constraint || !Finite3(pin) || !std::isfinite(maxCone) || !std::isfinite(maxTwist)) return;
  // The pivot is where the child carries it now, not where it was at creation. Both frames are
  // rebuilt from it, so the present pose becomes the one from which swing and twist are measured.
  const btVector3 pivot = j->child->rb->getCenterOfMassTransform() * j->constraint->getAFrame().getOrigin();
  SetFrames(j, pivot, btVector3(pin[0], pin[1], pin[2]));
  // A limit of 0.5 holds for both swing axes; 0 or a negative value frees them.
  const btScalar cone = maxCone > 0 ? maxCone : BT_LARGE_FLOAT;
  const btScalar twist = maxTwist > 0 ? maxTwist : BT_LARGE_FLOAT;
  j->constraint->setLimit(cone, cone, twist);
}

void PhysJointDestroy(PhysJoint* j) {
  if (!j) return;
  // Saved because DisableJoint clears it. Re-adding the child lets it collide with its former
  // parent again; a joint already disabled has no child and is just freed.
  PhysBody* child = j->child;
  internal::DisableJoint(j);
  if (child) internal::Readd(child);
  delete j;
}

}  // namespace platform
