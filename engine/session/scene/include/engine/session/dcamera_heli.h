// DCamera_Heli: the helicopter camera of the scene's camera mode 2. Each
// painted frame it asks its scene to place it (VScene::UpdateHelicopter);
// each simulation step it advances the scene's helicopter point.
//
// Owned by its scene. Main thread; Step also on the thread that steps the
// scene graph.
#pragma once

#include <marl/dcameraanimated.h>

class VScene;

class DCamera_Heli : public DCameraAnimated {
 public:
  explicit DCamera_Heli(VScene* scene);
  ~DCamera_Heli() override;
  void Update() override;
  // dt in seconds.
  void Step(float dt) override;

 private:
  VScene* scene;
};
