// Engine start-up and tear-down on the sample installation, and one step of
// the simulation clock (absolute figures; no peer does this job).
#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>

#include <filesystem>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qdebug.h>

namespace {

// A working folder like a program's: the installation's data/ linked in
// (the engine finds its ini files there).
struct Installation {
  testkit::TempDir dir{true};
  Installation() {
    const std::filesystem::path data = std::filesystem::path(VT_SOURCE_DIR) / "data";
    testkit::LinkSampleData(data);
  }
};

}  // namespace

static void BM_VManager_StartupTeardown(benchmark::State& state) {
  Installation inst;
  const int mask = qlog_setmask(0);
  for (auto _ : state) {
    auto* m = new VManager(1);
    m->Create();
    delete m;
  }
  qlog_setmask(mask);
}
BENCHMARK(BM_VManager_StartupTeardown);

static void BM_VTime_Step(benchmark::State& state) {
  VTime t;
  for (auto _ : state) benchmark::DoNotOptimize(t.AddSimTime(1));
}
BENCHMARK(BM_VTime_Step);
