/*
 * Creates one shared object with the library's default settings, paths, texture pool and managers
 * on the first call of marlGetDGlobal, and hands the same object out after that. Creation also
 * registers DGlobalCleanup with the registrar, which is how the object gets freed. Clean-up runs
 * in two stages: Release ends the owned objects while the global can still be reached, then the
 * global pointer is cleared and the object deleted.
 */
#include <marl/dglobal.h>
#include <marl/dtexfont.h>
#include <marl/dtexturemanager.h>
#include <marl/dtexturepool.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qobjectmanager.h>
#include <tessel/qpath.h>

#include <GL/gl.h>

#include <cstring>

namespace {
DGlobal* g_global = nullptr;
// The application frame takes the clean-up (false while there is no QApp).
DCleanupRegistrar g_registrar = QAppAddCleanupProc;

struct FilterName {
  uint32_t filter;
  const char* name;
};
const FilterName kFilters[] = {
    {GL_NEAREST, "GL_NEAREST"},
    {GL_LINEAR, "GL_LINEAR"},
    {GL_NEAREST_MIPMAP_NEAREST, "GL_NEAREST_MIPMAP_NEAREST"},
    {GL_LINEAR_MIPMAP_NEAREST, "GL_LINEAR_MIPMAP_NEAREST"},
    {GL_NEAREST_MIPMAP_LINEAR, "GL_NEAREST_MIPMAP_LINEAR"},
    {GL_LINEAR_MIPMAP_LINEAR, "GL_LINEAR_MIPMAP_LINEAR"},
};
}  // namespace

DGlobal::DGlobal()
    : flags(USE_TEXTURE_POOL),
      defaultMinFilter(GL_LINEAR),
      defaultMagFilter(GL_LINEAR),
      defaultWrap{GL_CLAMP, GL_CLAMP, GL_CLAMP, GL_CLAMP},
      defaultEnvMode(GL_REPLACE),
      maxTextureWidth(4096),
      maxTextureHeight(4096),
      textureDivisor(1),
      anisotropy(1.0f),
      linearColors(1),
      lodFactor(1.0f),
      globalColor{0, 0, 0, 0},
      options(OPT_LOAD_TEXTURES | OPT_GPU_SHADERS),
      sortOffsetBias(0),
      shaderGroup(0),
      skinNumber(0),
      shaderWorld(nullptr),
      texturePath(new QPath),
      texturePool(new DTexturePool),
      textureManager(new DTextureManager),
      geodeManager(nullptr),
      defaultEnvMap(nullptr),
      liveTrackEnvMap(nullptr),
      gpuShaderManager(nullptr),
      gpuShaderPath(new QPath),
      renderer(nullptr) {}

DGlobal::~DGlobal() {
  Release();
  delete texturePath;
}

// Takes ownership of m. The same pointer again is ignored, since going on would delete the manager
// being kept. The new pointer is in place before the old manager is deleted.
void DGlobal::SetGeodeManager(QObjectManager* m) {
  if (m == geodeManager) return;
  QObjectManager* old = geodeManager;
  geodeManager = m;
  delete old;
}

void DGlobal::SetGPUShaderManager(QObjectManager* m) {
  if (m == gpuShaderManager) return;
  QObjectManager* old = gpuShaderManager;
  gpuShaderManager = m;
  delete old;
}

// May run twice: DGlobalCleanup calls it and the destructor calls it again, and the second pass
// finds null pointers. texturePath is not ended here but in the destructor.
void DGlobal::Release() {
  // Each pointer is cleared before its object goes, so what the objects do
  // while they end (textures leaving the pool, managers ending what they
  // hold) never reaches a half-deleted neighbour.
  if (DTexturePool* p = texturePool) {
    texturePool = nullptr;
    p->Clear();
    delete p;
  }
  if (DTextureManager* m = textureManager) {
    textureManager = nullptr;
    delete m;
  }
  if (QObjectManager* m = geodeManager) {
    geodeManager = nullptr;
    delete m;
  }
  if (QObjectManager* m = gpuShaderManager) {
    gpuShaderManager = nullptr;
    delete m;
  }
  if (QPath* p = gpuShaderPath) {
    gpuShaderPath = nullptr;
    delete p;
  }
}

const char* DGlobal::FilterN2S(uint32_t filter) {
  for (const FilterName& f : kFilters)
    if (f.filter == filter) return f.name;
  qwarn("DGlobal::FilterN2S(%d) unknown", int(filter));
  return "???";
}

// The match is exact and case-sensitive. Null or an unknown name gives a warning and GL_NEAREST,
// so the caller gets a usable filter either way.
uint32_t DGlobal::FilterS2N(const char* name) {
  if (name)
    for (const FilterName& f : kFilters)
      if (std::strcmp(f.name, name) == 0) return f.filter;
  qwarn("DGlobal::FilterS2N(%s) unknown", name ? name : "(null)");
  return GL_NEAREST;
}

DGlobal* marlGetDGlobal() {
  if (g_global) return g_global;
  g_global = new DGlobal;
  // From now on a QFont of height 0 is a texture font.
  marlRegisterTexFonts();
  // Runs only on the call that creates the object. If registration fails the object is still
  // returned, and later calls do not try again.
  if (!g_registrar || !g_registrar(DGlobalCleanup))
    qwarn("marlGetDGlobal(); no 'app' yet, so cleanup of dglobal won't be called -> memory leak");
  return g_global;
}

DGlobal* marlPeekDGlobal() {
  return g_global;
}

void DGlobalCleanup() {
  DGlobal* g = g_global;
  if (!g) return;
  g->Release();
  // Textures deleted while the global goes still look for the pool.
  g_global = nullptr;
  delete g;
}

// Has to be called before the first marlGetDGlobal to affect that object, because the registrar is
// read only at creation.
void marlSetCleanupRegistrar(DCleanupRegistrar registrar) {
  g_registrar = registrar;
}
