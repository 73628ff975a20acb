// GravityInfluence: sets every particle's acceleration to -9.81 m/s^2 times
// the factor along y.
#pragma once

#include <world/worldparticleinfluence.h>

class GravityInfluence : public WorldParticleInfluence {
 public:
  explicit GravityInfluence(float factor_) : WorldParticleInfluence(factor_) {}
  void Apply(WorldParticleEmitter* emitter, float dt) override;
  const char* KindName() const override { return "gravity"; }
};
