// The physics layer over Bullet: stepping, shapes dropped on a tree, contact
// joints and material pairs, the tree stream, the centre of mass and ball
// joints.
#include <platform/physics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

constexpr float kGravity = 9.81f;

void Identity(float m[16]) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Place(PhysBody* b, float x, float y, float z) {
  float m[16];
  Identity(m);
  m[12] = x;
  m[13] = y;
  m[14] = z;
  PhysBodySetMatrix(b, m);
}

float Height(const PhysBody* b) {
  float m[16];
  PhysBodyGetMatrix(b, m);
  return m[13];
}

// Weight along -y from the body's own mass.
void Gravity(PhysBody* b, float) {
  float mass, i0, i1, i2;
  PhysBodyGetMassMatrix(b, &mass, &i0, &i1, &i2);
  const float f[3] = {0, -mass * kGravity, 0};
  PhysBodyAddForce(b, f);
}

// A square floor of two triangles at height y, 2*half wide, whose faces
// carry the attributes a and b.
PhysShape* Floor(float half, float y, uint32_t a = 7, uint32_t b = 8, float tilt = 0) {
  PhysShape* t = PhysShapeTree();
  PhysShapeTreeBegin(t);
  // Tilted about z by tilt radians: y grows with x.
  auto h = [&](float x) { return y + x * std::tan(tilt); };
  const float t1[9] = {-half, h(-half), -half, -half, h(-half), half, half, h(half), half};
  const float t2[9] = {-half, h(-half), -half, half, h(half), half, half, h(half), -half};
  PhysShapeTreeAddFace(t, 3, t1, 12, a);
  PhysShapeTreeAddFace(t, 3, t2, 12, b);
  PhysShapeTreeEnd(t, true);
  return t;
}

struct Scene {
  PhysWorld* world = PhysWorldCreate();
  PhysBody* floor = nullptr;
  std::vector<PhysBody*> bodies;

  explicit Scene(PhysShape* tree = Floor(50, 0)) {
    floor = PhysBodyCreate(world, tree);
    PhysShapeRelease(tree);
  }
  ~Scene() {
    for (PhysBody* b : bodies) PhysBodyDestroy(b);
    PhysBodyDestroy(floor);
    PhysWorldDestroy(world);
  }
  PhysBody* Add(PhysShape* shape, float mass, float y, float x = 0) {
    PhysBody* b = PhysBodyCreate(world, shape);
    PhysShapeRelease(shape);
    PhysBodySetMassMatrix(b, mass, mass / 6, mass / 6, mass / 6);
    PhysBodySetForceCallback(b, Gravity);
    Place(b, x, y, 0);
    bodies.push_back(b);
    return b;
  }
  void Run(int steps) {
    for (int i = 0; i < steps; i++) PhysWorldUpdate(world, 0.001f);
  }
};

}  // namespace

TEST(PhysWorld, StepIsClampedToOneMillisecondUpToOneSixtieth) {
  const struct {
    float dt, taken;
  } cases[] = {{0, 0.001f},       {-1, 0.001f},     {NAN, 0.001f},
               {0.0005f, 0.001f}, {0.005f, 0.005f}, {0.5f, 1.0f / 60}};
  for (const auto& c : cases) {
    PhysWorld* w = PhysWorldCreate();
    PhysBody* b = PhysBodyCreate(w, PhysShapeNull());
    PhysShapeRelease(PhysBodyGetShape(b));  // the body holds the only reference now
    PhysBodySetMassMatrix(b, 2, 1, 1, 1);
    PhysBodySetForceCallback(b, [](PhysBody* body, float) {
      const float f[3] = {4, 0, 0};  // 2 m/s^2 on 2 kg
      PhysBodyAddForce(body, f);
    });
    PhysWorldUpdate(w, c.dt);
    float v[3];
    PhysBodyGetVelocity(b, v);
    EXPECT_NEAR(v[0], 2 * c.taken, 1e-6) << c.dt;
    PhysBodyDestroy(b);
    PhysWorldDestroy(w);
  }
}

TEST(PhysWorld, ForcesAreHandedOverEveryStepAndNeverAccumulate) {
  Scene s;
  PhysBody* b = s.Add(PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 1, 10);
  PhysBodySetForceCallback(b, [](PhysBody* body, float) {
    const float f[3] = {1, 0, 0};
    PhysBodyAddForce(body, f);
    PhysBodyAddForce(body, f);  // two calls add up within a step
  });
  s.Run(100);
  float v[3];
  PhysBodyGetVelocity(b, v);
  EXPECT_NEAR(v[0], 0.2f, 1e-4);  // 2 N on 1 kg for 0.1 s
  // Outside a callback a force does nothing.
  const float f[3] = {1000, 0, 0};
  PhysBodyAddForce(b, f);
  PhysBodySetForceCallback(b, nullptr);
  s.Run(10);
  PhysBodyGetVelocity(b, v);
  EXPECT_NEAR(v[0], 0.2f, 1e-4);
}

TEST(PhysWorld, ValuesThatAreNotFiniteNeverEnterTheKit) {
  Scene s;
  PhysBody* b = s.Add(PhysShapeBox(1, 1, 1, nullptr), 1, 5);
  float m[16];
  Identity(m);
  m[13] = NAN;
  EXPECT_FALSE(PhysBodySetMatrix(b, m));
  const float bad[3] = {INFINITY, 0, 0};
  EXPECT_FALSE(PhysBodySetVelocity(b, bad));
  EXPECT_FALSE(PhysBodySetOmega(b, bad));
  EXPECT_FALSE(PhysBodySetCenterOfMass(b, bad));
  EXPECT_FALSE(PhysBodySetMassMatrix(b, NAN, 1, 1, 1));
  PhysBodySetForceCallback(b, [](PhysBody* body, float) {
    const float f[3] = {NAN, 0, 0};
    PhysBodyAddForce(body, f);
    PhysBodyAddTorque(body, f);
  });
  s.Run(10);
  PhysBodyGetMatrix(b, m);
  EXPECT_FLOAT_EQ(m[13], 5);
  for (float f : m) EXPECT_TRUE(std::isfinite(f));
  const float mn[3] = {0, NAN, 0}, mx[3] = {1, 1, 1};
  EXPECT_FALSE(PhysWorldSetSize(s.world, mn, mx));
}

TEST(PhysWorld, BodyLeavingTheWorldBoxIsFrozenUntilWoken) {
  Scene s;
  PhysBody* b = s.Add(PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 1, 90);
  const float mn[3] = {100, 100, 100}, mx[3] = {-100, -100, -100};  // corners in any order
  EXPECT_TRUE(PhysWorldSetSize(s.world, mn, mx));
  const float up[3] = {0, 100, 0};
  PhysBodySetVelocity(b, up);
  s.Run(200);
  EXPECT_TRUE(PhysBodyIsFrozen(b));
  const float h = Height(b);
  EXPECT_GT(h, 100);
  EXPECT_LT(h, 100.2f);
  s.Run(10);
  EXPECT_FLOAT_EQ(Height(b), h);
  PhysBodySetFrozen(b, false);
  Place(b, 0, 10, 0);
  s.Run(10);
  EXPECT_LT(Height(b), 10);
}

