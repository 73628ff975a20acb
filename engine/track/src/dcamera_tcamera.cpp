/*
 * Forwards the camera's Update and Step to its VTrackCam owner; without an owner both do nothing.
 */
#include <engine/track/dcamera_tcamera.h>
#include <engine/track/vtrackcam.h>

DCamera_TCamera::DCamera_TCamera(VTrackCam* o) : owner(o) {
  state = 1;
}

DCamera_TCamera::~DCamera_TCamera() = default;

void DCamera_TCamera::Update() {
  if (owner) owner->Update();
}

void DCamera_TCamera::Step(float dt) {
  (void)dt;
  if (owner) owner->Step();
}
