#include <engine/session/vanalysis.h>
#include <engine/session/vcommandsession.h>
#include <engine/session/vdisplaycounter.h>
#include <engine/session/vdriver.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vmusicmanager.h>
#include <engine/session/vquicklog.h>
#include <engine/session/vtelemetryrt.h>

#include "envmaptargets.h"

#include <dynel/pnewtonworld.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vaudio.h>
#include <engine/session/vaudioproducer.h>
#include <engine/session/vcommandqueue.h>
#include <engine/session/vexternallink.h>
#include <engine/session/vgraph.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vleveltable.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vlog.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vphysmatmgr.h>
#include <engine/session/vprofile.h>
#include <engine/session/vrace.h>
#include <engine/session/vreplay.h>
#include <engine/session/vreplayskidmarks.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vstandings.h>
#include <engine/session/vstatspages.h>
#include <engine/session/vtime.h>
#include <engine/track/venv.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtriggerline.h>
#include <engine/vehicle/vplugingroup.h>
#include <marl/dbitmaptexture.h>
#include <marl/dcameramanager.h>
#include <marl/ddistorter.h>
#include <marl/dframelock.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/dnvidia.h>
#include <marl/dtexfont.h>
#include <platform/audio.h>
#include <tessel/finddatafile.h>
#include <world/worldcallbacknode.h>
#include <world/worldforegroundnode.h>
#include <world/worldmotionblur.h>
#include <world/worldrainnode.h>
#include <world/worldrenderer.h>
#include <world/worldscene.h>
#include <world/worldskidmarknode.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qdebuglevel.h>
#include <tessel/qfile.h>
#include <tessel/qfont.h>
#include <tessel/qinfo.h>
#include <tessel/qinfocheck.h>
#include <tessel/qlanguage.h>
#include <tessel/qos.h>
#include <tessel/qpath.h>
#include <tessel/qshell.h>

VManager* vmgr = nullptr;

