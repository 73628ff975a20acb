/*
 * Keeps the full render state of a surface: its layers, references to GPU programs, and a key for
 * sorting. Reset brings a shader to its defaults, after which CreateFromMaterial can fill it from
 * a material. Compare then orders shaders by sort key first and by shared state after that.
 * Program references come from the GPU shader manager and go back to it through ReleasePrograms.
 */
#include <marl/dglobal.h>
#include <marl/dgpushadermanager.h>
#include <marl/dmaterial.h>
#include <marl/dshader.h>
#include <marl/dtexture.h>
#include <tessel/qdebug.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

// The program references and params must be zero before Reset runs, because Reset releases and
// frees whatever they hold.
DShader::DShader()
    : layers(0), vertexShader(0), fragmentShader(0), geometryShader(0), name("<shader>"), params(nullptr) {
  Reset();
}

DShader::~DShader() {
  ReleasePrograms();
  std::free(params);
  params = nullptr;
  // The layers give back their textures as they go.
}

// Works without a manager too: the references are then just zeroed. Zeroing makes a second call
// harmless, which matters as both Reset and the destructor call this.
void DShader::ReleasePrograms() {
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  int32_t* refs[3] = {&vertexShader, &fragmentShader, &geometryShader};
  for (int32_t* r : refs) {
    if (*r && m) {
      int ref = *r;
      m->Release(ref);
    }
    *r = 0;
  }
}

void DShader::Reset() {
  ReleasePrograms();
  std::free(params);
  params = nullptr;
  // Must run before the count drops to 0, since the count tells which layers to clear.
  for (int i = 0; i < layers && i < MAX_LAYERS; i++) layer[i].Reset();
  layers = 0;
  DGlobal* g = marlGetDGlobal();
  flags = RESET_FLAGS;
  flags2 = RESET_FLAGS2;
  sortOffset = 0;
  shaderGroup = g->shaderGroup;
  materialNumber = 0;
  bounceAmount = 1.0f;
  bounceAlpha = 1.0f;
  fresnelBias = 0.15f;
  fresnelPower = 2.0f;
  fresnelScale = 0.85f;
  scale = 1.0f;
  SetSortOffset(DEFAULT_SORT_OFFSET);
}

// Changes only sortKey, the value Compare looks at; the sortOffset field is not touched.
int DShader::SetSortOffset(int n) {
  sortKey = n + marlGetDGlobal()->sortOffsetBias;
  return sortKey;
}

// The zero-filled block is made on first request and reused until Reset or the destructor frees
// it. Null if memory runs out.
uint8_t* DShader::AllocParams() {
  if (!params) params = static_cast<uint8_t*>(std::calloc(1, PARAM_BLOCK_SIZE));
  return params;
}

// Returns 1 when this shader has the smaller key, -1 when the larger, 0 on a tie or a null
// argument. Later tests only break ties: opaque beats blended, then equal programs and equal
// textures end up side by side, which saves state changes.
int DShader::Compare(const DShader* o) const {
  if (!o) return 0;
  if (sortKey != o->sortKey) return sortKey < o->sortKey ? 1 : -1;
  if (shaderGroup != o->shaderGroup) return shaderGroup < o->shaderGroup ? 1 : -1;
  const DShaderLayer& a = layer[0];
  const DShaderLayer& b = o->layer[0];
  bool opaqueA = a.IsOpaque(), opaqueB = b.IsOpaque();
  if (opaqueA != opaqueB) return opaqueA ? 1 : -1;
  bool noDepthA = (a.flags & DShaderLayer::NO_DEPTH_TEST) != 0;
  bool noDepthB = (b.flags & DShaderLayer::NO_DEPTH_TEST) != 0;
  if (noDepthA != noDepthB) return noDepthA ? 1 : -1;
  if (opaqueA && opaqueB && a.WritesDepth() != b.WritesDepth()) return a.WritesDepth() ? 1 : -1;
  if (vertexShader != o->vertexShader) return vertexShader < o->vertexShader ? 1 : -1;
  if (fragmentShader != o->fragmentShader) return fragmentShader < o->fragmentShader ? 1 : -1;
  if (opaqueA && opaqueB && a.texture && b.texture && a.texture->GetTextureID() != b.texture->GetTextureID())
    return a.texture->GetTextureID() < b.texture->GetTextureID() ? 1 : -1;
  return 0;
}

