// Console words of the environment, rendering and views: the weather and
// the sky settings, the current track's sun and time of day, the
// renderer's switches and motion blur, the projector warp, blend mask and
// edge blending, the debug displays and the window. None of them saves
// what it sets, except "distort save", which writes the warp settings into
// the main tree.
#include <engine/session/execcommand.h>
#include <engine/session/vliveenvmap.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vsplash.h>
#include <engine/session/vstatscommands.h>
#include <engine/session/vtodcommand.h>
#include <engine/track/venv.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <marl/ddistorter.h>
#include <marl/dedgeblend.h>
#include <marl/dgl.h>
#include <marl/dmasker.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qxwindow.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <engine/session/vcommandbuiltins.h>

namespace {

// Extra sources for most words below. InstallFamilyWords ORs these bits into the default mask, so
// a row with 0 here is not closed: it keeps the console, command file and engine sources that
// ResetDefaults gives, but does not open to scripts or the network through this table.
constexpr uint32_t kFromScriptAndNetwork = VCommandSourceBit(VCMD_SCRIPT) | VCommandSourceBit(VCMD_NETWORK);

// atof reports no errors: an argument that does not start with a number reads as 0, and text after
// the number is ignored. "rain 0.5x" therefore sets 0.5 and "rain abc" sets 0. Handlers that treat
// 0 specially, such as fast time and flare, depend on this.
float Real(const VCommandCall& call) {
  return float(std::atof(call.args));
}

Venv* Env() {
  return vmgr ? vmgr->GetEnvironment() : nullptr;
}
// The running scene's own graph comes first; the manager's graph stands in when there is no scene
// or the scene has none. The result can still be null, so callers check it.
WorldScene* Graph() {
  if (!vmgr) return nullptr;
  VScene* scene = vmgr->GetScene();
  return scene && scene->GetGraph() ? scene->GetGraph() : vmgr->GetSceneGraph();
}
WorldShaderParams* Sky() {
  WorldScene* g = Graph();
  return g ? g->GetShaderParams() : nullptr;
}
// The track owns the sun and this pointer is only borrowed. Handlers look it up afresh on each
// call instead of keeping it, so a change of track cannot leave them with an old one. Null when
// there is no manager, track or sun.
VSun* Sun() {
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  return track ? track->sun.get() : nullptr;
}
WorldRendererBase* Renderer() {
  WorldScene* g = Graph();
  return g ? g->GetRenderer() : nullptr;
}
// Only a WorldRenderer has motion blur. The dynamic_cast gives null for a null renderer as well as
// for another renderer class, and the blur, warp and mask words then do nothing.
WorldMotionBlur* MotionBlur() {
  auto* r = dynamic_cast<WorldRenderer*>(Renderer());
  return r ? r->GetMotionBlur() : nullptr;
}

// --- Weather and sky -----------------------------------------------------------

void CommandSunny(const VCommandCall& call) {
  if (Venv* e = Env()) e->SetSunny(Real(call));
}
void CommandClouds(const VCommandCall& call) {
  if (Venv* e = Env()) e->SetClouds(Real(call));
}
void CommandCloudHeight(const VCommandCall& call) {
  if (Venv* e = Env()) e->SetCloudHeight(Real(call));
}
void CommandCloudSpeedX(const VCommandCall& call) {
  // The speed is set as a pair, so the other axis is read back and passed on unchanged: with a
  // speed of (2, 3), "cloudspeed x 5" asks for (5, 3).
  if (Venv* e = Env()) e->SetCloudSpeed(Real(call), e->GetCloudSpeed()[1]);
}
void CommandCloudSpeedY(const VCommandCall& call) {
  if (Venv* e = Env()) e->SetCloudSpeed(e->GetCloudSpeed()[0], Real(call));
}
// The replies show the value as typed, before the weather clamps it.
void CommandRain(const VCommandCall& call) {
  const float v = Real(call);
  if (Venv* e = Env()) e->SetRain(v);
  // The reply does not depend on an environment: without one the typed value is still echoed. Snow
  // and thunder answer in the same way.
  CommandPrintf("Rain set to %.2f\n", v);
}
void CommandSnow(const VCommandCall& call) {
  const float v = Real(call);
  if (Venv* e = Env()) e->SetSnow(v);
  CommandPrintf("Snow set to %.2f\n", v);
}
void CommandThunder(const VCommandCall& call) {
  const float v = Real(call);
  if (Venv* e = Env()) e->SetThunder(v);
  CommandPrintf("Thunder set to %.2f\n", v);
}

// Common body of the words that set one float of the sky's shader parameters. The word argument
// indexes the array directly without a range check, so pass only the enumerators of
// WorldShaderParams, as the handlers below do.
void SkyWord(const VCommandCall& call, int word) {
  if (WorldShaderParams* p = Sky()) p->word[word] = Real(call);
}
void CommandExposure(const VCommandCall& call) {
  SkyWord(call, WorldShaderParams::EXPOSURE);
}
void CommandExposureFactor(const VCommandCall& call) {
  SkyWord(call, WorldShaderParams::EXPOSURE_FACTOR);
}
void CommandExtinctionFactor(const VCommandCall& call) {
  SkyWord(call, WorldShaderParams::EXTINCTION);
}
void CommandFogRayleigh(const VCommandCall& call) {
  SkyWord(call, WorldShaderParams::RAYLEIGH);
}
void CommandFogMie(const VCommandCall& call) {
  SkyWord(call, WorldShaderParams::MIE);
}
void CommandSunIntensity(const VCommandCall& call) {
  SkyWord(call, WorldShaderParams::SUN_INTENSITY);
}
void CommandFogDensity(const VCommandCall& call) {
  // Fog density is kept in the graph's fog and not in the shader parameters, so this handler goes
  // through Graph() while the other two fog words use SkyWord.
  if (WorldScene* g = Graph()) g->GetFog().density = Real(call);
}
void CommandVisibility(const VCommandCall& call) {
  // Read as a whole number, unlike the other weather values: "visibility 1500.7" sets 1500, and
  // the reply shows the same cut value.
  const int n = std::atoi(call.args);
  if (vmgr) vmgr->SetVisibility(float(n));
  CommandPrintf("Visibility set to %d", n);
}

// --- Sun and time of day -------------------------------------------------------

void CommandSunDirX(const VCommandCall& call) {
  // Only x comes from the line; y and z are read back from the sun, since the direction is set as
  // a whole.
  if (VSun* s = Sun()) s->SetDirection(Real(call), s->GetDirection()[1], s->GetDirection()[2]);
}
void CommandSunAzimuth(const VCommandCall& call) {
  VSun* s = Sun();
  if (!s) return;
  s->azimuthOffset = Real(call);
  // The offset is a plain field, so storing it moves nothing by itself. Setting the present time
  // of day again lets the sun take it in while the clock stays where it is. Keep this after the
  // assignment.
  s->SetTimeOfDay(s->GetTimeOfDay(), false);
}
// Makes a grey by writing the same value to red, green and blue. The fourth component is left as
// it was.
void SunColour(float* rgba, float v) {
  rgba[0] = rgba[1] = rgba[2] = v;
}
void CommandSunAmbient(const VCommandCall& call) {
  if (VSun* s = Sun()) SunColour(s->ambient, Real(call));
}
void CommandSunDiffuse(const VCommandCall& call) {
  if (VSun* s = Sun()) SunColour(s->diffuse, Real(call));
}
void CommandSunSpecular(const VCommandCall& call) {
  if (VSun* s = Sun()) SunColour(s->specular, Real(call));
}

// HHMM from the four characters behind the word, digits not checked: a
// character that is no digit (or the line's end) gives an hour or minute
// out of range.
void CommandTime(const VCommandCall& call) {
  const size_t len = std::strlen(call.args);
  int c[4];
  // The length test keeps the loop from reading past the end of a short argument; a missing
  // character counts as -48. With "093" the minutes become 10 * 3 - 48 = -18 and the time is
  // refused. Characters after the fourth are not looked at.
  for (size_t i = 0; i < 4; i++) c[i] = i < len ? static_cast<unsigned char>(call.args[i]) - '0' : -'0';
  const int hours = 10 * c[0] + c[1], minutes = 10 * c[2] + c[3];
  // The casts turn negative values into very large ones, so one comparison per value refuses both
  // ends of the range. "12:30" fails here too: the colon counts as 10, which makes the minutes 10
  // * 10 + 3 = 103.
  if (unsigned(hours) > 23 || unsigned(minutes) > 59) {
    CommandPrintf("Time invalid, use HHMM");
    return;
  }
  CommandPrintf("Time set to %02d:%02d\n", hours, minutes);
  // The sun takes seconds since midnight: "0930" gives (30 + 60 * 9) * 60 = 34200. The reply above
  // is printed even when no track with a sun is loaded.
  if (VSun* s = Sun()) s->SetTimeOfDay((minutes + 60 * hours) * 60, true);
}

void CommandFastTime(const VCommandCall& call) {
  const float v = Real(call);
  VSun* s = Sun();
  // Zero is the off switch, and because text that is no number also reads as 0, "fast_time off"
  // stops it as well. Any other value, negative ones included, goes to SetFastTime as typed.
  if (v == 0) {
    if (s) s->StopFastTime();
    CommandPrintf("Fast time disabled\n");
  } else {
    if (s) s->SetFastTime(v);
    CommandPrintf("Fast time enabled\n");
  }
}

void CommandFlare(const VCommandCall& call) {
  // The argument is a number, not a word: any non-zero value turns the flare on, while "flare on"
  // reads as 0 and turns it off.
  const bool on = Real(call) != 0;
  if (VSun* s = Sun()) s->SetFlare(on);
  CommandPrintf(on ? "Flare enabled\n" : "Flare disabled\n");
}

// --- Renderer and effects --------------------------------------------------------

void RendererFlag(int32_t bit, bool on) {
  // Changes the one bit handed in on whichever renderer the current graph has. The setting belongs
  // to that renderer, and without one the call is dropped silently.
  WorldRendererBase* r = Renderer();
  if (!r) return;
  if (on)
    r->EnableFlags(bit);
  else
    r->DisableFlags(bit);
}
// Serves two words, "render on" and "triangles on"; the handler below likewise serves both off
// words. A change here affects both spellings.
void CommandTrianglesOn(const VCommandCall&) {
  RendererFlag(WorldRendererBase::FLAG_PAINT_TRIANGLES, true);
}
void CommandTrianglesOff(const VCommandCall&) {
  RendererFlag(WorldRendererBase::FLAG_PAINT_TRIANGLES, false);
}
void CommandWireframeOn(const VCommandCall&) {
  RendererFlag(WorldRendererBase::FLAG_PAINT_WIREFRAME, true);
}
void CommandWireframeOff(const VCommandCall&) {
  RendererFlag(WorldRendererBase::FLAG_PAINT_WIREFRAME, false);
}
void CommandWirePhysicsOn(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_WIRE_PHYSICS, true);
}
void CommandWirePhysicsOff(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_WIRE_PHYSICS, false);
}

