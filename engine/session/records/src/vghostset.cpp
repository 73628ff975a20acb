/*
 * Manages three ghosts: the lap being recorded, the lap played back and the best lap of the heat.
 * The scene records and plays through plain function hooks, which act on the current set and do
 * nothing without one. SelectGhostLaps takes a finished lap, copies the recording to wherever it
 * is an improvement and empties it for the next lap. Saving writes the best of the heat, while
 * loading replaces the playback lap.
 */
#include <engine/session/vghostset.h>

#include <engine/session/execcommand.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>

#include <atomic>

#include <tessel/qdebug.h>
#include <tessel/qos.h>

namespace {

// The hooks get no set as an argument and find it here. The pointer does not own the set.
std::atomic<VGhostSet*> g_current{nullptr};

bool Playback(int* lapTime, int* keys, bool* enabled) {
  VGhostSet* set = g_current.load();
  // Without a current set the outputs are left untouched, so the caller must look at the result
  // first.
  if (!set) return false;
  const VGhost* g = set->GetPlayback();
  *lapTime = g->GetLapTime();
  *keys = g->GetKeyCount();
  *enabled = g->IsVisible();
  return true;
}

void ApplyPlayback(int t, VSceneCar* ghostCar) {
  VGhostSet* set = g_current.load();
  if (!set) return;
  VGhostKey key;
  set->GetPlayback()->Interpolate(t, &key);
  VGhost::Apply(key, ghostCar);
}

bool IsKeyTime(int t) {
  VGhostSet* set = g_current.load();
  return set && set->GetRecording()->IsKeyTime(t);
}

void RecordKey(const VSceneCar* car, int t) {
  VGhostSet* set = g_current.load();
  if (!set) return;
  VGhostKey key;
  VGhost::GetKey(car, &key);
  set->GetRecording()->Record(t, key);
}

}  // namespace

VGhostSet::VGhostSet() = default;

VGhostSet::~VGhostSet() {
  VGhostSet* self = this;
  // Clears the pointer only if it still names this set, so destroying an old set does not unhook a
  // newer one. A failed exchange overwrites its first argument, hence the local copy.
  g_current.compare_exchange_strong(self, nullptr);
}

void VGhostSet::SetCurrent(VGhostSet* set) {
  g_current.store(set);
}

VGhostSet* VGhostSet::GetCurrent() {
  return g_current.load();
}

void VGhostSet::FillSceneHooks(VSceneHooks* hooks) {
  hooks->ghostPlayback = Playback;
  hooks->ghostApply = ApplyPlayback;
  hooks->ghostIsKeyTime = IsKeyTime;
  hooks->ghostRecordKey = RecordKey;
}

// A lap time of 0 means that no lap is held yet. The two ghosts are compared separately, as
// playback may come from a file: with a heat best of 91000 and a playback of 90000, a lap of 90500
// replaces the first only. An equal time keeps the older lap.
void VGhostSet::SelectGhostLaps(int lapTime) {
  qdbg("Ghost laptime: %d, current car lapTime %d\n, best off heat lapTime: %d", playback.GetLapTime(),
       lapTime, bestOfHeat.GetLapTime());
  if (bestOfHeat.GetLapTime() == 0 || lapTime < bestOfHeat.GetLapTime()) {
    qdbg("GhostBestOffHeat: best lap sofar; use as ghost lap for saving.\n");
    // Set before the copy, because CopyFrom takes the lap time along.
    recording.SetLapTime(lapTime);
    bestOfHeat.CopyFrom(recording);
  }
  if (playback.GetLapTime() == 0 || lapTime < playback.GetLapTime()) {
    qdbg("GhostPlayBack: best lap sofar; use as ghost lap for playback.\n");
    recording.SetLapTime(lapTime);
    playback.CopyFrom(recording);
  }
  // Slower laps are dropped here as well, so the next lap starts without leftover keys.
  recording.Clear();
}

// For example, "data/tracks/oval" and "fast" give "data/tracks/oval/ghosts/fast.ghost". On a
// refused name the path is left empty.
bool VGhostSet::MakePath(const char* trackFolder, const char* name, qstring* path) {
  *path = "";
  // A plain name (no separator, no "..") stays inside the folder.
  if (!name || !QIsPlainName(name)) return false;
  *path = trackFolder ? trackFolder : "";
  *path += "/ghosts/";
  *path += name;
  *path += ".ghost";
  return true;
}

bool VGhostSet::SaveHeat(const char* trackFolder, const char* name) {
  qstring folder = trackFolder ? trackFolder : "";
  folder += "/ghosts";
  // An existing folder stays as it is.
  QCreateDir(folder.cstr());
  qstring path;
  if (!name || !*name) {
    CommandPrintf("** Need filename.\n");
    return false;
  }
  if (!MakePath(trackFolder, name, &path)) {
    CommandPrintf("** Bad ghost name '%s': letters, digits, '_', '-' and '.' only (no '..').\n", name);
    return false;
  }
  if (!bestOfHeat.Save(path.cstr())) return false;
  CommandPrintf("Ghost file saved in track's ghosts directory.\n");
  return true;
}

bool VGhostSet::LoadPlayback(const char* trackFolder, const char* name) {
  if (!name || !*name) {
    CommandPrintf("** Need filename.\n");
    return false;
  }
  qstring path;
  if (!MakePath(trackFolder, name, &path)) {
    CommandPrintf("** Bad ghost name '%s': letters, digits, '_', '-' and '.' only (no '..').\n", name);
    return false;
  }
  // If the load fails, the previous playback lap stays in use.
  return playback.Load(path.cstr());
}