TEST(PhysWorld, BodiesAreListedAndDestroyingTheWorldLeavesSafeHandles) {
  PhysWorld* w = PhysWorldCreate();
  PhysShape* box = PhysShapeBox(1, 1, 1, nullptr);
  PhysBody* a = PhysBodyCreate(w, box);
  PhysBody* b = PhysBodyCreate(w, box);
  PhysBody* c = PhysBodyCreate(w, box);
  EXPECT_EQ(PhysWorldBodyCount(w), 3);
  PhysBodyDestroy(b);
  int n = 0;
  for (PhysBody* x = PhysWorldFirstBody(w); x; x = PhysWorldNextBody(w, x)) {
    EXPECT_TRUE(x == a || x == c);
    n++;
  }
  EXPECT_EQ(n, 2);
  PhysWorldDestroy(w);
  float m[16];
  PhysBodyGetMatrix(a, m);
  EXPECT_FLOAT_EQ(m[0], 1);
  EXPECT_FALSE(PhysBodySetMatrix(a, m));
  PhysBodyDestroy(a);
  PhysBodyDestroy(c);
  PhysShapeRelease(box);
}

// Every shape kind dropped on a tree comes to rest on it: its lowest point
// on the floor.
TEST(PhysShape, EveryKindRestsOnATree) {
  const float hull[8][3] = {{-1, -0.25f, -1}, {1, -0.25f, -1}, {-1, -0.25f, 1}, {1, -0.25f, 1},
                            {-1, 0.25f, -1},  {1, 0.25f, -1},  {-1, 0.25f, 1},  {1, 0.25f, 1}};
  // A thin hull (4 cm high): its margin stays within it.
  const float tile[8][3] = {{-0.2f, -0.02f, -0.2f}, {0.2f, -0.02f, -0.2f}, {-0.2f, -0.02f, 0.2f},
                            {0.2f, -0.02f, 0.2f},   {-0.2f, 0.02f, -0.2f}, {0.2f, 0.02f, -0.2f},
                            {-0.2f, 0.02f, 0.2f},   {0.2f, 0.02f, 0.2f}};
  float lifted[16];
  Identity(lifted);
  lifted[13] = 0.5f;  // the shape sits 0.5 m above its body origin
  const struct {
    const char* name;
    PhysShape* shape;
    float rest;  // origin height at rest
    PhysShapeKind kind;
  } cases[] = {
      {"box", PhysShapeBox(1, 2, 1, nullptr), 1.0f, PHYS_SHAPE_BOX},
      {"sphere", PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 0.5f, PHYS_SHAPE_SPHERE},
      {"ellipsoid", PhysShapeSphere(1, 0.3f, 1, nullptr), 0.3f, PHYS_SHAPE_ELLIPSOID},
      {"hull", PhysShapeConvexHull(8, &hull[0][0], 12, 0.1f, nullptr), 0.25f, PHYS_SHAPE_HULL},
      {"small hull", PhysShapeConvexHull(8, &tile[0][0], 12, 0.1f, nullptr), 0.02f, PHYS_SHAPE_HULL},
      {"offset box", PhysShapeBox(1, 1, 1, lifted), 0.0f, PHYS_SHAPE_BOX},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.shape) << c.name;
    EXPECT_EQ(PhysShapeGetKind(c.shape), c.kind) << c.name;
    Scene s;
    PhysBody* b = s.Add(c.shape, 10, c.rest + 1);
    s.Run(2500);
    EXPECT_NEAR(Height(b), c.rest, 0.01f) << c.name;
    float v[3];
    PhysBodyGetVelocity(b, v);
    EXPECT_NEAR(v[1], 0, 0.01f) << c.name;
  }
}

TEST(PhysShape, HullOfFlatOrTooFewOrBadPointsIsRefused) {
  const float flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  EXPECT_EQ(PhysShapeConvexHull(4, &flat[0][0], 12, 0.1f, nullptr), nullptr);
  const float three[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(PhysShapeConvexHull(3, &three[0][0], 12, 0.1f, nullptr), nullptr);
  const float bad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, NAN}};
  EXPECT_EQ(PhysShapeConvexHull(4, &bad[0][0], 12, 0.1f, nullptr), nullptr);
  // A wider stride reads every other point.
  const float tet[8][3] = {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {9, 9, 9},
                           {0, 1, 0}, {9, 9, 9}, {0, 0, 1}, {9, 9, 9}};
  PhysShape* s = PhysShapeConvexHull(4, &tet[0][0], 24, 0.1f, nullptr);
  EXPECT_NE(s, nullptr);
  PhysShapeRelease(s);
}

TEST(PhysShape, ElasticityMakesABounce) {
  // Dropped 2 m, a ball rises again to elasticity^2 x 2 m.
  const struct {
    float elasticity;
    float rise;  // highest point after the first landing, above the rest height (m)
  } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.8f, 1.28f}};
  for (const auto& c : cases) {
    Scene s;
    PhysMaterialSetElasticity(s.world, 0, 0, c.elasticity);
    PhysBody* b = s.Add(PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 1, 2.5f);
    float top = 0.5f;
    bool landed = false;
    for (int i = 0; i < 1500; i++) {
      s.Run(1);
      float v[3];
      PhysBodyGetVelocity(b, v);
      landed = landed || PhysWorldContactCount(s.world) > 0;
      if (landed) top = std::max(top, Height(b));
    }
    EXPECT_NEAR(top - 0.5f, c.rise, 0.02f + 0.03f * c.rise) << c.elasticity;
  }
}

// A box on a slope of 20 degrees (tan 0.36): static friction 0.5 holds it;
// friction 0.2 lets it slide down.
TEST(PhysShape, FrictionHoldsOrLetsSlideOnASlope) {
  const struct {
    float staticF, kineticF;
    bool slides;
  } cases[] = {{0.5f, 0.45f, false}, {0.2f, 0.2f, true}};
  for (const auto& c : cases) {
    Scene s(Floor(50, 0, 7, 8, 20 * float(M_PI) / 180));
    PhysMaterialSetFriction(s.world, 0, 0, c.staticF, c.kineticF);
    PhysMaterialSetElasticity(s.world, 0, 0, 0);
    PhysBody* b = s.Add(PhysShapeBox(1, 1, 1, nullptr), 1, 0);
    // Rotated onto the slope and laid on it.
    const float a = 20 * float(M_PI) / 180;
    float m[16];
    Identity(m);
    m[0] = std::cos(a);
    m[1] = std::sin(a);
    m[4] = -std::sin(a);
    m[5] = std::cos(a);
    m[12] = -0.5f * std::sin(a);
    m[13] = 0.5f * std::cos(a) + 0.001f;
    PhysBodySetMatrix(b, m);
    s.Run(1000);
    PhysBodyGetMatrix(b, m);
    if (c.slides)
      EXPECT_LT(m[12], -0.5f) << c.staticF;
    else
      EXPECT_NEAR(m[12], -0.5f * std::sin(a), 0.02f) << c.staticF;
  }
}

