// VForceFeedbackEffect: one wave of the engine's force-feedback set. The
// phase runs 0 .. 999 over one period; frequency is periods per second and
// the simulation time is in ms.
#pragma once

#include <cstdint>

class VForceFeedback;

class VForceFeedbackEffect {
 public:
  enum Wave { SINE = 0, TRIANGLE = 1, SQUARE = 2, NOISE = 3, CONSTANT = 4 };

  explicit VForceFeedbackEffect(int wave);
  void Update(int timeMs);

  void SetAmplitude(float a) { amplitude = a; }
  void SetFrequency(float f) { frequency = f; }
  float GetAmplitude() const { return amplitude; }
  float GetFrequency() const { return frequency; }
  float GetOutput() const { return output; }
  float GetWaveValue() const { return waveValue; }
  int GetPhase() const { return phase; }
  int GetWave() const { return wave; }
  bool IsEnabled() const { return enabled != 0; }
  VForceFeedback* GetOwner() const { return owner; }
  void SetOwner(VForceFeedback* o) { owner = o; }

 private:
  int32_t enabled = 1;
  int32_t wave;
  float amplitude = 1, frequency = 1;
  int32_t lastTime = 0, phase = 0;
  VForceFeedback* owner = nullptr;
  float output = 0, waveValue = 0;
};
