// Replays of 50 four-wheeled cars: recording a frame, playing between two
// frames, and saving and loading a ring of 1 MB (absolute figures; no peer
// does this job).
#include <engine/session/vmanager.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <memory>

#include <benchmark/benchmark.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qdebug.h>

namespace {

// Fills a manager with 50 cars whose replay state is plain data, so the timings are those of the
// replay ring and not of a car simulation. Each benchmark builds its own rig, which writes its
// settings and folders first, then creates the manager, then adds the cars; frames go in through
// RecordFrame and come back through Play or through a file.
class FourWheels : public VSceneCar {
 public:
  FourWheels() { folderName = "benchcar"; }
  void GetReplayState(VCarReplayState* out) const override {
    *out = state;
    // The live position and velocity go in after the whole-state copy, which would otherwise
    // overwrite them with stale ones.
    out->position = position;
    out->velocity = velocity;
  }
  void SetReplayState(const VCarReplayState& s, bool) override {
    state = s;
    position = s.position;
    velocity = s.velocity;
  }
  VCarReplayState state;
};

// A manager with 50 cars and a replay ring of `ringBytes`.
struct Rig {
  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  VTrack track;
  VReplay* replay = nullptr;
  FourWheels* cars[50] = {};
  int mask;
  explicit Rig(int ringBytes) {
    mask = qlog_setmask(0);
    testkit::WriteFile("vorta.ini", "replay\n{\n  size=" + std::to_string(ringBytes) + "\n}\n");
    testkit::WriteFile("data/cars/benchcar/car.ini", "");
    testkit::WriteFile("data/tracks/ring/track.ini", "");
    manager = std::make_unique<VManager>(0);
    manager->Create();
    track.SetName("ring");
    manager->GetScene()->SetTrack(&track);
    for (int i = 0; i < 50; i++) {
      cars[i] = new FourWheels();
      cars[i]->state.wheels = 4;
      manager->GetScene()->AddCar(cars[i]);
    }
    replay = manager->GetReplay(0);
  }
  ~Rig() {
    manager->GetScene()->SetTrack(nullptr);
    // Dropped by hand: track is declared after the manager, so by default it would be destroyed
    // while the manager still lives.
    manager.reset();
    qlog_setmask(mask);
  }
  void RecordFrame(int t) {
    replay->BeginFrame(t);
    for (FourWheels* c : cars) {
      c->position.x = float(t) * 0.01f;
      replay->RecordSelectCar(c);
      replay->RecordCarState(c);
    }
    replay->EndFrame();
  }
};

}  // namespace

static void BM_VReplay_Record50Cars(benchmark::State& state) {
  Rig rig(5000000);
  int t = 0;
  for (auto _ : state) rig.RecordFrame(t += 100);
  // A frame counts as 6 + 50 * 106 = 5306 bytes.
  state.SetBytesProcessed(state.iterations() * (6 + 50 * (4 + 102)));
}
BENCHMARK(BM_VReplay_Record50Cars);

static void BM_VReplay_Play50Cars(benchmark::State& state) {
  Rig rig(5000000);
  for (int i = 0; i < 100; i++) rig.RecordFrame(i * 100);
  int t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.replay->Play(t));
    // Times stay in 0 to 9899, before the last recorded frame at 9900, so a later frame is there
    // to play towards; 9879 + 37 wraps to 16.
    t = (t + 37) % 9900;
  }
}
BENCHMARK(BM_VReplay_Play50Cars);

static void BM_VReplay_SaveLoad(benchmark::State& state) {
  Rig rig(1100000);
  for (int i = 0; rig.replay->GetReplaySize() < 1000000; i++) rig.RecordFrame(i * 100);
  // No car factory: the load reads the file's frames without making cars.
  const VReplay::CarFactory factory = VReplay::GetCarFactory();
  VReplay::SetCarFactory(nullptr);
  VReplay* other = rig.manager->GetReplay(1);
  for (auto _ : state) {
    if (!rig.replay->Save("bench.rpl") || !other->Load("bench.rpl")) {
      state.SkipWithError("save or load failed");
      // Leaves the loop rather than the function, so that the process-wide factory is put back.
      break;
    }
  }
  VReplay::SetCarFactory(factory);
  state.SetBytesProcessed(state.iterations() * int64_t(rig.replay->GetReplaySize()) * 2);
}
BENCHMARK(BM_VReplay_SaveLoad);