namespace {

struct Seen {
  int calls = 0;
  int contacts = 0;
  uint32_t attributes = 0;  // bit per attribute value seen
  std::vector<uint64_t> ids;
  float maxSpeed = 0;
  float force[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  PhysBody* body0 = nullptr;
  PhysBody* body1 = nullptr;
  float setElasticity = -1;
};

void Record(PhysContactJoint* j, void* user) {
  Seen* s = static_cast<Seen*>(user);
  s->calls++;
  s->body0 = PhysContactBody(j, 0);
  s->body1 = PhysContactBody(j, 1);
  s->ids.clear();
  for (int i = 0; i < 3; i++) s->force[i] = 0;
  for (int i = 0; i < PhysContactCount(j); i++) {
    PhysContactInfo c;
    ASSERT_TRUE(PhysContactGet(j, i, &c));
    s->contacts++;
    s->attributes |= 1u << (c.faceAttribute & 31);
    s->ids.push_back(c.id);
    s->maxSpeed = std::max(s->maxSpeed, c.normalSpeed);
    for (int k = 0; k < 3; k++) {
      s->force[k] += c.force[k];
      s->normal[k] = c.normal[k];
    }
    if (s->setElasticity >= 0) PhysContactSetElasticity(j, i, s->setElasticity);
  }
  PhysContactInfo none;
  EXPECT_FALSE(PhysContactGet(j, PhysContactCount(j), &none));
}

}  // namespace

TEST(PhysMaterial, ContactJointShowsFaceSpeedForceAndNormal) {
  Scene s;
  PhysMaterialSetElasticity(s.world, 0, 0, 0);
  PhysBody* b = s.Add(PhysShapeBox(1, 1, 1, nullptr), 10, 1.5f, 10);  // over the face with attribute 8
  const int g = PhysMaterialCreateGroup(s.world);
  EXPECT_EQ(g, 1);
  PhysBodySetMaterialGroup(b, g);
  Seen seen;
  PhysMaterialSetCallback(s.world, g, 0, &seen, Record);
  PhysMaterialSetElasticity(s.world, g, 0, 0);
  s.Run(1500);  // falls 1 m: lands at about 4.4 m/s, then rests
  EXPECT_GT(seen.calls, 900);
  EXPECT_EQ(seen.body0, s.floor);  // the older body first
  EXPECT_EQ(seen.body1, b);
  EXPECT_EQ(seen.attributes, 1u << 8);
  EXPECT_NEAR(seen.maxSpeed, 4.4f, 0.3f);
  // At rest the box pushes down on the floor with its weight; the normal
  // points from the box to the floor.
  EXPECT_NEAR(seen.force[1], -10 * kGravity, 3);
  EXPECT_NEAR(seen.normal[1], -1, 1e-3);
  // The same contacts keep their ids from step to step.
  const std::vector<uint64_t> ids = seen.ids;
  ASSERT_EQ(ids.size(), 4u);
  s.Run(5);
  EXPECT_EQ(seen.ids, ids);
  for (uint64_t id : ids) EXPECT_NE(id, 0u);
  EXPECT_EQ(PhysWorldContactCount(s.world), 4);
}

// Bullet renews the points of a sliding box every few centimetres; the
// contacts keep their ids all the same: the pair never names more contacts
// than a manifold holds points.
TEST(PhysMaterial, SlidingContactsKeepTheirIds) {
  Scene s;
  PhysMaterialSetFriction(s.world, 0, 0, 0, 0);
  PhysMaterialSetElasticity(s.world, 0, 0, 0);
  Seen seen;
  PhysMaterialSetCallback(s.world, 0, 0, &seen, Record);
  PhysBody* b = s.Add(PhysShapeBox(1, 1, 1, nullptr), 10, 0.5f);
  s.Run(50);
  const float v[3] = {3, 0, 0};
  PhysBodySetVelocity(b, v);
  std::set<uint64_t> all;
  for (int i = 0; i < 1000; i++) {
    s.Run(1);
    all.insert(seen.ids.begin(), seen.ids.end());
  }
  float m[16];
  PhysBodyGetMatrix(b, m);
  EXPECT_GT(m[12], 2.5f);  // slid on
  EXPECT_GE(all.size(), 1u);
  EXPECT_LE(all.size(), 4u);
}

// A pair without a callback, or with one that only asks which bodies touch,
// skips the contact ids and, with equal static and kinetic friction, the
// slip speed: the bodies move exactly as they do under a callback that reads
// its contacts (which takes the full pass), and a touch callback is called
// as often, for the same bodies, with no contacts.
struct PhysTouchSeen {
  int calls = 0;
  int contacts = 0;
  std::set<std::pair<PhysBody*, PhysBody*>> pairs;
};

void PhysTouchRecord(PhysContactJoint* j, void* user) {
  PhysTouchSeen* s = static_cast<PhysTouchSeen*>(user);
  s->calls++;
  s->contacts += PhysContactCount(j);
  s->pairs.insert({PhysContactBody(j, 0), PhysContactBody(j, 1)});
}

TEST(PhysMaterial, PairsThatReadNoContactsMoveAsPairWithReadingCallback) {
  const struct { float staticFriction, kineticFriction; } cases[] = {{0.8f, 0.8f}, {0.9f, 0.4f}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.staticFriction);
    Scene plain, touch, read;
    PhysTouchSeen touched, readTouched;
    PhysMaterialSetTouchCallback(touch.world, 0, 0, &touched, PhysTouchRecord);
    PhysMaterialSetCallback(read.world, 0, 0, &readTouched, PhysTouchRecord);
    std::vector<float> tracks[3];
    std::vector<PhysBody*> order[3];
    Scene* scenes[3] = {&plain, &touch, &read};
    for (int k = 0; k < 3; k++) {
      Scene& s = *scenes[k];
      PhysMaterialSetFriction(s.world, 0, 0, c.staticFriction, c.kineticFriction);
      PhysMaterialSetElasticity(s.world, 0, 0, 0.2f);
      PhysBody* slider = s.Add(PhysShapeBox(1, 1, 1, nullptr), 10, 0.52f);
      s.Add(PhysShapeBox(1, 1, 1, nullptr), 10, 1.6f, 0.3f);  // tips over the slider
      s.Add(PhysShapeSphere(0.4f, 0.4f, 0.4f, nullptr), 2, 0.6f, 3);
      const float v[3] = {2, 0, 0.5f};
      PhysBodySetVelocity(slider, v);
      for (int step = 0; step < 600; step++) {
        s.Run(1);
        for (PhysBody* b : s.bodies) {
          float m[16];
          PhysBodyGetMatrix(b, m);
          tracks[k].insert(tracks[k].end(), m, m + 16);
        }
      }
    }
    for (int k = 1; k < 3; k++) {
      ASSERT_EQ(tracks[0].size(), tracks[k].size());
      size_t differ = 0;
      for (size_t i = 0; i < tracks[0].size(); i++)
        if (std::fabs(tracks[0][i] - tracks[k][i]) > 1e-5f) differ++;
      EXPECT_EQ(differ, 0u) << "scene " << k;
    }
    EXPECT_GT(readTouched.calls, 600);
    EXPECT_GT(readTouched.contacts, 0);
    EXPECT_EQ(touched.calls, readTouched.calls);
    EXPECT_EQ(touched.contacts, 0);
    // The same pairs of bodies (each scene's own, by index).
    auto indexOf = [](const Scene& s, const PhysBody* b) {
      if (b == s.floor) return -1;
      return int(std::find(s.bodies.begin(), s.bodies.end(), b) - s.bodies.begin());
    };
    std::set<std::pair<int, int>> a, b;
    for (const auto& [x, y] : touched.pairs) a.insert({indexOf(touch, x), indexOf(touch, y)});
    for (const auto& [x, y] : readTouched.pairs) b.insert({indexOf(read, x), indexOf(read, y)});
    EXPECT_EQ(a, b);
    EXPECT_GE(a.size(), 3u);
    PhysMaterialValues values;
    ASSERT_TRUE(PhysMaterialGet(touch.world, 0, 0, &values));
    EXPECT_EQ(values.callback, PhysTouchRecord);
    EXPECT_EQ(values.user, &touched);
  }
}

