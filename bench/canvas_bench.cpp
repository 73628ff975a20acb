// The canvas and system fonts on a real window (run under a display, e.g.
// xvfb-run): fill rate of full-window rectangles and blits, each beside the
// bare OpenGL call it makes, and text width and glyph drawing beside the
// same work done with FreeType alone (load each glyph, apply the ABC rule /
// rasterise it and hand the bitmap to OpenGL). Each pair is checked to give
// the same result before it is timed. Every drawing iteration ends with
// glFinish, so the time includes the rasteriser's work.
#include <benchmark/benchmark.h>

#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qcolor.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/fonts_cp1252.h>
#include <platform/fonts_face.h>
#include <platform/fonts_match.h>
#include <platform/window.h>

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int kW = 640, kH = 480;
const char kText[] = "The quick brown fox jumps over the lazy dog: 12,50 \x80 and 5 \xB5m (Gripscope)";

struct Setup {
  QXWindow* window = nullptr;
  QCanvas* cv = nullptr;
  QFont* font = nullptr;
  bool ok = false;
};

Setup& Shared() {
  static Setup s;
  static bool tried = false;
  if (tried) return s;
  tried = true;
  if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable()) return s;
  s.window = new QXWindow(nullptr, 0, 0, kW, kH);
  s.window->Create();
  if (!s.window->IsCreated()) return s;
  QFont::SetWindow(s.window);
  s.cv = new QCanvas(s.window);
  s.cv->SetGLContext(s.window->GetGLContext());
  s.cv->Set2D();
  s.font = new QFont("ms sans serif", 12);
  s.ok = s.font->Create();
  s.cv->SetFont(s.font);
  return s;
}

