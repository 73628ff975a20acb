// WorldFrameClock: the clock of the painted frame, one per process. The race
// scene's painter fills it at the start of every painted frame (simulation
// time in milliseconds, step since the previous frame in seconds); the
// renderer reads the time for the `time` uniform and the step for `dt`.
//
// Main thread only.
#pragma once

#include <cstdint>

struct WorldFrameClock {
  int32_t time = 0;    // simulation time, ms
  float step = 0;      // seconds since the previous painted frame
  float stepCopy = 0;  // kept equal to step by its writer

  // The process's clock, made zeroed on first use.
  static WorldFrameClock* Get();
  static float GetStep() { return Get()->step; }
  // Sets the time and the step (and its copy).
  void Set(int32_t timeMs, float stepSeconds) {
    time = timeMs;
    step = stepSeconds;
    stepCopy = stepSeconds;
  }
};
