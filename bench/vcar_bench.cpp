// The car step, the goal being 50 cars at 1 kHz on one core (at most 20 us
// per car step): 50 road cars (the default car on the sample car's Pacejka
// 89 tyre) spread along the sample track's road, each full step made of
// SetControls, Step (surface queries, every part's forces and integration),
// the physics world's step and PostStep for every car. The figure is the
// time of one such round of 50 cars; items are car steps.
#include <dynel/pnewtonworld.h>
#include <engine/track/vsplinerep.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <world/worldscene.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

namespace fs = std::filesystem;

namespace {

constexpr int kCars = 50;

bool KeepCleanup(void (*)()) {
  return true;
}

class CarEngine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return nullptr; }
  VTOD* GetTOD() const override { return nullptr; }
  bool IsValidID(const char*) const override { return true; }
  const char* GetShaderPath() const override { return ""; }
  WorldScene* GetSceneGraph() const override { return nullptr; }
  void LoadPhysicsMaterials(const char*) override {}
  PNewtonWorld* GetPhysicsWorld() const override { return world; }
  PNewtonWorld* world = nullptr;
};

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

DVector3 RoadCentre(const VSplineLine& l) {
  return DVector3((l.left[0] + l.right[0]) * 0.5f, (l.left[1] + l.right[1]) * 0.5f,
                  (l.left[2] + l.right[2]) * 0.5f);
}

void BM_VCar_Step(benchmark::State& state) {
  testkit::TempDir dir(true);
  fs::create_directories("data/cars");
  fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
  fs::create_directories("data/tracks");
  fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
  MakeRoadCar();
  marlSetCleanupRegistrar(KeepCleanup);
  marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  PNewtonWorld world;
  CarEngine engine;
  engine.world = &world;
  WorldScene graph;
  VTrackVRML track;
  track.SetDir("data/tracks/ringwood");
  track.SetScene(&graph);
  track.SetCanvasCheck([] { return true; });
  track.SetEngine(&engine);
  const int lines = track.Load() ? track.spline.GetLineCount() : 0;
  if (lines < kCars * 3 + 1) {
    state.SkipWithError("the sample track did not load with enough road lines");
    return;
  }
  VCarLinks links;
  links.world = &world;
  links.track = &track;
  VCar::SetDefaultLinks(links);
  std::vector<std::unique_ptr<VCar>> cars;
  for (int i = 0; i < kCars; i++) {
    cars.push_back(std::make_unique<VCar>("road", 0));
    if (!cars.back()->Load()) {
      state.SkipWithError("the road car did not load");
      VCar::SetDefaultLinks(VCarLinks());
      return;
    }
    // Spread along the road, each looking back along it.
    const VSplineLine* l = track.spline.GetLines();
    cars.back()->Warp(VCarPlacement{RoadCentre(l[i * 3]), RoadCentre(l[i * 3 + 1])});
  }
  VCarControls controls;
  controls.throttle() = 0.3f;
  for (auto _ : state) {
    for (auto& c : cars) {
      c->SetControls(controls);
      c->Step();
    }
    world.Update(0.001f);
    for (auto& c : cars) c->PostStep();
  }
  state.SetItemsProcessed(state.iterations() * kCars);
  cars.clear();
  VCar::SetDefaultLinks(VCarLinks());
}
BENCHMARK(BM_VCar_Step)->Unit(benchmark::kMicrosecond);

}  // namespace
