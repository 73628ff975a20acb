// Our code and a peer library timed side by side on the same work.
//
// A comparison runs 21 rounds; each round times a batch of our calls and a
// batch of the peer's (the order swaps every round, so a load that rises or
// falls during the run touches both alike), each batch long enough to time
// (about 2 ms). Reported as counters:
//   ours_ns, peer_ns  median time per call of each side
//   ratio             median of the rounds' ours / peer (below 1: ours is faster)
// The benchmark's own time is the whole comparison. Before timing, the
// caller checks that both sides give the same result and skips with an error
// when they do not.
//
// Both sides allocate from a warm heap: the harness asks the C library to keep
// freed memory instead of handing it back to the system, since on a virtual
// machine the page faults of memory fetched again can cost more than the work
// measured, and would decide the ratio by where the allocator happened to put
// a block.
//
// On a shared machine pin the run to two cores, e.g.
//   taskset -c 2,3 build/bench/benchmarks --benchmark_filter=Vs
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace sidebyside {

constexpr int kRounds = 21;
constexpr double kBatchNs = 2e6;

// Nanoseconds per call over a batch of n calls.
template <class F>
double TimeBatch(F& f, int64_t n) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < n; i++) f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
}

// Calls in a batch of about kBatchNs (at least one).
template <class F>
int64_t BatchSize(F& f) {
  int64_t n = 1;
  for (;;) {
    const double per = TimeBatch(f, n);
    if (per * static_cast<double>(n) >= kBatchNs / 8 || n >= (int64_t{1} << 30))
      return std::max<int64_t>(1, static_cast<int64_t>(kBatchNs / std::max(per, 0.01)));
    n *= 8;
  }
}

inline void WarmHeap() {
  static const bool done = [] {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
  }();
  (void)done;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times ours() against peer() and sets the counters. Register the benchmark
// with ->Iterations(1) (one comparison is many timed batches already).
template <class Ours, class Peer>
void Compare(benchmark::State& state, Ours ours, Peer peer) {
  WarmHeap();
  std::vector<double> o, p, r;
  for (auto _ : state) {
    const int64_t nOurs = BatchSize(ours), nPeer = BatchSize(peer);
    for (int round = 0; round < kRounds; round++) {
      double a, b;
      if (round % 2 == 0) {
        a = TimeBatch(ours, nOurs);
        b = TimeBatch(peer, nPeer);
      } else {
        b = TimeBatch(peer, nPeer);
        a = TimeBatch(ours, nOurs);
      }
      o.push_back(a);
      p.push_back(b);
      r.push_back(a / b);
    }
  }
  state.counters["ours_ns"] = Median(o);
  state.counters["peer_ns"] = Median(p);
  state.counters["ratio"] = Median(r);
}

}  // namespace sidebyside
