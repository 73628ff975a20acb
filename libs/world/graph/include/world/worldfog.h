// WorldFog: the scene's fog settings. A track's settings overwrite the mode,
// colour, density, start and end; the renderer hands colour and density to
// GPU programs.
#pragma once

#include <cstdint>

struct WorldFog {
  uint32_t mode = 0x800;  // GL_EXP; 0x801 GL_EXP2, 0x2601 GL_LINEAR
  float color[4] = {0, 0, 0, 1};
  float density = 0.001f;
  float start = 10;
  float end = 100;
  uint32_t hint = 0x1102;  // GL_NICEST
};
