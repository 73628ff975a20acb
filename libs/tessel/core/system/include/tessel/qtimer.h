// QTimer: a millisecond stopwatch over the monotonic millisecond clock.
// Differences are taken in 32-bit wrapping arithmetic, so a clock wrap
// still adds the right advance.
#pragma once

#include <cstdint>

class QTimer {
 public:
  QTimer();
  void Reset();
  void Start();
  void Stop();
  void Restart();
  bool IsRunning() const { return running != 0; }
  int GetMilliSeconds();
  int GetSeconds();
  void AdjustMilliSeconds(int delta);
  void WaitForTime(int seconds, int milliseconds = 0);
  int GetTime();  // obsolete: reports and returns 0

  // The clock behind every timer (milliseconds, wraps at 2^32). Tests may
  // replace it; null restores the monotonic clock.
  typedef uint32_t (*ClockFunc)();
  static void SetClock(ClockFunc f);
  static uint32_t Now();

 private:
  void Update();

  int32_t accumulated;  // ms
  uint32_t last;        // clock reading at the last update, ms
  uint8_t running;
};
