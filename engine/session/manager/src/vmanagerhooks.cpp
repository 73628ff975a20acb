/*
 * Fills the callback tables through which the race, scene, session, physics step, lap timing,
 * standings and HUD reach the manager and one another, and puts them in place. The tables are
 * constants made once at program start, so entries that need the manager or another current object
 * look it up at each call. Install leaves alone what a host has set, except for the defaults of
 * lap timing and standings, and Remove takes back what is still this code's own. A car model has
 * to be set before Install for its race info to reach the lap timing. Two more tables list the
 * slots left empty, each with its reason.
 */
#include <engine/session/vmanagerhooks.h>

#include <engine/session/vanalysis.h>
#include <engine/session/vcommandfile.h>
#include <engine/session/vdriver.h>
#include <engine/session/vghost.h>
#include <engine/session/vghostset.h>
#include <engine/session/vgraph.h>
#include <engine/session/vgrid.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmultiview.h>
#include <engine/session/vofflinewarnings.h>
#include <engine/session/vpacenotes.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vphysmatmgr.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vsplash.h>
#include <engine/session/vstandings.h>
#include <engine/session/vstartlights.h>
#include <engine/session/vtrackoverlays.h>
#include <engine/session/vviewset.h>
#include <engine/track/venv.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vsun.h>
#include <engine/track/vtrack.h>
#include <world/worldforegroundnode.h>

