// The projector warp's generation at the default texture size (1024 x 1024,
// four samples a texel), whole and split into its parts: rebuilding the
// curves, evaluating them at every sample, and (the rest) writing texels;
// and a blurred 1024 x 1024 blend mask made and uploaded. No peer library
// builds this warp: the figures are absolute.
#include <benchmark/benchmark.h>
#include <marl/dbitmaptexture.h>
#include <marl/ddistorter.h>
#include <marl/dmasker.h>
#include <marl/dnonuniformhermitespline.h>
#include <tessel/qbitmap.h>
#include <tessel/qinfo.h>

#include <memory>
#include <string>

#include "appwindow.h"

namespace {
constexpr int kSize = 1024;

std::unique_ptr<QInfo> Settings(const std::string& body) {
  auto info = std::make_unique<QInfo>("", QInfo::QUIET);
  info->ReadText(body.data(), body.size());
  return info;
}

// A warp with one point moved, as after an evening of adjusting.
std::unique_ptr<DDistorter> MovedWarp() {
  auto info = Settings("w\n{\nenable=1\ntexture_size=1024\ncontrol_point_22=0.56 0.47\n}\n");
  auto d = std::make_unique<DDistorter>();
  d->LoadSettings(info.get(), "w");
  return d;
}

// The generator's curves: columns through the grid, rows rebuilt for each
// row sample, as the generator walks them.
struct Curves {
  DNonUniformHermiteSpline column[10], row[2];
  Curves() {
    for (auto& s : column) s.flags = 0;
    for (auto& s : row) s.flags = 0;
  }
  void Columns(const DDistorter& d) {
    for (int c = 0; c < 5; c++) {
      column[c * 2].Clear();
      column[c * 2 + 1].Clear();
      for (int r = 0; r < 5; r++) {
        column[c * 2].AddPoint(r / 4.0f, d.GetPoint(r * 5 + c).x);
        column[c * 2 + 1].AddPoint(r / 4.0f, d.GetPoint(r * 5 + c).y);
      }
    }
  }
  void Row(float t) {
    row[0].Clear();
    row[1].Clear();
    for (int c = 0; c < 5; c++) {
      row[0].AddPoint(c / 4.0f, column[c * 2].EvaluateReflected(t));
      row[1].AddPoint(c / 4.0f, column[c * 2 + 1].EvaluateReflected(t));
    }
  }
};
}  // namespace

static void BM_DDistorter_Generate(benchmark::State& state) {
  auto d = MovedWarp();
  for (auto _ : state) {
    std::unique_ptr<QBitMap> warp(d->MakeWarp());
    benchmark::DoNotOptimize(warp->GetBuffer());
  }
  state.counters["samples/s"] = benchmark::Counter(double(4.0 * kSize * kSize) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DDistorter_Generate)->Unit(benchmark::kMillisecond);

static void BM_DDistorter_GenerateCurves(benchmark::State& state) {
  auto d = MovedWarp();
  Curves curves;
  for (auto _ : state) {
    curves.Columns(*d);
    for (int k = 0; k < 2 * kSize; k++) curves.Row(DDistorter::SamplePosition(k, 2 * kSize));
    benchmark::DoNotOptimize(curves.row[0].GetPointCount());
  }
}
BENCHMARK(BM_DDistorter_GenerateCurves)->Unit(benchmark::kMillisecond);

static void BM_DDistorter_GenerateCurvesAndEvaluation(benchmark::State& state) {
  auto d = MovedWarp();
  Curves curves;
  for (auto _ : state) {
    curves.Columns(*d);
    float sum = 0;
    for (int k = 0; k < 2 * kSize; k++) {
      curves.Row(DDistorter::SamplePosition(k, 2 * kSize));
      for (int l = 0; l < 2 * kSize; l++) {
        const float u = DDistorter::SamplePosition(l, 2 * kSize);
        sum += curves.row[0].EvaluateReflected(u) + curves.row[1].EvaluateReflected(u);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DDistorter_GenerateCurvesAndEvaluation)->Unit(benchmark::kMillisecond);

static void BM_DMasker_BlurredUpload(benchmark::State& state) {
  std::string error;
  const bool gl = bench::OpenAppWindow("ddistorter_bench", "Mask upload", 320, 240, &error);
  auto info = Settings("m\n{\nenable=1\nblur=1\ntexture_size=1024\n}\n");
  DMasker m;
  m.LoadSettings(info.get(), "m");
  // A painted shape: the lower right quarter at three quarters opacity.
  QBitMap* mask = m.GetMask();
  for (int y = 0; y < kSize / 2; y++)
    for (int x = kSize / 2; x < kSize; x++) mask->GetAddress(x, y)[3] = 192;
  for (auto _ : state) {
    if (gl) {
      m.Upload();  // the blurred copy, then the texture
    } else {
      std::unique_ptr<QBitMap> soft(m.MakeUploadBitMap());
      benchmark::DoNotOptimize(soft->GetBuffer());
    }
  }
  state.SetLabel(gl ? "blur and texture upload" : "blur only (" + error + ")");
}
BENCHMARK(BM_DMasker_BlurredUpload)->Unit(benchmark::kMillisecond);
