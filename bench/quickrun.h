// The quick run of the benchmarks (VT_BENCH_QUICK set, as CTest runs them):
// one short pass each. A benchmark that asks for a minimum time of its own
// gives it through quickrun::MinTime, which the quick run shortens.
#pragma once

#include <cstdlib>

namespace quickrun {

// Seconds a benchmark runs for in the quick run: any pass is longer.
constexpr double kSeconds = 1e-6;

inline bool On() {
  static const bool on = std::getenv("VT_BENCH_QUICK") != nullptr;
  return on;
}

inline double MinTime(double seconds) {
  return On() ? kSeconds : seconds;
}

}  // namespace quickrun
