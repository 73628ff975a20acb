/*
 * Carries out setup, aid and race commands on one car, reached through car in every method. Part
 * settings find their part by index and answer false when it is missing, so a caller can tell a
 * refused setting from an applied one. Aids are bits held in the flags of the car or its engine,
 * and SetAid and GetAid must agree on where each one lives. Much of the rest hands the call
 * straight to the car.
 */
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarcommands.h>
#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vinternalphysics.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>
#include <engine/vehicle/vwing.h>

int VCarCommands::GetPartCount(Part part) const {
  switch (part) {
    case PART_WHEEL:
    case PART_SUSPENSION:
      return car->GetWheelCount();
    case PART_DIFFERENTIAL:
      return car->GetDifferentialCount();
    case PART_WING:
      return car->GetWingCount();
    case PART_GEAR:
      // A car without a gearbox has no gears to set, so the count is 0.
      return car->GetGearBox() ? car->GetGearBox()->GetGearCount() : 0;
  }
  return 0;
}

// The wheel, suspension and differential are looked up before the switch, since index means
// something different for each setting; the ones that do not apply are left null and unused. The
// value is passed on as given.
bool VCarCommands::SetPartValue(Setting setting, int index, float value) {
  VWheel* wheel = index < car->GetWheelCount() ? car->GetWheelPart(index) : nullptr;
  VSuspension* susp = index >= 0 && index < car->GetWheelCount() ? car->GetSuspension(index) : nullptr;
  VDifferential* diff =
      index >= 0 && index < car->GetDifferentialCount() ? car->GetDifferential(index) : nullptr;
  switch (setting) {
    case SET_CAMBER:
      if (!wheel) return false;
      wheel->staticCamber = value;
      return true;
    case SET_TOE:
      if (!wheel) return false;
      wheel->toe = value;
      return true;
    case SET_BRAKE_SHARE:
      if (!wheel) return false;
      wheel->brakingFactor = value;
      return true;
    case SET_ARB_RATE: {
      // The bar joins two suspensions, so both ends get the same rate and index may name either of
      // them. Setting one side alone would leave the pair unequal. Without a partner there is no
      // bar to set.
      VSuspension* partner = susp ? susp->GetAntiRollPartner() : nullptr;
      if (!partner) return false;
      susp->SetAntiRoll(partner, value);
      partner->SetAntiRoll(susp, value);
      return true;
    }
    case SET_STIFFNESS_FACTOR:
      if (!susp) return false;
      susp->SetKFactor(value);
      return true;
    case SET_DAMPING_FACTOR:
      if (!susp) return false;
      susp->SetDamperFactor(value);
      return true;
    case SET_HEIGHT:
      if (!susp) return false;
      susp->SetY(value);
      // Setup has to come after SetY so that it works from the new height.
      susp->Setup();
      return true;
    case SET_DIFF_LOCKING:
      // The differential has the last word: its own answer is returned, so false can mean a
      // refused value as well as a missing part.
      return diff && diff->SetLockingCoefficient(value);
    case SET_DIFF_POWER_RATIO:
      return diff && diff->SetPowerRatio(value);
    case SET_DIFF_PRELOAD:
      return diff && diff->SetPreload(value);
    case SET_DIFF_COAST_RATIO:
      return diff && diff->SetCoastRatio(value);
    case SET_GEAR_RATIO:
      if (!car->GetGearBox() || index < 0 || index > car->GetGearBox()->GetGearCount()) return false;
      car->GetGearBox()->SetGearRatio(index, value);
      return true;
    case SET_WING_ANGLE:
      if (!car->GetWing(index)) return false;
      car->GetWing(index)->SetAngle(value);
      return true;
  }
  return false;
}

int VCarCommands::GetDifferentialType(int index) const {
  VDifferential* d = car->GetDifferential(index);
  // -1 marks a missing differential; GetDifferentialTypeName gives "?" in the same case.
  return d ? d->GetType() : -1;
}

