// DAnimLayerPlay: plays the state's sequence forward at a speed, a number of
// times (0 or less: for ever); the last run ends on the last frame.
#pragma once

#include <marl/danimlayer.h>

#include <cstdint>

class DAnimLayerPlay : public DAnimLayer {
 public:
  DAnimLayerPlay(int repeats, float speed, DAnimLayer* next);
  void Update(float dt) override;
  int GetRepeatsLeft() const { return repeatsLeft; }

 private:
  int32_t repeatsLeft;
  float speed;
};
