// A physics script that reads a dozen engine functions of every car, each
// 1 ms step, with 50 sample cars in the engine manager's scene (headless:
// the manager borrows a scene graph, the graphics globals are the
// benchmark's own).
#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

// One pass makes twelve reads per car, so 50 cars cost 600 reads plus the car lookups. The gear is
// read into $g and never summed; it is there for its read alone.
const char* const kScript =
    "float $sum = 0.0\n"
    "int $n = get carcount\n"
    "int $i = 0\n"
    "while $i < $n do $i++ {\n"
    "  vcar $c = get car $i\n"
    "  float $p[3] = get $c pos\n"
    "  float $v[3] = get $c velocity\n"
    "  float $r[4] = get $c rot\n"
    "  $sum = $sum + get $c rpm + get $c tachovelocity + get $c throttle + get $c brake\n"
    "  $sum = $sum + get $c clutch + get $c steerangle + get $c wheel 0 load + get $c wheel 1 slipratio\n"
    "  int $g = get $c gear\n"
    "}\n";

}  // namespace

static void BM_VScriptManager_PhysicsScript50Cars(benchmark::State& state) {
  testkit::TempDir dir(true);
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  const int mask = qlog_setmask(0);
  DGlobalCleanup();
  // This registrar accepts each cleanup procedure without storing it, so teardown here rests on
  // the explicit DGlobalCleanup() calls.
  marlSetCleanupRegistrar([](void (*)()) { return true; });
  marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  {
    testkit::WriteFile("vorta.ini", "");
    auto manager = std::make_unique<VManager>(0);
    WorldScene graph;
    const bool made = manager->Create();
    // The local graph is lent only if the slot is still empty, and before the links below read
    // GetSceneGraph().
    if (made && manager->GetSlot(VManager::SLOT_SCENE_GRAPH).IsEmpty())
      manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = &graph;
    VCarLinks l;
    l.world = manager->GetPhysicsWorld();
    l.graph = manager->GetSceneGraph();
    // Set before the cars are constructed, and reset at the end because the links point into this
    // manager.
    VCar::SetDefaultLinks(l);
    VScene* scene = made ? manager->GetScene() : nullptr;
    for (int i = 0; scene && i < 50; i++) {
      auto* car = new VCar("sample", 0);
      // A car that fails is still ours to delete. Stopping early leaves the count below 50, which
      // the check before Compile() catches.
      if (!car->Load() || !scene->AddCar(car)) {
        delete car;
        break;
      }
      // Cars stand 4 m apart along x, from 0 to 196.
      car->SetPosition(DVector3(4.0f * float(i), 1, 0));
    }
    VScriptManager mgr;
    testkit::WriteFile("bench.vsx", kScript);
    VScriptEntry* e = nullptr;
    if (scene && scene->GetCarCount() == 50 && mgr.Compile("bench.vsx", "bench.vcx")) {
      mgr.AddList(VScriptManager::KIND_PHYSICS);
      e = mgr.AddScript(VScriptManager::KIND_PHYSICS, "bench.vcx");
    }
    if (!e) {
      state.SkipWithError("the manager, its 50 cars or the script did not load");
    } else {
      int t = 0;
      // The clock reads t by reference, so the increment after each Run() gives the next pass a
      // new time.
      mgr.SetClock([&t] { return t; });
      for (auto _ : state) {
        mgr.Run(VScriptManager::KIND_PHYSICS);
        t++;
      }
      if (e->state != 1) state.SkipWithError("the script did not finish its passes");
    }
    // The graph is a local object, so it leaves the slot before the manager is destroyed; a graph
    // from elsewhere stays put.
    if (manager->GetSceneGraph() == &graph) manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = nullptr;
    manager.reset();
    VCar::SetDefaultLinks(VCarLinks());
  }
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  qlog_setmask(mask);
  // Items are cars, so the reported rate is cars per second.
  state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_VScriptManager_PhysicsScript50Cars)->Unit(benchmark::kMicrosecond);
