/*
 * Owns one physics world of the platform kit and keeps it reachable through a file-level pointer,
 * which the constructor sets and Destroy clears. Update zeroes the contact count and then steps
 * the kit, whose touch callback raises it, so the count belongs to the latest step. The methods
 * that use the kit world test it first, so calls after Destroy do nothing.
 */
#include <dynel/pnewtonworld.h>

#include <marl/dvector3.h>
#include <platform/physics.h>
#include <tessel/qdebug.h>

namespace {
PNewtonWorld* g_world = nullptr;
}  // namespace

PNewtonWorld* PNewtonWorld::GetWorld() {
  return g_world;
}

PNewtonWorld::PNewtonWorld() {
  // A second object would take over g_world, and CountContact would then count on the wrong one.
  if (g_world) qfatal("Can't create more than 1 PNewtonWorld");
  g_world = this;
  contacts = 0;
  world = platform::PhysWorldCreate();
  const int g = platform::PhysMaterialDefaultGroup(world);
  platform::PhysMaterialSetSoftness(world, g, g, 0.05f);
  platform::PhysMaterialSetElasticity(world, g, g, 0.1f);
  platform::PhysMaterialSetCollidable(world, g, g, true);
  platform::PhysMaterialSetFriction(world, g, g, 1.0f, 0.5f);
  // Only the touching pairs are counted: no contact ids needed.
  platform::PhysMaterialSetTouchCallback(world, g, g, this, CountContact);
}

PNewtonWorld::~PNewtonWorld() {
  Destroy();
}

void PNewtonWorld::CountContact(platform::PhysContactJoint*, void*) {
  if (g_world) g_world->contacts++;
}

void PNewtonWorld::Destroy() {
  if (!world) return;
  platform::PhysWorldDestroy(world);
  world = nullptr;
  // Compared before clearing, so destroying one object cannot drop the pointer to another.
  if (g_world == this) g_world = nullptr;
}

void PNewtonWorld::Update(float dt) {
  contacts = 0;
  if (world) platform::PhysWorldUpdate(world, dt);
}

void PNewtonWorld::SetWorldSize(const DVector3& min, const DVector3& max) {
  if (!world) return;
  const float mn[3] = {min.x, min.y, min.z}, mx[3] = {max.x, max.y, max.z};
  if (!platform::PhysWorldSetSize(world, mn, mx))
    qwarn("PNewtonWorld:SetWorldSize; corners are not finite, the world keeps its size");
  const float up[3] = {0, 1, 0};
  for (platform::PhysBody* b = platform::PhysWorldFirstBody(world); b;
       b = platform::PhysWorldNextBody(world, b)) {
    platform::PhysBodySetVelocity(b, up);
    platform::PhysBodySetFrozen(b, false);
  }
}

// Returns the sum of the per-body results, or 0 without a world or a callback.
int PNewtonWorld::ForEachPolygon(PolygonFn fn, void* user) const {
  if (!world || !fn) return 0;
  int n = 0;
  for (platform::PhysBody* b = platform::PhysWorldFirstBody(world); b;
       b = platform::PhysWorldNextBody(world, b))
    n += platform::PhysBodyForEachPolygon(b, fn, user);
  return n;
}
