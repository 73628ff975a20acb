/*
 * Runs the start lights of a race and paints them. Paint turns the race's light timer into a
 * stage, and a new stage sounds a horn; the stage then selects both the lamp nodes enabled in the
 * track's scene graph and the texture row drawn on screen. Painting also drives the start, since
 * Paint itself calls GoGreen, so it has to be called regularly even when the lights are not shown.
 * Once the race runs, the same timer fades the quad out. Horns and texture are optional, and the
 * sequence works without them.
 */
#include <engine/session/vstartlights.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vaudiosample.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/track/vtrack.h>

#include <algorithm>
#include <cstdio>

#include <marl/dgl.h>
#include <marl/dglobal.h>
#include <marl/dtexture.h>
#include <marl/dtexturemanager.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <world/worldnode.h>
#include <world/worldscene.h>

namespace {

VStartLights* g_current = nullptr;

constexpr int kFadeHoldMs = 1000;  // fully visible after the start
constexpr int kFadeMs = 1000;      // then gone over this
constexpr float kVirtualWidth = 800;
constexpr float kTextureWidth = 512, kTextureHeight = 256;

bool PaintLights(VRace* race) {
  // With no current instance the result is true, which is also what Paint returns except when the
  // fade ends.
  return g_current ? g_current->Paint(race) : true;
}

// The caller owns the result and frees it with DropHorn. Null means no audio, no such file or a
// sample that did not load.
VAudioProducer* LoadHorn(const char* name) {
  if (!vmgr || !vmgr->GetAudio() || !QFileExists(name)) return nullptr;
  auto* horn = new VAudioProducer(name);
  if (!horn->GetSample() || !horn->GetSample()->IsLoaded()) {
    horn->Destroy();
    delete horn;
    return nullptr;
  }
  horn->SetLoop(false);
  horn->SetVolume(1.0f);
  return horn;
}

// Takes the pointer by reference to clear it, so a second call does nothing.
void DropHorn(VAudioProducer*& horn) {
  if (!horn) return;
  horn->Destroy();
  delete horn;
  horn = nullptr;
}

}  // namespace

// Before C++17 a static constexpr array indexed at run time needs this definition outside the
// class to link.
constexpr uint8_t VStartLights::PATTERN[STAGES];

VStartLights::VStartLights() {
  hornLo = LoadHorn("data/audio/horn_lo.wav");
  // Without the low horn no horn sounds.
  if (hornLo) hornHi = LoadHorn("data/audio/horn_hi.wav");
  if (marlPeekDGlobal() && QFileExists("data/images/race.tga"))
    texture = marlGetTextureRef("data/images/race.tga");
}

VStartLights::~VStartLights() {
  if (g_current == this) g_current = nullptr;
  DropHorn(hornLo);
  DropHorn(hornHi);
  // The globals may already be gone at shutdown, so the texture is released only if its manager
  // still exists.
  DGlobal* g = marlPeekDGlobal();
  if (texture && g && g->GetTextureManager()) g->GetTextureManager()->Release(texture);
}

void VStartLights::SetCurrent(VStartLights* lights) {
  g_current = lights;
}

VStartLights* VStartLights::GetCurrent() {
  return g_current;
}

void VStartLights::FillRaceHooks(VRaceHooks* hooks) {
  hooks->paintLights = PaintLights;
}

void VStartLights::PlayHorn(bool high) {
  if (!hornLo) return;
  // A missing high horn is replaced by the low one. The counters below follow what was asked for,
  // not which sample played.
  VAudioProducer* horn = high && hornHi ? hornHi : hornLo;
  horn->SetVolume(1.0f);
  horn->Play();
  if (high)
    highHorns++;
  else
    lowHorns++;
}

