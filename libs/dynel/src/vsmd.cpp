/*
 * Moves a point after a target with a damped spring, while a leash limits how far it can fall
 * behind. SetTarget supplies the target, Step advances target and point together, and GetLag reads
 * the distance between them. A k or maxdist of 0 turns the spring off: SetTarget then places the
 * point directly and Step does nothing. The target is owned here and gone after Destroy, so these
 * calls must come before it.
 */
#include <dynel/vsmd.h>

#include <cmath>
#include <cstdio>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

namespace {
constexpr float kMinMass = 0.00001f;   // kg
// The jump starts at the square root of this, about 3.24 leash lengths.
constexpr float kJumpFactor2 = 10.5f;  // squared leash multiple beyond which the point jumps

float Distance2(const DVector3& a, const DVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}
}  // namespace

VSMD::VSMD(float mass_, float k_, float damping_)
    : mass(mass_),
      k(k_),
      damping(damping_),
      position(0, 0, 0),
      velocity(0, 0, 0),
      spare(0, 0, 0),
      force(0, 0, 0),
      target(new Target()) {
  target->position.Set(0, 0, 0);
  target->velocity.Set(0, 0, 0);
}

VSMD::~VSMD() {
  Destroy();
}

void VSMD::Destroy() {
  delete target;
  // Nulled so that the destructor can follow an explicit Destroy without deleting twice.
  target = nullptr;
}

void VSMD::Load(QInfo* info, const char* prefix) {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.k", prefix);
  // A missing k loads as 0, which turns the spring off.
  k = info->GetFloat(key, 0);
  std::snprintf(key, sizeof(key), "%s.mass", prefix);
  mass = info->GetFloat(key, 1.0f);
  // Step divides by the mass, so a tiny one would give enormous accelerations.
  if (mass < kMinMass) {
    qwarn("VSMD: mass can't be close to 0; boosted to 1 kg (%s)", key);
    mass = 1.0f;
  }
  std::snprintf(key, sizeof(key), "%s.damping", prefix);
  damping = info->GetFloat(key, 10.0f);
  std::snprintf(key, sizeof(key), "%s.maxdist", prefix);
  maxdist = info->GetFloat(key, 10.0f);
}

void VSMD::Save(QInfo* info, const char* prefix) const {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.k", prefix);
  info->SetFloat(key, k);
  std::snprintf(key, sizeof(key), "%s.mass", prefix);
  info->SetFloat(key, mass);
  std::snprintf(key, sizeof(key), "%s.damping", prefix);
  info->SetFloat(key, damping);
  std::snprintf(key, sizeof(key), "%s.maxdist", prefix);
  info->SetFloat(key, maxdist);
}

void VSMD::SetTarget(const DVector3& pos, const DVector3* vel) {
  target->position = pos;
  if (vel)
    target->velocity = *vel;
  else
    target->velocity.Set(0, 0, 0);
  if (k == 0 || maxdist == 0) {
    position = pos;
    force.Set(0, 0, 0);
  }
}

// Gives point and target the same place and speed, so the spring starts without lag or relative
// motion.
void VSMD::Reset(const DVector3& pos, const DVector3* vel) {
  target->position = pos;
  position = pos;
  if (vel) {
    target->velocity = *vel;
    velocity = *vel;
  } else {
    target->velocity.Set(0, 0, 0);
    velocity.Set(0, 0, 0);
  }
  force.Set(0, 0, 0);
}

void VSMD::Step(float dt) {
  if (k == 0 || maxdist == 0) return;
  DVector3& tp = target->position;
  const DVector3& tv = target->velocity;
  // The target coasts at its own velocity between SetTarget calls.
  tp.x += tv.x * dt;
  tp.y += tv.y * dt;
  tp.z += tv.z * dt;
  force.Set((tp.x - position.x) * k, (tp.y - position.y) * k, (tp.z - position.z) * k);
  // Damping works on the speed relative to the target, so a point keeping pace with it is not
  // slowed.
  const DVector3 fd(damping * (velocity.x - tv.x), damping * (velocity.y - tv.y),
                    damping * (velocity.z - tv.z));
  const DVector3 a((force.x - fd.x) / mass, (force.y - fd.y) / mass, (force.z - fd.z) / mass);
  // Uses the velocity from before this step, so the positions must be updated ahead of the
  // velocities.
  position.x += velocity.x * dt + 0.5f * a.x * dt * dt;
  position.y += velocity.y * dt + 0.5f * a.y * dt * dt;
  position.z += velocity.z * dt + 0.5f * a.z * dt * dt;
  velocity.x += a.x * dt;
  velocity.y += a.y * dt;
  velocity.z += a.z * dt;
  // Leash.
  const float d2 = Distance2(position, tp);
  const float m2 = maxdist * maxdist;
  // With a leash of 10, a distance of 40 (squared 1600, above 1050) jumps onto the target, while
  // 20 gives s = 0.5 and is pulled back to 10. Velocity is kept in both cases.
  if (d2 > kJumpFactor2 * m2) {
    position = tp;
  } else if (d2 > m2) {
    const float d = std::sqrt(d2);
    const float excess = d - maxdist;
    if (excess > 0.01f) {
      const float s = excess / d;
      position.x += (tp.x - position.x) * s;
      position.y += (tp.y - position.y) * s;
      position.z += (tp.z - position.z) * s;
    }
  }
}

float VSMD::GetLag() const {
  return std::sqrt(Distance2(position, target->position));
}
