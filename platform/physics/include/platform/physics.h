// The physics layer: one rigid-body world over Bullet, behind only what the
// physics library calls. Callers never see Bullet: worlds, shapes, bodies,
// joints and contact joints are opaque objects.
//
// Units are SI (metres, kilograms, seconds, radians, newtons). A body matrix
// is 16 floats in the graphics library's order: the first three groups of
// four are the body's x, y and z axes in world coordinates (each followed by
// 0), the fourth is the body origin followed by 1. Velocities, forces and
// torques are world-frame vectors; torques act about the centre of mass.
//
// The world has no gravity: every force comes from the bodies' force
// callbacks, which the world calls on every internal step (Bullet clears
// forces after a step, so a body's callback hands its forces over anew each
// time).
//
// Values that are not finite (NaN, infinity) never enter the kit: a setter
// given one changes nothing and answers false, and a force or torque that
// is not finite is dropped.
//
// Thread: a world and everything made in it belong to the thread that steps
// it (the simulation thread); nothing here takes a lock. Shapes are counted
// references that may outlive their world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct PhysWorld;
struct PhysShape;
struct PhysBody;
struct PhysJoint;
struct PhysContactJoint;

// Step range of PhysWorldUpdate (s): a step outside it is clamped into it.
constexpr float PHYS_MIN_STEP = 0.001f;
constexpr float PHYS_MAX_STEP = 1.0f / 60.0f;
// Half edge of the world box a new world simulates (m), until
// PhysWorldSetSize replaces it.
constexpr float PHYS_DEFAULT_WORLD_HALF_SIZE = 10000.0f;

// --- World ------------------------------------------------------------------

PhysWorld* PhysWorldCreate();
// Frees every kit object of the world. Bodies and joints still held by
// their owners stay valid handles that do nothing until destroyed.
void PhysWorldDestroy(PhysWorld* world);
// Advances the world by one step of dt seconds (clamped into PHYS_MIN_STEP
// to PHYS_MAX_STEP; 0 therefore steps 1 ms): force callbacks, collision,
// material contact callbacks (before the solve, so the values they set act
// in this step), solve, integration. A dynamic body whose origin leaves the
// world box is frozen (stopped, no longer simulated) until unfrozen.
void PhysWorldUpdate(PhysWorld* world, float dt);
// The box in which bodies are simulated (corners in any order). False, and
// nothing changes, for a corner that is not finite.
bool PhysWorldSetSize(PhysWorld* world, const float min[3], const float max[3]);
void PhysWorldGetSize(const PhysWorld* world, float min[3], float max[3]);
// Every body of the world, in an order of the kit's; null at the end.
PhysBody* PhysWorldFirstBody(const PhysWorld* world);
PhysBody* PhysWorldNextBody(const PhysWorld* world, const PhysBody* body);
int PhysWorldBodyCount(const PhysWorld* world);
// Contacts of the last update (points of every touching pair).
int PhysWorldContactCount(const PhysWorld* world);

// --- Material groups and pairs --------------------------------------------
//
// Every body is in a material group (0, the default group, when made). Each
// unordered pair of groups carries contact values and an optional contact
// callback. A pair that nothing set has the kit's defaults: softness 0.1,
// elasticity 0.4, static friction 0.9, kinetic friction 0.5, collidable, no
// callback. Friction: the static value acts while the surfaces at a contact
// slide slower than PHYS_STATIC_FRICTION_SPEED, the kinetic one above it.
// Softness is kept for the caller; Bullet's solver corrects penetration
// with its own error reduction.

constexpr float PHYS_STATIC_FRICTION_SPEED = 0.05f;  // m/s
// Values are clamped into 0 to these (softness 0 to 1); values that are not
// finite are ignored.
constexpr float PHYS_MAX_ELASTICITY = 1.0f;
constexpr float PHYS_MAX_FRICTION = 10.0f;

