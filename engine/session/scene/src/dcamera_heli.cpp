/*
 * Forwards the helicopter camera's update to its scene and its time step to the scene's helicopter
 * point, if present.
 */
#include <dynel/vsmd.h>
#include <engine/session/dcamera_heli.h>
#include <engine/session/vscene.h>

DCamera_Heli::DCamera_Heli(VScene* scene_) : scene(scene_) {}

DCamera_Heli::~DCamera_Heli() {}

void DCamera_Heli::Update() {
  if (scene) scene->UpdateHelicopter();
}

void DCamera_Heli::Step(float dt) {
  if (scene && scene->GetHelicopterPoint()) scene->GetHelicopterPoint()->Step(dt);
}
