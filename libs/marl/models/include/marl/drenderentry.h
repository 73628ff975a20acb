// DRenderEntry: one model piece in the render world, paired with the shader
// it is drawn with.
#pragma once

#include <cstdint>

class DGeob;
class DMatrix4;
class DShader;

struct DRenderEntry {
  enum { OWNS_SHADER = 0x1 };
  enum { CULLED = 0x1 };

  int32_t flags = 0;
  DGeob* geob = nullptr;       // not owned
  DMatrix4* matrix = nullptr;  // none: world-space geometry
  int32_t cullFlags = 0;
  int16_t group = 0;
  int16_t detailLevel = 1;
  float distance = 0;     // to the camera at the last cull
  float lodDistance = 0;  // of the model's level-of-detail centre, scaled
  DShader* shader = nullptr;

  bool IsCulled() const { return (cullFlags & CULLED) != 0; }
};