// Called once per touching pair of bodies per step, for the pair of their
// groups, with the user pointer given with it.
typedef void (*PhysContactCallback)(PhysContactJoint* joint, void* user);

int PhysMaterialDefaultGroup(const PhysWorld* world);
// A new group; its pairs with every group take the kit's defaults.
int PhysMaterialCreateGroup(PhysWorld* world);
int PhysMaterialGroupCount(const PhysWorld* world);
// Each setter ignores a group that does not exist.
void PhysMaterialSetSoftness(PhysWorld* world, int a, int b, float softness);
void PhysMaterialSetElasticity(PhysWorld* world, int a, int b, float elasticity);
void PhysMaterialSetCollidable(PhysWorld* world, int a, int b, bool collidable);
void PhysMaterialSetFriction(PhysWorld* world, int a, int b, float staticFriction, float kineticFriction);
void PhysMaterialSetCallback(PhysWorld* world, int a, int b, void* user, PhysContactCallback callback);
// The same, for a callback that only needs to know which bodies touch: its
// joint names the two bodies and holds no contacts, which spares the step
// the contacts' ids.
void PhysMaterialSetTouchCallback(PhysWorld* world, int a, int b, void* user, PhysContactCallback callback);

struct PhysMaterialValues {
  float softness, elasticity, staticFriction, kineticFriction;
  bool collidable;
  PhysContactCallback callback;
  void* user;
};
// False for a group that does not exist.
bool PhysMaterialGet(const PhysWorld* world, int a, int b, PhysMaterialValues* out);

// --- Contacts (inside a contact callback only) ------------------------------
//
// Body 0 and body 1 of a contact joint are fixed for the pair (the older
// body first). A contact's normal points from body 1 towards body 0; its
// force is the one body 1 exerted on body 0 in the previous step (0 for a
// new contact).

struct PhysContactInfo {
  // Names the contact while it persists from step to step; never 0.
  uint64_t id;
  // The face attribute of the tree face touched (0 when no tree is involved).
  uint32_t faceAttribute;
  // Speed at which the two surfaces approach along the normal (m/s).
  float normalSpeed;
  float force[3];     // N
  float position[3];  // m
  float normal[3];    // unit
};

PhysBody* PhysContactBody(const PhysContactJoint* joint, int which);
int PhysContactCount(const PhysContactJoint* joint);
// False for an index out of range (out is then zeroed).
bool PhysContactGet(const PhysContactJoint* joint, int index, PhysContactInfo* out);
// Contact values for this step (they start as the pair's).
void PhysContactSetElasticity(PhysContactJoint* joint, int index, float elasticity);
void PhysContactSetFriction(PhysContactJoint* joint, int index, float staticFriction, float kineticFriction);

// --- Shapes -----------------------------------------------------------------
//
// A shape is a counted reference: created with one reference (the
// creator's), held once more by every body using it; PhysShapeRelease drops
// one. offset: a body matrix placing the shape in its body (null: identity).

enum PhysShapeKind {
  PHYS_SHAPE_NULL = 0,  // collides with nothing
  PHYS_SHAPE_BOX = 1,
  PHYS_SHAPE_SPHERE = 2,
  PHYS_SHAPE_ELLIPSOID = 3,
  PHYS_SHAPE_HULL = 4,
  PHYS_SHAPE_TREE = 5,  // static triangle tree with a 32-bit attribute per face
};

PhysShape* PhysShapeNull();
// Full edge lengths (m).
PhysShape* PhysShapeBox(float dx, float dy, float dz, const float* offset);
// A sphere when the radii differ pairwise by less than 0.00001 m, else an
// ellipsoid with those radii.
PhysShape* PhysShapeSphere(float rx, float ry, float rz, const float* offset);
// The convex hull of count points (three floats every strideBytes bytes).
// Null when no solid hull can be made (fewer than 4 points, all in one
// plane, or a point that is not finite). tolerance (m) is accepted for the
// caller's sake; the hull is exact.
PhysShape* PhysShapeConvexHull(int count, const float* vertices, int strideBytes, float tolerance,
                               const float* offset);
