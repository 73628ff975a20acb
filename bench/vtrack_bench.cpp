// Loading the sample track (data/tracks/ringwood), step by step: the special
// settings tree, the road spline and the models, and the whole load road of
// the model-built track with the time of each of its steps. Absolute
// figures; no peer.
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackvrml.h>

#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

const char* const kDir = VT_SOURCE_DIR "/data/tracks/ringwood";

// The whole special settings step (special.ini and spline.ini).
void BM_TrackLoadSpecial(benchmark::State& state) {
  for (auto _ : state) {
    VTrack t;
    t.SetDir(kDir);
    benchmark::DoNotOptimize(t.LoadSpecial());
  }
}
BENCHMARK(BM_TrackLoadSpecial)->Unit(benchmark::kMicrosecond);

// The road spline alone: reading its tree, then building lines, triangles
// and edge splines.
void BM_TrackSplineRead(benchmark::State& state) {
  for (auto _ : state) {
    QInfo info(VT_SOURCE_DIR "/data/tracks/ringwood/spline.ini", QInfo::QUIET);
    benchmark::DoNotOptimize(info.GetRoot());
  }
}
BENCHMARK(BM_TrackSplineRead)->Unit(benchmark::kMicrosecond);

void BM_TrackSplineBuild(benchmark::State& state) {
  QInfo info(VT_SOURCE_DIR "/data/tracks/ringwood/spline.ini", QInfo::QUIET);
  for (auto _ : state) {
    VSplineRep s;
    s.Load(info);
    benchmark::DoNotOptimize(s.GetLength());
  }
}
BENCHMARK(BM_TrackSplineBuild)->Unit(benchmark::kMicrosecond);

// The geometry step's model reading (no scene graph).
void BM_TrackModels(benchmark::State& state) {
  const char* files[] = {"terrain.dof", "road.dof", "kerbs.dof", "buildings.dof"};
  for (auto _ : state) {
    for (const char* f : files) {
      qstring path = qstring(kDir) + "/" + f;
      QFile file(path.cstr());
      DGeode m("m");
      benchmark::DoNotOptimize(m.ImportDOF(&file));
    }
  }
}
BENCHMARK(BM_TrackModels)->Unit(benchmark::kMicrosecond);

bool KeepCleanup(void (*)()) {
  return true;
}

// The load road of VTrackVRML (track.ar ... scripts) into a scene without a
// display: no GPU programs, the renderer draws nothing. Each step's mean time
// is a counter named after the step (microseconds); steps whose objects are
// not built yet are marked "(skipped)". The texture pool keeps the
// track's pictures between iterations, as it does between two loads of one
// session.
void BM_VTrackVRML_Load(benchmark::State& state) {
  marlSetCleanupRegistrar(KeepCleanup);
  qwarn_sethook([](const char*) {});
  qdbg_sethook([](const char*) {});
  const int logMask = qlog_setmask(0);  // no "Loading track" line per iteration
  marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  auto scene = std::make_unique<WorldScene>();
  std::map<std::string, double> total;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    VTrackVRML t;
    t.SetDir(kDir);
    t.SetScene(scene.get());
    t.SetCanvasCheck([] { return true; });
    Clock::time_point last = Clock::now();
    t.SetStepHook([&](const char* step, bool ran) {
      Clock::time_point now = Clock::now();
      total[std::string(step) + (ran ? "" : " (skipped)")] +=
          std::chrono::duration<double, std::micro>(now - last).count();
      last = now;
    });
    if (!t.Load()) state.SkipWithError("the sample track did not load");
    benchmark::DoNotOptimize(t.GetNodeCount());
  }
  for (const auto& [step, us] : total) state.counters[step + " us"] = us / double(state.iterations());
  scene.reset();
  DGlobalCleanup();
  qwarn_sethook(nullptr);
  qdbg_sethook(nullptr);
  qlog_setmask(logMask);
}
BENCHMARK(BM_VTrackVRML_Load)->Unit(benchmark::kMillisecond);

}  // namespace
