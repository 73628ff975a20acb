#include <engine/session/vpaintstate.h>
#include <engine/session/vsplash.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>

#include <marl/dbitmaptexture.h>
#include <marl/dgl.h>
#include <marl/dmesh.h>
#include <marl/dpoly.h>
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qimage.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <tessel/qwindowmanager.h>

#include <memory>

namespace {

// The splash: one set for the process.
struct Splash {
  int displayTime = 0, fadeTime = 0;  // ms
  int alpha = 255;                    // of the last paint
  std::unique_ptr<QTimer> stopwatch;
  DBitMapTexture* texture = nullptr;  // one reference held
  std::unique_ptr<DMesh> mesh;
};
Splash g_splash;

QCanvas* DrawingCanvas() {
  if (!app) return nullptr;
  if (app->GetBC()) return app->GetBC()->GetCanvas();
  return app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

int Monitors() {
  const int m = vmgr ? vmgr->GetMonitors() : 1;
  return m < 1 ? 1 : m;
}

int SettingInt(const char* key, int def) {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  return info ? info->GetInt(key, def) : def;
}

constexpr int kMaxSplashTime = 3600 * 1000;  // ms

// A setting that must lie in lo..hi: one outside is refused with a warning.
int SettingIntInRange(const char* key, int lo, int hi, int def) {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  return info ? info->GetIntInRange(key, lo, hi, def) : def;
}

void ReleaseTexture(DBitMapTexture*& t) {
  if (t && t->Detach()) delete t;
  t = nullptr;
}

// A texture of the picture: uncompressed RGB, so that it shows as drawn.
DBitMapTexture* TextureOf(const QImage& img) {
  auto* t = new DBitMapTexture();
  t->DisableCompression();
  t->SetInternalFormat(GL_RGB);
  t->FromBitMap(&img);
  return t;
}

// One quad of w x h centred on the origin showing the whole picture.
std::unique_ptr<DMesh> QuadOf(DBitMapTexture* t, const QImage& img, int w, int h) {
  auto mesh = std::make_unique<DMesh>();
  mesh->Allocate(1);
  mesh->AddRect(w, h, 0, 0);
  // A picture whose sides are not powers of two lies in the lower-left
  // corner of its padded texture, whose rows the rectangle counts from the
  // top.
  const int top = t->GetHeight() > img.GetHeight() ? t->GetHeight() - img.GetHeight() : 0;
  if (DPoly* p = mesh->GetPoly(0)) p->SetTextureRect(t, 0, top, img.GetWidth(), img.GetHeight(), 0);
  return mesh;
}

}  // namespace

bool ShowImage(const char* path, bool swap, int fadeTime) {
  if (!path || !path[0]) return false;
  QImage img(path);
  if (!img.IsRead()) return false;
  QCanvas* cv = DrawingCanvas();
  if (!cv) return false;
  DBitMapTexture* texture = TextureOf(img);
  const int w = cv->GetWidth() / Monitors(), h = cv->GetHeight();
  std::unique_ptr<DMesh> mesh = QuadOf(texture, img, w, h);
  // With two monitors the picture takes the left one.
  if (Monitors() == 2) mesh->x -= float(w) / 2;
  DPoly* poly = mesh->GetPoly(0);
  cv->Select();
  const DGL& gl = DGL::Get();
  gl.ClearColor(0, 0, 0, 1);
  if (fadeTime < 1) {
    cv->Clear();
    mesh->Paint();
    if (swap) SwapAppBuffers();
  } else {
    QTimer watch;
    watch.Start();
    poly->SetBlendMode(DPoly::BLEND_ALPHA);
    for (;;) {
      const float f = float(watch.GetMilliSeconds()) / float(fadeTime);
      cv->Clear();
      poly->SetAlpha(f < 1 ? (f < 0 ? 0 : f) : 1);
      mesh->Paint();
      SwapAppBuffers();
      if (f >= 1) break;
    }
  }
  mesh.reset();
  ReleaseTexture(texture);
  return true;
}

void SplashClear() {
  g_splash.mesh.reset();
  ReleaseTexture(g_splash.texture);
  g_splash.stopwatch.reset();
}

bool SplashLoad(const char* path) {
  SplashClear();
  if (!path || !path[0]) return false;
  QImage img(path);
  if (!img.IsRead()) {
    qwarn("Can't load splash image (%s)", path);
    return false;
  }
  // Each at most an hour: their sum and the fade's steps stay within an int.
  g_splash.displayTime = SettingIntInRange("splash.time", 0, kMaxSplashTime, 0);
  g_splash.fadeTime = SettingIntInRange("splash.fade_time", 0, kMaxSplashTime, 0);
  g_splash.alpha = 255;
  g_splash.stopwatch = std::make_unique<QTimer>();
  g_splash.texture = TextureOf(img);
  g_splash.mesh = QuadOf(g_splash.texture, img, SettingInt("splash.width", 128) / Monitors(),
                         SettingInt("splash.height", 128));
  if (DPoly* p = g_splash.mesh->GetPoly(0)) p->SetBlendMode(DPoly::BLEND_ALPHA);
  return true;
}

int SplashAlphaAt(int t) {
  if (t <= g_splash.displayTime) return 255;
  // A fade time of 0 ends the splash when its display time is over.
  if (g_splash.fadeTime <= 0) return 0;
  int alpha = (g_splash.displayTime - t) * 255 / g_splash.fadeTime + 255;
  return alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
}

void SplashPaint() {
  if (!g_splash.texture || !g_splash.stopwatch) return;
  if (!g_splash.stopwatch->IsRunning()) g_splash.stopwatch->Start();
  const int t = g_splash.stopwatch->GetMilliSeconds();
  if (t > g_splash.displayTime + g_splash.fadeTime) {
    SplashClear();
    return;
  }
  g_splash.alpha = SplashAlphaAt(t);
  if (DPoly* poly = g_splash.mesh->GetPoly(0)) poly->SetAlpha(float(g_splash.alpha) / 255.0f);
  const VPaintState paintState(VPaintState::ManagerPipe());
  const DGL& gl = DGL::Get();
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_BLEND);
  if (QCanvas* cv = DrawingCanvas()) {
    cv->Set2D();
    cv->Set3D();
  }
  // One pass: the splash lies over the picture, not into its alpha.
  const int twoPass = DPoly::twoPassAlpha;
  DPoly::twoPassAlpha = 0;
  g_splash.mesh->Paint();
  DPoly::twoPassAlpha = twoPass;
}

int SplashGetAlpha() {
  return g_splash.alpha;
}

int SplashGetDuration() {
  return g_splash.displayTime + g_splash.fadeTime;
}

bool SplashIsActive() {
  return g_splash.stopwatch != nullptr;
}

void PaintWindowsOverlay() {
  if (QCanvas* cv = DrawingCanvas()) {
    cv->Set3D();
    cv->Set2D();
  }
  const DGL& gl = DGL::Get();
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_TEXTURE_2D);
  gl.Disable(GL_FOG);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl.Color4f(1, 1, 1, 1);
  if (app && app->GetWindowManager()) app->GetWindowManager()->PaintAll();
}

void CommandImage(const VCommandCall& call) {
  if (!ShowImage(call.args, true, 0)) CommandPrintf("Can't load image");
}
