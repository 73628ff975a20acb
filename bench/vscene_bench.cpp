// One painted frame of the sample track (data/tracks/ringwood loaded from
// its folder: terrain, road, kerbs and buildings with the track's shader
// file, textures and GPU programs) through the scene, from three camera positions: the car's chase
// camera (mode 0), track camera 0 (mode 1) and the helicopter (mode 2), all
// looking at a car standing on the road. Absolute figures; no peer.
//
// Each iteration is one frame; its cost is split into counters (microseconds
// per frame):
//   update  the scene graph's step (WorldScene::Update, 1 ms) and the
//           cameras' frame update (UpdateCameraManager);
//   draw    the renderer's passes over the collected blocks (RenderAll),
//           finished with glFinish so the rasterising is counted;
//   cull    the rest of VScene::Paint: collection (frustum and box tests),
//           sorting, clearing, state set-up and the 2-D set-up.
//
// And one scene step with 20 stand-in cars on the sample track run by the
// headless race host: the neighbour search along the lap, each car's step,
// the physics world by 1 ms, the wheel-effect and driver periods and the
// replay recording every 100 ms (absolute; no peer does this job).
//
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX"
//   build/bench/benchmarks --benchmark_filter=VScene
#include "support/sampletrackworld.h"

#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <racehost/racehost.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <marl/dcameramanager.h>
#include <marl/dframeportlist.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>

#include <platform/window.h>

#include <benchmark/benchmark.h>

#include "appwindow.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 640, kHeight = 480;
using Clock = std::chrono::steady_clock;

// The renderer, timing its passes over the blocks.
class TimedRenderer : public WorldRenderer {
 public:
  static WorldRendererBase* Make() { return new TimedRenderer(); }
  void RenderAll() override {
    const auto t0 = Clock::now();
    WorldRenderer::RenderAll();
    DGL::Get().Finish();
    drawNs += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
  }
  long long drawNs = 0;
};

// The scene over the sample track. Each benchmark makes its own and drops it
// at its end: a scene names its render world to the graphics library while it
// lives, and benchmarks that run after this one in the same process load
// models of their own.
struct Frame {
  std::string error;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<testsupport::SampleTrackWorld> world;
  std::unique_ptr<VScene> scene;
  TimedRenderer* renderer = nullptr;

  bool Ready() {
    if (scene) return true;
    if (!error.empty()) return false;
    if (!bench::OpenAppWindow("scenebench", "Scene benchmark", kWidth, kHeight, &error)) return false;
    // Errors left by the window's creation belong to no texture.
    for (int i = 0; i < 100 && DGL::Get().GetError() != GL_NO_ERROR; i++) {
    }
    graph = std::make_unique<WorldScene>(TimedRenderer::Make);
    renderer = static_cast<TimedRenderer*>(graph->GetRenderer());
    const std::string data = std::string(VT_SOURCE_DIR) + "/data/renderer";
    renderer->SetShaderFolder((data + "/shaders").c_str());
    renderer->SetFullscreenShaderPath((data + "/fullscreen_shaders_hdr").c_str());
    graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, kWidth, kHeight));
    world = std::make_unique<testsupport::SampleTrackWorld>(graph.get());
    if (!world->loaded || world->track.trackCams.empty()) {
      error = "the sample track did not load";
      return false;
    }
    scene = std::make_unique<VScene>(graph.get());
    scene->SetTrack(&world->track);
    float p[3] = {0, 0, 0}, heading = 0;
    world->RoadPoint(world->NearestRoadDistance(world->track.trackCams[0]->pos2), p, &heading);
    auto* car = new VSceneCar();
    car->Place(DVector3(p[0], p[1], p[2]), heading);
    scene->AddCar(car);
    return true;
  }
};

void BM_VScene_PaintFrame(benchmark::State& state) {
  Frame f;
  if (!f.Ready()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  f.scene->SetCamMode(int(state.range(0)));
  long long updateNs = 0, paintNs = 0;
  f.renderer->drawNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    f.graph->Update(0.001f);
    f.graph->UpdateCameraManager();
    const auto t1 = Clock::now();
    f.scene->Paint();
    const auto t2 = Clock::now();
    updateNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count();
    paintNs += std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count();
  }
  const double n = double(state.iterations());
  state.counters["update_us"] = double(updateNs) / n / 1000.0;
  state.counters["cull_us"] = double(paintNs - f.renderer->drawNs) / n / 1000.0;
  state.counters["draw_us"] = double(f.renderer->drawNs) / n / 1000.0;
  state.counters["blocks"] = f.graph->GetRenderBlockCount();
  state.SetLabel(state.range(0) == 0 ? "car camera" : state.range(0) == 1 ? "track camera" : "helicopter");
}
BENCHMARK(BM_VScene_PaintFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

static void BM_VScene_Step(benchmark::State& state) {
  testkit::TempDir dir(true);
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  const int mask = qlog_setmask(0);
  {
    RaceHost::Options o;
    o.cars = int(state.range(0));
    RaceHost host(o);
    if (!host.IsOk()) {
      state.SkipWithError("the race host could not load the sample track");
    } else {
      VManager* m = host.GetManager();
      VScene* scene = m->GetScene();
      // Cars 15 m apart along the lap: each has neighbours to find.
      for (int i = 0; i < scene->GetCarCount(); i++) scene->GetCar(i)->trackDistance = 15.0f * float(i);
      VTime* time = m->GetTime();
      for (auto _ : state) {
        scene->Step(0);
        scene->StepRobots();
        scene->PostStep();
        time->AddSimTime(1);
      }
      if (scene->GetCar(1) && scene->GetCar(1)->carAhead != scene->GetCar(2))
        state.SkipWithError("the neighbour search found the wrong car ahead");
    }
  }
  qlog_setmask(mask);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VScene_Step)->Arg(20);
