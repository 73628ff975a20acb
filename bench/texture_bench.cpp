// Texture loading and uploading on the display (build/bench/benchmarks under
// Xvfb or a desktop), each beside a well-known library doing the same job on
// the same input:
//   DDS files read and uploaded with their mipmaps: DDDS against SOIL's
//   direct DDS loading (libsoil-dev);
//   a 2048 x 2048 RGBA picture uploaded with its mipmaps: the library's CPU
//   chain (DImageScale::Build2DMipmaps, used by cube maps) and the bitmap
//   texture path (driver-generated mipmaps) against gluBuild2DMipmaps.
// Each peer run first checks that both give the same texels. The ratio
// ours/peer is the quotient of the two times.
#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

#include <marl/dbitmaptexture.h>
#include <marl/ddds.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dimagescale.h>
#include <marl/dtexture.h>
#include <tessel/qbitmap.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qxwindow.h>

#include <platform/window.h>

#if defined(VT_PEER_GLU)
#include <GL/glu.h>
#endif
#if defined(VT_PEER_SOIL)
#include <SOIL/SOIL.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quickrun.h"
#include "support/ddsfixtures.h"

namespace {

// Installed for both message hooks in Window(); whatever text it is handed is dropped.
void Quiet(const char*) {}

// The machine may be shared: the fastest repetition is the fairest figure
// (run with --benchmark_repetitions=N).
double Min(const std::vector<double>& v) {
  // The list must not be empty, since the iterator returned for an empty one cannot be
  // dereferenced.
  return *std::min_element(v.begin(), v.end());
}

// One window for the whole run; null without a display.
QXWindow* Window() {
  // The static initialiser runs once and its result is kept, null included, so a display that was
  // absent on the first call is not looked for again. The window is never deleted and lasts until
  // the process ends.
  static QXWindow* w = [] {
    qdbg_sethook(Quiet);
    qwarn_sethook(Quiet);
    // DISPLAY is tested first, so the platform's own check is skipped when the variable is not
    // set.
    if (!std::getenv("DISPLAY") || !platform::WindowDisplayAvailable())
      return static_cast<QXWindow*>(nullptr);
    QXWindow* win = new QXWindow(nullptr, 0, 0, 64, 64);
    win->Create();
    marlGetDGlobal();
    return win;
  }();
  // Selected again on each call, not just at creation: a benchmark that starts with Window() can
  // then make GL calls straight away.
  if (w) w->GetGLContext()->Select(w);
  return w;
}

// --- DDS ------------------------------------------------------------------

struct DDSInput {
  const char* name;
  // dxt is 1 or 5 for the block-compressed formats and 0 for plain BGRA; DDSFile and the SOIL
  // comparison branch on it being zero.
  int dxt, w, h;
};
// The benchmarks' range argument is an index into this table. A new entry also needs a larger
// paths array in DDSFile and a wider DenseRange at each registration.
const DDSInput kDDS[] = {
    {"dxt1_1024.dds", 1, 1024, 1024},
    {"dxt5_1024.dds", 5, 1024, 1024},
    {"bgra_512.dds", 0, 512, 512},
};

// Counts the levels down to 1 x 1, the full size included. Each side is halved rounding down and
// held at 1, so 1024 x 1024 gives 11 and 512 x 512 gives 10.
int Levels(int w, int h) {
  int n = 1;
  while (w > 1 || h > 1) w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1, n++;
  return n;
}

// Writes the file on the first request for index i and returns the stored path afterwards, so both
// libraries read the very same file. i must be 0 to 2; it is not checked.
const std::string& DDSFile(int i) {
  static testkit::TempDir dir;
  static std::string paths[3];
  if (paths[i].empty()) {
    const DDSInput& in = kDDS[i];
    paths[i] = dir.file(in.name);
    const int n = Levels(in.w, in.h);
    ddsfix::WriteFile(
        paths[i], in.dxt ? ddsfix::MakeDXT(in.dxt, in.w, in.h, n, 77) : ddsfix::MakeBGRA(in.w, in.h, n, 77));
  }
  return paths[i];
}

// Returns 0 when the file does not load. Otherwise the caller owns the GL texture and must delete
// it, as the DTexture around it is gone by then.
GLuint LoadOurs(const std::string& path) {
  DDDS d;
  if (!d.Load(path.c_str())) return 0;
  DTexture* t = d.CreateTexture();
  // The id has to be read before it is cleared, and cleared before the delete.
  const GLuint id = t->GetTextureID();
  t->SetTextureID(0);  // keep the GL texture for the caller
  delete t;
  return id;
}

#if defined(VT_PEER_SOIL)
// Level 0 of a texture as the driver holds it, for the SOIL comparison.
std::vector<uint8_t> Blocks0(GLuint id) {
  const DGL& gl = DGL::Get();
  gl.BindTexture(GL_TEXTURE_2D, id);
  // Stays 0 if the driver refuses the query, as it does for an uncompressed texture. The result is
  // then empty, which the caller's size test turns into a mismatch.
  GLint size = 0;
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
  std::vector<uint8_t> b(size_t(size > 0 ? size : 0));
  if (!b.empty()) gl.GetCompressedTexImage(GL_TEXTURE_2D, 0, b.data());
  return b;
}

// Asks for RGBA bytes whatever the internal format is, so textures made by two libraries come back
// in one layout.
std::vector<uint8_t> Level0(GLuint id) {
  const DGL& gl = DGL::Get();
  gl.BindTexture(GL_TEXTURE_2D, id);
  GLint w = 0, h = 0;
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::vector<uint8_t> px(size_t(w) * h * 4);
  // No padding between rows, so w * h * 4 bytes hold the picture whatever alignment was set
  // before.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}
#endif

void BM_DDS_Ours(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no display");
  const std::string& path = DDSFile(int(state.range(0)));
  // The untimed first load also makes DDSFile write the file outside the loop.
  GLuint warm = LoadOurs(path);
  DGL::Get().DeleteTextures(1, &warm);
  for (auto _ : state) {
    GLuint id = LoadOurs(path);
    // GL may return before the upload is done; Finish waits for it, so the work is counted in the
    // iteration that caused it.
    DGL::Get().Finish();
    DGL::Get().DeleteTextures(1, &id);
  }
  state.SetLabel(kDDS[state.range(0)].name);
}
// One run per kDDS entry, each lasting at least a second, or a single short pass in the quick run.
BENCHMARK(BM_DDS_Ours)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(quickrun::MinTime(1))
    ->ComputeStatistics("min", Min);

#if defined(VT_PEER_SOIL)
// The loop takes the same steps as BM_DDS_Ours (load, finish, delete), so that the two times can
// be divided.
void BM_DDS_SOIL(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no display");
  const std::string& path = DDSFile(int(state.range(0)));
  const DDSInput& in = kDDS[state.range(0)];
  // Warm: the first texture of a size pays for the driver's allocations.
  GLuint warm =
      SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_DDS_LOAD_DIRECT);
  DGL::Get().DeleteTextures(1, &warm);
  for (auto _ : state) {
    GLuint id =
        SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_DDS_LOAD_DIRECT);
    DGL::Get().Finish();
    DGL::Get().DeleteTextures(1, &id);
  }
  state.SetLabel(in.name);
}
BENCHMARK(BM_DDS_SOIL)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(quickrun::MinTime(1))
    ->ComputeStatistics("min", Min);
