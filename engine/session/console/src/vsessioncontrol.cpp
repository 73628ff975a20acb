// The manager's session operations and the hooks they reach other objects
// through.
#include <engine/session/execcommand.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vexternallink.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscriptloader.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vslaves.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackcam.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dglobal.h>
#include <platform/os_path.h>
#include <platform/os_process.h>
#include <tessel/qapp.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qtextdialog.h>

#include <algorithm>
#include <cmath>

#include <engine/session/vcommandbuiltins.h>

namespace {

const VSessionHooks kNoHooks;
const VSessionHooks* g_hooks = &kNoHooks;

constexpr const char* kLastLog = "QLOG_LAST.txt";
// The clock's part of the state file: two 32-bit values.
constexpr int kClockBytes = 8;

const char* StateName(const char* fileName) {
  return fileName && *fileName ? fileName : VSessionControl::STATE_FILE;
}

// The clock's eight bytes of the state file. A file too short for them, or
// with a negative time, is damaged: the clock stays as it is.
bool LoadClock(VTime* time, const char* fileName) {
  QFile f(StateName(fileName), QFile::READ);
  if (!f.IsOpen() || !time) return false;
  if (f.Size() < kClockBytes) {
    qwarn("VManager:LoadState(); '%s' is too short (%d bytes)", StateName(fileName), f.Size());
    return false;
  }
  int32_t t = 0, last = 0;
  f.Read(&t);
  f.Read(&last);
  if (t < 0 || last < 0) {
    qwarn("VManager:LoadState(); '%s' holds a negative time", StateName(fileName));
    return false;
  }
  f.Seek(0);
  return time->Load(&f);
}

}  // namespace

// --- Hooks and their defaults -------------------------------------------------

void VSessionControl::SetHooks(const VSessionHooks* hooks) {
  g_hooks = hooks ? hooks : &kNoHooks;
}

const VSessionHooks& VSessionControl::GetHooks() {
  return *g_hooks;
}

bool VSessionControl::HasHooks() {
  return g_hooks != &kNoHooks;
}

bool VSessionControl::MessageBox(const char* caption, const char* text, bool okCancel) {
  if (g_hooks->messageBox) return g_hooks->messageBox(caption, text, okCancel);
  // The system box answers true for "not OK".
  return !QMessageBoxWin32(caption, text, okCancel ? 0 : 1);
}

std::string VSessionControl::UnopenedDocumentText(const char* file) {
  qstring full;
  QFullPath(platform::ResolvePath(file ? file : "").c_str(), full);
  return std::string("No viewer could open ") + full.cstr();
}

bool VSessionControl::OpenDocument(const char* file) {
  if (g_hooks->openDocument ? g_hooks->openDocument(file) : QNotePad(file)) return true;
  // The user asked for the file (a console command, the problem exit): the
  // program says where it is, not only the log.
  const std::string text = UnopenedDocumentText(file);
  qwarn("VSessionControl:OpenDocument(); %s", text.c_str());
  if (vmgr) vmgr->ConsolePrint((text + "\n").c_str());
  const QInfo* server = vmgr ? vmgr->GetServerInfo() : nullptr;
  if (!server || !server->GetInt("global.enable", 0)) MessageBox("Notice", text.c_str(), false);
  return false;
}

void VSessionControl::ExitApplication(int code) {
  if (g_hooks->exitApplication) {
    g_hooks->exitApplication(code);
  } else if (app) {
    app->Exit(code);
  } else {
    QExit(code);
  }
}

int VSessionControl::Spawn(const std::vector<std::string>& argv) {
  if (g_hooks->spawn) return g_hooks->spawn(argv);
  std::string why;
  const int pid = platform::SpawnProcess(argv, &why);
  if (pid < 0)
    qwarn("RestartProgram: can't start '%s' (%s)", argv.empty() ? "" : argv[0].c_str(), why.c_str());
  return pid;
}

bool VSessionControl::IsStrict() {
  const DGlobal* g = marlGetDGlobal();
  return g && (g->options & DGlobal::OPT_STRICT) != 0;
}

bool VSessionControl::LoadStateOnJoin() {
  if (!vmgr || !vmgr->GetInfo() || !vmgr->GetInfo()->GetInt("state.auto_load", 0)) return false;
  if (const VRace* race = vmgr->GetRace()) {
    if (race->IsInProgress()) {
      qinfo("VManager:LoadState(); a race is under way; %s not loaded for the joining car", STATE_FILE);
      return false;
    }
  }
  return LoadClock(vmgr->GetTime(), nullptr);
}

bool RestartProgram() {
  const std::string self = platform::CurrentExecutable();
  if (self.empty()) {
    qwarn("RestartProgram: the program's own file is not known");
    return false;
  }
  if (VSessionControl::Spawn({self}) < 0) return false;
  VSessionControl::ExitApplication(0);
  return true;
}

// --- The state file ---------------------------------------------------------------

bool VManager::SaveState(const char* fileName) {
  QFile f(StateName(fileName), QFile::WRITE);
  if (!f.IsOpen() || !time) return false;
  if (!time->Save(&f)) return false;
  // The scene's part is not kept: the file holds the clock alone.
  qdbg("VManager:SaveState(); the scene's state is not saved\n");
  return false;
}

