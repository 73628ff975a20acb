// DGlobal: the graphics library's one shared object: texture defaults and
// loading options, the texture and GPU-program search paths, the texture
// pool, the three shared-object managers (textures, models, GPU programs),
// the values the shader parser and shader objects read while they are built
// (skin number, sort-offset bias, shader group, global colour) and the link
// to the scene renderer. Every part of the library reaches it through
// marlGetDGlobal, which makes it on first use. The engine sets its values
// from the renderer settings and around every car and track load.
//
// Main thread only; no locks.
#pragma once

#include <cstdint>

class DRendererLink;
class DTexture;
class DTextureManager;
class DTexturePool;
class DWorld;
class QObjectManager;
class QPath;

class DGlobal {
 public:
  // flags
  enum { USE_TEXTURE_POOL = 0x1 };
  // options
  enum {
    OPT_LOAD_TEXTURES = 0x2,      // off: every image load gives a one-pixel stub
    OPT_COMPRESS_TEXTURES = 0x4,  // texture compression wanted
    OPT_GPU_SHADERS = 0x8,        // shader files attach GPU programs
    OPT_STRICT = 0x10,            // shaders without GPU programs are reported
  };

  int32_t flags;
  // Texture defaults (GL constants).
  uint32_t defaultMinFilter, defaultMagFilter;
  uint32_t defaultWrap[4];  // s, t, r, q
  uint32_t defaultEnvMode;
  // Largest texture made from an image (pixels); the engine sets them from
  // "textures.max_wid" and "textures.max_hgt".
  int32_t maxTextureWidth, maxTextureHeight;
  // Image sizes are divided by this before they are rounded to powers of two
  // ("textures.quality"); values below 1 count as 1.
  int32_t textureDivisor;
  // Applied as the maximum anisotropy of every texture made.
  float anisotropy;
  // 0: images hold sRGB colours (sRGB internal formats); 1: linear colours.
  int32_t linearColors;
  // Multiplies the switch distances of model levels of detail ("lod.factor").
  float lodFactor;
  // Added to the emission colour of every shader layer (r, g, b, a).
  float globalColor[4];
  int32_t options;
  // Sort-offset bias added to every shader, shader group copied into every
  // shader, skin number of shader names ("skin%d/%s%s").
  int32_t sortOffsetBias;
  int32_t shaderGroup;
  int32_t skinNumber;
  // The renderer's render world (not owned).
  DWorld* shaderWorld;

  DGlobal(const DGlobal&) = delete;
  DGlobal& operator=(const DGlobal&) = delete;

  // Image names are resolved through this path; the engine fills it before a
  // car or track load (skin folder first, then the car or track folder).
  QPath* GetTexturePath() const { return texturePath; }
  // GPU program files are resolved through this path.
  QPath* GetGPUShaderPath() const { return gpuShaderPath; }
  DTexturePool* GetTexturePool() const { return texturePool; }
  DTextureManager* GetTextureManager() const { return textureManager; }

  // The model manager and the GPU-program manager are built by later parts
  // of the library; they are installed here (the global takes ownership and
  // deletes a manager it held before). Both may be null.
  void SetGeodeManager(QObjectManager* manager);
  QObjectManager* GetGeodeManager() const { return geodeManager; }
  void SetGPUShaderManager(QObjectManager* manager);
  QObjectManager* GetGPUShaderManager() const { return gpuShaderManager; }

  // Not owned.
  void SetDefaultEnvMap(DTexture* t) { defaultEnvMap = t; }
  DTexture* GetDefaultEnvMap() const { return defaultEnvMap; }
  void SetLiveTrackEnvMap(DTexture* t) { liveTrackEnvMap = t; }
  DTexture* GetLiveTrackEnvMap() const { return liveTrackEnvMap; }

  // The scene renderer (not owned); null while none is registered.
  void SetRenderer(DRendererLink* r) { renderer = r; }
  DRendererLink* GetRenderer() const { return renderer; }

  // Deletes, in this order, the texture pool (emptied first), the texture
  // manager, the model manager, the GPU-program manager and the GPU-program
  // search path; each pointer is cleared before its object is deleted.
  void Release();

  // The six filter constants and their names ("GL_NEAREST" ...
  // "GL_LINEAR_MIPMAP_LINEAR", exact case). Unknown values report and give
  // "???" and GL_NEAREST.
  static const char* FilterN2S(uint32_t filter);
  static uint32_t FilterS2N(const char* name);

 private:
  friend DGlobal* marlGetDGlobal();
  friend void DGlobalCleanup();
  DGlobal();
  ~DGlobal();

  QPath* texturePath;
  DTexturePool* texturePool;
  DTextureManager* textureManager;
  QObjectManager* geodeManager;
  DTexture* defaultEnvMap;
  DTexture* liveTrackEnvMap;
  QObjectManager* gpuShaderManager;
  QPath* gpuShaderPath;
  DRendererLink* renderer;
};

// The global, made on first use. Its clean-up is registered with the
// application frame through the registrar below; without one (no
// application yet) a warning says it will leak.
DGlobal* marlGetDGlobal();
// The global when it exists, else null (never makes it).
DGlobal* marlPeekDGlobal();
// Releases and deletes the global (nothing when there is none); the next
// marlGetDGlobal makes a new one.
void DGlobalCleanup();

// How marlGetDGlobal registers DGlobalCleanup with the application frame:
// the frame answers true when it took the procedure (QApp::AddCleanupProc),
// false when there is no application yet. The default is
// QAppAddCleanupProc; tests put their own in its place (null: no frame).
typedef bool (*DCleanupRegistrar)(void (*proc)());
void marlSetCleanupRegistrar(DCleanupRegistrar registrar);