void CommandMotionBlurMethod(const VCommandCall& call) {
  // The method is a whole number and is handed on unchecked; text that is no number selects method
  // 0.
  if (WorldMotionBlur* b = MotionBlur()) b->SetMethod(std::atoi(call.args));
}
void CommandMotionBlurAlpha(const VCommandCall& call) {
  if (WorldMotionBlur* b = MotionBlur()) b->SetBlurAlpha(Real(call));
}

// --- Projector tools ----------------------------------------------------------------

// The warp and the blend mask are edited one at a time.
void CommandDistortEdit(const VCommandCall&) {
  WorldMotionBlur* b = MotionBlur();
  DDistorter* d = b ? b->GetDistorter() : nullptr;
  if (!d) return;
  // A missing masker does not block the warp editor; only one that is being edited does. The
  // refusal prints nothing. CommandMaskEdit makes the mirrored test, and both are needed to keep
  // the two editors from being open together.
  if (b->GetMasker() && b->GetMasker()->IsEditing()) return;
  d->StartEditing();
}
void CommandMaskEdit(const VCommandCall&) {
  WorldMotionBlur* b = MotionBlur();
  DMasker* m = b ? b->GetMasker() : nullptr;
  if (!m) return;
  if (b->GetDistorter() && b->GetDistorter()->IsEditing()) return;
  m->StartEditing();
}
void CommandDistortSave(const VCommandCall&) {
  // Printed before anything is looked up, so the line announces the attempt and not its success.
  CommandPrintf("Saving distortion settings.");
  WorldMotionBlur* b = MotionBlur();
  DDistorter* d = b ? b->GetDistorter() : nullptr;
  QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  if (!d || !info) return;
  // SaveSettings puts the values into the main tree under this key, and Write follows only when it
  // reports success. After a failure Write is not called.
  if (d->SaveSettings(info, "renderer.motion_blur.distorter")) info->Write();
}