// A callback set while bodies already touch (under no callback, then a
// touch callback) names their contacts with ids
// that are non-zero, distinct and kept from then on.
TEST(PhysMaterial, CallbackSetLaterGetsIdsForStandingContacts) {
  Scene s;
  PhysMaterialSetElasticity(s.world, 0, 0, 0);
  s.Add(PhysShapeBox(1, 1, 1, nullptr), 10, 0.5f, 10);  // on one face of the floor
  s.Run(300);
  PhysTouchSeen touched;
  PhysMaterialSetTouchCallback(s.world, 0, 0, &touched, PhysTouchRecord);
  s.Run(20);
  Seen seen;
  PhysMaterialSetCallback(s.world, 0, 0, &seen, Record);
  s.Run(1);
  const std::vector<uint64_t> ids = seen.ids;
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()).size(), 4u);
  for (uint64_t id : ids) EXPECT_NE(id, 0u);
  s.Run(20);
  EXPECT_EQ(seen.ids, ids);
}

TEST(PhysMaterial, PairValuesAndCallbacksBelongToTheirGroups) {
  Scene s;
  const int a = PhysMaterialCreateGroup(s.world), b = PhysMaterialCreateGroup(s.world);
  PhysMaterialValues v;
  ASSERT_TRUE(PhysMaterialGet(s.world, a, b, &v));
  EXPECT_FLOAT_EQ(v.elasticity, 0.4f);
  EXPECT_FLOAT_EQ(v.staticFriction, 0.9f);
  EXPECT_FLOAT_EQ(v.kineticFriction, 0.5f);
  EXPECT_FLOAT_EQ(v.softness, 0.1f);
  EXPECT_TRUE(v.collidable);
  PhysMaterialSetFriction(s.world, b, a, 0.7f, 0.3f);  // either order names the pair
  ASSERT_TRUE(PhysMaterialGet(s.world, a, b, &v));
  EXPECT_FLOAT_EQ(v.staticFriction, 0.7f);
  PhysMaterialSetSoftness(s.world, a, b, 0.5f);
  ASSERT_TRUE(PhysMaterialGet(s.world, b, a, &v));
  EXPECT_FLOAT_EQ(v.softness, 0.5f);
  EXPECT_FALSE(PhysMaterialGet(s.world, a, 99, &v));
  PhysMaterialSetElasticity(s.world, 99, a, 1);  // ignored
  // Out of range is clamped; not finite is ignored.
  PhysMaterialSetElasticity(s.world, a, b, 7);
  PhysMaterialSetFriction(s.world, a, b, -1, 1e9f);
  PhysMaterialSetSoftness(s.world, a, b, NAN);
  ASSERT_TRUE(PhysMaterialGet(s.world, a, b, &v));
  EXPECT_FLOAT_EQ(v.elasticity, PHYS_MAX_ELASTICITY);
  EXPECT_FLOAT_EQ(v.staticFriction, 0);
  EXPECT_FLOAT_EQ(v.kineticFriction, PHYS_MAX_FRICTION);
  EXPECT_FLOAT_EQ(v.softness, 0.5f);
  PhysMaterialSetFriction(s.world, a, b, 0.7f, 0.3f);
  // Values set earlier survive a new group.
  PhysMaterialCreateGroup(s.world);
  ASSERT_TRUE(PhysMaterialGet(s.world, a, b, &v));
  EXPECT_FLOAT_EQ(v.staticFriction, 0.7f);
  EXPECT_EQ(PhysMaterialGroupCount(s.world), 4);
}

TEST(PhysMaterial, PairThatDoesNotCollidePassesThrough) {
  Scene s;
  PhysMaterialSetElasticity(s.world, 0, 0, 0);
  PhysBody* b = s.Add(PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 1, 0.6f);
  s.Run(500);
  EXPECT_NEAR(Height(b), 0.5f, 0.01f);  // resting on the floor
  const int g = PhysMaterialCreateGroup(s.world);
  PhysBodySetMaterialGroup(b, g);
  PhysMaterialSetCollidable(s.world, g, 0, false);
  s.Run(500);
  EXPECT_LT(Height(b), -0.5f);
}

TEST(PhysMaterial, CallbackSetsTheContactsElasticity) {
  Scene s;
  PhysMaterialSetElasticity(s.world, 0, 0, 0);
  Seen seen;
  seen.setElasticity = 0.9f;
  PhysMaterialSetCallback(s.world, 0, 0, &seen, Record);
  PhysBody* b = s.Add(PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 1, 2.5f);
  float top = 0;
  bool landed = false;
  for (int i = 0; i < 1500; i++) {
    s.Run(1);
    float v[3];
    PhysBodyGetVelocity(b, v);
    if (v[1] > 0) landed = true;
    if (landed) top = std::max(top, Height(b));
  }
  EXPECT_GT(top, 1.0f);
}