namespace {

VManager::StepHook g_stepHook = nullptr;
VManager::PrintHook g_printHook = nullptr;
qstring g_mainIniName;
const VManager::ControllerEngineMaker* g_controllerMaker = nullptr;
const VManager::ConsoleMaker* g_consoleMaker = nullptr;
const VManager::NetworkMaker* g_networkMaker = nullptr;
const VManager::AutoJoinMaker* g_autoJoinMaker = nullptr;
const VManager::ScriptManagerMaker* g_scriptMaker = nullptr;
const VManager::StatsClientMaker* g_statsClientMaker = nullptr;
// The race's hooks with the session's slots (the manager's start-up), and
// those they were made from.
VRaceHooks g_raceHooksWithNetwork;
const VRaceHooks* g_raceHooksBeforeNetwork = nullptr;
VStandingsHooks g_standingsHooksWithNetwork;
bool g_standingsWithNetwork = false;
// The same for the scene's hooks (the session's per-step work and reset).
VSceneHooks g_sceneHooksWithNetwork;
const VSceneHooks* g_sceneHooksBeforeNetwork = nullptr;

constexpr int kMaxIdLength = 32;
// The largest face of the live track map's cube (texels a side).
constexpr int kMaxEnvmapFace = 4096;
constexpr int kMaxStabilityInterval = 24 * 3600 * 1000;  // ms
constexpr int kMaxSlomo = 10000;                         // ms slept after a frame

template <class T>
void DeleteAndClear(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

void VManagerSlot::Clear() {
  if (object && destroy) destroy(object);
  object = nullptr;
  destroy = nullptr;
}

VManagerParts::~VManagerParts() = default;

void VManagerMakers::SetStepHook(StepHook hook) {
  g_stepHook = hook;
}
void VManagerMakers::SetConsolePrintHook(PrintHook hook) {
  g_printHook = hook;
}
void VManagerMakers::SetMainIniName(const char* name) {
  g_mainIniName = name ? name : "";
}

// The engine's own ini files are looked for in the working folder, then in
// the installation's data folder (where the sample installation keeps
// them), then under VORTA.
static QInfo* OpenEngineIni(const char* name) {
  return new QInfo(FindDataFile(name, ".", "data"));
}

// The main ini tree; a name other than vorta.ini takes its missing keys from
// vorta.ini.
static QInfo* OpenMainIni() {
  if (g_mainIniName.IsEmpty()) g_mainIniName = "vorta.ini";
  QInfo* main = OpenEngineIni(g_mainIniName.cstr());
  if (g_mainIniName != "vorta.ini") main->SetFallback(OpenEngineIni("vorta.ini"));
  return main;
}

QInfo* VManagerMakers::OpenMainIniCopy() {
  return OpenMainIni();
}

VManager::VManager(int kind_) {
  if (vmgr) {
    // The object stays unusable; its destructor leaves everything alone.
    qerr("VManager created more than once");
    return;
  }
  vmgr = this;
  valid = true;
  kind = kind_;
  flags = SHOW_VIEWS;
  gpuShaderPath = "gpuShaderPath/not/set/yet";
  OpenInis();
  gpuShaderPath = "data/renderer/shaders";
  fsShaderPath = "data/renderer/fullscreen_shaders_hdr";
  slots[SLOT_QUICK_LOG].object = new VQuickLog();
  slots[SLOT_QUICK_LOG].destroy = [](void* o) { delete static_cast<VQuickLog*>(o); };
  gamma = 1.0f;
  ReadConstructorSettings();
}

void VManager::ReadConstructorSettings() {
  carLowSpeed = info->GetFloat("car.low_speed", 0);
  carDampSrReversal = info->GetFloat("car.damp_sr_reversal", 0);
  resWidth = info->GetInt("resolution.width", 0);
  if (resWidth < 1) resWidth = 1;
  resHeight = info->GetInt("resolution.height", 0);
  if (resHeight < 1) resHeight = 1;
  monitors = info->GetInt("resolution.monitors", 1);
  if (monitors <= 0) {
    qerr("resolution.monitors must be >0. Using 1");
    monitors = 1;
  }
  screenAspect = float(resWidth) / float(resHeight);
  renderAspect = info->GetFloat("resolution.render_aspect", 0);
  if (renderAspect == 0) renderAspect = float(resWidth / monitors) / float(resHeight);
  gamma = info->GetFloat("resolution.gamma", 1.0f);
  maxSimTimePerFrame = info->GetInt("limits.max_sim_time_per_frame", 0);
  multiplayerTimePerUpdate = info->GetInt("multiplayer.time_per_update", 1000);
  if (info->GetBool("dev.flash_network", false)) debugFlags |= DBG_FLASH_NETWORK;
  minimap.x = info->GetInt("minimap.x", 0);
  minimap.y = info->GetInt("minimap.y", 0);
  minimap.wid = info->GetInt("minimap.wid", 0);
  minimap.hgt = info->GetInt("minimap.hgt", 0);
  if (minimap.hgt != minimap.wid) {
    qwarn("Minimap width & height should be the same. Forcing anyway.");
    minimap.hgt = minimap.wid;
  }
  if (info->GetBool("minimap.enable", true)) flags |= MINIMAP_ENABLE;
  if (!info->GetBool("app.keyboard", true)) flags |= NO_KEYBOARD;
  if (info->GetBool("dev.no_local_car_sound", false)) flags3 |= X_NO_LOCAL_CAR_SOUND;
  if (info->GetBool("audio.hook_incar_to_camera", true)) flags |= AUDIO_HOOK_INCAR_TO_CAMERA;
  rolloffFactor = info->GetFloat("audio.rolloff_factor", 0);
  if (info->GetBool("dev.note_ini_fallback", false)) flags3 |= X_NOTE_INI_FALLBACK;
  const float ffd = info->GetFloat("ini.ff_damping_threshold", 0);
  ffDampingThreshold2 = ffd * ffd;  // compared with squared speeds
  roadNoiseFactor = info->GetFloat("dbg_controls.road_noise_factor", 0.1f);
  if (info->GetBool("ini.auto_lights", false)) flags |= AUTO_LIGHTS;
  lineAdjust = info->GetFloat("ai.line_adjust", 2.0f);
  lineAdjustDistance = info->GetFloat("ai.line_adjust_distance", 20.0f);
  if (lineAdjustDistance == 0) lineAdjustDistance = -5000;
  paceMinDistance = info->GetFloat("pacecar.min_distance", 10.0f);
  paceMinDistanceTime = info->GetFloat("pacecar.min_distance_time", 5.0f);
  paceMaxDistance = info->GetFloat("pacecar.max_distance", 100.0f);
  paceDisappearDistance = info->GetFloat("pacecar.disappear_distance", -100.0f);
  pitstopAutohideDistance = info->GetInt("rules.pitstop_autohide_distance", 100);
  if (info->GetInt("controls.pov_follow.enable", 0)) {
    povMinSpeed = info->GetFloat("controls.pov_follow.min.speed", 0);
    povMinAngle = info->GetFloat("controls.pov_follow.min.angle", 0);
    povMaxSpeed = info->GetFloat("controls.pov_follow.max.speed", 0);
    povMaxAngle = info->GetFloat("controls.pov_follow.max.angle", 0);
  } else {
    povMinSpeed = 0;
    povMaxSpeed = 1;
    povMinAngle = povMaxAngle = 0;
  }
  centerSqueeze = info->GetFloat("controls.center_squeeze", 1.0f);
  centerMinFactor = info->GetFloat("controls.center_minfactor", 1.0f);
  centerVelocityThreshold = info->GetFloat("controls.center_velocity_threshold", 0);
  maxStartThrottle = info->GetFloat("controls.max_start_throttle", 1.0f);
  if (info->GetBool("controls.ignore_safety", false)) {
    // It takes the interlocks of a motion platform out of the loop.
    qwarn("controls.ignore_safety is set: controller safety reports are ignored");
    flags3 |= X_IGNORE_SAFETY;
  }
  if (info->GetBool("controls.thread_engage", false)) flags |= CONTROLS_THREAD_ENGAGE;
  // At most a day of simulated time between traces (0: none).
  stabilityInterval = info->GetIntInRange("stability.trace_interval", 0, kMaxStabilityInterval, 0);
  nextStabilityTrace = stabilityInterval;
}

VManager::~VManager() {
  if (!valid) return;  // a refused second manager owns nothing
  Destroy();
  machineRole = "";
  defaultFont = "";
  languageName = "";
  gpuShaderPath = "";
  fsShaderPath = "";
  if (vmgr == this) vmgr = nullptr;
}

void VManagerParts::OpenInis() {
  if (info) {
    qerr("VManager:OpenInis(); info is already open; call CloseInis() first");
    return;
  }
  info = OpenMainIni();
  particlesInfo = new QInfo(FindDataFile("data/renderer/particles.ini", ".", nullptr));
  serverInfo = OpenEngineIni("server.ini");
}

void VManagerParts::CloseInis() {
  DeleteAndClear(info);
  DeleteAndClear(particlesInfo);
  DeleteAndClear(serverInfo);
}

void VManagerParts::ReadAssistSettings() {
  if (!info) return;
  const struct {
    const char* key;
    uint32_t bit;
  } assists[] = {{"assist.auto_clutch", AUTO_CLUTCH},
                 {"assist.auto_shift", AUTO_SHIFT},
                 {"assist.traction_control", TRACTION_CONTROL},
                 {"assist.asl", ASL},
                 {"assist.abs", ABS},
                 {"multiplayer.audience", MULTIPLAYER_AUDIENCE}};
  for (const auto& a : assists) {
    if (info->GetBool(a.key, false))
      flags |= a.bit;
    else
      flags &= ~a.bit;
  }
}

void VManagerParts::ReadGhostAndCameraSettings() {
  if (!info) return;
  // The network's multiplayer settings are re-read by the network object
  // once it exists (its slot).
  if (info->GetBool("ghost.enable", false))
    flags |= GHOST_ENABLE;
  else
    flags &= ~GHOST_ENABLE;
  if (info->GetBool("camera.auto_switch_director_track_cam", true))
    flags |= AUTO_SWITCH_DIRECTOR_TRACK_CAM;
  else
    flags &= ~AUTO_SWITCH_DIRECTOR_TRACK_CAM;
}

void VManagerParts::LoadPhysicsMaterials(const char* trackFolder) {
  if (VPhysMatMgr* materials = GetPhysMatMgr()) materials->LoadMaterials(trackFolder);
}

int VManagerParts::GetPhysicsMaterial(const char* name) const {
  VPhysMatMgr* materials = GetPhysMatMgr();
  return materials ? materials->GetMaterial(name) : 0;
}

void VManagerParts::ProfilePush(int section) {
  if (profile && !threadedPhysics) profile->Push(section);
}

void VManagerParts::ProfilePop() {
  if (profile && !threadedPhysics) profile->Pop();
}

bool VManagerParts::IsValidID(const char* id) const {
  if (!id) id = "";
  const int len = int(std::strlen(id));
  for (int i = 0; i < len && i < kMaxIdLength; i++) {
    const char c = id[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) {
      qwarn("ID '%s' contains invalid chars; only use AZaz09_", id);
      return false;
    }
  }
  if (len > kMaxIdLength) {
    qwarn("ID '%s' is too long. Max is 32 chars", id);
    return false;
  }
  if (len == 0) {
    qwarn("ID '%s' invalid; empty", id);
    return false;
  }
  return true;
}

void VManagerParts::LoadLanguage(const char* name) {
  qstring path = "data/locale/texts_";
  path += name ? name : "";
  path += ".txt";
  if (!languageUC) {
    languageUC = new QLanguage(path.cstr(), QLanguage::FORM_KEYTEXT);
    languageUC->Open();
    return;
  }
  QFile f(path.cstr());
  if (!f.IsOpen()) {
    qwarn("VManager:LoadLanguage(%s) failed to open %s", name ? name : "", path.cstr());
    return;
  }
  languageUC->Read(f);
}

bool VManager::IsPaused() const {
  return !time || !time->IsRunning();
}

bool VManagerParts::HasConsole() const {
  return !slots[SLOT_CONSOLE].IsEmpty() || g_printHook;
}

void VManagerParts::ConsolePrint(const char* text) const {
  if (!slots[SLOT_CONSOLE].IsEmpty() && g_consoleMaker) {
    g_consoleMaker->print(slots[SLOT_CONSOLE].object, text);
  } else if (g_printHook) {
    g_printHook(text);
  }
}

void VManagerMakers::SetConsoleMaker(const ConsoleMaker* maker) {
  g_consoleMaker = maker;
}
const VManager::ConsoleMaker* VManagerMakers::GetConsoleMaker() {
  return g_consoleMaker;
}
void VManagerMakers::SetAutoJoinMaker(const AutoJoinMaker* maker) {
  g_autoJoinMaker = maker;
}
const VManager::AutoJoinMaker* VManagerMakers::GetAutoJoinMaker() {
  return g_autoJoinMaker;
}
void VManagerMakers::FillNetworkRaceHooks(VRaceHooks* race, VStandingsHooks* standings) {
  if (g_networkMaker && g_networkMaker->fillRaceHooks) g_networkMaker->fillRaceHooks(race, standings);
}

void VManagerMakers::SetStatsClientMaker(const StatsClientMaker* maker) {
  g_statsClientMaker = maker;
}
const VManager::StatsClientMaker* VManagerMakers::GetStatsClientMaker() {
  return g_statsClientMaker;
}

bool VManagerParts::GetCarResultSink(void (**sink)(void*, const VCarResult&), void** user) const {
  if (slots[SLOT_STATS_CLIENT].IsEmpty() || !g_statsClientMaker || !g_statsClientMaker->carResult)
    return false;
  *sink = g_statsClientMaker->carResult;
  *user = slots[SLOT_STATS_CLIENT].object;
  return true;
}

void VManagerMakers::SetScriptManagerMaker(const ScriptManagerMaker* maker) {
  g_scriptMaker = maker;
}
const VManager::ScriptManagerMaker* VManagerMakers::GetScriptManagerMaker() {
  return g_scriptMaker;
}

void VManagerParts::RunScripts(int kind) {
  if (!slots[SLOT_SCRIPT_MANAGER].IsEmpty() && g_scriptMaker && g_scriptMaker->run)
    g_scriptMaker->run(slots[SLOT_SCRIPT_MANAGER].object, kind);
}

bool VManagerParts::PollConsole() {
  if (slots[SLOT_CONSOLE].IsEmpty() || !g_consoleMaker) return false;
  return g_consoleMaker->poll(slots[SLOT_CONSOLE].object);
}

void VManagerParts::PaintConsole() {
  if (!slots[SLOT_CONSOLE].IsEmpty() && g_consoleMaker) g_consoleMaker->paint(slots[SLOT_CONSOLE].object);
}

void VManager::Step(const char* name, bool filled) const {
  if (g_stepHook) g_stepHook(name, filled);
}

void VManager::SwitchFromInt(uint32_t& word, uint32_t bit, const char* key, int def, bool onWhenZero) {
  const bool nonZero = info->GetInt(key, def) != 0;
  if (nonZero != onWhenZero)
    word |= bit;
  else
    word &= ~bit;
}

// Start-up: every engine object in its fixed order, one group of steps
// after another. No step makes it fail; an object that cannot work reports
// through its own messages. Objects that later parts of the engine create
// are visited through their slots.
bool VManager::Create() {
  if (!valid) return false;
  // Settings cut short or overwritten would still answer every key with its
  // default: the start-up refuses them and names the file.
  for (const QInfo* t = info; t; t = t->GetFallback()) {
    std::string problem;
    if (t->FileExists() && !QInfoCheckFile(t->GetFileName(), &problem)) {
      qerr("Can't start: the settings file '%s' is broken: %s", t->GetFileName(), problem.c_str());
      return false;
    }
  }
  // Trigger lines hand their commands to the frame (they are crossed inside
  // the step, which may run on the physics thread).
  if (!commandQueue) commandQueue = new VCommandQueue();
  VTriggerLine::SetCommandSink(commandQueue);
  OpenSettings();
  CreateFonts();
  CreateIndicators();
  CreateLanguageTables();
  CreateSceneGraph();
  CreateConsoleAndTools();
  CreateProfilerClockAndLogs();
  CreatePhysicsStepper();
  CreatePluginsAndTimeOfDay();
  ReadEnvironmentMapSettings();
  ReadCameraAndShadowSettings();
  ReadDisplaySwitches();
  ReadCarPhysicsSwitches();
  ReadTiming();
  ReadCarSwitches();
  CreatePhysicsWorld();
  ReadPixelAspect();
  ReadMirrorSettings();
  CreateRenderNodes();
  CreateEnvironmentTextures();
  CreateNetworkAndReplays();
  CreateAudio();
  CreateDriversAndRace();
  CreatePhysicsMaterials();
  CreateSceneAndControllers();
  // The engine's answers to its own hooks, for every host, then the
  // network session's slots in them.
  VManagerHooks::Install();
  FillNetworkHooks();
  Step("engine hooks");
  fpsLow = fpsHigh = 0;
  Step("fps reset");
  return true;
}

// The trees, the random seed and the machine role.
void VManager::OpenSettings() {
  if (!info) OpenInis();
  // The start-up traces a user can do nothing about wait for a debug level.
  qdbg_setlevel(info->GetInt("dev.debug", 0));
  Step("inis");
  std::srand(unsigned(std::time(nullptr)));
  Step("random seed");
  machineRole = info->GetStringDirect("machine.role", "");
  Step("machine role");
}

// The texture font and the three system fonts.
void VManager::CreateFonts() {
  defaultFont = info->GetStringDirect("graphics.default_font", "din14");
  // Fonts need the host's window and GL context. One that does not load
  // stays in place, unusable, reported by its own loader.
  if (app && app->GetShell()) {
    qstring path = "data/fonts/";
    path += defaultFont;
    auto* texFont = new DTexFont(path.cstr());
    texFont->SetScale(ScaleToScreenWidth(0.7f), ScaleToScreenY(0.7f));
    slots[SLOT_TEXFONT].object = texFont;
    slots[SLOT_TEXFONT].destroy = [](void* o) { delete static_cast<DTexFont*>(o); };
    const struct {
      Slot slot;
      const char* name;
      float sx, sy;
    } systemFonts[] = {{SLOT_FONT_BIG, "data/fonts/arial24", 1.2f, 1.5f},
                       {SLOT_FONT_SMALL, "data/fonts/arial24", 0.6f, 0.7f},
                       {SLOT_FONT_DEFAULT, path.cstr(), 0.6f, 0.7f}};
    for (const auto& f : systemFonts) {
      auto* font = new QFont(f.name);
      font->Create();
      font->SetScale(ScaleToScreenWidth(f.sx), ScaleToScreenY(f.sy));
      slots[f.slot].object = font;
      slots[f.slot].destroy = [](void* o) { delete static_cast<QFont*>(o); };
    }
  }
  Step("fonts", !slots[SLOT_TEXFONT].IsEmpty());
}

void VManagerParts::SetInfoPaint(VInfoPaint* paint) {
  if (paint == infoPaint) return;
  delete infoPaint;
  infoPaint = paint;
}

// The loading indicator and the info painter.
void VManager::CreateIndicators() {
  loadingIndicator = new VLoadingIndicator();
  Step("loading indicator", true);
  // The info painter's font needs the host's window and GL context.
  if (app) infoPaint = new VInfoPaint();
  Step("info painter", infoPaint != nullptr);
}

// The locale table (with vorta_english.txt as its fallback) and the
// user-interface texts.
void VManager::CreateLanguageTables() {
  qstring localePath = "data/locale/";
  localePath += info->GetStringDirect("ini.locale", "vorta_english.txt");
  locale = new QLanguage(localePath.cstr(), QLanguage::FORM_INI);
  locale->Open();
  if (localePath != "data/locale/vorta_english.txt") {
    localeFallback = new QLanguage("data/locale/vorta_english.txt", QLanguage::FORM_INI);
    localeFallback->Open();
    locale->SetFallback(localeFallback);
  }
  languageName = info->GetStringDirect("ini.locale_uc", "english");
  LoadLanguage(languageName.cstr());
  Step("language tables", locale && languageUC);
}

// GPU counters, the scene graph with its renderer settings, the particle
// manager, the dials node, the frame port, the heat variable and the detail
// control.
void VManager::CreateSceneGraph() {
  // Without a counter library (always on this platform) the counters stay
  // disabled after saying so; the frame rate is still shown.
  if (slots[SLOT_GPU_COUNTERS].IsEmpty()) {
    slots[SLOT_GPU_COUNTERS].object = new DNVidia(info->GetBool("dev.nvidia_perf", false));
    slots[SLOT_GPU_COUNTERS].destroy = [](void* o) { delete static_cast<DNVidia*>(o); };
  }
  Step("gpu counters", !slots[SLOT_GPU_COUNTERS].IsEmpty());
  // The scene graph and its renderer need the host's window and GL context;
  // a host without one (tests of the settings) gets none.
  if (app && app->GetShell()) {
    auto* graph = new WorldScene(WorldRenderer::Make);
    if (auto* r = dynamic_cast<WorldRenderer*>(graph->GetRenderer())) {
      r->SetFullscreenShaderPath(fsShaderPath.cstr());
      r->SetShaderFolder(gpuShaderPath.cstr());
    }
    graph->LoadSettings(info, "renderer");
    if (!info->GetBool("lod.enable", false)) graph->ClearFlags(WorldScene::FLAG_LOD);
    // Programs named without a folder (a model piece's standard programs,
    // loaded with each car) are found in the renderer's program folder
    // whenever they load, not only while the track's shaders do.
    if (QPath* gpu = marlGetDGlobal()->GetGPUShaderPath(); gpu && !gpuShaderPath.IsEmpty()) {
      bool listed = false;
      for (int i = 0; i < gpu->GetCount(); i++)
        listed = listed || std::strcmp(gpu->GetPath(i), gpuShaderPath.cstr()) == 0;
      if (!listed) gpu->Add(gpuShaderPath.cstr());
    }
    slots[SLOT_SCENE_GRAPH].object = graph;
    slots[SLOT_SCENE_GRAPH].destroy = [](void* o) { delete static_cast<WorldScene*>(o); };
  }
  Step("scene graph", !slots[SLOT_SCENE_GRAPH].IsEmpty());
  // The particle manager hangs under the scene graph; without one (its slot
  // is filled by the renderer's start-up) it waits for it.
  if (auto* graph = static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object))
    particleManager = new VParticleManager(graph, particlesInfo, fsShaderPath.cstr());
  Step("particle manager", particleManager != nullptr);
  // The world callback node paints the focused car's cockpit and the best
  // line inside the world, for whichever scene the manager has then.
  if (auto* graph = static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object);
      graph && slots[SLOT_DIALS_NODE].IsEmpty()) {
    slots[SLOT_DIALS_NODE].object = VScene::CreateWorldCallbackNode(graph);
    slots[SLOT_DIALS_NODE].destroy = [](void* o) { delete static_cast<WorldCallbackNode*>(o); };
  }
  Step("dials node", !slots[SLOT_DIALS_NODE].IsEmpty());
  // The race frame paints through one frame port over the whole resolution.
  if (auto* graph = static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object);
      graph && graph->GetCameraManager()->GetFramePorts()->GetCount() == 0)
    graph->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, resWidth, resHeight));
  Step("frame port");
  // Two monitors side by side: the warp covers one of them.
  if (auto* graph = static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object)) {
    auto* r = dynamic_cast<WorldRenderer*>(graph->GetRenderer());
    DDistorter* warp = r ? r->GetMotionBlur()->GetDistorter() : nullptr;
    if (warp && monitors == 2 && app && app->GetShell())
      warp->SetViewSize(app->GetShell()->GetWidth() / 2, app->GetShell()->GetHeight());
  }
  if (auto* graph = static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object))
    heatVar = graph->AddVar("heat", WorldScene::VAR_FLOAT);
  Step("heat variable");
  desiredFps = info->GetInt("renderer.desired_fps", 0);
  minDetail = info->GetFloat("renderer.min_detail", 1.0f);
  maxDetail = info->GetFloat("renderer.max_detail", 1.0f);
  Step("detail control");
}

