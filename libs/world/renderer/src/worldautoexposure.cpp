/*
 * Draws an image through a chain of ever smaller float targets, reads back the last one drawn and
 * steers an exposure by its brightness. Create builds the chain and has to run with a base before
 * Measure can return anything but 0. Update is the driver: it lets Adapt move the exposure towards
 * the current target, and once the sample time has passed it calls Measure and passes the result
 * to TargetFor. The timer and lastUpdate share one time base, so they are reset together.
 */
#include <marl/dfbotexture.h>
#include <marl/dgl.h>
#include <marl/dgpushader.h>
#include <marl/dgpushadermanager.h>
#include <marl/dpipe.h>
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qrect.h>
#include <tessel/qshell.h>
#include <world/worldautoexposure.h>
#include <world/worldrenderer.h>

#include <cmath>
#include <cstring>
#include <string>

#include "worldquad.h"

namespace {
std::string Key(const char* prefix, const char* rest) {
  return std::string(prefix ? prefix : "") + rest;
}

// 1080 gives 2048, an exact power stays as it is, and anything below 1 gives 1.
int PowerOfTwoAtLeast(int v) {
  int p = 1;
  while (p < v) p *= 2;
  return p;
}
}  // namespace

// Minimum and maximum both start at 1, so TargetFor answers 1 for any luminance until LoadSettings
// widens the range.
WorldAutoExposure::WorldAutoExposure()
    : base(nullptr),
      lastLevel(-1),
      probeLuminance(0),
      probeFrames(0),
      renderer(nullptr),
      timePerSample(100),
      luminance(0),
      filterValue(0),
      gain(0.05f),
      offset(1),
      gradient(0),
      minimum(1),
      maximum(1),
      target(1),
      exposure(1),
      lastUpdate(0) {
  for (DFBOTexture*& l : level) l = nullptr;
  std::memset(probePixel, 0, sizeof(probePixel));
  programs[0] = programs[1] = programs[2] = 0;
  timer.Start();
}

WorldAutoExposure::~WorldAutoExposure() {
  for (DFBOTexture*& l : level) {
    delete l;
    l = nullptr;
  }
  // A reference of 0 marks a program that was not loaded, so only positive ones are released. The
  // base is not deleted because it belongs to the caller.
  if (DGPUShaderManager* m = marlPeekGPUShaderManager())
    for (int32_t& p : programs)
      if (p > 0) m->Release(p);
}

void WorldAutoExposure::LoadSettings(QInfo* info, const char* p) {
  if (!info) return;
  offset = info->GetFloat(Key(p, ".offset").c_str(), 1.0f);
  gradient = info->GetFloat(Key(p, ".gradient").c_str(), 0.0f);
  minimum = info->GetFloat(Key(p, ".min").c_str(), 0.4f);
  maximum = info->GetFloat(Key(p, ".max").c_str(), 9999.0f);
  gain = info->GetFloat(Key(p, ".filter_gain").c_str(), 0.05f);
  timePerSample = info->GetInt(Key(p, ".time_per_sample").c_str(), 100);
}

