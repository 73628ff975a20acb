/*
 * Paints a turning busy image, and a second, still image over it while the state is BUSY_NETWORK.
 * The constructor takes the texture references and starts a stopwatch, and the destructor gives
 * both up. Paint derives the angle from the stopwatch, so the speed does not depend on how often
 * it is called.
 */
#include <engine/session/vloadingindicator.h>
#include <engine/session/vpaintstate.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>

#include <cmath>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>

namespace {
constexpr int kStepMs = 250;       // one 45-degree step
constexpr int kRestartMs = 60000;  // the stopwatch restarts after a minute

// Clears the reference even when the graphics library is already gone, so a second call does
// nothing.
void ReleaseRef(int& ref) {
  DGlobal* g = marlPeekDGlobal();
  if (ref && g && g->GetTextureManager()) g->GetTextureManager()->Release(ref);
  ref = 0;
}
}  // namespace

VLoadingIndicator::VLoadingIndicator() : stopwatch(new QTimer()) {
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  if (info && info->PathExists("loading.indicator_pos")) {
    int r[4] = {0, 0, 100, 100};
    info->GetInts("loading.indicator_pos", 4, r, 0);
    pos = QRect{r[0], r[1], r[2], r[3]};
  }
  // The images need the graphics library; without it they stay empty.
  if (marlPeekDGlobal()) {
    busyImage = marlGetTextureRef("data/images/loading_busy.tga");
    readyImage = marlGetTextureRef("data/images/loading_ready.tga");
    networkImage = marlGetTextureRef("data/images/loading_network.tga");
  }
  stopwatch->Reset();
  stopwatch->Start();
}

VLoadingIndicator::~VLoadingIndicator() {
  ReleaseRef(busyImage);
  ReleaseRef(readyImage);
  ReleaseRef(networkImage);
  delete stopwatch;
}

int VLoadingIndicator::GetRotationStep() {
  // A minute is 240 steps, exactly 30 full turns, so the restart at step 0 causes no visible jump.
  if (stopwatch->GetMilliSeconds() > kRestartMs) {
    stopwatch->Reset();
    stopwatch->Start();
  }
  // Eight steps make a turn in two seconds. At 1300 ms the step is 5, which is 225 degrees.
  return (stopwatch->GetMilliSeconds() / kStepMs) % 8;
}

void VLoadingIndicator::GetScreenRect(int windowHeight, QRect* out) const {
  out->wid = int(ScaleToScreenWidth(float(pos.wid)));
  out->hgt = int(ScaleToScreenY(float(pos.hgt)));
  out->x = int(ScaleToScreenX(float(pos.x)));
  // Flips y to count from the bottom of the window; the quad extends downwards from here.
  out->y = windowHeight - int(ScaleToScreenY(float(pos.y)));
}

void VLoadingIndicator::Paint() {
  if (!IsEnabled() || state == OFF || state == READY) return;
  if (!app || !app->GetShell()) return;
  const VPaintState paintState(VPaintState::ManagerPipe());
  QRect r;
  GetScreenRect(app->GetShell()->GetHeight(), &r);
  const DGL& gl = DGL::Get();
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Color4f(1, 1, 1, 1);
  // Both images share this rectangle; the texture selected and the texture matrix in force at the
  // call decide what appears.
  auto quad = [&]() {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 1);
    gl.Vertex2f(float(r.x), float(r.y));
    gl.TexCoord2f(1, 1);
    gl.Vertex2f(float(r.x + r.wid), float(r.y));
    gl.TexCoord2f(1, 0);
    gl.Vertex2f(float(r.x + r.wid), float(r.y - r.hgt));
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(float(r.x), float(r.y - r.hgt));
    gl.End();
  };
  if (DTexture* t = busyImage ? marlGetTexture(busyImage) : nullptr) t->Select();
  // Texture coordinates turned about the image centre: translate (0.5,
  // 0.5), rotate about z, translate back, as one column-major matrix.
  const float a = float(GetRotationStep()) * 45.0f * 3.14159265f / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  // At 90 degrees c is 0 and s is 1, so the translation is (1, 0) and the centre (0.5, 0.5) maps
  // to itself.
  const float m[16] = {
      c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0.5f - 0.5f * c + 0.5f * s, 0.5f - 0.5f * s - 0.5f * c, 0, 1};
  gl.MatrixMode(GL_TEXTURE);
  gl.LoadMatrixf(m);
  quad();
  // Without this reset the network image and later textured drawing would be turned as well.
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  if (state == BUSY_NETWORK) {
    if (DTexture* t = networkImage ? marlGetTexture(networkImage) : nullptr) t->Select();
    quad();
  }
}
