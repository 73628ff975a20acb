#include <engine/session/vrace.h>

#include <engine/session/execcommand.h>
#include <engine/session/vaudio.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vghost.h>
#include <engine/session/vghostset.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vloadingindicator.h>
#include <engine/session/vlog.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmanagerhooks.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vraceview.h>
#include <engine/session/vresultstable.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vsplash.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <world/worldforegroundnode.h>

namespace {

const VRaceHooks kNoHooks;
const VRaceHooks* g_hooks = &kNoHooks;

constexpr int kLightStages = 4;

QInfo* Info() {
  return vmgr ? vmgr->GetInfo() : nullptr;
}
int GetInt(const char* key, int def) {
  QInfo* info = Info();
  return info ? info->GetInt(key, def) : def;
}
// A setting that must lie in lo..hi (refused with a warning naming it).
int GetIntInRange(const char* key, int lo, int hi, int def) {
  QInfo* info = Info();
  return info ? info->GetIntInRange(key, lo, hi, def) : def;
}
// A time in seconds in the settings, in ms.
int GetMs(const char* key, int defSeconds) {
  return GetIntInRange(key, 0, VRace::MAX_SECONDS, defSeconds) * 1000;
}
bool GetBool(const char* key, bool def) {
  QInfo* info = Info();
  return info ? info->GetBool(key, def) : def;
}

// A multi-screen client follows its master and does not act for itself.
bool IsMultiviewClient() {
  VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
  return mv && mv->IsSlave();
}

bool IsHost() {
  return g_hooks->isHost && g_hooks->isHost();
}

// The locale text of key filled with one integer, to the info painter.
void InfoMessage(const char* key, int value) {
  VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr;
  QLanguage* locale = vmgr ? vmgr->GetLocale() : nullptr;
  if (!paint || !locale) return;
  char text[256];
  std::snprintf(text, sizeof(text), locale->GetString(key), value);
  paint->SetText(text);
}

// The same with two integers.
void InfoMessage2(const char* key, int a, int b) {
  VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr;
  QLanguage* locale = vmgr ? vmgr->GetLocale() : nullptr;
  if (!paint || !locale) return;
  char text[256];
  std::snprintf(text, sizeof(text), locale->GetString(key), a, b);
  paint->SetText(text);
}

void ClearInfoMessage() {
  if (VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr) paint->ClearText();
}

// The manager's full-screen fade (its foreground node), when it has one.
WorldForegroundNode* Foreground() {
  return vmgr ? static_cast<WorldForegroundNode*>(vmgr->GetSlot(VManager::SLOT_FOREGROUND).object) : nullptr;
}

// Without a hook the race fades the manager's foreground itself.
void SetFade(float target, bool now) {
  if (g_hooks->setFade) {
    g_hooks->setFade(target, now);
  } else if (WorldForegroundNode* fade = Foreground()) {
    if (now)
      fade->SetValue(target);
    else
      fade->SetTarget(target);
  }
}

float GetFade() {
  if (g_hooks->getFade) return g_hooks->getFade();
  const WorldForegroundNode* fade = Foreground();
  return fade ? fade->GetValue() : 1.0f;
}

// Without a hook the race waits for the engine's own splash.
bool SplashActive() {
  return g_hooks->splashActive ? g_hooks->splashActive() : SplashIsActive();
}

void Event(const char* name) {
  if (g_hooks->event) g_hooks->event(name);
}

// Without a hook the manager's logs take the steps.
void StatsLog(const char* what, const char* detail) {
  if (g_hooks->statsLog)
    g_hooks->statsLog(what, detail);
  else
    VRace::WriteStatsLog(what, detail);
}

// The qualifying's results of the race views (none without them).
const VResultsTable* QualifyResults() {
  VRaceView* view = VRaceView::GetCurrent();
  return view ? view->GetResults(VRace::SESSION_QUALIFY) : nullptr;
}

}  // namespace