// Console, message channel, motion test screen, tyre analysis, script
// manager, frame lock and digital counter.
void VManager::CreateConsoleAndTools() {
  if (slots[SLOT_CONSOLE].IsEmpty() && g_consoleMaker) {
    slots[SLOT_CONSOLE].object = g_consoleMaker->create(this);
    slots[SLOT_CONSOLE].destroy = g_consoleMaker->destroy;
  }
  Step("console", !slots[SLOT_CONSOLE].IsEmpty());
  Step("message channel", !slots[SLOT_COMM].IsEmpty());
  Step("motion test screen", !slots[SLOT_MOTION_TEST_SCREEN].IsEmpty());
  if (slots[SLOT_TIRE_ANALYSIS].IsEmpty()) {
    slots[SLOT_TIRE_ANALYSIS].object = new VAnalysis();
    slots[SLOT_TIRE_ANALYSIS].destroy = [](void* o) { delete static_cast<VAnalysis*>(o); };
  }
  Step("tire analysis", !slots[SLOT_TIRE_ANALYSIS].IsEmpty());
  if (slots[SLOT_SCRIPT_MANAGER].IsEmpty() && g_scriptMaker) {
    slots[SLOT_SCRIPT_MANAGER].object = g_scriptMaker->create(this);
    if (slots[SLOT_SCRIPT_MANAGER].object) slots[SLOT_SCRIPT_MANAGER].destroy = g_scriptMaker->destroy;
  }
  Step("script manager", !slots[SLOT_SCRIPT_MANAGER].IsEmpty());
  if (slots[SLOT_FRAME_LOCK].IsEmpty()) slots[SLOT_FRAME_LOCK].object = CreateFrameLock();
  slots[SLOT_FRAME_LOCK].destroy = [](void* o) { delete static_cast<DFrameLock*>(o); };
  Step("frame lock", !slots[SLOT_FRAME_LOCK].IsEmpty());
  if (slots[SLOT_DIGITAL_COUNTER].IsEmpty()) {
    slots[SLOT_DIGITAL_COUNTER].object = new VDisplayCounter(info);
    slots[SLOT_DIGITAL_COUNTER].destroy = [](void* o) { delete static_cast<VDisplayCounter*>(o); };
  }
  Step("digital counter", !slots[SLOT_DIGITAL_COUNTER].IsEmpty());
}