bool VManager::LoadState(const char* fileName) {
  if (!LoadClock(time, fileName)) return false;
  // The scene's part is not kept.
  qdbg("VManager:LoadState(); the scene's state is not loaded\n");
  return false;
}

// --- Loading the track for a race ---------------------------------------------

bool VManager::LoadTrack(const char* name, std::function<bool(int, int, const char*)> progress) {
  if (g_hooks->makeCurrent) g_hooks->makeCurrent();
  const char* wanted = name ? name : "";
  VTrack* current = GetCurrentTrack();
  if (current && current->shortName == wanted) {
    for (int i = 0; i < current->GetTrackCamCount(); i++) current->GetTrackCam(i)->SetCar(nullptr);
    return true;
  }
  // A different track of the manager's goes first (the scene lets go of
  // it), so that no old track is left behind.
  VScene* scene = GetScene();
  if (!slots[SLOT_TRACK].IsEmpty()) {
    if (scene && scene->GetTrack() == slots[SLOT_TRACK].object) scene->SetTrack(nullptr);
    slots[SLOT_TRACK].Clear();
  }
  auto* track = new VTrackVRML();
  track->SetEngine(this);
  slots[SLOT_TRACK] = VManagerSlot{track, [](void* o) { delete static_cast<VTrackVRML*>(o); }};
  track->SetName(wanted);
  if (progress) track->SetProgress(progress);
  bool ok = track->Load();
  // A model the track names that did not load (a missing road, say) leaves
  // cars without the ground they drive on: the race refuses the track.
  qstring why;
  if (ok && !track->GetLoadFailures().empty()) {
    const VTrackVRML::LoadFailure& f = track->GetLoadFailures().front();
    why = ": ";
    why += f.file.IsEmpty() ? f.object.cstr() : f.file.cstr();
    why += ": ";
    why += f.reason;
    ok = false;
  }
  if (ok) {
    track->SetProgress(nullptr);
    if (VRace* race = GetRace())
      if (g_hooks->setLights) g_hooks->setLights(race, 0);
  } else {
    qstring text("Can't load track '");
    text += wanted;
    text += "'";
    text += why;
    qerr("%s", text.cstr());
    ConsolePrint((text + "\n").cstr());
    if (!serverInfo || !serverInfo->GetInt("global.enable", 0))
      VSessionControl::MessageBox("Error", text.cstr(), false);
    slots[SLOT_TRACK].Clear();
  }
  if (VSessionControl::IsStrict()) ExitOnErrors();
  return ok;
}

// --- Breaking off and the problem exit -------------------------------------------

void VManager::BreakGame() {
  qdbg("VM:BreakGame\n");
  gameBroken = true;
  if (IsPaused()) Pause(false);
  gameOver = 1;
  if (time) time->Stop();
  if (g_hooks->logLastRace) g_hooks->logLastRace();
  if (VRace* race = GetRace())
    if (g_hooks->outRaceResults) g_hooks->outRaceResults(race);
  ExitOnErrors();
  qdbg("VM:BreakGame RET\n");
}

void VManager::ExitOnErrors() {
  const bool strict = VSessionControl::IsStrict();
  if (!strict && !(info && info->GetInt("dev.log_last", 0))) return;
  if (!QLogLastWritten()) return;
  bool ok;
  if (strict)
    ok = VSessionControl::MessageBox(
        "Strict mode",
        "Errors and/or warnings occurred, program will exit and display problems.\n"
        "This is due to strict mode; see dev.strict in vorta.ini.",
        true);
  else
    ok = VSessionControl::MessageBox(
        "Errors",
        "Errors and/or warnings occurred, program will exit and display problems.\n"
        "See also dev.log_last in vorta.ini.",
        true);
  // Cancel keeps the program running; the problems stay in the file.
  if (!ok) return;
  QLogLastClose();
  VSessionControl::OpenDocument(kLastLog);
  VSessionControl::ExitApplication(0);
}

// --- Race reset ------------------------------------------------------------------

void VManager::ResetRace() {
  VScriptFile("onreset", true);
  if (VRace* race = GetRace()) race->Reset();
  if (VScene* scene = GetScene()) scene->ResetForRace();
  if (externalLink) externalLink->OnReset();
  VScriptFile("postreset", true);
}

void VManager::ResetRaceEvent() {
  ConsolePrint("Reset race event\n");
  if (VRace* race = GetRace()) race->StartEvent();
}

// --- Cars on the track --------------------------------------------------------------

namespace {
// Putting a car back: how far from another car a spot counts as free, the step back along the road and the
// number of steps tried (m).
constexpr float kFreeSpotClear = 6.0f;
constexpr float kFreeSpotStep = 8.0f;
constexpr int kFreeSpotTries = 25;
}  // namespace