namespace {

// The empty table that stands in while no car model is set, so g_carModel is never null and
// CarModel can return a reference without a test.
const VCarModelHooks kNoCarModel;
const VCarModelHooks* g_carModel = &kNoCarModel;
bool g_installed = false;

// --- Race --------------------------------------------------------------------

WorldForegroundNode* Foreground() {
  // Null without a manager and also with an empty slot; the fade functions treat both alike. The
  // slot holds an untyped pointer, so the cast is right only as long as nothing but a
  // WorldForegroundNode is put there.
  return vmgr ? static_cast<WorldForegroundNode*>(vmgr->GetSlot(VManager::SLOT_FOREGROUND).object) : nullptr;
}

// Without a foreground node (no scene graph) a fade is done at once: its
// intensity is its target.
float g_fadeTarget = 0;

// The target is noted before the node is looked up, so GetFade still has an answer should the node
// go away later. With now set the node's value jumps to the target; without it only the target
// changes and the value is left as it is.
void SetFade(float target, bool now) {
  g_fadeTarget = target;
  WorldForegroundNode* fg = Foreground();
  if (!fg) return;
  if (now) fg->SetValue(target);
  fg->SetTarget(target);
}

float GetFade() {
  WorldForegroundNode* fg = Foreground();
  return fg ? fg->GetValue() : g_fadeTarget;
}

// A point-to-point track times its focused car from the start.
void StartCrossing(VSceneCar* car, int time) {
  if (VLapTiming* timing = VLapTiming::GetCurrent()) timing->CrossTimeline(car, time);
}

// Computer drivers need no engaging; a host with a controller engine
// engages it before the race (VManager::EngageControllers).
bool ControllersEngaged() {
  if (!vmgr) return true;
  // The flag is raised when engaging ends, even if it failed, so a controller that could not be
  // engaged does not hold up the race for ever.
  return vmgr->GetSlot(VManager::SLOT_CONTROLLER_ENGINE).IsEmpty() || vmgr->AreControllersEngaged();
}

// The function is called on the spot, during static initialisation, as are those of the tables
// below. The fill functions therefore run before main and must not count on objects of other
// source files being constructed yet. Slots assigned after the fill calls win over anything those
// calls put there.
const VRaceHooks kRace = [] {
  VRaceHooks h;
  VStandings::FillRaceHooks(&h);        // standings, sessionReset
  VOfflineWarnings::FillRaceHooks(&h);  // checkWarnings
  VStartLights::FillRaceHooks(&h);      // paintLights
  VRaceView::FillRaceHooks(&h);         // paintOverlay, fillResults
  VCommandFile::FillRaceHooks(&h);      // event, resetRace
  h.startCrossing = StartCrossing;
  h.placeCarOnTrack = [](VSceneCar* car, float distance, bool exact) {
    if (vmgr) vmgr->PlaceCarOnTrack(car, distance, exact);
  };
  h.setFade = SetFade;
  h.getFade = GetFade;
  h.statsLog = VRace::WriteStatsLog;
  h.controllersEngaged = ControllersEngaged;
  h.splashActive = SplashIsActive;
  // Out of a multiplayer session this machine hosts its own race (the
  // start scene runs into the lights); in one, the session answers.
  h.isHost = [] { return !vmgr || vmgr->GetSlot(VManager::SLOT_NETWORK).IsEmpty(); };
  return h;
}();

// --- Standings ---------------------------------------------------------------

const VStandingsHooks kStandings = [] {
  VStandingsHooks h;
  h.lapLog = [](VSceneCar* car) {
    if (VLog* log = vmgr ? vmgr->GetLog() : nullptr) log->OnLap(car);
  };
  h.split = [](VSceneCar*, int) {
    if (VLog* log = vmgr ? vmgr->GetLog() : nullptr) log->OnSplit();
  };
  // False without a manager or a multiview, so a machine on its own never counts as a slave.
  h.multiviewClient = [] {
    VMultiview* mv = vmgr ? vmgr->GetMultiview() : nullptr;
    return mv && mv->IsSlave();
  };
  return h;
}();

// --- Lap timing --------------------------------------------------------------

const VLapTimingHooks kLapTiming = [] {
  VLapTimingHooks h;
  // The lap into the lap records of the car's driver profile.
  h.driverLap = [](VSceneCar* car, int lapTime) {
    if (VDriver* d = VDriver::FindProfileOfCar(car))
      d->GetBestLaps().Insert(lapTime, VLapTiming::CarName(car), VLapTiming::CarId(car));
  };
  // A completed lap of the local car goes to the ghosts.
  h.ghostLap = [](VSceneCar* car, int lapTime) {
    // The scene is needed to tell which car is the local one; without it no lap reaches the
    // ghosts.
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    VGhostSet* ghosts = VGhostSet::GetCurrent();
    if (ghosts && scene && car == scene->GetLocalCar()) ghosts->SelectGhostLaps(lapTime);
  };
  return h;
}();

// --- Session -----------------------------------------------------------------

VGhost* GhostOf(int which) {
  // An unknown number gives null just as a missing ghost set does, so the callers below need one
  // test for both.
  VGhostSet* set = VGhostSet::GetCurrent();
  if (!set) return nullptr;
  switch (which) {
    case VSessionControl::GHOST_RECORDING:
      return set->GetRecording();
    case VSessionControl::GHOST_PLAYBACK:
      return set->GetPlayback();
    case VSessionControl::GHOST_BEST_OFF_HEAT:
      return set->GetBestOfHeat();
    default:
      return nullptr;
  }
}

const VSessionHooks kSession = [] {
  VSessionHooks h;
  h.ghostExists = [](int which) { return GhostOf(which) != nullptr; };
  // 0 also stands for a missing ghost; ghostExists tells the two apart.
  h.ghostLapTime = [](int which) {
    VGhost* g = GhostOf(which);
    return g ? g->GetLapTime() : 0;
  };
  h.ghostSetLapTime = [](int which, int lapTime) {
    if (VGhost* g = GhostOf(which)) g->SetLapTime(lapTime);
  };
  h.ghostCopy = [](int from, int to) {
    VGhost* a = GhostOf(from);
    VGhost* b = GhostOf(to);
    // Both ghosts must exist. The last test keeps a ghost from being copied onto itself, as when
    // from and to are the same number, so CopyFrom never gets its own object as the source.
    if (a && b && a != b) b->CopyFrom(*a);
  };
  h.ghostRestart = [] {
    if (VGhost* g = GhostOf(VSessionControl::GHOST_RECORDING)) g->Clear();
  };
  h.setLights = [](VRace*, int stage) {
    if (VStartLights* lights = VStartLights::GetCurrent()) lights->SetLights(stage);
  };
  // Unlike the entries that look up their object, this one uses the race it is given without a
  // test, so the caller must pass a real one.
  h.outRaceResults = [](VRace* race) { race->OutRaceResults(); };
  h.logLastRace = [] {
    if (VLog* log = vmgr ? vmgr->GetLog() : nullptr) log->SaveLastRace();
  };
  h.clearBestLine = VTrackOverlays::ClearBestLine;
  return h;
}();

// --- Step and frame ----------------------------------------------------------

const VStepHooks kStep = [] {
  VStepHooks h;
  h.sampleGraphs = VGraph::SampleManagerGraphs;
  h.controls = [] {
    if (vmgr) vmgr->UpdateControllers();
  };
  h.tireAnalysis = [] {
    if (VAnalysis* a = vmgr ? vmgr->GetAnalysis() : nullptr) a->Step();
  };
  // With physics.async the step is on the physics thread, so code reached from here must not play
  // a sample itself. VManager::PlayThunder only notes the number, and UpdateRainSound plays it
  // later.
  h.thunder = [] {
    if (Venv* env = vmgr ? vmgr->GetEnvironment() : nullptr) env->UpdateStep();
  };
  h.telemetryLog = [] {
    if (VLog* log = vmgr ? vmgr->GetLog() : nullptr) log->Sample();
  };
  h.contactSounds = [] {
    if (VPhysMatMgr* m = vmgr ? vmgr->GetPhysMatMgr() : nullptr) m->UpdateContactSounds();
  };
  // UpdateMusic also flushes the statistics log, with or without a music manager, so a host that
  // replaces this entry takes over that flush as well.
  h.music = [] {
    if (vmgr) vmgr->UpdateMusic();
  };
  h.pausedPoll = [] {
    if (vmgr) vmgr->OutputControllers();
  };
  return h;
}();

const VSceneHooks kScene = [] {
  VSceneHooks h;
  VLapTiming::FillSceneHooks(&h);  // lapTime, clearLapTimes, saveLapRecords
  VRobot::InstallHooks(&h);        // robotLearning, robotLearn, robotUpdate, robotControl, robotCarLeaves
  VGrid::FillSceneHooks(&h);       // gridPositionOfCar
  VGhostSet::FillSceneHooks(&h);   // ghostPlayback, ghostApply, ghostIsKeyTime, ghostRecordKey
  VDriver::FillSceneHooks(&h);     // saveProfile
  h.paceNotes = VTrackOverlays::StepPacenotes;
  h.sun = [](VTrack* track) {
    if (track && track->sun) track->sun->HandleTimeOfDay();
  };
  h.environment = [] {
    if (Venv* env = vmgr ? vmgr->GetEnvironment() : nullptr) env->UpdateFrame();
  };
  h.ambientSounds = [](VTrack* track) {
    if (track) track->UpdateAudio();
  };
  // The cars' own sets are updated first, then the manager's surface sets, each of which first
  // forgets an owner that has left the scene.
  h.audioSets = [] {
    if (vmgr) vmgr->UpdateSoundSets();
  };
  h.consolePoll = [] {
    if (vmgr) vmgr->PollConsole();
  };
  h.focusFrontCar = [](VScene* scene) { scene->FocusFrontCar(); };
  h.raceMode = [] {
    VRace* race = vmgr ? vmgr->GetRace() : nullptr;
    return race ? race->GetEventType() : 0;
  };
  h.resetMovables = [](VTrack* track) {
    if (VMovableList* m = track ? track->GetMovables() : nullptr) m->Reset(-1);
  };
  return h;
}();

// The car facts of the lap and race-end lines: the lap timing's laps and
// the car's driver.
bool RaceFacts(const VSceneCar* car, VLog::RaceFacts* out) {
  VLapTiming* timing = VLapTiming::GetCurrent();
  // On false nothing has been written to out, so the caller must not read it then.
  if (!timing || !car) return false;
  // The lap counts from 0 and is negative before the first one. At lap 3 there are 3 completed
  // laps and the last lap time is that of lap 2; at lap 0 both are 0; at -1 the completed laps are
  // held at 0 while currentLap keeps the -1.
  const int lap = timing->GetCurrentLap(car);
  out->completedLaps = lap < 0 ? 0 : lap;
  out->currentLap = lap;
  out->lastLapMs = lap > 0 ? timing->GetLapTime(car, lap - 1) : 0;
  out->bestLapMs = timing->GetBestLap(car);
  out->lapStartFuel = timing->GetLapStartFuel(car);
  out->driverName = VLapTiming::CarDriver(car);
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  out->sessionType = race ? race->GetSessionType() : 0;
  return true;
}

// The slots no object of the engine answers, and why.
const VManagerHooks::HostSlot kHostSlots[] = {
    {"VRaceHooks", "outCommand", "the multiplayer session (network library) sends commands to its clients"},
    {"VRaceHooks", "inMultiplayer", "the multiplayer session (network library)"},
    {"VRaceHooks", "clientsReady", "the multiplayer session (network library) counts its clients"},
    {"VRaceHooks", "sendNextGrid", "the multiplayer session (network library) sends the grid"},
    {"VStandingsHooks", "statsLap",
     "the lap timing writes the statistics log's LAP line itself when the lap completes"},
    {"VStandingsHooks", "raceEvent",
     "the packed race event goes to the multiplayer session (network library)"},
    {"VStandingsHooks", "sendCrossings", "the multiplayer session (network library) sends the crossings"},
    {"VSessionHooks", "resetCarTrackState",
     "the car model (vehicle library) has no reset of its wheels' surface records; the next step finds them "
     "again"},
    {"VSessionHooks", "carSplineValue",
     "the car model (vehicle library) keeps no second value of its spline point; placing ahead takes 20 m"},
    {"VSessionHooks", "makeCurrent", "the host owns the window and its GL context"},
    {"VSessionHooks", "messageBox", "the host's dialogs; empty: the platform's box"},
    {"VSessionHooks", "openDocument", "the host's viewer; empty: the platform's opener"},
    {"VSessionHooks", "exitApplication", "the host ends itself; empty: the application's exit"},
    {"VSessionHooks", "spawn", "the host starts programs; empty: the platform's spawn"},
    {"VStepHooks", "timeOfDay", "the track's sun smooths its time of day in the step itself"},
    {"VStepHooks", "robots", "the scene's computer drivers run through the scene's own slots"},
    {"VStepHooks", "scripts", "the script manager (script library) runs its scripts"},
    {"VStepHooks", "network", "the multiplayer session's pump is the manager's network slot"},
    {"VSceneHooks", "outSharedVars",
     "the multiplayer session (network library, its maker fills it at the start-up) sends the cars' states "
     "and "
     "the shared variables and places the other machines' cars"},
    {"VSceneHooks", "graphs", "the frame samples the per-frame graphs once, after the scene's update"},
    {"VSceneHooks", "audioUpdate",
     "the sound system applies the listener at once; nothing is left to update"},
    {"VSceneHooks", "paintBestLine", "the host paints the track's best line in its world pass"},
    {"VSceneHooks", "resetNetwork",
     "the multiplayer session (network library, its maker fills it at the start-up) forgets its clients' "
     "cars"},
};

// The manager's start-up steps whose slot stays empty, and why.
const VManagerHooks::HostSlot kHostManagerSlots[] = {
    {"VManager", "autojoin", "the network library's maker makes it where that library is linked"},
    {"VManager", "console", "the network library's console maker makes it where that library is linked"},
    {"VManager", "network", "the network library's maker, with multiplayer.enable"},
    {"VManager", "stats client", "the network library's statistics client, with its server settings"},
    {"VManager", "controller engine", "the input library's maker, in hosts that read controllers"},
    {"VManager", "controller record", "the input library's recorder, when a recording is asked for"},
    {"VManager", "script manager", "the script library makes it where that library is linked"},
    {"VManager", "multiview", "the host's multi-screen link (HostCreateMultiview); none on one screen"},
    {"VManager", "message channel", "a host with a message link fills it before the start-up"},
    {"VManager", "render world", "a host with a world renderer of its own fills it before the start-up"},
    {"VManager", "cameras", "a host with a camera of its own fills it before the start-up"},
    {"VManager", "replay buttons", "the host's replay controls"},
    {"VManager", "motion test screen", "made when the motion platform's test screen is opened"},
    {"VManager", "default envmap", "environment mapping is off in the sample settings"},
    {"VManager", "live envmap", "the live environment map is off in the sample settings"},
    {"VManager", "texture mirrors", "texture mirrors are off in the sample settings"},
    {"VManager", "heavy impacts",
     "the sample installation has no heavy-impact sounds (data/audio/heavy_imp_N.wav)"},
};

}  // namespace

