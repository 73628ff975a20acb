/*
 * Produces a sine whose amplitude is drawn anew from marlRandom whenever the period has passed.
 */
#include <dynel/prandomshaker.h>

#include <marl/marlrandom.h>

#include <cmath>

void PRandomShaker::Update(int ms) {
  if (amplitude <= 0 && maxAmplitude <= 0) return;
  time += float(ms) * 0.001f;
  if (time > period) {
    // The mask keeps 0 to 16383, so the factor spans 0 to 1 inclusive.
    amplitude = maxAmplitude * float(marlRandom() & 16383) / 16383.0f;
    time = 0;
  }
}

float PRandomShaker::GetValue() const {
  if (period < 0.0001f) return 0;
  return float(std::sin(2 * M_PI * double(time) / double(period))) * amplitude;
}
