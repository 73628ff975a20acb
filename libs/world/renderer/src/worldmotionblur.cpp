/*
 * Gathers a rendered view by accumulation buffer, averaged bitmaps, feedback texture or frame
 * buffer object, and puts the result in the window. LoadSettings reads the configuration and
 * SetMethod makes the targets, falling back to plain window drawing where the FBO method can't
 * work. For a view, SetViewRect comes first, BeginFrame binds the target, FinishFrame tells
 * whether enough passes are in, and Present shows the image. The targets, filter references and
 * projector tools are owned here; the renderer and the bloom textures are borrowed.
 */
#include <marl/dbitmaptexture.h>
#include <marl/ddistorter.h>
#include <marl/dedgeblend.h>
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dmasker.h>
#include <marl/dpipe.h>
#include <marl/dtexture.h>
#include <marl/dutil.h>
#include <tessel/qapp.h>
#include <tessel/qbitmap.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qopengl.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <string>

#include "worldquad.h"

namespace {
// At most this many view widths: far beyond any screen set-up, and the
// scaled width stays an int.
constexpr float kMaxViewWidthScale = 16.0f;

// A null prefix counts as empty, so the bare rest of the key is looked up.
std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

// The largest power of two not above v: 800 gives 512 and 1024 gives 1024. Zero and negative sizes
// give 0, which Present takes as nothing to show.
int PowerOfTwoBelow(int v) {
  int p = 1;
  while (p * 2 <= v) p *= 2;
  return v > 0 ? p : 0;
}

// Null without a current context; callers then treat the OpenGL features as absent.
QOpenGL* CurrentOpenGL() {
  QGLContext* c = QGLContext::GetCurrent();
  return c ? c->GetOpenGL() : nullptr;
}
}  // namespace

// Makes no targets yet. The null pointers matter: the other methods tell by them what exists, and
// the destructor deletes most of them without a test.
WorldMotionBlur::WorldMotionBlur(WorldRenderer* renderer_)
    : method(METHOD_NONE),
      passes(0),
      currentPass(0),
      renderer(renderer_),
      accumFactor(1.0f),
      feedbackTexture(nullptr),
      renderTarget(nullptr),
      secondTarget(nullptr),
      samples(0),
      coverageSamples(16),
      distorter(nullptr),
      masker(nullptr),
      velocityTarget(nullptr),
      stencil(false),
      viewWidthScale(1.0f),
      averageFrame(0) {
  feedbackSize[0] = feedbackSize[1] = 0;
  blurAlpha[0] = blurAlpha[1] = 0.5f;
  averageBitmap[0] = averageBitmap[1] = nullptr;
  targetSize[0] = targetSize[1] = 0;
  filter[0] = filter[1] = 0;
  for (DFBOTexture*& t : bloomTexture) t = nullptr;
}

// Filter references go back to the shader manager if there still is one; 0 means that none is
// held. The feedback texture is deleted only when Detach returns true. The bloom textures are left
// alone, because the renderer that made them deletes them.
WorldMotionBlur::~WorldMotionBlur() {
  if (DGPUShaderManager* m = marlPeekGPUShaderManager())
    for (int32_t& f : filter)
      if (f > 0) m->Release(f);
  if (feedbackTexture && feedbackTexture->Detach()) delete feedbackTexture;
  delete averageBitmap[0];
  delete averageBitmap[1];
  delete distorter;
  delete masker;
  delete renderTarget;
  delete secondTarget;
  delete velocityTarget;
}

