// Waiting in tests for something another thread or process does: poll a
// condition up to a bound generous enough for a loaded machine, instead of
// sleeping a fixed time and hoping.
#pragma once

#include <cstdint>

#include <platform/os_clock.h>

namespace testsupport {

// True as soon as cond() holds; false when it still does not after
// limit_ms milliseconds.
template <class Cond>
bool WaitUntil(Cond cond, int limit_ms = 10000) {
  const uint64_t end = platform::MonotonicMs() + uint64_t(limit_ms);
  while (!cond()) {
    if (platform::MonotonicMs() > end) return false;
    platform::SleepMs(1);
  }
  return true;
}

}  // namespace testsupport
