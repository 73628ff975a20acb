/*
 * Computes where a car's camera stands and looks, and writes the result into its drawable. Load
 * takes the settings from one section of the car's ini file, Integrate advances time, animation,
 * springs and shaker by one fixed step, and Update turns that state into a view. With smoothing
 * the two spring positions become an eye and a target; without it the camera sits rigidly on the
 * car by offset and angles. Update leaves the drawable untouched while there is no car.
 */
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vcamera.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <dynel/vsmd.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kDegPerRad = 57.29578f;
constexpr float kStep = 0.001f;         // s, the engine's fixed step
constexpr float kFrame = 1.0f / 60.0f;  // s, one frame of AnimateFrame

// world = R x v, R the body's rotation in row order.
DVector3 Rotate(const float* m, const DVector3& v) {
  return DVector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                  m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

// Prefixes are "camera<n>" and one level below: the room never runs out.
constexpr int kPathSize = 2 * DCamera::KEY_SIZE;

float ReadFloat(QInfo* ini, const char* prefix, const char* key, float def) {
  char path[kPathSize];
  std::snprintf(path, sizeof(path), "%s.%s", prefix, key);
  return ini->GetFloat(path, def);
}

int ReadInt(QInfo* ini, const char* prefix, const char* key, int def) {
  char path[kPathSize];
  std::snprintf(path, sizeof(path), "%s.%s", prefix, key);
  return ini->GetInt(path, def);
}

// Each component has its own default: prefix camera0 and key offset read camera0.offset.x, .y and
// .z, and a missing y alone takes def.y.
void ReadVector(QInfo* ini, const char* prefix, const char* key, DVector3* v, const DVector3& def) {
  char sub[DCamera::KEY_SIZE];
  std::snprintf(sub, sizeof(sub), "%s.%s", prefix, key);
  v->Set(ReadFloat(ini, sub, "x", def.x), ReadFloat(ini, sub, "y", def.y), ReadFloat(ini, sub, "z", def.z));
}

void Advance(DVector3* v, const DVector3& rate, float dt) {
  if (rate.x != 0) v->x += rate.x * dt;
  if (rate.y != 0) v->y += rate.y * dt;
  if (rate.z != 0) v->z += rate.z * dt;
}

}  // namespace

// The springs start with unit mass and neither stiffness nor damping; Load or a derived class has
// to supply these.
VCamera::VCamera(VSceneCar* car_)
    : car(car_),
      drawable(new DCamera_VCamera(this)),
      name("defaultCam"),
      eyeSmoother(new VSMD(1, 0, 0)),
      lookSmoother(new VSMD(1, 0, 0)) {}

// The drawable and both springs belong to this camera, the car does not. A rail that still lists
// the drawable must not use it afterwards.
VCamera::~VCamera() {
  delete drawable;
  delete eyeSmoother;
  delete lookSmoother;
}

// The index must be set before this call, as it picks the section: index 2 reads camera2.offset,
// camera2.fov and so on. Missing keys take defaults, and the result is true in every case.
bool VCamera::Load(QInfo* carIni) {
  char p[32];
  std::snprintf(p, sizeof(p), "camera%d", index);
  // The bits below are only ever added, so a second Load would keep old ones without this.
  flags = 0;
  ReadVector(carIni, p, "offset", &offset, DVector3(0, -1, -5));
  ReadVector(carIni, p, "angle", &angle, DVector3(0, 0, 0));

  static const struct {
    const char* key;
    uint32_t flag;
  } kFollow[] = {{"follow.pitch", FOLLOW_PITCH},
                 {"follow.yaw", FOLLOW_YAW},
                 {"follow.roll", FOLLOW_ROLL},
                 {"follow.velocity", FOLLOW_VELOCITY}};
  for (const auto& f : kFollow)
    if (ReadInt(carIni, p, f.key, 0) != 0) flags |= f.flag;

  projectLeft = ReadFloat(carIni, p, "project_left", 0);
  projectRight = ReadFloat(carIni, p, "project_right", 1);
  fov = ReadFloat(carIni, p, "fov", 60);

  const int model = ReadInt(carIni, p, "model", 0);
  if (model == 1) {
    flags |= MODEL_INTERIOR;
  } else if (model == 2) {
    flags |= MODEL_NO_CAR;
  } else if (model != 0) {
    qwarn("VCamera:Load(); model %d is unknown", model);
  }
  if (ReadInt(carIni, p, "wheels", 1) == 0) flags |= NO_WHEELS;

  char path[DCamera::KEY_SIZE];
  std::snprintf(path, sizeof(path), "%s.name", p);
  carIni->GetString(path, name, "");
  std::snprintf(path, sizeof(path), "%s.src", p);
  // The mere presence of a src section selects the spring path in Update; dst alone does not.
  smoothed = carIni->PathExists(path) ? 1 : 0;
  eyeSmoother->Load(carIni, path);
  std::snprintf(path, sizeof(path), "%s.dst", p);
  lookSmoother->Load(carIni, path);

  ReadVector(carIni, p, "offset_to", &lookOffset, DVector3(0, 0, 0));

  // Inside and car-less views keep the shadow maps on the car's
  // surroundings; the others centre them on the eye.
  const bool inside = (flags & (MODEL_INTERIOR | MODEL_NO_CAR)) != 0;
  drawable->shadowProfile = inside ? 1 : 0;
  drawable->focus = inside ? 0 : 1;
  drawable->LoadShadowSettings(carIni, p);
  return true;
}