// Reads the settings under the prefix and rebuilds what depends on them. Sizes, samples, the
// stencil flag and the filter names must be read before SetMethod, which makes the targets from
// them. A null info changes nothing.
void WorldMotionBlur::LoadSettings(QInfo* info, const char* p) {
  if (!info) return;
  const int m = info->GetInt(Key(p, ".method").c_str(), 0);
  passes = info->GetInt(Key(p, ".passes").c_str(), 0);
  if (passes < 0) passes = 0;
  blurAlpha[0] = blurAlpha[1] = info->GetFloat(Key(p, ".blur_alpha").c_str(), 0.5f);
  info->GetString(Key(p, ".fs_filter1").c_str(), filterName[0], "");
  info->GetString(Key(p, ".fs_filter2").c_str(), filterName[1], "");
  samples = info->GetInt(Key(p, ".samples").c_str(), 0);
  if (samples < 0) samples = 0;
  coverageSamples = info->GetInt(Key(p, ".coverage_samples").c_str(), 16);
  stencil = info->GetBool(Key(p, ".stencil").c_str(), false);
  targetSize[0] = info->GetInt(Key(p, ".fbo_width").c_str(), 0);
  targetSize[1] = info->GetInt(Key(p, ".fbo_height").c_str(), 0);
  QShell* shell = app ? app->GetShell() : nullptr;
  // Targets without a size of their own follow the window's.
  followWindow = targetSize[0] <= 0 || targetSize[1] <= 0;
  // Each missing size is filled in from the window. With 1024 by 0 configured only the height is,
  // but followWindow is set, so a later change of the window replaces both. Without a shell the
  // size stays 0 and SetMethod can't make a target.
  if (targetSize[0] <= 0) targetSize[0] = shell ? shell->GetWidth() : 0;
  if (targetSize[1] <= 0) targetSize[1] = shell ? shell->GetHeight() : 0;
  // Made only for the FBO method, and only if there is none yet, so reading the settings again
  // doesn't leak the first one.
  if (info->GetBool(Key(p, ".velocity_map").c_str(), false) && m == METHOD_FBO && !velocityTarget &&
      targetSize[0] > 0 && targetSize[1] > 0)
    MakeVelocityTarget();
  // A share of the view's width (projector set-ups): a value that is no
  // number, or beyond any screen, would reach the integer width unbounded.
  viewWidthScale = info->GetFloat(Key(p, ".view_width_scale").c_str(), 1.0f);
  // The negated test also catches a NaN, for which both comparisons are false; asking whether the
  // value is out of range would let it through.
  if (!(viewWidthScale >= 0 && viewWidthScale <= kMaxViewWidthScale)) {
    qwarn("WorldMotionBlur: %s.view_width_scale (%g) out of range 0..%g; using 1", p, double(viewWidthScale),
          double(kMaxViewWidthScale));
    viewWidthScale = 1.0f;
  }
  accumFactor = info->GetFloat(Key(p, ".accum_factor").c_str(), 1.0f);
  SetMethod(m);
  // The projector warp and the blend mask; settings read again start them
  // afresh.
  delete distorter;
  distorter = new DDistorter();
  distorter->LoadSettings(info, Key(p, ".distorter").c_str());
  if (distorter->IsEnabled()) distorter->Generate();
  delete masker;
  masker = new DMasker();
  masker->LoadSettings(info, Key(p, ".masker").c_str());
  masker->Load();
}

