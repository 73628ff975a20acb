// VForceFeedback: the controller engine's effect set (at most 10 effects,
// owned) and its wave tables of one period each; the total of the effects'
// outputs is the steering torque the joysticks play.
#pragma once

#include <engine/input/vforcefeedbackeffect.h>

#include <cstdint>

class VForceFeedback {
 public:
  static constexpr int MAX_EFFECTS = 10;
  static constexpr int WAVE_TABLES = 5;
  static constexpr int WAVE_SAMPLES = 1000;

  VForceFeedback();
  ~VForceFeedback();
  VForceFeedback(const VForceFeedback&) = delete;
  VForceFeedback& operator=(const VForceFeedback&) = delete;

  // Takes the effect (false, reported, when full or owned elsewhere).
  bool AddEffect(VForceFeedbackEffect* effect);
  // Table 0 sine, 1 triangle, 2 square, 3 noise, 4 constant (zeros); null
  // (reported) for others.
  const float* GetWaveTable(int n) const;
  void Update(int timeMs);
  float GetTotal() const { return total; }
  int GetCount() const { return count; }
  VForceFeedbackEffect* GetEffect(int i) const { return i >= 0 && i < count ? effects[i] : nullptr; }

 private:
  VForceFeedbackEffect* effects[MAX_EFFECTS] = {};
  int32_t count = 0;
  float tables[WAVE_TABLES][WAVE_SAMPLES] = {};
  float total = 0;
};
