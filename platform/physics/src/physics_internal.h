// What the physics layer's files share: the records behind the opaque
// handles of <platform/physics.h>.
#pragma once

#include <platform/physics.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace platform {
namespace internal {

inline bool Finite3(const float* v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The graphics library's 16-float matrix to and from a Bullet transform.
btTransform ToTransform(const float m[16]);
// The polygons of a shape placed by t (see PhysBodyForEachPolygon).
int ShapePolygons(const PhysShape* shape, const btTransform& t, PhysPolygonFn fn, void* context);
void FromTransform(const btTransform& t, float m[16]);

// The triangles of a tree: one point array, one index array and one
// attribute per triangle, split into parts of at most kTreePartTriangles
// (the quantised tree names a triangle by 21 bits and its part by 10).
constexpr int kTreePartTriangles = 1 << 21;

struct TreeData {
  std::vector<float> points;         // x, y, z per point
  std::vector<int32_t> indices;      // three per triangle
  std::vector<uint32_t> attributes;  // one per triangle
  uint8_t source[PHYS_TREE_SOURCE_BYTES] = {};
  btTriangleIndexVertexArray mesh;
  // The box of the triangles' points (zero without triangles).
  btVector3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
  bool open = false;
  bool complete = false;
  bool optimised = false;

  int TriangleCount() const { return int(attributes.size()); }
  // Lays the parts of the mesh over the arrays (after they last changed).
  void BindMesh();
};

// A Bullet quantised bounding-volume tree whose inner arrays this layer
// writes and reads itself (the tree stream).
class TreeBvh : public btOptimizedBvh {
 public:
  const btVector3& AabbMin() const { return m_bvhAabbMin; }
  const btVector3& AabbMax() const { return m_bvhAabbMax; }
  const btVector3& Quantization() const { return m_bvhQuantization; }
  int NodeCount() const { return m_curNodeIndex; }
  const btQuantizedBvhNode* Nodes() const {
    return m_quantizedContiguousNodes.size() ? &m_quantizedContiguousNodes[0] : nullptr;
  }
  // Takes over nodes already checked by the reader.
  void Adopt(const btVector3& aabbMin, const btVector3& aabbMax, const btVector3& quantization,
             std::vector<btQuantizedBvhNode>& nodes);
};

}  // namespace internal

struct PhysShape {
  int refs = 1;
  PhysShapeKind kind = PHYS_SHAPE_NULL;
  std::unique_ptr<btCollisionShape> prim;  // the primitive (for trees: the mesh shape)
  btTransform offset = btTransform::getIdentity();
  bool hasOffset = false;
  std::unique_ptr<internal::TreeData> tree;
  std::unique_ptr<internal::TreeBvh> bvh;
  std::unique_ptr<btCollisionShape> placeholder;  // a tree's stand-in while it was open
};

struct PhysJoint {
  PhysWorld* world = nullptr;
  PhysBody* child = nullptr;
  PhysBody* parent = nullptr;
  std::unique_ptr<btConeTwistConstraint> constraint;  // null once disabled
};

struct PhysBody {
  PhysWorld* world = nullptr;
  uint64_t serial = 0;  // creation order: fixes body 0 and 1 of a pair
  int index = 0;        // place in the world's body list
  PhysShape* shape = nullptr;
  std::unique_ptr<btRigidBody> rb;            // null once the world is gone
  std::unique_ptr<btCompoundShape> compound;  // shape offset and centre of mass
  // A static body whose shape has an offset collides with its shape alone,
  // placed at body x offset (no compound to walk in every pair it is in):
  // Bullet's transform is then the body's moved by this.
  bool offsetPlaced = false;
  btTransform placement = btTransform::getIdentity();
  float mass = 0, inertia[3] = {1, 1, 1};
  float com[3] = {0, 0, 0};
  float linearDamping = 0, angularDamping = 0;
  bool autoSleep = true;
  bool frozen = false;
  int group = 0;
  void* user = nullptr;
  PhysForceCallback forceCallback = nullptr;
  bool inCallback = false;
  std::vector<PhysJoint*> joints;
};

namespace internal {

// Material values of one pair of groups.
struct Pair {
  float softness = 0.1f, elasticity = 0.4f, staticFriction = 0.9f, kineticFriction = 0.5f;
  bool collidable = true;
  PhysContactCallback callback = nullptr;
  void* user = nullptr;
  bool bodiesOnly = false;  // the callback reads no contacts: they get no ids
};

// A contact of a contact joint: its manifold point and whether the
// manifold names the joint's bodies in the other order.
struct JointContact {
  btPersistentManifold* manifold;
  int point;
  bool swapped;
};

}  // namespace internal

struct PhysContactJoint {
  PhysWorld* world = nullptr;
  PhysBody* body[2] = {nullptr, nullptr};
  const internal::JointContact* contacts = nullptr;
  int count = 0;
};

namespace internal {

// Bullet's world with this layer's hooks into the step.
class World : public btDiscreteDynamicsWorld {
 public:
  World(PhysWorld* owner_, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
        btCollisionConfiguration* c)
      : btDiscreteDynamicsWorld(d, b, s, c), owner(owner_) {}

 protected:
  void internalSingleStepSimulation(btScalar timeStep) override;
  void solveConstraints(btContactSolverInfo& solverInfo) override;
  void createPredictiveContacts(btScalar timeStep) override;

 private:
  PhysWorld* owner;
};

struct OverlapFilter : btOverlapFilterCallback {
  PhysWorld* owner = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Group pair table: groups are dense small integers.
const Pair& GetPair(const PhysWorld* world, int a, int b);
void ApplyForceCallbacks(PhysWorld* world, float dt);
void RunMaterials(PhysWorld* world);
// Re-adds the body to the Bullet world (after its mass, group or shape
// changed), so the broadphase filters its pairs anew.
void Readd(PhysBody* body);
void RebuildCollision(PhysBody* body);
// Where the body's matrix puts its origin (world metres).
btVector3 BodyOrigin(const PhysBody* body);
void DisableJoint(PhysJoint* joint);

}  // namespace internal

struct PhysWorld {
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<internal::World> world;
  internal::OverlapFilter filter;
  std::vector<PhysBody*> bodies;
  uint64_t nextSerial = 1;
  uint64_t nextContactId = 1;
  int groups = 1;
  std::vector<internal::Pair> pairs;  // groups x groups
  float boxMin[3], boxMax[3];
  float step = PHYS_MIN_STEP;      // the step being taken (s)
  float lastStep = PHYS_MIN_STEP;  // the step before it (s): contact forces
  int contactCount = 0;
  // Scratch of the material pass, kept to avoid allocating every step.
  struct Entry {
    uint64_t lo, hi;
    btPersistentManifold* manifold;
    bool swapped;
    uint32_t order;  // the manifold's place in the dispatcher
    PhysBody* body0;
    PhysBody* body1;
  };
  std::vector<Entry> entries;
  std::vector<internal::JointContact> jointContacts;
  // Contacts of the last step by manifold, so a point Bullet renews while
  // two bodies slide on each other keeps the id of the one it replaces.
  struct Known {
    const btPersistentManifold* manifold;
    uint64_t lo, hi;
    uint64_t id;
    btVector3 position;
    bool taken;
  };
  // Grouped by manifold (each manifold's records follow each other);
  // knownIndex finds a manifold's group in known.
  std::vector<Known> known, seen;
  struct KnownSlot {
    const btPersistentManifold* manifold = nullptr;
    uint32_t begin = 0, end = 0;
  };
  std::vector<KnownSlot> knownIndex;  // open addressing, a power of two long
};

}  // namespace platform
