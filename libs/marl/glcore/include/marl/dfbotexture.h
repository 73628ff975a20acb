// DFBOTexture: an off-screen render target over frame-buffer objects: up to
// four colour textures, an optional depth (and stencil) texture, and optional
// multisampling, in which case drawing goes to multisampled render buffers
// and Resolve copies them into the textures. The renderer draws full-screen
// passes into such targets and paints them back with Paint.
//
// Configure between construction and Create; afterwards the setters refuse.
// Main thread with the GL context current.
#pragma once

#include <cstdint>

struct QRect;

class DFBOTexture {
 public:
  enum { DEPTH = 0x1, STENCIL = 0x2 };
  enum { MAX_COLOR_BUFFERS = 4 };

  // samples 0: no multisampling. coverageSamples is used where the driver
  // offers coverage multisampling.
  DFBOTexture(int width, int height, int samples = 0, int coverageSamples = 0);
  virtual ~DFBOTexture();
  DFBOTexture(const DFBOTexture&) = delete;
  DFBOTexture& operator=(const DFBOTexture&) = delete;

  void SetInternalFormat(uint32_t format);
  void SetType(uint32_t colorFormat);
  void SetFiltering(uint32_t filter);
  void NoDepthBuffer();
  void EnableStencil(bool on);
  // 1 to 4; more is ignored.
  void SetColorBufferCount(int n);

  bool IsCreated() const { return fbo != 0; }
  // Makes the frame buffers, render buffers and textures. False when the
  // driver has no frame-buffer objects or a frame buffer is incomplete.
  virtual bool Create();
  // Copies the multisampled buffers into the textures (nothing without
  // multisampling). The frame-buffer bindings are left as they were.
  void Resolve();
  // Draws colour texture bufferIndex over the rectangle (x, y, width,
  // height at z 0), with the other target's colour texture 0 on unit 1,
  // through the registered renderer's state cache; nothing without a
  // renderer. Alpha below 1 blends by the texture's own alpha.
  void Paint(const QRect& r, float alpha, DFBOTexture* other = nullptr, bool resolveFirst = false,
             int bufferIndex = 0);

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetSamples() const { return samples; }
  int GetFlags() const { return flags; }
  int GetColorBufferCount() const { return colorBuffers; }
  uint32_t GetColorTexture(int i) const { return (i >= 0 && i < MAX_COLOR_BUFFERS) ? colorTex[i] : 0; }
  uint32_t GetDepthTexture() const { return depthTex; }
  // The frame buffer drawn into (the multisampled one when there is one) and
  // the one holding the textures.
  uint32_t GetFramebuffer() const { return fbo; }
  uint32_t GetResolveFramebuffer() const { return samples > 0 ? resolveFbo : fbo; }

  // The frame buffer the context binds for this target.
  static unsigned int FramebufferOf(DFBOTexture* t, bool multisample);

 protected:
  bool RefuseAfterCreate(const char* what);
  void BindNone();

  int32_t flags;
  int32_t samples;
  int32_t coverageSamples;
  int32_t width, height;
  int32_t colorBuffers;
  uint32_t colorInternalFormat, colorFormat, filter;
  uint32_t fbo, resolveFbo, depthRb;
  uint32_t colorRb[MAX_COLOR_BUFFERS];
  uint32_t colorTex[MAX_COLOR_BUFFERS];
  uint32_t depthTex;
};

// Draws into a created target in its own pixels for the life of this object:
// binds it, sets the viewport and an orthographic projection of width x
// height pixels (identity model view), with the attributes, both matrices,
// the frame-buffer binding and the viewport as they were put back when it
// ends.
class DFBOPixelPass {
 public:
  explicit DFBOPixelPass(const DFBOTexture& target);
  ~DFBOPixelPass();
  DFBOPixelPass(const DFBOPixelPass&) = delete;
  DFBOPixelPass& operator=(const DFBOPixelPass&) = delete;

 private:
  int oldFbo = 0;
  int viewport[4] = {0, 0, 0, 0};
};
