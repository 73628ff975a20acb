// The monotonic millisecond clock and sleeping. The clock never jumps with
// changes of the wall-clock time; its origin is arbitrary (system start).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary fixed origin; never goes backward.
uint64_t MonotonicMs();

// Microseconds on the same clock, for finer stopwatches.
uint64_t MonotonicUs();

// Sleeps at least ms milliseconds (0 or less only yields the processor).
// Resumes after interruptions by signals.
void SleepMs(int ms);

}  // namespace platform