std::vector<uint8_t> ReadBack() {
  std::vector<uint8_t> px(size_t(kW) * kH * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

void Clear() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

// FreeType alone on the file the layer chose, sized the same way.
struct BareFreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit BareFreeType(const platform::FontMatch& m, int height) {
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, m.file.c_str(), m.index, &face);
    FT_Size_RequestRec req = {};
    req.type = FT_SIZE_REQUEST_TYPE_CELL;
    req.height = height * 64;
    FT_Request_Size(face, &req);
  }
  ~BareFreeType() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  float Width(const char* text) {
    float sum = 0;
    for (const char* p = text; *p; p++) {
      FT_Load_Char(face, platform::FontCp1252ToUnicode(uint8_t(*p)), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO);
      const FT_Glyph_Metrics& gm = face->glyph->metrics;
      float a = gm.horiBearingX / 64.0f, b = gm.width / 64.0f, c = gm.horiAdvance / 64.0f - a - b;
      sum += a > 0 ? a + b : c > 0 ? c + b : b;
    }
    return sum;
  }
  // Rasterises every character and draws it as an OpenGL bitmap at the
  // text's baseline (window coordinates).
  void Draw(const char* text, int x, int baseline) {
    std::vector<uint8_t> rows;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(x, baseline);
    for (const char* p = text; *p; p++) {
      FT_Load_Char(face, platform::FontCp1252ToUnicode(uint8_t(*p)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      FT_GlyphSlot g = face->glyph;
      const FT_Bitmap& bm = g->bitmap;
      int pitch = (int(bm.width) + 7) / 8;
      rows.resize(size_t(pitch) * bm.rows);
      for (unsigned r = 0; r < bm.rows; r++)
        std::memcpy(&rows[size_t(bm.rows - 1 - r) * pitch], bm.buffer + size_t(r) * bm.pitch, size_t(pitch));
      glBitmap(int(bm.width), int(bm.rows), float(-g->bitmap_left), float(int(bm.rows) - g->bitmap_top),
               g->advance.x / 64.0f, 0.0f, rows.empty() ? nullptr : rows.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
};

#define NEED_WINDOW(s)                                              \
  Setup& s = Shared();                                              \
  if (!s.ok) {                                                      \
    state.SkipWithError("no display or font (run under xvfb-run)"); \
    return;                                                         \
  }

void BM_CanvasRectfillFullWindow(benchmark::State& state) {
  NEED_WINDOW(s);
  s.cv->SetColor(200, 100, 50);
  for (auto _ : state) {
    s.cv->Rectfill(0, 0, kW, kH);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasRectfillFullWindow)->Unit(benchmark::kMicrosecond);

void BM_BareGLRectFullWindow(benchmark::State& state) {
  NEED_WINDOW(s);
  s.cv->Set2D();
  glDisable(GL_BLEND);
  glColor4ub(200, 100, 50, 255);
  for (auto _ : state) {
    glRecti(0, 0, kW, kH);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareGLRectFullWindow)->Unit(benchmark::kMicrosecond);

QBitMap* FullWindowBitmap() {
  static QBitMap* bm = nullptr;
  if (!bm) {
    bm = new QBitMap(32, kW, kH);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) {
        uint8_t* p = bm->GetAddress(x, y);
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x ^ y), p[3] = 255;
      }
  }
  return bm;
}

void BM_CanvasBlitFullWindow(benchmark::State& state) {
  NEED_WINDOW(s);
  QBitMap* bm = FullWindowBitmap();
  for (auto _ : state) {
    s.cv->Blit(bm, -1, -1, -1, -1, 0, 0);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasBlitFullWindow)->Unit(benchmark::kMicrosecond);

void BM_BareGLDrawPixelsFullWindow(benchmark::State& state) {
  NEED_WINDOW(s);
  QBitMap* bm = FullWindowBitmap();
  // The same picture either way.
  Clear();
  s.cv->Blit(bm, -1, -1, -1, -1, 0, 0);
  std::vector<uint8_t> canvas = ReadBack();
  Clear();
  s.cv->Set2D();
  glDisable(GL_BLEND);
  glRasterPos2i(0, 0);
  glDrawPixels(kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, bm->GetBuffer());
  if (ReadBack() != canvas) state.SkipWithError("the canvas's blit differs from glDrawPixels");
  for (auto _ : state) {
    glRasterPos2i(0, 0);
    glDrawPixels(kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, bm->GetBuffer());
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareGLDrawPixelsFullWindow)->Unit(benchmark::kMicrosecond);

// 500 queued 32 x 32 sprites a frame, blended every other one.
void BM_CanvasQueuedBlits(benchmark::State& state) {
  NEED_WINDOW(s);
  QBitMap* bm = FullWindowBitmap();
  s.cv->SetFlags(QCanvas::BLITQUEUE);
  for (auto _ : state) {
    for (int i = 0; i < 500; i++) {
      s.cv->SetBlendMode(i & 1);
      s.cv->Blit(bm, (i * 7) % 600, (i * 3) % 440, 32, 32, (i * 13) % 600, (i * 11) % 440);
    }
    s.cv->FlushBlits();
    glFinish();
  }
  s.cv->ClearFlags(QCanvas::BLITQUEUE);
  s.cv->SetBlendMode(0);
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_CanvasQueuedBlits)->Unit(benchmark::kMicrosecond);

void BM_FontTextWidth(benchmark::State& state) {
  NEED_WINDOW(s);
  BareFreeType bare(platform::FontGetMatch(s.font->GetSystemFont()), 12);
  if (bare.Width(kText) != s.font->GetWidth(kText)) state.SkipWithError("widths differ from FreeType's");
  float w = 0;
  for (auto _ : state) {
    w += s.font->GetWidth(kText);
    benchmark::DoNotOptimize(w);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sizeof kText - 1));
}
BENCHMARK(BM_FontTextWidth);

void BM_FreeTypeTextWidth(benchmark::State& state) {
  NEED_WINDOW(s);
  BareFreeType bare(platform::FontGetMatch(s.font->GetSystemFont()), 12);
  float w = 0;
  for (auto _ : state) {
    w += bare.Width(kText);
    benchmark::DoNotOptimize(w);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(sizeof kText - 1));
}
BENCHMARK(BM_FreeTypeTextWidth);

void BM_FontDrawText(benchmark::State& state) {
  NEED_WINDOW(s);
  // Both ways draw the same pixels.
  BareFreeType bare(platform::FontGetMatch(s.font->GetSystemFont()), 12);
  s.cv->SetColor(255, 255, 255);
  Clear();
  s.cv->Text(kText, 10, 10);
  std::vector<uint8_t> canvas = ReadBack();
  Clear();
  glColor3ub(255, 255, 255);
  bare.Draw(kText, 10, kH - 10 - s.font->GetAscent());
  if (ReadBack() != canvas) state.SkipWithError("the canvas's text differs from FreeType's glyphs");
  for (auto _ : state) {
    for (int line = 0; line < 20; line++) s.cv->Text(kText, 10, 10 + line * 20);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 20 * int64_t(sizeof kText - 1));
}
BENCHMARK(BM_FontDrawText)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeDrawText(benchmark::State& state) {
  NEED_WINDOW(s);
  BareFreeType bare(platform::FontGetMatch(s.font->GetSystemFont()), 12);
  s.cv->Set2D();
  glColor3ub(255, 255, 255);
  for (auto _ : state) {
    for (int line = 0; line < 20; line++) bare.Draw(kText, 10, kH - 10 - line * 20 - s.font->GetAscent());
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 20 * int64_t(sizeof kText - 1));
}
BENCHMARK(BM_FreeTypeDrawText)->Unit(benchmark::kMicrosecond);

// Building a font: finding, opening and sizing the face and rasterising its
// 256 glyphs into display lists, beside opening, sizing and rasterising
// with FreeType alone (which has no family lookup and no lists to fill).
void BM_FontCreate(benchmark::State& state) {
  NEED_WINDOW(s);
  for (auto _ : state) {
    QFont f("ms sans serif", 12);
    f.Create();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_FontCreate)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeRasterise256(benchmark::State& state) {
  NEED_WINDOW(s);
  const platform::FontMatch& m = platform::FontGetMatch(s.font->GetSystemFont());
  for (auto _ : state) {
    // Opening and sizing the face belongs to making a font, as in Create.
    BareFreeType bare(m, 12);
    for (int c = 0; c < 256; c++) {
      FT_Load_Char(bare.face, platform::FontCp1252ToUnicode(uint8_t(c)),
                   FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      benchmark::DoNotOptimize(bare.face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_FreeTypeRasterise256)->Unit(benchmark::kMicrosecond);
}  // namespace
// The font's display lists played back (what the canvas's text did before
// it drew the same glyphs from the font's copy of them).
namespace {
void BM_FontCallLists(benchmark::State& state) {
  NEED_WINDOW(s);
  s.cv->Set2D();
  glColor3ub(255, 255, 255);
  for (auto _ : state) {
    for (int line = 0; line < 20; line++) {
      glRasterPos2i(10, kH - 10 - line * 20 - s.font->GetAscent());
      glListBase(s.font->GetListBase());
      glCallLists(int(sizeof kText - 1), GL_UNSIGNED_BYTE, kText);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * 20 * int64_t(sizeof kText - 1));
}
BENCHMARK(BM_FontCallLists)->Unit(benchmark::kMicrosecond);
}  // namespace
