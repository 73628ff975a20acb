// One wheel's simulation step, absolute (no peer library does this job):
// pre-step (surface query on a flat road, load, slip angle and slip ratio,
// the Pacejka tyre call), forces (brakes, traction, rolling resistance,
// jacking, steering torque) and integration (brake temperature, spin,
// implicit vertical motion against the suspension), with the suspension's
// own force step between, in the car's order. The quarter-car rig of the
// vehicle tests holds a body corner rolling and turning at 20 m/s. Each
// iteration is one 1 ms step.
#include <benchmark/benchmark.h>
#include <tessel/qdebug.h>

#include "support/wheelrig.h"

namespace {

void BM_VWheel_Step(benchmark::State& state) {
  standin::QuarterCar q;
  const int mask = qlog_setmask(0);
  q.Load(standin::QuarterCar::DefaultIni("anti_pitch=0.3\ncaster_offset=0.02\n",
                                         "rolling_coeff=0.015\nload_filter_frequency=30\n"));
  qlog_setmask(mask);
  q.PlaceAbove(-0.015f);
  q.ground.bodyVelocity = DVector3(1.5f, 0, 20);
  q.ground.brakes = 0.2f;
  q.wheel.spinVelocity = 20 / 0.3f;
  q.wheel.SetSteeringAngle(0.05f);
  q.Steps(200);
  for (auto _ : state) {
    q.Step();
    benchmark::DoNotOptimize(q.wheel.totalForce);
  }
  state.counters["load_N"] = q.wheel.load;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VWheel_Step);

}  // namespace
