/*
 * Renders off screen into textures and draws the result as a rectangle. The setters choose formats
 * and buffers first; Create then builds the GL objects, after which the setters refuse changes.
 * With samples above 0, drawing goes into multisampled renderbuffers on fbo, and Resolve must copy
 * them into the textures on resolveFbo before Paint can show them. With samples at 0 the textures
 * hang on fbo directly. DFBOPixelPass is a scope guard that redirects drawing to a target in pixel
 * coordinates and puts the former state back when it ends.
 */
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dpipe.h>
#include <marl/drendererlink.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qopengl.h>
#include <tessel/qrect.h>

namespace {
// Without a current context a feature counts as absent, so Create refuses instead of calling into
// the driver.
bool ContextHas(uint32_t feature) {
  QGLContext* c = QGLContext::GetCurrent();
  return c && c->HasFeature(feature);
}

GLuint GenFramebuffer() {
  GLuint id = 0;
  DGL::Get().GenFramebuffersEXT(1, &id);
  return id;
}

GLuint GenRenderbuffer() {
  GLuint id = 0;
  DGL::Get().GenRenderbuffersEXT(1, &id);
  return id;
}
}  // namespace

// Tells the context which frame buffer name stands for a target. A null target gives 0, the
// window's own frame buffer; a multisampled target gives fbo when the multisampled side is asked
// for.
unsigned int DFBOTexture::FramebufferOf(DFBOTexture* t, bool multisample) {
  if (!t) return 0;
  return (multisample && t->samples > 0) ? t->fbo : t->GetResolveFramebuffer();
}

// Records the settings and creates no GL objects; that is left to Create. Create may still lower
// the sample count to what the driver offers.
DFBOTexture::DFBOTexture(int w, int h, int s, int cs)
    : flags(DEPTH),
      samples(s),
      coverageSamples(cs),
      width(w),
      height(h),
      colorBuffers(1),
      colorInternalFormat(GL_RGBA8),
      colorFormat(GL_RGBA),
      filter(GL_LINEAR),
      fbo(0),
      resolveFbo(0),
      depthRb(0),
      colorRb{},
      colorTex{},
      depthTex(0) {
  qdbg("DFBOTexture ctor (%dx%d, %d samples)\n", w, h, s);
  // The context asks targets for their frame-buffer names through this.
  static const bool hooked = [] {
    // The initializer of the static runs once, so the hook is installed by the first target
    // constructed and not again.
    QGLContext::SetFramebufferIdHook(&DFBOTexture::FramebufferOf);
    return true;
  }();
  (void)hooked;
}

// Needs the GL context that owns the names to be current. Names that are still 0 are skipped, so a
// target whose Create was not called or stopped halfway is released the same way.
DFBOTexture::~DFBOTexture() {
  const DGL& gl = DGL::Get();
  if (fbo) {
    // Unbound first when it is bound for drawing or reading.
    GLint draw = 0, read = 0;
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
    // Zero is excluded because resolveFbo is 0 without multisampling; otherwise the window's frame
    // buffer would be taken for this target's.
    const auto ours = [&](GLint id) { return id != 0 && (GLuint(id) == fbo || GLuint(id) == resolveFbo); };
    QGLContext* c = QGLContext::GetCurrent();
    if (ours(draw)) {
      if (c)
        c->BindDrawFramebuffer(nullptr);
      else
        gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    }
    if (ours(read)) {
      if (c)
        c->BindReadFramebuffer(nullptr);
      else
        gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
    }
  }
  for (int i = 0; i < colorBuffers; i++) {
    if (colorTex[i]) gl.DeleteTextures(1, &colorTex[i]);
    if (colorRb[i]) gl.DeleteRenderbuffersEXT(1, &colorRb[i]);
  }
  if (depthTex) gl.DeleteTextures(1, &depthTex);
  if (depthRb) gl.DeleteRenderbuffersEXT(1, &depthRb);
  if (resolveFbo) gl.DeleteFramebuffersEXT(1, &resolveFbo);
  if (fbo) gl.DeleteFramebuffersEXT(1, &fbo);
}

