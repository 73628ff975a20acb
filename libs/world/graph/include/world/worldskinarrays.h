// WorldSkinArrays: the per-vertex skinning arrays of a skinned model's piece
// that a render block names: four bone weights and four bone indices per
// vertex (floats). The arrays belong to the model.
#pragma once

#include <cstdint>

struct WorldSkinArrays {
  int32_t vertices = 0;
  int32_t spare = 0;
  const float* weights = nullptr;  // 4 per vertex
  const float* indices = nullptr;  // 4 per vertex
};
