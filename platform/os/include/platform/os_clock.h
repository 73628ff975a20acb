// The monotonic millisecond clock and sleeping. The clock never jumps with
// changes of the wall-clock time; its origin is arbitrary (system start).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary fixed origin; never goes backward.
uint64_t MonotonicMs();

// Microseconds on the same clock, for finer stopwatches.
uint64_t MonotonicUs();

// Sleeps at least ms milliseconds (0 or less only yields the processor).
// Resumes after interruptions by signals.
void SleepMs(int ms);

// The current local time formatted with strftime into out; always
// terminated. Returns the length (0 when it does not fit).
size_t LocalTimeText(char* out, size_t outSize, const char* format);

// Polls cond() every step_ms milliseconds until it holds or limit_ms have
// passed (limit_ms < 0: no limit). True when it holds. For waiting on what
// another thread or process does when there is nothing to block on.
template <class Cond>
bool PollUntil(Cond cond, int limit_ms, int step_ms = 1) {
  const uint64_t start = MonotonicMs();
  for (;;) {
    if (cond()) return true;
    if (limit_ms >= 0 && MonotonicMs() - start >= uint64_t(limit_ms)) return false;
    SleepMs(step_ms);
  }
}

}  // namespace platform