#endif

// --- Mipmap chains ----------------------------------------------------------

constexpr int kSide = 2048;

// Built on first use and shared by the mipmap benchmarks: 2048 * 2048 * 4 bytes, 16 MiB.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> px = [] {
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
    ddsfix::Lcg r(5);
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        uint8_t* q = &p[(size_t(y) * kSide + x) * 4];
        // 2047 / 8 is 255, so the ramp covers the whole byte range once without wrapping.
        q[0] = uint8_t(x / 8);
        q[1] = uint8_t(y / 8);
        q[2] = uint8_t(r.Next());
        q[3] = uint8_t((x ^ y) & 0xFF);
      }
    return p;
  }();
  return px;
}

// Leaves the new texture bound. The mipmap builders take a target and no id, so they fill
// whichever texture was bound last.
GLuint NewTexture() {
  GLuint id = 0;
  DGL::Get().GenTextures(1, &id);
  DGL::Get().BindTexture(GL_TEXTURE_2D, id);
  return id;
}

void BM_Mipmaps_OursCPU(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no display");
  const std::vector<uint8_t>& px = Picture();
  GLuint warm = NewTexture();
  DImageScale::Build2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, px.data());
  DGL::Get().DeleteTextures(1, &warm);
  for (auto _ : state) {
    GLuint id = NewTexture();
    DImageScale::Build2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, px.data());
    DGL::Get().Finish();
    DGL::Get().DeleteTextures(1, &id);
  }
  // Counts the bytes of the full-size picture alone, not those of the smaller levels.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(BM_Mipmaps_OursCPU)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(quickrun::MinTime(1))
    ->ComputeStatistics("min", Min);

