// Samples per second of the second-order low-pass (T 0.001 s, omega 20 rad/s,
// zeta 0.65, running) over a block of 4096 samples of a road-like signal
// (steps, a slow sine and noise), side by side (sidebyside.h) with
//   - a plain direct-form loop in double on the same coefficients, and
//   - liquid-dsp's iirfilt_rrrf (libliquid-dev, float) on the same
//     coefficients, where it is found.
// Before timing, the outputs are checked to agree: the plain loop within
// 1e-12, liquid-dsp within 5e-4 of the signal's range (measured: 1.7e-4), as
// its float coefficients shift the gain of a pole pair this near z = 1
// (omega T = 0.02) by about that much.
//
//   build/bench/benchmarks --benchmark_filter=Tustin2ndOrderLp
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <dynel/tustin2ndorderlp.h>

#include "filterblocks.h"
#include "sidebyside.h"

#ifdef VT_PEER_LIQUID
#include <liquid/liquid.h>
#endif

namespace {

constexpr int kBlock = 4096;
// Range of the signal (and of the output).
constexpr double kRange = 0.07;

const std::vector<double>& Signal() {
  static const std::vector<double> s = [] {
    std::vector<double> v(kBlock);
    uint32_t r = 12345;
    for (int i = 0; i < kBlock; i++) {
      r = r * 1103515245u + 12345u;
      const double noise = double((r >> 16) & 0x7fff) / 32767.0 - 0.5;
      v[size_t(i)] = ((i / 512) % 2 ? 0.05 : -0.02) + 0.03 * std::sin(i * 0.01) + 0.002 * noise;
    }
    return v;
  }();
  return s;
}

Tustin2ndOrderLp MakeFilter() {
  Tustin2ndOrderLp f;
  f.SetSampleTime(0.001);
  f.SetOmega(20);
  f.SetZeta(0.65);
  f.CalcCoefficients();
  f.Reset(0);
  f.SetRunning(true);
  return f;
}

// The difference equation written out, on the filter's coefficients.
struct DirectForm {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  explicit DirectForm(const Tustin2ndOrderLp& f)
      : b0(f.GetB(0)), b1(f.GetB(1)), b2(f.GetB(2)), a1(f.GetA(1)), a2(f.GetA(2)) {}
  void Run(const double* in, double* out, int n) {
    for (int i = 0; i < n; i++) {
      const double x = in[i];
      const double y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      out[i] = y;
    }
  }
};

void RunOurs(Tustin2ndOrderLp& f, const double* in, double* out, int n) {
  for (int i = 0; i < n; i++) {
    f.Update(in[i]);
    out[i] = f.GetOutput();
  }
}

#ifdef VT_PEER_LIQUID
// liquid-dsp's filter on the same coefficients (its a: 1, -a1, -a2).
struct Liquid {
  iirfilt_rrrf q;
  std::vector<float> in, out;
  explicit Liquid(const Tustin2ndOrderLp& f) : in(kBlock), out(kBlock) {
    float b[3] = {float(f.GetB(0)), float(f.GetB(1)), float(f.GetB(2))};
    float a[3] = {1.0f, float(-f.GetA(1)), float(-f.GetA(2))};
    q = iirfilt_rrrf_create(b, 3, a, 3);
    for (int i = 0; i < kBlock; i++) in[size_t(i)] = float(Signal()[size_t(i)]);
  }
  ~Liquid() { iirfilt_rrrf_destroy(q); }
  Liquid(const Liquid&) = delete;
  Liquid& operator=(const Liquid&) = delete;
  void Run() { iirfilt_rrrf_execute_block(q, in.data(), kBlock, out.data()); }
};
#endif

}  // namespace

static void BM_Tustin2ndOrderLp_Filter(benchmark::State& state) {
  Tustin2ndOrderLp f = MakeFilter();
  std::vector<double> out(kBlock);
  for (auto _ : state) {
    RunOurs(f, Signal().data(), out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_Tustin2ndOrderLp_Filter);

static void BM_Tustin2ndOrderLp_VsDirectForm(benchmark::State& state) {
  Tustin2ndOrderLp f = MakeFilter();
  DirectForm d(f);
  std::vector<double> a(kBlock), b(kBlock);
  RunOurs(f, Signal().data(), a.data(), kBlock);
  d.Run(Signal().data(), b.data(), kBlock);
  if (filterblocks::MaxDiff(a, b, kBlock) > 1e-12) {
    state.SkipWithError("the direct-form loop gives other outputs");
    return;
  }
  sidebyside::Compare(
      state,
      [&] {
        RunOurs(f, Signal().data(), a.data(), kBlock);
        benchmark::DoNotOptimize(a.data());
      },
      [&] {
        d.Run(Signal().data(), b.data(), kBlock);
        benchmark::DoNotOptimize(b.data());
      });
  filterblocks::SetSampleRates(state, kBlock);
}
BENCHMARK(BM_Tustin2ndOrderLp_VsDirectForm)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef VT_PEER_LIQUID
static void BM_Tustin2ndOrderLp_VsLiquid(benchmark::State& state) {
  Tustin2ndOrderLp f = MakeFilter();
  Liquid l(f);
  std::vector<double> a(kBlock);
  RunOurs(f, Signal().data(), a.data(), kBlock);
  l.Run();
  if (filterblocks::MaxDiff(a, l.out, kBlock) > 5e-4 * kRange) {
    state.SkipWithError("liquid-dsp gives other outputs");
    return;
  }
  state.counters["max_diff"] = filterblocks::MaxDiff(a, l.out, kBlock);
  sidebyside::Compare(
      state,
      [&] {
        RunOurs(f, Signal().data(), a.data(), kBlock);
        benchmark::DoNotOptimize(a.data());
      },
      [&] {
        l.Run();
        benchmark::DoNotOptimize(l.out.data());
      });
  filterblocks::SetSampleRates(state, kBlock);
}
BENCHMARK(BM_Tustin2ndOrderLp_VsLiquid)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