// Swap interval and frame lock from the resolution block; the swap group
// and barrier are joined when either is set.
DFrameLock* VManager::CreateFrameLock() {
  auto* lock = new DFrameLock();
  lock->SetSwapInterval(info->GetInt("resolution.vsync", 0));
  lock->SetForced(info->GetBool("resolution.frame_lock_force", false));
  if (info->GetBool("resolution.frame_lock", false)) lock->EnableFrameLock();
  const int group = info->GetInt("resolution.swap_group", 0),
            barrier = info->GetInt("resolution.swap_barrier", 0);
  if (group != 0 || barrier != 0) lock->JoinSwapGroup(group, barrier);
  return lock;
}

// The profiler, the value graphs, the clock, the logs and the levels table.
void VManager::CreateProfilerClockAndLogs() {
  profile = new VProfile();
  Step("profiler", true);
  slots[SLOT_MULTI_GRAPH].Clear();
  VGraph::CreateManagerGraphs(this);
  Step("value graphs", !slots[SLOT_GRAPH_0].IsEmpty());

  time = new VTime();
  Step("clock", true);
  if (slots[SLOT_LOG].IsEmpty())
    slots[SLOT_LOG] = VManagerSlot{new VLog(), [](void* o) { delete static_cast<VLog*>(o); }};
  Step("log", !slots[SLOT_LOG].IsEmpty());
  if (slots[SLOT_LOG_STATS].IsEmpty())
    slots[SLOT_LOG_STATS] = VManagerSlot{new VLogStats(), [](void* o) { delete static_cast<VLogStats*>(o); }};
  Step("log stats", !slots[SLOT_LOG_STATS].IsEmpty());
  levels = new VLevelTable(info);
  Step("levels", true);
}

// Synchronous or threaded stepping, and the car limits.
void VManager::CreatePhysicsStepper() {
  threadedPhysics = false;
  physicsSyncReason = "";
  physicsAsyncAsked = info->GetInt("physics.async", 0) ? 1 : 0;
  if (physicsAsyncAsked) {
    if (info->GetInt("multiview.slave", 0)) {
      qwarn("physics.async is set to 1, but this should be 0 for multiview slaves. Forcing to 0.");
      physicsSyncReason = "multiview slaves step physics on the main thread";
    } else if (*hostSyncReason.cstr()) {
      qinfo("physics.async is set to 1, but %s; physics runs on the main thread", hostSyncReason.cstr());
      physicsSyncReason = hostSyncReason;
    } else {
      qinfo("Profiling disabled in async physics mode.");
      profile->Enable(false);
      threadedPhysics = true;
    }
  }
  slots[SLOT_PHYSICS_THREAD].Clear();
  slots[SLOT_PHYSICS_THREAD] =
      VManagerSlot{new VPhysicsThread(threadedPhysics ? uint32_t(VPhysicsThread::THREADED) : 0u),
                   [](void* o) { delete static_cast<VPhysicsThread*>(o); }};
  Step("physics thread", !slots[SLOT_PHYSICS_THREAD].IsEmpty());

  maxLinearVelocity = info->GetFloat("dbg_car.max_linear_velocity", 999.0f);
  maxAngularVelocity = info->GetFloat("dbg_car.max_angular_velocity", 999.0f);
  maxSlipLen = info->GetFloat("dbg_car.max_slip_len", 999.0f);
  maxTanSA = info->GetFloat("dbg_car.max_tan_sa", 0.75f);
  Step("car limits");
}

// The motion plug-in group, the external link and the time of day.
void VManager::CreatePluginsAndTimeOfDay() {
  slots[SLOT_PLUGIN_GROUP].object = new VPluginGroup("motion");
  slots[SLOT_PLUGIN_GROUP].destroy = [](void* o) { delete static_cast<VPluginGroup*>(o); };
  Step("plugin group", !slots[SLOT_PLUGIN_GROUP].IsEmpty());
  externalLink = new VExternalLink();
  externalLink->OnStartup();
  Step("external link", true);
  tod = new VTOD();
  Step("time of day", true);
}

// Environment mapping and the live track map.
void VManager::ReadEnvironmentMapSettings() {
  if (!info->GetInt("envmap.enable", 0)) flags |= NO_ENVMAP;
  if (info->GetInt("envmap.live_track", 0)) {
    flags |= LIVE_TRACK_ENVMAP;
    if (info->GetInt("envmap.live_track.fbo", 0)) {
      liveSize = info->GetIntInRange("envmap.live_track.size", 1, kMaxEnvmapFace, 256);
      const int bits = info->GetInt("envmap.live_track.bits", 8);
      if (bits != 8 && bits != 16)
        qwarn("envmap.live_track.bits=%d; unsupported (only 8 or 16 allowed)", bits);
      slots[SLOT_LIVE_ENVMAP] = MakeLiveEnvmapTarget(liveSize, bits == 16);
    }
  }
  liveSidesPerFrame = info->GetIntInRange("envmap.live_track.sides_per_frame", 0, 6, 3);
  liveFramesPerUpdate = info->GetIntInRange("envmap.live_track.frames_per_update", 1, 1000000, 1);
  if (info->GetBool("envmap.live_track.render_once", false)) {
    liveRenderOnce = true;
    if (liveSidesPerFrame < 6) {
      qwarn(
          "envmap.live_track.render_once=1 but sides_per_frame<6, so update won't be complete; correcting "
          "sides_per_frame to 6");
      liveSidesPerFrame = 6;
    }
  }
  Step("live envmap", !slots[SLOT_LIVE_ENVMAP].IsEmpty());
}

// Ghost and camera settings and projected shadows.
void VManager::ReadCameraAndShadowSettings() {
  ReadGhostAndCameraSettings();
  if (info->GetBool("graphics.show_names", false)) flags |= SHOW_NAMES;
  Step("ghost and camera settings");

  if (info->GetInt("shadow.project_shadows", 1)) {
    if (info->GetInt("renderer.stencil_shadows", 0)) {
      qwarn("vorta.ini:shadow.project_shadows=1 is incompatible with rendered.stencil_shadows=1");
      qwarn("Stencil shadow take preference, project_shadows is turned OFF");
    } else if (info->GetInt("renderer.shadowmapping.enable", 0)) {
      qwarn("vorta.ini:renderer.shadowmapping.enable is not 0 but shadow.project_shadows=1");
      qwarn("That would give double shadows; ignoring shadow.project_shadows (set it to 0)");
    } else {
      flags |= PROJECTED_SHADOWS;
    }
  }
  Step("projected shadows");
}

// The display's debugging switches.
void VManager::ReadDisplaySwitches() {
  SwitchFromInt(debugFlags, DBG_SHOW_SPLINE_TRIS, "gfx.show_spline_tris", 0);
  SwitchFromInt(debugFlags, DBG_SHOW_CAR_BBOX, "gfx.show_car_bbox", 0);
  SwitchFromInt(debugFlags, DBG_WIRE_PHYSICS, "gfx.wire_physics", 0);
  SwitchFromInt(debugFlags, DBG_SHOW_CAR_POINTS, "gfx.show_car_points", 0);
  SwitchFromInt(debugFlags, DBG_SHOW_MOVABLES_BBOX, "gfx.show_movables_bbox", 0);
  SwitchFromInt(debugFlags, DBG_SHOW_AI_LINES, "gfx.show_ai_lines", 0);
  SwitchFromInt(debugFlags, DBG_SHOW_TIMELINES, "gfx.show_timelines", 0);
  // The trigger lines are an overlay of their own: switching them on does
  // not paint every movable object's debug view too.
  SwitchFromInt(debugFlags, DBG_SHOW_TRIGGERLINES, "gfx.show_triggerlines", 0);
  SwitchFromInt(flags3, X_CHECK_OPENGL_ERRORS, "gfx.check_opengl_errors", 0);
  SwitchFromInt(flags3, X_SHOW_AERO, "gfx.show_aero", 0);
  showLiveEnvmap = info->GetInt("gfx.show_live_envmap", -1);
}

