// DShader: the drawing recipe of one material: up to six texture layers
// (DShaderLayer), shader-wide flags, a sort key, optional GPU programs
// (references of the GPU program manager) and a few values for those
// programs. Shaders are filled from shader files (DShaderLoader) or made
// from a material whose model has no shader (CreateFromMaterial). The render
// world owns the shaders of loaded shader files; the renderer sorts its
// render blocks with Compare and applies the layers pass by pass.
//
// A shader holds one reference of each layer's texture and of each GPU
// program; Reset and destruction give them back. Re-reading a shader file
// resets and refills the same object, so materials pointing at it stay
// valid.
//
// Main thread only.
#pragma once

#include <marl/dshaderlayer.h>
#include <tessel/qstring.h>

#include <cstdint>

class DMaterial;

class DShader {
 public:
  enum { MAX_LAYERS = 6 };
  // flags
  enum : uint32_t {
    CULL_BACK = 0x1,
    CULL_FRONT = 0x2,  // neither: no culling
    FOG = 0x8,
    SKY = 0x10,
    MOTION_BLUR = 0x100,
    TANGENTS = 0x200,
    NEEDS_ADJACENCY = 0x400,  // a GPU program asks for triangle adjacency
    CAST_SHADOW = 0x800,
    FROM_FILE = 0x80000000u,
    RESET_FLAGS = 0x109,
  };
  // second flags word
  enum : uint32_t { FLAGS2_FROM_MATERIAL = 0x40, RESET_FLAGS2 = 0x110 };
  // Bytes of the renderer's parameter block.
  enum { PARAM_BLOCK_SIZE = 68 };
  // Sort offset of a reset shader.
  enum { DEFAULT_SORT_OFFSET = 300 };

  DShaderLayer layer[MAX_LAYERS];
  int32_t layers;
  uint32_t flags;
  uint32_t flags2;
  int32_t sortKey;     // sort offset plus the global sort-offset bias
  int32_t sortOffset;  // from the shader file
  int32_t shaderGroup;
  int32_t materialNumber;
  float bounceAmount, bounceAlpha;
  float fresnelBias, fresnelPower, fresnelScale;
  // 1-based references of the GPU program manager; 0 for none.
  int32_t vertexShader, fragmentShader, geometryShader;
  float scale;

  DShader();
  ~DShader();
  DShader(const DShader&) = delete;
  DShader& operator=(const DShader&) = delete;

  // Gives back the GPU programs, the parameter block and the textures of the
  // counted layers and sets every field to its reset value (the name stays).
  void Reset();
  // The new sort key: n plus the global sort-offset bias.
  int SetSortOffset(int n);
  // The name, or "<unicodestr-nyi>" for a wide name.
  const char* GetName() const { return name.cstr(); }
  void SetName(const char* n) { name = n; }
  int GetLayerCount() const { return layers; }
  DShaderLayer* GetLayer(int n) { return (n >= 0 && n < MAX_LAYERS) ? &layer[n] : nullptr; }

  // 1 when this shader is drawn before the other, -1 after, 0 when they tie.
  int Compare(const DShader* other) const;
  // One layer from the material's first texture (two with an environment
  // reflection); no layers, with a report, when the material has no texture.
  void CreateFromMaterial(const DMaterial* material);

  // The renderer's 68-byte block (zero-filled when made; owned).
  uint8_t* AllocParams();
  uint8_t* GetParams() const { return params; }

  bool HasGPUPrograms() const { return vertexShader != 0 || fragmentShader != 0; }

 private:
  void ReleasePrograms();

  qstring name;
  uint8_t* params;
};
