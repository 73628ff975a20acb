// DAnimLayerTimeConstraint: holds the state's time at a value its owner sets
// before each update (the driver's steering position mapped onto the
// sequence), limited to the sequence. It never finishes.
#pragma once

#include <marl/danimlayer.h>

class DAnimLayerTimeConstraint : public DAnimLayer {
 public:
  DAnimLayerTimeConstraint(float time, DAnimLayer* next);
  void Update(float dt) override;
  void SetTimeValue(float t) { timeValue = t; }
  float GetTimeValue() const { return timeValue; }

 private:
  float timeValue;  // seconds
};