// The car physics' debugging switches (one step with the display's).
void VManager::ReadCarPhysicsSwitches() {
  SwitchFromInt(debugFlags, DBG_NO_SPLINES, "dbg_car.no_splines", 0);
  SwitchFromInt(debugFlags, DBG_USE_SUSP_AS_LOAD, "dbg_car.use_susp_as_load", 0);
  SwitchFromInt(debugFlags, DBG_NO_SUSPENSION, "dbg_car.suspension", 1, true);
  SwitchFromInt(debugFlags, DBG_NO_GRAVITY_BODY, "dbg_car.gravity_body", 1, true);
  SwitchFromInt(debugFlags, DBG_NO_LATERAL_TIRE_FORCES, "dbg_car.lateral_tire_forces", 1, true);
  SwitchFromInt(debugFlags, DBG_NO_AABB_TREE, "dbg_car.use_aabb_tree", 1, true);
  SwitchFromInt(debugFlags, DBG_NO_CAMBER, "dbg_car.enable_camber", 0, true);
  SwitchFromInt(debugFlags, DBG_NO_SA, "dbg_car.no_sa", 0);
  SwitchFromInt(debugFlags, DBG_NO_JACK_PITCH, "dbg_car.no_jack_pitch", 0);
  SwitchFromInt(debugFlags, DBG_NO_JACK_ROLL, "dbg_car.no_jack_roll", 0);
  SwitchFromInt(debugFlags, DBG_NO_WHEEL_ROAD, "dbg_car.wheel_road", 1, true);
  SwitchFromInt(debugFlags, DBG_CONSERVE_MOMENTUM, "dbg_car.conserve_momentum", 1);
  SwitchFromInt(debugFlags, DBG_AI_COLLIDE_ROCK, "collision.ai_collide_rock", 0);
  SwitchFromInt(debugFlags, DBG_REPORT_CAR_TRACK_COLLISION, "collision.report_car_track_collision", 0);
  SwitchFromInt(debugFlags, DBG_AI_DRIVE_ALONGSIDE, "ai.drive_alongside", 0);
  SwitchFromInt(debugFlags, DBG_AI_IGNORE_CARS, "ai.ignore_cars", 0);
  SwitchFromInt(flags3, X_SUSP_IMPLICIT_INTEGRATION, "dbg_car.susp_implicit_integration", 1);
  SwitchFromInt(flags3, X_SIMPLE_SUSP_LIVE_RATE_SLOPE, "dbg_car.simple_susp_live_rate_slope", 1);
  SwitchFromInt(flags3, X_DAMP_VERTICAL_VELOCITY_REVERSAL, "dbg_car.damp_vertical_velocity_reversal", 0);
  SwitchFromInt(flags3, X_TUSTIN_TIRE, "dbg_car.tustin_tire", 0);
  SwitchFromInt(flags3, X_IMPLICIT_ADD_JACKING_FORCES, "dbg_car.implicit_add_jacking_forces", 0);
  SwitchFromInt(flags3, X_LIMIT_ARB_FORCES, "dbg_car.limit_arb_forces", 0);
  damperCorrectMethod = info->GetInt("dbg_car.damper_correct_method", 2);
  SwitchFromInt(flags3, X_FLIP_TAN, "dbg_car.flip_tan", 0);
  SwitchFromInt(flags3, X_MOVE_CG, "dbg_car.move_cg", 1);
  if (!(flags3 & X_MOVE_CG))
    qwarn(
        "dbg_car.move_cg=0; this is buggy when cg.xyz!=0, but left in here for optional compatibility with "
        "older cars");
  Step("display and physics switches");
}

// The step length, slow motion and the real-time scale.
void VManager::ReadTiming() {
  // Timing. A tree without timing.integration_time asks for the one step
  // length there is (1 ms): that is not an error worth a report at every
  // start, so a missing key counts as 1.
  SwitchFromInt(debugFlags, DBG_DRAW_EVERY_STEP, "timing.draw_every_step", 0);
  // A sleep after every frame: beyond ten seconds it would stall the program.
  slomo = info->GetIntInRange("timing.slomo", 0, kMaxSlomo, 0);
  time->SetSpan(info->GetInt("timing.integration_time", 1));
  const float scale = info->GetFloat("timing.realtime_scale", 1.0f);
  time->SetRealTimeScale(scale);
  if (scale > 1) qinfo("Realtime is scaled (%.1f); hope your CPU is up to it.", scale);
  Step("timing");
}

// The remaining car switches and the assists.
void VManager::ReadCarSwitches() {
  SwitchFromInt(debugFlags, DBG_NO_CONTROLS_UPDATE, "dbg_controls.update", 1, true);
  SwitchFromInt(debugFlags, DBG_APPLY_FRICTION_CIRCLE, "dbg_car.apply_friction_circle", 0);
  SwitchFromInt(debugFlags, DBG_USE_SLIP2FC, "dbg_car.use_slip2fc", 0);
  SwitchFromInt(debugFlags, DBG_WHEEL_LOCK_ADJUST, "dbg_car.wheel_lock_adjust", 0);
  // The wheels no longer read the switch: a tyre braked past its optimal
  // slip always turns its force toward the way it slides (off, a car
  // sliding askew on locked wheels stopped harder than its tyres' grip).
  if (info->GetInt("dbg_car.wheel_lock_adjust", -1) != -1)
    qwarn(
        "VManager: dbg_car.wheel_lock_adjust is gone and changes nothing: a locked tyre's force always "
        "turns toward the way it slides");
  SwitchFromInt(debugFlags, DBG_NO_TRACK_COLLISION, "dbg_car.track_collision", 1, true);
  maxForce = info->GetFloat("dbg_car.max_force", 0);
  maxTorque = info->GetFloat("dbg_car.max_torque", 0);
  maxCamber = info->GetFloat("dbg_car.max_camber", 25.0f) / 57.29578f;  // degrees to radians
  maxTirePenetration = info->GetFloat("dbg_car.max_tire_penetration", 1.0f);
  frictionCircleMethod = info->GetInt("dbg_car.friction_circle_method", 0);
  Step("more switches");

  ReadAssistSettings();
  qinfo("Physics engine: NEWTON v%d.%d\n", 2, 26);
  Step("assists");
}

// The physics world and its contact values.
void VManager::CreatePhysicsWorld() {
  collisionCfm = info->GetFloat("collision.cfm", 0.01f);
  collisionErp = info->GetFloat("collision.erp", 0.9f);
  collisionMu = info->GetFloat("collision.mu", 0.1f);
  collisionRestitution = info->GetFloat("collision.restitution", 0.1f);
  collisionRestitutionNetwork = info->GetFloat("collision.restitution_network", 1.0f);
  // The one world of the process: a host that made its own keeps it.
  if (slots[SLOT_PHYSICS_WORLD].IsEmpty() && !PNewtonWorld::GetWorld())
    slots[SLOT_PHYSICS_WORLD] =
        VManagerSlot{new PNewtonWorld(), [](void* o) { delete static_cast<PNewtonWorld*>(o); }};
  Step("physics world", !slots[SLOT_PHYSICS_WORLD].IsEmpty());
}

// Pixel aspect and texture filtering.
void VManager::ReadPixelAspect() {
  pixelAspect = info->GetFloat("resolution.aspect", 1.0f);
  if (pixelAspect < 0.00001f) {
    qwarn("resolution.aspect (pixel aspect ratio) is too small; using 1");
    pixelAspect = 1;
  }
  Step("pixel aspect");
  Step("texture filtering");
}

VManager::MirrorSettings VManagerParts::GetMirrorSettings() const {
  MirrorSettings m{};
  m.simpleX = mirrorSimpleX;
  m.simpleY = mirrorSimpleY;
  m.simpleWid = mirrorSimpleWid;
  m.simpleHgt = mirrorSimpleHgt;
  m.fov = mirrorFov;
  m.visibility = mirrorVisibility;
  m.extinction = mirrorExtinction;
  m.lodFactor = mirrorLodFactor;
  m.angle = mirrorAngle;
  // A rate of 0 would divide the frame counter by zero: every frame.
  m.updateRate = mirrorUpdateRate < 1 ? 1 : mirrorUpdateRate;
  for (int i = 0; i < 3; i++) m.offset[i] = mirrorOffset[i];
  m.tcXStart = mirrorTcXStart;
  m.tcXEnd = mirrorTcXEnd;
  return m;
}

// Mirrors and the texture switches.
void VManager::ReadMirrorSettings() {
  if (info->GetInt("mirrors.simple.enable", 0)) {
    flags |= SIMPLE_MIRRORS | TEXTURE_MIRRORS;
    if (!info->GetInt("mirrors.texture.enable", 0))
      qwarn("mirrors.simple.enable=1 -> you MUST enable mirrors.texture.enable (set to 1)");
  }
  mirrorSimpleWid = info->GetInt("mirrors.simple.wid", 100);
  mirrorSimpleHgt = info->GetInt("mirrors.simple.hgt", 50);
  mirrorSimpleX = info->GetInt("mirrors.simple.x", 400 - mirrorSimpleWid / 2);
  mirrorSimpleY = info->GetInt("mirrors.simple.y", 20);
  mirrorFov = info->GetFloat("mirrors.texture.fov", 60.0f);
  mirrorUpdateRate = info->GetInt("mirrors.texture.update_rate", 1);
  mirrorVisibility = info->GetFloat("mirrors.texture.visibility", 100.0f);
  mirrorExtinction = info->GetFloat("mirrors.texture.extinction_factor", 1.0f);
  mirrorLodFactor = info->GetFloat("mirrors.texture.lod_factor", 1.0f);
  mirrorAngle = info->GetFloat("mirrors.texture.angle", 0);
  const float zero3[3] = {0, 0, 0};
  info->GetFloats("mirrors.texture.offset", 3, mirrorOffset, zero3);
  mirrorTcXStart = info->GetFloat("mirrors.texture.tc_x_start", 0);
  mirrorTcXEnd = info->GetFloat("mirrors.texture.tc_x_end", 1.0f);
  Step("mirrors");

  hideCursor = info->GetInt("graphics.hide_cursor", 1);
  Step("texture switches");
}

