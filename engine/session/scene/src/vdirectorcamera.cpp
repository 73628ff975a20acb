/*
 * Films the focused car in eight kinds of shot, chosen by the variation number. Switch starts a
 * shot: it picks the car, the length, the curve and the random bits, and may hand over to the
 * track cameras instead. Integrate then computes an eye and a look target for each step and feeds
 * them to the springs inherited from VCamera, whose Update copies the spring positions to the
 * drawable. IsGoodShot tells whether the shot may go on, from its age, the race state and the
 * car's speed.
 */
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vdirectorcamera.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <dynel/vsmd.h>
#include <marl/marlrandom.h>
#include <tessel/qdebug.h>

#include <cmath>

namespace {

constexpr float kSlowSpeed2 = 196;         // (m/s)^2: below 14 m/s the shake fades
constexpr int kTrackModeChance = 2000;     // of 0x4000: a new shot hands over to the track cameras
constexpr int kStartShotRaceTime = 10000;  // ms of racing during which the close orbit may stay

VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}

VRace* Race() {
  return vmgr ? vmgr->GetRace() : nullptr;
}

bool Bit(int bits, int n) {
  return ((bits >> n) & 1) != 0;
}

DVector3 Raised(const DVector3& p, float h) {
  return DVector3(p.x, p.y + h, p.z);
}

// The three values must not all be zero, since they are divided by their length.
DVector3 Normalised(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  return DVector3(x / l, y / l, z / l);
}

}  // namespace

// No car is bound here; UpdateCar looks it up. The smoothed setting makes the base Update read the
// springs, which Integrate feeds.
VDirectorCamera::VDirectorCamera(int variation_) : VCamera(nullptr), variation(variation_) {
  smoothed = 1;
  eyeSmoother->damping = 20;
  eyeSmoother->maxdist = 0;
  lookSmoother->damping = 20;
  lookSmoother->maxdist = 0;
  drawable->focus = 2;
}

VDirectorCamera::~VDirectorCamera() = default;

void VDirectorCamera::SetVariation(int v) {
  variation = v;
  bits = 0;
  if (v == 5) {
    smoothed = 1;
    // Eye and look springs draw their stiffness separately, each from 150 to 229, so the two can
    // lag differently.
    eyeSmoother->k = float(150 + marlRandom() % 80);
    lookSmoother->k = float(150 + marlRandom() % 80);
    eyeSmoother->damping = lookSmoother->damping = 20;
  } else {
    qwarn("VDirectorCamera:SetVariation(); unsupported variation %d", v);
  }
  time = 0;
  firstStep = true;
}

// Looked up anew for each step, as the focus can move and cars can leave the scene. Without a car
// carPosition keeps its last value.
void VDirectorCamera::UpdateCar() {
  const VScene* scene = Scene();
  VSceneCar* c = nullptr;
  if (scene) {
    c = scene->GetFocusCar();
    if (!c) c = scene->GetLocalCar();
  }
  car = c;
  if (car) carPosition = car->position;
}

// Works on squared speed, so the fade is quadratic: 7 m/s gives 49 / 196 = 0.25, and 14 m/s or
// more gives 1.
float VDirectorCamera::SpeedFactor() const {
  if (!car) return 0;
  const DVector3& v = car->velocity;
  const float q = v.x * v.x + v.y * v.y + v.z * v.z;
  return q < kSlowSpeed2 ? q / kSlowSpeed2 : 1;
}