void VRace::WriteStatsLog(const char* what, const char* detail) {
  const std::string w = what ? what : "";
  if (w == "lap log") {
    // Only a race of the manager's writes into the installation's lap log.
    if (!vmgr) return;
    char line[128];
    std::snprintf(line, sizeof(line), "--- Session started (%s) ---", detail ? detail : "");
    VLog::WriteLapLog(line);
    return;
  }
  VLogStats* stats = vmgr ? vmgr->GetLogStats() : nullptr;
  if (!stats) return;
  if (w == "event start") {
    const VTrack* track = vmgr->GetCurrentTrack();
    stats->EventStart("Vorta_server", track ? track->name.cstr() : "", detail, 1);
  } else if (w == "session start") {
    stats->SessionStart(detail, 10000, 0);
  } else if (w == "session end") {
    stats->SessionEnd();
  } else if (w == "event end") {
    stats->EventEnd();
  }
}

void VRace::SetHooks(const VRaceHooks* hooks) {
  g_hooks = hooks ? hooks : &kNoHooks;
}

const VRaceHooks& VRace::GetHooks() {
  return *g_hooks;
}

bool VRace::HasHooks() {
  return g_hooks != &kNoHooks;
}

int VRace::Now() {
  VTime* t = vmgr ? vmgr->GetTime() : nullptr;
  return t ? t->GetSimTime() : 0;
}

VRace::VRace() {
  ReadSettings();
  state = INACTIVE;
  constructing = true;
  Reset();
  constructing = false;
}

void VRace::ReadSettings() {
  countdownStart = GetMs("race.countdown_start", 999);
  cooldownTime = GetMs("race.cooldown_time", 0);
  cooldownTimeRace = GetMs("race.cooldown_time_race", 0);
  startSceneTime = GetMs("race.startscene_time", 1);
  if (GetBool("race.show_start_numbers", false)) flags |= FLAG_SHOW_START_NUMBERS;
  if (GetBool("race.show_start_lights", true))
    flags |= FLAG_SHOW_START_LIGHTS;
  else
    flags &= ~FLAG_SHOW_START_LIGHTS;
  if (GetBool("race.disengage_at_race_end", true)) flags |= FLAG_DISENGAGE_AT_END;
  timePerLight = GetIntInRange("race.time_per_light", 0, MAX_SECONDS * 1000 / kLightStages, 1000);
  if (GetBool("stats.show_wrong_direction", true)) flags |= FLAG_SHOW_WRONG_DIRECTION;
  if (GetInt("race.quickstart", 0)) {
    timePerLight = 1;
    startSceneTime = 0;
  }
  if (timePerLight < 1) timePerLight = 1;
  racingClass = GetInt("race.racing_class", 0);
  expectedCars = GetIntInRange("race.expected_cars", 0, MAX_CARS, 1);
}

VRace::~VRace() {
  StatsLog("session end", "");
  StatsLog("event end", "");
}

const char* VRace::StateName(int s) {
  static const char* const names[] = {"Wait for cars", "Start scene",       "Start lights", "Running",
                                      "Finish flag",   "All cars finished", "Fading out",   "Inactive"};
  return s >= 0 && s <= INACTIVE ? names[s] : "<?racestate?>";
}

const char* VRace::SessionTypeName(int type) {
  return type == SESSION_RACE ? "Race" : type == SESSION_QUALIFY ? "Qualify" : "<?sessionType?>";
}