// Chooses the method and, for FBO, makes the targets. The cast to unsigned turns a negative number
// into a huge one, so one comparison rejects both ends and the old method stays. A missing
// extension, size or target ends in METHOD_NONE, which draws straight to the window.
void WorldMotionBlur::SetMethod(int m) {
  if (unsigned(m) > unsigned(METHOD_MAX)) {
    qwarn("WorldMotionBlur:SetMethod(%d) out of range 0..%d", m, int(METHOD_MAX));
    return;
  }
  method = m;
  if (m != METHOD_FBO) return;
  QOpenGL* ogl = CurrentOpenGL();
  if (!ogl || !ogl->HasFeature(QOpenGL::FRAMEBUFFER_OBJECT)) {
    qwarn("WorldMotionBlur: method FBO (%d) not supported; no OpenGL EXT_framebuffer_object extension",
          int(METHOD_FBO));
    method = METHOD_NONE;
    return;
  }
  // Missing multisampling is no reason to give up the method: the target is made with 0 samples
  // instead.
  if (samples > 0 && !ogl->HasFeature(QOpenGL::FRAMEBUFFER_MULTISAMPLE)) {
    qwarn(
        "WorldMotionBlur: FBO multisampling not supported; no OpenGL EXT_framebuffer_multisample extension; "
        "set motion_blur.samples to 0");
    samples = 0;
  }
  // An existing target is kept. FollowWindowSize relies on this order: it deletes the targets
  // first and then calls SetMethod to get new ones.
  if (renderTarget) return;
  if (targetSize[0] <= 0 || targetSize[1] <= 0) {
    qwarn("WorldMotionBlur: no size for the FBO target; rendering to the window");
    method = METHOD_NONE;
    return;
  }
  renderTarget = new DFBOTexture(targetSize[0], targetSize[1], samples, coverageSamples);
  // The format and the stencil have to be chosen before Create builds the target.
  if (renderer && (renderer->GetFlags() & WorldRendererBase::FLAG_HDR))
    renderTarget->SetInternalFormat(GL_RGBA16F_ARB);
  renderTarget->EnableStencil(stencil);
  if (!renderTarget->Create()) {
    qwarn("WorldMotionBlur: FBO target can't be created; rendering to the window");
    delete renderTarget;
    renderTarget = nullptr;
    method = METHOD_NONE;
    return;
  }
  LoadFilter(0);
  // The second target is needed only for a second filter: the first filter draws into it, and the
  // second draws from it to the window. If it can't be created, PresentTarget runs the first
  // filter alone.
  if (!filterName[1].IsEmpty()) {
    secondTarget = new DFBOTexture(targetSize[0], targetSize[1], samples, coverageSamples);
    if (!secondTarget->Create()) {
      delete secondTarget;
      secondTarget = nullptr;
    }
    LoadFilter(1);
  }
}

// Loads filter i from the renderer's full-screen folder unless a reference is held already, as it
// is when the targets are made again. A file that isn't found leaves the reference at 0, and
// PresentTarget then paints without that filter.
void WorldMotionBlur::LoadFilter(int i) {
  if (filterName[i].IsEmpty() || filter[i]) return;
  std::string path =
      std::string(renderer ? renderer->GetFullscreenShaderPath() : "") + "/" + filterName[i].cstr();
  if (QFileExists(path.c_str())) {
    filter[i] = marlGetGPUShaderManager()->LoadFragmentShader(path.c_str());
  } else {
    qwarn("WorldMotionBlur: requested full-screen dev filter (%s) but not found", path.c_str());
  }
}

// Stores the window rectangle and derives the size to render at. Feedback uses powers of two for
// its texture: a view of 1280 by 720 is rendered at 1024 by 512 and stretched by Present.
void WorldMotionBlur::SetViewRect(const QRect& r) {
  viewRect = r;
  if (method == METHOD_FEEDBACK) {
    renderView = QRect(0, 0, PowerOfTwoBelow(r.wid), PowerOfTwoBelow(r.hgt));
  } else {
    renderView = r;
  }
  if (method == METHOD_AVERAGE && r.wid > 0 && r.hgt > 0) {
    // The bitmaps follow the view's size (any size).
    for (QBitMap*& b : averageBitmap) {
      // Frames already summed at the old size can't be mixed with new ones, so the count starts
      // again with the new bitmaps.
      if (b && (b->GetWidth() != r.wid || b->GetHeight() != r.hgt)) {
        delete b;
        b = nullptr;
        averageFrame = 0;
      }
      if (!b) b = new QBitMap(32, r.wid, r.hgt);
    }
  }
}

// Makes the velocity buffer at the target's size, without multisampling. Failure is silent and
// leaves null; RenderVelocity then skips its pass and PresentTarget binds no velocity texture.
void WorldMotionBlur::MakeVelocityTarget() {
  QOpenGL* ogl = CurrentOpenGL();
  if (!ogl || !ogl->HasFeature(QOpenGL::FRAMEBUFFER_OBJECT)) return;
  velocityTarget = new DFBOTexture(targetSize[0], targetSize[1], 0, 16);
  velocityTarget->SetInternalFormat(GL_RGBA8);
  if (!velocityTarget->Create()) {
    delete velocityTarget;
    velocityTarget = nullptr;
  }
}

