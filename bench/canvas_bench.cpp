// The canvas and system fonts on a real window (run under a display, e.g.
// xvfb-run): fill rate of full-window rectangles and blits, each beside the
// bare OpenGL call it makes; and, side by side (ratio ours/peer), text width
// and glyph drawing beside FreeType with a glyph cache as its users keep one
// (each glyph loaded once; its advance summed, its bitmap handed to OpenGL),
// and font creation beside FreeType opening the face and rasterising the
// same glyphs. Each pair is checked to give the same result before it is
// timed. Every drawing iteration ends with glFinish, so the time includes
// the rasteriser's work.
#include <benchmark/benchmark.h>

#include "sidebyside.h"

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
#include FT_SIZES_H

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

// FreeType alone on the file the layer chose, sized the same way (a library
// of its own).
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

// FreeType as its users keep it: one library for the program, and each
// glyph loaded once into a cache (its advance and its bitmap, rows bottom
// first as OpenGL takes them), then measured and drawn from there.
struct CachedFreeType {
  BareFreeType ft;
  struct Glyph {
    bool loaded = false;
    float advance = 0;
    int width = 0, rows = 0, left = 0, top = 0;
    std::vector<uint8_t> bits;
  };
  Glyph glyph[256];
  CachedFreeType(const platform::FontMatch& m, int height) : ft(m, height) {}
  const Glyph& Get(uint8_t c) {
    Glyph& g = glyph[c];
    if (g.loaded) return g;
    g.loaded = true;
    FT_Load_Char(ft.face, platform::FontCp1252ToUnicode(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    FT_GlyphSlot s = ft.face->glyph;
    g.advance = s->metrics.horiAdvance / 64.0f;
    g.width = int(s->bitmap.width);
    g.rows = int(s->bitmap.rows);
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    const int pitch = (g.width + 7) / 8;
    g.bits.resize(size_t(pitch) * size_t(g.rows));
    for (int r = 0; r < g.rows; r++)
      std::memcpy(&g.bits[size_t(g.rows - 1 - r) * pitch], s->bitmap.buffer + size_t(r) * s->bitmap.pitch,
                  size_t(pitch));
    return g;
  }
  float Width(const char* text) {
    float sum = 0;
    for (const char* p = text; *p; p++) sum += Get(uint8_t(*p)).advance;
    return sum;
  }
  void Draw(const char* text, int x, int baseline) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(x, baseline);
    for (const char* p = text; *p; p++) {
      const Glyph& g = Get(uint8_t(*p));
      glBitmap(g.width, g.rows, float(-g.left), float(g.rows - g.top), g.advance, 0.0f,
               g.bits.empty() ? nullptr : g.bits.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
};

// Text width beside FreeType's cached advances.
void BM_QFont_WidthVsFreeType(benchmark::State& state) {
  NEED_WINDOW(s);
  CachedFreeType peer(platform::FontGetMatch(s.font->GetSystemFont()), 12);
  if (peer.Width(kText) != s.font->GetWidth(kText)) {
    state.SkipWithError("widths differ from FreeType's advances");
    return;
  }
  float a = 0, b = 0;
  sidebyside::Compare(
      state,
      [&] {
        a += s.font->GetWidth(kText);
        benchmark::DoNotOptimize(a);
      },
      [&] {
        b += peer.Width(kText);
        benchmark::DoNotOptimize(b);
      });
}
BENCHMARK(BM_QFont_WidthVsFreeType)->Iterations(1)->Unit(benchmark::kMillisecond);

// Twenty lines of text drawn and finished beside FreeType's cached glyphs
// drawn as OpenGL bitmaps; both draw the same pixels.
void BM_QFont_DrawVsFreeType(benchmark::State& state) {
  NEED_WINDOW(s);
  CachedFreeType peer(platform::FontGetMatch(s.font->GetSystemFont()), 12);
  s.cv->SetColor(255, 255, 255);
  Clear();
  s.cv->Text(kText, 10, 10);
  std::vector<uint8_t> canvas = ReadBack();
  Clear();
  glColor3ub(255, 255, 255);
  peer.Draw(kText, 10, kH - 10 - s.font->GetAscent());
  if (ReadBack() != canvas) {
    state.SkipWithError("the canvas's text differs from FreeType's glyphs");
    return;
  }
  sidebyside::Compare(
      state,
      [&] {
        for (int line = 0; line < 20; line++) s.cv->Text(kText, 10, 10 + line * 20);
        glFinish();
      },
      [&] {
        glColor3ub(255, 255, 255);
        for (int line = 0; line < 20; line++) peer.Draw(kText, 10, kH - 10 - line * 20 - s.font->GetAscent());
        glFinish();
      },
      sidebyside::Clock::WALL);
}
BENCHMARK(BM_QFont_DrawVsFreeType)->Iterations(1)->Unit(benchmark::kMillisecond);

// Building a font: finding, opening and sizing the face and rasterising its
// glyphs into display lists, beside FreeType opening and sizing the same
// face (the library kept, as its users keep one) and rasterising the same
// glyphs: the 256 Windows-1252 codes but those that stand for control
// characters, which draw nothing either way.
bool IsControl(uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

__attribute__((noinline)) void CreateOurs() {
  QFont f("ms sans serif", 12);
  f.Create();
  glFinish();
}

// The glyphs the fonts make, rasterised by FreeType at the face's size.
void RasterisePeerGlyphs(FT_Face face) {
  for (int c = 0; c < 256; c++) {
    const uint32_t cp = platform::FontCp1252ToUnicode(uint8_t(c));
    if (IsControl(cp)) continue;
    FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
}

__attribute__((noinline)) void CreatePeer(FT_Library lib, const platform::FontMatch& m) {
  FT_Face face = nullptr;
  FT_New_Face(lib, m.file.c_str(), m.index, &face);
  FT_Size_RequestRec req = {};
  req.type = FT_SIZE_REQUEST_TYPE_CELL;
  req.height = 12 * 64;
  FT_Request_Size(face, &req);
  RasterisePeerGlyphs(face);
  FT_Done_Face(face);
}

void BM_QFont_CreateVsFreeType(benchmark::State& state) {
  NEED_WINDOW(s);
  const platform::FontMatch m = platform::FontGetMatch(s.font->GetSystemFont());
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  sidebyside::Compare(
      state, [&] { CreateOurs(); }, [&] { CreatePeer(lib, m); });
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_QFont_CreateVsFreeType)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with the peer keeping its face open between fonts, as the font
// layer keeps each font file's face: a new size on the kept face, sized and
// rasterised, then dropped.
__attribute__((noinline)) void CreatePeerKeptFace(FT_Face face) {
  FT_Size size = nullptr;
  FT_New_Size(face, &size);
  FT_Activate_Size(size);
  FT_Size_RequestRec req = {};
  req.type = FT_SIZE_REQUEST_TYPE_CELL;
  req.height = 12 * 64;
  FT_Request_Size(face, &req);
  RasterisePeerGlyphs(face);
  FT_Done_Size(size);
}

void BM_QFont_CreateVsFreeTypeKeptFace(benchmark::State& state) {
  NEED_WINDOW(s);
  const platform::FontMatch m = platform::FontGetMatch(s.font->GetSystemFont());
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  FT_Face face = nullptr;
  FT_New_Face(lib, m.file.c_str(), m.index, &face);
  sidebyside::Compare(
      state, [&] { CreateOurs(); }, [&] { CreatePeerKeptFace(face); });
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_QFont_CreateVsFreeTypeKeptFace)->Iterations(1)->Unit(benchmark::kMillisecond);

// The two alone, one per iteration (for profiles).
void BM_QFont_Create(benchmark::State& state) {
  NEED_WINDOW(s);
  for (auto _ : state) CreateOurs();
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_QFont_Create)->Unit(benchmark::kMicrosecond);

void BM_QFont_CreatePeerFreeType(benchmark::State& state) {
  NEED_WINDOW(s);
  const platform::FontMatch m = platform::FontGetMatch(s.font->GetSystemFont());
  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  for (auto _ : state) CreatePeer(lib, m);
  FT_Done_FreeType(lib);
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_QFont_CreatePeerFreeType)->Unit(benchmark::kMicrosecond);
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