namespace {

struct Buffer {
  std::vector<uint8_t> bytes;
  size_t at = 0;
  static bool Write(void* c, const void* d, size_t n) {
    auto* b = static_cast<Buffer*>(c);
    b->bytes.insert(b->bytes.end(), static_cast<const uint8_t*>(d), static_cast<const uint8_t*>(d) + n);
    return true;
  }
  static bool Read(void* c, void* d, size_t n) {
    auto* b = static_cast<Buffer*>(c);
    if (b->bytes.size() - b->at < n) return false;
    std::memcpy(d, b->bytes.data() + b->at, n);
    b->at += n;
    return true;
  }
};

// A bumpy terrain of size x size cells, attributes by cell.
PhysShape* Terrain(int size, bool optimise) {
  PhysShape* t = PhysShapeTree();
  PhysShapeTreeBegin(t);
  auto h = [](int x, int z) { return 0.3f * std::sin(float(x) * 0.7f) * std::cos(float(z) * 0.5f); };
  for (int z = 0; z < size; z++)
    for (int x = 0; x < size; x++) {
      const float fx = float(x - size / 2), fz = float(z - size / 2);
      // One quad as a face of four points.
      const float quad[12] = {fx,     h(x, z),         fz,     fx,     h(x, z + 1), fz + 1,
                              fx + 1, h(x + 1, z + 1), fz + 1, fx + 1, h(x + 1, z), fz};
      PhysShapeTreeAddFace(t, 4, quad, 12, uint32_t(x + z * size));
    }
  PhysShapeTreeEnd(t, optimise);
  return t;
}

// Where a ball dropped at (x, z) comes to rest after 1.5 s.
std::vector<float> Drops(PhysShape* tree) {
  std::vector<float> out;
  for (float x : {-3.3f, 0.2f, 4.1f}) {
    PhysWorld* w = PhysWorldCreate();
    PhysBody* floor = PhysBodyCreate(w, tree);
    PhysBody* b = PhysBodyCreate(w, PhysShapeSphere(0.4f, 0.4f, 0.4f, nullptr));
    PhysShapeRelease(PhysBodyGetShape(b));
    PhysBodySetMassMatrix(b, 1, 0.1f, 0.1f, 0.1f);
    PhysBodySetForceCallback(b, Gravity);
    Place(b, x, 2, 1.7f);
    for (int i = 0; i < 1500; i++) PhysWorldUpdate(w, 0.001f);
    float m[16];
    PhysBodyGetMatrix(b, m);
    out.insert(out.end(), {m[12], m[13], m[14]});
    PhysBodyDestroy(b);
    PhysBodyDestroy(floor);
    PhysWorldDestroy(w);
  }
  return out;
}

}  // namespace

