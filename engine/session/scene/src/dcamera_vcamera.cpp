/*
 * Passes the camera's calls on to the owning VCamera, whose integration uses its own fixed step.
 */
#include <engine/session/dcamera_vcamera.h>
#include <engine/session/vcamera.h>

void DCamera_VCamera::Update() {
  owner->Update();
}

void DCamera_VCamera::Activate() {
  owner->Switch();
}

bool DCamera_VCamera::IsGoodShot() {
  return owner->IsGoodShot();
}

void DCamera_VCamera::Step(float dt) {
  (void)dt;
  owner->Integrate();
}
