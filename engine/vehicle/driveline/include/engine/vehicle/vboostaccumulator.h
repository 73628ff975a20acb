// VBoostAccumulator: the engine's boost accumulator. When enabled it winds
// up from its input (value += (input - 5000) / rate divisor × dt, held in
// 0 .. maximum) and gives value × 0.3 as extra torque. The engine creates
// it switched off and nothing in the system switches it on or feeds it, so
// its output stays 0; the engine still steps it as a car expects.
// A value class stepped by its engine.
#pragma once

#include <cstdint>

class VBoostAccumulator {
 public:
  enum : uint32_t { ENABLED = 1 };

  // Input, value and output to 0.
  void Reset();
  // One step of dt seconds (only when enabled).
  void Step(float dt);

  uint32_t flags = ENABLED;
  float rateDivisor = 0.2f;
  float factor = 1;
  float maximum = 150000;
  float input = 0;
  float value = 0;
  float output = 0;
};
