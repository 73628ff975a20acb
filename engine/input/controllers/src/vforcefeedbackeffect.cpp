/*
 * Advances a periodic wave by the elapsed time and scales it by the amplitude; a cycle is 1000
 * phase steps, so a frequency of 1 gains one step per millisecond.
 */
#include <engine/input/vforcefeedback.h>
#include <engine/input/vforcefeedbackeffect.h>

VForceFeedbackEffect::VForceFeedbackEffect(int wave_) : wave(wave_) {}

void VForceFeedbackEffect::Update(int t) {
  if (wave == CONSTANT) {
    waveValue = 1;
    output = amplitude;
    return;
  }
  // In 64 bits: a clock that jumps far must not overflow the advance.
  int64_t advance = static_cast<int64_t>((static_cast<double>(t) - lastTime) * frequency);
  int64_t p = (phase + advance % 1000) % 1000;
  // A clock that runs back gives a negative step: phase 10 and advance -30 make -20, wrapped to
  // 980.
  if (p < 0) p += 1000;
  phase = static_cast<int32_t>(p);
  lastTime = t;
  if (wave == SQUARE) {
    waveValue = phase < 500 ? -1.0f : 1.0f;
  } else {
    const float* table = owner ? owner->GetWaveTable(wave) : nullptr;
    waveValue = table ? table[phase] : 0.0f;
  }
  output = waveValue * amplitude;
}
