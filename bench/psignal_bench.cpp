// Resampling a live run's signal for a graph: 360,000 samples (an hour at
// 0.1 s) read at 1,000 evenly spread columns, plus the signal's minimum and
// maximum, as a graph does each frame. Side by side with GSL's linear
// interpolation (gsl_interp over the same samples as doubles, initialised
// once) and gsl_stats_float_minmax; both must give the same column values
// (within the float precision of a time near an hour) and the same range.
//
//   build/bench/benchmarks --benchmark_filter=PSignal
#include <dynel/psignal.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef VT_PEER_GSL
#include <gsl/gsl_interp.h>
#include <gsl/gsl_statistics_float.h>

#include "sidebyside.h"
#endif

namespace {

constexpr int kSamples = 360000;
constexpr int kColumns = 1000;
constexpr float kStep = 0.1f;  // s

// A speed trace (m/s): laps of about 90 s with a little noise.
float Speed(int i) {
  const double t = i * 0.1;
  return float(40 + 25 * std::sin(t * 0.07) + 5 * std::sin(t * 1.3));
}

struct Run {
  PSignal signal{kSamples};
  std::vector<double> t, v;
  std::vector<float> columns;  // s
  Run() {
    signal.SetTimeStep(kStep);
    float* s = signal.GetSamples();
    for (int i = 0; i < kSamples; i++) s[i] = Speed(i);
    signal.SetCount(kSamples);
    for (int i = 0; i < kSamples; i++) {
      t.push_back(double(signal.GetTimeAt(i)));
      v.push_back(double(s[i]));
    }
    const float end = signal.GetTimeAt(kSamples - 1);
    for (int c = 0; c < kColumns; c++) columns.push_back(end * float(c) / float(kColumns - 1));
  }
};

Run& GetRun() {
  static Run r;
  return r;
}

float Ours(const Run& r, std::vector<float>* out, float* lo, float* hi) {
  float sum = 0;
  for (int c = 0; c < kColumns; c++) {
    const float v = r.signal.GetValueAt(r.columns[size_t(c)]);
    (*out)[size_t(c)] = v;
    sum += v;
  }
  r.signal.GetMinMax(lo, hi);
  return sum;
}

void BM_PSignal_Resample(benchmark::State& state) {
  Run& r = GetRun();
  std::vector<float> out(kColumns);
  float lo, hi;
  for (auto _ : state) benchmark::DoNotOptimize(Ours(r, &out, &lo, &hi));
  state.SetItemsProcessed(int64_t(state.iterations()) * kColumns);
}
BENCHMARK(BM_PSignal_Resample);

#ifdef VT_PEER_GSL
struct Gsl {
  gsl_interp* interp;
  gsl_interp_accel* acc;
  explicit Gsl(const Run& r)
      : interp(gsl_interp_alloc(gsl_interp_linear, kSamples)), acc(gsl_interp_accel_alloc()) {
    gsl_interp_init(interp, r.t.data(), r.v.data(), kSamples);
  }
  ~Gsl() {
    gsl_interp_accel_free(acc);
    gsl_interp_free(interp);
  }
  Gsl(const Gsl&) = delete;
  Gsl& operator=(const Gsl&) = delete;
  double Resample(const Run& r, std::vector<double>* out, float* lo, float* hi) const {
    double sum = 0;
    for (int c = 0; c < kColumns; c++) {
      const double v = gsl_interp_eval(interp, r.t.data(), r.v.data(), double(r.columns[size_t(c)]), acc);
      (*out)[size_t(c)] = v;
      sum += v;
    }
    gsl_stats_float_minmax(lo, hi, r.signal.GetSamples(), 1, size_t(kSamples));
    return sum;
  }
};

void BM_PSignal_ResampleVsGsl(benchmark::State& state) {
  Run& r = GetRun();
  Gsl g(r);
  std::vector<float> ours(kColumns);
  std::vector<double> peer(kColumns);
  float lo, hi, plo, phi;
  Ours(r, &ours, &lo, &hi);
  g.Resample(r, &peer, &plo, &phi);
  if (lo != plo || hi != phi) {
    state.SkipWithError("minimum and maximum differ");
    return;
  }
  for (int c = 0; c < kColumns; c++) {
    // A column time near an hour carries about 4 ms of float rounding: less
    // than 0.05 m/s on this trace.
    if (std::fabs(double(ours[size_t(c)]) - peer[size_t(c)]) > 0.05) {
      state.SkipWithError("column values differ");
      return;
    }
  }
  sidebyside::Compare(
      state, [&] { benchmark::DoNotOptimize(Ours(r, &ours, &lo, &hi)); },
      [&] { benchmark::DoNotOptimize(g.Resample(r, &peer, &plo, &phi)); });
}
BENCHMARK(BM_PSignal_ResampleVsGsl)->Iterations(1);
#endif

}  // namespace
