// The track overlays over one frame of the sample track's road
// (data/tracks/ringwood: its spline, driving lines and pace notes) on a
// 640 x 480 window: the best-line strip near a car, three pace notes and
// the minimap, each finished with glFinish so the rasterising is counted.
// Absolute figures; no peer paints these. The cost is split into counters
// (microseconds per frame): bestline_us, pacenotes_us, minimap_us.
//
// And the minimap's one-off drawing of the road into its texture
// (BM_VTrackOverlays_MinimapBuild).
//
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX"
//   build/bench/benchmarks --benchmark_filter=VTrackOverlays
#include <engine/session/enginehelpers.h>
#include <engine/session/vailines.h>
#include <engine/session/vbestline.h>
#include <engine/session/vminimap.h>
#include <engine/session/vpacenotes.h>
#include <engine/track/vsplinerep.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qinfo.h>

#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kOverlaysW = 640, kOverlaysH = 480;
using OverlaysClock = std::chrono::steady_clock;

struct OverlaysFrame {
  std::string error;
  VSplineRep road;
  VAILines lines;
  std::unique_ptr<VBestLine> best;
  std::unique_ptr<VPacenotes> notes;
  std::unique_ptr<VMinimap> map;

  // The installation's files load from the source tree; the working folder
  // is put back afterwards.
  bool Open() {
    if (!bench::OpenAppWindow("benchmarks", "Overlays benchmark", kOverlaysW, kOverlaysH, &error))
      return false;
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(VT_SOURCE_DIR);
    const bool ok = Load();
    std::filesystem::current_path(here);
    return ok;
  }
  bool Load() {
    marlGetDGlobal();
    QInfo spline("data/tracks/ringwood/spline.ini", QInfo::QUIET);
    road.Load(spline);
    if (road.GetLineCount() <= 0) {
      error = "the sample track's spline did not load";
      return false;
    }
    lines.FromSpline(road);
    for (int i = 0; i < lines.GetCount(); i++) lines.GetLine(i)->velocity = 30 + 10 * float((i / 10) % 3);
    best = std::make_unique<VBestLine>();
    if (!best->Build(road, lines)) {
      error = "no best line";
      return false;
    }
    notes = std::make_unique<VPacenotes>();
    QInfo ini("data/tracks/ringwood/pacenotes.ini", QInfo::QUIET);
    notes->Load(&ini);
    for (VPacenotes::Note n : {VPacenotes::Note{0, 2000, 2}, VPacenotes::Note{0, 2000, 7}}) notes->AddNote(n);
    notes->Update(30);
    if (notes->GetVisibleCount() != 3 || !notes->HasImage(11)) {
      error = "the pace notes or their images are missing (build view_images)";
      return false;
    }
    map = std::make_unique<VMinimap>();
    map->SetRoad(&road);
    if (!map->Build()) {
      error = "the minimap could not be drawn";
      return false;
    }
    return true;
  }
};

OverlaysFrame* GetOverlaysFrame() {
  static OverlaysFrame* f = [] {
    auto* made = new OverlaysFrame();
    made->Open();
    return made;
  }();
  return f;
}

void OverlaysSetup3D() {
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kOverlaysW, kOverlaysH);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-250, 250, -180, 180, -100, 100);
  gl.MatrixMode(GL_MODELVIEW);
  const float m[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  gl.LoadMatrixf(m);
}

void OverlaysSetup2D() {
  const DGL& gl = DGL::Get();
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kOverlaysW, 0, kOverlaysH, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
}

void BM_VTrackOverlays_Frame(benchmark::State& state) {
  OverlaysFrame* f = GetOverlaysFrame();
  if (!f->error.empty()) {
    state.SkipWithError(f->error.c_str());
    return;
  }
  SetScreenScaleWindow(kOverlaysW, kOverlaysH);
  const DGL& gl = DGL::Get();
  long long bestNs = 0, notesNs = 0, mapNs = 0;
  int section = 0;
  for (auto _ : state) {
    gl.ClearColor(0.2f, 0.3f, 0.2f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    OverlaysSetup3D();
    auto t0 = OverlaysClock::now();
    f->best->PaintStrip(section, false);
    gl.Finish();
    auto t1 = OverlaysClock::now();
    OverlaysSetup2D();
    float x, step;
    f->notes->GetLayout(3, &x, &step);
    for (int s = 0; s < VPacenotes::VISIBLE; s++) {
      f->notes->PaintImage(f->notes->GetNote(f->notes->GetVisible(s)).image, x, kOverlaysH - 16.0f, 100, 100);
      x += step;
    }
    gl.Finish();
    auto t2 = OverlaysClock::now();
    f->map->PaintMap(10, 200, 190, 190);
    gl.Finish();
    auto t3 = OverlaysClock::now();
    bestNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    notesNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count();
    mapNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t3 - t2).count();
    section = (section + 1) % f->best->GetLineCount();
  }
  const double n = double(state.iterations() ? state.iterations() : 1);
  state.counters["bestline_us"] = double(bestNs) / n / 1000.0;
  state.counters["pacenotes_us"] = double(notesNs) / n / 1000.0;
  state.counters["minimap_us"] = double(mapNs) / n / 1000.0;
  ResetScreenScale();
}
BENCHMARK(BM_VTrackOverlays_Frame)->Unit(benchmark::kMicrosecond);

void BM_VTrackOverlays_MinimapBuild(benchmark::State& state) {
  OverlaysFrame* f = GetOverlaysFrame();
  if (!f->error.empty()) {
    state.SkipWithError(f->error.c_str());
    return;
  }
  for (auto _ : state) {
    if (!f->map->Build()) {
      state.SkipWithError("the minimap could not be drawn");
      return;
    }
  }
}
BENCHMARK(BM_VTrackOverlays_MinimapBuild)->Unit(benchmark::kMillisecond);

}  // namespace
