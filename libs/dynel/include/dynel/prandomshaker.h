// PRandomShaker: a sine whose amplitude is drawn anew at random every
// period (camera shakes). The owner sets the period and the maximum
// amplitude. Draws from the graphics library's seeded sequence. A value
// class stepped by its owner.
#pragma once

class PRandomShaker {
 public:
  // Advances by ms milliseconds.
  void Update(int ms);
  float GetValue() const;

  float period = 1;  // s
  float amplitude = 0;
  float maxAmplitude = 0;
  float time = 0;  // s into the period
};