void VDirectorCamera::Switch() {
  VRace* race = Race();
  const bool handOver = vmgr && (vmgr->GetFlags() & VManager::AUTO_SWITCH_DIRECTOR_TRACK_CAM);
  // 2000 of 16384 is about 12 percent. On a hand-over the method returns before it sets up a shot,
  // and VScene::SetCamMode checks its mode after selecting a camera for this case.
  if (handOver && race && race->GetState() >= VRace::RUNNING && (marlRandom() & 0x3FFF) < kTrackModeChance) {
    qdbg("VDirectorCamera:Switch; track mode\n");
    if (VScene* scene = Scene()) scene->SetCamMode(VScene::CAM_MODE_TRACK);
    return;
  }
  UpdateCar();
  if (!car) return;
  time = 0;
  // Only variations 0 and 4 set this again below; the other shots glide on the springs.
  flags &= ~uint32_t(SNAP);
  firstStep = true;
  const float s = SpeedFactor();
  drawable->shaker.maxAmplitude = s * 0.01f;
  drawable->shaker.period = s * 0.07f;
  curve.SetLinear();
  // Drawn once per shot: ComputeShot reads these bits at every step, and new ones in mid-shot
  // would make the camera jump.
  bits = marlRandom() & 0x7FFF;
  // Variation 0 films from a place on the road counted from here, so the car drives past it.
  startDistance = car->trackDistance;
  switch (variation) {
    case 0:
      value = 4;
      flags |= SNAP;
      break;
    case 1:
      value = 2.5f;
      break;
    case 2:
      value = 3;
      break;
    case 3:
      value = 4;
      break;
    case 4:
      value = 5;
      curve.SetLinear();
      flags |= SNAP;
      break;
    case 5:
      value = 2.5f;
      curve.Set(0.4f, 0.3f, 0.65f, 0.7f, 2.5f);
      break;
    case 6:
    case 7:
      value = 30;
      break;
    default:
      value = 10;
      curve.Set(0.1f, 0.1f, 0.8f, 0.8f, 10);
      break;
  }
}

// A shot ends once its time reaches value seconds. Before the race runs only variation 7 is
// accepted.
bool VDirectorCamera::IsGoodShot() {
  if (time >= value) return false;
  const VRace* race = Race();
  const int state = race ? race->GetState() : VRace::INACTIVE;
  if (state >= VRace::RUNNING) {
    if (race->GetRaceTime() < kStartShotRaceTime || variation != 7) {
      UpdateCar();
      if (!car) return false;
      const DVector3& v = car->velocity;
      // Above 1 m/s the car counts as moving, which rules out variation 6; at or below that speed
      // variation 6 is the only one accepted.
      if (v.x * v.x + v.y * v.y + v.z * v.z > 1) {
        if (variation == 6) return false;
        if (IsCloseShot() && car->trackDistance < 0) return false;
        return true;
      }
      return variation == 6;
    }
    return false;
  }
  return variation == 7;
}

