// DCamera_VCamera: the drawable camera of a car camera (VCamera). The
// directors and the scene graph's frame ports see this camera; its
// per-frame update, activation, good-shot question and per-step advance
// are the owning VCamera's. It also carries the camera's random shaker,
// which the owner advances one millisecond per step.
//
// Owned by its VCamera; the back pointer is never null.
#pragma once

#include <dynel/prandomshaker.h>
#include <marl/dcameraanimated.h>

class VCamera;

class DCamera_VCamera : public DCameraAnimated {
 public:
  explicit DCamera_VCamera(VCamera* owner_) : owner(owner_) {}

  void Update() override;
  void Activate() override;
  bool IsGoodShot() override;
  // dt is always the engine's fixed step: the owner integrates 1 ms.
  void Step(float dt) override;

  VCamera* GetOwner() const { return owner; }

  PRandomShaker shaker;

 private:
  VCamera* owner;
};