// Builds one layer from the material's first texture, plus a blended reflection layer if asked for
// and available. Without a texture the shader ends up with no layers.
void DShader::CreateFromMaterial(const DMaterial* m) {
  if (!m || !m->GetTexture(0)) {
    qwarn("DShader:CreateFromMaterial(); need a texture");
    layers = 0;
    return;
  }
  DGlobal* g = marlGetDGlobal();
  DTexture* tex = m->GetTexture(0);
  name = tex->GetName();
  SetSortOffset(300);
  flags2 |= FLAGS2_FROM_MATERIAL;
  layers = 1;
  bool transparent = (m->flags & DMaterial::TRANSPARENT) != 0;

  DShaderLayer& l0 = layer[0];
  l0.flags |= 0x20010;
  if (transparent) {
    l0.blendSrc = GL_SRC_ALPHA;
    l0.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    // Blended pixels leave the depth buffer alone, so surfaces behind them can still be drawn.
    l0.flags &= ~DShaderLayer::DEPTH_WRITE;
    l0.flags |= DShaderLayer::BLEND;
  } else {
    l0.blendSrc = GL_ONE;
    l0.blendDst = GL_ZERO;
  }
  l0.texEnv = GL_MODULATE;
  l0.SetTexture(tex);
  std::memcpy(l0.ambient, m->ambient, sizeof l0.ambient);
  std::memcpy(l0.diffuse, m->diffuse, sizeof l0.diffuse);
  std::memcpy(l0.specular, m->specular, sizeof l0.specular);
  std::memcpy(l0.emission, g->globalColor, sizeof l0.emission);
  l0.shininess = int32_t(m->shininess);

  if ((m->createFlags & DMaterial::CREATE_ENV_REFLECTION) && g->GetDefaultEnvMap()) {
    DShaderLayer& l1 = layer[1];
    l1.flags = (DShaderLayer::RESET_FLAGS & ~DShaderLayer::DEPTH_WRITE) | 0x30000;
    l1.blendSrc = GL_SRC_ALPHA;
    l1.blendDst = GL_ONE_MINUS_SRC_ALPHA;
    l1.texEnv = GL_MODULATE;
    l1.texGen[0] = GL_SPHERE_MAP;
    l1.texGen[1] = GL_SPHERE_MAP;
    l1.SetTexture(g->GetDefaultEnvMap());
    std::memcpy(l1.ambient, m->ambient, sizeof l1.ambient);
    std::memcpy(l1.diffuse, m->diffuse, sizeof l1.diffuse);
    std::memcpy(l1.specular, m->specular, sizeof l1.specular);
    for (int i = 0; i < 4; i++) l1.emission[i] = g->globalColor[i] + m->emission[i];
    l1.shininess = int32_t(m->shininess);
    layers = 2;
  }
  // Same bases as DShaderLoader::Parse: 300 for opaque, 600 for blended surfaces.
  SetSortOffset(transparent ? 600 : 300);
  // Where shader files attach GPU programs, a shader made from a material
  // (a model piece without a block in the file) takes the standard programs
  // a block without files of its own gets, so that the sun lights it as it
  // lights every other piece (the fixed-function path leaves it black).
  if (g->options & DGlobal::OPT_GPU_SHADERS) {
    DGPUShaderManager* programs = marlGetGPUShaderManager();
    vertexShader = programs->LoadVertexShader("dyn_standard_v.cg");
    fragmentShader =
        programs->LoadFragmentShader(transparent ? "standard_transparent_f.cg" : "standard_f.cg");
  }
}
