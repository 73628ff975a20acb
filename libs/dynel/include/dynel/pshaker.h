// PShaker: a decaying sine shake (the engine's shake). The owner starts a
// shake by setting time to 0 (and frequency, amplitude and duration as
// wanted), steps it and reads the output. Idle while time >= duration: the
// output then keeps its last value. A value class stepped by its owner.
#pragma once

class PShaker {
 public:
  // Advances by ms milliseconds.
  void Update(int ms);

  float frequency = 10;  // Hz
  float amplitude = 1000;
  float duration = 0.5f;  // s
  float time = 0.5f;      // s since the shake started
  float output = 0;
};
