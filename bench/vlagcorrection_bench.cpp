// Lag correction of the network cars: one simulation step of 49 remote cars
// (a full grid less the local car), each fed a new state every 100 steps
// (absolute figures; no peer does this job).
#include <engine/net/vlagcorrection.h>

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// A body with a mass, as the car model's, that keeps what it is given.
struct LagBenchBody : VLagBody {
  DVector3 pos, vel, force, torque;
  DQuaternion rot;
  DVector3 GetPosition() const override { return pos; }
  void SetPosition(const DVector3& p) override { pos = p; }
  DQuaternion GetRotation() const override { return rot; }
  void SetRotation(const DQuaternion& q) override { rot = q; }
  void SetVelocity(const DVector3& v) override { vel = v; }
  float GetMass() const override { return 1200; }
  DVector3 GetInertia() const override { return DVector3(900, 1100, 400); }
  void AddWorldForce(const DVector3& f) override { force += f; }
  void AddWorldTorque(const DVector3& t) override { torque += t; }
};

void RunLag(benchmark::State& state, bool linear) {
  constexpr int kCars = 49;
  VLagCorrection::SetSettings(100, 1.0f);
  std::vector<LagBenchBody> bodies(kCars);
  std::vector<VLagCorrection> lags(kCars);
  for (int i = 0; i < kCars; i++) {
    bodies[size_t(i)].pos.Set(float(i) * 4, 0, 0);
    lags[size_t(i)].Reset(bodies[size_t(i)]);
  }
  int now = 0;
  for (auto _ : state) {
    now++;
    for (int i = 0; i < kCars; i++) {
      LagBenchBody& b = bodies[size_t(i)];
      VLagCorrection& l = lags[size_t(i)];
      if ((now + i) % 100 == 0) {
        const float a = float(now) * 0.001f;
        DQuaternion r;
        r.FromAxisAngle(DVector3(0, 1, 0), a);
        l.AddState(b, now - 40, DVector3(float(i) * 4 + 30 * std::cos(a), 0, 30 * std::sin(a)),
                   DVector3(-30 * std::sin(a), 0, 30 * std::cos(a)), r, now, now, linear);
      }
      l.Update(b, now, now, linear);
    }
    benchmark::DoNotOptimize(bodies.data());
  }
  state.SetItemsProcessed(state.iterations() * kCars);
  VLagCorrection::ClearSettings();
}

}  // namespace

static void BM_VLagCorrection_Step49CarsCubic(benchmark::State& state) {
  RunLag(state, false);
}
BENCHMARK(BM_VLagCorrection_Step49CarsCubic);

static void BM_VLagCorrection_Step49CarsLinear(benchmark::State& state) {
  RunLag(state, true);
}
BENCHMARK(BM_VLagCorrection_Step49CarsLinear);
