#include <engine/track/dcamera_tcamera.h>
#include <engine/track/vfollowedcar.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>

#include <dynel/vsmd.h>
#include <marl/danimatedcamera.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr float kStep = 0.001f;  // s, one simulation step
const char* const kAxes[3] = {"x", "y", "z"};
const char* const kCubes[3] = {"edge", "close", "far"};

DVector3 Vec(const float* v) {
  return DVector3(v[0], v[1], v[2]);
}

void ReadXYZ(const QInfo& info, const char* prefix, const char* name, float* out) {
  char key[256];
  for (int c = 0; c < 3; c++) {
    std::snprintf(key, sizeof(key), "%s.%s.%s", prefix, name, kAxes[c]);
    out[c] = info.GetFloat(key, 0);
  }
}

void WriteXYZ(QInfo& info, const char* prefix, const char* name, const float* v) {
  char key[256];
  for (int c = 0; c < 3; c++) {
    std::snprintf(key, sizeof(key), "%s.%s.%s", prefix, name, kAxes[c]);
    info.SetFloat(key, v[c]);
  }
}

float ReadFloat(const QInfo& info, const char* prefix, const char* name) {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.%s", prefix, name);
  return info.GetFloat(key, 0);
}

void WriteFloat(QInfo& info, const char* prefix, const char* name, float v) {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.%s", prefix, name);
  info.SetFloat(key, v);
}

}  // namespace

VTrackCam::VTrackCam(VTrack* t)
    : track(nullptr),
      path(std::make_unique<DAnimatedCamera>(PATH_CAPACITY)),
      adapter(std::make_unique<DCamera_TCamera>(this)),
      srcSpring(std::make_unique<VSMD>(1.0f, 0.0f, 0.0f)),
      dstSpring(std::make_unique<VSMD>(1.0f, 0.0f, 0.0f)) {
  SetTrack(t);
}

VTrackCam::~VTrackCam() = default;

void VTrackCam::SetTrack(VTrack* t) {
  track = t;
  // The path runs over the track's distances and wraps at its length. A
  // track without a road has no length: the path then stays open (a period
  // of 0 would make every time distance negative).
  if (track && track->trackLength > 0) path->SetPeriod(track->trackLength);
}

DVector3 VTrackCam::GetTargetPoint() const {
  if (car) return car->GetFollowPosition();
  if (track && !track->grid.empty()) return Vec(track->grid[0].from);
  return DVector3(0, 0, 0);
}

bool VTrackCam::IsCarInZone() const {
  if (!car) return false;
  return Vec(pos).SquaredDistance(car->GetFollowPosition()) < radius * radius;
}

bool VTrackCam::IsCarFarAway() const {
  if (!car) return false;
  return IsFarAway(Vec(pos).SquaredDistance(car->GetFollowPosition()), radius);
}

float VTrackCam::GetPathPosition() const {
  if (!car) return 0;
  DVector3 dir;
  (Vec(pos2) - Vec(pos)).GetNormalized(&dir);
  return dir.Dot(car->GetFollowPosition() - Vec(pos));
}

void VTrackCam::Update() {
  const DVector3 target = GetTargetPoint();
  const bool hasPath = path->GetKeyFrameCount() > 0;

  if (hasPath && car) {
    // Path times are distances along the track; the path evaluates by
    // absolute time (and itself wraps a path over the finish line). A car
    // short of the path's first key frame sees that key frame.
    const float d = car->GetTrackDistance();
    const float t = path->IsInRange(d) ? d : path->GetStartTime() + std::max(0.0f, d - path->GetStartTime());
    DAnimatedCameraKey k{};
    path->Evaluate(t, &k);
    adapter->method = DCamera::METHOD_CHASE;  // the three angles
    adapter->position.Set(k.x, k.y, k.z);
    adapter->target.SetToZero();
    adapter->offset.SetToZero();
    adapter->yaw = k.yaw;
    adapter->pitch = k.pitch;
    adapter->roll = k.roll;
    adapter->up.Set(0, 1, 0);
    adapter->fov = k.fov;
    zoom = k.fov;
    source = adapter->position;
    return;
  }

  // The dolly slides with the car's place along the path, as last measured.
  source = Vec(pos);
  if (flags & DOLLY) source = source + (Vec(posDolly) - Vec(pos)) * ((pathFraction + 1) * 0.5f);

  if (!hasPath) {
    // A zone without size (radius 0 is the file's default) has no place
    // along it: the camera keeps its close zoom there rather than dividing
    // by zero.
    const bool sized = radius > 0;
    pathFraction = sized ? std::clamp(GetPathPosition() / radius, -1.0f, 1.0f) : 0.0f;
    if (flags & ZOOM_CONSTANT) {
      zoom = zoomClose;
    } else if (flags & ZOOM_ALONG_PATH) {
      if (pathFraction < 0)
        zoom = zoomClose - pathFraction * (zoomEdge - zoomClose);
      else
        zoom = zoomClose + pathFraction * (zoomFar - zoomClose);
    } else if (car && sized) {
      float d2 = Vec(pos).SquaredDistance(car->GetFollowPosition());
      zoom = zoomClose + d2 * (zoomEdge - zoomClose) / (radius * radius);
    } else {
      // No car to measure (or no zone): as if the car stood at the centre.
      zoom = zoomClose;
    }
  }

  DVector3 velocity;
  if (car) velocity = car->GetFollowVelocity();
  srcSpring->SetTarget(source, car ? &velocity : nullptr);
  dstSpring->SetTarget(target, car ? &velocity : nullptr);

  adapter->method = DCamera::METHOD_LOOKAT;
  adapter->position = srcSpring->position;
  adapter->target = dstSpring->position;
  adapter->offset.SetToZero();
  adapter->up.Set(0, 1, 0);
  // A camera without zoom keys (all three 0) keeps the adapter's own field
  // of view: a view angle of 0 paints nothing usable.
  if (zoom > 0) adapter->fov = zoom;
}

