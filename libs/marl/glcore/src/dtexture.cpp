/*
 * Wraps one GL texture name together with its size, filters, wrap modes, LOD limits and internal
 * format. Settings made before CreateTexture() are only stored, and ApplyParameters() sends them;
 * afterwards the filter, wrap, LOD and level setters also call GL at once. Lifetime goes by
 * reference count: CreateTexture() attaches the first holder, and a Detach() that returns true
 * leaves the deletion to its caller. Detach() and the destructor both take the texture out of the
 * pool, which holds plain pointers.
 */
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturepool.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>

#include <atomic>

namespace {
// Textures and GL texture names alive (textures are the main thread's, the
// counts are read from wherever a page is gathered).
std::atomic<int> g_liveTextures{0};
std::atomic<int> g_liveNames{0};

bool LinearColors() {
  return marlGetDGlobal()->linearColors != 0;
}

// Also false when no context is current, so a texture constructed before GL is up goes without the
// COMPRESS flag.
bool ContextHas(uint32_t feature) {
  QGLContext* c = QGLContext::GetCurrent();
  return c && c->HasFeature(feature);
}
}  // namespace

DTexture::DTexture()
    : refCount(0),
      context(nullptr),
      texId(0),
      flags(MIPMAP),
      width(0),
      height(0),
      target(GL_TEXTURE_2D),
      internalFormat(GL_RGBA),
      minFilter(GL_LINEAR_MIPMAP_LINEAR),
      magFilter(GL_LINEAR),
      wrapS(GL_REPEAT),
      wrapT(GL_REPEAT),
      wrapR(GL_REPEAT),
      wrapQ(GL_REPEAT),
      minLOD(0),
      maxLOD(1000),
      lodBias(0),
      baseLevel(0),
      maxLevel(0) {
  g_liveTextures++;
  if ((marlGetDGlobal()->options & DGlobal::OPT_COMPRESS_TEXTURES) &&
      ContextHas(QOpenGL::TEXTURE_COMPRESSION))
    flags |= COMPRESS;
  internalFormat = ChooseInternalFormat(GL_RGBA, (flags & COMPRESS) != 0, LinearColors());
}

// A count of 0 or 1 passes without complaint. Above 1 another holder still has the pointer; the
// messages report that and the destruction goes on regardless.
DTexture::~DTexture() {
  if (refCount > 1) {
    qerr("DTexture dtor (%s); reference count was still %d! Use MARL_DETACH_TEXTURE (Detach()), not delete!",
         GetName(), int(refCount));
    qinfo("DTexture dtor: Expecting crash, dangling texture pointer.");
  }
  // A texture deleted without its last Detach would stay in the pool.
  if (DGlobal* g = marlPeekDGlobal())
    if (DTexturePool* p = g->GetTexturePool()) p->Remove(this);
  if (texId) {
    GLuint id = texId;
    DGL::Get().DeleteTextures(1, &id);
    SetGLName(0);
  }
  g_liveTextures--;
}

int DTexture::GetLiveCount() {
  return g_liveTextures.load();
}

int DTexture::GetLiveNameCount() {
  return g_liveNames.load();
}

// Counts only the steps between no name and a name: 0 to 5 adds one, 5 to 7 leaves the count
// alone, 7 to 0 takes one off. A name written straight to texId would put g_liveNames out of step.
void DTexture::SetGLName(uint32_t id) {
  if (!texId && id) g_liveNames++;
  if (texId && !id) g_liveNames--;
  texId = id;
}

// True means the caller must now delete the texture, as DTextureManager::DestroyObject() does.
// With two holders the first call goes from 2 to 1 and returns false, the second from 1 to 0 and
// returns true.
bool DTexture::Detach() {
  refCount--;
  if (refCount > 0) return false;
  if (refCount < 0) {
    // A holder let go once too often. The texture is not deleted again:
    // whoever holds it last will have deleted it or will still do so.
    qerr("DTexture:Detach(); refCount<0 (refCount=%d); too many Detach() calls", int(refCount));
    refCount = 0;
    return false;
  }
  if (DGlobal* g = marlPeekDGlobal())
    if (DTexturePool* p = g->GetTexturePool()) p->Remove(this);
  return true;
}

void DTexture::SetSize(int w, int h) {
  if (HasSize()) {
    qerr("DTexture::SetSize() called twice for the same object (%s)", GetName());
    return;
  }
  width = w;
  height = h;
}

// Acts on whatever is bound to target, which is why CreateTexture() binds first. wrapQ is not
// sent, since GL has wrap parameters for s, t and r only.
void DTexture::ApplyParameters() {
  const DGL& gl = DGL::Get();
  gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
  gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
  gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrapS));
  gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrapT));
  gl.TexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrapR));
  // Limits set before creation (the defaults need no call).
  if (minLOD != 0 || maxLOD != 1000 || lodBias != 0) {
    gl.TexParameterf(target, GL_TEXTURE_MIN_LOD, minLOD);
    gl.TexParameterf(target, GL_TEXTURE_MAX_LOD, maxLOD);
    gl.TexParameterf(target, GL_TEXTURE_LOD_BIAS, lodBias);
  }
  // Both at 0 counts as not set: sending them would confine GL to level 0, while its own default
  // lets the whole mipmap chain be used.
  if (baseLevel != 0 || maxLevel != 0) {
    gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, baseLevel);
    gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxLevel);
  }
}

