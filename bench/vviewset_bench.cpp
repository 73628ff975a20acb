// One frame of a full HUD: four views of 100 elements each (static images,
// needles, sliding bars and three-digit read-outs, 400 in all) on a stand-in
// car whose values change every frame. Each iteration is one frame: the
// car's sample-and-hold step of every element, then each view's 2-D paint
// (value pipeline, needle angle or bar offset, text, quads), finished with
// glFinish so the rasterising is counted. Absolute figures; no peer.
//
// Frame400 groups each view's elements by kind (25 dials, then needles,
// bars, read-outs), as instrument clusters are laid out; Frame400Interleaved
// changes image on every element. Under Mesa's llvmpipe (Xvfb) a texture
// change between two draws costs far more than the draws (the profile shows
// the driver's copies, not the HUD's code), so the second shows the
// driver's worst case rather than the pipeline.
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX"
//   build/bench/benchmarks --benchmark_filter=VViewSet
#include <engine/session/enginehelpers.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vview.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600;

class BenchCar : public VSceneCar {
 public:
  float GetViewValue(int code) const override { return value * float(code + 1); }
  float value = 0;
};

void WriteTga(const std::string& p, int w, int h) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(w & 0xFF);
  bytes[13] = uint8_t(w >> 8);
  bytes[14] = uint8_t(h & 0xFF);
  bytes[15] = uint8_t(h >> 8);
  bytes[16] = 32;
  bytes[17] = 8;
  for (int i = 0; i < w * h; i++) {
    bytes.push_back(uint8_t(i * 7));
    bytes.push_back(uint8_t(i * 3));
    bytes.push_back(200);
    bytes.push_back(uint8_t(128 + (i & 127)));
  }
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 100 elements of one view spread over the screen: kinds grouped (25 of
// each) or in turn.
std::string View(int n, bool interleaved) {
  static const char* const kVars[] = {"rpm", "velocity", "throttle", "gear", "fuel", "gforce_lat"};
  std::string s = " view" + std::to_string(n) + "\n {\n  name=v" + std::to_string(n) + "\n";
  for (int i = 0; i < 100; i++) {
    const int k = interleaved ? i % 4 : i / 25;
    const std::string pos =
        "x=" + std::to_string(40 + (i % 10) * 75) + "\ny=" + std::to_string(40 + (i / 10) * 55);
    std::string keys;
    if (k == 0) keys = "type=static\nimage=dial.tga\nwidth=50\nheight=50";
    if (k == 1)
      keys =
          "type=angular\nimage=needle.tga\nwidth=6\nheight=50\nmin_value=0\nmax_value=8000\nmin_angle=120\n"
          "max_angle=-120\npivot_y=0";
    if (k == 2)
      keys =
          "type=linear\nimage=bar.tga\norientation=h\nwidth=60\nheight=8\nmin_value=0\nmax_value=1\n"
          "min_offset=-60\nmax_offset=0";
    if (k == 3)
      keys =
          "type=digital\nimage=digits.tga\ndigits=3\nsrc_char_wid=16\nsrc_char_hgt=32\nchar_wid=12\n"
          "char_hgt=24\nsample_hold=100";
    s += "  elt" + std::to_string(i) + "\n  {\n" + keys + "\nvar=" + kVars[i % 6] + "\n" + pos + "\n  }\n";
  }
  return s + " }\n";
}

struct Hud {
  std::string error;
  testkit::TempDir dir;
  BenchCar car;
  std::unique_ptr<VViewSet> set;

  explicit Hud(bool interleaved_) : interleaved(interleaved_) {}
  static Hud& Get(bool interleaved) {
    static Hud grouped(false), mixed(true);
    return interleaved ? mixed : grouped;
  }
  bool interleaved;
  bool Ready() {
    if (set) return true;
    if (!error.empty()) return false;
    if (!bench::OpenAppWindow("viewbench", "HUD benchmark", kWidth, kHeight, &error)) return false;
    marlGetDGlobal();
    SetScreenScaleWindow(kWidth, kHeight);
    WriteTga(dir.file("dial.tga"), 128, 128);
    WriteTga(dir.file("needle.tga"), 16, 128);
    WriteTga(dir.file("bar.tga"), 128, 16);
    WriteTga(dir.file("digits.tga"), 256, 32);
    const std::string file = dir.file("views.ini");
    std::ofstream(file) << "views\n{\n"
                        << View(0, interleaved) << View(1, interleaved) << View(2, interleaved)
                        << View(3, interleaved) << "}\n";
    set = std::make_unique<VViewSet>(&car);
    set->SetCarInfo(dir.file("").c_str(), "bench", DVector3());
    QInfo info(file.c_str(), QInfo::QUIET);
    set->Load(&info);
    return true;
  }
};

void PaintFrame(Hud& hud, int frame);

void RunFrames(benchmark::State& state, bool interleaved) {
  Hud& hud = Hud::Get(interleaved);
  if (!hud.Ready()) {
    state.SkipWithError(hud.error.c_str());
    return;
  }
  int elements = 0;
  for (int v = 0; v < hud.set->GetViewCount(); v++) elements += hud.set->GetView(v)->GetElementCount();
  if (elements != 400) {
    state.SkipWithError("the HUD did not load 400 elements");
    return;
  }
  const DGL& gl = DGL::Get();
  gl.Viewport(0, 0, kWidth, kHeight);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  // The driver builds its programs for each new state on first use (the
  // profile of a cold run is the compiler's): a few frames first.
  for (int i = 0; i < 5; i++) PaintFrame(hud, i);
  int frame = 0;
  for (auto _ : state) PaintFrame(hud, frame++);
  state.counters["elements"] = elements;
}

void PaintFrame(Hud& hud, int frame) {
  const DGL& gl = DGL::Get();
  {
    hud.car.value = float(frame % 100) * 0.01f;
    // A frame's worth of 1 ms steps at 60 frames a second.
    for (int s = 0; s < 16; s++) hud.set->Update(0.001f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    for (int v = 0; v < hud.set->GetViewCount(); v++) hud.set->GetView(v)->Paint2D();
    gl.Finish();
  }
}

void BM_VViewSet_Frame400(benchmark::State& state) {
  RunFrames(state, false);
}
BENCHMARK(BM_VViewSet_Frame400)->Unit(benchmark::kMicrosecond);

void BM_VViewSet_Frame400Interleaved(benchmark::State& state) {
  RunFrames(state, true);
}
BENCHMARK(BM_VViewSet_Frame400Interleaved)->Unit(benchmark::kMicrosecond);

// The same frame without the driver: the 16 hold steps and every element's
// value, angle or offset and text, as painting asks for them.
void BM_VViewSet_Values400(benchmark::State& state) {
  Hud& hud = Hud::Get(false);
  if (!hud.Ready()) {
    state.SkipWithError(hud.error.c_str());
    return;
  }
  int frame = 0;
  char text[VViewElt::MAX_TEXT];
  float sum = 0;
  for (auto _ : state) {
    hud.car.value = float(frame++ % 100) * 0.01f;
    for (int s = 0; s < 16; s++) hud.set->Update(0.001f);
    for (int v = 0; v < hud.set->GetViewCount(); v++) {
      VView* view = hud.set->GetView(v);
      for (int i = 0; i < view->GetElementCount(); i++) {
        VViewElt* e = view->GetElement(i);
        if (e->kind == VViewElt::ANGULAR) sum += e->GetAngle();
        if (e->kind == VViewElt::LINEAR) sum += e->GetOffset();
        if (e->kind == VViewElt::DIGITAL) {
          e->FormatText(text);
          sum += float(text[0]);
        }
      }
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_VViewSet_Values400)->Unit(benchmark::kMicrosecond);

}  // namespace