// The multi-screen object, skid marks, the render world, rain, foreground and cameras.
void VManager::CreateRenderNodes() {
  multiview = HostCreateMultiview();
  Step("multiview", multiview != nullptr);
  auto* graph = static_cast<WorldScene*>(slots[SLOT_SCENE_GRAPH].object);
  if (graph && slots[SLOT_SKIDMARKS].IsEmpty()) {
    auto* skids = new WorldSkidmarkNode(graph, "skidmark");
    skids->Create(info, "fx", gpuShaderPath.cstr());
    graph->AddNode(skids);
    slots[SLOT_SKIDMARKS].object = skids;
    slots[SLOT_SKIDMARKS].destroy = [](void* o) { delete static_cast<WorldSkidmarkNode*>(o); };
  }
  Step("skidmarks", !slots[SLOT_SKIDMARKS].IsEmpty());
  Step("render world", !slots[SLOT_RENDER_WORLD].IsEmpty());
  if (graph && slots[SLOT_RAIN].IsEmpty()) {
    auto* rain = new WorldRainNode(graph, "rain");
    rain->LoadSettings(info, "renderer.rain", gpuShaderPath.cstr());
    // Dry until the track's environment sets its rain or snow.
    rain->SetRain(0);
    auto* texture = new DBitMapTexture("data/images/rain01.tga");
    rain->AddTexture(texture);
    graph->AddNode(rain);
    slots[SLOT_RAIN_TEXTURE].object = texture;
    slots[SLOT_RAIN_TEXTURE].destroy = [](void* o) {
      if (static_cast<DTexture*>(o)->Detach()) delete static_cast<DTexture*>(o);
    };
    slots[SLOT_RAIN].object = rain;
    slots[SLOT_RAIN].destroy = [](void* o) { delete static_cast<WorldRainNode*>(o); };
  }
  Step("rain", !slots[SLOT_RAIN].IsEmpty());
  if (!environment) {
    environment = std::make_unique<Venv>(this);
    environment->SetRainNode(static_cast<WorldRainNode*>(slots[SLOT_RAIN].object));
  }
  fadeAlphaScale = info->GetFloat("fx.fade_alpha_scale", 1.0f);
  visibility = info->GetFloat("fx.visibility", 0);
  if (graph && slots[SLOT_FOREGROUND].IsEmpty()) {
    auto* fgr = new WorldForegroundNode(graph, "fgr");
    fgr->SetAlphaScale(fadeAlphaScale);
    graph->AddNode(fgr);
    slots[SLOT_FOREGROUND].object = fgr;
    slots[SLOT_FOREGROUND].destroy = [](void* o) { delete static_cast<WorldForegroundNode*>(o); };
  }
  Step("foreground", !slots[SLOT_FOREGROUND].IsEmpty());
  Step("cameras", !slots[SLOT_CAMERA].IsEmpty());
}

// The default environment map, the cube maps and the mirror textures.
void VManager::CreateEnvironmentTextures() {
  if (!(flags & NO_ENVMAP)) {
    qstring name;
    info->GetString("envmap.default_texture", name, "");
    slots[SLOT_ENVMAP_TEXTURE] = MakeDefaultEnvmap(name.cstr());
    if (slots[SLOT_ENVMAP_TEXTURE].IsEmpty())
      qwarn("VMGR: Env mapping is enabled, but no valid image (%s) was given",
            name.cstr() ? name.cstr() : "");
  }
  Step("default envmap", !slots[SLOT_ENVMAP_TEXTURE].IsEmpty());
  Step("cube maps");
  if (info->GetInt("mirrors.texture.enable", 0)) {
    flags |= TEXTURE_MIRRORS;
    mirrorTexWid = info->GetInt("mirrors.texture.wid", 128);
    mirrorTexHgt = info->GetInt("mirrors.texture.hgt", 128);
    if (mirrorTexWid == 0) mirrorTexWid = 128;
    if (mirrorTexHgt == 0) mirrorTexHgt = 128;
  }
  Step("texture mirrors", !slots[SLOT_MIRROR_TEXTURE].IsEmpty() || !slots[SLOT_MIRROR_FBO].IsEmpty());
}

// Network, telemetry, autojoin, the replay buffers and their buttons.
void VManagerMakers::SetNetworkMaker(const NetworkMaker* maker) {
  g_networkMaker = maker;
}

const VManager::NetworkMaker* VManagerMakers::GetNetworkMaker() {
  return g_networkMaker;
}

// The race's and the scene's hooks as installed now (the engine's or a
// host's own) and the engine's standings, with the network session's slots
// in copies of them.
void VManager::FillNetworkHooks() {
  if (slots[SLOT_NETWORK].IsEmpty() || !g_networkMaker) return;
  if (g_networkMaker->fillRaceHooks) {
    g_raceHooksBeforeNetwork = &VRace::GetHooks();
    g_raceHooksWithNetwork = VRace::GetHooks();
    g_standingsHooksWithNetwork = VManagerHooks::Standings();
    g_networkMaker->fillRaceHooks(&g_raceHooksWithNetwork, &g_standingsHooksWithNetwork);
    VRace::SetHooks(&g_raceHooksWithNetwork);
    VStandings::SetDefaultHooks(&g_standingsHooksWithNetwork);
    g_standingsWithNetwork = true;
  }
  if (g_networkMaker->fillSceneHooks) {
    g_sceneHooksBeforeNetwork = &VScene::GetHooks();
    g_sceneHooksWithNetwork = VScene::GetHooks();
    g_networkMaker->fillSceneHooks(&g_sceneHooksWithNetwork);
    VScene::SetHooks(&g_sceneHooksWithNetwork);
  }
}

void VManager::CreateNetworkAndReplays() {
  if (slots[SLOT_NETWORK].IsEmpty() && g_networkMaker && g_networkMaker->create)
    slots[SLOT_NETWORK] = VManagerSlot{g_networkMaker->create(this), g_networkMaker->destroy};
  Step("network", !slots[SLOT_NETWORK].IsEmpty());
  if (slots[SLOT_TELEMETRY_RT].IsEmpty()) {
    auto* rt = new VTelemetryRT(info);
    rt->Open("test.run");
    slots[SLOT_TELEMETRY_RT].object = rt;
    slots[SLOT_TELEMETRY_RT].destroy = [](void* o) { delete static_cast<VTelemetryRT*>(o); };
  }
  Step("telemetry rt", !slots[SLOT_TELEMETRY_RT].IsEmpty());
  if (slots[SLOT_AUTOJOIN].IsEmpty() && g_autoJoinMaker) {
    slots[SLOT_AUTOJOIN].object = g_autoJoinMaker->create(this);
    if (slots[SLOT_AUTOJOIN].object) slots[SLOT_AUTOJOIN].destroy = g_autoJoinMaker->destroy;
  }
  Step("autojoin", !slots[SLOT_AUTOJOIN].IsEmpty());
  // The live recording, the replay loaded at start-up and a spare buffer,
  // from the same settings.
  for (int i = 0; i < 3; i++) {
    const Slot slot = Slot(SLOT_REPLAY_0 + i);
    if (!slots[slot].IsEmpty()) continue;
    auto* replay = new VReplay();
    replay->Create();
    slots[slot] = VManagerSlot{replay, [](void* o) { delete static_cast<VReplay*>(o); }};
  }
  // Played strips go into the skid-mark node under their recorded indices.
  if (auto* skids = static_cast<WorldSkidmarkNode*>(slots[SLOT_SKIDMARKS].object)) {
    replaySkids = std::make_unique<VReplaySkidMarks>(skids);
    for (int i = 0; i < 3; i++) GetReplay(i)->SetSkids(replaySkids.get());
  }
  const char* autoLoad = info->GetStringDirect("replay.auto_load", "");
  if (autoLoad[0] && !GetReplay(1)->Load(autoLoad))
    qwarn("Can't load replay '%s' (replay.auto_load)", autoLoad);
  Step("replays", !slots[SLOT_REPLAY_0].IsEmpty());
  Step("replay buttons", !slots[SLOT_REPLAY_BUTTONS].IsEmpty());
}

// Audio and music, the surface sound sets and the heavy-impact sounds.
void VManager::CreateAudio() {
  if (!(flags & NO_AUDIO)) audio = new VAudio();
  Step("audio", audio != nullptr);
  if (audio && slots[SLOT_MUSIC].IsEmpty()) {
    auto* music = new VMusicManager();
    music->LoadSongs(info);
    slots[SLOT_MUSIC] = VManagerSlot{music, [](void* o) { delete static_cast<VMusicManager*>(o); }};
  }
  Step("music", !slots[SLOT_MUSIC].IsEmpty());
  CreateSoundSets();
  Step("surface sound sets", !surfaceSounds[0].IsEmpty());
  for (int n = 1; n <= HEAVY_IMPACTS; n++) {
    qstring name = "data/audio/heavy_imp_";
    name += n;
    name += ".wav";
    if (QFileExists(name.cstr())) {
      heavyImpacts[n - 1] = new VAudioProducer(name.cstr());
      heavyImpacts[n - 1]->SetLoop(false);
      heavyImpacts[n - 1]->SetVolume(1.0f);
    }
  }
  Step("heavy impacts", heavyImpacts[0] != nullptr);
}

