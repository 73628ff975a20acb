// Tyre model evaluations per second, per variant, for pure and combined slip.
// The tyres are the sample car's (data/cars/sample/car.ini: wheel0 Pacejka
// 89/96, wheel1 Magic Formula 5.2, wheel2 Pacejka 2006, wheel3 Magic Formula
// 6.1). Each iteration evaluates one point of a 64-point sweep, so the
// branches and transcendental arguments vary as they do while the tyre viewer
// draws its curves.
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <engine/vehicle/vtiremodel.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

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

}  // namespace