void VTrackCam::Step() {
  srcSpring->Step(kStep);
  dstSpring->Step(kStep);
}

void VTrackCam::Load(QInfo* info, const char* prefix) {
  const QInfo& s = *info;
  char key[256];
  ReadXYZ(s, prefix, "pos", pos);
  ReadXYZ(s, prefix, "pos2", pos2);
  ReadXYZ(s, prefix, "posdolly", posDolly);
  ReadXYZ(s, prefix, "rot", rot);
  ReadXYZ(s, prefix, "rot2", rot2);
  radius = ReadFloat(s, prefix, "radius");
  std::snprintf(key, sizeof(key), "%s.group", prefix);
  group = s.GetInt(key, 0);
  zoomEdge = ReadFloat(s, prefix, "zoom_edge");
  zoomClose = ReadFloat(s, prefix, "zoom_close");
  zoomFar = ReadFloat(s, prefix, "zoom_far");
  std::snprintf(key, sizeof(key), "%s.flags", prefix);
  flags = s.GetInt(key, 0);
  std::snprintf(key, sizeof(key), "%s.src", prefix);
  srcSpring->Load(info, key);
  std::snprintf(key, sizeof(key), "%s.dst", prefix);
  dstSpring->Load(info, key);
  static const float zero[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++) {
    std::snprintf(key, sizeof(key), "%s.cube.%s", prefix, kCubes[k]);
    s.GetFloats(key, 3, cube[k], zero);
  }
  LoadKeyframes(info, prefix);
  flags &= ~SELECTED;
}

void VTrackCam::Save(QInfo* info, const char* prefix) const {
  QInfo& s = *info;
  char key[256];
  WriteXYZ(s, prefix, "pos", pos);
  WriteXYZ(s, prefix, "pos2", pos2);
  WriteXYZ(s, prefix, "posdolly", posDolly);
  WriteXYZ(s, prefix, "rot", rot);
  WriteXYZ(s, prefix, "rot2", rot2);
  WriteFloat(s, prefix, "radius", radius);
  // An integer key is written as one (files that hold the group as a "%f"
  // text still read back the same group).
  std::snprintf(key, sizeof(key), "%s.group", prefix);
  s.SetInt(key, group);
  WriteFloat(s, prefix, "zoom_edge", zoomEdge);
  WriteFloat(s, prefix, "zoom_close", zoomClose);
  WriteFloat(s, prefix, "zoom_far", zoomFar);
  std::snprintf(key, sizeof(key), "%s.flags", prefix);
  s.SetInt(key, flags);
  std::snprintf(key, sizeof(key), "%s.src", prefix);
  srcSpring->Save(info, key);
  std::snprintf(key, sizeof(key), "%s.dst", prefix);
  dstSpring->Save(info, key);
  for (int k = 0; k < 3; k++) {
    char value[160];
    std::snprintf(key, sizeof(key), "%s.cube.%s", prefix, kCubes[k]);
    std::snprintf(value, sizeof(value), "%f %f %f", cube[k][0], cube[k][1], cube[k][2]);
    s.SetString(key, value);
  }
  SaveKeyframes(info, prefix);
}

void VTrackCam::LoadKeyframes(QInfo* info, const char* prefix) {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.keyframes", prefix);
  path->Load(info, key);
  adapter->LoadShadowSettings(info, prefix);
}

void VTrackCam::SaveKeyframes(QInfo* info, const char* prefix) const {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.keyframes", prefix);
  path->Save(info, key);
}
