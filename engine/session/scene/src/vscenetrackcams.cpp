/*
 * Serves a track's cameras by index: it reads their placement and lens values, gives them a car to
 * follow and puts them at rest on it. The lookups by index pass through GetCamera, which turns a
 * missing track or an index out of range into null, and the callers answer that with zeros. SetCar
 * should come before ResetCamera, since the reset takes its velocity from the camera's car.
 */
#include <dynel/vsmd.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenetrackcams.h>
#include <engine/track/dcamera_tcamera.h>
#include <engine/track/ddirector_track.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>

#include <marl/danimatedcamera.h>

namespace {

// Puts a smoother on its last target at once (at rest without a velocity).
void ResetOnTarget(VSMD* smd, const DVector3* velocity) {
  if (const VSMD::Target* t = smd->GetTarget()) {
    const DVector3 pos = t->position;
    smd->Reset(pos, velocity);
  }
}

}  // namespace

VSceneTrackCams::VSceneTrackCams(VTrack* track_) : track(track_) {}

VSceneTrackCams::~VSceneTrackCams() = default;

VTrackCam* VSceneTrackCams::GetCamera(int index) const {
  return track && index >= 0 && index < track->GetTrackCamCount() ? track->GetTrackCam(index) : nullptr;
}

DDirector* VSceneTrackCams::GetDirector() const {
  return track ? track->GetDirector() : nullptr;
}

DRail* VSceneTrackCams::GetRail() const {
  return track ? track->GetRail() : nullptr;
}

int VSceneTrackCams::GetCount() const {
  return track ? track->GetTrackCamCount() : 0;
}

DVector3 VSceneTrackCams::GetPosition(int index) const {
  const VTrackCam* c = GetCamera(index);
  return c ? DVector3(c->pos[0], c->pos[1], c->pos[2]) : DVector3(0, 0, 0);
}

float VSceneTrackCams::GetRadius(int index) const {
  const VTrackCam* c = GetCamera(index);
  return c ? c->radius : 0;
}

float VSceneTrackCams::GetFOV(int index) const {
  const VTrackCam* c = GetCamera(index);
  return c ? c->GetAdapter()->fov : 0;
}

void VSceneTrackCams::SetCar(VSceneCar* car) {
  for (int i = 0; i < GetCount(); i++) track->GetTrackCam(i)->SetCar(car);
}

void VSceneTrackCams::ResetCamera(int index) {
  VTrackCam* c = GetCamera(index);
  if (!c) return;
  // The adapter is updated before the resets because they read the targets the smoothers hold at
  // that moment. The source spring then starts still, while the target spring starts with the
  // car's velocity.
  c->GetAdapter()->Update();
  const DVector3 still(0, 0, 0);
  DVector3 velocity;
  if (const VFollowedCar* car = c->GetCar()) velocity = car->GetFollowVelocity();
  ResetOnTarget(c->GetSourceSpring(), &still);
  ResetOnTarget(c->GetTargetSpring(), &velocity);
  // The drawable camera shows the smoothers where they now stand.
  c->GetAdapter()->Update();
}

bool VSceneTrackCams::HasPaths() const {
  const VTrackCam* c = GetCamera(0);
  return c && c->GetPath()->GetKeyFrameCount() > 0;
}

// Searches from the last camera down, so where ranges overlap the highest index wins. Without a
// track the count is 0, the loop never touches the pointer and the result is -1.
int VSceneTrackCams::FindCameraByDistance(float distance) const {
  for (int i = GetCount() - 1; i >= 0; i--)
    if (track->GetTrackCam(i)->GetPath()->IsInRange(distance)) return i;
  return -1;
}