// Guards the setters: formats, filter and buffer count are built into the GL objects by Create, so
// a later change would make the fields disagree with them. Returns true when the change must be
// dropped.
bool DFBOTexture::RefuseAfterCreate(const char* what) {
  if (!IsCreated()) return false;
  qerr("DFBOTexture:%s(); FBO already created", what);
  return true;
}

void DFBOTexture::SetInternalFormat(uint32_t f) {
  if (!RefuseAfterCreate("SetInternalFormat")) colorInternalFormat = f;
}

void DFBOTexture::SetType(uint32_t f) {
  if (!RefuseAfterCreate("SetType")) colorFormat = f;
}

void DFBOTexture::SetFiltering(uint32_t f) {
  if (!RefuseAfterCreate("SetFiltering")) filter = f;
}

void DFBOTexture::NoDepthBuffer() {
  if (!RefuseAfterCreate("NoDepthBuffer")) flags &= ~DEPTH;
}

// Stencil lives in the same packed buffer as depth, so the flag has an effect only while the depth
// buffer is kept.
void DFBOTexture::EnableStencil(bool on) {
  if (RefuseAfterCreate("NoDepthBuffer")) return;
  if (on)
    flags |= STENCIL;
  else
    flags &= ~STENCIL;
}

void DFBOTexture::SetColorBufferCount(int n) {
  if (RefuseAfterCreate("SetColorBufferCount")) return;
  // A count out of range is ignored and the former one stays, which keeps the loops within the
  // MAX_COLOR_BUFFERS entries of the drawBuffers arrays.
  if (n < 1 || n > MAX_COLOR_BUFFERS) return;
  colorBuffers = n;
}

// Goes through the context when there is one, so that its record of the bound target is updated
// too. Also unbinds the 2D texture of the active unit.
void DFBOTexture::BindNone() {
  if (QGLContext* c = QGLContext::GetCurrent())
    c->BindFramebuffer(nullptr);
  else
    DGL::Get().BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  DGL::Get().BindTexture(GL_TEXTURE_2D, 0);
}

