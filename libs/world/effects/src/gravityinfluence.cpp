/*
 * Sets every live particle's vertical acceleration to -9.81 times the factor, overwriting what was
 * there.
 */
#include <world/gravityinfluence.h>
#include <world/worldparticleemitter.h>

void GravityInfluence::Apply(WorldParticleEmitter* e, float) {
  const float ay = -9.81f * factor;
  for (int i = 0; i < e->GetLiveCount(); i++) e->GetLiveParticle(i)->acceleration.y = ay;
}