// The driver profiles, the race and the assist timers.
void VManager::CreateDriversAndRace() {
  driverCount = info->GetInt("dev.fast_start", 0) ? 1 : DRIVER_SLOTS;
  for (int i = 0; i < driverCount; i++) {
    if (!drivers[i].IsEmpty()) continue;
    auto* d = new VDriver();
    d->Load();
    drivers[i] = VManagerSlot{d, [](void* o) { delete static_cast<VDriver*>(o); }};
  }
  Step("drivers", !drivers[0].IsEmpty());
  if (slots[SLOT_RACE].IsEmpty())
    slots[SLOT_RACE] = VManagerSlot{new VRace(), [](void* o) { delete static_cast<VRace*>(o); }};
  Step("race", !slots[SLOT_RACE].IsEmpty());

  timeAllowedOffroad = info->GetInt("assist.time_allowed_offroad", 0);
  timeAllowedNoWheel = info->GetInt("assist.time_allowed_nowheel", 0);
  if (timeAllowedNoWheel == 1) {
    qwarn("assist.time_allowed_nowheel=1, but need at least 2. Bumped to 2.");
    timeAllowedNoWheel = 2;
  }
  timeAllowedNoVelocity = info->GetInt("assist.time_allowed_novelocity", 0);
  distanceAllowedReset = info->GetInt("assist.distance_allowed_reset", 0);
  // A multi-screen client shows its master's cars and resets none.
  if (IsMultiviewSlave()) {
    const struct {
      int* value;
      const char* key;
    } timers[] = {{&timeAllowedOffroad, "assist.time_allowed_offroad"},
                  {&timeAllowedNoWheel, "assist.time_allowed_nowheel"},
                  {&timeAllowedNoVelocity, "assist.time_allowed_novelocity"}};
    for (const auto& t : timers) {
      if (*t.value == 0) continue;
      qwarn("%s is not 0 but we're multiview; setting to 0", t.key);
      *t.value = 0;
    }
  }
  Step("assist timers");
}

// The physics materials; the game is not broken.
void VManager::CreatePhysicsMaterials() {
  gameBroken = false;
  if (slots[SLOT_PHYS_MAT_MGR].IsEmpty())
    slots[SLOT_PHYS_MAT_MGR] =
        VManagerSlot{new VPhysMatMgr(), [](void* o) { delete static_cast<VPhysMatMgr*>(o); }};
  Step("physics materials", !slots[SLOT_PHYS_MAT_MGR].IsEmpty());
}

void VManagerMakers::SetControllerEngineMaker(const ControllerEngineMaker* maker) {
  g_controllerMaker = maker;
}

const VManager::ControllerEngineMaker* VManagerMakers::GetControllerEngineMaker() {
  return g_controllerMaker;
}

bool VManager::SwitchControls(const char* name) {
  if (!g_controllerMaker || !info) return false;
  qstring file(name ? name : "");
  const size_t n = std::strlen(file.cstr() ? file.cstr() : "");
  if (n < 4 || std::strcmp(file.cstr() + n - 4, ".ini") != 0) file += ".ini";
  info->SetString("ini.controls", file.cstr());
  slots[SLOT_CONTROLLER_ENGINE].Clear();
  slots[SLOT_CONTROLLER_ENGINE] = VManagerSlot{g_controllerMaker->create(this), g_controllerMaker->destroy};
  return g_controllerMaker->load(slots[SLOT_CONTROLLER_ENGINE].object);
}

void VManagerParts::UpdateControllers() {
  void* engine = slots[SLOT_CONTROLLER_ENGINE].object;
  if (engine && g_controllerMaker && g_controllerMaker->update) g_controllerMaker->update(engine);
}

void VManagerParts::OutputControllers() {
  void* engine = slots[SLOT_CONTROLLER_ENGINE].object;
  if (engine && g_controllerMaker && g_controllerMaker->outputAll) g_controllerMaker->outputAll(engine);
}

bool VManagerParts::RestControllers() {
  void* engine = slots[SLOT_CONTROLLER_ENGINE].object;
  if (!engine || !g_controllerMaker || !g_controllerMaker->gotoRest) return true;
  return g_controllerMaker->gotoRest(engine);
}

// The statistics client, the scene and the controller engine.
void VManager::CreateSceneAndControllers() {
  if (slots[SLOT_STATS_CLIENT].IsEmpty() && g_statsClientMaker) {
    slots[SLOT_STATS_CLIENT].object = g_statsClientMaker->create(this);
    if (slots[SLOT_STATS_CLIENT].object) slots[SLOT_STATS_CLIENT].destroy = g_statsClientMaker->destroy;
  }
  Step("stats client", !slots[SLOT_STATS_CLIENT].IsEmpty());
  // The scene paints through the scene graph of its slot (filled by the
  // renderer's start-up or by the host before Create).
  slots[SLOT_SCENE].Clear();
  slots[SLOT_SCENE] = VManagerSlot{new VScene(), [](void* o) { delete static_cast<VScene*>(o); }};
  Step("scene", !slots[SLOT_SCENE].IsEmpty());
  if (slots[SLOT_CONTROLLER_ENGINE].IsEmpty() && g_controllerMaker) {
    slots[SLOT_CONTROLLER_ENGINE] = VManagerSlot{g_controllerMaker->create(this), g_controllerMaker->destroy};
    // The controls file (ini.controls) names the controllers; they connect now.
    if (g_controllerMaker->load && !g_controllerMaker->load(slots[SLOT_CONTROLLER_ENGINE].object))
      qwarn("VManager: the controls '%s' did not all connect", info->GetStringDirect("ini.controls", ""));
  }
  Step("controller engine", !slots[SLOT_CONTROLLER_ENGINE].IsEmpty());
  Step("controller record", !slots[SLOT_CONTROLLER_RECORD].IsEmpty());
}

// Tear-down: each object is deleted only when present, then cleared; every
// object is one step, in this order.
int VManagerParts::GetSimTimeMs() const {
  return time ? time->GetSimTime() : 0;
}

