#include "platform/os_clock.h"

#include <sched.h>
#include <time.h>
#include <cerrno>

namespace platform {

uint64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

uint64_t MonotonicMs() {
  return MonotonicUs() / 1000u;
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

}  // namespace platform
