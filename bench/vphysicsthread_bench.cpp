// The fixed 1 ms step of the whole simulation with 1, 10 and 50 stand-in
// cars (the engine's own cost per step: cars, physics world, replay
// recording every 100 ms, clock), and one frame of 100 steps through
// VManager::Update on the sample track (absolute figures; no peer does this
// job).
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <racehost/racehost.h>

#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qdebug.h>
#include <tessel/qtimer.h>

namespace {

class BusyCar : public VSceneCar {
 public:
  void Step() override { position.x += velocity.x * 0.001f; }
  void PostStep() override { trackDistance = position.x; }
};

uint32_t g_now = 0;
uint32_t FakeNow() {
  return g_now;
}

struct Rig {
  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  VTrack track;
  int mask;
  explicit Rig(int cars) {
    mask = qlog_setmask(0);
    testkit::WriteFile("vorta.ini", "limits\n{\n  max_sim_time_per_frame=100\n}\n");
    manager = std::make_unique<VManager>(0);
    manager->Create();
    manager->GetScene()->SetTrack(&track);
    for (int i = 0; i < cars; i++) manager->GetScene()->AddCar(new BusyCar());
  }
  ~Rig() {
    manager->GetScene()->SetTrack(nullptr);
    manager.reset();
    qlog_setmask(mask);
  }
};

}  // namespace

static void BM_VPhysicsThread_Step(benchmark::State& state) {
  Rig rig(int(state.range(0)));
  VPhysicsThread* stepper = rig.manager->GetPhysicsThread();
  for (auto _ : state) stepper->Step();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VPhysicsThread_Step)->Arg(1)->Arg(10)->Arg(50);

// One frame of 100 steps through VManager::Update on the sample track, run
// by the headless race host.
static void BM_VManager_Frame100Steps(benchmark::State& state) {
  testkit::TempDir dir(true);
  testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
  const int mask = qlog_setmask(0);
  QTimer::SetClock(FakeNow);
  {
    RaceHost::Options o;
    o.cars = int(state.range(0));
    RaceHost host(o);
    if (!host.IsOk()) state.SkipWithError("the race host could not load the sample track");
    host.Start();
    for (auto _ : state) {
      g_now += 100;
      host.Frame();
    }
    state.SetItemsProcessed(state.iterations() * 100);
  }
  QTimer::SetClock(nullptr);
  qlog_setmask(mask);
}
BENCHMARK(BM_VManager_Frame100Steps)->Arg(1)->Arg(10)->Arg(50);