// Builds fbo first, then resolveFbo if multisampling is in use, then the textures. On failure it
// returns false and leaves the names made so far to the destructor.
bool DFBOTexture::Create() {
  if (!ContextHas(QOpenGL::FRAMEBUFFER_OBJECT)) {
    qerr("DFBOTexture:Create(); OpenGL driver does not support GL_EXT_framebuffer_object");
    return false;
  }
  const DGL& gl = DGL::Get();
  fbo = GenFramebuffer();
  gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
  GLenum drawBuffers[MAX_COLOR_BUFFERS];
  for (int i = 0; i < colorBuffers; i++) drawBuffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;

  if ((flags & STENCIL) && !ContextHas(QOpenGL::PACKED_DEPTH_STENCIL)) {
    qerr("DFBOTexture: no EXT_packet_depth_stencil extension - won't create stencil buffer");
    flags &= ~STENCIL;
  }
  const bool depth = (flags & DEPTH) != 0, stencil = (flags & STENCIL) != 0;
  const GLenum depthFormat = stencil ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT24;
  if (depth) {
    depthRb = GenRenderbuffer();
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRb);
  }
  if (samples > 0) {
    if (ContextHas(QOpenGL::FRAMEBUFFER_MULTISAMPLE)) {
      GLint maxSamples = 0;
      gl.GetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
      // A request for 16 samples on a driver with a maximum of 8 continues with 8. If the result
      // is 0, the rest of the method takes the path without multisampling.
      if (maxSamples < samples) {
        qwarn("DFBOTexture: your hardware only supports %d samples; reducing requested %d", int(maxSamples),
              int(samples));
        samples = maxSamples;
      }
    } else {
      qerr(
          "DFBOTexture: multisampled FBO's not supported on your card; setting samples to 0 "
          "(renderer.motion_blur.samples)");
      samples = 0;
    }
  }
  const bool coverage = ContextHas(QOpenGL::FRAMEBUFFER_MULTISAMPLE_COVERAGE);
  // Allocates storage for the renderbuffer bound at the time of the call, so each renderbuffer
  // must be bound before it.
  auto storage = [&](GLenum format) {
    if (coverage)
      gl.RenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER_EXT, coverageSamples, samples, format,
                                                  width, height);
    else
      gl.RenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, format, width, height);
  };
  if (samples > 0) {
    // depthRb is still bound from above. The colour loop binds other renderbuffers, so depth must
    // get its storage first.
    if (depth) storage(depthFormat);
    for (int i = 0; i < colorBuffers; i++) {
      colorRb[i] = GenRenderbuffer();
      gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, colorRb[i]);
      storage(colorInternalFormat);
      gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_RENDERBUFFER_EXT,
                                    colorRb[i]);
    }
    gl.DrawBuffersARB(colorBuffers, drawBuffers);
  }
  if (depth) {
    gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthRb);
    if (stencil)
      gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    depthRb);
  }
  if (samples > 0) {
    resolveFbo = GenFramebuffer();
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, resolveFbo);
  }
  // The textures are attached to whichever frame buffer is bound now: resolveFbo with
  // multisampling, otherwise fbo.
  for (int i = 0; i < colorBuffers; i++) {
    gl.GenTextures(1, &colorTex[i]);
    gl.BindTexture(GL_TEXTURE_2D, colorTex[i]);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(colorInternalFormat), width, height, 0, colorFormat,
                  GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, colorTex[i],
                               0);
  }
  gl.DrawBuffersARB(colorBuffers, drawBuffers);
  // Depth as a texture that can be sampled later. With samples at 0 it takes the depth attachment
  // of fbo in place of the renderbuffer attached above; with multisampling it belongs to
  // resolveFbo and is filled by Resolve.
  if (depth) {
    gl.GenTextures(1, &depthTex);
    gl.BindTexture(GL_TEXTURE_2D, depthTex);
    // A packed depth-stencil texture takes the depth-stencil format and
    // type; the depth-only format with it would be an OpenGL error.
    if (stencil)
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8_EXT, width, height, 0, GL_DEPTH_STENCIL_EXT,
                    GL_UNSIGNED_INT_24_8_EXT, nullptr);
    else
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                    GL_UNSIGNED_BYTE, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A lookup returns the depth value in all four components.
    gl.TexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTex, 0);
    if (stencil)
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTex, 0);
  }
  // An incomplete frame buffer draws nothing: the target is refused so the
  // renderer runs without that pass.
  GLenum status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    qerr("DFBOTexture; frameBuffer status not complete (%s)", QGLFramebufferStatusText(status));
    BindNone();
    return false;
  }
  // The check above covered resolveFbo, the one bound then. The multisampled frame buffer needs
  // its own check, and binding it here also makes it the one cleared below.
  if (samples > 0) {
    gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    status = gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
      qerr("DFBOTexture; frameBuffer status not complete (%s)", QGLFramebufferStatusText(status));
      BindNone();
      return false;
    }
  }
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  BindNone();
  QGLCheckErrors("DFBOTexture ctor");
  return true;
}

// Copies the multisampled buffers into the textures. Does nothing for a target without
// multisampling, whose textures are drawn into directly.
void DFBOTexture::Resolve() {
  if (samples <= 0 || !fbo || !resolveFbo) return;
  const DGL& gl = DGL::Get();
  // The bindings are put back as they were, raw, so the context's record of
  // which target is bound stays true.
  GLint draw = 0, read = 0;
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
  gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, fbo);
  gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, resolveFbo);
  for (int i = 0; i < colorBuffers; i++) {
    // A blit writes the selected read buffer to each enabled draw buffer, so one pair is selected
    // per pass; otherwise a single colour buffer would land in several textures.
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0_EXT + i);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    // There is one depth buffer, so it is copied once, along with the first colour buffer. OpenGL
    // accepts a depth blit only with GL_NEAREST.
    if (i == 0 && depthTex) mask |= GL_DEPTH_BUFFER_BIT;
    gl.BlitFramebufferEXT(0, 0, width, height, 0, 0, width, height, mask, GL_NEAREST);
  }
  // The buffers selected for the copy are set back for drawing.
  GLenum drawBuffers[MAX_COLOR_BUFFERS];
  for (int i = 0; i < colorBuffers; i++) drawBuffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;
  gl.DrawBuffersARB(colorBuffers, drawBuffers);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
  gl.BindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read));
  gl.BindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(draw));
}

