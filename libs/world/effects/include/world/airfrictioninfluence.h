// AirFrictionInfluence: slows every moving particle by factor x dt (m/s)
// along its direction of motion; a particle whose velocity would change by
// at most 0.001 in every component stops.
#pragma once

#include <marl/dvector3.h>
#include <world/worldparticleinfluence.h>

class AirFrictionInfluence : public WorldParticleInfluence {
 public:
  explicit AirFrictionInfluence(float factor_) : WorldParticleInfluence(factor_) {}
  void Apply(WorldParticleEmitter* emitter, float dt) override;
  const char* KindName() const override { return "airfriction"; }

 private:
  DVector3 scratch;
};
