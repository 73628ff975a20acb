// Painting the engine manager's four value graphs, each with its ring full
// (1000 samples of a wave), their box, line strips and texts, finished with
// glFinish so the rasterising is counted; and sampling the four. Absolute
// figures; no peer.
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX"
//   build/bench/benchmarks --benchmark_filter=VGraph
#include <engine/session/enginehelpers.h>
#include <engine/session/vgraph.h>
#include <engine/session/vmanager.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kGraphBenchW = 1024, kGraphBenchH = 768;

// Made for each run and gone after it: the engine has one manager, which
// the other benchmarks make too.
struct GraphBenchManager {
  std::string error;
  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  float value = 0;

  bool Ready() {
    if (!bench::OpenAppWindow("graphbench", "Value graphs benchmark", kGraphBenchW, kGraphBenchH, &error))
      return false;
    marlGetDGlobal();
    SetScreenScaleWindow(kGraphBenchW, kGraphBenchH);
    testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("vorta.ini",
                       "resolution\n{\n  width=1024\n  height=768\n}\naudio\n{\n  enable=0\n}\n");
    const int mask = qlog_setmask(0);
    manager = std::make_unique<VManager>(0);
    const bool ok = manager->Create();
    qlog_setmask(mask);
    if (!ok) {
      error = "the manager could not start";
      manager.reset();
      return false;
    }
    static const char* const kNames[] = {"wheel0.load", "susp0.damper_force", "gforce_lat", "car.yaw_acc"};
    for (int g = 0; g < VGraph::MANAGER_GRAPHS; g++) {
      VGraph* graph = VGraph::GetManagerGraph(g);
      graph->AddFloat(&value, kNames[g], "N");
      graph->SetRange(-1.5f, 1.5f);
      for (int i = 0; i < VGraph::MAX_SAMPLES; i++) graph->AddValue(std::sin(float(i + g * 50) * 0.02f));
    }
    return true;
  }
};

void BM_VGraph_PaintFour(benchmark::State& state) {
  GraphBenchManager m;
  if (!m.Ready()) {
    state.SkipWithError(m.error.c_str());
    return;
  }
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kGraphBenchW, kGraphBenchH);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kGraphBenchW, 0, kGraphBenchH, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
  // The driver builds its programs for each new state on first use: a few
  // paints first.
  for (int i = 0; i < 5; i++) VGraph::PaintManagerGraphs();
  gl.Finish();
  for (auto _ : state) {
    gl.Clear(GL_COLOR_BUFFER_BIT);
    VGraph::PaintManagerGraphs();
    gl.Finish();
  }
  int points = 0;
  for (int g = 0; g < VGraph::MANAGER_GRAPHS; g++) points += VGraph::GetManagerGraph(g)->GetCount();
  state.counters["points"] = points;
}
BENCHMARK(BM_VGraph_PaintFour)->Unit(benchmark::kMicrosecond);

void BM_VGraph_SampleFour(benchmark::State& state) {
  GraphBenchManager m;
  if (!m.Ready()) {
    state.SkipWithError(m.error.c_str());
    return;
  }
  for (auto _ : state) {
    m.value += 0.001f;
    VGraph::SampleManagerGraphs(true);
  }
  state.SetItemsProcessed(state.iterations() * VGraph::MANAGER_GRAPHS);
}
BENCHMARK(BM_VGraph_SampleFour);

}  // namespace