namespace {

// The HUD's per-car values from the current lap timing and standings (each
// reads 0 while there is none).
VViewSceneHooks ViewValues() {
  // Built anew at each call, yet Remove compares these entries with the ones Install put in. That
  // works because a lambda without captures turns into the same plain function each time, so an
  // entry here must not capture anything.
  VViewSceneHooks h;
  VLapTiming::FillViewHooks(&h);
  VStandings::FillViewHooks(&h);
  // The track's current pace note (the first shown) is every car's.
  h.paceNote = [](const VSceneCar*) -> int {
    VTrackOverlays* overlays = VTrackOverlays::Get();
    // Without overlays the note is -1 too, so the next line returns before it touches the null
    // pointer.
    const int note = overlays ? overlays->GetPacenotes().GetVisible(0) : -1;
    // Shifted by one to keep 0 for no note: image 0 is reported as 1 and image 4 as 5.
    return note < 0 ? 0 : overlays->GetPacenotes().GetNote(note).image + 1;
  };
  // The controller engine's merged value of a control type (the local
  // driver's indicators and high beam); 0 without one.
  h.control = [](int type) {
    const VManager::ControllerEngineMaker* maker = VManager::GetControllerEngineMaker();
    void* engine = vmgr ? vmgr->GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object : nullptr;
    // The engine's type is known only to its maker, so the value is read through the maker's
    // function. The engine, the maker and that function must all be there.
    return engine && maker && maker->controlValue ? maker->controlValue(engine, type) : 0.0f;
  };
  // The time of day of the race's track (the scene's, else the manager's).
  h.timeOfDay = [] {
    VScene* scene = vmgr ? vmgr->GetScene() : nullptr;
    // Falls back to the manager's track both when there is no scene and when the scene has no
    // track yet.
    VTrack* track = scene && scene->GetTrack() ? scene->GetTrack() : vmgr ? vmgr->GetCurrentTrack() : nullptr;
    return track && track->sun ? float(track->sun->GetTimeOfDay()) : 0.0f;
  };
  return h;
}

// Applies f to each pair of members of the HUD's table and ours.
template <class F>
void ForEachViewValue(VViewSceneHooks& view, const VViewSceneHooks& ours, F f) {
  // Install and Remove both go by this list. A value added to VViewSceneHooks needs a line here
  // too, or it is neither filled in nor taken out again.
  f(view.lapTime, ours.lapTime);
  f(view.bestTime, ours.bestTime);
  f(view.lap, ours.lap);
  f(view.racePosition, ours.racePosition);
  f(view.lastSplit, ours.lastSplit);
  f(view.paceNote, ours.paceNote);
  f(view.gapAhead, ours.gapAhead);
  f(view.gapBehind, ours.gapBehind);
  f(view.lapStartFuel, ours.lapStartFuel);
  f(view.control, ours.control);
  f(view.timeOfDay, ours.timeOfDay);
}

}  // namespace

