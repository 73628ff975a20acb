// Helpers of the filter benchmarks, whose calls each run a block of samples.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>

namespace filterblocks {

// Largest difference between the first n values of two blocks.
template <class A, class B>
double MaxDiff(const A& a, const B& b, int n) {
  double m = 0;
  for (int i = 0; i < n; i++) m = std::fmax(m, std::fabs(double(a[size_t(i)]) - double(b[size_t(i)])));
  return m;
}

// Samples per microsecond (millions per second) of both sides of a
// sidebyside::Compare whose calls run `block` samples.
inline void SetSampleRates(benchmark::State& state, int block) {
  state.counters["ours_Msamples_s"] = 1e3 * block / state.counters["ours_ns"];
  state.counters["peer_Msamples_s"] = 1e3 * block / state.counters["peer_ns"];
}

}  // namespace filterblocks
