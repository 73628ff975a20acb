// One frame of the tyre viewer's sampling, per tyre model variant: the three
// graphs' 290 points each (870 evaluations), plus the focused graph's shadow
// curves: five for the load (2,320 in all) or six for the camber (2,610).
// The viewer's frame sleeps 10 ms; a frame's sampling must stay well below.
// The tyres are the sample car's four wheels (one variant each).
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>
#include <engine/vehicle/vtiremodel.h>
#include <tessel/qinfo.h>

#include "tyregraph.h"

namespace {

// shadow: 0 none, 1 load, 2 camber (on the lateral graph).
void BM_TyreGraphFrame(benchmark::State& state) {
  const int wheel = int(state.range(0));
  const int shadow = int(state.range(1));
  QInfo car((std::string(VT_SOURCE_DIR) + "/data/cars/sample/car.ini").c_str(), 0);
  if (!car.FileExists()) {
    state.SkipWithError("sample car not found");
    return;
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "wheel%d.pacejka", wheel);
  TyreGraph fx(0), fy(1), mz(2);
  TyreGraph* graphs[3] = {&fx, &fy, &mz};
  for (TyreGraph* g : graphs) {
    // The viewer's defaults: zoomed, 2500 N, no slip, no camber.
    g->SetXRange(g->GetKind() == 0 ? -2.0f : -20.0f, g->GetKind() == 0 ? 2.0f : 20.0f);
    g->GetTyre(wheel)->Load(&car, prefix);
    g->SelectWheel(wheel);
    g->GetTyre()->SetLoadN(2500.0f);
    g->GetTyre()->camber = 0.0f;
    g->GetTyre()->slipAngle = 0.0f;
    g->GetTyre()->slipRatio = 0.0f;
  }
  int evaluations = 0;
  for (auto _ : state) {
    evaluations = 0;
    for (TyreGraph* g : graphs) {
      g->Sample();
      evaluations += g->GetSampleCount();
    }
    VTireModel* t = fy.GetTyre();
    if (shadow == 1) {
      const float load = t->load * 1000.0f;
      for (int i = 0; i < 5; i++) {
        t->SetLoadN(7.0f * load * float(i) / 25.0f);
        fy.Sample();
        evaluations += fy.GetSampleCount();
      }
      t->SetLoadN(load);
    } else if (shadow == 2) {
      const float camber = t->camber;
      for (int i = 0; i < 6; i++) {
        t->camber = float(4 * i - 10);
        fy.Sample();
        evaluations += fy.GetSampleCount();
      }
      t->camber = camber;
    }
    benchmark::DoNotOptimize(fx.GetPeakValue());
    benchmark::DoNotOptimize(fy.GetPeakValue());
    benchmark::DoNotOptimize(mz.GetPeakValue());
  }
  state.SetItemsProcessed(state.iterations() * evaluations);
  static const char* const kModels[] = {"Pacejka89", "MF52", "Pacejka2006", "MF61"};
  static const char* const kShadows[] = {"no_shadow", "load_shadow", "camber_shadow"};
  state.SetLabel(std::string(kModels[wheel]) + "/" + kShadows[shadow] + "/" + std::to_string(evaluations) +
                 "_evaluations");
}
BENCHMARK(BM_TyreGraphFrame)->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

}  // namespace
