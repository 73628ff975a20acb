// Tyre model evaluations per second, per variant, for pure and combined slip.
// The tyres are the sample car's (data/cars/sample/car.ini: wheel0 Pacejka
// 89/96, wheel1 Magic Formula 5.2, wheel2 Pacejka 2006, wheel3 Magic Formula
// 6.1). Each iteration evaluates one point of a 64-point sweep, so the
// branches and transcendental arguments vary as they do while the tyre viewer
// draws its curves.
//
// Side by side (sidebyside.h): the Pacejka 89 sweep, and its lateral force
// alone (CalcFyPacejka89), against the bare formula,
// written out in this file with the same coefficients and the same rounding
// (transcendentals in double, rounded to float), checked to give the same
// forces and moment. The bare formula takes the C library's sine, arc tangent
// and exponential; the model takes its own sine and arc tangent (VTireMath,
// which round to the same floats) and the C library's exponential.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>
#include <engine/vehicle/vtiremodel.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include "sidebyside.h"

namespace {

std::string SampleCar() {
  return std::string(VT_SOURCE_DIR) + "/data/cars/sample/car.ini";
}

bool LoadWheel(VTireModel& t, int wheel) {
  QInfo info(SampleCar().c_str(), 0);
  if (!info.FileExists()) return false;
  char prefix[32];
  std::snprintf(prefix, sizeof(prefix), "wheel%d.pacejka", wheel);
  t.Load(&info, prefix);
  return true;
}

// The sample car's Pacejka 89 tyre (wheel0); false, and the state skipped,
// where it is not found.
bool LoadP89Wheel(benchmark::State& state, VTireModel& t) {
  if (!LoadWheel(t, 0) || t.GetModel() != VTireModel::MODEL_PACEJKA89) {
    state.SkipWithError("sample car's Pacejka 89 tyre not found");
    return false;
  }
  return true;
}

// kind 0: pure longitudinal slip, 1: pure lateral slip, 2: combined slip.
void BM_VTireModel_Evaluate(benchmark::State& state) {
  const int wheel = static_cast<int>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  VTireModel t;
  if (!LoadWheel(t, wheel)) {
    state.SkipWithError("sample car not found");
    return;
  }
  float ratio[64], angle[64];
  for (int i = 0; i < 64; i++) {
    float s = (static_cast<float>(i) - 32.0f) / 32.0f;  // -1 .. 1
    ratio[i] = kind == 1 ? 0.0f : 30.0f * s;            // percent
    angle[i] = kind == 0 ? 0.0f : 12.0f * s;            // degrees
  }
  t.load = 4.0f;
  t.camber = 1.0f;
  unsigned i = 0;
  for (auto _ : state) {
    t.slipRatio = ratio[i & 63];
    t.slipAngle = angle[i & 63];
    i++;
    t.Calculate();
    benchmark::DoNotOptimize(t.fx);
    benchmark::DoNotOptimize(t.fy);
    benchmark::DoNotOptimize(t.mz);
  }
  state.SetItemsProcessed(state.iterations());
  static const char* const kModels[] = {"Pacejka89", "MF52", "Pacejka2006", "MF61"};
  static const char* const kKinds[] = {"pure_long", "pure_lat", "combined"};
  state.SetLabel(std::string(kModels[wheel]) + "/" + kKinds[kind]);
}

BENCHMARK(BM_VTireModel_Evaluate)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}});

// The Pacejka 89 formula of a tyre, bare: coefficients copied out of the
// model, no object, no model switch.
struct BareP89 {
  float a[15], b[13], c[18];
  explicit BareP89(const VTireModel& t) {
    for (int i = 0; i < 15; i++) a[i] = t.GetCoefficient(i);
    for (int i = 0; i < 13; i++) b[i] = t.GetCoefficient(15 + i);
    for (int i = 0; i < 18; i++) c[i] = t.GetCoefficient(28 + i);
  }
  static float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
  static float Atan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
  static float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
  static bool NearZero(float v) { return v > -0.00001f && v < 0.00001f; }
  static float MF(float B, float C, float D, float E, float x) {
    return D * Sin(C * Atan(E * Atan(B * x) + B * (1.0f - E) * x));
  }
  // The lateral force alone: load (kN), camber and slip angle (degrees).
  float Lateral(float Fz, float gamma, float alpha) const {
    const float g = std::fabs(gamma);
    const float C = a[0], D = (a[1] * Fz + a[2]) * Fz, E = a[6] * Fz + a[7];
    const float B = NearZero(C) || NearZero(D) || NearZero(a[4])
                        ? 99999.0f
                        : a[3] * Sin(2.0f * Atan(Fz / a[4])) * (1.0f - a[5] * g) / (C * D);
    const float Sv = (a[11] * Fz + a[12]) * gamma * Fz + a[13] * Fz + a[14];
    const float Sh = a[8] * gamma + a[9] * Fz + a[10];
    return MF(B, C, D, E, alpha + Sh) + Sv;
  }
  // Load (kN), camber and slip angle (degrees), slip ratio (percent).
  void Evaluate(float Fz, float gamma, float alpha, float kappa, float out[3]) const {
    const float g = std::fabs(gamma);
    {
      const float C = b[0], D = (b[1] * Fz + b[2]) * Fz;
      const float B =
          NearZero(C) || NearZero(D) ? 99999.0f : (b[3] * (Fz * Fz) + b[4] * Fz) * Exp(-b[5] * Fz) / (C * D);
      const float E = b[6] * (Fz * Fz) + b[7] * Fz + b[8];
      const float Sh = b[9] * Fz + b[10], Sv = b[11] * Fz + b[12];
      out[0] = MF(B, C, D, E, kappa + Sh) + Sv;
    }
    {
      const float C = a[0], D = (a[1] * Fz + a[2]) * Fz, E = a[6] * Fz + a[7];
      const float B = NearZero(C) || NearZero(D) || NearZero(a[4])
                          ? 99999.0f
                          : a[3] * Sin(2.0f * Atan(Fz / a[4])) * (1.0f - a[5] * g) / (C * D);
      const float Sv = (a[11] * Fz + a[12]) * gamma * Fz + a[13] * Fz + a[14];
      const float Sh = a[8] * gamma + a[9] * Fz + a[10];
      out[1] = MF(B, C, D, E, alpha + Sh) + Sv;
    }
    {
      const float C = c[0], D = c[1] * (Fz * Fz) + c[2] * Fz;
      const float E = (c[7] * (Fz * Fz) + c[8] * Fz + c[9]) * (1.0f - c[10] * g);
      const float B = NearZero(C) || NearZero(D)
                          ? 99999.0f
                          : (c[3] * (Fz * Fz) + c[4] * Fz) * (1.0f - c[6] * g) * Exp(-c[5] * Fz) / (C * D);
      const float Sv = (c[14] * (Fz * Fz) + c[15] * Fz) * gamma + c[16] * Fz + c[17];
      const float Sh = c[11] * gamma + c[12] * Fz + c[13];
      out[2] = MF(B, C, D, E, alpha + Sh) + Sv;
    }
  }
};

