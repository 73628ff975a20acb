// DAnimLayerPlayReversed: plays the state's sequence backward at a speed, a
// number of times (0 or less: for ever); the last run ends on the first
// frame.
#pragma once

#include <marl/danimlayer.h>

#include <cstdint>

class DAnimLayerPlayReversed : public DAnimLayer {
 public:
  DAnimLayerPlayReversed(int repeats, float speed, DAnimLayer* next);
  void Update(float dt) override;
  int GetRepeatsLeft() const { return repeatsLeft; }

 private:
  int32_t repeatsLeft;
  float speed;
};
