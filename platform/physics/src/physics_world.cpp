// The world, its step, material pairs and contact joints.
#include <algorithm>
#include <cstring>

#include "physics_internal.h"

namespace platform {

using internal::Pair;

namespace internal {

btTransform ToTransform(const float m[16]) {
  // Columns of the 16 floats are the body axes: Bullet's basis takes rows.
  btMatrix3x3 basis(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
  return btTransform(basis, btVector3(m[12], m[13], m[14]));
}

void FromTransform(const btTransform& t, float m[16]) {
  const btMatrix3x3& b = t.getBasis();
  for (int c = 0; c < 3; c++) {
    for (int r = 0; r < 3; r++) m[4 * c + r] = float(b[r][c]);
    m[4 * c + 3] = 0;
  }
  m[12] = float(t.getOrigin().x());
  m[13] = float(t.getOrigin().y());
  m[14] = float(t.getOrigin().z());
  m[15] = 1;
}

const Pair& GetPair(const PhysWorld* w, int a, int b) {
  return w->pairs[size_t(a) * size_t(w->groups) + size_t(b)];
}

namespace {

Pair* PairAt(PhysWorld* w, int a, int b) {
  if (!w || a < 0 || b < 0 || a >= w->groups || b >= w->groups) return nullptr;
  return &w->pairs[size_t(a) * size_t(w->groups) + size_t(b)];
}

// Sets one field on both (a, b) and (b, a).
template <class F>
void SetPair(PhysWorld* w, int a, int b, F set) {
  Pair* p = PairAt(w, a, b);
  if (!p) return;
  set(*p);
  set(*PairAt(w, b, a));
}

PhysBody* BodyOf(const btCollisionObject* o) {
  return static_cast<PhysBody*>(o->getUserPointer());
}

bool IsTree(const btCollisionObject* o) {
  const PhysBody* b = BodyOf(o);
  return b && b->shape && b->shape->kind == PHYS_SHAPE_TREE;
}

btVector3 PointVelocity(const btRigidBody* rb, const btVector3& p) {
  return rb->getVelocityInLocalPoint(p - rb->getCenterOfMassPosition());
}

btVector3 ContactPosition(const btManifoldPoint& cp) {
  return (cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f;
}

// The static friction while the surfaces at the contact (nearly) stick,
// the kinetic one while they slide.
float Friction(const btPersistentManifold* m, const btManifoldPoint& cp, float staticFriction,
               float kineticFriction) {
  // Both the same (the track's usual pair): no slip speed to work out.
  if (staticFriction == kineticFriction) return staticFriction;
  const btVector3 pos = ContactPosition(cp);
  btVector3 rel = PointVelocity(btRigidBody::upcast(m->getBody0()), pos) -
                  PointVelocity(btRigidBody::upcast(m->getBody1()), pos);
  rel -= cp.m_normalWorldOnB * rel.dot(cp.m_normalWorldOnB);
  return rel.length() < PHYS_STATIC_FRICTION_SPEED ? staticFriction : kineticFriction;
}

}  // namespace

bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
      !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
    return false;
  const PhysBody* ba = BodyOf(static_cast<const btCollisionObject*>(a->m_clientObject));
  const PhysBody* bb = BodyOf(static_cast<const btCollisionObject*>(b->m_clientObject));
  if (!ba || !bb) return true;
  // Bodies joined by a joint do not collide.
  for (const PhysJoint* j : ba->joints)
    if (j->constraint && (j->child == bb || j->parent == bb)) return false;
  return GetPair(owner, ba->group, bb->group).collidable;
}

void ApplyForceCallbacks(PhysWorld* w, float dt) {
  for (PhysBody* b : w->bodies) {
    btRigidBody* rb = b->rb.get();
    if (!rb || b->frozen || rb->isStaticObject() || !b->forceCallback || !rb->isActive()) continue;
    rb->clearForces();
    b->inCallback = true;
    b->forceCallback(b, dt);
    b->inCallback = false;
  }
}

void World::internalSingleStepSimulation(btScalar timeStep) {
  ApplyForceCallbacks(owner, float(timeStep));
  btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
}

void World::solveConstraints(btContactSolverInfo& solverInfo) {
  RunMaterials(owner);
  btDiscreteDynamicsWorld::solveConstraints(solverInfo);
}

void World::createPredictiveContacts(btScalar timeStep) {
  // Only a body with a swept-motion threshold gets predictive contacts, and
  // none of this layer's has one: Bullet would predict every body's motion
  // once more each step only to find that. What it does besides (the old
  // contacts released, every hit fraction back at 1) is done here.
  bool sweeps = false;
  for (int i = 0; i < m_nonStaticRigidBodies.size() && !sweeps; i++)
    sweeps = m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0;
  if (sweeps && getDispatchInfo().m_useContinuous) {
    btDiscreteDynamicsWorld::createPredictiveContacts(timeStep);
    return;
  }
  releasePredictiveContacts();
  for (int i = 0; i < m_nonStaticRigidBodies.size(); i++) m_nonStaticRigidBodies[i]->setHitFraction(1);
}

namespace {

size_t KnownSlotOf(const btPersistentManifold* m, size_t mask) {
  // Manifolds are heap blocks: the low bits carry nothing.
  return size_t((uint64_t(uintptr_t(m)) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask;
}

// The last step's records of manifold m: [*begin, *end) in known.
void FindKnown(const PhysWorld* w, const btPersistentManifold* m, size_t* begin, size_t* end) {
  *begin = *end = 0;
  const size_t n = w->knownIndex.size();
  if (n == 0) return;
  for (size_t i = KnownSlotOf(m, n - 1);; i = (i + 1) & (n - 1)) {
    const PhysWorld::KnownSlot& slot = w->knownIndex[i];
    if (!slot.manifold) return;
    if (slot.manifold == m) {
      *begin = slot.begin;
      *end = slot.end;
      return;
    }
  }
}

// Indexes the groups of known (no sorting: each step visits every manifold
// once, so its records were pushed together).
void IndexKnown(PhysWorld* w) {
  size_t n = 16;
  while (n < w->known.size() * 2) n *= 2;
  w->knownIndex.assign(n, PhysWorld::KnownSlot());
  for (size_t first = 0; first < w->known.size();) {
    size_t last = first + 1;
    const btPersistentManifold* m = w->known[first].manifold;
    while (last < w->known.size() && w->known[last].manifold == m) last++;
    size_t i = KnownSlotOf(m, n - 1);
    while (w->knownIndex[i].manifold && w->knownIndex[i].manifold != m) i = (i + 1) & (n - 1);
    w->knownIndex[i] = {m, uint32_t(first), uint32_t(last)};
    first = last;
  }
}

}  // namespace

void KeepIds(PhysWorld* w, const btPersistentManifold* m) {
  size_t begin, end;
  FindKnown(w, m, &begin, &end);
  for (size_t k = begin; k < end; k++) w->seen.push_back(w->known[k]);
}

// Ids of the manifold's points. A point Bullet added this step takes the
// id of the nearest point of the same manifold (and bodies) that went
// before, so the contacts of two bodies that slide on each
// other keep their ids although Bullet renews its points every few
// centimetres: a pair never holds more ids than its manifold has points.
void AssignIds(PhysWorld* w, const PhysWorld::Entry& e) {
  btPersistentManifold* m = e.manifold;
  size_t first, last;
  FindKnown(w, m, &first, &last);
  const auto lower = w->known.begin() + std::ptrdiff_t(first);
  const auto upper = w->known.begin() + std::ptrdiff_t(last);
  for (auto k = lower; k != upper; k++) {
    k->taken = k->lo != e.lo || k->hi != e.hi;  // the slot of a freed manifold
    for (int p = 0; p < m->getNumContacts() && !k->taken; p++)
      k->taken = uintptr_t(m->getContactPoint(p).m_userPersistentData) == k->id;
  }
  for (int p = 0; p < m->getNumContacts(); p++) {
    btManifoldPoint& cp = m->getContactPoint(p);
    const btVector3 pos = ContactPosition(cp);
    if (!cp.m_userPersistentData) {
      auto best = upper;
      btScalar bestDistance = BT_LARGE_FLOAT;
      for (auto k = lower; k != upper; k++)
        if (!k->taken && (k->position - pos).length2() < bestDistance) {
          best = k;
          bestDistance = (k->position - pos).length2();
        }
      uint64_t id;
      if (best != upper) {
        best->taken = true;
        id = best->id;
      } else {
        id = w->nextContactId++;
      }
      cp.m_userPersistentData = reinterpret_cast<void*>(uintptr_t(id));
    }
    w->seen.push_back({m, e.lo, e.hi, uint64_t(uintptr_t(cp.m_userPersistentData)), pos, false});
  }
  // Ids whose points went stay with the manifold for the next new points.
  for (auto k = lower; k != upper; k++)
    if (!k->taken) w->seen.push_back(*k);
}

// Before the solve: every contact takes its pair's values, gets an id that
// stays with it while it persists, and the pair's callback sees the
// contacts of each touching pair of bodies together.
void RunMaterials(PhysWorld* w) {
  btDispatcher* d = w->dispatcher.get();
  const int n = d->getNumManifolds();
  w->entries.clear();
  w->contactCount = 0;
  for (int i = 0; i < n; i++) {
    btPersistentManifold* m = d->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) {
      // Bodies apart for a moment (their boxes still overlap) keep the ids
      // of their contacts for when they touch again.
      KeepIds(w, m);
      continue;
    }
    PhysBody* a = BodyOf(m->getBody0());
    PhysBody* b = BodyOf(m->getBody1());
    if (!a || !b) continue;
    const bool swapped = b->serial < a->serial;
    PhysWorld::Entry e;
    e.body0 = swapped ? b : a;
    e.body1 = swapped ? a : b;
    e.lo = e.body0->serial;
    e.hi = e.body1->serial;
    e.manifold = m;
    e.swapped = swapped;
    e.order = uint32_t(w->entries.size());
    w->entries.push_back(e);
    w->contactCount += m->getNumContacts();
  }
  // By pair, manifolds of one pair in the dispatcher's order (a full key:
  // no stable sort and its buffer each step).
  std::sort(w->entries.begin(), w->entries.end(), [](const PhysWorld::Entry& x, const PhysWorld::Entry& y) {
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.hi != y.hi) return x.hi < y.hi;
    return x.order < y.order;
  });
  for (size_t first = 0; first < w->entries.size();) {
    size_t last = first + 1;
    while (last < w->entries.size() && w->entries[last].lo == w->entries[first].lo &&
           w->entries[last].hi == w->entries[first].hi)
      last++;
    const PhysWorld::Entry& head = w->entries[first];
    const Pair& pair = GetPair(w, head.body0->group, head.body1->group);
    const bool readsContacts = pair.callback && !pair.bodiesOnly;
    w->jointContacts.clear();
    for (size_t k = first; k < last; k++) {
      btPersistentManifold* m = w->entries[k].manifold;
      // Ids are read only through a pair's callback: a pair without one
      // that reads contacts skips them (its points get new ids once such a
      // callback comes).
      if (readsContacts) AssignIds(w, w->entries[k]);
      for (int p = 0; p < m->getNumContacts(); p++) {
        btManifoldPoint& cp = m->getContactPoint(p);
        cp.m_combinedRestitution = pair.elasticity;
        cp.m_combinedFriction = Friction(m, cp, pair.staticFriction, pair.kineticFriction);
        if (readsContacts) w->jointContacts.push_back({m, p, w->entries[k].swapped});
      }
    }
    if (pair.callback) {
      PhysContactJoint joint;
      joint.world = w;
      joint.body[0] = head.body0;
      joint.body[1] = head.body1;
      joint.contacts = w->jointContacts.data();
      joint.count = int(w->jointContacts.size());
      pair.callback(&joint, pair.user);
    }
    first = last;
  }
  w->known.swap(w->seen);
  w->seen.clear();
  IndexKnown(w);
}

}  // namespace internal

// --- World ------------------------------------------------------------------

PhysWorld* PhysWorldCreate() {
  PhysWorld* w = new PhysWorld;
  w->config = std::make_unique<btDefaultCollisionConfiguration>();
  w->dispatcher = std::make_unique<btCollisionDispatcher>(w->config.get());
  w->broadphase = std::make_unique<btDbvtBroadphase>();
  w->solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  w->world = std::make_unique<internal::World>(w, w->dispatcher.get(), w->broadphase.get(), w->solver.get(),
                                               w->config.get());
  w->world->setGravity(btVector3(0, 0, 0));
  // Penetration is mended by moving the bodies apart, never by giving them
  // speed: at 1 ms steps a velocity correction would throw a landing body
  // back up faster than it came.
  w->world->getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
  w->filter.owner = w;
  w->world->getPairCache()->setOverlapFilterCallback(&w->filter);
  w->pairs.assign(1, Pair());
  for (int i = 0; i < 3; i++) {
    w->boxMin[i] = -PHYS_DEFAULT_WORLD_HALF_SIZE;
    w->boxMax[i] = PHYS_DEFAULT_WORLD_HALF_SIZE;
  }
  return w;
}

void PhysWorldDestroy(PhysWorld* w) {
  if (!w) return;
  for (PhysBody* b : w->bodies)
    for (PhysJoint* j : b->joints) internal::DisableJoint(j);
  for (PhysBody* b : w->bodies) {
    if (b->rb) w->world->removeRigidBody(b->rb.get());
    b->rb.reset();
    b->compound.reset();
    b->world = nullptr;
    b->joints.clear();
  }
  w->bodies.clear();
  w->world.reset();
  w->solver.reset();
  w->broadphase.reset();
  w->dispatcher.reset();
  w->config.reset();
  delete w;
}

void PhysWorldUpdate(PhysWorld* w, float dt) {
  if (!w) return;
  if (!(dt >= PHYS_MIN_STEP)) dt = PHYS_MIN_STEP;  // also NaN
  if (dt > PHYS_MAX_STEP) dt = PHYS_MAX_STEP;
  w->lastStep = w->step;
  w->step = dt;
  // One step of exactly dt (Bullet's variable-step mode).
  w->world->stepSimulation(dt, 0);
  for (PhysBody* b : w->bodies) {
    btRigidBody* rb = b->rb.get();
    if (!rb || b->frozen || rb->isStaticObject()) continue;
    // Only the body's position is asked: no whole matrix to convert.
    const btVector3 p = internal::BodyOrigin(b);
    for (int i = 0; i < 3; i++)
      if (!(float(p[i]) >= w->boxMin[i] && float(p[i]) <= w->boxMax[i])) {
        PhysBodySetFrozen(b, true);
        break;
      }
  }
}

bool PhysWorldSetSize(PhysWorld* w, const float mn[3], const float mx[3]) {
  if (!w || !internal::Finite3(mn) || !internal::Finite3(mx)) return false;
  for (int i = 0; i < 3; i++) {
    w->boxMin[i] = std::min(mn[i], mx[i]);
    w->boxMax[i] = std::max(mn[i], mx[i]);
  }
  return true;
}

void PhysWorldGetSize(const PhysWorld* w, float mn[3], float mx[3]) {
  for (int i = 0; i < 3; i++) {
    mn[i] = w->boxMin[i];
    mx[i] = w->boxMax[i];
  }
}

PhysBody* PhysWorldFirstBody(const PhysWorld* w) {
  return w && !w->bodies.empty() ? w->bodies[0] : nullptr;
}

PhysBody* PhysWorldNextBody(const PhysWorld* w, const PhysBody* b) {
  if (!w || !b || b->world != w) return nullptr;
  const size_t next = size_t(b->index) + 1;
  return next < w->bodies.size() ? w->bodies[next] : nullptr;
}

int PhysWorldBodyCount(const PhysWorld* w) {
  return w ? int(w->bodies.size()) : 0;
}

int PhysWorldContactCount(const PhysWorld* w) {
  return w ? w->contactCount : 0;
}

// --- Materials ----------------------------------------------------------------

int PhysMaterialDefaultGroup(const PhysWorld*) {
  return 0;
}

int PhysMaterialCreateGroup(PhysWorld* w) {
  const int n = w->groups, m = n + 1;
  std::vector<Pair> grown(size_t(m) * size_t(m));
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++)
      grown[size_t(a) * size_t(m) + size_t(b)] = w->pairs[size_t(a) * size_t(n) + size_t(b)];
  w->pairs.swap(grown);
  w->groups = m;
  return n;
}

int PhysMaterialGroupCount(const PhysWorld* w) {
  return w ? w->groups : 0;
}

void PhysMaterialSetSoftness(PhysWorld* w, int a, int b, float v) {
  if (!std::isfinite(v)) return;
  v = std::clamp(v, 0.0f, 1.0f);
  internal::SetPair(w, a, b, [v](Pair& p) { p.softness = v; });
}

void PhysMaterialSetElasticity(PhysWorld* w, int a, int b, float v) {
  if (!std::isfinite(v)) return;
  v = std::clamp(v, 0.0f, PHYS_MAX_ELASTICITY);
  internal::SetPair(w, a, b, [v](Pair& p) { p.elasticity = v; });
}

void PhysMaterialSetCollidable(PhysWorld* w, int a, int b, bool v) {
  Pair* p = internal::PairAt(w, a, b);
  if (!p || p->collidable == v) return;
  internal::SetPair(w, a, b, [v](Pair& q) { q.collidable = v; });
  // Pairs the broadphase already holds are filtered anew.
  for (PhysBody* body : w->bodies)
    if (body->group == a || body->group == b) internal::Readd(body);
}

void PhysMaterialSetFriction(PhysWorld* w, int a, int b, float s, float k) {
  if (!std::isfinite(s) || !std::isfinite(k)) return;
  s = std::clamp(s, 0.0f, PHYS_MAX_FRICTION);
  k = std::clamp(k, 0.0f, PHYS_MAX_FRICTION);
  internal::SetPair(w, a, b, [s, k](Pair& p) {
    p.staticFriction = s;
    p.kineticFriction = k;
  });
}

void PhysMaterialSetCallback(PhysWorld* w, int a, int b, void* user, PhysContactCallback cb) {
  internal::SetPair(w, a, b, [user, cb](Pair& p) {
    p.user = user;
    p.callback = cb;
    p.bodiesOnly = false;
  });
}

void PhysMaterialSetTouchCallback(PhysWorld* w, int a, int b, void* user, PhysContactCallback cb) {
  internal::SetPair(w, a, b, [user, cb](Pair& p) {
    p.user = user;
    p.callback = cb;
    p.bodiesOnly = true;
  });
}

bool PhysMaterialGet(const PhysWorld* w, int a, int b, PhysMaterialValues* out) {
  if (!w || a < 0 || b < 0 || a >= w->groups || b >= w->groups) return false;
  const Pair& p = internal::GetPair(w, a, b);
  *out = PhysMaterialValues{p.softness, p.elasticity, p.staticFriction, p.kineticFriction, p.collidable,
                            p.callback, p.user};
  return true;
}

// --- Contacts -------------------------------------------------------------------

PhysBody* PhysContactBody(const PhysContactJoint* j, int which) {
  return j && (which == 0 || which == 1) ? j->body[which] : nullptr;
}

int PhysContactCount(const PhysContactJoint* j) {
  return j ? j->count : 0;
}

bool PhysContactGet(const PhysContactJoint* j, int i, PhysContactInfo* out) {
  std::memset(out, 0, sizeof(*out));
  if (!j || i < 0 || i >= j->count) return false;
  const internal::JointContact& c = j->contacts[i];
  const btManifoldPoint& cp = c.manifold->getContactPoint(c.point);
  // Bullet's normal points from its body 1 to its body 0.
  const btVector3 n = c.swapped ? -cp.m_normalWorldOnB : cp.m_normalWorldOnB;
  const btVector3 pos = internal::ContactPosition(cp);
  const btVector3 rel =
      internal::PointVelocity(j->body[0]->rb.get(), pos) - internal::PointVelocity(j->body[1]->rb.get(), pos);
  btVector3 impulse = cp.m_normalWorldOnB * cp.m_appliedImpulse +
                      cp.m_lateralFrictionDir1 * cp.m_appliedImpulseLateral1 +
                      cp.m_lateralFrictionDir2 * cp.m_appliedImpulseLateral2;
  if (c.swapped) impulse = -impulse;
  const btVector3 force = impulse / j->world->lastStep;
  out->id = uint64_t(reinterpret_cast<uintptr_t>(cp.m_userPersistentData));
  out->normalSpeed = float(-n.dot(rel));
  for (int k = 0; k < 3; k++) {
    out->force[k] = float(force[k]);
    out->position[k] = float(pos[k]);
    out->normal[k] = float(n[k]);
  }
  const btCollisionObject* o0 = c.manifold->getBody0();
  const btCollisionObject* o1 = c.manifold->getBody1();
  int part = -1, tri = -1;
  const PhysShape* tree = nullptr;
  if (internal::IsTree(o0)) {
    part = cp.m_partId0;
    tri = cp.m_index0;
    tree = internal::BodyOf(o0)->shape;
  } else if (internal::IsTree(o1)) {
    part = cp.m_partId1;
    tri = cp.m_index1;
    tree = internal::BodyOf(o1)->shape;
  }
  if (tree && part >= 0 && tri >= 0)
    out->faceAttribute = PhysShapeTreeAttribute(tree, part * internal::kTreePartTriangles + tri);
  return true;
}

void PhysContactSetElasticity(PhysContactJoint* j, int i, float e) {
  if (!j || i < 0 || i >= j->count || !std::isfinite(e)) return;
  const internal::JointContact& c = j->contacts[i];
  c.manifold->getContactPoint(c.point).m_combinedRestitution = std::clamp(e, 0.0f, PHYS_MAX_ELASTICITY);
}

void PhysContactSetFriction(PhysContactJoint* j, int i, float s, float k) {
  if (!j || i < 0 || i >= j->count || !std::isfinite(s) || !std::isfinite(k)) return;
  const internal::JointContact& c = j->contacts[i];
  btManifoldPoint& cp = c.manifold->getContactPoint(c.point);
  cp.m_combinedFriction = internal::Friction(c.manifold, cp, std::clamp(s, 0.0f, PHYS_MAX_FRICTION),
                                             std::clamp(k, 0.0f, PHYS_MAX_FRICTION));
}

}  // namespace platform