void DTexture::CreateTexture(bool allocateLevel0) {
  if (refCount > 0) qwarn("DTexture::CreateTexture(); texture was already created (%s)", GetName());
  const DGL& gl = DGL::Get();
  context = QGLContext::GetCurrent();
  GLuint id = 0;
  gl.GenTextures(1, &id);
  SetGLName(id);
  gl.BindTexture(target, texId);
  // Unpack settings belong to the context, not to the texture: a row length or skip left by
  // another upload would make GL read later images from the wrong places.
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (allocateLevel0) gl.TexImage2D(target, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ApplyParameters();
  // Only where the driver knows the parameter (else it is an error).
  if (ContextHas(QOpenGL::TEXTURE_FILTER_ANISOTROPIC))
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, marlGetDGlobal()->anisotropy);
  Attach();
  created = true;
}

void DTexture::Select() {
  if (!context) {
    qerr("DTexture:Select(); no OpenGL context yet");
    return;
  }
  DGL::Get().BindTexture(target, texId);
}

// Adopts a name made elsewhere, which the destructor will then delete. No parameters are sent and
// no reference is taken.
void DTexture::SetTextureID(uint32_t id) {
  SetGLName(id);
  context = QGLContext::GetCurrent();
}

// Before creation the value is only stored. Afterwards it goes to the texture bound at that
// moment, so Select() has to come first.
void DTexture::SetMinFilter(uint32_t f) {
  minFilter = f;
  if (texId) DGL::Get().TexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(f));
}

void DTexture::SetMagFilter(uint32_t f) {
  magFilter = f;
  if (texId) DGL::Get().TexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(f));
}

void DTexture::EnableMipmap(bool on) {
  if (texId) {
    qwarn("DTexture:EnableMipmap() called after creation (%s)", GetName());
    return;
  }
  if (on) {
    flags |= MIPMAP;
  } else {
    flags &= ~MIPMAP;
    // A mipmap min filter would leave a texture without further levels incomplete in GL, so it is
    // replaced here. Switching mipmaps on again sets only the flag, not the filters.
    minFilter = GL_NEAREST;
    magFilter = GL_LINEAR;
  }
}

void DTexture::SetWrap(uint32_t s, uint32_t t, uint32_t r, uint32_t q) {
  if (s == wrapS && t == wrapT && r == wrapR && q == wrapQ) return;
  wrapS = s;
  wrapT = t;
  wrapR = r;
  wrapQ = q;
  if (!texId) return;
  Select();
  const DGL& gl = DGL::Get();
  gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GLint(s));
  gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GLint(t));
  gl.TexParameteri(target, GL_TEXTURE_WRAP_R, GLint(r));
}

void DTexture::GetWrap(uint32_t out[4]) const {
  out[0] = wrapS;
  out[1] = wrapT;
  out[2] = wrapR;
  out[3] = wrapQ;
}

void DTexture::SetLOD(float mn, float mx, float bias) {
  if (mn == minLOD && mx == maxLOD && bias == lodBias) return;
  minLOD = mn;
  maxLOD = mx;
  lodBias = bias;
  if (!texId) return;
  Select();
  const DGL& gl = DGL::Get();
  gl.TexParameterf(target, GL_TEXTURE_MIN_LOD, mn);
  gl.TexParameterf(target, GL_TEXTURE_MAX_LOD, mx);
  gl.TexParameterf(target, GL_TEXTURE_LOD_BIAS, bias);
}

void DTexture::SetLevels(int base, int max) {
  baseLevel = base;
  maxLevel = max;
  if (!texId) return;
  Select();
  const DGL& gl = DGL::Get();
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, base);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, max);
}

// The mode belongs to the active texture unit, not to the texture object, so it stays in force for
// textures bound there later.
void DTexture::SetEnvMode(uint32_t mode) {
  Select();
  DGL::Get().TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(mode));
}

// With compression, formats other than GL_RGBA and GL_RGB pass through, so a compressed format
// chosen earlier survives a second pass. Without it, non-linear colours give one sRGB format for
// any f, and linear ones turn GL_COMPRESSED_RGB back into GL_RGB, which DisableCompression()
// relies on.
uint32_t DTexture::ChooseInternalFormat(uint32_t f, bool compress, bool linear) {
  if (compress) {
    if (linear && f == GL_RGBA) return GL_COMPRESSED_RGBA;
    if (linear && f == GL_RGB) return GL_COMPRESSED_RGB;
    if (!linear && (f == GL_RGBA || f == GL_RGB)) return GL_COMPRESSED_SRGB_ALPHA_EXT;
    return f;
  }
  if (!linear) return GL_SRGB8_ALPHA8_EXT;
  if (f == GL_COMPRESSED_RGB) return GL_RGB;
  return GL_RGBA;
}

void DTexture::SetInternalFormat(uint32_t f) {
  internalFormat = ChooseInternalFormat(f, (flags & COMPRESS) != 0, LinearColors());
}

void DTexture::EnableCompression() {
  if (marlGetDGlobal()->options & DGlobal::OPT_COMPRESS_TEXTURES) flags |= COMPRESS;
  SetInternalFormat(internalFormat);
}

void DTexture::DisableCompression() {
  flags &= ~COMPRESS;
  SetInternalFormat(internalFormat);
}

bool DTexture::ReadHasTransparency() {
  qwarn("DTexture::ReadHasTransparency buggy, skipping");
  return false;
}

bool DTexture::IsMipmapFilter(uint32_t f) {
  return f == GL_NEAREST_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_NEAREST || f == GL_NEAREST_MIPMAP_LINEAR ||
         f == GL_LINEAR_MIPMAP_LINEAR;
}