void VRace::SetDeadline(int64_t t) {
  deadline = int(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
  hasDeadline = true;
}

void VRace::Reset() {
  raceStartTime = 0;
  autoReturnTime = 0;
  lightTimer.Stop();
  lightTimer.Reset();
  lapsToGo = laps;
  state = WAIT_FOR_CARS;
  lightStage = 0;
  finishedCount = 0;
  // A deadline of the last session (its cool-down) must not end this one.
  hasDeadline = false;
  deadline = 0;
  raceView = GetIntInRange("stats.race_view", 0, MAX_RACE_VIEW, 2);
  maxRaceView = GetInt("stats.max_race_view", 7);
  if (maxRaceView < 1) {
    qwarn("stats.max_race_view cannot be <1; set to 1");
    maxRaceView = 1;
  }
  ClearInfoMessage();
  // The lap log has one line per session started: none for the race that
  // the manager's start-up makes.
  if (!constructing) StatsLog("lap log", SessionTypeName(sessionType));
  if (g_hooks->sessionReset) g_hooks->sessionReset(this);
}

void VRace::StartEvent() {
  StatsLog("event start", "Grand_Prix");
  StartSession(GetInt("race.qualify_laps", 0) || GetInt("race.qualify_time", 0) ? SESSION_QUALIFY
                                                                                : SESSION_RACE);
}

void VRace::StartSession(int type) {
  sessionType = type;
  eventType = GetInt("race.event_type", 2);
  if (type == SESSION_QUALIFY) {
    laps = GetInt("race.qualify_laps", 0);
    maxTime = GetMs("race.qualify_time", 0);
    StatsLog("session start", "QUALIFY");
  } else {
    laps = GetInt("race.laps", 0);
    if (laps == 0) laps = NO_LAP_LIMIT;
    maxTime = GetMs("race.max_time_race", 0);
    // The qualifying's order makes the race's grid (a next grid that names
    // no car would put every car on one slot).
    if (const VResultsTable* q = QualifyResults(); q && q->GetCount() > 0 && grid.GetNextGrid()[0] != 0)
      grid.ShuffleGrid();
    StatsLog("session start", "RACE");
  }
  ResetRace();
}

// The manager's race reset when it is hooked in; else the command-file
// events around the race's own reset and the scene's cars back on the grid.
void VRace::ResetRace() {
  if (g_hooks->resetRace) {
    g_hooks->resetRace();
  } else {
    Event("onreset");
    Reset();
    if (VScene* scene = vmgr ? vmgr->GetScene() : nullptr) scene->ResetForRace();
    Event("postreset");
  }
}

void VRace::EndSession() {
  flags &= ~FLAG_NEXT_GRID;
  if (sessionType == SESSION_QUALIFY && (GetInt("race.laps", 0) || GetInt("race.max_time_race", 0))) {
    StartSession(SESSION_RACE);
    return;
  }
  if (vmgr) vmgr->SetGameOver();
  if (!IsMultiviewClient()) {
    CommandPrintf("Stop MV slaves\n");
    VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
    if (mv && mv->IsMaster()) mv->SendBreak();
  }
}

void VRace::FrameUpdate() {
  if (g_hooks->standings) g_hooks->standings(this);
  if (g_hooks->checkWarnings) g_hooks->checkWarnings(this);
  Update();
  CheckAutoReturn();
}

void VRace::BeginStartScene() {
  state = START_SCENE;
  SetDeadline(int64_t(Now()) + startSceneTime);
  // A splash fades out over the start scene itself.
  if (!IsMultiviewClient() && SplashGetDuration() == 0) {
    SetFade(1, true);  // the scene fades in from black
    SetFade(0, false);
  }
}

void VRace::Update() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const int now = Now();
  switch (state) {
    case WAIT_FOR_CARS:
      if (WaitForClients() && !SplashActive()) {
        CommandPrintf("Begin Start scene!\n");
        BeginStartScene();
      }
      break;
    case START_SCENE:
      // The host starts the lights of every machine when the scene is over.
      // It executes the command itself at once, so that it sends one
      // frame's worth only.
      if (IsHost() && hasDeadline && now > deadline) {
        SendTriggerLights();
        TriggerLights();
      }
      break;
    case RUNNING:
      if (hasDeadline) {
        const int remaining = deadline - now;
        if (remaining <= 0) {
          WaveFinishFlag();
          AllCarsFinished();
        } else if (remaining < countdownStart) {
          InfoMessage(sessionType == SESSION_QUALIFY ? "racing.race_ends_qual" : "racing.race_ends",
                      (remaining + 999) / 1000);
        }
      }
      break;
    case FINISH_FLAG: {
      bool all = true;
      for (int i = 0; scene && i < scene->GetCarCount(); i++) {
        const VSceneCar* car = scene->GetCar(i);
        if (!(car->flags & VSceneCar::FLAG_FINISHED) && !(car->raceFlags & VSceneCar::RACE_FLAG_DISQUALIFIED))
          all = false;
      }
      if (all) AllCarsFinished();
      break;
    }
    case ALL_FINISHED:
      if (hasDeadline && now >= deadline) {
        SetFade(1, false);
        state = FADING_OUT;
        raceView = 0;
      }
      break;
    case FADING_OUT: {
      const float fade = GetFade();
      if (fade >= 0.99f) {
        const bool ok = OKForNextSession();
        CommandPrintf("OKForNextSession: %d\n", ok ? 1 : 0);
        if (ok) {
          SetFade(1, true);
          state = INACTIVE;
          EndSession();
        }
      }
      break;
    }
    default:
      break;
  }
}

