// Spline evaluation over the same 1,000 unevenly spaced keys (samples of a
// smooth curve): our Hermite spline (cached tangents with a binary search,
// and the direct clamped form) against GSL's natural cubic spline with its
// lookup accelerator, for random times and for a sweep in time order. Both
// must pass through the keys and stay close to the sampled curve.
//
//   build/bench/benchmarks --benchmark_filter=Spline
#include <marl/dnonuniformhermitespline.h>
#include <marl/marlrandom.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef VT_PEER_GSL
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>
#endif

namespace {

constexpr int kKeys = 1000;
constexpr int kSamples = 10000;

// The keys are kept in double, as GSL takes them, and are narrowed to float for our spline. The
// sample times are float for both, so both evaluate at the same times.
struct Keys {
  std::vector<double> t, v;
  std::vector<float> randomTimes, sweepTimes;
};

// The two waves have periods of about 9 and 3.3, so keys at most 0.15 apart follow the curve
// closely.
double Curve(double t) {
  return std::sin(t * 0.7) + 0.3 * std::cos(t * 1.9);
}

// Built once from a fixed seed, so all the rows share the same keys and times. The times rise
// strictly from 0, which GSL requires of its x values.
const Keys& GetKeys() {
  static const Keys k = [] {
    Keys k;
    marlSeedRandom(99);
    double t = 0;
    for (int i = 0; i < kKeys; i++) {
      k.t.push_back(t);
      k.v.push_back(Curve(t));
      t += 0.05 + 0.1 * double(marlRandom()) / 32767;  // 0.05 to 0.15 apart
    }
    // Samples are scaled to the last key's time, so they fall within the keys. The sweep has
    // 10,000 samples over 999 gaps, about ten in a row per gap.
    double end = k.t.back();
    for (int i = 0; i < kSamples; i++) {
      k.randomTimes.push_back(float(end * double(marlRandom()) / 32767));
      k.sweepTimes.push_back(float(end * double(i) / kSamples));
    }
    return k;
  }();
  return k;
}

void Fill(DNonUniformHermiteSpline* s) {
  const Keys& k = GetKeys();
  s->flags = 0;  // open
  for (int i = 0; i < kKeys; i++) s->AddPoint(float(k.t[size_t(i)]), float(k.v[size_t(i)]));
  // The tangents are cached and depend on neighbouring keys, so they are computed only after the
  // last point is in. Adding a point later would call for computing them again.
  s->ComputeTangents();
}

// Through the keys, and near the curve between them (the two methods make
// different curves: a natural cubic and Hermite segments with averaged
// slopes).
bool CloseToTheCurve(double (*eval)(double, void*), void* ctx) {
  const Keys& k = GetKeys();
  // Each round also tests the middle of the gap to the next key, so the loop ends one key before
  // the last.
  for (size_t i = 0; i + 1 < k.t.size(); i++) {
    // Our keys were rounded to float, which near t = 100 moves a time by up to about 4e-6, so
    // exact equality cannot be asked for.
    if (std::fabs(eval(k.t[i], ctx) - k.v[i]) > 1e-4) return false;
    double mid = 0.5 * (k.t[i] + k.t[i + 1]);
    if (std::fabs(eval(mid, ctx) - Curve(mid)) > 1e-2) return false;
  }
  return true;
}

double EvalOurs(double t, void* ctx) {
  return static_cast<DNonUniformHermiteSpline*>(ctx)->Evaluate(float(t));
}

#ifdef VT_PEER_GSL
// Owns the spline and its accelerator and frees both, so an object must not be copied. The spline
// keeps its own copy of the keys.
struct Gsl {
  gsl_interp_accel* acc;
  gsl_spline* spline;
  Gsl() {
    const Keys& k = GetKeys();
    acc = gsl_interp_accel_alloc();
    spline = gsl_spline_alloc(gsl_interp_cspline, kKeys);
    gsl_spline_init(spline, k.t.data(), k.v.data(), kKeys);
  }
  ~Gsl() {
    gsl_spline_free(spline);
    gsl_interp_accel_free(acc);
  }
};

// The accelerator remembers the last interval found, so evaluating changes the object behind ctx.
double EvalGsl(double t, void* ctx) {
  Gsl* g = static_cast<Gsl*>(ctx);
  return gsl_spline_eval(g->spline, t, g->acc);
}
#endif

// The check runs once per process, on the first call and outside any timed loop. Its result is
// kept, so a failure skips every spline row and not just the first.
bool Checked(benchmark::State& state) {
  static const bool ok = [] {
    DNonUniformHermiteSpline s;
    Fill(&s);
    bool good = CloseToTheCurve(EvalOurs, &s);
#ifdef VT_PEER_GSL
    // GSL's default handler aborts the program on an error. Turning it off lasts for the whole
    // process, so it also covers the GSL rows, which call Checked first.
    gsl_set_error_handler_off();
    Gsl g;
    good = good && CloseToTheCurve(EvalGsl, &g);
#endif
    return good;
  }();
  if (!ok) state.SkipWithError("a spline strays from the sampled curve");
  return ok;
}

}  // namespace

static void BM_Spline_OursCachedRandom(benchmark::State& state) {
  if (!Checked(state)) return;
  DNonUniformHermiteSpline s;
  Fill(&s);
  const std::vector<float>& ts = GetKeys().randomTimes;
  for (auto _ : state) {
    float sum = 0;
    for (float t : ts) sum += s.Evaluate(t);
    // Handing the sum to the benchmark library keeps the compiler from dropping the evaluations.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_Spline_OursCachedRandom);

static void BM_Spline_OursCachedSweep(benchmark::State& state) {
  if (!Checked(state)) return;
  DNonUniformHermiteSpline s;
  Fill(&s);
  const std::vector<float>& ts = GetKeys().sweepTimes;
  for (auto _ : state) {
    float sum = 0;
    for (float t : ts) sum += s.Evaluate(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_Spline_OursCachedSweep);

static void BM_Spline_OursClampedRandom(benchmark::State& state) {
  if (!Checked(state)) return;
  DNonUniformHermiteSpline s;
  Fill(&s);
  const std::vector<float>& ts = GetKeys().randomTimes;
  for (auto _ : state) {
    float sum = 0;
    for (float t : ts) sum += s.EvaluateClamped(t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_Spline_OursClampedRandom);

#ifdef VT_PEER_GSL
// Random times mostly miss the accelerator's remembered interval, so nearly every lookup falls
// back to a binary search.
static void BM_Spline_GslRandom(benchmark::State& state) {
  if (!Checked(state)) return;
  Gsl g;
  const std::vector<float>& ts = GetKeys().randomTimes;
  for (auto _ : state) {
    double sum = 0;
    for (float t : ts) sum += gsl_spline_eval(g.spline, t, g.acc);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_Spline_GslRandom);

// With about ten samples per gap, most lookups here hit the interval the accelerator remembers.
static void BM_Spline_GslSweep(benchmark::State& state) {
  if (!Checked(state)) return;
  Gsl g;
  const std::vector<float>& ts = GetKeys().sweepTimes;
  for (auto _ : state) {
    double sum = 0;
    for (float t : ts) sum += gsl_spline_eval(g.spline, t, g.acc);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}
BENCHMARK(BM_Spline_GslSweep);
#endif
