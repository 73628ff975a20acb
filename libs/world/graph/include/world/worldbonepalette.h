// WorldBonePalette: the bone matrices of a skinned model's piece that a
// render block names: each bone is three rows of four floats (a 3 x 4
// transform). The matrices belong to the model.
#pragma once

#include <cstdint>

struct WorldBonePalette {
  const float* matrices = nullptr;  // count x 12 floats
  int32_t spare = 0;
  uint16_t count = 0;
};