void VRace::PaintStart() {
  // The race's pictures are looked for when the race is first painted (the
  // track editor never paints it); without them the race runs unpainted.
  if (!imagesChecked) {
    imagesChecked = true;
    imagesOk = QFileExists("data/images/race.tga");
    if (!imagesOk) qwarn("Can't read race images. Sure you didn't just install a patch?");
  }
  // Waiting for the cars of a session that expects more than it has: the
  // loading screen says how many are there.
  if (state == WAIT_FOR_CARS && imagesOk) {
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    if (scene && scene->GetCarCount() < expectedCars) {
      ShowCarsLoaded();
      return;
    }
  }
  if (state == START_LIGHTS || (state == RUNNING && lightTimer.IsRunning())) {
    if (g_hooks->paintLights) {
      if (!g_hooks->paintLights(this)) return;
    } else if (state == START_LIGHTS) {
      const int ms = lightTimer.GetMilliSeconds();
      lightStage = std::min(kLightStages, ms / timePerLight);
      if (ms >= kLightStages * timePerLight) GoGreen();
    } else {
      lightTimer.Stop();  // no lights to fade
    }
  }
  if (g_hooks->paintOverlay) g_hooks->paintOverlay(this);
}

void VRace::TriggerLights() {
  // Only the start scene leads to the lights: a finished or idle session
  // must not go back to a start.
  // A host sends the command ten times; the copies that arrive while the
  // lights run or fade change nothing.
  if (state != START_SCENE) {
    if (state != START_LIGHTS && !(state == RUNNING && lightTimer.IsRunning()))
      CommandPrintf("VRace:TriggerLights(); no start scene to end (state '%s')\n", StateName(state));
    return;
  }
  if (lightTimer.IsRunning()) return;
  state = START_LIGHTS;
  lightStage = 0;
  lightTimer.Reset();
  lightTimer.Start();
}

void VRace::SendTriggerLights() {
  if (!IsHost() || !g_hooks->outCommand) return;
  for (int i = 0; i < 10; i++) g_hooks->outCommand("trigger lights");
}

void VRace::GoGreen() {
  if (state != START_LIGHTS) return;
  state = RUNNING;
  raceStartTime = Now();
  if (maxTime > 0)
    SetDeadline(int64_t(raceStartTime) + maxTime);
  else
    hasDeadline = false;
  // A point-to-point track has no line to cross at the start: the focused
  // car's timing starts here.
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (track && (track->flags & VTrack::POINT_TO_POINT) && scene && scene->GetFocusCar() &&
      g_hooks->startCrossing)
    g_hooks->startCrossing(scene->GetFocusCar(), raceStartTime);
  CommandPrintf("#race_started\n");
  ClearInfoMessage();
  CommandPrintf("Race has started!\n");
  // The light timer now times the lights' fade.
  lightTimer.Reset();
  lightTimer.Start();
}

void VRace::WaveFinishFlag() {
  if (state > RUNNING) {
    CommandPrintf("WaveFinishFlag: already beyond finish flag\n");
    return;
  }
  state = FINISH_FLAG;
  CommandPrintf("Finish flag waved\n");
  if (sessionType == SESSION_QUALIFY) AllCarsFinished();
}