// Returns false once, on the call that ends the fade, and true otherwise.
bool VStartLights::Paint(VRace* race) {
  painted = false;
  QTimer* timer = race->GetLightTimer();
  const bool show = (race->GetFlags() & VRace::FLAG_SHOW_START_LIGHTS) != 0;
  if (race->GetState() == VRace::START_LIGHTS) {
    // With 1000 ms per light, 2500 ms gives stage 2. The last stage holds however late the call
    // comes, and the time per light must not be 0.
    const int stage = std::min(STAGES - 1, timer->GetMilliSeconds() / race->GetTimePerLight());
    // Acting only on a change gives one horn per stage, however many frames the stage lasts.
    if (stage != race->GetLightStage()) {
      race->SetLightStage(stage);
      PlayHorn(stage == STAGES - 1);
      if (race->GetFlags() & VRace::FLAG_SHOW_START_NUMBERS) {
        if (VInfoPaint* info = vmgr ? vmgr->GetInfoPaint() : nullptr) {
          char text[16];
          // Counts down, reaching 0 at the last stage.
          std::snprintf(text, sizeof(text), "%d", STAGES - 1 - stage);
          info->SetText(text);
        }
      }
    }
    // With the flag off the quad is fully transparent, but the track's lamps, the horns and the go
    // still follow the timer.
    alpha = show ? 1.0f : 0.0f;
    SetLights(race->GetLightStage());
    PaintQuad(alpha);
    // Comes last, so the lamps and the quad already show this stage when the race is told to go.
    if (race->GetLightStage() > 3) race->GoGreen();
    return true;
  }
  if (race->GetState() != VRace::RUNNING || !timer->IsRunning()) return true;
  // The fade after the start: full for a second, gone over the next.
  const int t = timer->GetMilliSeconds();
  // At 1500 ms this is -127 + 255 = 128, and at 2000 ms it is 0. It first turns negative at 2004
  // ms, because the integer division rounds toward zero.
  const int v = t < kFadeHoldMs ? 255 : (kFadeHoldMs - t) * 255 / kFadeMs + 255;
  if (v < 0) {
    // With the timer stopped, later calls leave at the check above, so the end is reported once.
    timer->Stop();
    alpha = 0;
    return false;
  }
  alpha = show ? float(v) / 255.0f : 0.0f;
  PaintQuad(alpha);
  return true;
}

void VStartLights::SetLights(int stage) {
  // Stored before the early return below, because PaintQuad takes its texture row from it even
  // when there is no track or scene graph.
  shownStage = std::clamp(stage, 0, STAGES - 1);
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  WorldScene* graph = scene ? scene->GetGraph() : nullptr;
  if (!track || !graph) return;
  for (int k = 0; k < 3; k++) {
    if (track->lights[k].IsEmpty()) continue;
    qstring name = "data/tracks/";
    name += track->shortName;
    name += "/";
    name += track->lights[k];
    name += ".dof";
    WorldNode* node = graph->FindNode(name.cstr());
    if (!node) continue;
    // Bit k of the stage's pattern is lamp k, so a value of 5 would light lamps 0 and 2.
    if (PATTERN[shownStage] & (1 << k))
      node->Enable();
    else
      node->Disable();
  }
}

void VStartLights::PaintQuad(float alpha_) {
  DTexture* tex = texture ? marlGetTexture(texture) : nullptr;
  if (!tex || !app || !app->GetShell()) return;
  // Set only past the checks above, so it tells whether a quad was really drawn in this call.
  painted = true;
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  const float vy = info ? float(info->GetInt("stats.lights_y", 50)) : 50.0f;
  // The lamps are round: the host's stretch of the virtual screen over a
  // wide (or tall) window is taken out of the quad, about the middle of
  // the screen.
  const float stretch = vmgr ? vmgr->GetHudStretch() : 1.0f;
  float w = ScaleToScreenWidth(QUAD_WIDTH), hq = ScaleToScreenY(QUAD_HEIGHT);
  // Either way the quad shrinks and never grows: a stretch of 1.25 takes a width of 200 to 160,
  // and 0.8 takes a height of 100 to 80.
  if (stretch > 1)
    w /= stretch;
  else if (stretch < 1)
    hq *= stretch;
  const float x0 = ScaleToScreenX(kVirtualWidth / 2) - w / 2;
  const float x1 = x0 + w;
  const int h = app->GetShell()->GetHeight();
  // The setting is a distance down from the top edge while y runs upward, so y0 is the top of the
  // quad and y1 lies below it.
  const float y0 = float(h) - ScaleToScreenY(vy);
  const float y1 = y0 - hq;
  // Row s of the texture: x 0..153, y 50 s..50 s + 50 (image rows from the
  // top; the texture's t runs up from the image's bottom row).
  const float u1 = QUAD_WIDTH / kTextureWidth;
  // Stage 2 with rows of 50 starts at 1 - 100/256, about 0.61, and ends at about 0.41.
  const float vTop = 1.0f - float(shownStage * QUAD_HEIGHT) / kTextureHeight;
  const float vBottom = vTop - QUAD_HEIGHT / kTextureHeight;
  const DGL& gl = DGL::Get();
  gl.Enable(GL_TEXTURE_2D);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Disable(GL_LIGHTING);
  gl.Color4f(1, 1, 1, alpha_);
  tex->Select();
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, vTop);
  gl.Vertex2f(x0, y0);
  gl.TexCoord2f(u1, vTop);
  gl.Vertex2f(x1, y0);
  gl.TexCoord2f(u1, vBottom);
  gl.Vertex2f(x1, y1);
  gl.TexCoord2f(0, vBottom);
  gl.Vertex2f(x0, y1);
  gl.End();
  // What is painted after the lights (the race view's boxes) is untextured.
  gl.Disable(GL_TEXTURE_2D);
  // Back to opaque white, so the fade's alpha does not carry over into later drawing.
  gl.Color4f(1, 1, 1, 1);
}
