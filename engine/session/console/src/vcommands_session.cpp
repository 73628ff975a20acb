// Console words of the session, track, scripts and media: pausing and
// resetting, the race, ghosts, the track and its splines and movable
// objects, shaders and particles, scripts and command files, sounds.
//
// Rewinding, the pace-notes editor, the script documents, movies and the
// speaker test act through their own classes.
#include <engine/session/execcommand.h>
#include <engine/session/vaudio.h>
#include <engine/session/vcommandsession.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vghostset.h>
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vmovieplayback.h>
#include <engine/session/vpacenotes.h>
#include <engine/session/vparticlemanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vrewind.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscriptdoccommands.h>
#include <engine/session/vscriptloader.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vspeakertest.h>
#include <engine/session/vtime.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackvrml.h>
#include <marl/dgpushadermanager.h>
#include <tessel/qdebug.h>
#include <tessel/qinfo.h>
#include <tessel/qos.h>
#include <tessel/qsample.h>
#include <tessel/qsplit.h>
#include <world/worldparticleemitter.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include <engine/session/vcommandbuiltins.h>

namespace {

VTrack* CurrentTrack() {
  return vmgr ? vmgr->GetCurrentTrack() : nullptr;
}

VScene* Scene() {
  return vmgr ? vmgr->GetScene() : nullptr;
}

// The argument at a fixed position of the line ("" when the line is
// shorter).
const char* ArgAt(const VCommandCall& call, size_t pos) {
  return std::strlen(call.line) >= pos ? call.line + pos : "";
}

// --- Simulation and race -----------------------------------------------------

void PauseOn(const VCommandCall&) {
  if (vmgr) vmgr->Pause(true);
}

void PauseOff(const VCommandCall&) {
  if (vmgr) vmgr->Pause(false);
}

void RealTime(const VCommandCall& call) {
  const float v = float(std::atof(ArgAt(call, 9)));
  if (VTime* time = vmgr ? vmgr->GetTime() : nullptr) time->SetRealTimeScale(v);
  CommandPrintf("Real time scaling set to %.2f\n", v);
}

void RaceEnd(const VCommandCall& call) {
  VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  if (!race) return;
  // Read wide, so that a number beyond an int is refused by the race, not wrapped.
  const long long wide = std::strlen(call.line) >= 9 ? std::strtoll(call.line + 9, nullptr, 10) : 0;
  const int n = int(std::clamp<long long>(wide, INT32_MIN, INT32_MAX));
  if (n != 0)
    race->EndRaceIn(n);
  else
    race->WaveFinishFlag();
}

// "racestats N": N a whole number 0..999 (blanks around it allowed); other
// text, or a number out of range, is refused with a reply and the race view
// stays.
void RaceStats(const VCommandCall& call) {
  const char* arg = ArgAt(call, 10);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(arg, &end, 10);
  bool ok = end != arg && errno == 0 && v >= 0 && v <= VRace::MAX_RACE_VIEW;
  if (ok) {
    end += std::strspn(end, " \t\r\n");
    ok = *end == 0;
  }
  if (!ok) {
    CommandPrintf("racestats: '%s' is no race view (0-%d); the view stays\n", arg, VRace::MAX_RACE_VIEW);
    return;
  }
  if (VRace* race = vmgr ? vmgr->GetRace() : nullptr) race->SetRaceView(int(v));
}

void TriggerLights(const VCommandCall&) {
  if (VRace* race = vmgr ? vmgr->GetRace() : nullptr) race->TriggerLights();
}

void ControlRace(const VCommandCall&) {
  qinfo("VScript: control race");
}

void Info(const VCommandCall& call) {
  if (VInfoPaint* paint = vmgr ? vmgr->GetInfoPaint() : nullptr) paint->SetText(ArgAt(call, 5));
}

// --- Ghosts ------------------------------------------------------------------

void GhostVisible(bool on) {
  VGhostSet* set = VGhostSet::GetCurrent();
  if (!set) {
    CommandPrintf("No ghost playback.\n");
    return;
  }
  set->GetPlayback()->SetVisible(on);
}

void GhostHide(const VCommandCall&) {
  GhostVisible(false);
}

void GhostShow(const VCommandCall&) {
  GhostVisible(true);
}

// The name of "ghost save" / "ghost load": from position 11 to the end,
// when position 10 holds a character and position 11 one other than a
// blank; else empty.
const char* GhostName(const VCommandCall& call) {
  const size_t n = std::strlen(call.line);
  if (n > 11 && call.line[11] != ' ') return call.line + 11;
  return "";
}

void GhostSave(const VCommandCall& call) {
  VGhostSet* set = VGhostSet::GetCurrent();
  VTrack* track = CurrentTrack();
  if (!set || !track) {
    CommandPrintf("No ghost playback.\n");
    return;
  }
  set->SaveHeat(track->GetDir().cstr(), GhostName(call));
}

void GhostLoad(const VCommandCall& call) {
  VGhostSet* set = VGhostSet::GetCurrent();
  VTrack* track = CurrentTrack();
  const char* name = GhostName(call);
  if (!*name) {
    CommandPrintf("** Need filename.\n");
    return;
  }
  if (!set || !track) return;
  set->LoadPlayback(track->GetDir().cstr(), name);
}

// --- Track ---------------------------------------------------------------------

void TrackLoad(const VCommandCall& call) {
  VCommandSession::ReplaceTrack(ArgAt(call, 11), "track load");
}

void ReloadTrack(const VCommandCall&) {
  VTrack* track = CurrentTrack();
  if (!track) return;
  const std::string name = track->shortName.cstr() ? track->shortName.cstr() : "";
  VCommandSession::ReplaceTrack(name.c_str(), "reload track");
}

// The simulation pauses around a reload and then returns to the state it
// had: a paused run stays paused.
void ReloadGPUShaders(bool all) {
  const bool wasPaused = vmgr && vmgr->IsPaused();
  if (vmgr && !wasPaused) vmgr->Pause(true);
  if (DGPUShaderManager* gpu = marlGetGPUShaderManager()) gpu->ReloadAll();
  if (vmgr && !wasPaused) vmgr->Pause(false);
  CommandPrintf(all ? "All shaders/gpushaders reloaded.\n" : "All gpushaders reloaded.\n");
}

void ReloadShaders(const VCommandCall&) {
  ReloadGPUShaders(true);
}

void ReloadGpuShaders(const VCommandCall&) {
  ReloadGPUShaders(false);
}

void ReloadParticles(const VCommandCall&) {
  if (VParticleManager* pm = vmgr ? vmgr->GetParticleManager() : nullptr) {
    pm->Reload();
    pm->DbgPrint();
  }
}

void AniCmd(const VCommandCall& call) {
  VTrack* track = CurrentTrack();
  VMovableList* list = track ? track->GetMovables() : nullptr;
  if (!list) return;
  // The word and one further character; the list reads the rest ("reset",
  // or an object id and a command for the objects of that id).
  list->Command(qstring(ArgAt(call, 7)));
}

void SplineMove(const VCommandCall& call) {
  VScene* scene = Scene();
  VSceneCar* car = scene ? scene->GetFocusCar() : nullptr;
  if (!car) {
    CommandPrintf("No focus car.\n");
    return;
  }
  const float v = float(std::atof(ArgAt(call, 12)));
  VTrack* track = CurrentTrack();
  const int tri = VCommandSession::CarSplineTriangle(car);
  VSplineRep* spline = track ? &track->spline : nullptr;
  // A car off the road moves nothing (not line 0).
  if (!spline || tri < 0 || tri / 2 >= spline->GetLineCount()) {
    CommandPrintf("No current spline.\n");
    return;
  }
  VSplineLine& line = spline->GetLines()[tri / 2];
  line.left[1] += v;
  line.right[1] += v;
  spline->BuildTriangles();
  spline->Rebuild();
  CommandPrintf("Spline %d moved %.2f\n", tri, v);
}

void SplineSave(const VCommandCall&) {
  VTrack* track = CurrentTrack();
  if (!track) return;
  qstring path = track->GetDir();
  path += "/spline.ini";
  QInfo info(path.cstr());
  track->spline.Save(info);
  if (info.Write())
    CommandPrintf("Splines saved.\n");
  else
    CommandPrintf("** Can't write '%s'\n", path.cstr());
}

void SplineSqueeze(const VCommandCall& call) {
  CommandPrintf("Squeezing spline by %.2f\n", std::atof(ArgAt(call, 15)));
  if (VTrack* track = CurrentTrack()) track->spline.Squeeze();
}

void SplineSpace(const VCommandCall& call) {
  const float v = float(std::atof(ArgAt(call, 13)));
  CommandPrintf("Spacing spline by %.2f (see output file, but where?)\n", v);
  VTrack* track = CurrentTrack();
  if (!track) return;
  // The spaced copy goes beside the track's spline file.
  qstring path = track->GetDir();
  path += "/spline_spaced.ini";
  if (track->spline.Space(v, path.cstr()))
    CommandPrintf("Spaced lines written to '%s'\n", path.cstr());
  else
    CommandPrintf("** Can't write '%s'\n", path.cstr());
}

// --- Scripts -------------------------------------------------------------------

void Compile(const VCommandCall& call) {
  const char* source = ArgAt(call, 8);
  qstring output(source);
  output.CutExtension();
  output += ".vcx";
  VScriptLoader::Target* target = VScriptLoader::GetTarget();
  if (target && target->Compile(source, output.cstr()))
    CommandPrintf("Compile succeeded %s.", source);
  else
    CommandPrintf("Failed to compile %s :\n%s.", source,
                  target ? target->GetErrorText() : "no script manager");
}

void RemoveScripts(const VCommandCall&) {
  if (VScriptLoader::Target* target = VScriptLoader::GetTarget()) target->RemoveAllScripts();
  CommandPrintf("Scripts removed.");
}

void OpenScript(const char* path) {
  if (!QFileExists(path)) {
    CommandPrintf("File %s does not exist.", path);
    return;
  }
  VSessionControl::OpenDocument(path);
}

void EditScript(const VCommandCall& call) {
  OpenScript(ArgAt(call, 12));
}

void EditScriptTrack(const VCommandCall& call) {
  VTrack* track = CurrentTrack();
  if (!track) return;
  qstring path;
  QGetCurrentDir(path);
  path += "/";
  path += track->GetDir();
  path += "/";
  path += ArgAt(call, 18);
  OpenScript(path.cstr());
}

// --- Sound and particles ----------------------------------------------------------

void Volume(const VCommandCall& call) {
  if (VAudio* audio = vmgr ? vmgr->GetAudio() : nullptr) audio->SetMasterVolume(std::atoi(ArgAt(call, 7)));
}

void SoundReverb(const VCommandCall& call) {
  const int n = std::atoi(ArgAt(call, 13));
  QSampleSetReverb(n);
  CommandPrintf("Set sound reverb to %d\n", n);
}

void PlayWav(const VCommandCall& call) {
  VCommandSession::PlaySample(ArgAt(call, 8), false);
}

void SamplePlay(const VCommandCall& call) {
  QSplit parts(call.line);
  if (parts.GetCount() < 2) {
    CommandPrintf("Usage: sampleplay <sample>\n");
    return;
  }
  VCommandSession::PlaySample(parts.GetString(1).cstr(), true);
}

void ParticlesSpawn(const VCommandCall& call) {
  VParticleManager* pm = vmgr ? vmgr->GetParticleManager() : nullptr;
  if (!pm) return;
  const char* text = ArgAt(call, 16);
  const char* blank = std::strchr(text, ' ');
  if (!blank) return;
  const std::string name(text, size_t(blank - text));
  WorldParticleEmitter* system = pm->FindSystem(name.c_str());
  if (!system) return;
  // Three reals separated by single blanks.
  float xyz[3];
  const char* p = blank + 1;
  for (int i = 0; i < 3; i++) {
    char* end = nullptr;
    xyz[i] = std::strtof(p, &end);
    if (end == p) return;
    p = end;
    if (i < 2) {
      if (*p != ' ') return;
      p++;
    }
  }
  system->Spawn(DVector3(xyz[0], xyz[1], xyz[2]));
}

// The samples "playwav " and "sampleplay " started: the oldest is let go
// once this many play, so that typed sounds do not pile up.
constexpr size_t kMaxCommandSamples = 16;
// Kept for the program's life (the engine's tear-down releases them while
// the audio still stands; no destructor at exit runs after it is gone).
std::deque<QSample*>& CommandSamples() {
  static auto* samples = new std::deque<QSample*>;
  return *samples;
}

}  // namespace

