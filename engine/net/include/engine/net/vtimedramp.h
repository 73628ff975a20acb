// VTimedRamp: a value that rises linearly from 0 to a target over a time,
// after a delay. All ramps read one shared stopwatch, made with the first
// ramp and deleted with the last.
//
// Main thread only.
#pragma once

#include <cstdint>

class VTimedRamp {
 public:
  // A finished ramp at the target.
  explicit VTimedRamp(float target = 0);
  ~VTimedRamp();
  VTimedRamp(const VTimedRamp&) = delete;
  VTimedRamp& operator=(const VTimedRamp&) = delete;

  // Starts now: 0 for delay ms, then up to target over duration ms.
  void Start(float target, int durationMs, int delayMs = 0);
  // The target once finished; before: 0 during the delay, then
  // target * elapsed / duration; reaching the end finishes the ramp.
  float GetValue();
  bool IsDone() const { return done; }

  // Replaces the shared stopwatch's reading (ms) for tests; null restores it.
  static void SetClock(uint32_t (*now)());

 private:
  static uint32_t Now();
  float target;
  int duration = 0, delay = 0;
  uint32_t start = 0;
  bool done = true;
};