// A table a host installed before the manager started is the host's
// choice and stays (it may be a copy of ours with slots of its own); so
// does a HUD value a host set.
void VManagerHooks::Install() {
  // The HUD's table is filled value by value, so a host can set some of the values and still get
  // the rest from here. The slot is taken by reference, as the assignment has to reach the HUD's
  // own table.
  ForEachViewValue(VViewSet::Hooks(), ViewValues(), [](auto& slot, auto ours) {
    if (!slot) slot = ours;
  });
  if (!VRace::HasHooks()) VRace::SetHooks(&kRace);
  if (!VScene::HasHooks()) VScene::SetHooks(&kScene);
  if (!VSessionControl::HasHooks()) VSessionControl::SetHooks(&kSession);
  if (!VPhysicsThread::HasHooks()) VPhysicsThread::SetHooks(&kStep);
  // The two defaults are set without asking first, so they replace any default set earlier.
  VLapTiming::SetDefaultHooks(&kLapTiming);
  VStandings::SetDefaultHooks(&kStandings);
  if (!VLog::GetRaceFacts()) VLog::SetRaceFacts(RaceFacts);
  // The car model is looked at only now: one set after this call does not reach the lap timing
  // until Install runs again.
  if (g_carModel->raceInfo && !VLapTiming::HasCarInfo()) VLapTiming::SetCarInfo(g_carModel->raceInfo);
  g_installed = true;
}

