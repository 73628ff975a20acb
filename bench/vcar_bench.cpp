// The car step, the goal being 50 cars at 1 kHz on one core (at most 20 us
// per car step): 50 road cars (the default car on the sample car's Pacejka
// 89 tyre) spread along the sample track's road, each full step made of
// SetControls, Step (surface queries, every part's forces and integration),
// the physics world's step and PostStep for every car. The figure is the
// time of one such round of 50 cars; items are car steps. BM_VCar_StepSplit
// gives the same rounds split per part.
//
// The car's painted frame (BM_VCar_SceneFrame): the same 50 cars with their
// nodes in the scene graph (wheels, flares, shadows), 100 full skid-mark
// strips and rain at 1, on the display: every car's per-frame hand-over
// (VCar::Update with the wheels' models, marks and shadows) and the scene
// graph drawn once. No peer draws these; the figures are absolute: CPU time
// per frame, and the GL calls and draws of one frame as counters.
#include <dynel/pnewtonworld.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vcar.h>
#include <marl/dcamera.h>
#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <marl/dpipe.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldrainnode.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>
#include "physicstrackengine.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "appwindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCars = 50;

bool KeepCleanup(void (*)()) {
  return true;
}

// The road car: the default car with the sample car's first tyre at every
// wheel.
void MakeRoadCar() {
  const std::string sample = testkit::ReadFile(VT_SOURCE_DIR "/data/cars/sample/car.ini");
  const size_t a = sample.find("wheel0\n{\n"), b = sample.find("\nwheel1\n");
  const std::string block = sample.substr(a + 9, b - (a + 9));
  std::string ini = "car\n{\n  name=Road\n  id=road_car\n  version=050b6\n}\n";
  for (int w = 0; w < 4; w++) ini += "wheel" + std::to_string(w) + "\n{\n" + block + "\n";
  fs::create_directories("data/cars/road");
  testkit::WriteFile("data/cars/road/car.ini", ini);
}

// The default car, the road car and the sample track in the working folder.
void CopyInstallation() {
  fs::create_directories("data/cars");
  fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
  fs::create_directories("data/tracks");
  fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
  MakeRoadCar();
}

// The sample track loaded whole into the graph; its road lines (0: none).
int LoadTrack(VTrackVRML* track, WorldScene* graph, BenchPhysicsTrackEngine* engine) {
  track->SetDir("data/tracks/ringwood");
  track->SetScene(graph);
  track->SetCanvasCheck([] { return true; });
  track->SetEngine(engine);
  return track->Load() ? track->spline.GetLineCount() : 0;
}

DVector3 RoadCentre(const VSplineLine& l) {
  return DVector3((l.left[0] + l.right[0]) * 0.5f, (l.left[1] + l.right[1]) * 0.5f,
                  (l.left[2] + l.right[2]) * 0.5f);
}

// kCars road cars with these links, spread along the road, each looking
// back along it; false (none kept, the links cleared) when one does not
// load.
bool PlaceCars(const VCarLinks& links, const VTrackVRML& track, std::vector<std::unique_ptr<VCar>>* cars) {
  VCar::SetDefaultLinks(links);
  const VSplineLine* l = track.spline.GetLines();
  for (int i = 0; i < kCars; i++) {
    cars->push_back(std::make_unique<VCar>("road", 0));
    if (!cars->back()->Load()) {
      cars->clear();
      VCar::SetDefaultLinks(VCarLinks());
      return false;
    }
    cars->back()->Warp(VCarPlacement{RoadCentre(l[i * 3]), RoadCentre(l[i * 3 + 1])});
  }
  return true;
}

// The sample track with its physics world and kCars road cars on its road.
struct CarStepRig {
  // False (and the state skipped with the reason) when something did not load.
  bool Set(benchmark::State& state) {
    CopyInstallation();
    marlSetCleanupRegistrar(KeepCleanup);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    world = std::make_unique<PNewtonWorld>();
    engine.world = world.get();
    graph = std::make_unique<WorldScene>();
    track = std::make_unique<VTrackVRML>();
    const int lines = LoadTrack(track.get(), graph.get(), &engine);
    if (lines < kCars * 3 + 1) {
      state.SkipWithError("the sample track did not load with enough road lines");
      return false;
    }
    VCarLinks links;
    links.world = world.get();
    links.track = track.get();
    if (!PlaceCars(links, *track, &cars)) {
      state.SkipWithError("the road car did not load");
      return false;
    }
    controls.throttle() = 0.3f;
    return true;
  }
  ~CarStepRig() {
    cars.clear();
    VCar::SetDefaultLinks(VCarLinks());
  }
  // One full step of every car.
  void Round() {
    for (auto& c : cars) {
      c->SetControls(controls);
      c->Step();
    }
    world->Update(0.001f);
    for (auto& c : cars) c->PostStep();
  }

  testkit::TempDir dir{true};
  std::unique_ptr<PNewtonWorld> world;
  BenchPhysicsTrackEngine engine;
  std::unique_ptr<WorldScene> graph;
  std::unique_ptr<VTrackVRML> track;
  std::vector<std::unique_ptr<VCar>> cars;
  VCarControls controls;
};

void BM_VCar_Step(benchmark::State& state) {
  CarStepRig rig;
  if (!rig.Set(state)) return;
  for (auto _ : state) rig.Round();
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_VCar_Step)->Unit(benchmark::kMicrosecond);

