#include <platform/os_clock.h>

#include <sched.h>
#include <time.h>
#include <cerrno>
#include <ctime>

namespace platform {

uint64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t MonotonicMs() {
  // Straight from the reading (one division), the same value as
  // MonotonicUs() / 1000.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SleepMs(int ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  timespec req{ms / 1000, long(ms % 1000) * 1000000L};
  // clock_nanosleep with a relative time leaves the rest in 'req' when a
  // signal interrupts it; go on sleeping for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &req) == EINTR) {
  }
}

size_t LocalTimeText(char* out, size_t outSize, const char* format) {
  if (!out || outSize == 0) return 0;
  out[0] = 0;
  time_t now = ::time(nullptr);
  struct tm lt;
  if (!::localtime_r(&now, &lt)) return 0;
  size_t n = ::strftime(out, outSize, format, &lt);
  if (n == 0) out[0] = 0;
  return n;
}

}  // namespace platform
