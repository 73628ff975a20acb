// WindInfluence: carries every particle with the track's wind (the scene's
// shader parameters hold it): position += factor x dt x power x direction.
// The particle's velocity is unchanged. Without wind it does nothing.
#pragma once

#include <world/worldparticleinfluence.h>

#include <cstdint>

class WindInfluence : public WorldParticleInfluence {
 public:
  explicit WindInfluence(float factor_) : WorldParticleInfluence(factor_) {}
  void Apply(WorldParticleEmitter* emitter, float dt) override;
  const char* KindName() const override { return "wind"; }

 private:
  int32_t spare = 0;
};
