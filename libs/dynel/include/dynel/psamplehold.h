// PSampleHold: holds a value for a period, then takes the next one (HUD
// readouts). A value class stepped by its owner.
#pragma once

class PSampleHold {
 public:
  // dt in seconds.
  void Update(float v, float dt);

  float held = 0;
  float timeLeft = 0;  // s
  float period = 0;    // s
};
