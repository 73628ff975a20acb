// VCar: the values the telemetry log records of the car (VCarTelemetry).
// Read on the thread that steps the car, after its post-step.
#include <engine/session/vcartelemetry.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>

void VCar::GetTelemetry(VCarTelemetry* out) const {
  VSceneCar::GetTelemetry(out);
  out->name = carName.cstr() ? carName.cstr() : "";
  out->shortName = folderName.cstr() ? folderName.cstr() : "";
  const int n = wheelCount < VCarTelemetry::MAX_WHEELS ? wheelCount : VCarTelemetry::MAX_WHEELS;
  out->wheels = n;
  for (int i = 0; i < n; i++) {
    const VWheel* w = wheels[i];
    if (const VSuspension* s = suspensions[i]) {
      out->suspLength[i] = s->GetLength();
      out->arbForce[i] = s->GetAntiRollForce();
    }
    out->slipAngle[i] = w->slipAngle;
    out->slipRatio[i] = w->slipRatio;
    out->fx[i] = w->Fx;
    out->fy[i] = w->Fy;
    // The road pushes the tyre up by its load.
    out->fz[i] = -w->tireLoad;
    out->steer[i] = w->steeringAngle;
  }
  out->aligningTorque = GetAligningTorque();
  out->throttle = controls.value[VCarControls::THROTTLE];
  out->brake = controls.value[VCarControls::BRAKES];
  out->clutch = controls.value[VCarControls::CLUTCH];
  if (body) out->angularVelocity = body->GetAngularVelocity();
  out->acceleration = acceleration;
  if (engine) {
    out->engineSpeed = engine->GetRotationalVelocity();
    out->engineTorque = engine->GetTorque();
  }
  if (gearbox) {
    out->gearIndex = gearbox->GetGear();
    out->gearNumber = gearbox->GetGearNumber();
  }
  out->odometer = odometer;
  out->lapDistance = lapDistance;
  out->u = lateralRoad;
  out->aiLineDelta = GetLateralOffset();
  // Fuel is held in kg; rof is its density (kg/m^3).
  if (fuel && fuel->rof > 0) out->fuelLitres = fuel->GetFuel() / (fuel->rof * 0.001f);
}
