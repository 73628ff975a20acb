// Fuzz target: the driveline parts loaded from an arbitrary car tree and
// curve file, state records read from arbitrary bytes, then a car stepped
// with them. Crashes, hangs, sanitizer reports and any value of the step
// that is not finite are findings (the last trap on purpose).
//
// Input: byte 0 chooses the drive (bit 0 the sample car under the input
// tree, so the input's keys override a working car; bit 1 wheels on the
// road; bit 2 automatic clutch; bit 3 direct gear buttons; bit 4 automatic
// shifting; bit 5 computer-driven; bit 6 a race at its start lights; bit 7
// shift presses). Then the car tree, "\n%%\n", the curve file "curve.crv"
// (the tree may name it for any curve key), "\n%%\n", and the state bytes:
// records of the driveline, engine, gearbox, differential and the four
// suspensions, in that order.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>
#include <tessel/qbytereader.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"
#include "support/carfiles.h"
#include "support/standincar.h"

namespace {

constexpr int kSteps = 400;

void Check(float v) {
  if (!std::isfinite(v)) __builtin_trap();
}

void CheckComp(const VDriveLineComp* c) {
  if (!c) return;
  Check(c->GetRotationalVelocity());
  Check(c->GetRotationalAcceleration());
  Check(c->GetTorque());
  Check(c->GetEffectiveInertia());
  Check(c->GetCumulativeRatio());
  Check(c->GetReactionTorque());
}

void CheckCar(const standin::Car& car) {
  CheckComp(car.engine);
  CheckComp(car.gearbox);
  for (int i = 0; i < car.differentialCount; i++) {
    const VDifferential* d = car.differentials[i];
    CheckComp(d);
    Check(d->GetInputAcceleration());
    Check(d->GetOutputAcceleration(0));
    Check(d->GetOutputAcceleration(1));
    Check(d->GetHalfDifference());
    Check(d->GetLockingTorque());
    Check(d->GetBiasRatio());
  }
  for (const standin::Wheel& w : car.wheels) CheckComp(&w);
  const VDriveLine* dl = car.driveline;
  Check(dl->GetClutchTorque());
  Check(dl->GetAppliedClutchTorque());
  Check(dl->GetTotalInertia());
  Check(car.throttle);
  Check(car.bodyForce.x);
  Check(car.bodyForce.y);
  for (const VSuspension* s : car.suspensions) {
    Check(s->GetBodyForce().y);
    Check(s->GetDampingRate());
    Check(s->GetDampingSlope());
    Check(s->GetSpringRate());
  }
  Check(car.engine->GetJitter());
  Check(car.engine->GetEffectiveThrottle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  const uint8_t mode = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t a = all.find("\n%%\n");
  const std::string_view tree = all.substr(0, a);
  std::string_view curve, state;
  if (a != std::string_view::npos) {
    const std::string_view rest = all.substr(a + 4);
    const size_t b = rest.find("\n%%\n");
    curve = rest.substr(0, b);
    if (b != std::string_view::npos) state = rest.substr(b + 4);
  }
  if (!testkit::WriteFile(dir.file("curve.crv"), curve)) return 0;
  static const std::string torque = [] {
    testkit::WriteFile(dir.file("torque.crv"), standin::CurveText(standin::SampleTorqueCurve()));
    return std::string();
  }();
  (void)torque;

  standin::Car car;
  car.settings.autoClutch = (mode & 4) != 0;
  car.settings.autoShift = (mode & 16) != 0;
  if (mode & 8) car.controls.flags = VControlSource::FREE_SHIFTING;
  if (mode & 32) car.flags |= VCarContext::CAR_AI;
  if (mode & 64) {
    car.useRace = true;
    car.race.state = VRaceQuery::START_LIGHTS;
  }
  if (mode & 1)
    car.LoadText(standin::SampleCarIni(), dir.path(), std::string(tree));
  else
    car.LoadText(std::string(tree), dir.path());
  car.onRoad = (mode & 2) != 0;
  car.roadWave = 0.02f;
  car.gearbox->SetGear(2);

  QByteReader in(reinterpret_cast<const uint8_t*>(state.data()), state.size());
  car.driveline->LoadState(&in);
  car.engine->LoadState(&in);
  car.gearbox->LoadState(&in);
  if (car.differentialCount > 0) car.differentials[0]->LoadState(&in);
  for (VSuspension* s : car.suspensions) s->LoadState(&in);

  car.throttleInput = 1;
  car.controls.Set(VControlSource::STARTER, 1);
  CheckCar(car);
  for (int i = 0; i < kSteps; i++) {
    if (i == kSteps / 2) {
      car.throttleInput = 0;
      car.brakes = 1;
      car.handbrake = 1;
    }
    car.Step();
    if (i % 10 == 0) {
      if (mode & 128)
        car.controls.Set((i / 10) % 4 < 2 ? VControlSource::SHIFTUP : VControlSource::SHIFTDOWN,
                         (i / 10) % 2 ? 0.0f : 1.0f);
      if (mode & 8) car.controls.Set(VControlSource::SHIFT_R + (i / 10) % 10, (i / 10) % 3 ? 1.0f : 0.0f);
      car.Frame();
      (void)car.engine->GetNormalizedRPMWarning();
    }
    CheckCar(car);
  }
  return 0;
}
