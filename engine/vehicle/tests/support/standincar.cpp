/*
 * Runs a whole driveline without the real car: Load reads the parts from a tree and wires them,
 * Step advances them by one step, and Frame handles shift requests and the speed limiter. Within
 * Step, forces and torques come first, then accelerations, and only then are wheels, body speed
 * and driveline integrated. The parts reach back into Car through VCarContext, so they see the
 * fields a test sets. Load must come before the first Step.
 */
#include "standincar.h"

#include <engine/vehicle/vdifferential.h>
#include <engine/vehicle/vdriveline.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsuspension.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

namespace standin {

float FakeControls::GetControlValue(int type) const {
  if (type < 0 || type >= CONTROL_TYPES || waiting[type]) return 0;
  return values[type];
}

bool FakeControls::IsControlNegated(int type) const {
  return type >= 0 && type < CONTROL_TYPES && negated[type];
}

// The stored value stays but reads as 0 until Set receives a 0. After this call Set(type, 0.5)
// still reads 0, while Set(type, 0) followed by Set(type, 0.5) reads 0.5. waitCalls also counts
// calls with a type out of range.
void FakeControls::WaitForRelease(int type) {
  waitCalls++;
  if (type >= 0 && type < CONTROL_TYPES) waiting[type] = true;
}

void FakeControls::Set(int type, float value) {
  if (type < 0 || type >= CONTROL_TYPES) return;
  values[type] = value;
  if (value == 0) waiting[type] = false;
}

void Wheel::Integrate() {
  VDifferential* diff = GetDifferential();
  const int side = GetDifferentialSide();
  if (diff)
    acceleration = diff->IsWheelLocked(side) ? 0 : diff->GetOutputAcceleration(side);
  else
    acceleration = (tractionTorque + GetWheelTorque()) / inertia;
  const float w = spinVelocity;
  float next = w + acceleration * STEP;
  if (next > 1000) next = 1000;
  if (next < -1000) next = -1000;
  const bool crossed =
      diff ? (w > 0 && next < 0) || (w < 0 && next > 0) : (w >= 0 && next < 0) || (w <= 0 && next > 0);
  // A wheel that would reverse under a differential is held instead. With w = 0.05 and an
  // acceleration of -100, a 1 ms step gives next = -0.05: the side is locked, rotationalVelocity
  // becomes -0.0001 and spinVelocity 0. The tiny value keeps its sign because the last line tests
  // for the crossing again.
  if (crossed && diff) {
    diff->SetWheelLocked(side);
    next = next < 0 ? -0.0001f : 0.0001f;
  }
  rotationalVelocity = next;
  spinVelocity = (w > 0 && next < 0) || (w < 0 && next > 0) ? 0 : next;
}

Car::Car() {
  driveline = new VDriveLine(this);
  engine = new VEngine(this);
  gearbox = new VGearBox(this);
  for (int i = 0; i < WHEELS; i++) suspensions[i] = new VSuspension(this);
}

Car::~Car() {
  for (VSuspension* s : suspensions) delete s;
  for (VDifferential* d : differentials) delete d;
  delete gearbox;
  delete engine;
  delete driveline;
}

bool Car::Load(QInfo* info, const std::string& folder_) {
  folder = folder_;
  if (info->GetFloat("engine.shifting.blip_throttle", 0) > 0) {
    blipThrottle = info->GetFloat("engine.shifting.blip_throttle", 0);
    flags |= CAR_BLIP_THROTTLE;
  }
  if (!info->GetInt("engine.shifting.cut_throttle", 1)) flags &= ~CAR_CUT_THROTTLE;
  if (info->GetBool("engine.autoclutch", false) || settings.autoClutch) flags |= CAR_AUTO_CLUTCH;
  gearbox->Load(info);
  engine->Load(info, "engine");
  char prefix[32];
  for (int i = 0; i < WHEELS; i++) {
    std::snprintf(prefix, sizeof(prefix), "wheel%d.inertia", i);
    wheels[i].SetInertia(info->GetFloat(prefix, 2.0f));
    std::snprintf(prefix, sizeof(prefix), "wheel%d.radius", i);
    wheels[i].radius = info->GetFloat(prefix, 0.3f);
    std::snprintf(prefix, sizeof(prefix), "wheel%d.max_braking", i);
    wheels[i].maxBraking = info->GetFloat(prefix, 2000);
    suspensions[i]->SetWheel(&wheels[i]);
    std::snprintf(prefix, sizeof(prefix), "susp%d", i);
    suspensions[i]->Load(info, prefix);
  }
  VSuspension::LoadAntiRollBars(info, suspensions, WHEELS);
  // AddDifferential stores pointers to the wheels and links them with the engine, so the engine
  // and the wheel inertias are loaded before the driveline.
  driveline->Load(info);
  driveline->Assemble();
  gearbox->SetGear(0);
  for (VSuspension* s : suspensions) s->Reset();
  return true;
}

bool Car::LoadText(const std::string& iniText, const std::string& folder_, const std::string& overlay) {
  // An overlay with engine.mass=200 over the sample car gives a mass of 200, while engine.max_rpm
  // still comes from base as 7000. top is destroyed on return, so no part may keep the pointer it
  // is loaded from.
  QInfo* base = new QInfo((folder_ + "/car.ini").c_str(), QInfo::QUIET);
  base->ReadText(iniText.data(), iniText.size());
  QInfo top((folder_ + "/setup.ini").c_str(), QInfo::QUIET);
  top.ReadText(overlay.data(), overlay.size());
  top.SetFallback(base);
  return Load(&top, folder_);
}

// Steps 0 and 1024 give 7, step 16 gives 1 and step 128 gives 3. Step raises the counter last, so
// the flags hold for a whole step.
uint32_t Car::GetStepFlags() const {
  return ((steps & 15) == 0 ? 1u : 0u) | ((steps & 127) == 0 ? 2u : 0u) | ((steps & 1023) == 0 ? 4u : 0u);
}

VControlSource* Car::GetControlSource() const {
  return useControls ? const_cast<FakeControls*>(&controls) : nullptr;
}

VDifferential* Car::GetDifferential(int i) const {
  return i >= 0 && i < differentialCount ? differentials[i] : nullptr;
}

VWheelBase* Car::GetWheel(int i) const {
  return i >= 0 && i < wheelCount ? const_cast<Wheel*>(&wheels[i]) : nullptr;
}

// Takes ownership of d: a fourth differential is deleted at once, so the caller must not use it
// afterwards. A bad output is redirected to wheel 0, so that it cannot index outside the wheels.
void Car::AddDifferential(VDifferential* d) {
  if (differentialCount >= 3) {
    qwarn("VCar::AddDifferential(); maximum (%d) exceeded", 3);
    delete d;
    return;
  }
  for (int side = 0; side < 2; side++) {
    const int w = d->GetOutput(side);
    if (w < 0 || w >= wheelCount) {
      qwarn("Differential bad wheel index (%d, max %d)", w, wheelCount - 1);
      d->SetOutput(side, 0);
    }
  }
  Wheel* w0 = &wheels[d->GetOutput(0)];
  Wheel* w1 = &wheels[d->GetOutput(1)];
  w0->SetDifferential(d, 0);
  w1->SetDifferential(d, 1);
  d->Link(engine, w0, w1);
  differentials[differentialCount++] = d;
}

void Car::PrepareDriveLine() {
  prepareCalls++;
  driveline->CalcCumulativeRatios();
  driveline->CalcEffectiveInertia();
  driveline->CalcPostClutchInertia();
}

// The tyres: a longitudinal force that grows with the slip speed up to the
// grip limit; brakes and handbrake on every wheel.
void Car::WheelForces() {
  const float load = bodyMass * gravity / WHEELS;
  for (int i = 0; i < WHEELS; i++) {
    Wheel& w = wheels[i];
    w.load = onRoad ? load : 0;
    float fx = 0;
    if (onRoad) {
      const float slip = w.spinVelocity * w.radius - speed;
      // By default the load is 1000 * 9.80665 / 4 = 2452 N, and a slip of 0.5 m/s gives tanh(1) =
      // 0.76, about 1867 N. The force fades to zero with the slip instead of jumping from one sign
      // to the other.
      fx = grip * load * std::tanh(slip / slipSpeed);
    }
    w.tractionTorque = -fx * w.radius;
    float b = brakes * w.maxBraking;
    if (w.flags & VWheelBase::HANDBRAKE) b += driveline->GetHandbrake() * w.maxBraking;
    // Signed with the spin (positive at rest).
    w.brakeTorque = w.spinVelocity < 0 ? -b : b;
    w.rollingTorque = 0;
  }
}

void Car::Step() {
  driveline->SetInput(clutch, handbrake);
  engine->SetThrottle(throttleInput);
  bodyForce = DVector3();
  engine->CalcForces();
  if (roadWave != 0) {
    const float t = float(simTime) * 0.001f;
    for (int i = 0; i < WHEELS; i++) {
      // The rate of change of roadWave * sin(6t + i), so neighbouring wheels are one radian apart;
      // 0.01 m gives at most 0.06 m/s. Times 0.001 it is the movement within one step.
      const float v = roadWave * 6.0f * std::cos(6.0f * t + float(i));
      suspensions[i]->ApplyWheelMotion(DVector3(0, v * 0.001f, 0), DVector3(0, v, 0));
    }
  }
  for (VSuspension* s : suspensions) {
    s->ClearForces();
    s->CalcForces();
  }
  WheelForces();
  driveline->CalcForces();
  driveline->CalcAccelerations();
  float fx = 0;
  for (Wheel& w : wheels) {
    w.Integrate();
    fx -= w.tractionTorque / w.radius;
  }
  // fx is the sum of the tyre forces, which WheelForces worked out from the speed before this
  // update, so the four wheels share one speed within a step.
  if (onRoad) speed += fx / bodyMass * VDriveLineComp::STEP;
  driveline->Integrate();
  driveline->UpdateGearBoxVelocity();
  simTime++;
  steps++;
}

void Car::Frame() {
  gearbox->ProcessShiftRequests();
  engine->UpdateSpeedLimiterControl();
}

}  // namespace standin