void WorldAutoExposure::Create(DFBOTexture* base_, WorldRenderer* renderer_) {
  renderer = renderer_;
  if (!base_) {
    qwarn("WorldAutoExposure:Create(); passed fboBase=0 - not creating");
    return;
  }
  base = base_;
  int w = PowerOfTwoAtLeast(base->GetWidth()), h = PowerOfTwoAtLeast(base->GetHeight());
  lastLevel = -1;
  // A 1920 x 1080 base rounds up to 2048 x 2048, halves to 1024 and is capped, so level 0 is 512 x
  // 512. Halving on from there reaches 1 x 1 at level 9, which becomes lastLevel.
  for (int i = 0; i < MAX_LEVELS; i++) {
    w = w / 2 > 1 ? w / 2 : 1;
    h = h / 2 > 1 ? h / 2 : 1;
    if (w > MAX_LEVEL_SIZE) w = MAX_LEVEL_SIZE;
    if (h > MAX_LEVEL_SIZE) h = MAX_LEVEL_SIZE;
    if (!level[i]) {
      level[i] = new DFBOTexture(w, h, 0, 16);
      level[i]->SetInternalFormat(GL_RGBA16F_ARB);
      level[i]->NoDepthBuffer();
      level[i]->Create();
    }
    lastLevel = i;
    if (w == 1 && h == 1) break;
  }
  DGPUShaderManager* m = marlGetGPUShaderManager();
  std::string folder = renderer ? renderer->GetFullscreenShaderPath() : "";
  if (!programs[0]) programs[0] = m->LoadVertexShader((folder + "/luminance_downsample_v.cg").c_str());
  if (!programs[1]) programs[1] = m->LoadFragmentShader((folder + "/luminance_downsample_f.cg").c_str());
}

void WorldAutoExposure::Adapt(int32_t t) {
  // Each step closes the fraction gain of the gap: with gain 0.05, filter 1 and target 2, two
  // steps give 1.05 and then 1.0975. The cap bounds the loop after a long stall; time beyond it is
  // dropped, since lastUpdate still moves to t.
  int n = t - lastUpdate;
  if (n > 100) n = 100;
  for (int i = 0; i < n; i++) filterValue = (1 - gain) * filterValue + gain * target;
  if (n > 0) exposure = filterValue;
  lastUpdate = t;
}

float WorldAutoExposure::TargetFor(float lum) const {
  // Near-black images take the maximum instead of dividing by almost nothing. With gradient 0.1
  // and offset 1, a luminance of 0.5 gives 1.2 before clamping.
  float t = lum > 0.01f ? gradient / lum + offset : maximum;
  if (t < minimum) t = minimum;
  if (t > maximum) t = maximum;
  return t;
}

void WorldAutoExposure::Update() {
  const int32_t t = timer.GetMilliSeconds();
  // Has to come before the restart, because t still counts from the same start as lastUpdate.
  Adapt(t);
  if (t < timePerSample) return;
  timer.Restart();
  lastUpdate = 0;
  luminance = Measure();
  // Written as a negation so that NaN is rejected along with 0; the previous target then stays in
  // force.
  if (!(luminance > 0)) return;
  target = TargetFor(luminance);
}

// Setting all three leaves the filter no gap to close, so the value holds until a measurement
// moves the target.
void WorldAutoExposure::SetExposure(float value) {
  target = value;
  exposure = value;
  filterValue = value;
}

float WorldAutoExposure::GetProbeLuminance() {
  probeFrames = PROBE_FRAMES;
  return probeLuminance;
}

// The divisor is n even when values are skipped, so a non-finite value counts as 0: reds of 1 and
// infinity average to 0.5.
float WorldAutoExposure::AverageLuminance(const float* rgba, int n) {
  if (n <= 0) return 0;
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < n; i++)
    for (int c = 0; c < 3; c++)
      if (std::isfinite(rgba[4 * i + c])) sum[c] += rgba[4 * i + c];
  const float k = 1.0f / float(n);
  return Luminance(sum[0] * k, sum[1] * k, sum[2] * k);
}