// Replaces the targets when a size taken from the window no longer matches it. A configured size,
// an empty window or an unchanged size leaves everything alone.
void WorldMotionBlur::FollowWindowSize() {
  QShell* shell = app ? app->GetShell() : nullptr;
  if (!followWindow || !shell || !renderTarget) return;
  const int w = shell->GetWidth(), h = shell->GetHeight();
  if (w <= 0 || h <= 0 || (w == renderTarget->GetWidth() && h == renderTarget->GetHeight())) return;
  // The window changed size since the targets were made (a program sizes
  // its window after start-up): a frame drawn at the window's size into a
  // target of another would be shown squeezed. Made again at the new size.
  targetSize[0] = w;
  targetSize[1] = h;
  delete renderTarget;
  renderTarget = nullptr;
  delete secondTarget;
  secondTarget = nullptr;
  const bool velocity = velocityTarget != nullptr;
  delete velocityTarget;
  velocityTarget = nullptr;
  SetMethod(METHOD_FBO);
  // SetMethod may have fallen back to METHOD_NONE, in which case a velocity target would have no
  // use.
  if (velocity && method == METHOD_FBO) MakeVelocityTarget();
}

void WorldMotionBlur::BeginFrame() {
  if (method != METHOD_FBO || !renderTarget) return;
  FollowWindowSize();
  // Making the target again may have failed and left it null.
  if (!renderTarget) return;
  if (QGLContext* c = QGLContext::GetCurrent()) c->BindFramebuffer(renderTarget, true);
}

// Returns true when the image is complete and false while another pass is wanted. Methods that
// need one pass only are complete at once.
bool WorldMotionBlur::FinishFrame() {
  const DGL& gl = DGL::Get();
  switch (method) {
    case METHOD_ACCUM: {
      if (passes <= 1) return true;
      // With 4 passes, calls one to four add the frame at accumFactor / 4 and return false; the
      // fifth copies the sum back, resets the count and returns true.
      if (currentPass >= passes) {
        gl.Accum(GL_RETURN, 1.0f);
        currentPass = 0;
        return true;
      }
      // GL_LOAD in the first pass overwrites the sum left from the last image; the later passes
      // add to it.
      gl.Accum(currentPass == 0 ? GL_LOAD : GL_ACCUM, accumFactor / float(passes));
      currentPass++;
      return false;
    }
    case METHOD_AVERAGE: {
      // Without bitmaps (SetViewRect has seen no real size yet) or a canvas the frame counts as
      // finished, so the caller isn't asked for passes that would never add up.
      if (!averageBitmap[0] || !averageBitmap[1]) return true;
      QCanvas* cv = (app && app->GetShell()) ? app->GetShell()->GetCanvas() : nullptr;
      if (!cv) return true;
      qdbg("AFBM: viewRect %dx%d\n", viewRect.wid, viewRect.hgt);
      // Each of the three frames enters the sum with a weight of one third,
      // so the shown image is their mean.
      cv->Set2D();
      if (averageFrame == 0) averageBitmap[0]->Clear();
      // Bitmap 1 takes each frame from the window; bitmap 0 holds the running sum.
      cv->ReadPixels(averageBitmap[1], viewRect.x, viewRect.y, viewRect.wid, viewRect.hgt);
      averageBitmap[0]->AddDivided(averageBitmap[1], AVERAGE_FRAMES);
      averageFrame++;
      if (averageFrame < AVERAGE_FRAMES) return false;
      cv->Clear();
      cv->Set2D();
      // With blending off the mean replaces the window's pixels instead of mixing with them.
      DGL::Get().Disable(GL_BLEND);
      cv->Blit(averageBitmap[0]);
      averageFrame = 0;
      return true;
    }
    default:
      return true;
  }
}

