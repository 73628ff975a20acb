// The car's HUD views and the values they read of it.
#include <engine/session/vexternallink.h>
#include <engine/session/vmanager.h>
#include <engine/session/vviewelt.h>
#include <engine/session/vviewset.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vfuelmodel.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>

#include <cmath>

#include <tessel/finddatafile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>

// The old set is deleted and the pointer cleared first, so a car without a views file ends up with
// no views rather than a dangling pointer. Step tests viewSet for null before using it.
void VCar::LoadViews() {
  delete viewSet;
  viewSet = nullptr;
  // A views.ini in the working folder serves every car.
  const char* file = FindDataFile("views.ini", carFolder.cstr());
  if (!QFileExists(file)) return;
  QInfo info(file, QInfo::QUIET);
  viewSet = new VViewSet(this);
  // The car's folder, name and offset are set before Load reads the file. The centre of gravity
  // goes in only when the part settings move it; otherwise the offset is a default vector.
  viewSet->SetCarInfo(carFolder.cstr(), carName.cstr(), partSettings.moveCG ? cg : DVector3());
  viewSet->Load(&info);
}

// Whatever the code, the answer is a float: switches give 0 or 1, and a missing part or unknown
// code gives 0. The gear is the raw index, where 1 is reverse, not the number a driver would
// expect.
float VCar::GetViewValue(int code) const {
  typedef VViewElt E;
  switch (code) {
    case E::VAR_RPM:
      return engine ? engine->GetRPM() : 0.0f;
    case E::VAR_GEAR:
      return gearbox ? float(gearbox->GetGear()) : 0.0f;
    case E::VAR_VELOCITY: {
      // The tachometer follows the gearbox, which a car moved from outside
      // (external link, network, physics plug-in) does not turn.
      const bool external = vmgr && vmgr->GetExternalLink() && vmgr->GetExternalLink()->IsActive();
      if (external || (flags & FLAG_NETWORK)) return std::fabs(speed);
      return std::fabs(GetVelocityTach());
    }
    case E::VAR_VELOCITY_WC:
      // Keeps its sign, unlike VAR_VELOCITY, which shows the size alone.
      return speed;
    case E::VAR_GFORCE_LAT:
    case E::VAR_GFORCE_LON: {
      const float g = environment.gravity;
      // Written as a negated test so that a NaN gravity also gives 0, as one near zero does.
      // Otherwise 19.62 of acceleration under 9.81 reads as 2 g.
      if (!(std::fabs(g) > 1e-6f)) return 0;
      return (code == E::VAR_GFORCE_LAT ? acceleration.x : acceleration.z) / g;
    }
    case E::VAR_THROTTLE:
      return controls.value[VCarControls::THROTTLE];
    case E::VAR_BRAKING:
      return GetBrakes();
    case E::VAR_CLUTCH:
      return controls.value[VCarControls::CLUTCH];
    case E::VAR_GEARBOX_VEL:
      return gearbox ? gearbox->GetRotationalVelocity() : 0.0f;
    case E::VAR_BRAKE_HELP_ACTIVE:
      return aslBraking ? 1.0f : 0.0f;
    case E::VAR_ODOMETER:
      return odometer;
    case E::VAR_ABS_ACTIVE:
      return absActive ? 1.0f : 0.0f;
    case E::VAR_TC_ACTIVE:
      return engine && engine->IsTractionControlActive() ? 1.0f : 0.0f;
    case E::VAR_MZ:
      return GetAligningTorque();
    case E::VAR_LIGHTS:
      return lightsOn ? 1.0f : 0.0f;
    case E::VAR_HANDBRAKES:
      return controls.value[VCarControls::HANDBRAKE];
    case E::VAR_STEERING:
      return controls.value[VCarControls::STEER];
    case E::VAR_BRAKE_BALANCE: {
      // The front wheels' share of the brakes' maximum torque (0..1).
      float front = 0, all = 0;
      for (int i = 0; i < wheelCount; i++) {
        // Two front wheels at 1500 and two rear at 1000, all with a factor of 1, give 3000 / 5000
        // = 0.6.
        const float t = wheels[i]->maxBraking * wheels[i]->brakingFactor;
        all += t;
        if (IsFrontWheel(i)) front += t;
      }
      return all > 0 ? front / all : 0.0f;
    }
    case E::VAR_FUEL:
      // Mass in kg over density in kg/m^3, times 1000, gives litres: 37.5 kg at 750 is 50. The
      // guard avoids dividing by an unset density.
      return fuel && fuel->rof > 0 ? fuel->GetFuel() * 1000.0f / fuel->rof : 0.0f;
    case E::VAR_FUEL_NORMALIZED:
      return fuel && fuel->GetCapacity() > 0 ? fuel->GetFuel() / fuel->GetCapacity() : 0.0f;
    case E::VAR_FUEL_AVG_CONSUMPTION:
      return fuel ? fuel->GetAverageConsumption() : 0.0f;
    case E::VAR_FUEL_INST_CONSUMPTION:
      return fuel ? fuel->GetConsumption() : 0.0f;
    case E::VAR_RPM_WARNING:
      return engine ? engine->GetNormalizedRPMWarning() : 0.0f;
    case E::VAR_AI_LINE_DELTA:
      return GetLateralOffset();
    case E::VAR_SPEED_LIMITER:
      return engine && (engine->GetFlags() & VEngine::SPEED_LIMITER) ? 1.0f : 0.0f;
    case E::VAR_CAR_LAP_DISTANCE:
      return lapDistance;
    default:
      return 0;
  }
}

// A wheel that is not there has a load of 0. Telemetry reports the same load as fz with its sign
// turned.
float VCar::GetWheelLoad(int wheel) const {
  const VWheel* w = GetWheelPart(wheel);
  return w ? w->tireLoad : 0.0f;
}