// --- VCommandSession -------------------------------------------------------------

bool VCommandSession::ReplaceTrack(const char* name, const char* word) {
  if (!vmgr) return false;
  const char* wanted = name ? name : "";
  // Only an installed track is taken; the current track stays until the
  // new one has loaded.
  VTrackVRML* fresh = nullptr;
  bool ok = false;
  if (VTrack::Exists(wanted)) {
    fresh = new VTrackVRML();
    fresh->SetEngine(vmgr);
    ok = fresh->SetName(wanted) && fresh->Load();
  }
  if (!ok) {
    delete fresh;
    qerr("'%s' failed for track '%s'", word, wanted);
    CommandPrintf("** '%s' failed for track '%s'\n", word, wanted);
    return false;
  }
  VTrack* old = vmgr->GetCurrentTrack();
  VScene* scene = vmgr->GetScene();
  VManagerSlot& slot = vmgr->GetSlot(VManager::SLOT_TRACK);
  // The scene makes the new track's cameras.
  if (scene && scene->GetTrack() == old) scene->SetTrack(fresh);
  if (!slot.IsEmpty() && slot.object == old) slot.Clear();
  slot = VManagerSlot{fresh, [](void* o) { delete static_cast<VTrackVRML*>(o); }};
  vmgr->ResetCarsTrackState();
  return true;
}

