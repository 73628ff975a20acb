// One simulation step of a four-wheel car's driveline parts, absolute (no
// peer library does this job): engine with rumble and jitter, gearbox with
// the automatic clutch, a limited-slip differential, four suspensions (one
// with spring and damper curves) and an anti-roll bar, stepped in the car's
// order inside the vehicle tests' stand-in car, whose simple tyres put the
// car on the road. Each iteration is one 1 ms step; every 16th also runs the
// per-frame calls (shift requests, speed limiter).
#include <string>

#include <benchmark/benchmark.h>
#include <engine/vehicle/vgearbox.h>
#include <tessel/qdebug.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "support/carfiles.h"
#include "support/standincar.h"

namespace {

void BM_VDriveLine_Step(benchmark::State& state) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
  testkit::WriteFile(dir.file("spring.crv"), standin::CurveText({{0.1f, 20000}, {0.35f, 0}, {0.5f, -4000}}));
  testkit::WriteFile(dir.file("damper.crv"), standin::CurveText({{-1, -3000}, {0, 0}, {1, 2000}}));
  standin::Car car;
  const int mask = qlog_setmask(0);
  car.LoadText(
      standin::SampleCarIni(), dir.path(),
      "differential\n{\n  type=3\n  power_ratio=0.4\n  coast_ratio=0.2\n  preload=40\n  friction=5\n}\n"
      "engine\n{\n  autoclutch=1\n  rumble_amplitude=50\n  cylinders=6\n  shifting\n  {\n"
      "    automatic=1\n  }\n}\n"
      "susp0\n{\n  k_curve=spring.crv\n  damper_curve=damper.crv\n}\n"
      "antirollbar\n{\n  count=1\n  arb0\n  {\n    susp_left=2\n    susp_right=3\n    k=20000\n  }\n}\n");
  qlog_setmask(mask);
  car.onRoad = true;
  car.roadWave = 0.01f;
  car.settings.simpleSuspLiveRateSlope = false;
  car.gearbox->SetGear(2);
  car.throttleInput = 1;
  long i = 0;
  for (auto _ : state) {
    car.Step();
    if ((++i & 15) == 0) car.Frame();
    // Round trips between full throttle and braking keep the gearbox busy.
    if ((i & 16383) == 0) {
      car.throttleInput = car.throttleInput > 0 ? 0.0f : 1.0f;
      car.brakes = 1 - car.throttleInput;
    }
  }
  benchmark::DoNotOptimize(car.speed);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VDriveLine_Step);

}  // namespace