void CommandEdgeTestOn(const VCommandCall&) {
  WorldScene* g = Graph();
  if (DEdgeBlend* e = g ? g->GetEdgeBlend() : nullptr) e->TestPatternOn();
}
void CommandEdgeTestOff(const VCommandCall&) {
  WorldScene* g = Graph();
  DEdgeBlend* e = g ? g->GetEdgeBlend() : nullptr;
  if (!e) return;
  // Leaving the test takes two steps: the pattern goes off first, then the blend ramps are built
  // again. Turning it on needs no rebuild.
  e->TestPatternOff();
  e->BuildRamps();
}

// --- Debug displays and window --------------------------------------------------------

void CommandHideCarPoints(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, false);
}
void CommandShowCarPoints(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, true);
}
void CommandHideCarBBox(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_SHOW_CAR_BBOX, false);
}
void CommandShowCarBBox(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_SHOW_CAR_BBOX, true);
}
void CommandHideAero(const VCommandCall&) {
  // The display switches live in three sets with a setter each: SetDebugFlag takes the DBG_
  // constants, SetFlag3 takes X_SHOW_AERO and SetFlag takes SHOW_NAMES. Keep each constant with
  // its own setter, as the same bit in another set would be another switch.
  if (vmgr) vmgr->SetFlag3(VManager::X_SHOW_AERO, false);
}
void CommandShowAero(const VCommandCall&) {
  if (vmgr) vmgr->SetFlag3(VManager::X_SHOW_AERO, true);
}
void CommandHideSplines(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_SHOW_SPLINE_TRIS, false);
}
void CommandShowSplines(const VCommandCall&) {
  if (vmgr) vmgr->SetDebugFlag(VManager::DBG_SHOW_SPLINE_TRIS, true);
}
void CommandHideNames(const VCommandCall&) {
  if (vmgr) vmgr->SetFlag(VManager::SHOW_NAMES, false);
}
void CommandShowNames(const VCommandCall&) {
  if (vmgr) vmgr->SetFlag(VManager::SHOW_NAMES, true);
}