TEST(PhysTree, FacesAreFannedWeldedAndKeepTheirAttributes) {
  PhysShape* t = Terrain(4, false);
  EXPECT_EQ(PhysShapeTreeTriangleCount(t), 32);
  EXPECT_EQ(PhysShapeTreeAttribute(t, 0), 0u);
  EXPECT_EQ(PhysShapeTreeAttribute(t, 1), 0u);
  EXPECT_EQ(PhysShapeTreeAttribute(t, 2), 1u);
  EXPECT_EQ(PhysShapeTreeAttribute(t, 31), 15u);
  EXPECT_EQ(PhysShapeTreeAttribute(t, 32), 0u);
  PhysShapeRelease(t);
  // Optimising drops a face without area and nothing else.
  PhysShape* o = PhysShapeTree();
  PhysShapeTreeBegin(o);
  const float line[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float two[6] = {0, 0, 0, 1, 1, 1};
  EXPECT_TRUE(PhysShapeTreeAddFace(o, 3, line, 12, 1));
  EXPECT_TRUE(PhysShapeTreeAddFace(o, 3, tri, 12, 2));
  EXPECT_TRUE(PhysShapeTreeAddFace(o, 2, two, 12, 3));  // too few points: nothing
  PhysShapeTreeEnd(o, true);
  EXPECT_EQ(PhysShapeTreeTriangleCount(o), 1);
  EXPECT_EQ(PhysShapeTreeAttribute(o, 0), 2u);
  EXPECT_FALSE(PhysShapeTreeAddFace(o, 3, tri, 12, 2));  // complete: closed for good
  PhysShapeRelease(o);
}

TEST(PhysTree, StreamRoundTripCollidesTheSame) {
  for (bool optimise : {false, true}) {
    PhysShape* t = Terrain(16, optimise);
    // The source travels with the tree.
    uint8_t source[PHYS_TREE_SOURCE_BYTES];
    for (size_t k = 0; k < PHYS_TREE_SOURCE_BYTES; k++) source[k] = uint8_t(k * 17 + 1);
    PhysShapeTreeSetSource(t, source);
    Buffer buf;
    ASSERT_TRUE(PhysShapeTreeSerialize(t, Buffer::Write, &buf));
    std::string error;
    PhysShape* back = PhysShapeTreeDeserialize(Buffer::Read, &buf, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(buf.at, buf.bytes.size());  // exactly its own bytes
    uint8_t got[PHYS_TREE_SOURCE_BYTES] = {};
    ASSERT_TRUE(PhysShapeTreeGetSource(back, got));
    EXPECT_EQ(std::memcmp(got, source, sizeof(got)), 0);
    EXPECT_EQ(PhysShapeTreeTriangleCount(back), PhysShapeTreeTriangleCount(t));
    for (int i = 0; i < PhysShapeTreeTriangleCount(t); i++)
      ASSERT_EQ(PhysShapeTreeAttribute(back, i), PhysShapeTreeAttribute(t, i));
    EXPECT_EQ(Drops(back), Drops(t));
    // Written again, the stream is the same bytes.
    Buffer again;
    ASSERT_TRUE(PhysShapeTreeSerialize(back, Buffer::Write, &again));
    EXPECT_EQ(again.bytes, buf.bytes);
    PhysShapeRelease(back);
    PhysShapeRelease(t);
  }
}

TEST(PhysTree, SourceIsZeroUntilSetAndOnlyATreeHasOne) {
  PhysShape* t = Terrain(2, true);
  uint8_t got[PHYS_TREE_SOURCE_BYTES];
  std::memset(got, 0xAA, sizeof(got));
  ASSERT_TRUE(PhysShapeTreeGetSource(t, got));
  for (uint8_t b : got) EXPECT_EQ(b, 0);
  PhysShape* box = PhysShapeBox(1, 1, 1, nullptr);
  std::memset(got, 0xAA, sizeof(got));
  EXPECT_FALSE(PhysShapeTreeGetSource(box, got));
  for (uint8_t b : got) EXPECT_EQ(b, 0);
  const uint8_t ones[PHYS_TREE_SOURCE_BYTES] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  PhysShapeTreeSetSource(box, ones);  // nothing to keep it in
  EXPECT_FALSE(PhysShapeTreeGetSource(nullptr, got));
  PhysShapeRelease(box);
  PhysShapeRelease(t);
}

TEST(PhysTree, EmptyTreeStreamsAndCollidesWithNothing) {
  PhysShape* t = PhysShapeTree();
  PhysShapeTreeBegin(t);
  PhysShapeTreeEnd(t, true);
  Buffer buf;
  ASSERT_TRUE(PhysShapeTreeSerialize(t, Buffer::Write, &buf));
  PhysShape* back = PhysShapeTreeDeserialize(Buffer::Read, &buf, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(PhysShapeTreeTriangleCount(back), 0);
  Scene s(back);
  PhysBody* b = s.Add(PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 1, 1);
  s.Run(1000);
  EXPECT_LT(Height(b), -1);
  PhysShapeRelease(t);
  // An open tree does not stream.
  PhysShape* open = PhysShapeTree();
  PhysShapeTreeBegin(open);
  EXPECT_FALSE(PhysShapeTreeSerialize(open, Buffer::Write, &buf));
  PhysShapeRelease(open);
}

namespace {

// Changes a stream and mends its checksum, as a forger would.
void Forge(std::vector<uint8_t>& b, size_t at, uint32_t value) {
  for (int k = 0; k < 4; k++) b[at + size_t(k)] = uint8_t(value >> (8 * k));
  const uint32_t c = PhysStreamChecksum(b.data(), b.size() - 4);
  for (int k = 0; k < 4; k++) b[b.size() - 4 + size_t(k)] = uint8_t(c >> (8 * k));
}

}  // namespace

TEST(PhysTree, DamagedStreamsAreRefused) {
  PhysShape* t = Terrain(4, true);
  Buffer good;
  ASSERT_TRUE(PhysShapeTreeSerialize(t, Buffer::Write, &good));
  PhysShapeRelease(t);
  const size_t header = 88 + PHYS_TREE_SOURCE_BYTES, points = 25, triangles = 32;
  const size_t tris = header + points * 12, nodes = tris + triangles * 16;
  const struct {
    const char* name;
    size_t cut;      // keep only this many bytes (0: all)
    size_t flip;     // flip a bit of this byte (0: none)
    size_t forgeAt;  // write this value and mend the checksum (0: none)
    uint32_t forgeValue;
    const char* why;
  } cases[] = {
      {"short header", 40, 0, 0, 0, "stream too short for its header"},
      {"cut payload", 300, 0, 0, 0, "stream ends early"},
      {"no checksum", good.bytes.size() - 2, 0, 0, 0, "stream ends early"},
      {"bit flipped", 0, 200, 0, 0, "checksum mismatch"},
      {"version", 0, 0, 0, 1, "unknown stream version"},  // the one before the source
      {"huge count", 0, 0, 16, 0x7FFFFFFF, "counts out of range"},
      {"length", 0, 0, 84, 12345, "payload length does not match the counts"},
      {"point index", 0, 0, tris, 25, "triangle names a missing point"},
      {"point value", 0, 0, header, 0x7FC00000, "point not finite"},
      {"mesh box", 0, 0, 24, 0xC0200000, "bounds do not match the points"},
      {"bvh box", 0, 0, 60, 0xFF800000, "bounds not finite"},
      {"quantisation", 0, 0, 72, 0x7E000000, "quantisation out of range"},
      {"leaf", 0, 0, nodes + 12, 32, "node names a missing triangle"},
      {"escape", 0, 0, nodes + 12, uint32_t(-100), "node skips out of the tree"},
      {"escape min", 0, 0, nodes + 12, 0x80000000u, "node skips out of the tree"},
  };
  for (const auto& c : cases) {
    Buffer b = good;
    if (c.cut) b.bytes.resize(c.cut);
    if (c.flip) b.bytes[c.flip] ^= 0x10;
    if (c.forgeAt || c.forgeValue) Forge(b.bytes, c.forgeAt, c.forgeValue);
    std::string error;
    EXPECT_EQ(PhysShapeTreeDeserialize(Buffer::Read, &b, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.why) << c.name;
  }
}

TEST(PhysBody, CentreOfMassMovesTheTurningPointNotTheBody) {
  PhysWorld* w = PhysWorldCreate();
  PhysBody* b = PhysBodyCreate(w, PhysShapeBox(2, 1, 1, nullptr));
  PhysShapeRelease(PhysBodyGetShape(b));
  PhysBodySetMassMatrix(b, 1, 1, 1, 1);
  Place(b, 5, 0, 0);
  const float com[3] = {1, 0, 0};
  ASSERT_TRUE(PhysBodySetCenterOfMass(b, com));
  float m[16];
  PhysBodyGetMatrix(b, m);
  EXPECT_FLOAT_EQ(m[12], 5);
  // Spinning about y through the centre of mass (6, 0, 0) for half a turn
  // carries the origin to (7, 0, 0).
  const float spin[3] = {0, float(M_PI), 0};
  PhysBodySetOmega(b, spin);
  for (int i = 0; i < 1000; i++) PhysWorldUpdate(w, 0.001f);
  PhysBodyGetMatrix(b, m);
  EXPECT_NEAR(m[12], 7, 0.01f);
  EXPECT_NEAR(m[0], -1, 0.01f);
  float got[3];
  PhysBodyGetCenterOfMass(b, got);
  EXPECT_FLOAT_EQ(got[0], 1);
  PhysBodyDestroy(b);
  PhysWorldDestroy(w);
}

TEST(PhysBody, MassMakesItDynamicAndATreeStaysStatic) {
  PhysWorld* w = PhysWorldCreate();
  PhysBody* b = PhysBodyCreate(w, PhysShapeBox(1, 1, 1, nullptr));
  PhysShapeRelease(PhysBodyGetShape(b));
  EXPECT_TRUE(PhysBodyIsStatic(b));
  const float v[3] = {1, 0, 0};
  PhysBodySetVelocity(b, v);
  float got[3];
  PhysBodyGetVelocity(b, got);
  EXPECT_FLOAT_EQ(got[0], 0);  // a static body has no velocity
  EXPECT_TRUE(PhysBodySetMassMatrix(b, 3, 1, 2, 3));
  EXPECT_FALSE(PhysBodyIsStatic(b));
  float mass, i0, i1, i2;
  PhysBodyGetMassMatrix(b, &mass, &i0, &i1, &i2);
  EXPECT_FLOAT_EQ(mass, 3);
  EXPECT_FLOAT_EQ(i1, 2);
  PhysShape* tree = Floor(1, 0);
  PhysBody* t = PhysBodyCreate(w, tree);
  PhysShapeRelease(tree);
  EXPECT_FALSE(PhysBodySetMassMatrix(t, 3, 1, 1, 1));
  EXPECT_TRUE(PhysBodyIsStatic(t));
  PhysBodyDestroy(t);
  PhysBodyDestroy(b);
  PhysWorldDestroy(w);
}

TEST(PhysBody, RestingBodySleepsOnlyWithAutomaticSleeping) {
  for (bool sleep : {true, false}) {
    Scene s;
    PhysBody* b = s.Add(PhysShapeBox(1, 1, 1, nullptr), 1, 0.5f);
    PhysBodySetAutoSleep(b, sleep);
    s.Run(4000);
    EXPECT_EQ(PhysBodyIsSleeping(b), sleep);
    EXPECT_EQ(PhysBodyGetAutoSleep(b), sleep);
  }
}

TEST(PhysJoint, BallJointHoldsAHangingBodyThatSwingsFreely) {
  PhysWorld* w = PhysWorldCreate();
  PhysBody* b = PhysBodyCreate(w, PhysShapeBox(0.2f, 0.2f, 0.2f, nullptr));
  PhysShapeRelease(PhysBodyGetShape(b));
  PhysBodySetMassMatrix(b, 1, 0.01f, 0.01f, 0.01f);
  PhysBodySetForceCallback(b, Gravity);
  Place(b, 0, 4, 0);  // hangs 1 m below the pivot
  const float pivot[3] = {0, 5, 0};
  PhysJoint* j = PhysJointBallCreate(w, pivot, b, nullptr);
  ASSERT_NE(j, nullptr);
  const float pin[3] = {0, 1, 0};
  PhysJointBallSetConeLimits(j, pin, 0, 0.1f);
  const float push[3] = {3, 0, 1.5f};
  PhysBodySetVelocity(b, push);
  float highest = 4;
  for (int i = 0; i < 3000; i++) {
    PhysWorldUpdate(w, 0.001f);
    float m[16];
    PhysBodyGetMatrix(b, m);
    const float dx = m[12], dy = m[13] - 5, dz = m[14];
    ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1, 0.002f) << i;
    highest = std::max(highest, m[13]);
  }
  // The cone angle 0 leaves the swing free: 3.35 m/s lifts it 0.57 m.
  EXPECT_NEAR(highest, 4.57f, 0.02f);
  PhysJointDestroy(j);
  // Without the joint it falls.
  for (int i = 0; i < 500; i++) PhysWorldUpdate(w, 0.001f);
  EXPECT_LT(Height(b), 3.5f);
  // A joint to a static child or to itself is refused.
  PhysBody* st = PhysBodyCreate(w, PhysShapeBox(1, 1, 1, nullptr));
  PhysShapeRelease(PhysBodyGetShape(st));
  EXPECT_EQ(PhysJointBallCreate(w, pivot, st, nullptr), nullptr);
  EXPECT_EQ(PhysJointBallCreate(w, pivot, b, b), nullptr);
  PhysBodyDestroy(st);
  PhysBodyDestroy(b);
  PhysWorldDestroy(w);
}

TEST(PhysJoint, TwistStaysWithinItsLimit) {
  PhysWorld* w = PhysWorldCreate();
  PhysBody* b = PhysBodyCreate(w, PhysShapeBox(0.2f, 1, 0.2f, nullptr));
  PhysShapeRelease(PhysBodyGetShape(b));
  PhysBodySetMassMatrix(b, 1, 0.1f, 0.1f, 0.1f);
  PhysBodySetForceCallback(b, [](PhysBody* body, float) {
    Gravity(body, 0);
    const float twist[3] = {0, 2, 0};
    PhysBodyAddTorque(body, twist);
  });
  Place(b, 0, 4.5f, 0);
  const float pivot[3] = {0, 5, 0}, pin[3] = {0, 1, 0};
  PhysJoint* j = PhysJointBallCreate(w, pivot, b, nullptr);
  PhysJointBallSetConeLimits(j, pin, 0, 0.1f);
  for (int i = 0; i < 2000; i++) PhysWorldUpdate(w, 0.001f);
  float m[16];
  PhysBodyGetMatrix(b, m);
  const float angle = std::atan2(-m[2], m[0]);  // turn of the x axis about y
  EXPECT_NEAR(angle, 0.1f, 0.03f);
  EXPECT_NEAR(m[13], 4.5f, 0.01f);
  // Destroying the body first leaves the joint handle safe to destroy.
  PhysBodyDestroy(b);
  PhysJointDestroy(j);
  PhysWorldDestroy(w);
}

TEST(PhysJoint, JoinedBodiesDoNotCollide) {
  PhysWorld* w = PhysWorldCreate();
  PhysShape* box = PhysShapeBox(1, 1, 1, nullptr);
  PhysBody* parent = PhysBodyCreate(w, box);  // static
  PhysBody* child = PhysBodyCreate(w, box);
  PhysShapeRelease(box);
  PhysBodySetMassMatrix(child, 1, 0.2f, 0.2f, 0.2f);
  Place(child, 0.5f, 0, 0);  // overlaps the parent
  const float pivot[3] = {0.5f, 0, 0};
  PhysJoint* j = PhysJointBallCreate(w, pivot, child, parent);
  ASSERT_NE(j, nullptr);
  for (int i = 0; i < 200; i++) PhysWorldUpdate(w, 0.001f);
  float m[16];
  PhysBodyGetMatrix(child, m);
  EXPECT_NEAR(m[12], 0.5f, 1e-3);  // not pushed out of the parent
  PhysBodyDestroy(parent);         // disables the joint
  PhysJointDestroy(j);
  PhysBodyDestroy(child);
  PhysWorldDestroy(w);
}

namespace {

// The polygons a body hands over: point counts and the box of all points.
struct PhysPolygonLog {
  std::vector<int> counts;
  float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
  static void Add(void* context, int n, const float* p) {
    auto* log = static_cast<PhysPolygonLog*>(context);
    log->counts.push_back(n);
    for (int i = 0; i < n; i++)
      for (int k = 0; k < 3; k++) {
        log->lo[k] = std::min(log->lo[k], p[i * 3 + k]);
        log->hi[k] = std::max(log->hi[k], p[i * 3 + k]);
      }
  }
};

}  // namespace

TEST(PhysBody, PolygonsOfEachShapeKindInWorldCoordinates) {
  PhysWorld* w = PhysWorldCreate();
  struct Case {
    const char* what;
    PhysShape* shape;
    int polygons;
    int points;  // of the first polygon
    float half[3];
  };
  const float cube[24] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
  PhysShape* tree = PhysShapeTree();
  PhysShapeTreeBegin(tree);
  const float quad[12] = {-2, 0, -2, 2, 0, -2, 2, 0, 2, -2, 0, 2};
  PhysShapeTreeAddFace(tree, 4, quad, 12, 7);
  PhysShapeTreeEnd(tree, false);
  const Case cases[] = {
      {"box", PhysShapeBox(2, 4, 6, nullptr), 6, 4, {1, 2, 3}},
      {"sphere", PhysShapeSphere(0.5f, 0.5f, 0.5f, nullptr), 8 * 16, 3, {0.5f, 0.5f, 0.5f}},
      {"ellipsoid", PhysShapeSphere(1, 2, 3, nullptr), 8 * 16, 3, {1, 2, 3}},
      {"hull", PhysShapeConvexHull(8, cube, 12, 0, nullptr), 6, 4, {1, 1, 1}},
      {"tree", tree, 2, 3, {2, 0, 2}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.shape, nullptr) << c.what;
    PhysBody* b = PhysBodyCreate(w, c.shape);
    Place(b, 10, 20, 30);
    PhysPolygonLog log;
    EXPECT_EQ(PhysBodyForEachPolygon(b, &PhysPolygonLog::Add, &log), c.polygons) << c.what;
    ASSERT_EQ(int(log.counts.size()), c.polygons) << c.what;
    EXPECT_EQ(log.counts[0], c.points) << c.what;
    const float centre[3] = {10, 20, 30};
    for (int k = 0; k < 3; k++) {
      // The hull is shrunk by its margin (0.04 m); the round shapes' rings
      // reach their full radius only at the equator's sample points.
      EXPECT_NEAR(log.lo[k], centre[k] - c.half[k], 0.045f) << c.what << " axis " << k;
      EXPECT_NEAR(log.hi[k], centre[k] + c.half[k], 0.045f) << c.what << " axis " << k;
    }
    PhysBodyDestroy(b);
    PhysShapeRelease(c.shape);
  }
  // A null shape has no polygons; no body, no call.
  PhysShape* none = PhysShapeNull();
  PhysBody* b = PhysBodyCreate(w, none);
  PhysPolygonLog log;
  EXPECT_EQ(PhysBodyForEachPolygon(b, &PhysPolygonLog::Add, &log), 0);
  EXPECT_EQ(PhysBodyForEachPolygon(nullptr, &PhysPolygonLog::Add, &log), 0);
  EXPECT_TRUE(log.counts.empty());
  PhysBodyDestroy(b);
  PhysShapeRelease(none);
  PhysWorldDestroy(w);
}

// A static box whose shape lies below its origin (the ground of a scene):
// its matrix reads back as placed, crates land on the shape's top where it
// is moved to, and the box keeps its matrix when it is given a mass and
// when it is made static again.
TEST(PhysShape, StaticOffsetBoxIsGroundWhereverItIsPlaced) {
  float down[16];
  Identity(down);
  down[13] = -0.5f;  // the box's top at the body's origin
  const struct {
    const char* name;
    float groundY;  // where the ground body stands
  } cases[] = {{"at the origin", 0.0f}, {"raised 1 m", 1.0f}};
  for (const auto& c : cases) {
    Scene s(Floor(50, -20));
    PhysShape* box = PhysShapeBox(20, 1, 20, down);
    PhysBody* ground = PhysBodyCreate(s.world, box);
    PhysShapeRelease(box);
    Place(ground, 0, c.groundY, 0);
    EXPECT_FLOAT_EQ(Height(ground), c.groundY) << c.name;
    PhysBody* crate = s.Add(PhysShapeBox(1, 1, 1, nullptr), 10, c.groundY + 0.52f);
    s.Run(1500);
    EXPECT_NEAR(Height(crate), c.groundY + 0.5f, 0.01f) << c.name;
    EXPECT_FLOAT_EQ(Height(ground), c.groundY) << c.name;
    // Given a mass and made static again, it stays where it stood.
    PhysBodySetMassMatrix(ground, 5, 1, 1, 1);
    EXPECT_NEAR(Height(ground), c.groundY, 1e-5f) << c.name;
    PhysBodySetMassMatrix(ground, 0, 1, 1, 1);
    EXPECT_NEAR(Height(ground), c.groundY, 1e-5f) << c.name;
    s.Run(100);
    EXPECT_NEAR(Height(crate), c.groundY + 0.5f, 0.01f) << c.name;
    PhysBodyDestroy(ground);
  }
}

namespace {

// Kinetic energy of a body whose principal axes are its matrix's axes (J).
float KineticEnergy(const PhysBody* b) {
  float mass, ix, iy, iz, v[3], w[3], m[16];
  PhysBodyGetMassMatrix(b, &mass, &ix, &iy, &iz);
  PhysBodyGetVelocity(b, v);
  PhysBodyGetOmega(b, w);
  PhysBodyGetMatrix(b, m);
  // The spin in the body's own axes: the matrix's columns are the axes.
  float e = 0.5f * mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  const float moment[3] = {ix, iy, iz};
  for (int a = 0; a < 3; a++) {
    const float s = m[4 * a] * w[0] + m[4 * a + 1] * w[1] + m[4 * a + 2] * w[2];
    e += 0.5f * moment[a] * s * s;
  }
  return e;
}

}  // namespace

// Two car-sized boxes (1,200 kg, 1.7 x 1.0 x 4.0 m) that meet, with no
// gravity and no ground: whatever the pair's elasticity, however they meet
// (head on, across with a spin, or placed half a metre into each other at
// rest), the pair never has more kinetic energy than before the contact.
TEST(PhysContact, TwoCarSizedBodiesThatMeetNeverGainEnergy) {
  const struct {
    const char* what;
    float elasticity;
    float gap;      // between the boxes along x before they meet (m; negative: inside each other)
    float speed;    // of the first towards the second (m/s)
    float offsetZ;  // of the second along z (m)
    float spin;     // of the first about y (rad/s)
  } cases[] = {
      {"head on, no bounce", 0.0f, 0.5f, 10, 0, 0},
      {"head on, the pair's elasticity", 0.4f, 0.5f, 10, 0, 0},
      {"head on, full bounce", 1.0f, 0.5f, 10, 0, 0},
      {"a corner, spinning", 0.4f, 0.5f, 15, 1.8f, 2},
      {"half a metre inside, at rest", 0.4f, -0.5f, 0, 0, 0},
      {"half a metre inside, moving", 0.4f, -0.5f, 5, 1.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s(Floor(50, -100));
    PhysMaterialSetElasticity(s.world, 0, 0, c.elasticity);
    PhysBody* bodies[2];
    for (int i = 0; i < 2; i++) {
      bodies[i] = PhysBodyCreate(s.world, PhysShapeBox(1.7f, 1.0f, 4.0f, nullptr));
      PhysShapeRelease(PhysBodyGetShape(bodies[i]));
      PhysBodySetMassMatrix(bodies[i], 1200, 1500, 1700, 450);
      s.bodies.push_back(bodies[i]);
    }
    Place(bodies[0], 0, 0, 0);
    Place(bodies[1], 1.7f + c.gap, 0, c.offsetZ);
    const float v[3] = {c.speed, 0, 0}, w[3] = {0, c.spin, 0};
    PhysBodySetVelocity(bodies[0], v);
    PhysBodySetOmega(bodies[0], w);
    const float before = KineticEnergy(bodies[0]) + KineticEnergy(bodies[1]);
    float most = before;
    bool touched = false;
    for (int i = 0; i < 1000; i++) {
      s.Run(1);
      touched = touched || PhysWorldContactCount(s.world) > 0;
      most = std::max(most, KineticEnergy(bodies[0]) + KineticEnergy(bodies[1]));
    }
    EXPECT_TRUE(touched);
    EXPECT_LE(most, before * 1.001f + 1.0f) << "from " << before << " J";
  }
}