// Shows the finished frame. Feedback mixes it with the texture of earlier frames, FBO paints its
// target to the window, and with the other methods the window holds the image already.
void WorldMotionBlur::Present() {
  QGLContext* ctx = QGLContext::GetCurrent();
  const DGL& gl = DGL::Get();
  if (method == METHOD_FEEDBACK) {
    if (renderView.wid <= 0 || renderView.hgt <= 0) return;
    if (!feedbackTexture) {
      feedbackTexture = new DTexture();
      feedbackTexture->SetSize(renderView.wid, renderView.hgt);
      feedbackTexture->CreateTexture();
    }
    gl.Viewport(0, 0, renderView.wid, renderView.hgt);
    gl.Disable(GL_DEPTH_TEST);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, renderView.wid, 0, renderView.hgt, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Enable(GL_TEXTURE_2D);
    feedbackTexture->Select();
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    auto quad = [&gl](float w, float h) { WorldTexturedQuad(gl, w, h); };
    // The old texture goes over the new frame with blurAlpha. At 0.5 a frame has a weight of one
    // half in its own image, one quarter in the next and one eighth after that.
    gl.Color4f(1, 1, 1, blurAlpha[0]);
    quad(float(renderView.wid), float(renderView.hgt));
    // The mix becomes the texture for the next frame. The call defines the image's size again, so
    // it follows a changed renderView. The texture stays bound, and the quad below stretches it
    // over the window.
    gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, renderView.wid, renderView.hgt, 0);
    gl.Viewport(viewRect.x, viewRect.y, viewRect.wid, viewRect.hgt);
    int w = viewRect.wid, h = viewRect.hgt;
    if (app && app->GetShell()) {
      w = app->GetShell()->GetWidth();
      h = app->GetShell()->GetHeight();
    }
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, w, 0, h, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.Disable(GL_BLEND);
    gl.Color4f(1, 1, 1, 1);
    quad(float(w), float(h));
    gl.Disable(GL_TEXTURE_2D);
    // The raw calls above went past the pipe, so its record must be brought in line again.
    if (DPipe* p = renderer ? renderer->GetPipe() : nullptr) p->Sync();
    return;
  }
  if (method != METHOD_FBO || !renderTarget || !ctx) return;
  ctx->BindFramebuffer(nullptr);
  QRect r = viewRect;
  // At a scale of 0.5 a view 1600 pixels wide is shown 800 wide from the same left edge.
  r.wid = int(float(r.wid) * viewWidthScale);
  // The rectangle is in window pixels; the 2-D projection the overlays use
  // spans the configured resolution, which a program's window (the track
  // editor's) need not have. The frame is placed over the window's pixels
  // and the overlays' projection given back afterwards.
  QShell* shell = app ? app->GetShell() : nullptr;
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Ortho(0, shell ? shell->GetWidth() : r.x + r.wid, 0, shell ? shell->GetHeight() : r.y + r.hgt, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  PresentTarget(r);
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
}