void VManagerHooks::Remove() {
  // Without this test a Remove with no Install before it would still clear the two defaults below,
  // whoever had set them.
  if (!g_installed) return;
  ForEachViewValue(VViewSet::Hooks(), ViewValues(), [](auto& slot, auto ours) {
    // A value that was the host's from the start, or that it changed after Install, differs from
    // ours and stays.
    if (slot == ours) slot = nullptr;
  });
  // The addresses are compared, not the contents: a host's copy of kRace lies elsewhere and stays
  // in place even if its slots are all the same. The three tests below work alike.
  if (&VRace::GetHooks() == &kRace) VRace::SetHooks(nullptr);
  if (&VScene::GetHooks() == &kScene) VScene::SetHooks(nullptr);
  if (&VSessionControl::GetHooks() == &kSession) VSessionControl::SetHooks(nullptr);
  if (&VPhysicsThread::GetHooks() == &kStep) VPhysicsThread::SetHooks(nullptr);
  VLapTiming::SetDefaultHooks(nullptr);
  VStandings::SetDefaultHooks(nullptr);
  if (VLog::GetRaceFacts() == RaceFacts) VLog::SetRaceFacts(nullptr);
  // Compared with the car model set now, so it must still be the one Install saw for its race info
  // to be taken out. Change the model after Remove, not before.
  if (g_carModel->raceInfo && VLapTiming::HasCarInfo(g_carModel->raceInfo)) VLapTiming::SetCarInfo(nullptr);
  g_installed = false;
}

