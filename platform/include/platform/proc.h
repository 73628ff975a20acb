// Process facts for the log and timers: process id, clocks, local time text,
// yielding. Plain POSIX underneath.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

int procId();
// Monotonic milliseconds since an arbitrary start; wraps at 2^32.
uint32_t procMilliseconds();
// Local time formatted with strftime; always terminated. Returns the length.
size_t procLocalTime(char* out, size_t outSize, const char* format);
// Gives up the rest of the time slice.
void procYield();
void procSleepMs(int ms);

}  // namespace platform