void VManager::Destroy() {
  qdbg("VMGR Destroy\n");
  // Scripts go first: they may name anything below.
  if (!slots[SLOT_SCRIPT_MANAGER].IsEmpty() && g_scriptMaker && g_scriptMaker->removeAll)
    g_scriptMaker->removeAll(slots[SLOT_SCRIPT_MANAGER].object);
  Step("scripts removed", !slots[SLOT_SCRIPT_MANAGER].IsEmpty());
  // The stepper stops before anything it steps is deleted.
  Drop(SLOT_PHYSICS_THREAD, "physics thread");
  if (VTriggerLine::GetCommandSink() == commandQueue) VTriggerLine::SetCommandSink(nullptr);
  DeleteAndClear(commandQueue);
  // The samples the sound words played.
  VCommandSession::ReleaseSamples();
  // The track's overlays (their textures) while the graphics still stand.
  trackOverlays.Clear();
  Drop(SLOT_NETWORK, "network");
  if (&VRace::GetHooks() == &g_raceHooksWithNetwork) {
    VRace::SetHooks(g_raceHooksBeforeNetwork == &g_raceHooksWithNetwork ? nullptr : g_raceHooksBeforeNetwork);
    g_raceHooksBeforeNetwork = nullptr;
  }
  if (g_standingsWithNetwork) {
    VStandings::SetDefaultHooks(VManagerHooks::IsInstalled() ? &VManagerHooks::Standings() : nullptr);
    g_standingsWithNetwork = false;
  }
  if (&VScene::GetHooks() == &g_sceneHooksWithNetwork) {
    VScene::SetHooks(g_sceneHooksBeforeNetwork == &g_sceneHooksWithNetwork ? nullptr
                                                                           : g_sceneHooksBeforeNetwork);
    g_sceneHooksBeforeNetwork = nullptr;
  }
  // The ambient voices of the tracks the engine knows go before the audio:
  // a track the program keeps after the engine ends must not release them
  // into an audio that is gone.
  for (VTrack* t : {GetCurrentTrack(), GetScene() ? GetScene()->GetTrack() : nullptr})
    if (t) t->ReleaseAudio();
  Drop(SLOT_SCENE, "scene");
  Drop(levels, "levels");
  Drop(externalLink, "external link");
  Drop(SLOT_CONTROLLER_RECORD, "controller record");
  // An engage still running on its thread ends before its engine goes.
  slots[SLOT_ENGAGE_THREAD].Clear();
  Drop(SLOT_CONTROLLER_ENGINE, "controller engine");
  Drop(time, "clock");
  Drop(SLOT_PHYS_MAT_MGR, "physics materials");
  // The skid-mark node saves its marks for the loaded track when it goes.
  if (auto* skids = static_cast<WorldSkidmarkNode*>(slots[SLOT_SKIDMARKS].object))
    if (!skidMarkFolder.IsEmpty()) skids->Save(skidMarkFolder.cstr());
  Drop(SLOT_SKIDMARKS, "skidmarks");
  Drop(SLOT_TRACK, "track");
  DestroyWeatherSounds();
  bool any = false;
  for (VManagerSlot& set : surfaceSounds) {
    any = any || !set.IsEmpty();
    set.Clear();
  }
  Step("surface sound sets", any);
  any = false;
  for (int i = SLOT_GRAPH_0; i <= SLOT_GRAPH_3; i++) {
    any = any || !slots[i].IsEmpty();
    slots[i].Clear();
  }
  Step("value graphs", any);
  any = false;
  for (VAudioProducer*& p : heavyImpacts) {
    if (!p) continue;
    any = true;
    p->Destroy();
    DeleteAndClear(p);
  }
  Step("heavy impacts", any);
  Drop(audio, "audio");
  Drop(profile, "profiler");
  Drop(SLOT_TEXFONT, "texture font");
  Drop(SLOT_FONT_BIG, "big font");
  Drop(SLOT_FONT_SMALL, "small font");
  Drop(SLOT_FONT_DEFAULT, "default font");
  Drop(SLOT_ENVMAP_TEXTURE, "default envmap");
  Drop(tod, "time of day");
  Drop(SLOT_GPU_COUNTERS, "gpu counters");
  Drop(SLOT_DIGITAL_COUNTER, "digital counter");
  Drop(SLOT_FRAME_LOCK, "frame lock");
  Drop(SLOT_ENGAGE_THREAD, "controller engage thread");
  const bool trees = info || particlesInfo || serverInfo;
  CloseInis();
  Step("inis", trees);
  Drop(SLOT_STATS_CLIENT, "stats client");
  Drop(SLOT_QUICK_LOG, "quick log");
  Drop(SLOT_MUSIC, "music");
  Drop(SLOT_COMM, "message channel");
  Drop(SLOT_CONSOLE, "console");
  environment.reset();
  Drop(SLOT_RAIN_TEXTURE, "rain texture");
  Drop(SLOT_SECOND_TEXTURE, "second texture");
  Drop(loadingIndicator, "loading indicator");
  Drop(SLOT_REPLAY_0, "replay 0");
  Drop(SLOT_REPLAY_1, "replay 1");
  Drop(SLOT_REPLAY_2, "replay 2");
  Drop(SLOT_REPLAY_BUTTONS, "replay buttons");
  replaySkids.reset();
  Drop(SLOT_MULTI_GRAPH, "multi graph");
  Drop(SLOT_LOG, "log");
  Drop(SLOT_TELEMETRY_RT, "telemetry rt");
  Drop(SLOT_RACE, "race");
  // Empty driver slots (49 of them with dev.fast_start) are skipped.
  any = false;
  for (VManagerSlot& d : drivers) {
    any = any || !d.IsEmpty();
    d.Clear();
  }
  driverCount = 0;
  Step("drivers", any);
  Drop(SLOT_LOG_STATS, "log stats");
  Drop(SLOT_AUTOJOIN, "autojoin");
  Drop(SLOT_CAMERA, "camera");
  Drop(SLOT_PAINT_CAMERA, "paint camera");
  Drop(SLOT_RENDER_WORLD, "render world");
  Drop(SLOT_RAIN, "rain");
  Drop(SLOT_EXTRA_NODE, "extra node");
  Drop(SLOT_FOREGROUND, "foreground");
  Drop(SLOT_DIALS_NODE, "dials node");
  Drop(particleManager, "particle manager");
  Drop(SLOT_CAR_SHARED, "car shared record");
  Drop(SLOT_SCENE_GRAPH, "scene graph");
  Drop(SLOT_LIVE_ENVMAP, "live envmap");
  Drop(SLOT_MIRROR_FBO_TEXTURE, "mirror fbo texture");
  Drop(SLOT_MIRROR_FBO, "mirror fbo");
  Drop(SLOT_MIRROR_TEXTURE, "mirror texture");
  Drop(SLOT_PLUGIN_GROUP, "plugin group");
  Drop(locale, "locale table");
  Drop(localeFallback, "locale fallback");
  Drop(languageUC, "user-interface texts");
  Drop(SLOT_SCRIPT_MANAGER, "script manager");
  Drop(SLOT_PHYSICS_WORLD, "physics world");
  Drop(SLOT_TOD_EDITOR, "tod editor");
  Drop(infoPaint, "info painter");
  Drop(SLOT_TIRE_ANALYSIS, "tire analysis");
  Drop(SLOT_MOTION_TEST_SCREEN, "motion test screen");
  Drop(SLOT_RUN_ANALYSER, "run analyser");
  Step("compiler options");
  VStatsPages::Release();
  Drop(SLOT_STATS_FONT, "stats font");
  multiview = nullptr;
  VManagerHooks::Remove();
}

bool VManagerParts::LoadSkidMarks(const char* trackFolder) {
  auto* skids = static_cast<WorldSkidmarkNode*>(slots[SLOT_SKIDMARKS].object);
  if (!skids || !trackFolder) return false;
  // Marks are saved back into the folder of the track that was loaded last,
  // whether or not it had a file yet.
  skidMarkFolder = trackFolder;
  return skids->Load(trackFolder);
}

void VManager::Drop(Slot s, const char* name) {
  Step(name, !slots[s].IsEmpty());
  slots[s].Clear();
}

void VManagerParts::SetSearchPaths(const char* folder) {
  QPath* p = marlGetDGlobal()->GetTexturePath();
  if (!p) return;
  p->Reset();
  if (folder && *folder) p->Add(folder);
  if (!gpuShaderPath.IsEmpty()) p->Add(gpuShaderPath.cstr());
}

void VManagerParts::ClearSearchPaths() {
  if (QPath* p = marlGetDGlobal()->GetTexturePath()) p->Reset();
}

// --- The race frame ------------------------------------------------------------

VTrack* VManager::GetCurrentTrack() const {
  if (!slots[SLOT_TRACK].IsEmpty()) return static_cast<VTrack*>(slots[SLOT_TRACK].object);
  VScene* scene = GetScene();
  return scene ? scene->GetTrack() : nullptr;
}

VReplay* VManagerParts::GetReplay(int index) const {
  if (index < 0 || index > 2) return nullptr;
  return static_cast<VReplay*>(slots[SLOT_REPLAY_0 + index].object);
}

bool VManagerParts::IsMultiviewSlave() const {
  return multiview && multiview->IsSlave();
}

void VManagerParts::SetStepFlags(int simTime) {
  uint32_t f = 0;
  if (simTime % 16 == 0) f |= STEP_16;
  if (simTime % 128 == 0) f |= STEP_128;
  if (simTime % 1024 == 0) f |= STEP_1024;
  stepFlags.store(f, std::memory_order_relaxed);
}

void VManager::Update() {
  ProfilePush(0);
  if (time && time->IsRunning()) {
    Simulate();
  } else {
    const VStepHooks& h = VPhysicsThread::GetHooks();
    if (h.pausedPoll) h.pausedPoll();
    PollConsole();
    VPhysicsThread::Sleep(100);
  }
  // Queued race results go out between frames, never inside a step.
  if (!slots[SLOT_STATS_CLIENT].IsEmpty() && g_statsClientMaker && g_statsClientMaker->update)
    g_statsClientMaker->update(slots[SLOT_STATS_CLIENT].object);
  ProfilePop();
}

void VManager::Simulate() {
  VPhysicsThread* stepper = GetPhysicsThread();
  if (!time || !stepper) return;
  int a = time->GetRealTime();
  const int b = time->GetLastSimTime();
  const float limit = float(maxSimTimePerFrame) * time->GetRealTimeScale();
  if (float(a - b) > limit) a = b + int(limit);
  VScene* scene = GetScene();
  if (stepper->IsThreaded()) {
    stepper->SetTarget(a);
    while (stepper->IsEnabled() && time->GetSimTime() < a) VPhysicsThread::Sleep(1);
  } else if (debugFlags & DBG_DRAW_EVERY_STEP) {
    stepper->Step();
    if (scene && scene->GetCarCount() > 0) Pause(true);
  } else {
    while (time->GetSimTime() < a) stepper->Step();
  }
  stepper->PostStep();
  // What the steps handed to the main thread: trigger-line commands.
  if (commandQueue) commandQueue->Run();
  // A finished tyre analysis writes and opens its report here, off the step.
  if (VAnalysis* analysis = GetAnalysis()) analysis->Update();
  const VStepHooks& h = VPhysicsThread::GetHooks();
  if (h.contactSounds) h.contactSounds();
  if (h.music) h.music();
  if (scene) scene->Update();
  if (h.sampleGraphs)
    h.sampleGraphs(false);
  else
    VGraph::SampleManagerGraphs(false);
  if (h.network) h.network();
  if (!slots[SLOT_NETWORK].IsEmpty() && g_networkMaker && g_networkMaker->handle)
    g_networkMaker->handle(slots[SLOT_NETWORK].object);
  // The scene's frame update polls the console (its consolePoll slot).
  if (!scene || !VScene::GetHooks().consolePoll) PollConsole();
  time->SetLastSimTime(time->GetSimTime());
}

void VManager::Pause(bool on) {
  VPhysicsThread* stepper = GetPhysicsThread();
  VScene* scene = GetScene();
  if (on) {
    if (stepper) stepper->Stop();
    if (time) time->Stop();
    // The records of the session so far are kept (changed lap records,
    // driver profiles).
    if (scene) scene->SaveResults();
    ::SetMasterVolume(0);
    if (scene)
      for (int i = 0; i < scene->GetCarCount(); i++) scene->GetCar(i)->SilenceSounds();
    if (audio) {
      // Far above the track, so nothing is heard while paused.
      const float far[3] = {0, 10000, 0}, still[3] = {0, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
      platform::AudioSetListener(far, still, forward, up);
    }
  } else {
    if (stepper && GetCurrentTrack()) stepper->Resume();
    if (time) time->Start();
    VRace* race = GetRace();
    if (audio && (!race || race->WaitForClients())) ::SetMasterVolume(audio->GetMasterVolume());
  }
}
