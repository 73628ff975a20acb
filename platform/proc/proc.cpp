/*
 * Thin wrappers over POSIX calls for the process id, a monotonic millisecond counter, formatted
 * local time, and yielding or sleeping.
 */
#include <platform/proc.h>

#include <ctime>
#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace platform {

int procId() { return int(::getpid()); }

uint32_t procMilliseconds() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  // Wraps to 0 after 2^32 ms, about 49.7 days, so measure spans by unsigned subtraction.
  return uint32_t(ms);
}

size_t procLocalTime(char* out, size_t outSize, const char* format) {
  if (!out || outSize == 0) return 0;
  out[0] = 0;
  time_t now = ::time(nullptr);
  struct tm lt;
  if (!::localtime_r(&now, &lt)) return 0;
  size_t n = ::strftime(out, outSize, format, &lt);
  if (n == 0) out[0] = 0;
  return n;
}

void procYield() { ::sched_yield(); }

void procSleepMs(int ms) {
  if (ms <= 0) {
    ::sched_yield();
    return;
  }
  timespec ts{ms / 1000, long(ms % 1000) * 1000000L};
  // An interrupting signal leaves the unslept time in ts, so the next round sleeps only the rest.
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