// Tells that Install has run and Remove has not, not that the tables in use are ours: a host's own
// may have been kept.
bool VManagerHooks::IsInstalled() {
  return g_installed;
}

// A host can copy this table, change slots in the copy and set that before Install. The table
// itself is constant and lasts as long as the program, as do those returned below.
const VRaceHooks& VManagerHooks::Race() {
  return kRace;
}
const VStandingsHooks& VManagerHooks::Standings() {
  return kStandings;
}
const VSessionHooks& VManagerHooks::Session() {
  return kSession;
}
const VStepHooks& VManagerHooks::Step() {
  return kStep;
}
const VSceneHooks& VManagerHooks::Scene() {
  return kScene;
}
const VLapTimingHooks& VManagerHooks::LapTiming() {
  return kLapTiming;
}

// Keeps the pointer and makes no copy, so the table must live for as long as it is set. Null
// brings back the empty table.
void VManagerHooks::SetCarModel(const VCarModelHooks* hooks) {
  g_carModel = hooks ? hooks : &kNoCarModel;
}

// The reference is to the table set at the time of the call; a later SetCarModel does not change
// what an earlier caller holds.
const VCarModelHooks& VManagerHooks::CarModel() {
  return *g_carModel;
}

// The count comes from the size of the array, so a new row is counted by itself; a null count is
// allowed. The rows are static and not the caller's to free.
const VManagerHooks::HostSlot* VManagerHooks::HostSlots(int* count) {
  if (count) *count = int(sizeof(kHostSlots) / sizeof(kHostSlots[0]));
  return kHostSlots;
}

// Works as HostSlots does, for the manager's start-up steps; here the second text of a row names a
// step and not a member of a hook table.
const VManagerHooks::HostSlot* VManagerHooks::HostManagerSlots(int* count) {
  if (count) *count = int(sizeof(kHostManagerSlots) / sizeof(kHostManagerSlots[0]));
  return kHostManagerSlots;
}
