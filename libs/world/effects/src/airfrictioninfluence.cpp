/*
 * Slows each live particle by factor times dt along its own direction of travel, and stops it once
 * braking has nothing left to take.
 */
#include <world/airfrictioninfluence.h>
#include <world/worldparticleemitter.h>

#include <cmath>

void AirFrictionInfluence::Apply(WorldParticleEmitter* e, float dt) {
  for (int i = 0; i < e->GetLiveCount(); i++) {
    WorldParticle* p = e->GetLiveParticle(i);
    DVector3& v = p->velocity;
    if (v.x == 0 && v.y == 0 && v.z == 0) continue;
    v.GetNormalized(&scratch);
    const DVector3 w = v - scratch * (factor * dt);
    // A step that overshoots zero by far makes the components grow instead of shrink, so it ends
    // in rest, not in reverse flight.
    if (std::fabs(v.x) - std::fabs(w.x) > 0.001f || std::fabs(v.y) - std::fabs(w.y) > 0.001f ||
        std::fabs(v.z) - std::fabs(w.z) > 0.001f) {
      v = w;
    } else {
      v.SetToZero();
    }
  }
}