void VCamera::Animate(float dt) {
  Advance(&animAngle, animAngleRate, dt);
  Advance(&animOffset, animOffsetRate, dt);
}

void VCamera::Integrate() {
  // Time counts calls, not real seconds: 1000 calls make about one second.
  time += kStep;
  Animate(kStep);
  eyeSmoother->Step(kStep);
  lookSmoother->Step(kStep);
  drawable->shaker.Update(1);
}

// Moves the animation alone, leaving time, springs and shaker as they are. Calling it alongside
// Integrate adds both advances to the same angles and offsets.
void VCamera::AnimateFrame() {
  Animate(kFrame);
}

// Gives the rigid eye point, without the lag of the springs or the shake that Update adds. Without
// a car the offset itself is returned.
void VCamera::GetEye(DVector3& out) const {
  if (!car) {
    out = offset + animOffset;
    return;
  }
  out = car->position + Rotate(car->rotation, offset + animOffset);
}

void VCamera::Update() {
  if (!car) return;
  const float* m = car->rotation;
  const DVector3& pos = car->position;
  DCamera_VCamera* d = drawable;
  if (smoothed == 1) {
    const VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    const bool carMode = scene && scene->GetCamMode() == VScene::CAM_MODE_CAR;
    // Only the car mode aims the springs from here. In other modes a derived camera such as the
    // director's sets its own targets, which this would overwrite.
    if (carMode) {
      eyeSmoother->SetTarget(pos + Rotate(m, offset + animOffset), &car->velocity);
      lookSmoother->SetTarget(pos + Rotate(m, lookOffset), &car->velocity);
    }
    // Eye and target get the same lift, so the picture bobs without tilting.
    const float shake = d->shaker.GetValue();
    d->method = DCamera::METHOD_LOOKAT;
    d->position = eyeSmoother->position;
    d->position.y += shake;
    d->target = lookSmoother->position;
    d->target.y += shake;
    // The view direction crossed with the car's x axis gives an up vector that banks with the car.
    // Other modes keep the up vector already set.
    if (carMode) d->up.Cross(d->target - d->position, Rotate(m, DVector3(1, 0, 0)));
    d->fov = fov;
    d->projectionStart = projectLeft;
    d->projectionEnd = projectRight;
    const int w = vmgr ? vmgr->GetResWidth() : 0, h = vmgr ? vmgr->GetResHeight() : 0;
    // The aspect keeps its last value while the resolution is unknown, which also avoids a
    // division by zero.
    if (w > 0 && h > 0) d->aspect = float(w) / float(h);
  } else if (smoothed == 0) {
    d->method = DCamera::METHOD_CHASE;
    float roll = animAngle.z + angle.z;
    if (flags & FOLLOW_ROLL) {
      // With the nose straight up or down m[3] and m[4] are both 0 and hold no roll, so it is
      // taken from the first row instead.
      const float r = (m[3] == 0 && m[4] == 0) ? std::atan2(m[1], m[0]) : std::atan2(-m[3], m[4]);
      roll -= r * kDegPerRad;
    }
    float pitch = animAngle.x + angle.x;
    // A matrix that drifted a little past unit length must not make the
    // pitch NaN.
    if (flags & FOLLOW_PITCH) pitch -= std::asin(std::fmax(-1.0f, std::fmin(1.0f, m[5]))) * kDegPerRad;
    float heading = animAngle.y + angle.y;
    // With the car's forward axis along world x, m[6] is -1 and m[8] is 0, which adds -90 degrees.
    if (flags & FOLLOW_YAW) heading += std::atan2(m[6], m[8]) * kDegPerRad;
    d->roll = roll;
    d->pitch = pitch;
    d->yaw = heading;
    d->position = pos;
    d->offset = offset + animOffset;
    d->fov = fov;
  }
  DVector3 cg;
  if (vmgr && (vmgr->GetFlags3() & VManager::X_MOVE_CG) && car->GetCameraCGOffset(&cg))
    d->vec[0] = Rotate(m, cg);
}
