// DAnimLayerGotoWeight: moves the state's weight towards a target at a rate
// (weight per second), the other states' weights following; done when the
// target is reached, or at once when the state plays alone.
#pragma once

#include <marl/danimlayer.h>

class DAnimLayerGotoWeight : public DAnimLayer {
 public:
  DAnimLayerGotoWeight(float target, float rate, DAnimLayer* next);
  void Update(float dt) override;

 private:
  float rate;    // per second
  float target;  // 0..1
};