// The value in the main ini file as it is now (not the running scene's).
void ShowMainValue(const char* key) {
  // The copy belongs to this function and is freed on return, so the running main tree is not
  // touched. A copy that cannot be opened is answered with "?".
  std::unique_ptr<QInfo> main(VManager::OpenMainIniCopy());
  if (!main) {
    CommandPrintf("?\n");
    return;
  }
  qstring value;
  main->GetString(key, value, "");
  CommandPrintf("%s\n", value.cstr());
}
void CommandShowCar(const VCommandCall&) {
  ShowMainValue("race.car");
}
void CommandShowTrack(const VCommandCall&) {
  ShowMainValue("race.track");
}
void CommandShowMotionState(const VCommandCall&) {}

void CommandFullscreen(const VCommandCall&) {
  QShell* shell = app ? app->GetShell() : nullptr;
  if (QXWindow* w = shell ? shell->GetQXWindow() : nullptr) w->SetFullScreenMode();
}

// A black, transparent clear of the picture and one frame painted.
void CommandClear(const VCommandCall&) {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  // Everything the handler needs is checked before the first GL call, so without a scene,
  // application or shell the picture stays as it is.
  if (!scene || !app || !app->GetShell()) return;
  const DGL& gl = DGL::Get();
  // The clear colour must be set first because Clear uses the current one. It stays set in the GL
  // state afterwards. Only the colour buffer is cleared; depth is left to the scene's own
  // painting.
  gl.ClearColor(0, 0, 0, 0);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  scene->Paint();
}

}  // namespace

