// VSimTimer: a stopwatch over the simulated time of the manager's clock.
#pragma once

#include <cstdint>

class VSimTimer {
 public:
  void Start();
  void Stop();
  void Reset();
  bool IsRunning() const { return (flags & 1) != 0; }
  int GetElapsed() const;

 private:
  uint32_t flags = 0;               // bit 0: running
  int startTime = 0, stopTime = 0;  // ms of simulated time
};