void PhysShapeRelease(PhysShape* shape);
PhysShapeKind PhysShapeGetKind(const PhysShape* shape);

// Trees: create, begin, add faces, end. A face of n > 3 points is a fan of
// triangles that share its attribute; fewer than 3 points, or a point that
// is not finite, adds nothing. End with optimise welds equal points and
// drops faces without area. A tree holds at most PHYS_TREE_MAX_TRIANGLES.
constexpr int PHYS_TREE_MAX_TRIANGLES = (1 << 21) * 8;
PhysShape* PhysShapeTree();
void PhysShapeTreeBegin(PhysShape* tree);
// False when the tree is not open or full.
bool PhysShapeTreeAddFace(PhysShape* tree, int vertexCount, const float* vertices, int strideBytes,
                          uint32_t attribute);
void PhysShapeTreeEnd(PhysShape* tree, bool optimise);
// Triangles of a complete tree (0 otherwise); the attribute of triangle i.
int PhysShapeTreeTriangleCount(const PhysShape* tree);
uint32_t PhysShapeTreeAttribute(const PhysShape* tree, int triangle);
// What a tree was built from, as its maker sums it up (a digest of the
// faces and of whatever chose them): kept with the tree and in its stream,
// so that a tree read back from a cache can be checked against what would
// be built now. All zero until set; may be set at any time.
constexpr size_t PHYS_TREE_SOURCE_BYTES = 16;
void PhysShapeTreeSetSource(PhysShape* tree, const uint8_t source[PHYS_TREE_SOURCE_BYTES]);
// False, and zeros, for a shape that is not a tree.
bool PhysShapeTreeGetSource(const PhysShape* tree, uint8_t source[PHYS_TREE_SOURCE_BYTES]);

// The tree serialised: a stream of this layer's own (version, lengths, the
// source, the points, triangles with their attributes and the
// bounding-volume tree, and a CRC-32 of everything before it), handed to
// write in consecutive blocks.
// False when the shape is not a complete tree or a write fails.
typedef bool (*PhysWriteFn)(void* context, const void* data, size_t size);
bool PhysShapeTreeSerialize(const PhysShape* tree, PhysWriteFn write, void* context);
// A tree read back from such a stream, each block asked of read (which
// answers false when it cannot deliver all the bytes asked). Null, with the
// reason in error, for a short, damaged or foreign stream: every length,
// index and value is checked before use, so no stream can make the tree
// unsafe to collide with. Reads exactly the stream's own bytes.
typedef bool (*PhysReadFn)(void* context, void* data, size_t size);
// The stream's checksum: CRC-32 (IEEE) of size bytes.
uint32_t PhysStreamChecksum(const void* data, size_t size);
// Version 2 added the source; a stream of version 1 is refused.
constexpr uint32_t PHYS_TREE_STREAM_VERSION = 2;
PhysShape* PhysShapeTreeDeserialize(PhysReadFn read, void* context, std::string* error);

// --- Bodies -----------------------------------------------------------------

// A body of the shape (held once more), at the identity matrix, awake. It
// starts static (mass 0) until PhysBodySetMassMatrix gives it a mass.
PhysBody* PhysBodyCreate(PhysWorld* world, PhysShape* shape);
// Destroys the body and disables its joints (their handles stay until
// PhysJointDestroy).
void PhysBodyDestroy(PhysBody* body);
void PhysBodySetShape(PhysBody* body, PhysShape* shape);
PhysShape* PhysBodyGetShape(const PhysBody* body);

