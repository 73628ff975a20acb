/*
 * While enabled, integrates the input's excess over 5000 into a clamped value; the output is 0.3
 * of it.
 */
#include <engine/vehicle/vboostaccumulator.h>

void VBoostAccumulator::Reset() {
  input = 0;
  value = 0;
  output = 0;
}

void VBoostAccumulator::Step(float dt) {
  if (!(flags & ENABLED)) return;
  value += (input - 5000) / rateDivisor * dt;
  if (value < 0) value = 0;
  if (value > maximum) value = maximum;
  output = value * 0.3f;
}