// Draws colour buffer bufferIndex over r on texture unit 0, with the first colour buffer of other
// on unit 1 when it has one. Without a renderer pipe nothing is drawn, though a requested Resolve
// has already run.
void DFBOTexture::Paint(const QRect& r, float alpha, DFBOTexture* other, bool resolveFirst, int bufferIndex) {
  if (resolveFirst) Resolve();
  DRendererLink* link = marlGetDGlobal()->GetRenderer();
  DPipe* pipe = link ? link->GetPipe() : nullptr;
  if (!pipe) return;
  const DGL& gl = DGL::Get();
  // An index out of range, or a buffer that was not created, gives 0 and leaves unit 0 without a
  // texture.
  const GLuint tex = (bufferIndex >= 0 && bufferIndex < MAX_COLOR_BUFFERS) ? colorTex[bufferIndex] : 0;
  const GLuint otherTex = other ? other->colorTex[0] : 0;

  pipe->SetActiveTexture(0);
  if (tex) {
    gl.BindTexture(GL_TEXTURE_2D, tex);
    pipe->Enable(DPipe::TEXTURE_2D);
  } else {
    pipe->Disable(DPipe::TEXTURE_2D);
  }
  pipe->SetActiveTexture(1);
  if (otherTex) {
    gl.BindTexture(GL_TEXTURE_2D, otherTex);
    pipe->Enable(DPipe::TEXTURE_2D);
  } else {
    pipe->Disable(DPipe::TEXTURE_2D);
  }
  pipe->SetActiveTexture(0);

  // Below 1 the quad is blended by the texture's own alpha, as the vertex colour is plain white;
  // from 1 upwards the texture replaces what is there.
  if (alpha < 1) {
    pipe->SetTexEnvMode(GL_MODULATE);
    gl.Color4f(1, 1, 1, 1);
    pipe->Disable(DPipe::LIGHTING);
    pipe->Enable(DPipe::BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    pipe->SetTexEnvMode(GL_REPLACE);
    pipe->Disable(DPipe::BLEND);
  }
  pipe->Disable(DPipe::CULL_FACE);
  pipe->Disable(DPipe::DEPTH_TEST);

  const float cx = float(r.x + r.wid / 2), cy = float(r.y + r.hgt / 2), hw = r.wid / 2.0f, hh = r.hgt / 2.0f;
  // Texture row 0 goes to the edge with the lower y, so which way up the picture appears depends
  // on the caller's projection.
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(1, 0);
  gl.Vertex3f(cx + hw, cy - hh, 0);
  gl.TexCoord2f(0, 0);
  gl.Vertex3f(cx - hw, cy - hh, 0);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(cx - hw, cy + hh, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex3f(cx + hw, cy + hh, 0);
  gl.End();

  // Unit 1 is switched off again so that later drawing does not pick up the second texture, and
  // unit 0 is left active.
  if (otherTex) {
    pipe->SetActiveTexture(1);
    pipe->Disable(DPipe::TEXTURE_2D);
    pipe->SetActiveTexture(0);
  }
}

// Saves the current state and sets up a projection in which one unit is one pixel, with the origin
// at the lower left. The destructor undoes it, so passes must end in the reverse order of their
// start.
DFBOPixelPass::DFBOPixelPass(const DFBOTexture& target) {
  const DGL& gl = DGL::Get();
  GLint fbo = 0;
  // The attribute stack does not hold the frame buffer binding, so it is saved separately.
  gl.GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
  oldFbo = int(fbo);
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.GetFramebuffer());
  gl.Viewport(0, 0, target.GetWidth(), target.GetHeight());
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Ortho(0, target.GetWidth(), 0, target.GetHeight(), -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
}

DFBOPixelPass::~DFBOPixelPass() {
  const DGL& gl = DGL::Get();
  // PopMatrix works on the stack of the current matrix mode, so each mode is selected before its
  // pop. PopAttrib later brings back the mode that was active before the pass.
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  // Bound before PopAttrib because the saved attributes include the draw buffer choice, which
  // applies to the frame buffer bound at that moment.
  gl.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(oldFbo));
  gl.PopAttrib();
  gl.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
