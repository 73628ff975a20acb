// Loading the sample track (data/tracks/ringwood), step by step: the special
// settings tree, the road spline and the models. Absolute figures; no peer.
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrack.h>

#include <marl/dgeode.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>

#include <benchmark/benchmark.h>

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

}  // namespace