// The same rounds split per part: every car's step goes through a stage
// table that times each call of a part. The clock reads (two per call, about
// 35 calls per car step) cost about as much as the parts themselves, so the
// split's sum lies well above BM_VCar_Step's figure: read it as shares.
// Counters: microseconds per car step for each stage that ran, for the
// physics world's step (shared by the cars, divided among them), the
// post-step, and what the car step does besides its parts ("step_other":
// controls, steering, timers, lines, and part of the clock reads).
class TimedStages : public VCarStepStages {
 public:
  void Run(VCar& car, Stage stage, int index) override {
    const auto t0 = std::chrono::steady_clock::now();
    VCarStepStages::Run(car, stage, index);
    ns[stage] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  double ns[STAGE_COUNT] = {};
};

void BM_VCar_StepSplit(benchmark::State& state) {
  CarStepRig rig;
  if (!rig.Set(state)) return;
  TimedStages timed;
  for (auto& c : rig.cars) c->SetStepStages(&timed);
  using Clock = std::chrono::steady_clock;
  double stepNs = 0, worldNs = 0, postNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (auto& c : rig.cars) {
      c->SetControls(rig.controls);
      c->Step();
    }
    const auto t1 = Clock::now();
    rig.world->Update(0.001f);
    const auto t2 = Clock::now();
    for (auto& c : rig.cars) c->PostStep();
    const auto t3 = Clock::now();
    stepNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    worldNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    postNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
  }
  for (auto& c : rig.cars) c->SetStepStages(nullptr);
  const double perCarStep = 1000.0 * double(state.iterations()) * kCars;  // ns -> us per car step
  if (perCarStep <= 0) return;
  double parts = 0;
  for (int s = 0; s < VCarStepStages::STAGE_COUNT; s++) {
    parts += timed.ns[s];
    if (timed.ns[s] <= 0) continue;
    std::string name = VCarStepStages::GetName(s);
    for (char& ch : name)
      if (ch == ' ' || ch == '-') ch = '_';
    state.counters[name] = timed.ns[s] / perCarStep;
  }
  state.counters["step_other"] = (stepNs - parts) / perCarStep;
  state.counters["world"] = worldNs / perCarStep;
  state.counters["post_step"] = postNs / perCarStep;
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_VCar_StepSplit)->Unit(benchmark::kMicrosecond);

void BM_VCar_SceneFrame(benchmark::State& state) {
  std::string error;
  if (!bench::OpenAppWindow("carbench", "Car scene benchmark", 256, 256, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  testkit::TempDir dir(true);
  CopyInstallation();
  {
    // Two headlights per car.
    std::string ini = testkit::ReadFile("data/cars/road/car.ini");
    ini +=
        "flares\n{\n  flare0\n  {\n    position=0.6 0.6 2\n    normal=0 0 1\n  }\n"
        "  flare1\n  {\n    position=-0.6 0.6 2\n    normal=0 0 1\n  }\n}\n";
    testkit::WriteFile("data/cars/road/car.ini", ini);
  }
  const std::string shaders = VT_SOURCE_DIR "/data/renderer/shaders";
  PNewtonWorld world;
  BenchPhysicsTrackEngine engine;
  engine.world = &world;
  WorldScene graph(WorldRenderer::Make);
  static_cast<WorldRenderer*>(graph.GetRenderer())->SetShaderFolder(shaders.c_str());
  VTrackVRML track;
  const int lines = LoadTrack(&track, &graph, &engine);
  if (lines < kCars * 3 + 1) {
    state.SkipWithError("the sample track did not load with enough road lines");
    return;
  }
  testkit::WriteFile("fx.ini", "fx\n{\n  skid_mark_enable=1\n  skid_mark_buffer=500\n}\n");
  QInfo fx("fx.ini");
  WorldSkidmarkNode skids(&graph, "skidmark");
  skids.Create(&fx, "fx", shaders.c_str());
  graph.AddNode(&skids);
  const VSplineLine* l = track.spline.GetLines();
  for (int s = 0; s < WorldSkidmarkNode::STRIPS; s++) {
    int used = skids.TakeStrip(s);
    const DVector3 a = RoadCentre(l[s % lines]);
    for (int k = 0; k < skids.GetPointsPerStrip(); k++)
      used = skids.AddPoint(used, a + DVector3(float(s % 4) * 0.4f, 0.01f, float(k) * 0.3f), 1, 0.3f);
  }
  WorldRainNode rain(&graph, "rain");
  rain.LoadSettings(nullptr, "renderer.rain", shaders.c_str());
  rain.SetRain(1);
  graph.AddNode(&rain);
  VCarLinks links;
  links.world = &world;
  links.track = &track;
  links.graph = &graph;
  links.skidMarks = &skids;
  std::vector<std::unique_ptr<VCar>> cars;
  if (!PlaceCars(links, track, &cars)) {
    state.SkipWithError("the road car did not load");
    return;
  }
  for (auto& c : cars) c->SetLights(true);
  for (int i = 0; i < 20; i++) {
    for (auto& c : cars) c->Step();
    world.Update(0.001f);
    for (auto& c : cars) c->PostStep();
  }
  DCamera* cam = graph.GetCamera();
  cam->method = DCamera::METHOD_LOOKAT;
  cam->position = cars[0]->position + DVector3(0, 30, -40);
  cam->target = cars[0]->position;
  cam->up = DVector3(0, 1, 0);
  cam->fov = 60;
  cam->aspect = 1;
  cam->viewportWidth = cam->viewportHeight = 256;
  graph.GetPipe()->Sync();
  auto frame = [&]() {
    for (auto& c : cars) c->Update();
    graph.Render();
  };
  frame();
  for (auto _ : state) frame();
  {
    DGLRecorder rec;
    frame();
    state.counters["glcalls"] = double(rec.Total());
    state.counters["draws"] =
        double(rec.Count("glDrawElements") + rec.Count("glDrawArrays") + rec.Count("glEnd"));
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  cars.clear();
  VCar::SetDefaultLinks(VCarLinks());
}
BENCHMARK(BM_VCar_SceneFrame)->Unit(benchmark::kMillisecond);

}  // namespace
