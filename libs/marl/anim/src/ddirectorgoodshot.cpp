/*
 * Holds the current camera for as long as it reports a good shot, and otherwise tries random
 * cameras of one random rail until one does.
 */
#include <marl/dcamera.h>
#include <marl/ddirectorgoodshot.h>
#include <marl/drail.h>
#include <marl/marlrandom.h>
#include <tessel/qdebug.h>

DDirectorGoodShot::DDirectorGoodShot() {}

DDirectorGoodShot::~DDirectorGoodShot() {}

void DDirectorGoodShot::Step(float dt) {
  (void)dt;
  if (currentCamera && currentCamera->IsGoodShot()) return;
  if (rails.empty()) {
    qwarn("DDirectorGoodShot:Step(); no rails defined");
    return;
  }
  DRail* rail = rails[size_t(marlRandom()) % rails.size()];
  int n = rail->GetCameraCount();
  if (n <= 0) {
    qwarn("DDirectorGoodShot:Step(); no cameras in rail");
    return;
  }
  // Bounded: a rail without any good shot must not stall the step.
  for (int tries = n * TRIES_PER_CAMERA; tries > 0; tries--) {
    // Each try becomes the current camera before it is asked, so the last one stays current if all
    // tries fail.
    SelectCamera(rail, DrawCameraIndex(rail));
    if (currentCamera && currentCamera->IsGoodShot()) return;
  }
}
