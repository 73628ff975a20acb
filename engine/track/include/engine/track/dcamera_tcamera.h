// DCamera_TCamera: the graphics library's camera of a track camera, through
// which the renderer and the track's director see it. Its per-frame update
// and per-step update forward to the owning VTrackCam; activation and the
// good-shot test are the camera's own.
#pragma once

#include <marl/dcameraanimated.h>

class VTrackCam;

class DCamera_TCamera : public DCameraAnimated {
 public:
  // Refers back to its owner, which outlives it; the option word is 1.
  explicit DCamera_TCamera(VTrackCam* owner);
  ~DCamera_TCamera() override;

  void Update() override;
  // dt is ignored: the track camera advances by one 1 ms step.
  void Step(float dt) override;

  VTrackCam* GetOwner() const { return owner; }

 private:
  VTrackCam* owner;
};