void VManager::PlaceCarOnTrack(VSceneCar* car, float distance, bool exact) {
  VScene* scene = GetScene();
  if (!scene) return;
  if (!car) car = scene->GetFocusCar();
  if (!car) return;
  VTrack* track = GetCurrentTrack();
  if (!track) return;
  const float length = track->trackLength > 0 ? track->trackLength : track->spline.GetLength();
  // A car put back exactly (after leaving the road) lands on a free spot.
  const bool back = exact;
  if (distance < 0) {
    if (exact) {
      // Where the car left the road (off it, its distance reads 0), within its lap; it loses no lap there.
      distance = car->hasRoadDistance ? car->roadDistance : car->trackDistance;
      if (length > 0) {
        distance = std::fmod(distance, length);
        if (distance < 0) distance += length;
      }
    } else {
      const float v = g_hooks->carSplineValue ? g_hooks->carSplineValue(car) : 0;
      distance = car->trackDistance + std::max(20.0f, v + 1);
      if (distance > length) distance -= length;
    }
  }
  float pos[3], behind[3];
  if (!track->GetSplinePos(distance, 0.5f, pos, behind)) return;
  // A car put back where it left the road lands on a free spot: never onto another car (two cars put back in
  // one bend would lock together); it goes back along the road, a car's length at a time, until clear.
  for (int tries = 0; back && tries < kFreeSpotTries; tries++) {
    bool taken = false;
    for (int i = 0; i < scene->GetCarCount() && !taken; i++) {
      const VSceneCar* o = scene->GetCar(i);
      if (!o || o == car || (o->flags & VSceneCar::FLAG_HIDDEN)) continue;
      const float dx = o->position.x - pos[0], dy = o->position.y - pos[1], dz = o->position.z - pos[2];
      taken = dx * dx + dy * dy + dz * dz < kFreeSpotClear * kFreeSpotClear;
    }
    if (!taken) break;
    distance -= kFreeSpotStep;
    if (distance < 0 && length > 0) distance += length;
    float p[3], b[3];
    if (!track->GetSplinePos(distance, 0.5f, p, b)) break;
    for (int k = 0; k < 3; k++) pos[k] = p[k], behind[k] = b[k];
  }
  car->PlaceOnGrid(DVector3(pos[0], pos[1], pos[2]), DVector3(behind[0], behind[1], behind[2]));
}

void VManager::ResetCarsTrackState() {
  if (VScene* scene = GetScene())
    for (int i = 0; i < scene->GetCarCount(); i++) {
      VSceneCar* car = scene->GetCar(i);
      if (g_hooks->resetCarTrackState) g_hooks->resetCarTrackState(car);
      // The car's computer driver takes the current track's lines.
      if (car->robot) car->robot->BindTrack();
    }
  if (g_hooks->clearBestLine)
    if (VTrack* track = GetCurrentTrack()) g_hooks->clearBestLine(track);
}

// --- Ghost laps -----------------------------------------------------------------------

void VManager::SelectGhostLaps(int lapTime) {
  const VSessionHooks& h = *g_hooks;
  if (!h.ghostExists || !h.ghostExists(VSessionControl::GHOST_RECORDING)) return;
  auto lapOf = [&h](int which) { return h.ghostExists(which) && h.ghostLapTime ? h.ghostLapTime(which) : 0; };
  const int playback = lapOf(VSessionControl::GHOST_PLAYBACK);
  const int bestOffHeat = lapOf(VSessionControl::GHOST_BEST_OFF_HEAT);
  qdbg("Ghost laptime: %d, current car lapTime %d\n, best off heat lapTime: %d", playback, lapTime,
       bestOffHeat);
  auto take = [&h](int to, int t) {
    if (h.ghostSetLapTime) h.ghostSetLapTime(VSessionControl::GHOST_RECORDING, t);
    if (h.ghostCopy) h.ghostCopy(VSessionControl::GHOST_RECORDING, to);
  };
  if (bestOffHeat == 0 || lapTime < bestOffHeat) {
    qdbg("GhostBestOffHeat: best lap sofar; use as ghost lap for saving.\n");
    take(VSessionControl::GHOST_BEST_OFF_HEAT, lapTime);
  }
  if (playback == 0 || lapTime < playback) {
    qdbg("GhostPlayBack: best lap sofar; use as ghost lap for playback.\n");
    take(VSessionControl::GHOST_PLAYBACK, lapTime);
  }
  if (h.ghostRestart) h.ghostRestart();
}

// --- Slaves ------------------------------------------------------------------------------

void VManager::StartSlaves() {
  VSlaves::Start(info);
}

void VManager::StopSlaves() {
  VSlaves::Stop(info);
}

// --- The session words ----------------------------------------------------------------

void CommandReset(const VCommandCall&) {
  if (vmgr) vmgr->ResetRace();
}

void CommandReloadScripts(const VCommandCall&) {
  if (!vmgr) return;
  vmgr->LoadScripts();
  CommandPrintf("Scripts reloaded.");
  if (VScriptLoader::Target* target = VScriptLoader::GetTarget()) {
    const char* error = target->GetErrorText();
    if (error && *error) CommandPrintf("%s", error);
  }
}

void CommandStartSlaves(const VCommandCall&) {
  if (vmgr) vmgr->StartSlaves();
}

void CommandStopSlaves(const VCommandCall&) {
  if (vmgr) vmgr->StopSlaves();
}