const char* VCarCommands::GetDifferentialTypeName(int index) const {
  VDifferential* d = car->GetDifferential(index);
  return d ? d->GetTypeName() : "?";
}

// ABS and ASL are bits in the car's flags, while traction control is a bit of the engine, so
// without an engine that request does nothing and GetAid goes on answering false.
void VCarCommands::SetAid(Aid aid, bool on) {
  switch (aid) {
    case AID_ABS:
      car->flags = on ? car->flags | VCar::CAR_ABS : car->flags & ~VCar::CAR_ABS;
      break;
    case AID_ASL:
      car->flags = on ? car->flags | VCar::CAR_ASL : car->flags & ~VCar::CAR_ASL;
      break;
    case AID_TRACTION_CONTROL:
      if (VEngine* e = car->GetEngine()) {
        if (on)
          e->SetFlags(VEngine::TRACTION_CONTROL);
        else
          e->ClearFlags(VEngine::TRACTION_CONTROL);
      }
      break;
    case AID_HOVER:
      car->SetHover(on);
      break;
  }
}

bool VCarCommands::GetAid(Aid aid) const {
  switch (aid) {
    case AID_ABS:
      return (car->flags & VCar::CAR_ABS) != 0;
    case AID_ASL:
      return (car->flags & VCar::CAR_ASL) != 0;
    case AID_TRACTION_CONTROL:
      return car->GetEngine() && (car->GetEngine()->GetFlags() & VEngine::TRACTION_CONTROL);
    case AID_HOVER:
      return (car->flags & VBodyCar::CAR_HOVER) != 0;
  }
  return false;
}

void VCarCommands::EnableAI() {
  car->EnableAI();
}
void VCarCommands::DisableAI() {
  car->DisableAI();
}

DVector3 VCarCommands::GetCenterOfGravity() const {
  return car->GetCG();
}
void VCarCommands::SetCenterOfGravity(const DVector3& cg) {
  car->SetCG(cg);
}

void VCarCommands::SetGrip(float factor) {
  car->SetGripFactor(factor);
}

void VCarCommands::Scale(float factor) {
  // Body, wheels and suspensions take the same factor so that they still fit together; parts that
  // are missing are passed over.
  if (car->GetBody()) car->GetBody()->ScaleModels(factor);
  for (int i = 0; i < car->GetWheelCount(); i++) {
    if (VWheel* w = car->GetWheelPart(i)) w->Scale(factor);
    if (VSuspension* s = car->GetSuspension(i)) s->Scale(factor);
  }
}

// False means that the car has no internal physics to take the value.
bool VCarCommands::SetSpare(int index, float value) {
  VInternalPhysics* p = car->GetInternalPhysics();
  if (!p) return false;
  p->SetSpare(index, value);
  return true;
}

void VCarCommands::SetLights(bool on) {
  car->SetLights(on);
}

void VCarCommands::StartEngine() {
  VEngine* e = car->GetEngine();
  if (!e) return;
  // The stall is cleared before the speed is set, and the engine goes straight to idle with no
  // cranking. StopEngine does the opposite: it marks the stall and then sets the speed to 0.
  e->ClearFlags(VEngine::STALLED);
  e->SetRPM(e->GetIdleRPM());
}

void VCarCommands::StopEngine() {
  VEngine* e = car->GetEngine();
  if (!e) return;
  e->SetFlags(VEngine::STALLED);
  e->SetRPM(0);
}

void VCarCommands::Hide() {
  car->Hide();
}
void VCarCommands::Show() {
  car->Show();
}

bool VCarCommands::Reload(const char* folder) {
  return car->Reload(folder);
}

int VCarCommands::AddPenalty(int n) {
  car->AddPenalty(n);
  // Read back after adding, so the caller gets the car's penalty as it now stands, not the n it
  // passed in.
  return car->GetPenalty();
}

void VCarCommands::SetRaceFlag(uint32_t mask, bool on) {
  if (on)
    car->Raceflag(mask);
  else
    car->ClearRaceflag(mask);
}