int VCommandSession::CarSplineTriangle(const VSceneCar* car) {
  VTrack* track = CurrentTrack();
  if (!car || !track) return -1;
  // The ground straight below the car's body.
  const DVector3 at = car->GetFollowPosition();
  const DVector3 origin(at.x, at.y + 2.0f, at.z);
  const DVector3 down(0, -10.0f, 0);
  VSurfaceInfo info;
  track->GetSurfaceInfo(origin, down, &info);
  return info.splineTriangle;
}

bool VCommandSession::PlaySample(const char* file, bool onlyWhenLoaded) {
  auto* sample = new QSample(file);
  if (onlyWhenLoaded && !sample->IsOK()) {
    delete sample;
    return false;
  }
  sample->Play(nullptr, 1.0f);
  std::deque<QSample*>& samples = CommandSamples();
  samples.push_back(sample);
  while (samples.size() > kMaxCommandSamples) {
    delete samples.front();
    samples.pop_front();
  }
  return true;
}

int VCommandSession::GetSampleCount() {
  return int(CommandSamples().size());
}

void VCommandSession::ReleaseSamples() {
  std::deque<QSample*>& samples = CommandSamples();
  for (QSample* s : samples) delete s;
  samples.clear();
}

void InstallSessionWords() {
  const uint32_t script = VCommandSourceBit(VCMD_SCRIPT), net = VCommandSourceBit(VCMD_NETWORK);
  const VCommandFamilyWord words[] = {
      {"pause on", 3, PauseOn, net},
      {"pause off", 3, PauseOff, net},
      {"pause", 3, nullptr, net},  // the interpreter's own
      {"reset", 3, nullptr, net},  // the session's own
      {"realtime ", 3, RealTime, net},
      {"race end", 3, RaceEnd, net},
      {"racestats ", 3, RaceStats, script | net},
      {"trigger lights", 3, TriggerLights, script | net},
      {"control race", 2, ControlRace, net},
      {"info ", 3, Info, script | net},
      {"rewind", 3, CommandRewind, net},
      {"rewind time ", 3, CommandRewindTime, net},
      {"rewind distance ", 3, CommandRewindDistance, net},
      {"rewind absolute ", 3, CommandRewindAbsolute, net},
      {"ghost hide", 3, GhostHide, script | net},
      {"ghost show", 3, GhostShow, script | net},
      {"ghost save", 3, GhostSave, 0},
      {"ghost load", 3, GhostLoad, 0},
      {"track load ", 3, TrackLoad, net},
      {"reload track", 3, ReloadTrack, net},
      {"reload shaders", 3, ReloadShaders, 0},
      {"reload gpushaders", 3, ReloadGpuShaders, 0},
      {"reload particles", 3, ReloadParticles, 0},
      {"pacenotes edit", 3, CommandPacenotesEdit, 0},
      {"pacenotes save", 3, CommandPacenotesSave, 0},
      {"pacenotes exit", 3, CommandPacenotesExit, 0},
      {"anicmd", 3, AniCmd, script | net},
      {"spline move", 3, SplineMove, 0},
      {"spline save", 3, SplineSave, 0},
      {"spline squeeze ", 3, SplineSqueeze, 0},
      {"spline space ", 3, SplineSpace, 0},
      {"run ", 3, nullptr, 0},            // the command files' own
      {"reload scripts", 3, nullptr, 0},  // the session's own
      {"compile", 3, Compile, 0},
      {"remove scripts", 3, RemoveScripts, 0},
      {"doc scriptfuncs", 1, CommandDocScriptFuncs, 0},
      {"doc scripttypes", 1, CommandDocScriptTypes, 0},
      {"edit script ", 3, EditScript, 0},
      {"edit script track ", 3, EditScriptTrack, 0},
      {"volume ", 3, Volume, script | net},
      {"sound reverb ", 3, SoundReverb, script | net},
      {"playwav ", 3, PlayWav, 0},
      {"sampleplay ", 3, SamplePlay, 0},
      {"movieplay ", 3, CommandMoviePlay, 0},
      {"test audio", 3, CommandTestAudio, 0},
      {"particles spawn ", 3, ParticlesSpawn, script | net},
  };
  InstallFamilyWords(words);
}