// Takes d metres along the track and f as the fraction across it, 0.5 being the middle. The
// scene's own track goes before the manager's; with neither, the requested outputs are zero and
// the result is false.
bool VDirectorCamera::Road(float d, float f, DVector3* pos, DVector3* back) const {
  const VScene* scene = Scene();
  const VTrack* track =
      scene && scene->GetTrack() ? scene->GetTrack() : (vmgr ? vmgr->GetCurrentTrack() : nullptr);
  float p[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  const bool ok = track && track->GetSplinePos(d, f, p, b);
  if (pos) pos->Set(p[0], p[1], p[2]);
  if (back) back->Set(b[0], b[1], b[2]);
  return ok;
}

// Needs a car, which Integrate checks first. Here p is the curve's value at the current time and r
// its share of the duration: p = 1 in a 4 s shot gives r = 0.25.
bool VDirectorCamera::ComputeShot() {
  const float duration = value > 0 ? value : 1;
  const float p = curve.GetValue(time);
  const float r = p / duration;
  const float d = car->trackDistance;
  const float s = SpeedFactor();
  const VRobot* robot = VRobot::Of(car);
  const float lateral = robot ? robot->currentU : 0.5f;
  DCamera_VCamera* cam = drawable;
  // Variations 3, 4 and 7 tilt this vector, and the base Update leaves it alone outside the car
  // mode, so each step starts from upright.
  cam->up.Set(0, 1, 0);
  DVector3 a, b;
  switch (variation) {
    case 0: {
      const float along = Bit(bits, 1) ? startDistance + 40 + 30 * r : startDistance + 50;
      const float across = Bit(bits, 4) ? 0.2f : Bit(bits, 5) ? 0.5f : 0.9f;
      const float lift = Bit(bits, 2) ? 0.5f * r + 0.9f : Bit(bits, 3) ? 1.5f - r : 0.7f;
      Road(along + 5, across, &a, nullptr);
      eyeTarget = Raised(a, lift + 0.2f);
      lookTarget = Raised(carPosition, lift);
      if (Bit(bits, 0)) {
        float t = 0.015f * std::fabs(d - along);
        // The zoom narrows with distance: 20 m gives t = 0.3 and a view of 31 degrees, and from
        // about 67 m on it stays at 10.
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        fov = 40 - 30 * t;
      } else {
        fov = 30;
      }
      const DVector3 e = eyeTarget - lookTarget;
      const float dist = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
      // The shake grows as the car comes near and is zero from about 33 m on.
      cam->shaker.maxAmplitude = s * std::fmax(0.0f, 1 - 0.03f * dist) * 0.02f;
      return true;
    }
    case 1: {
      const float along = Bit(bits, 0) ? -2 * r - 3.5f : 2 * r + 2.5f;
      const int side = bits & 6;
      // Bit 1 alone shifts the line by +0.12, bit 2 alone by -0.12; none or both keep the car's
      // own line.
      const float across = side == 2 ? lateral + 0.12f : side == 4 ? lateral - 0.12f : lateral;
      const float h = (Bit(bits, 3) && Bit(bits, 4)) ? (Bit(bits, 0) ? r * 0.5f : r) : 0;
      Road(d + along, across, &a, &b);
      if (Bit(bits, 0)) {
        const float total = 0.2f + h + 0.75f * h + 0.2f;
        eyeTarget = Raised(b, total);
        lookTarget = Raised(a, total);
      } else {
        eyeTarget = Raised(a, 2 * (h + 0.2f));
        lookTarget = Raised(b, 2 * (0.75f * h + 0.2f));
      }
      fov = 40;
      cam->shaker.maxAmplitude = s * r * 0.025f;
      return true;
    }
    case 2: {
      // Over a duration of 3 the eye moves from 9.75 m behind the car to 0.75 m ahead of it, while
      // the look point stays 10 m further on.
      const float along = (p - duration / 2) * 3.5f - 4.5f;
      Road(d + along, lateral, &a, nullptr);
      eyeTarget = Raised(a, 0.7f * r + 1.5f);
      Road(d + along + 10, lateral, &a, nullptr);
      lookTarget = Raised(a, 0.5f * r + 0.7f);
      fov = 60;
      cam->shaker.maxAmplitude = s * (1 - 2 * std::fabs(0.5f - r)) * 0.015f;
      return true;
    }
    case 3:
      Road(d + 0.5f * p + 2.5f, 0.8f * r + 0.1f, &a, nullptr);
      eyeTarget = Raised(a, 2.1f * r + 0.3f);
      Road(d - 5, 0.5f, nullptr, &b);
      lookTarget = Raised(b, 1.5f * r + 0.1f);
      fov = 70;
      cam->up = Normalised(0.2f, 1, 0.2f);
      return true;
    case 4: {
      // Slides back past the car: with a duration of 5, from 7.5 m ahead to 7.5 m behind, looking
      // straight across the road.
      const float along = d - (p - duration / 2) * 3;
      Road(along, 0, &a, nullptr);
      eyeTarget = Raised(a, 0.5f);
      Road(along, 1, &a, nullptr);
      lookTarget = Raised(a, 0.2f);
      fov = 90;
      cam->up = Normalised(0.2f, 1, 0.2f);
      return true;
    }
    case 5:
    case 6:
    case 7: {
      // The angle is in radians. The eye circles the car at a height that swings between 0.6 and
      // 1.6 m above its position.
      const float angle = (variation == 5 ? 2.2f : variation == 6 ? 0.4f : 0.3f) * p;
      const float radius = variation == 7 ? 3.5f : 5;
      lookTarget = carPosition;
      eyeTarget = carPosition +
                  DVector3(radius * std::sin(angle), 0.5f * std::sin(angle) + 1.1f, radius * std::cos(angle));
      fov = 50;
      if (variation == 7) cam->up = Normalised(0.1f, 0.9f, 0.1f);
      return true;
    }
    default:
      qwarn("VDirectorCamera:Integrate(); unsupported variation");
      return false;
  }
}

void VDirectorCamera::Integrate() {
  UpdateCar();
  if (!car) return;
  ComputeShot();
  if (firstStep) {
    // Cleared before the nested call, which would otherwise never end. That call runs one ordinary
    // step; the resets after it put both springs on their targets, so a new shot does not slide in
    // from the last one.
    firstStep = false;
    Integrate();
    eyeSmoother->Reset(eyeTarget, &car->velocity);
    lookSmoother->Reset(lookTarget, &car->velocity);
  } else if (flags & SNAP) {
    eyeSmoother->Reset(eyeTarget, &car->velocity);
    lookSmoother->Reset(lookTarget, &car->velocity);
  } else {
    eyeSmoother->SetTarget(eyeTarget, &car->velocity);
    lookSmoother->SetTarget(lookTarget, &car->velocity);
  }
  VCamera::Integrate();
}

void VDirectorCamera::Update() {
  VCamera::Update();
}
