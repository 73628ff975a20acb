// The telemetry log's sample on the stepping thread: the sample car (four
// wheels) read out and one sample of every group written at the 10 ms period,
// to the ASCII table (BM_VLog_SampleAscii) and to the signal file's buffers
// (BM_VLog_SampleSignalFile). Each iteration is one sample, as the step makes
// every 10th ms. No peer logs these; the figures are absolute: time per sample.
#include <dynel/pnewtonworld.h>
#include <engine/session/vlog.h>
#include <engine/vehicle/vcar.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <testkit/tempdir.h>

namespace fs = std::filesystem;

namespace {

// Every group on, the type given, 10 ms.
std::unique_ptr<QInfo> Settings(int type) {
  std::string text = "log\n{\n  enable=1\n  period=10\n  type=" + std::to_string(type) + "\n  groups\n  {\n";
  for (const char* g :
       {"suspension", "slip_angle", "slip_ratio", "tire_forces", "steering", "controls", "orientation",
        "velocity", "angular_velocity", "acceleration", "engine", "position", "ai", "lap"})
    text += std::string("    ") + g + "=1\n";
  text += "  }\n}\n";
  auto info = std::make_unique<QInfo>("bench.ini", QInfo::QUIET);
  info->ReadText(text.data(), text.size());
  return info;
}

// The sample car in a working folder of its own, with its links.
struct SampleCar {
  testkit::TempDir dir{true};
  PNewtonWorld world;
  WorldScene graph;
  std::unique_ptr<VCar> car;
  SampleCar() {
    fs::create_directories("data/cars");
    fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
    fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/sample");
    VCarLinks l;
    l.world = &world;
    l.graph = &graph;
    VCar::SetDefaultLinks(l);
    car = std::make_unique<VCar>("sample", 0);
    if (!car->Load()) car.reset();
  }
  ~SampleCar() {
    car.reset();
    VCar::SetDefaultLinks(VCarLinks());
  }
};

void RunSamples(benchmark::State& state, int type) {
  SampleCar rig;
  if (!rig.car) {
    state.SkipWithError("the sample car did not load");
    return;
  }
  auto info = Settings(type);
  auto log = std::make_unique<VLog>(info.get());
  log->SetCar(rig.car.get());
  const int room = VLog::VTD_DURATION_MS / 10;
  int t = 0, samples = 0;
  for (auto _ : state) {
    if (samples == room) {
      // A full signal file: the next run starts a new one (untimed).
      state.PauseTiming();
      log = std::make_unique<VLog>(info.get());
      log->SetCar(rig.car.get());
      samples = 0;
      state.ResumeTiming();
    }
    log->SampleAt(t);
    t += 10;
    samples++;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_VLog_SampleAscii(benchmark::State& state) {
  RunSamples(state, VLog::TYPE_ASCII);
}
BENCHMARK(BM_VLog_SampleAscii);

void BM_VLog_SampleSignalFile(benchmark::State& state) {
  RunSamples(state, VLog::TYPE_VTD);
}
BENCHMARK(BM_VLog_SampleSignalFile);

}  // namespace
