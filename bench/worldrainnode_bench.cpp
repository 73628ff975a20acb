// Rain: the box movement of the rain node in the simulation step at full
// intensity (20 boxes moved and wrapped every 1 ms step, under the lock the
// painting shares), and the box offsets a paint works out. No peer library
// moves rain boxes; the figures are absolute (time per step).
//
// Runs without a display (no particles are built; the movement does not
// need them).
#include <world/worldrainnode.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
void BM_WorldRainNode_Update(benchmark::State& state) {
  WorldScene scene;
  WorldRainNode rain(&scene, "rain");
  rain.PlaceBoxes();
  rain.SetRain(1);
  for (auto _ : state) rain.Update(0.001f);
  benchmark::DoNotOptimize(rain.GetBox(19));
  state.SetItemsProcessed(state.iterations() * WorldRainNode::BOXES);
}
BENCHMARK(BM_WorldRainNode_Update)->Unit(benchmark::kNanosecond);

void BM_WorldRainNode_BoxesFor(benchmark::State& state) {
  float x = 0;
  int total = 0;
  for (auto _ : state) {
    float w;
    total += WorldRainNode::BoxesFor(x, &w);
    x = x >= 1 ? 0 : x + 0.0007f;
  }
  benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_WorldRainNode_BoxesFor);
}  // namespace