float WorldAutoExposure::Measure() {
  QGLContext* ctx = QGLContext::GetCurrent();
  if (!base || !ctx) return 0;
  const DGL& gl = DGL::Get();
  GLint keptViewport[4] = {0, 0, 0, 0};
  gl.GetIntegerv(GL_VIEWPORT, keptViewport);
  DFBOTexture* keptRead = ctx->BindReadFramebuffer(base, true);
  DFBOTexture* keptDraw = ctx->BindDrawFramebuffer(nullptr);
  gl.MatrixMode(GL_TEXTURE);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  DGPUShaderManager* m = marlPeekGPUShaderManager();
  DGPUShader* v = (m && programs[0]) ? m->GetGPUShader(programs[0]) : nullptr;
  DGPUShader* f = (m && programs[1]) ? m->GetGPUShader(programs[1]) : nullptr;
  DFBOTexture* last = base;
  base->Resolve();
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_CULL_FACE);
  gl.ActiveTextureARB(GL_TEXTURE0_ARB);
  gl.Enable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Stops before a level one pixel wide, so a chain ending in 2 x 2 and 1 x 1 is drawn only as far
  // as 2 x 2.
  for (int i = 0; i < MAX_LEVELS && level[i] && level[i]->GetWidth() > 1; i++) {
    DFBOTexture* src = i == 0 ? base : level[i - 1];
    DFBOTexture* dst = level[i];
    ctx->BindReadFramebuffer(src, true);
    ctx->BindDrawFramebuffer(dst);
    gl.Viewport(0, 0, dst->GetWidth(), dst->GetHeight());
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, dst->GetWidth(), 0, dst->GetHeight(), -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    // The modelview is identity here, so the projection alone is the combined matrix.
    if (v && v->HasParam(DGPUShader::P_MODELVIEWPROJ)) {
      float pr[16];
      gl.GetFloatv(GL_PROJECTION_MATRIX, pr);
      v->SetMatrix(DGPUShader::P_MODELVIEWPROJ, pr);
    }
    if (f) f->SetFloat(DGPUShader::P_TEXELSIZE, 1.0f / float(src->GetWidth()));
    if (m && programs[0] && programs[1]) m->BindSet(programs[0], programs[1], 0);
    // The whole level, drawn directly: a level can be one pixel high.
    const float w = float(dst->GetWidth()), h = float(dst->GetHeight());
    gl.ActiveTextureARB(GL_TEXTURE0_ARB);
    gl.BindTexture(GL_TEXTURE_2D, src->GetColorTexture(0));
    WorldTexturedQuad(gl, w, h);
    last = dst;
  }
  if (m) m->UnbindAll();
  // The last level can be narrower or lower than 2 pixels (a wide base
  // gives 2 x 1): read only the pixels it has.
  ctx->BindReadFramebuffer(last);
  // Pack settings left by other code could make the read write outside px, which holds just 2 x 2
  // tightly packed RGBA pixels.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
  gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
  const int rw = last->GetWidth() < 2 ? last->GetWidth() : 2;
  const int rh = last->GetHeight() < 2 ? last->GetHeight() : 2;
  float px[16] = {};
  gl.ReadPixels(0, 0, rw, rh, GL_RGBA, GL_FLOAT, px);
  const float result = AverageLuminance(px, rw * rh);
  if (probeFrames > 0) {
    probeFrames--;
    ctx->BindReadFramebuffer(base);
    int mx = app ? app->GetMouseX() : 0, my = app ? app->GetMouseY() : 0;
    int sh = (app && app->GetShell()) ? app->GetShell()->GetHeight() : 0;
    // Mouse rows count from the top and GL rows from the bottom: in a shell 1080 high, mouse row 0
    // reads row 1079. Without an app this gives -1 and the probe is skipped.
    int y = sh - my - 1;
    if (mx >= 0 && y >= 0 && mx < base->GetWidth() && y < base->GetHeight()) {
      gl.ReadPixels(mx, y, 1, 1, GL_RGBA, GL_FLOAT, probePixel);
      probeLuminance = Luminance(probePixel[0], probePixel[1], probePixel[2]);
    }
  }
  ctx->BindReadFramebuffer(keptRead);
  ctx->BindDrawFramebuffer(keptDraw);
  gl.Viewport(keptViewport[0], keptViewport[1], keptViewport[2], keptViewport[3]);
  gl.MatrixMode(GL_TEXTURE);
  gl.PopMatrix();
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  // The GL calls above went around the pipe's state cache, so the pipe has to be synchronised
  // before others draw through it.
  if (renderer && renderer->GetPipe()) renderer->GetPipe()->Sync();
  return result;
}