// The combined sweep of the Pacejka 89 tyre (wheel0), one point per call.
void BM_VTireModel_EvaluateP89VsBareFormula(benchmark::State& state) {
  VTireModel t;
  if (!LoadP89Wheel(state, t)) return;
  const BareP89 bare(t);
  float ratio[64], angle[64];
  for (int i = 0; i < 64; i++) {
    float s = (static_cast<float>(i) - 32.0f) / 32.0f;
    ratio[i] = 30.0f * s;
    angle[i] = 12.0f * s;
  }
  t.load = 4.0f;
  t.camber = 1.0f;
  for (int i = 0; i < 64; i++) {
    t.slipRatio = ratio[i];
    t.slipAngle = angle[i];
    t.Calculate();
    float out[3];
    bare.Evaluate(4.0f, 1.0f, angle[i], ratio[i], out);
    const float ours[3] = {t.fx, t.fy, t.mz};
    if (std::memcmp(ours, out, sizeof(out)) != 0) {
      state.SkipWithError("the formulas differ");
      return;
    }
  }
  unsigned i = 0, j = 0;
  sidebyside::Compare(
      state,
      [&] {
        t.slipRatio = ratio[i & 63];
        t.slipAngle = angle[i & 63];
        i++;
        t.Calculate();
        benchmark::DoNotOptimize(t.fx);
        benchmark::DoNotOptimize(t.fy);
        benchmark::DoNotOptimize(t.mz);
      },
      [&] {
        float out[3];
        bare.Evaluate(4.0f, 1.0f, angle[j & 63], ratio[j & 63], out);
        j++;
        benchmark::DoNotOptimize(out);
      });
}
BENCHMARK(BM_VTireModel_EvaluateP89VsBareFormula)->Iterations(1)->Unit(benchmark::kMillisecond);

// The lateral force of the Pacejka 89 tyre through CalcFyPacejka89, against
// the bare lateral formula, over the same slip angles with the load changing
// on every call on both sides, as a wheel's load does from one step of a race
// to the next (the tyre viewer's curves keep one load; a side that keeps a
// value of the load from one call to the next would be timed at work the
// other side does every call).
void BM_VTireModel_CalcFyPacejka89VsBareFormula(benchmark::State& state) {
  VTireModel t;
  if (!LoadP89Wheel(state, t)) return;
  const BareP89 bare(t);
  float angle[64], load[64];
  for (int i = 0; i < 64; i++) {
    angle[i] = 12.0f * (static_cast<float>(i) - 32.0f) / 32.0f;
    // 2 to 6 kN, in an order of its own.
    load[i] = 2.0f + 4.0f * static_cast<float>((i * 37) % 64) / 63.0f;
  }
  t.camber = 1.0f;
  for (int i = 0; i < 64; i++) {
    t.slipAngle = angle[i];
    t.load = load[i];
    const float ours = t.CalcFyPacejka89(), theirs = bare.Lateral(load[i], 1.0f, angle[i]);
    if (std::memcmp(&ours, &theirs, sizeof(ours)) != 0) {
      state.SkipWithError("the formulas differ");
      return;
    }
  }
  unsigned i = 0, j = 0;
  sidebyside::Compare(
      state,
      [&] {
        t.slipAngle = angle[i & 63];
        t.load = load[i & 63];
        i++;
        benchmark::DoNotOptimize(t.CalcFyPacejka89());
      },
      [&] {
        benchmark::DoNotOptimize(bare.Lateral(load[j & 63], 1.0f, angle[j & 63]));
        j++;
      });
}
BENCHMARK(BM_VTireModel_CalcFyPacejka89VsBareFormula)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
