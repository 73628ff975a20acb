// Ghost laps: recording a lap of 6000 keys from a car at the key interval,
// and playing a lap back onto the ghost car at every 1 ms step (absolute
// figures; no peer does this job).
#include <engine/session/vghost.h>
#include <engine/session/vscenecar.h>

#include <cmath>

#include <benchmark/benchmark.h>

namespace {

// A lap of keys along a circle, each turned to face along it.
void FillLap(VGhost* g) {
  VSceneCar car;
  for (int i = 0; i < VGhost::MAX_KEYS; i++) {
    const float a = float(i) * 0.001f;
    car.position.Set(500 * std::cos(a), 0, 500 * std::sin(a));
    VGhostKey k;
    VGhost::GetKey(&car, &k);
    k.orientation.FromAxisAngle(DVector3(0, 1, 0), a);
    g->Record(i * g->GetInterval(), k);
  }
}

}  // namespace

// One lap (6000 keys at 100 ms): the scene's per-step test of the key time
// for each of the lap's 600,000 ms and a key taken from the car at each.
static void BM_VGhost_RecordLap(benchmark::State& state) {
  VGhost g;
  VSceneCar car;
  for (auto _ : state) {
    g.Clear();
    for (int t = 0; t < VGhost::MAX_KEYS * VGhost::DEFAULT_INTERVAL; t++) {
      if (!g.IsKeyTime(t)) continue;
      car.position.x = float(t);
      VGhostKey k;
      VGhost::GetKey(&car, &k);
      g.Record(t, k);
    }
    benchmark::DoNotOptimize(g.GetKeyCount());
  }
  state.SetItemsProcessed(state.iterations() * VGhost::MAX_KEYS);
}
BENCHMARK(BM_VGhost_RecordLap)->Unit(benchmark::kMillisecond);

// Playback at 1 ms steps: interpolation between two keys and the ghost car
// put in the key's state, per step.
static void BM_VGhost_Playback(benchmark::State& state) {
  VGhost g;
  FillLap(&g);
  VSceneCar car;
  int t = 0;
  const int lap = VGhost::MAX_KEYS * VGhost::DEFAULT_INTERVAL;
  for (auto _ : state) {
    VGhostKey k;
    g.Interpolate(t, &k);
    VGhost::Apply(k, &car);
    benchmark::DoNotOptimize(car.position);
    t = t + 1 < lap ? t + 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VGhost_Playback);
