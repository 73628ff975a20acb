// PNewtonWorld: the one physics world of the process. The engine manager
// creates it at start-up and destroys it at shut-down; every simulation
// step calls Update(0.001) after the cars' pre-steps. The physics materials
// add their groups and pairs to the same kit world.
//
// A new world gives the pair of the default material group with itself:
// softness 0.05, elasticity 0.1, collidable, static friction 1.0, kinetic
// friction 0.5, and a contact callback that only counts the touching pairs
// of each update.
//
// Thread: the simulation thread (the physics thread when that runs); the
// process-wide pointer is written only by construction and Destroy.
#pragma once

class DVector3;
namespace platform {
struct PhysWorld;
struct PhysContactJoint;
}  // namespace platform

class PNewtonWorld {
 public:
  // A second world while one exists ends the program ("Can't create more
  // than 1 PNewtonWorld").
  PNewtonWorld();
  ~PNewtonWorld();
  PNewtonWorld(const PNewtonWorld&) = delete;
  PNewtonWorld& operator=(const PNewtonWorld&) = delete;

  // Frees the kit world and clears the process-wide pointer; again: nothing.
  void Destroy();
  // Advances the world by dt seconds; the kit clamps a step into 0.001 to
  // 1/60 s, so 0 advances it by 1 ms. Sets the contact counter to 0 first.
  void Update(float dt);
  // The box (m) in which the kit simulates bodies; every body present gets
  // the velocity (0, 1, 0) m/s and is woken.
  void SetWorldSize(const DVector3& min, const DVector3& max);
  // Touching pairs of the default group in the last update (0 once the
  // physics materials replaced the default pair's callback).
  int GetContactCount() const { return contacts; }
  platform::PhysWorld* GetKitWorld() const { return world; }
  // Every body's collision polygons in world coordinates (m), count
  // points of three floats each, in the kit's body order (the wireframe
  // overlays). Answers the number of polygons.
  using PolygonFn = void (*)(void* user, int count, const float* points);
  int ForEachPolygon(PolygonFn fn, void* user) const;

  // The one world, or null.
  static PNewtonWorld* GetWorld();

 private:
  static void CountContact(platform::PhysContactJoint* joint, void* user);

  platform::PhysWorld* world = nullptr;
  int contacts = 0;
};