// The polygons of the body's collision in world coordinates (m), each
// handed to fn as count points (x, y, z each): a tree's triangles, a box's
// six faces, a hull's faces, a sphere or ellipsoid as 8 rings of 16 quads
// (their poles as triangles); nothing for a null shape. Answers the number
// of polygons handed over.
typedef void (*PhysPolygonFn)(void* context, int count, const float* points);
int PhysBodyForEachPolygon(const PhysBody* body, PhysPolygonFn fn, void* context);
// On setting, the fourth element of each axis becomes 0 and the last 1.
bool PhysBodySetMatrix(PhysBody* body, const float matrix[16]);
void PhysBodyGetMatrix(const PhysBody* body, float matrix[16]);
// A static body has no velocity: setting one does nothing there.
bool PhysBodySetVelocity(PhysBody* body, const float v[3]);
void PhysBodyGetVelocity(const PhysBody* body, float v[3]);
bool PhysBodySetOmega(PhysBody* body, const float w[3]);
void PhysBodyGetOmega(const PhysBody* body, float w[3]);
// Mass (kg) and principal moments of inertia (kg m^2). A mass of 0 (or
// less) makes the body static. False (the body stays static) for a tree,
// which can only be static, or for values that are not finite.
bool PhysBodySetMassMatrix(PhysBody* body, float mass, float ixx, float iyy, float izz);
void PhysBodyGetMassMatrix(const PhysBody* body, float* mass, float* ixx, float* iyy, float* izz);
// Centre of mass in the body frame (m); the body matrix keeps naming the
// body origin.
bool PhysBodySetCenterOfMass(PhysBody* body, const float com[3]);
void PhysBodyGetCenterOfMass(const PhysBody* body, float com[3]);
// Fraction of velocity lost per second, 0 to 1; the angular one per body
// axis (the kit applies the largest of the three).
void PhysBodySetLinearDamping(PhysBody* body, float damping);
void PhysBodySetAngularDamping(PhysBody* body, const float damping[3]);
// With automatic sleeping a resting body stops being simulated until
// something touches or pushes it.
void PhysBodySetAutoSleep(PhysBody* body, bool autoSleep);
bool PhysBodyGetAutoSleep(const PhysBody* body);
bool PhysBodyIsSleeping(const PhysBody* body);
// A frozen body is not simulated at all; unfreezing wakes it.
void PhysBodySetFrozen(PhysBody* body, bool frozen);
bool PhysBodyIsFrozen(const PhysBody* body);
bool PhysBodyIsStatic(const PhysBody* body);
void PhysBodySetUserData(PhysBody* body, void* user);
void* PhysBodyGetUserData(const PhysBody* body);
void PhysBodySetMaterialGroup(PhysBody* body, int group);
int PhysBodyGetMaterialGroup(const PhysBody* body);
PhysWorld* PhysBodyGetWorld(const PhysBody* body);

// Called for every awake dynamic body once per internal step, before
// collision, with the step (s). Inside it PhysBodyAddForce and
// PhysBodyAddTorque hand over this step's force and torque (they add up;
// outside a callback they do nothing). A sleeping body rests without its
// callback until a touch, a new matrix or velocity, or unfreezing wakes it.
typedef void (*PhysForceCallback)(PhysBody* body, float dt);
void PhysBodySetForceCallback(PhysBody* body, PhysForceCallback callback);
void PhysBodyAddForce(PhysBody* body, const float force[3]);
void PhysBodyAddTorque(PhysBody* body, const float torque[3]);

// --- Ball joints --------------------------------------------------------------

// A ball joint at a world pivot between child and parent (null: the world).
// The two bodies no longer collide with each other. Null when the child is
// null or static, the pivot is not finite, or child and parent are one.
PhysJoint* PhysJointBallCreate(PhysWorld* world, const float pivot[3], PhysBody* child, PhysBody* parent);
// Cone limits about the pin (a world direction at the time of the call):
// the child may swing at most maxCone radians away from the pin and twist
// at most maxTwist radians about it; 0 leaves that motion free.
void PhysJointBallSetConeLimits(PhysJoint* joint, const float pin[3], float maxCone, float maxTwist);
void PhysJointDestroy(PhysJoint* joint);

}  // namespace platform
