// The per-step exchange with car physics plug-ins: 50 cars, each driven by
// the minimal test plug-in (it copies the throttle into its output), each
// step made of the car's pre-step, the input fill, the plug-in's "Step" and
// "GetError", the output's test and conversion and the car taking it (pose,
// velocities, engine, gear, wheels). The figure is one round of 50 cars;
// items are car steps. Absolute: no other library does this exchange.
#include <dynel/pnewtonworld.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vphysicsplugin.h>
#include <marl/dglobal.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>

#include <cmath>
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

void BM_VInternalPhysics_Exchange50Cars(benchmark::State& state) {
#ifndef VT_TEST_PLUGIN_DIR
  state.SkipWithError("the test plug-ins are not built");
  return;
#else
  testkit::TempDir dir(true);
  fs::create_directories("data/cars");
  fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default", fs::copy_options::recursive);
  fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/plug", fs::copy_options::recursive);
  fs::create_directories("data/cars/plug/plugins");
  fs::copy_file(VT_TEST_PLUGIN_DIR "/phys_minimal.so", "data/cars/plug/plugins/minimal.so");
  std::string ini = testkit::ReadFile("data/cars/plug/car.ini");
  ini.insert(ini.find("car\n{\n") + 6, "  physics=minimal\n");
  testkit::WriteFile("data/cars/plug/car.ini", ini);
  testkit::WriteFile("main.ini", "itorvix\n{\n  enable=1\n}\n");
  marlSetCleanupRegistrar(KeepCleanup);
  marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  QInfo mainInfo("main.ini");
  PNewtonWorld world;
  WorldScene graph;
  int simTime = 0;
  VCarLinks links;
  links.world = &world;
  links.graph = &graph;
  links.mainInfo = &mainInfo;
  links.simTime = &simTime;
  VCar::SetDefaultLinks(links);
  std::vector<std::unique_ptr<VCar> > cars;
  for (int i = 0; i < kCars; i++) {
    cars.push_back(std::make_unique<VCar>("plug", 0));
    if (!cars.back()->Load() || !cars.back()->GetPhysicsPlugin()) {
      VCar::SetDefaultLinks(VCarLinks());
      state.SkipWithError("a car did not load its plug-in");
      return;
    }
    VCarPlacement p;
    p.from = DVector3(float(i) * 5, 0, 0);
    p.to = DVector3(float(i) * 5, 0, 10);
    cars.back()->Warp(p);
  }
  for (auto _ : state) {
    for (auto& c : cars) c->Step();
    simTime++;
  }
  // The minimal plug-in puts the throttle (none: 0) at its position x, which
  // is the engine's z: every car stands at its placement.
  const DVector3 at = cars[7]->GetBody()->GetPosition();
  const DVector3 want = cars[7]->GetPlacementPosition();
  cars.clear();
  VCar::SetDefaultLinks(VCarLinks());
  if (std::fabs(at.x - want.x) > 1e-4f || std::fabs(at.z - want.z) > 1e-4f)
    state.SkipWithError("the cars did not stand where the plug-in put them");
  state.SetItemsProcessed(state.iterations() * kCars);
#endif
}
BENCHMARK(BM_VInternalPhysics_Exchange50Cars)->Unit(benchmark::kMicrosecond);

}  // namespace
