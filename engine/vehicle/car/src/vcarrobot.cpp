#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vcarrobot.h>
#include <engine/vehicle/vclosingroad.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vsteer.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>

#include <cmath>

namespace {
constexpr float kDefaultLength = 4;    // m, a car without a body box
constexpr float kTyreGripUnknown = 1;  // g: tyres that give no braking curve

// A tyre's greatest braking force over its load at `load` kN: its braking
// curve's peak, looked for from a slip of 1 % to a locked wheel.
float PeakBrakingFriction(VTireModel tire, float load) {
  if (load <= 0) return 0;
  tire.load = load;
  tire.camber = tire.slipAngle = 0;
  float most = 0;
  for (float slip = -1; slip >= -100; slip -= 0.5f) {
    tire.slipRatio = slip;
    tire.Calculate();
    if (std::isfinite(tire.fx)) most = std::fmax(most, std::fabs(tire.fx));
  }
  return most / (load * 1000);
}
}  // namespace

VSceneCar* VCarRobot::GetSceneCar() const {
  return car;
}

int VCarRobot::GetRobotWheelCount() const {
  return car->GetWheelCount();
}

bool VCarRobot::GetWheelRoad(int i, float* u, float* v) const {
  const VWheel* w = car->GetWheelPart(i);
  if (!w) return false;
  // The road's closing stretch, which has no spline triangles, is road too.
  if (!(w->surface.flags & VSurfaceInfo::ON_SPLINE)) return VClosingRoadUV(car->GetTrack(), w->surface, u, v);
  *u = w->surface.u;
  *v = w->surface.v;
  return true;
}

float VCarRobot::GetWheelLateralOffset(int i) const {
  const VSuspension* s = car->GetSuspension(i);
  return s ? s->GetPosition().x : 0;
}

int VCarRobot::GetCurrentLine() const {
  return car->GetCurrentLine();
}

float VCarRobot::GetTrackWidth() const {
  return car->GetTrackWidth();
}

float VCarRobot::GetLength() const {
  DBox box;
  if (!car->GetBodyBox(&box)) return kDefaultLength;
  const float l = box.max.z - box.min.z;
  return l > 0 ? l : kDefaultLength;
}

// The brakes' torque at the wheels' radius over the car's mass, no more
// than the tyres can take: each tyre's braking peak at its share of the
// car's weight (a locked tyre slides with less). Worked out once per load
// of the car: its parts do not change in a race, but a reload may bring
// other tyres or brakes (CarReloaded).
float VCarRobot::GetMaxBraking() const {
  if (maxBraking > 0) return maxBraking;
  const int n = car->GetWheelCount();
  const float mass = car->GetMass();
  const float g = car->GetGravity() > 0 ? car->GetGravity() : 9.81f;
  float force = 0, grip = 0;
  for (int i = 0; i < n; i++) {
    const VWheel* w = car->GetWheelPart(i);
    if (!w) continue;
    if (w->radius > 0.01f) force += w->maxBraking / w->radius;
    grip += PeakBrakingFriction(w->tire, mass * g / float(n) / 1000) * mass * g / float(n);
  }
  const float brakes = mass > 0 ? force / mass : 0;
  const float tyres = mass > 0 && grip > 0 ? grip / mass : kTyreGripUnknown * g;
  const float most = brakes > 0 && brakes < tyres ? brakes : tyres;
  if (mass > 0 && grip > 0) maxBraking = most;
  return most;
}

// Wheels on the ground only: one in the air turns as its brake lets it.
float VCarRobot::GetBrakingSlip() const {
  float most = 0;
  for (int i = 0; i < car->GetWheelCount(); i++) {
    const VWheel* w = car->GetWheelPart(i);
    if (!w || !w->contact || w->optimalSlipRatio <= 0) continue;
    most = std::fmax(most, -w->slipRatio / w->optimalSlipRatio);
  }
  return most;
}

float VCarRobot::GetMaxSteerAngle() const {
  const VWheel* w = car->GetWheelPart(0);
  return w ? w->lock : 0;
}

float VCarRobot::GetSteeringLock() const {
  const VSteer* s = car->GetSteering();
  return s ? s->GetLock() : 0;
}

// From the wheels' places along the car (their suspensions' z).
float VCarRobot::GetWheelBase() const {
  float front = 0, rear = 0;
  bool any = false;
  for (int i = 0; i < car->GetWheelCount(); i++) {
    const VSuspension* s = car->GetSuspension(i);
    if (!s) continue;
    const float z = s->GetPosition().z;
    front = any ? std::fmax(front, z) : z;
    rear = any ? std::fmin(rear, z) : z;
    any = true;
  }
  return front - rear > 0.5f ? front - rear : 0.6f * GetLength();
}

float VCarRobot::GetUnderOversteer() const {
  return car->GetUnderOversteer();
}

void VCarRobot::SetGear(int index) {
  if (VGearBox* g = car->GetGearBox()) g->SetGear(index);
}

void VCarRobot::SetRobotControls(float steerDegrees, float throttle, float brakes) {
  VCarControls c;
  c.Clear();
  c.value[VCarControls::STEER] = steerDegrees;
  c.value[VCarControls::THROTTLE] = throttle;
  c.value[VCarControls::BRAKES] = brakes;
  car->SetAIOutput(brakes > 0 ? -brakes : throttle);
  car->SetControls(c);
}

const char* VCarRobot::GetAIName() const {
  return car->GetShortName();
}

float VCarRobot::GetAIMaxVelocity() const {
  return car->GetAIMaxVelocity();
}
