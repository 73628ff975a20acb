// DTexture: one OpenGL texture object with its size, target, internal
// format, filters, wrap modes and level-of-detail limits, and the reference
// count that decides when a shared texture may be deleted.
//
// Reference convention: CreateTexture (or a cube map's construction) leaves
// one reference owned by the creator; every further holder calls Attach;
// every holder that lets go calls Detach and deletes the texture when that
// answers true. Deleting a texture that others still hold is reported.
//
// Settings that need the GL texture (filters, wraps, level-of-detail
// limits) are stored before creation and applied by CreateTexture; after
// creation they are applied to the texture's target, the caller having the
// texture selected (the setters that say so select it themselves).
//
// A texture is also what a movie renders its frames into
// (QMovie::RenderToTexture).
//
// Main thread with the GL context current.
#pragma once

#include <tessel/qmovietexture.h>
#include <tessel/qobject.h>

#include <cstdint>

class QGLContext;

class DTexture : public QObject, public QMovieTexture {
 public:
  enum {
    HAS_TRANSPARENCY = 0x1,
    MIPMAP = 0x2,
    COMPRESS = 0x8,  // compression allowed
  };

  DTexture();
  ~DTexture() override;
  const char* ClassName() const override { return "DTexture"; }
  // "texture2D"; cube maps answer "cubemap" (the renderer tells them apart by
  // the first letter).
  virtual const char* GetKindName() const { return "texture2D"; }

  // References.
  void Attach() { refCount++; }
  // True when the last reference went: the caller deletes the texture. The
  // texture has then left the texture pool.
  bool Detach();
  int GetRefCount() const { return refCount; }

  // Once only; a second call is reported and keeps the first size.
  void SetSize(int width, int height);
  int GetWidth() const override { return width; }
  int GetHeight() const override { return height; }
  bool HasSize() const { return width != 0 || height != 0; }

  // Makes the GL texture with an empty level 0 of the texture's size and
  // applies the stored settings; one reference. Loaders that upload every
  // level themselves pass false to skip the empty level 0.
  void CreateTexture(bool allocateLevel0 = true);
  // Binds the texture to its target.
  void Select() override;
  // Adopts an existing GL texture name (recording the current context).
  void SetTextureID(uint32_t id);
  uint32_t GetTextureID() const { return texId; }
  // The textures of the process that are alive now, and the GL texture names
  // they hold (the statistics page "Profile" shows both): a steady race keeps
  // both steady, whatever else the process allocates.
  static int GetLiveCount();
  static int GetLiveNameCount();
  void SetTarget(uint32_t t) { target = t; }
  uint32_t GetTarget() const { return target; }
  QGLContext* GetContext() const { return context; }
  int GetFlags() const { return flags; }

  // Applied at once when the GL texture exists.
  void SetMinFilter(uint32_t filter);
  void SetMagFilter(uint32_t filter);
  uint32_t GetMinFilter() const { return minFilter; }
  uint32_t GetMagFilter() const { return magFilter; }
  // Before creation only. Off also sets the filters to GL_NEAREST (min) and
  // GL_LINEAR (mag).
  void EnableMipmap(bool on);
  bool IsMipmapped() const { return (flags & MIPMAP) != 0; }
  bool HasMipmaps() const override { return IsMipmapped(); }
  // Nothing when all equal the stored values; otherwise stored and, for a
  // created texture, selected and applied (q is only kept).
  void SetWrap(uint32_t s, uint32_t t, uint32_t r, uint32_t q);
  void GetWrap(uint32_t out[4]) const;
  void SetLOD(float minLOD, float maxLOD, float bias);
  void SetLevels(int base, int max);
  void SetEnvMode(uint32_t mode);

  // Requests an internal format; the one used follows the compression flag
  // and the global's linear-colour flag (see ChooseInternalFormat).
  void SetInternalFormat(uint32_t format);
  uint32_t GetInternalFormat() const { return internalFormat; }
  // Allows compression when the global asks for it, then chooses again from
  // the current internal format.
  void EnableCompression();
  void DisableCompression();
  // Not available: reports and answers false.
  bool ReadHasTransparency();

  // The internal format used for a requested one.
  static uint32_t ChooseInternalFormat(uint32_t requested, bool compress, bool linearColors);
  static bool IsMipmapFilter(uint32_t filter);

 protected:
  void ApplyParameters();
  // Every change of texId goes through here (the count of live names).
  void SetGLName(uint32_t id);

  int32_t refCount;
  QGLContext* context;
  uint32_t texId;
  // CreateTexture ran (and took its reference): under the graphics stubs the
  // name it gets is 0, so texId alone does not tell.
  bool created = false;
  int32_t flags;
  int32_t width, height;
  uint32_t target;
  uint32_t internalFormat;
  uint32_t minFilter, magFilter;
  uint32_t wrapS, wrapT, wrapR, wrapQ;
  float minLOD, maxLOD, lodBias;
  int32_t baseLevel, maxLevel;
};
