// DShaderLayer: one texture layer of a shader (DShader): blending, depth and
// alpha test, texture environment, texture coordinate generation and scales,
// colours, filters, wrap modes, level-of-detail limits and its texture.
// A plain record; the layer holds one reference of its texture.
//
// Main thread only.
#pragma once

#include <cstdint>

class DTexture;

class DShaderLayer {
 public:
  enum : uint32_t {
    MIPMAP = 0x1,
    COMPRESS = 0x4,
    ALPHA_TEST = 0x8,
    DEPTH_WRITE = 0x10,
    RESERVED_40 = 0x40,  // set by a reset, read by nothing in the library
    NO_DEPTH_TEST = 0x80,
    ALPHA_TO_COVERAGE = 0x100,
    BLEND = 0x10000,
    RESERVED_20000 = 0x20000,  // set by a reset, read by nothing in the library
    // Never set by the library: tells the renderer that the layer must not
    // share a multitexture pass.
    NO_MULTITEXTURE = 0x40000,
    RESET_FLAGS = 0x20051,
  };

  uint32_t flags;
  uint32_t blendSrc, blendDst;  // GL blend factors
  uint32_t depthFunc;
  uint32_t alphaFunc;
  float alphaRef;  // 0..1
  uint32_t texEnv;
  // Texture-combine settings; kept, not applied by the renderer.
  uint32_t combineFunc;
  uint32_t combineSource[3];
  uint32_t combineOperand[3];
  float combineScale;
  uint32_t texGen[4];  // s, t, r, q: 0 none, else a GL generation mode
  int32_t shininess;
  float ambient[4], diffuse[4], specular[4], emission[4];  // r, g, b, a
  float reflect;
  float texScale[4];  // s, t, r, q
  uint32_t magFilter, minFilter;
  uint32_t wrap[4];  // s, t, r, q
  float minLOD, maxLOD, lodBias;
  DTexture* texture;  // one reference held for this layer, or null

  DShaderLayer();
  ~DShaderLayer();
  DShaderLayer(const DShaderLayer&) = delete;
  DShaderLayer& operator=(const DShaderLayer&) = delete;

  // Back to the reset values; the texture's reference is given back (the
  // texture is deleted when that was the last). The emission colour becomes
  // the graphics global's global colour.
  void Reset();
  // Gives back the texture's reference and forgets it.
  void ReleaseTexture();
  // Takes another reference of t (null clears) after giving back the old.
  void SetTexture(DTexture* t);

  // Opaque: the blend source factor is GL_ONE.
  bool IsOpaque() const;
  bool WritesDepth() const { return (flags & DEPTH_WRITE) != 0; }
};
