// Our code and a peer library timed side by side on the same work.
//
// A comparison runs 21 rounds; each round times a batch of our calls and a
// batch of the peer's (the order swaps every round, so a load that rises or
// falls during the run touches both alike), each batch long enough to time
// (about 2 ms). Reported as counters:
//   ours_ns, peer_ns      median time per call of each side
//   ratio                 median of the rounds' ours / peer (below 1: ours is faster)
//   ratio_lo, ratio_hi    the spread: the lowest and highest of the rounds' ratios
// The benchmark's own time is the whole comparison. Before timing, the
// caller checks that both sides give the same result and skips with an error
// when they do not.
//
// The batches are timed with the calling thread's CPU time: on a loaded
// machine the wall clock also counts the time the thread waited for a core,
// which lands on one side or the other by chance. A pair whose work waits
// (on the network, or on a graphics driver that draws in threads of its own)
// is timed with the wall clock instead: Compare(state, ours, peer,
// sidebyside::Clock::WALL).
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

#include "quickrun.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace sidebyside {

constexpr int kRounds = 21;
constexpr double kBatchNs = 2e6;

// What a batch is timed with.
enum class Clock {
  THREAD_CPU,  // the calling thread's CPU time (the default)
  WALL,        // the wall clock: for work that waits or runs in other threads
};

// Nanoseconds on the clock.
inline double Now(Clock clock) {
  if (clock == Clock::WALL)
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Nanoseconds per call over a batch of n calls.
template <class F>
double TimeBatch(F& f, int64_t n, Clock clock) {
  const double t0 = Now(clock);
  for (int64_t i = 0; i < n; i++) f();
  const double t1 = Now(clock);
  return (t1 - t0) / static_cast<double>(n);
}

// Calls in a batch of about kBatchNs (at least one).
template <class F>
int64_t BatchSize(F& f, Clock clock) {
  int64_t n = 1;
  for (;;) {
    const double per = TimeBatch(f, n, clock);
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
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times ours() against peer() and sets the counters. Register the benchmark
// with ->Iterations(1) (one comparison is many timed batches already).
template <class Ours, class Peer>
void Compare(benchmark::State& state, Ours ours, Peer peer, Clock clock = Clock::THREAD_CPU) {
  WarmHeap();
  std::vector<double> o, p, r;
  for (auto _ : state) {
    // The quick run (quickrun.h) proves both sides run: one call of each.
    const bool quick = quickrun::On();
    const int64_t nOurs = quick ? 1 : BatchSize(ours, clock), nPeer = quick ? 1 : BatchSize(peer, clock);
    const int rounds = quick ? 1 : kRounds;
    for (int round = 0; round < rounds; round++) {
      double a, b;
      if (round % 2 == 0) {
        a = TimeBatch(ours, nOurs, clock);
        b = TimeBatch(peer, nPeer, clock);
      } else {
        b = TimeBatch(peer, nPeer, clock);
        a = TimeBatch(ours, nOurs, clock);
      }
      o.push_back(a);
      p.push_back(b);
      r.push_back(a / b);
    }
  }
  state.counters["ours_ns"] = Median(o);
  state.counters["peer_ns"] = Median(p);
  state.counters["ratio"] = Median(r);
  if (!r.empty()) {
    const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
    state.counters["ratio_lo"] = *lo;
    state.counters["ratio_hi"] = *hi;
  }
}

}  // namespace sidebyside
