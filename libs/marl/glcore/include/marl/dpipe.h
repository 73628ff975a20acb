// DPipe: a cache of the OpenGL state that the renderer changes all the time
// (switches, per-unit texturing and coordinate generation, the active unit,
// client arrays, matrix mode, cull face, depth and alpha functions, texture
// environment and material colours). Every change compares the new value
// with the cached one and calls OpenGL only when they differ, so a state
// call costs one compare when nothing changes.
//
// The cache holds only while every change of the state it mirrors goes
// through it; after code that calls OpenGL directly (text, the GUI), Sync
// re-reads the real state and SyncCheck compares and repairs.
//
// One per scene; main thread (the thread that owns the GL context).
#pragma once

#include <cstdint>

class DPipe {
 public:
  enum { MAX_TEXTURE_UNITS = 8 };
  // The vertex attribute that carries tangents.
  enum { TANGENT_ATTRIB = 14 };

  // Switch bits of Enable and Disable; the first ones are also the bits of
  // the enables word.
  enum : uint32_t {
    LIGHTING = 0x1,
    LIGHT0 = 0x2,
    DEPTH_TEST = 0x4,
    CULL_FACE = 0x8,
    POLYGON_OFFSET_FILL = 0x10,
    ALPHA_TEST = 0x20,
    DEPTH_WRITE = 0x40,
    BLEND = 0x80,
    FOG = 0x100,
    ALPHA_TO_COVERAGE = 0x2000,
    // Acting on the current texture unit.
    TEXGEN_S = 0x200,
    TEXGEN_T = 0x400,
    TEXGEN_R = 0x800,
    TEXGEN_Q = 0x1000,
    TEXTURE_2D = 0x10000,
    TEXTURE_CUBE_MAP = 0x20000,
  };
  // Bits of the client arrays word.
  enum : uint32_t {
    ARRAY_VERTEX = 0x1,
    ARRAY_COLOR = 0x4,
    ARRAY_NORMAL = 0x8,
    ARRAY_INDEX = 0x10,
    ARRAY_TANGENT = 0x20,
  };

  // The state word of one texture unit. Its operations call OpenGL for the
  // active unit: select the unit (DPipe::SetActiveTexture) first.
  class TexUnit {
   public:
    enum : uint32_t {
      GEN_S = 0x1,
      GEN_T = 0x2,
      GEN_R = 0x4,
      GEN_Q = 0x8,
      COORD_ARRAY = 0x10,
      TEX_2D = 0x20,
      TEX_CUBE_MAP = 0x40,
    };
    uint32_t state = 0;

    void Enable2D();
    void Disable2D();
    void EnableCubeMap();
    void DisableCubeMap();
    // Texture coordinate generation of coordinate 0 to 3 (S, T, R, Q).
    void Enable(int coord);
    void Disable(int coord);
    // The texture coordinate array (of the client-active unit).
    void EnableArray();
    void DisableArray();
    bool Has(uint32_t bit) const { return (state & bit) != 0; }

   private:
    void Switch(uint32_t bit, unsigned int cap, bool on);
  };

  DPipe();
  ~DPipe() {}

  void Enable(uint32_t bit);
  void Disable(uint32_t bit);
  bool IsEnabled(uint32_t bit) const { return (enables & bit) != 0; }

  void SetActiveTexture(int unit);
  int GetActiveTexture() const { return curTexUnit; }
  TexUnit& GetTexUnit(int unit) { return texUnit[unit & (MAX_TEXTURE_UNITS - 1)]; }
  TexUnit& GetCurrentTexUnit() { return texUnit[curTexUnit]; }
  int GetTexUnitCount() const { return texUnits; }

  void SetCullFace(unsigned int mode);
  unsigned int GetCullFace() const { return cullFace; }
  void SetMatrixMode(unsigned int mode);
  unsigned int GetMatrixMode() const { return matrixMode; }
  void SetDepthFunc(unsigned int func);
  unsigned int GetDepthFunc() const { return depthFunc; }
  void SetAlphaFunc(unsigned int func, float ref);
  unsigned int GetAlphaFunc() const { return alphaFunc; }
  float GetAlphaRef() const { return alphaRef; }
  // Texture environment mode (applied to the active unit).
  void SetTexEnvMode(unsigned int mode);
  unsigned int GetTexEnvMode() const { return texEnvMode; }

  // Material of front and back faces.
  void SetShininess(int shininess);
  int GetShininess() const { return shininess; }
  void SetAmbient(const float rgba[4]);
  void SetDiffuse(const float rgba[4]);
  void SetSpecular(const float rgba[4]);
  void SetEmission(const float rgba[4]);
  const float* GetAmbient() const { return ambient; }
  const float* GetDiffuse() const { return diffuse; }
  const float* GetSpecular() const { return specular; }
  const float* GetEmission() const { return emission; }

  // Client arrays by their bit (ARRAY_*); the tangent array is vertex
  // attribute array TANGENT_ATTRIB.
  void EnableArray(uint32_t bit);
  void DisableArray(uint32_t bit);
  uint32_t GetArrays() const { return arrays; }
  uint32_t GetEnables() const { return enables; }

  // glFrustum with these values.
  void Frustum(double left, double right, double bottom, double top, double zNear, double zFar);
  // Field of view in degrees; from and to (0..1) select a horizontal slice of
  // the symmetric view (0 and 1: the whole view).
  void Perspective(float fov, float aspect, float zNear, float zFar, float from = 0, float to = 1);

  // Re-reads the mirrored state from OpenGL.
  void Sync();
  // Compares the cache with OpenGL and reports each difference; on any
  // difference it syncs and answers false.
  bool SyncCheck(const char* label);
  void DbgPrint(const char* label) const;

 private:
  void SelectUnit(int unit);
  void SetMaterial(float cache[4], unsigned int pname, const float rgba[4]);

  TexUnit texUnit[MAX_TEXTURE_UNITS];
  uint32_t texEnvMode;
  uint32_t arrays;
  uint32_t enables;
  uint32_t matrixMode;
  uint32_t cullFace;
  int32_t curTexUnit;
  uint32_t depthFunc, alphaFunc;
  float alphaRef;
  int32_t shininess;
  float ambient[4], diffuse[4], specular[4], emission[4];
  int32_t texUnits;
};