// Called by ResetDefaults once the main table has its default handlers and masks. Calling it again
// is harmless to the masks, since bits are only added, but it puts these handlers back over any
// set in the meantime.
void InstallViewWords() {
  // Each row holds word, pass, handler and extra sources. Word and pass must equal a row of the
  // main table exactly, including the trailing space of words that take a value: "clouds" without
  // it, or "clouds " with pass 1, would be skipped without a message. A new word therefore needs a
  // row in both tables.
  const VCommandFamilyWord kWords[] = {
      {"sunny ", 1, CommandSunny, kFromScriptAndNetwork},
      {"clouds ", 3, CommandClouds, kFromScriptAndNetwork},
      {"cloudheight ", 3, CommandCloudHeight, kFromScriptAndNetwork},
      {"cloudspeed x ", 3, CommandCloudSpeedX, kFromScriptAndNetwork},
      {"cloudspeed y ", 3, CommandCloudSpeedY, kFromScriptAndNetwork},
      {"rain ", 3, CommandRain, kFromScriptAndNetwork},
      {"snow ", 3, CommandSnow, kFromScriptAndNetwork},
      {"thunder ", 3, CommandThunder, kFromScriptAndNetwork},
      {"exposure ", 3, CommandExposure, kFromScriptAndNetwork},
      {"exposurefactor ", 3, CommandExposureFactor, kFromScriptAndNetwork},
      {"extinctionfactor ", 3, CommandExtinctionFactor, kFromScriptAndNetwork},
      {"fog rayleigh ", 3, CommandFogRayleigh, kFromScriptAndNetwork},
      {"fog mie ", 3, CommandFogMie, kFromScriptAndNetwork},
      {"fog density ", 3, CommandFogDensity, kFromScriptAndNetwork},
      {"sun intensity ", 3, CommandSunIntensity, kFromScriptAndNetwork},
      {"visibility ", 3, CommandVisibility, kFromScriptAndNetwork},
      {"sundirx ", 3, CommandSunDirX, kFromScriptAndNetwork},
      {"sun azimuth ", 3, CommandSunAzimuth, kFromScriptAndNetwork},
      {"sun ambient ", 3, CommandSunAmbient, kFromScriptAndNetwork},
      {"sun diffuse ", 3, CommandSunDiffuse, kFromScriptAndNetwork},
      {"sun specular ", 3, CommandSunSpecular, kFromScriptAndNetwork},
      {"time ", 3, CommandTime, kFromScriptAndNetwork},
      {"fast_time ", 3, CommandFastTime, kFromScriptAndNetwork},
      {"flare ", 3, CommandFlare, kFromScriptAndNetwork},
      {"render on", 3, CommandTrianglesOn, kFromScriptAndNetwork},
      {"render off", 3, CommandTrianglesOff, kFromScriptAndNetwork},
      {"triangles on", 3, CommandTrianglesOn, kFromScriptAndNetwork},
      {"triangles off", 3, CommandTrianglesOff, kFromScriptAndNetwork},
      {"wireframe on", 3, CommandWireframeOn, kFromScriptAndNetwork},
      {"wireframe off", 3, CommandWireframeOff, kFromScriptAndNetwork},
      {"wireframephys on", 3, CommandWirePhysicsOn, kFromScriptAndNetwork},
      {"wireframephys off", 3, CommandWirePhysicsOff, kFromScriptAndNetwork},
      {"motionblur method ", 3, CommandMotionBlurMethod, 0},
      {"motionblur blur_alpha ", 3, CommandMotionBlurAlpha, 0},
      // Built with the live environment map: its handler comes with it.
      {"envmap render", 3, CommandEnvmapRender, kFromScriptAndNetwork},
      {"trackmap save", 3, CommandTrackmapSave, 0},
      {"image ", 1, CommandImage, 0},
      {"edit tod", 3, CommandEditTOD, 0},
      {"distort edit", 3, CommandDistortEdit, 0},
      {"distort save", 3, CommandDistortSave, 0},
      {"mask edit", 3, CommandMaskEdit, 0},
      {"edgetest on", 3, CommandEdgeTestOn, 0},
      {"edgetest off", 3, CommandEdgeTestOff, 0},
      {"hide carpoints", 1, CommandHideCarPoints, kFromScriptAndNetwork},
      {"show carpoints", 1, CommandShowCarPoints, kFromScriptAndNetwork},
      {"hide carbbox", 1, CommandHideCarBBox, kFromScriptAndNetwork},
      {"show carbbox", 1, CommandShowCarBBox, kFromScriptAndNetwork},
      {"hide aero", 1, CommandHideAero, kFromScriptAndNetwork},
      {"show aero", 1, CommandShowAero, kFromScriptAndNetwork},
      {"hide splines", 1, CommandHideSplines, kFromScriptAndNetwork},
      {"show splines", 1, CommandShowSplines, kFromScriptAndNetwork},
      {"hide names", 1, CommandHideNames, kFromScriptAndNetwork},
      {"show names", 1, CommandShowNames, kFromScriptAndNetwork},
      {"show car", 1, CommandShowCar, kFromScriptAndNetwork},
      {"show track", 1, CommandShowTrack, kFromScriptAndNetwork},
      {"show motion_state", 1, CommandShowMotionState, 0},
      {"fullscreen", 3, CommandFullscreen, 0},
      {"clear", 3, CommandClear, 0},
  };
  // Handlers and source bits are copied into the main table and no pointer to these rows is kept,
  // so the array can be local.
  InstallFamilyWords(kWords);
  // "debug " and "graph ": the statistics pages and the value graphs.
  InstallStatsWords();
}