// Paints the render target into r, through the filters that are loaded. With a second target the
// first filter draws into that, and a second paint brings it to the window; otherwise the first
// filter draws straight to the window with the extra textures bound.
void WorldMotionBlur::PresentTarget(const QRect& r) {
  QGLContext* ctx = QGLContext::GetCurrent();
  const DGL& gl = DGL::Get();
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  DGPUShader* f1 = (filter[0] && m) ? m->GetGPUShader(filter[0]) : nullptr;
  if (f1) {
    m->BindSet(0, filter[0], 0);
    WorldScene* scene = renderer ? renderer->GetScene() : nullptr;
    if (scene) {
      const float* w = scene->GetShaderParams()->word;
      f1->SetFloat(DGPUShader::P_EXPOSURE,
                   w[WorldShaderParams::EXPOSURE] * w[WorldShaderParams::EXPOSURE_FACTOR]);
    }
    f1->SetFloat(DGPUShader::P_ALPHA, 1.0f - blurAlpha[0]);
    if (DEdgeBlend* eb = scene ? scene->GetEdgeBlend() : nullptr) {
      f1->SetFloat(DGPUShader::P_EDGEBLENDP, eb->GetP());
      f1->SetFloat(DGPUShader::P_EDGEBLENDGAMMA, eb->GetGamma());
    }
  }
  DPipe* pipe = renderer ? renderer->GetPipe() : nullptr;
  if (f1 && secondTarget) {
    ctx->BindFramebuffer(secondTarget);
  } else if (f1 && pipe) {
    int unit = 1;
    // Hands out units from 1 up, as unit 0 is made active again for Paint. An absent texture takes
    // no unit: without a velocity target, two bloom textures get units 1 and 2 and the warp
    // texture 3. The filter's samplers have to match this order.
    auto bind = [&](uint32_t tex) {
      if (!tex || unit >= DPipe::MAX_TEXTURE_UNITS) return;
      pipe->SetActiveTexture(unit++);
      gl.BindTexture(GL_TEXTURE_2D, tex);
    };
    if (velocityTarget) bind(velocityTarget->GetColorTexture(0));
    // The bloom textures fill the list from its start, so the first gap ends it.
    for (DFBOTexture* b : bloomTexture) {
      if (!b) break;
      bind(b->GetColorTexture(0));
    }
    if (distorter && distorter->IsEnabled() && distorter->GetTexture())
      bind(distorter->GetTexture()->GetTextureID());
    if (masker && masker->IsEnabled() && masker->GetTexture()) bind(masker->GetTexture()->GetTextureID());
    bind(renderTarget->GetDepthTexture());
    if (renderTarget->GetColorBufferCount() > 1) bind(renderTarget->GetColorTexture(1));
    pipe->SetActiveTexture(0);
  }
  if (pipe) {
    // The rectangle must be painted whatever depth the window holds, and must leave no depth of
    // its own.
    pipe->Disable(DPipe::DEPTH_TEST);
    pipe->Disable(DPipe::DEPTH_WRITE);
  }
  renderTarget->Paint(r, 1.0f - blurAlpha[0]);
  if (f1 && secondTarget) {
    ctx->BindFramebuffer(nullptr);
    m->UnbindAll();
    // Without a loaded second filter the second target is painted with no program bound.
    if (filter[1]) m->BindSet(0, filter[1], 0);
    secondTarget->Paint(r, 1.0f - blurAlpha[0], renderTarget, true);
    m->UnbindAll();
  } else if (f1) {
    m->UnbindAll();
  }
  PaintProjectorOverlays(r);
}

// Lays the mask and the edge strips over the window in window pixels; without a shell the far
// corner of r sets the span. It returns before touching any state when neither is enabled.
void WorldMotionBlur::PaintProjectorOverlays(const QRect& r) {
  WorldScene* scene = renderer ? renderer->GetScene() : nullptr;
  DEdgeBlend* eb = scene ? scene->GetEdgeBlend() : nullptr;
  const bool mask = masker && masker->IsEnabled() && masker->GetTexture();
  const bool edges = eb && eb->IsEnabled();
  if (!mask && !edges) return;
  // Over the composited frame: the mask's shape, then the edge strips, each
  // blended by its alpha. The pipe's record of the state is kept true.
  const DGL& gl = DGL::Get();
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  int w = r.x + r.wid, h = r.y + r.hgt;
  if (app && app->GetShell()) {
    w = app->GetShell()->GetWidth();
    h = app->GetShell()->GetHeight();
  }
  gl.Ortho(0, w, 0, h, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_FOG);
  gl.ActiveTextureARB(GL_TEXTURE0);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Color4f(1, 1, 1, 1);
  if (mask) marlPaintTexturedRect(masker->GetTexture(), r.x, r.y, r.wid, r.hgt, 1);
  if (edges) eb->Paint();
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  // The matrix mode is among the pushed attributes, so popping them last also ends the switching
  // between the two matrix stacks.
  gl.PopAttrib();
}