void BM_Mipmaps_OursTexture(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no display");
  QBitMap bm(32, kSide, kSide);
  // One copy for the whole picture: it relies on the bitmap's rows lying end to end at 4 bytes per
  // pixel.
  std::memcpy(bm.GetBuffer(), Picture().data(), Picture().size());
  delete new DBitMapTexture(&bm);  // warm
  for (auto _ : state) {
    DBitMapTexture* t = new DBitMapTexture(&bm);
    DGL::Get().Finish();
    delete t;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Picture().size()));
}
BENCHMARK(BM_Mipmaps_OursTexture)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(quickrun::MinTime(1))
    ->ComputeStatistics("min", Min);

// The halving alone, without the driver.
void BM_Mipmaps_OursHalvingOnly(benchmark::State& state) {
  const std::vector<uint8_t>& px = Picture();
  // a holds the 1024 x 1024 level and b the 512 x 512 one. Later levels are smaller still, so the
  // two buffers can take turns as source and target.
  std::vector<uint8_t> a(px.size() / 4), b(px.size() / 16);
  for (auto _ : state) {
    DImageScale::Halve(px.data(), kSide, kSide, a.data(), 4);
    int w = kSide / 2;
    // Set anew in each iteration, because the swaps below change them; the first halving always
    // writes to a.
    std::vector<uint8_t>*src = &a, *dst = &b;
    // Ten passes, from w = 1024 to w = 2, follow the first halving. Targets alternate b, a, b and
    // so on, so the final 1 x 1 level lands in a.
    while (w > 1) {
      DImageScale::Halve(src->data(), w, w, dst->data(), 4);
      std::swap(src, dst);
      w /= 2;
    }
    benchmark::DoNotOptimize(a.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(BM_Mipmaps_OursHalvingOnly)->Unit(benchmark::kMillisecond);

#if defined(VT_PEER_GLU)
void BM_Mipmaps_GLU(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no display");
  const std::vector<uint8_t>& px = Picture();
  {
    // Same chain, level by level.
    GLuint a = NewTexture();
    DImageScale::Build2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, px.data());
    GLuint b = NewTexture();
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    const DGL& gl = DGL::Get();
    bool same = true;
    int worst = 0;
    // Compares levels 1 (side 1024) to 11 (side 1); halving 1 gives 0 and ends the loop. Level 0
    // is the input itself and is left out.
    for (int l = 1, w = kSide / 2; w >= 1 && same; l++, w /= 2) {
      std::vector<uint8_t> la(size_t(w) * w * 4), lb(la.size());
      gl.BindTexture(GL_TEXTURE_2D, a);
      gl.GetTexImage(GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE, la.data());
      gl.BindTexture(GL_TEXTURE_2D, b);
      gl.GetTexImage(GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE, lb.data());
      for (size_t i = 0; i < la.size(); i++) worst = std::max(worst, std::abs(int(la[i]) - int(lb[i])));
      // A difference of 1 per channel is accepted, which leaves room for rounding. worst carries
      // over from level to level, and the loop stops at the first one beyond that.
      same = worst <= 1;
    }
    // Both are deleted before the result is acted on, so the early return leaves no texture
    // behind.
    gl.DeleteTextures(1, &a);
    gl.DeleteTextures(1, &b);
    state.counters["max_level_difference"] = worst;
    if (!same) return state.SkipWithError("GLU gives other mipmaps");
  }
  GLuint warm = NewTexture();
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  DGL::Get().DeleteTextures(1, &warm);
  for (auto _ : state) {
    GLuint id = NewTexture();
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    DGL::Get().Finish();
    DGL::Get().DeleteTextures(1, &id);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(px.size()));
}
BENCHMARK(BM_Mipmaps_GLU)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(quickrun::MinTime(1))
    ->ComputeStatistics("min", Min);
#endif

#if defined(VT_PEER_SOIL)
// Run after the timings (reading compressed textures back slows the
// driver's later uploads): both give the same level 0 of every file.
void BM_DDS_SOIL_SameTexture(benchmark::State& state) {
  if (!Window()) return state.SkipWithError("no display");
  const std::string& path = DDSFile(int(state.range(0)));
  const DDSInput& in = kDDS[state.range(0)];
  // The same level 0: SOIL keeps the file's top row first, the library
  // flips, so SOIL's blocks (or rows) flipped must equal the library's.
  GLuint a = LoadOurs(path);
  GLuint b =
      SOIL_load_OGL_texture(path.c_str(), SOIL_LOAD_AUTO, SOIL_CREATE_NEW_ID, SOIL_FLAG_DDS_LOAD_DIRECT);
  bool same;
  if (in.dxt) {
    std::vector<uint8_t> ba = Blocks0(a), bb = Blocks0(b);
    // Bytes per 4 x 4 block, and the picture's size in blocks, rounded up. For the 1024 DXT1 file
    // that is 256 x 256 blocks of 8 bytes, so a row takes 2048 bytes.
    const int block = in.dxt == 1 ? 8 : 16, bw = (in.w + 3) / 4, bh = (in.h + 3) / 4;
    const size_t row = size_t(bw) * block;
    // Also guards the indexing below: the loop does not start unless both buffers have the full
    // size.
    same = ba.size() == bb.size() && ba.size() == row * bh;
    for (int y = 0; same && y < bh; y++) {
      // Block row 0 is held against SOIL's row 255, and so on. Reversing the rows is not enough,
      // as the texel lines inside each block are upside down too; FlipBlock turns them in place,
      // once per block.
      uint8_t* r = &bb[size_t(bh - 1 - y) * row];
      for (int x = 0; x < bw; x++) DDDS::FlipBlock(r + size_t(x) * block, in.dxt, 4);
      same = std::memcmp(&ba[size_t(y) * row], r, row) == 0;
    }
  } else {
    std::vector<uint8_t> pa = Level0(a), pb = Level0(b);
    const size_t row = size_t(in.w) * 4;
    // Two failed reads would both be empty and compare equal, hence the second test.
    same = pa.size() == pb.size() && !pa.empty();
    for (int y = 0; same && y < in.h; y++)
      same = std::memcmp(&pa[y * row], &pb[(in.h - 1 - y) * row], row) == 0;
  }
  DGL::Get().DeleteTextures(1, &a);
  DGL::Get().DeleteTextures(1, &b);
  if (!same) return state.SkipWithError("SOIL gives another texture");
  state.counters["same"] = 1;
  // The check is done by now, but the library still expects the loop to be run. The time reported
  // for this benchmark means nothing.
  for (auto _ : state) {
  }
  state.SetLabel(in.name);
}
// Benchmarks run in the order they are registered, so this one has to stay below the timed ones.
BENCHMARK(BM_DDS_SOIL_SameTexture)->DenseRange(0, 2)->Iterations(1);
#endif

}  // namespace
