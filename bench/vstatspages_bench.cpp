// Painting one statistics page for the sample car on the sample track:
// the lines gathered (with the physics worker held) and painted with their
// shadows, finished with glFinish so the rasterising is counted. One run
// per page and sub-page (each loads the car first, outside the timing).
// Absolute figures; no peer.
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX"
//   build/bench/benchmarks --benchmark_filter=VStatsPages
#include <racehost/racehost.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vstatspages.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kStatsBenchW = 1024, kStatsBenchH = 768;

// Made for each run and gone after it: the engine has one manager, which
// the other benchmarks make too.
struct StatsBenchHost {
  std::string error;
  testkit::TempDir dir{true};
  std::unique_ptr<RaceHost> host;

  bool Ready() {
    if (!bench::OpenAppWindow("statsbench", "Statistics pages benchmark", kStatsBenchW, kStatsBenchH, &error))
      return false;
    marlGetDGlobal();
    SetScreenScaleWindow(kStatsBenchW, kStatsBenchH);
    testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("vorta.ini",
                       "resolution\n{\n  width=1024\n  height=768\n}\nphysics\n{\n  async=0\n}\n"
                       "audio\n{\n  enable=0\n}\n");
    const int mask = qlog_setmask(0);
    RaceHost::Options o;
    o.car = "sample";
    host = std::make_unique<RaceHost>(o);
    qlog_setmask(mask);
    if (!host->IsOk()) {
      error = "the race host could not load the sample car";
      host.reset();
      return false;
    }
    host->Start();
    for (int i = 0; i < 10; i++) host->Frame();
    return true;
  }
};

void BM_VStatsPages_Paint(benchmark::State& state) {
  StatsBenchHost h;
  if (!h.Ready()) {
    state.SkipWithError(h.error.c_str());
    return;
  }
  const int page = int(state.range(0)), sub = int(state.range(1));
  VStatsPages::Select(page, sub);
  const DGL& gl = DGL::Get();
  VStatsLines lines;
  VStatsPages::Gather(&lines);
  // The driver builds its programs for each new state on first use: a few
  // paints first.
  for (int i = 0; i < 5; i++) h.host->PaintHud();
  gl.Finish();
  for (auto _ : state) {
    gl.Clear(GL_COLOR_BUFFER_BIT);
    h.host->PaintHud();
    gl.Finish();
  }
  state.counters["lines"] = lines.Count();
  state.SetLabel(VStatsPages::Title(page, sub));
  VStatsPages::Select(0, 0);
}
BENCHMARK(BM_VStatsPages_Paint)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Args({7, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({9, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
