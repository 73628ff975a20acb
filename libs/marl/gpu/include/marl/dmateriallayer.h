// DMaterialLayer: an extra paint pass of a material (DMaterial): a texture,
// its coordinate generation and a blend factor. Layer 0 of a material is the
// material itself and has no object. The layer does not hold a reference of
// its texture: whoever sets it keeps the texture alive.
//
// Main thread with the GL context current for Prepare.
#pragma once

#include <cstdint>

class DTexture;

class DMaterialLayer {
 public:
  enum { TEXGEN_NONE = 0, TEXGEN_SPHERE_MAP = 1 };

  DTexture* texture;
  int32_t texGenMode;
  float blendFactor;

  DMaterialLayer() : texture(nullptr), texGenMode(TEXGEN_NONE), blendFactor(1.0f) {}

  // Fixed-function state for the pass: the texture, sphere-map generation
  // and, where the context has a constant blend colour, blending by the
  // blend factor. Always true.
  bool Prepare();
};
