// Fuzz target: a wheel, its suspension and the car's accessories loaded from
// an arbitrary car tree under arbitrary main settings, then stepped on a
// flat road while the body moves, brakes and steers. Crashes, hangs,
// sanitizer reports and any force, torque or state of the step that is not
// finite are findings (the last trap on purpose).
//
// Input: byte 0 chooses the run (bit 0 the body corner moves; bit 1 a kerb
// surface under the wheel; bit 2 no road; bit 3 the wheel under a
// differential; bits 4-5 the friction-circle method added to the
// settings' own; bit 6 a computer-driven car; bit 7 the road tilted). Then
// the car tree, "\n%%\n" and the main settings tree.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <engine/track/vsurfacetype.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdraftcone.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vpulsetimer.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vwing.h>
#include <engine/vehicle/vwipers.h>
#include <tessel/qinfo.h>
#include <testkit/tempdir.h>

#include "fuzz_support.h"
#include "support/wheelrig.h"

namespace {

constexpr int kSteps = 400;

void Check(float v) {
  if (!std::isfinite(v)) __builtin_trap();
}

void Check(const DVector3& v) {
  Check(v.x);
  Check(v.y);
  Check(v.z);
}

void CheckWheel(const VWheel& w) {
  Check(w.load);
  Check(w.Fx);
  Check(w.Fy);
  Check(w.totalForce);
  Check(w.forceCar);
  Check(w.surfaceDrag);
  Check(w.slipAngle);
  Check(w.slipRatio);
  Check(w.spinVelocity);
  Check(w.GetRotationalVelocity());
  Check(w.spinAcceleration);
  Check(w.verticalVelocity);
  Check(w.brakeTemperature);
  Check(w.tractionTorque);
  Check(w.brakeTorque);
  Check(w.rollingTorque);
  Check(w.steeringTorque);
  Check(w.centre);
  Check(w.jackPitch);
  Check(w.jackRoll);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  if (size < 1 || size > fuzz::kMaxInput) return 0;
  static testkit::TempDir dir;
  const uint8_t mode = data[0];
  const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t a = all.find("\n%%\n");
  const std::string tree(all.substr(0, a));
  const std::string settingsText(a == std::string_view::npos ? std::string_view() : all.substr(a + 4));

  QInfo settingsInfo("vorta.ini", QInfo::QUIET);
  settingsInfo.ReadText(settingsText.data(), settingsText.size());
  QInfo info(dir.file("car.ini").c_str(), QInfo::QUIET);
  info.ReadText(tree.data(), tree.size());

  standin::QuarterCar q;
  q.car.SetFolder(dir.path().string());
  q.ground.settings = VWheelSettings::FromInfo(&settingsInfo);
  q.ground.settings.frictionCircleMethod += (mode >> 4) & 3;
  q.ground.settings.traceWheel = false;
  static VSurfaceType kerb = [] {
    VSurfaceType s;
    s.type = VSurfaceType::KERB;
    s.roadNoise = 0.02f;
    s.viscosity = 0.2f;
    s.gripDeclineDriveline = 0.5f;
    return s;
  }();
  if (mode & 2) q.ground.surfaceType = &kerb;
  if (mode & 64) q.car.flags |= VCarContext::CAR_AI;
  q.car.controls.kerbOutput = 0.5f;
  VSteer steer(&q.car);
  q.wheel.SetSteer(&steer);
  VDifferential diff(&q.car);
  if (mode & 8) q.wheel.SetDifferential(&diff, 0);
  q.bodyFree = (mode & 1) != 0;
  q.moveAlong = q.bodyFree;
  q.Load(&info);
  if (mode & 4) q.ground.hasRoad = false;
  if (mode & 128) q.ground.groundNormal = DVector3(0.28f, 0.96f, 0);

  steer.Load(&info, "steer", 10);
  steer.SetSteeredWheelLock(q.wheel.lock);
  VWipers wipers(&q.car);
  wipers.Load(&info);
  VWing wing(&q.car);
  wing.Load(&info, "aero.wing0", 1.2f);
  VDraftCone cone;
  cone.Load(&info);
  VFuelModel fuel;
  fuel.Load(&info);
  VPulseTimer pulse;
  pulse.SetPeriods(info.GetInt("animation.flash_lights", 0), info.GetInt("animation.flash_lights", 0));

  q.PlaceAbove(-0.01f);
  q.ground.bodyVelocity = DVector3(1, 0, 15);
  CheckWheel(q.wheel);
  for (int i = 0; i < kSteps; i++) {
    if (i == kSteps / 2) q.ground.brakes = 1;
    steer.SetInput(float(i % 90) - 45);
    q.wheel.SetSteeringAngle(steer.GetWheelAngle(q.wheel.lock));
    cone.Set(q.ground.bodyPosition, q.ground.bodyVelocity);
    Check(cone.GetFactor(q.ground.bodyPosition + DVector3(0, 0, -3)));
    q.Step();
    wing.CalcForces(q.ground.bodyVelocity, cone.GetFactor(q.ground.bodyPosition));
    Check(wing.force);
    fuel.Update(200, 400, 3000, 7000, q.ground.bodyVelocity.z);
    fuel.Step(0.001f);
    Check(fuel.GetFuel());
    pulse.Advance(1);
    if (i % 50 == 0) wipers.NextMode();
    wipers.Update();
    for (int k = 0; k < wipers.GetCount(); k++) Check(wipers.GetWiper(k).angle);
    Check(steer.GetAngle());
    CheckWheel(q.wheel);
  }
  return 0;
}
