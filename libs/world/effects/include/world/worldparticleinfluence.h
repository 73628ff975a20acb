// WorldParticleInfluence: something that changes an emitter's particles on
// every animation step (gravity, wind, air friction). The emitter owns its
// influences and applies them in the order they were added.
//
// Main thread only.
#pragma once

class WorldParticleEmitter;

class WorldParticleInfluence {
 public:
  // A factor of 0 is redundant: the emitter refuses it before making the
  // influence (WorldParticleEmitter::AddInfluence).
  explicit WorldParticleInfluence(float factor_) : factor(factor_) {}
  virtual ~WorldParticleInfluence() {}
  virtual void Apply(WorldParticleEmitter* emitter, float dt) = 0;
  // The kind's name, as the settings key names it.
  virtual const char* KindName() const = 0;
  float GetFactor() const { return factor; }
  // The text of the refusal of a factor of zero.
  static const char* ZeroFactorText() {
    return "Adding a Particle Influence with factor zero is redundant. Please remove!\n";
  }

 protected:
  float factor;
};