void VRace::AllCarsFinished() {
  if (state > FINISH_FLAG) {
    CommandPrintf("AllCarsFinished; all car finished already\n");
    return;
  }
  CommandPrintf("All cars finished.\n");
  state = ALL_FINISHED;
  ClearInfoMessage();
  // The controllers rest and say so (the race event of the disengage does
  // nothing of its own).
  if (vmgr) {
    vmgr->RestControllers();
    vmgr->OutputControllers();
  }
  if (g_hooks->fillResults) g_hooks->fillResults(this);
  raceView = 4;
  // The qualifying's ranking is the next grid (by object id); a host sends
  // it to its clients.
  const VResultsTable* q = sessionType == SESSION_QUALIFY ? QualifyResults() : nullptr;
  VScene* resultScene = vmgr ? vmgr->GetScene() : nullptr;
  if (q && q->GetCount() > 0 && resultScene) {
    // Only cars the session tells apart by object id can be found again.
    int ids[VGrid::SLOTS] = {};
    bool distinct = true;
    for (int i = 0; i < q->GetCount() && i < VGrid::SLOTS; i++) {
      const VResultsTable::Entry* e = q->GetEntry(i);
      const VSceneCar* car = e ? resultScene->GetCar(e->carIndex) : nullptr;
      ids[i] = car ? car->objectId : 0;
      for (int j = 0; j < i; j++) distinct = distinct && ids[j] != ids[i];
      distinct = distinct && ids[i] != 0;
    }
    if (distinct) grid.SetNextGrid(ids, VGrid::SLOTS);
  }
  if (sessionType == SESSION_QUALIFY && IsHost() && g_hooks->sendNextGrid)
    g_hooks->sendNextGrid(grid.GetNextGrid(), VGrid::SLOTS);
  const int now = Now();
  const int autoReturn = GetIntInRange("race.auto_return_time", 0, MAX_SECONDS * 1000, 0);
  VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  if (autoReturn && track && (track->flags & VTrack::POINT_TO_POINT) && lapsToGo > 0) {
    if (hasDeadline && now >= deadline)
      qdbg("Time up; don't autoreturn\n");
    else
      autoReturnTime = int(std::min<int64_t>(int64_t(now) + autoReturn, INT32_MAX));
  }
  SetDeadline(int64_t(now) + (sessionType == SESSION_QUALIFY ? cooldownTime : cooldownTimeRace));
  SetFade(1, false);
  StatsLog("session end", "");
  StatsLog("event end", "");
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (VLog* log = vmgr ? vmgr->GetLog() : nullptr) {
    if (scene)
      for (int i = 0; i < scene->GetCarCount(); i++) log->OnRaceEnd(scene->GetCar(i));
    log->SaveLastRace();
  }
  OutRaceResults();
  AutoSaveGhost();
  Event("on_allfinished");
}

void VRace::OutRaceResults() {
  CommandPrintf("VRace:OutRaceResults\n");
  if (vmgr && vmgr->IsGameBroken() && !GetBool("dev.force_out_race_results", false)) {
    CommandPrintf("  Forced exit; no database write\n");
    return;
  }
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const auto result = VManagerHooks::CarModel().outRaceResult;
  if (!scene || !result) return;
  for (int i = 0; i < scene->GetCarCount(); i++) result(scene->GetCar(i));
}

// ghost.auto_save: the run's best lap of the heat is saved as "heat<race.heat>";
// a run that never completed a lap saves what was recorded.
void VRace::AutoSaveGhost() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  const VSceneCar* ghostCar = scene ? scene->GetGhostCar() : nullptr;
  if (!ghostCar || (ghostCar->flags & VSceneCar::FLAG_NETWORK) || !GetBool("ghost.auto_save", false)) return;
  if (VGhostSet* ghosts = VGhostSet::GetCurrent())
    if (ghosts->GetBestOfHeat()->GetKeyCount() == 0 && ghosts->GetRecording()->GetKeyCount() > 0)
      ghosts->GetBestOfHeat()->CopyFrom(*ghosts->GetRecording());
  qstring heat;
  if (QInfo* info = Info()) info->GetString("race.heat", heat, "");
  std::string line = "ghost save heat";
  line += heat.cstr() ? heat.cstr() : "";
  ExecCommand(line.c_str(), VCMD_ENGINE);
}

