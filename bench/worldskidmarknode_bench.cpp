// Skid marks: the strip update of a full field of braking cars, as the
// simulation step feeds it: 50 cars x 4 wheels adding a point every step
// (most of them dropped as too close, one in fourteen laying a new
// cross-section), moving their strip heads once per painted frame, and
// starting new strips as the old ones fill. Also the skids.bin round trip of
// 100 full strips. No peer library keeps skid marks; the figures are
// absolute (time per wheel step).
//
// Runs without a display (the node's programs and texture are then
// missing; the strips do not need them).
#include <marl/dvector3.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int kWheels = 200;
constexpr int kPoints = 500;

struct Skids {
  std::unique_ptr<WorldScene> scene;
  std::unique_ptr<WorldSkidmarkNode> node;

  static Skids& Get() {
    static Skids s;
    return s;
  }
  WorldSkidmarkNode* Ready() {
    if (node) return node.get();
    testkit::TempDir dir(true);
    testkit::WriteFile("m.ini", "fx\n{\n  skid_mark_enable=1\n  skid_mark_buffer=500\n}\n");
    QInfo info("m.ini");
    scene = std::make_unique<WorldScene>();
    node = std::make_unique<WorldSkidmarkNode>(scene.get(), "skidmark");
    node->Create(&info, "fx", "data/renderer/shaders");
    return node.get();
  }
};

// One simulation step of 1 ms for every wheel at 30 m/s; every 16th step
// is also a painted frame that moves the heads.
void BM_WorldSkidmarkNode_StripUpdate(benchmark::State& state) {
  WorldSkidmarkNode* n = Skids::Get().Ready();
  std::vector<int> strip(kWheels, -1);
  int64_t step = 0;
  for (auto _ : state) {
    const float z = float(step) * 0.03f;
    for (int w = 0; w < kWheels; w++)
      strip[size_t(w)] = n->AddPoint(strip[size_t(w)], DVector3(float(w), 0, z), 1, 0.3f);
    if (step % 16 == 0)
      for (int w = 0; w < kWheels; w++)
        n->MoveHead(strip[size_t(w)], DVector3(float(w), 0, z + 0.01f), 1, 0.3f);
    step++;
  }
  state.SetItemsProcessed(state.iterations() * kWheels);
}
BENCHMARK(BM_WorldSkidmarkNode_StripUpdate)->Unit(benchmark::kMicrosecond);

void BM_WorldSkidmarkNode_SaveLoad(benchmark::State& state) {
  WorldSkidmarkNode* n = Skids::Get().Ready();
  for (int s = 0; s < WorldSkidmarkNode::STRIPS; s++) {
    int used = n->TakeStrip(s);
    for (int k = 0; k < kPoints; k++) used = n->AddPoint(used, DVector3(float(s), 0, float(k)), 1, 0.3f);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> b = n->SaveBytes();
    if (!n->LoadBytes(b.data(), b.size())) state.SkipWithError("skids.bin did not load back");
    bytes += b.size();
  }
  state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_WorldSkidmarkNode_SaveLoad)->Unit(benchmark::kMicrosecond);
}  // namespace
