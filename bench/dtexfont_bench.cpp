// Texture-font text on a real window (run under a display, e.g. xvfb-run),
// in the shapes the race's overlays paint it: a page of short strings one
// after another, and a page of labels where every string sits on a box of
// its own (a filled quad, then the text, as the race view paints its
// splits and standings), and those labels with their boxes first and the
// texts in one page. Every iteration ends with glFinish, so the time
// includes the rasteriser's work.
#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexfont.h>

#include <cstdio>
#include <string>

namespace {
constexpr int kW = 640, kH = 480;
constexpr int kLines = 24;

// The installation's overlay font, or null (skipped) with the reason.
DTexFont* OpenFont(benchmark::State& state) {
  std::string error;
  if (!bench::OpenAppWindow("benchtexfont", "texture font bench", kW, kH, &error)) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  marlGetDGlobal();
  static DTexFont* font = nullptr;
  if (!font) font = new DTexFont((std::string(VT_SOURCE_DIR) + "/data/fonts/din14").c_str());
  if (font->GetGlyphCount() == 0) {
    state.SkipWithError("no font (build the texfonts target)");
    return nullptr;
  }
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kW, kH);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kW, 0, kH, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  return font;
}

void Line(char* out, size_t size, int i) {
  std::snprintf(out, size, "%d  AI-%d  1:0%d.%d  +%d.%03d", i + 1, i, i % 10, i % 7, i, 17 * i % 1000);
}

// The corners of line i's box (inside a GL_QUADS begun by the caller).
void BoxCorners(const DGL& gl, float y) {
  gl.Vertex2f(8, y - 3);
  gl.Vertex2f(208, y - 3);
  gl.Vertex2f(208, y + 15);
  gl.Vertex2f(8, y + 15);
}

// The boxes' colour, half-transparent over the picture.
void BoxState(const DGL& gl) {
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Color4f(0.1f, 0.1f, 0.2f, 0.8f);
}

void BM_DTexFont_PaintLines(benchmark::State& state) {
  DTexFont* font = OpenFont(state);
  if (!font) return;
  char text[64];
  for (auto _ : state) {
    for (int i = 0; i < kLines; i++) {
      Line(text, sizeof(text), i);
      font->Paint(text, 10.0f, float(kH - 20 - 18 * i));
    }
    DGL::Get().Finish();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DTexFont_PaintLines)->Unit(benchmark::kMicrosecond);

// Each line on a half-transparent box of its own, in a colour.
void BM_DTexFont_PaintLabels(benchmark::State& state) {
  DTexFont* font = OpenFont(state);
  if (!font) return;
  const DGL& gl = DGL::Get();
  char text[64];
  for (auto _ : state) {
    for (int i = 0; i < kLines; i++) {
      const float y = float(kH - 20 - 18 * i);
      BoxState(gl);
      gl.Begin(GL_QUADS);
      BoxCorners(gl, y);
      gl.End();
      gl.Disable(GL_BLEND);
      Line(text, sizeof(text), i);
      font->color = QColor(255, 255, 255, 255);
      font->Paint(text, 10.0f, y);
    }
    gl.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DTexFont_PaintLabels)->Unit(benchmark::kMicrosecond);

// The same picture with the boxes first and then every text in one page
// (DTexFontPage), as the race view paints its labels.
void BM_DTexFont_PaintLabelsPage(benchmark::State& state) {
  DTexFont* font = OpenFont(state);
  if (!font) return;
  const DGL& gl = DGL::Get();
  char text[64];
  for (auto _ : state) {
    BoxState(gl);
    gl.Begin(GL_QUADS);
    for (int i = 0; i < kLines; i++) BoxCorners(gl, float(kH - 20 - 18 * i));
    gl.End();
    gl.Disable(GL_BLEND);
    {
      const DTexFontPage page;
      font->color = QColor(255, 255, 255, 255);
      for (int i = 0; i < kLines; i++) {
        Line(text, sizeof(text), i);
        font->Paint(text, 10.0f, float(kH - 20 - 18 * i));
      }
    }
    gl.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DTexFont_PaintLabelsPage)->Unit(benchmark::kMicrosecond);

}  // namespace
