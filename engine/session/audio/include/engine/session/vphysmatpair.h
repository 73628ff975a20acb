// VPhysMatPair: the contact behaviour of one unordered pair of physics
// materials, as "pair_<a>&<b>" blocks of materials.ini give it: elasticity,
// friction, softness, the collide switch, and the impact and scratch sounds
// and particles. Owned by the materials manager; its sounds are its own,
// its particle systems belong to the particle manager.
#pragma once

class VAudioProducer;
class VPhysMatMgr;
class WorldParticleEmitter;

struct VPhysMatPair {
  VPhysMatPair() = default;
  // Destroys the sounds.
  ~VPhysMatPair();
  VPhysMatPair(const VPhysMatPair&) = delete;
  VPhysMatPair& operator=(const VPhysMatPair&) = delete;

  int groupA = -1, groupB = -1;
  bool collide = true;
  float elasticity = 0.4f;
  float kineticFriction = 0.5f;
  float staticFriction = 0.9f;
  float softness = 0.1f;
  // A scratch starts only while |normal . relative velocity| (m/s) stays
  // below this; smoothness (0.0001 to 0.9999) is how much of the last
  // volume each step keeps.
  float scratchAngleThreshold = 0.1f;
  float scratchSmoothness = 1.0f;
  VAudioProducer* impactSound = nullptr;
  float impactFactor = 1.0f;       // volume per m/s of normal speed
  float impactSpeedThreshold = 0;  // m/s
  WorldParticleEmitter* impactParticles = nullptr;
  VAudioProducer* scratchSound = nullptr;  // looping
  float scratchFactor = 1.0f;              // volume per N of contact force (at 10 m/s and more)
  float scratchForceThreshold = 0;         // N
  WorldParticleEmitter* scratchParticles = nullptr;
  VPhysMatMgr* owner = nullptr;  // the manager whose callback the kit calls
};
