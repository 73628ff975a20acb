// The computer drivers of 49 cars spread over the sample track
// (data/tracks/ringwood's road, 4 m apart, racing): the periodic update of
// every driver (opponent scan over the other 48 cars, line following,
// steering, controllers and the control record; every ai.time_per_update
// ms) and the per-step lateral smoothing of every driver (every 1 ms).
// Absolute figures; no peer does this job.
//
//   build/bench/benchmarks --benchmark_filter=VRobot
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vrobotcar.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <benchmark/benchmark.h>

#include "support/greenrace.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Lines up 49 computer-driven cars on the sample road and times their drivers without moving the
// cars. Each driver reaches its car through Link, which answers with fixed wheel and car figures
// plus the line at the car's own distance, and swallows the controls it is handed. The Field
// constructor loads the road, places the cars, starts the race and updates each driver once, in
// that order, and both benchmarks rely on it. Its destructor undoes the process-wide hooks for
// whatever runs next.
constexpr int kCars = 49;

// A stand-in whose wheels stand on the road at u 0.5 at its distance.
struct Link : VRobotCar {
  Link(VSceneCar* c_, const VTrack* t_) : c(c_), t(t_) {}
  VSceneCar* GetSceneCar() const override { return c; }
  int GetRobotWheelCount() const override { return 4; }
  bool GetWheelRoad(int i, float* u, float* v) const override {
    *u = 0.5f + (i % 2 ? -0.08f : 0.08f);
    *v = 0.5f;
    return true;
  }
  float GetWheelLateralOffset(int i) const override { return i % 2 ? -0.8f : 0.8f; }
  // Finds the last line whose distance is not beyond the car's, by binary search, so the lines
  // must be sorted by distance. With lines at 0, 10 and 20 and a car at 12, the search stops at
  // index 2 and the result is 1. A car before the first line, or an empty list, gives 0.
  int GetCurrentLine() const override {
    const VSplineLine* lines = t->spline.GetLines();
    const int n = t->spline.GetLineCount();
    const VSplineLine* l = std::upper_bound(lines, lines + n, c->trackDistance,
                                            [](float d, const VSplineLine& s) { return d < s.distance; });
    return l == lines ? 0 : int(l - lines) - 1;
  }
  float GetTrackWidth() const override { return 1.6f; }
  float GetLength() const override { return 4.2f; }
  float GetMaxBraking() const override { return 12; }
  float GetMaxSteerAngle() const override { return 0.6f; }
  float GetSteeringLock() const override { return 7; }
  float GetUnderOversteer() const override { return 0.1f; }
  void SetGear(int) override {}
  // Summed into a field instead of driving the car, so the controls of one iteration do not change
  // what the next one sees.
  void SetRobotControls(float s, float th, float b) override { sink += s + th + b; }
  const char* GetAIName() const override { return "bench"; }
  float GetAIMaxVelocity() const override { return 50; }
  VSceneCar* c;
  const VTrack* t;
  float sink = 0;
};

struct Field {
  Field() {
    qwarn_sethook([](const char*) {});
    qdbg_sethook([](const char*) {});
    testkit::WriteFile("vorta.ini", "");
    manager = std::make_unique<VManager>(0);
    manager->Create();
    track.SetDir((std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood").c_str());
    track.LoadSpecial();
    // Taken from the spline, so it must follow the loading of the road.
    track.trackLength = track.spline.GetLength();
    VScene* scene = manager->GetScene();
    scene->SetTrack(&track);
    for (int i = 0; i < kCars; i++) {
      auto* c = new VSceneCar();
      c->flags = VSceneCar::FLAG_AI;
      float pos[3], back[3];
      c->trackDistance = 30 + 4.0f * float(i);
      track.GetSplinePos(c->trackDistance, 0.5f, pos, back);
      c->Place(DVector3(pos[0], pos[1], pos[2]), 0);
      // Speeds cycle from 20 to 26, so cars next to each other differ in speed.
      c->velocity.Set(0, 0, 20 + float(i % 7));
      c->robot = new VRobot(std::make_unique<Link>(c, &track));
      scene->AddCar(c);
    }
    racetest::StartRaceAtOnce(manager->GetRace());
    for (int i = 0; i < kCars; i++) scene->GetCar(i)->robot->Update();  // into the driving state
  }
  ~Field() {
    VRace::SetHooks(nullptr);
    manager->GetScene()->SetTrack(nullptr);
    // Torn down while the log hooks are still in place, so that its messages stay out of the
    // benchmark's output.
    manager.reset();
    qwarn_sethook(nullptr);
    qdbg_sethook(nullptr);
  }
  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
};

void BM_VRobot_Update49(benchmark::State& state) {
  Field f;
  VScene* scene = f.manager->GetScene();
  for (auto _ : state) {
    for (int i = 0; i < kCars; i++) {
      VRobot* r = scene->GetCar(i)->robot;
      r->Update();
      r->ApplyControls();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCars);
  if (scene->GetCar(0)->robot->GetState() != VRobot::STATE_DRIVING) state.SkipWithError("not driving");
}
BENCHMARK(BM_VRobot_Update49)->Unit(benchmark::kMicrosecond);

void BM_VRobot_Step49(benchmark::State& state) {
  Field f;
  VScene* scene = f.manager->GetScene();
  for (auto _ : state)
    for (int i = 0; i < kCars; i++) scene->GetCar(i)->robot->SmoothTarget();
  // Reading one smoothed value after the loop gives the work a visible result.
  benchmark::DoNotOptimize(scene->GetCar(0)->robot->uSmooth);
  state.SetItemsProcessed(state.iterations() * kCars);
}
BENCHMARK(BM_VRobot_Step49)->Unit(benchmark::kMicrosecond);

}  // namespace
