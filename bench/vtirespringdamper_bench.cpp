// Samples per second of the wheel's tyre spring-damper with its velocity (the
// composite the wheel steps every 1 ms, at its set-up values) over a block of
// 4096 samples of a road input (kerb-like steps, a slow sine and noise), side
// by side (sidebyside.h) with the same work written out:
//   - plain direct-form loops in double: the second-order spring-damper, the
//     Tustin differentiator (T 1) and the mean of its last two outputs;
//   - liquid-dsp (libliquid-dev, float), where it is found: two iirfilt_rrrf
//     in a row on the same coefficients, and the same mean.
// Before timing, the outputs and velocities are checked to agree: the plain
// loops within 1e-15 m, liquid-dsp within 1e-4 of the output's range (its
// float arithmetic).
//
//   build/bench/benchmarks --benchmark_filter=VTireSpringDamper
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <dynel/vtirespringdamper.h>

#include "filterblocks.h"
#include "sidebyside.h"

#ifdef VT_PEER_LIQUID
#include <liquid/liquid.h>
#endif

namespace {

constexpr int kBlock = 4096;

// Road displacement under the tyre, m.
const std::vector<double>& Road() {
  static const std::vector<double> s = [] {
    std::vector<double> v(kBlock);
    uint32_t r = 777;
    for (int i = 0; i < kBlock; i++) {
      r = r * 1103515245u + 12345u;
      const double noise = double((r >> 16) & 0x7fff) / 32767.0 - 0.5;
      v[size_t(i)] = ((i / 300) % 3 == 1 ? 0.02 : 0.0) + 0.01 * std::sin(i * 0.004) + 0.0005 * noise;
    }
    return v;
  }();
  return s;
}

struct Block {
  std::vector<double> output = std::vector<double>(kBlock), velocity = std::vector<double>(kBlock);
};

void RunOurs(VTireSpringDamper& s, Block& out) {
  const std::vector<double>& road = Road();
  for (int i = 0; i < kBlock; i++) {
    s.Step(road[size_t(i)]);
    out.output[size_t(i)] = s.GetOutput();
    out.velocity[size_t(i)] = s.GetVelocity();
  }
}

struct DirectForm {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // spring-damper
  double dx1 = 0, dy1 = 0;                // differentiator
  explicit DirectForm(const TustinWheelSpringDamper& f)
      : b0(f.GetB(0)), b1(f.GetB(1)), b2(f.GetB(2)), a1(f.GetA(1)), a2(f.GetA(2)) {}
  void Run(Block& out) {
    const std::vector<double>& road = Road();
    for (int i = 0; i < kBlock; i++) {
      const double x = road[size_t(i)];
      const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      const double d = 2.0 * y + -2.0 * dx1 + -1.0 * dy1;
      const double v = 0.5 * (d + dy1);
      dx1 = y;
      dy1 = d;
      out.output[size_t(i)] = y;
      out.velocity[size_t(i)] = v;
    }
  }
};

#ifdef VT_PEER_LIQUID
struct Liquid {
  iirfilt_rrrf springDamper, differentiator;
  std::vector<float> in, output, rate;
  std::vector<double> velocity;
  explicit Liquid(const TustinWheelSpringDamper& f)
      : in(kBlock), output(kBlock), rate(kBlock), velocity(kBlock) {
    float b[3] = {float(f.GetB(0)), float(f.GetB(1)), float(f.GetB(2))};
    float a[3] = {1.0f, float(-f.GetA(1)), float(-f.GetA(2))};
    springDamper = iirfilt_rrrf_create(b, 3, a, 3);
    float db[2] = {2.0f, -2.0f}, da[2] = {1.0f, 1.0f};
    differentiator = iirfilt_rrrf_create(db, 2, da, 2);
    for (int i = 0; i < kBlock; i++) in[size_t(i)] = float(Road()[size_t(i)]);
  }
  ~Liquid() {
    iirfilt_rrrf_destroy(springDamper);
    iirfilt_rrrf_destroy(differentiator);
  }
  Liquid(const Liquid&) = delete;
  Liquid& operator=(const Liquid&) = delete;
  void Run() {
    iirfilt_rrrf_execute_block(springDamper, in.data(), kBlock, output.data());
    iirfilt_rrrf_execute_block(differentiator, output.data(), kBlock, rate.data());
    float last = previous;
    for (int i = 0; i < kBlock; i++) {
      velocity[size_t(i)] = 0.5 * (double(rate[size_t(i)]) + double(last));
      last = rate[size_t(i)];
    }
    previous = last;
  }
  float previous = 0;
};
#endif

}  // namespace

static void BM_VTireSpringDamper_Step(benchmark::State& state) {
  VTireSpringDamper s;
  Block out;
  for (auto _ : state) {
    RunOurs(s, out);
    benchmark::DoNotOptimize(out.output.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_VTireSpringDamper_Step);

static void BM_VTireSpringDamper_VsDirectForm(benchmark::State& state) {
  VTireSpringDamper s;
  DirectForm d(s.GetFilter());
  Block a, b;
  RunOurs(s, a);
  d.Run(b);
  if (filterblocks::MaxDiff(a.output, b.output, kBlock) > 1e-15 ||
      filterblocks::MaxDiff(a.velocity, b.velocity, kBlock) > 1e-15) {
    state.SkipWithError("the direct-form loops give other outputs");
    return;
  }
  sidebyside::Compare(
      state,
      [&] {
        RunOurs(s, a);
        benchmark::DoNotOptimize(a.output.data());
      },
      [&] {
        d.Run(b);
        benchmark::DoNotOptimize(b.output.data());
      });
  filterblocks::SetSampleRates(state, kBlock);
}
BENCHMARK(BM_VTireSpringDamper_VsDirectForm)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef VT_PEER_LIQUID
static void BM_VTireSpringDamper_VsLiquid(benchmark::State& state) {
  VTireSpringDamper s;
  Liquid l(s.GetFilter());
  Block a;
  RunOurs(s, a);
  l.Run();
  const double range = 0.03;  // m
  if (filterblocks::MaxDiff(a.output, l.output, kBlock) > 1e-4 * range ||
      filterblocks::MaxDiff(a.velocity, l.velocity, kBlock) > 1e-4 * range) {
    state.SkipWithError("liquid-dsp gives other outputs");
    return;
  }
  state.counters["max_diff"] = filterblocks::MaxDiff(a.output, l.output, kBlock);
  sidebyside::Compare(
      state,
      [&] {
        RunOurs(s, a);
        benchmark::DoNotOptimize(a.output.data());
      },
      [&] {
        l.Run();
        benchmark::DoNotOptimize(l.velocity.data());
      });
  filterblocks::SetSampleRates(state, kBlock);
}
BENCHMARK(BM_VTireSpringDamper_VsLiquid)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