void VRace::ProblemFade() {
  CommandPrintf("Prevent sickness; fade\n");
  QInfo* info = Info();
  SetFade(info ? info->GetFloat("fx.problem_fade", 0.2f) : 0.2f, false);
  ::SetMasterVolume(0);
}

void VRace::EndProblemFade() {
  if (state >= ALL_FINISHED) return;
  SetFade(0, false);
  VAudio* audio = vmgr ? vmgr->GetAudio() : nullptr;
  if (audio && !vmgr->IsPaused()) ::SetMasterVolume(audio->GetMasterVolume());
}

void VRace::ShowCarsLoaded() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (app && app->GetShell())
    if (QCanvas* cv = app->GetShell()->GetCanvas()) cv->Clear();
  InfoMessage2("race.cars_loaded", scene ? scene->GetCarCount() : 0, expectedCars);
  if (VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr) paint->ShowLoadingScreen();
  if (vmgr) vmgr->PaintConsole();
  if (VLoadingIndicator* indicator = vmgr ? vmgr->GetLoadingIndicator() : nullptr) indicator->Paint();
  flags |= FLAG_CARS_LOADED_SHOWN;
}

void VRace::EndRaceIn(int seconds) {
  if (state != RUNNING) return;
  if (seconds < 0 || seconds > MAX_SECONDS) {
    qwarn("VRace:EndRaceIn(%d); seconds out of range (0 to %d); not set", seconds, MAX_SECONDS);
    return;
  }
  SetDeadline(int64_t(Now()) + int64_t(seconds) * 1000);
  CommandPrintf("VRace:EndRaceIn(); tStop=%d\n", deadline);
}

void VRace::CheckAutoReturn() {
  if (autoReturnTime == 0) return;
  const int remaining = autoReturnTime - Now();
  if (remaining <= 0) {
    autoReturnTime = 0;
    Event("onrestart");
    ResetRace();
    return;
  }
  if (!IsMultiviewClient()) InfoMessage("racing.auto_return_prepare", (remaining + 999) / 1000);
}

bool VRace::WaitForClients() {
  VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
  if (!scene || scene->GetCarCount() < expectedCars) return false;
  if (g_hooks->controllersEngaged && !g_hooks->controllersEngaged()) return false;
  if (!IsMultiviewClient() && IsHost() && g_hooks->clientsReady && !g_hooks->clientsReady(this)) return false;
  return true;
}

bool VRace::OKForNextSession() const {
  if (sessionType != SESSION_QUALIFY) return true;
  // Without a multiplayer session no grid is sent: the qualifying's own
  // results make the next grid, so the race may follow at once.
  const bool multiplayer = g_hooks->inMultiplayer && g_hooks->inMultiplayer();
  return (flags & FLAG_NEXT_GRID) || !multiplayer;
}

int VRace::GetRaceTime() const {
  return Now() - raceStartTime;
}

float VRace::GetTrackDistance(const VSceneCar* car, const VSceneCar* other, float length) {
  float a = car->GetTrackDistance(), b = other->GetTrackDistance();
  if (!(length > 0)) return b - a;
  a = std::fmod(a, length);
  b = std::fmod(b, length);
  float d = b - a;
  // Across the start line the shorter way round counts, in both directions.
  if (d < -0.5f * length)
    d += length;
  else if (d > 0.5f * length)
    d -= length;
  return d;
}

float VRace::GetTrackDistance(const VSceneCar* car, const VSceneCar* other) {
  const VTrack* track = vmgr ? vmgr->GetCurrentTrack() : nullptr;
  return GetTrackDistance(car, other, track ? track->trackLength : 0);
}
