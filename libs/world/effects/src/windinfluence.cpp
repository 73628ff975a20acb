/*
 * Shifts live particles by wind direction times power, factor and dt, leaving their velocity
 * alone; without a scene or wind nothing moves.
 */
#include <world/windinfluence.h>
#include <world/worldparticleemitter.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>
#include <world/worldwind.h>

void WindInfluence::Apply(WorldParticleEmitter* e, float dt) {
  WorldScene* s = e->GetScene();
  const WorldWind* w = s ? s->GetShaderParams()->wind : nullptr;
  if (!w) return;
  const DVector3 d = w->currentDirection * (factor * dt * w->currentPower);
  for (int i = 0; i < e->GetLiveCount(); i++) e->GetLiveParticle(i)->position += d;
}
