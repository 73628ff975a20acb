// QTimer: a millisecond stopwatch over the monotonic millisecond clock.
// Differences are taken in 32-bit wrapping arithmetic, so a clock wrap
// still adds the right advance.
#pragma once

#include <cstdint>

#include <platform/os_clock.h>

class QTimer {
 public:
  QTimer();
  void Reset();
  void Start();
  void Stop();
  void Restart();
  bool IsRunning() const { return running != 0; }
  // Inline: the network layer reads its clock for every message.
  int GetMilliSeconds() {
    Update();
    return accumulated;
  }
  int GetSeconds();
  void AdjustMilliSeconds(int delta);
  void WaitForTime(int seconds, int milliseconds = 0);
  int GetTime();  // obsolete: reports and returns 0

  // The clock behind every timer (milliseconds, wraps at 2^32). Tests may
  // replace it; null restores the monotonic clock.
  typedef uint32_t (*ClockFunc)();
  static void SetClock(ClockFunc f) { clock = f; }
  static uint32_t Now() { return clock ? clock() : uint32_t(platform::MonotonicMs()); }

 private:
  void Update() {
    if (!running) return;
    const uint32_t now = Now();
    // Wrapping difference: right across the clock's 2^32 wrap.
    accumulated = int32_t(uint32_t(accumulated) + (now - last));
    last = now;
  }

  static inline ClockFunc clock = nullptr;  // null: the monotonic clock

  int32_t accumulated;  // ms
  uint32_t last;        // clock reading at the last update, ms
  uint8_t running;
};
