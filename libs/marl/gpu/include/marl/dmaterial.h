// DMaterial: how the geobs that use it look: the four fixed-function colours
// with shininess, transparency, up to ten textures, sub-materials (a multi
// material of a modelling tool, chosen per burst), extra paint layers, and
// the shader (DShader) the renderer draws it with.
//
// Two painting paths use a material: the renderer draws it through its bound
// shader; the library's own painting sets fixed-function state with
// PrepareToPaint and FinishPaint around each pass. The material also writes
// its entry of a generated shader file (WriteShaderTemplate).
//
// Texture references: every texture slot holds one reference; a copy of a
// material takes its own reference of each texture, so the original and the
// copy each give theirs back when they go.
//
// Main thread only; painting needs the GL context current.
#pragma once

#include <tessel/qcolor.h>
#include <tessel/qstring.h>

#include <cstdint>
#include <cstdio>

class DMaterialLayer;
class DShader;
class DTexture;

class DMaterial {
 public:
  enum { MAX_TEXTURES = 10, MAX_LAYERS = 10, MAX_SUBMATERIALS = 610 };
  // flags
  enum : uint32_t {
    KEEP_TEXTURE_ENABLE = 0x1,  // leave the GL_TEXTURE_2D enable as it is
    NO_COLORS = 0x2,            // do not set the material colours
    NO_BLEND_STATE = 0x4,       // PrepareToPaint stops after the colours
    FLAT_COLOR = 0x8,           // flat colour only: no texture, no vertex colours
    TRANSPARENT = 0x10,
    USED = 0x20,  // a mark of the optimiser
  };
  // creation flags
  enum : uint32_t { CREATE_ENV_REFLECTION = 0x1 };
  // UV parameters
  enum { UV_U_OFFSET, UV_V_OFFSET, UV_U_TILING, UV_V_TILING, UV_ANGLE, UV_BLUR, UV_BLUR_OFFSET, UV_COUNT };
  // Transparency types.
  enum { TRANSPARENCY_OPAQUE = 0, TRANSPARENCY_ALPHA = 1 };

  qstring name;
  qstring className;
  uint32_t flags;
  uint32_t createFlags;
  QColor flatColor;
  float ambient[4], diffuse[4], specular[4], emission[4];  // r, g, b, a
  float shininess;
  float transparency;
  int32_t transparencyType;
  float uv[UV_COUNT];
  // The bound shader (not owned; it belongs to the render world).
  DShader* shader;

  DMaterial();
  // A new material with the same name, class name, flags, colours,
  // shininess, transparency, textures (each with its own reference; marked as
  // not made here), copies of the sub-materials and the same shader. UV
  // parameters and creation flags are copied too; layers are not.
  DMaterial(const DMaterial& other);
  DMaterial& operator=(const DMaterial&) = delete;
  // Deletes the sub-materials and the layers and gives back every texture.
  ~DMaterial();

  void SetAmbient(float r, float g, float b, float a);
  void SetDiffuse(float r, float g, float b, float a);
  void SetSpecular(float r, float g, float b, float a);
  void SetEmission(float r, float g, float b, float a);
  void SetShininess(float s) { shininess = s; }
  void SetTransparent() { flags |= TRANSPARENT; }
  void ClearTransparent() { flags &= ~TRANSPARENT; }
  bool IsTransparent() const { return (flags & TRANSPARENT) != 0; }
  bool IsUsed() const { return (flags & USED) != 0; }
  const char* GetName() const { return name.cstr(); }

  // Textures. GetTexture gives null outside 0 to count - 1. SetTexture
  // stores a pointer in a slot (0 to 9) and takes no reference: the caller
  // hands its reference over; SetTextureCount sets how many slots count.
  DTexture* GetTexture(int index) const;
  void SetTexture(int slot, DTexture* texture);
  int GetTextureCount() const { return textures; }
  void SetTextureCount(int n);
  // 1 when this material made the texture, 0 when it came from the pool.
  int GetTextureMadeHere(int index) const;

  // Loads an image (or takes it from the texture pool) into the next slot;
  // false with 10 textures. modelName names the model in reports (null:
  // "<no_geode>"). Missing images give stub textures and a report, never a
  // failure.
  bool AddTexture(const char* path, const char* modelName = nullptr);
  // A 2x2 red and transparent checker named "q_generated"; false with 10
  // textures.
  bool AddGeneratedTexture();

  // Extra layers (owned); false (reported) with 10.
  bool AddLayer(DMaterialLayer* layer);
  int GetLayerCount() const { return layers; }
  DMaterialLayer* GetLayer(int n) const { return (n >= 1 && n < layers) ? layer[n] : nullptr; }

  // Sub-materials (owned); false (reported) with 610.
  bool AddSubMaterial(DMaterial* m);
  int GetSubMaterialCount() const { return subMaterials; }
  DMaterial* GetSubMaterial(int n) const { return (n >= 0 && n < subMaterials) ? subMaterial[n] : nullptr; }
  // Takes sub-material n out of the list (the later ones move down) and
  // hands it to the caller; null outside 0 to count - 1.
  DMaterial* RemoveSubMaterial(int n);

  // Fixed-function state for pass r and its reset afterwards; the caller
  // restores depth writes. PrepareToPaint gives false when the pass is not
  // to be drawn.
  bool PrepareToPaint(int r);
  void FinishPaint(int r);

  // The material's entry of a shader file; false (only a comment written)
  // for a material with neither texture nor shader.
  bool WriteShaderTemplate(FILE* f) const;

 private:
  bool EnvironmentPass() const;
  void StoreTexture(DTexture* t, bool madeHere);

  DTexture* texture[MAX_TEXTURES];
  uint8_t textureMadeHere[MAX_TEXTURES];
  int32_t textures;
  DMaterialLayer* layer[MAX_LAYERS];  // slot 0 unused: the material itself
  int32_t layers;
  DMaterial** subMaterial;  // MAX_SUBMATERIALS slots, made on the first add
  int32_t subMaterials;
};

// A material name cleaned for use as a shader name: letters and digits kept,
// blanks and underscores become '_', a '.' ends it, everything else is
// dropped, lower case. The result lives in one shared buffer that the next
// call overwrites.
const char* DMaterialCleanName(const char* name);
