// The road splines mode's full-automatic search on the sample track: the
// track's four models (terrain, road, kerbs, buildings, in geometry.ini's
// order) read from their DOF files, line 0 laid on the road's first
// section, then A and Alt-A find the rest of the road (200 sections and a
// copy of line 0 closing the loop). Absolute figure; no peer does this job.
#include <kerbwright_modes/roadsplinesmode.h>

#include "support/fakeeditor.h"

#include <benchmark/benchmark.h>
#include <engine/track/vtrack.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class BenchSplineHost : public SplineModeHost {
 public:
  explicit BenchSplineHost(FakeEditor& e) : ed(e) {}
  void SetSnapToVertex(bool) override {}
  void SetPickLine(const float* a, const float* b) override {
    ed.SetPick(a[0], a[1], a[2], b[0], b[1], b[2]);
  }
  int GetModifiers() override { return 0; }
  void BeginProgress(const char*, const char*) override {}
  bool Progress(int, int, const char*) override { return true; }
  void EndProgress() override {}
  bool AddMovableToTrack(QInfo&, const char*) override { return false; }
  FakeEditor& ed;
};

// The road model's vertex nearest to p.
DVector3 NearestRoadVertex(const DGeode& road, const float* p) {
  DVector3 best;
  float d = 1e30f;
  for (int g = 0; g < road.geobs; g++)
    for (int k = 0; k < road.geob[g]->vertices; k++) {
      const float* v = road.geob[g]->vertex + 3 * k;
      const float e =
          (v[0] - p[0]) * (v[0] - p[0]) + (v[1] - p[1]) * (v[1] - p[1]) + (v[2] - p[2]) * (v[2] - p[2]);
      if (e < d) {
        d = e;
        best = DVector3(v[0], v[1], v[2]);
      }
    }
  return best;
}

void BM_RoadSplinesFullAutoSampleTrack(benchmark::State& state) {
  const std::string dir = VT_SOURCE_DIR "/data/tracks/ringwood/";
  std::vector<std::unique_ptr<DGeode>> models;
  FakeEditor ed;
  for (const char* name : {"terrain", "road", "kerbs", "buildings"}) {
    auto m = std::make_unique<DGeode>(name);
    QFile f((dir + name + ".dof").c_str(), QFile::READ);
    if (!m->ImportDOF(&f)) {
      state.SkipWithError("a model of the sample track did not load");
      return;
    }
    FakeModel fm;
    fm.file = std::string(name) + ".dof";
    fm.model = m.get();
    ed.models.push_back(fm);
    models.push_back(std::move(m));
  }
  QInfo spline((dir + "spline.ini").c_str(), QInfo::QUIET);
  float left[3] = {0, 0, 0}, right[3] = {0, 0, 0};
  spline.GetFloats("line0.cp0", 3, left);
  spline.GetFloats("line0.cp1", 3, right);
  const DVector3 a = NearestRoadVertex(*models[1], left), b = NearestRoadVertex(*models[1], right);
  BenchSplineHost host(ed);
  RoadSplinesMode mode(ed, host);
  for (auto _ : state) {
    VSplineRep& s = ed.track->spline;
    while (s.GetLineCount() > 0) s.RemoveLastLine();
    ed.SetPick(a.x, a.y, a.z, b.x, b.y, b.z);
    mode.KeyPress('A');
    mode.KeyPress(EditingMode::MOD_ALT | 'A');
    if (s.GetLineCount() != 201) {
      state.SkipWithError("the search did not find the whole road");
      return;
    }
    benchmark::DoNotOptimize(s.GetLines());
  }
  state.counters["lines"] = 201;
}

}  // namespace

BENCHMARK(BM_RoadSplinesFullAutoSampleTrack)->Unit(benchmark::kMillisecond);
