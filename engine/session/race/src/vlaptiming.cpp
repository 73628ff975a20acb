/*
 * Times the laps and splits of every car from its timeline crossings and answers questions about
 * them. CrossTimeline is the entry point: it closes and opens laps in the table, offers lap times
 * to the records and hooks, and queues the crossing when a listener is set. Deliver later empties
 * that queue into the listener, with a lock guarding the queue between the two. Scene and view
 * hooks reach whichever instance is current through a global pointer, and car names, fuel and
 * penalties come from a replaceable set of callbacks. Tables are indexed by scene index, and
 * ClearTiming puts them back to the state before the first crossing.
 */
#include <engine/session/vlaptiming.h>

#include <engine/session/vlaprecords.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewset.h>
#include <engine/track/vtrack.h>

#include <cmath>
#include <cstring>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

namespace {

VLapTiming* g_current = nullptr;
const VLapTimingHooks* g_defaultHooks = nullptr;
const VCarRaceInfo kNoCarInfo;
const VCarRaceInfo* g_carInfo = &kNoCarInfo;

// The kind decides what a queued value means: the laps done for a finish line crossing, the
// timeline's index for the other.
enum { KIND_LINE = 0, KIND_TIMELINE = 1 };

}  // namespace

// Per-car state, all times in ms. currentTimeline is the line expected next, not the last one
// crossed. currentLap is -1 until the car starts its first lap, and a bestLap of 0 means none.
// While a lap runs, its lapTimes entry holds the start time; the duration replaces it at the
// finish.
struct VLapTiming::Table {
  int currentTimeline[MAX_CARS];
  int lapTimes[MAX_CARS][MAX_LAPS];
  int lapStarts[MAX_CARS][MAX_LAPS];
  int bestLap[MAX_CARS];
  int bestLapIndex[MAX_CARS];
  int splitTimes[MAX_CARS][MAX_LAPS][MAX_TIMELINES];
  float splitSpeeds[MAX_CARS][MAX_LAPS][MAX_TIMELINES];
  int currentLap[MAX_CARS];
  float lapStartFuel[MAX_CARS];
  // The running lap's start and the last completed lap's time, kept also
  // for laps beyond the arrays.
  int runningStart[MAX_CARS];
  int lastLapTime[MAX_CARS];
};

VLapTiming::VLapTiming(VScene* scene_) : scene(scene_), table(new Table()), records(new VLapRecords()) {
  // The default hooks are copied, so a later SetDefaultHooks affects just the timings created
  // after it.
  if (g_defaultHooks) hooks = *g_defaultHooks;
  ClearTiming();
}

VLapTiming::~VLapTiming() {
  // Clearing the pointer lets the installed hooks fall back to their neutral values instead of
  // reaching a dead object.
  if (g_current == this) g_current = nullptr;
}

void VLapTiming::SetCurrent(VLapTiming* timing) {
  g_current = timing;
}

VLapTiming* VLapTiming::GetCurrent() {
  return g_current;
}

void VLapTiming::SetDefaultHooks(const VLapTimingHooks* h) {
  g_defaultHooks = h;
}

// The lambdas read the current timing at each call, so SetCurrent may come before or after this
// and may change during a session.
void VLapTiming::FillSceneHooks(VSceneHooks* h) {
  h->lapTime = [](const VSceneCar* car) { return g_current ? g_current->GetCurrentLapTime(car) : 0; };
  h->clearLapTimes = [] {
    if (g_current) g_current->ClearTiming();
  };
  h->saveLapRecords = [](VTrack* track) {
    if (g_current) g_current->SaveTrackRecords(track);
  };
}

void VLapTiming::FillViewHooks(VViewSceneHooks* h) {
  h->lapTime = [](const VSceneCar* car) { return g_current ? g_current->GetCurrentLapTime(car) : 0; };
  h->bestTime = [](const VSceneCar* car) { return g_current ? g_current->GetBestLap(car) : 0; };
  h->lap = [](const VSceneCar* car) { return g_current ? g_current->GetCurrentLap(car) : -1; };
  h->lastSplit = [](const VSceneCar* car) { return g_current ? g_current->GetLastSplit(car) : 0; };
  h->lapStartFuel = [](const VSceneCar* car) { return g_current ? g_current->GetLapStartFuel(car) : -1.0f; };
}

void VLapTiming::SetCarInfo(const VCarRaceInfo* info) {
  g_carInfo = info ? info : &kNoCarInfo;
}

bool VLapTiming::HasCarInfo(const VCarRaceInfo* info) {
  return info ? g_carInfo == info : g_carInfo != &kNoCarInfo;
}

// Falls back to the car's folder name when no name callback is set. A null from the callback
// becomes an empty string, so callers can use the result directly.
const char* VLapTiming::CarName(const VSceneCar* car) {
  const char* n = g_carInfo->name ? g_carInfo->name(car) : car->folderName.cstr();
  return n ? n : "";
}

const char* VLapTiming::CarId(const VSceneCar* car) {
  const char* n = g_carInfo->id ? g_carInfo->id(car) : nullptr;
  return n ? n : "";
}

int VLapTiming::CarPenalty(const VSceneCar* car) {
  return g_carInfo->penalty ? g_carInfo->penalty(car) : 0;
}

float VLapTiming::CarFuel(const VSceneCar* car) {
  return g_carInfo->fuel ? g_carInfo->fuel(car) : 0.0f;
}

// May return null, unlike CarName and CarId; CrossTimeline then logs the car's name instead.
const char* VLapTiming::CarDriver(const VSceneCar* car) {
  return g_carInfo->driver ? g_carInfo->driver(car) : nullptr;
}

int VLapTiming::Now() {
  VTime* t = vmgr ? vmgr->GetTime() : nullptr;
  return t ? t->GetSimTime() : 0;
}

// Gatekeeper of the table: a null car or a scene index outside 0..MAX_CARS-1 gives -1, which
// callers turn into their neutral result.
int VLapTiming::Index(const VSceneCar* car) const {
  if (!car || car->sceneIndex < 0 || car->sceneIndex >= MAX_CARS) return -1;
  return car->sceneIndex;
}

void VLapTiming::ClearTiming() {
  Table& t = *table;
  std::memset(t.lapTimes, 0, sizeof(t.lapTimes));
  std::memset(t.lapStarts, 0, sizeof(t.lapStarts));
  std::memset(t.splitTimes, 0, sizeof(t.splitTimes));
  std::memset(t.splitSpeeds, 0, sizeof(t.splitSpeeds));
  for (int c = 0; c < MAX_CARS; c++) {
    t.lapStartFuel[c] = 0;
    t.currentTimeline[c] = 0;
    t.bestLap[c] = 0;
    t.bestLapIndex[c] = 0;
    t.currentLap[c] = -1;
    t.runningStart[c] = 0;
    t.lastLapTime[c] = 0;
  }
  fastestCar = 0;
  warnedTimeline = warnedLap = false;
  // Crossings queued before the reset are discarded, or the listener would get laps of the old
  // session.
  pendingLock.Lock();
  pendingCount = 0;
  pendingLock.Unlock();
}

// With no listener nothing is queued. A full queue drops the new crossing and counts it; Deliver
// reports the count.
void VLapTiming::Post(int carIndex, int kind, int value, int time) {
  if (!listener) return;
  pendingLock.Lock();
  if (pendingCount < MAX_PENDING)
    pending[pendingCount++] = Pending{carIndex, kind, value, time};
  else
    pendingDropped++;
  pendingLock.Unlock();
}

int VLapTiming::GetPendingCount() {
  pendingLock.Lock();
  const int n = pendingCount;
  pendingLock.Unlock();
  return n;
}

void VLapTiming::Deliver() {
  // The queue is copied and emptied under the lock, but the listener is called after the unlock,
  // so its work does not hold up Post. Crossings posted meanwhile wait for the next call.
  Pending batch[MAX_PENDING];
  pendingLock.Lock();
  const int n = pendingCount;
  std::memcpy(batch, pending, sizeof(Pending) * size_t(n));
  pendingCount = 0;
  const int dropped = pendingDropped;
  pendingDropped = 0;
  pendingLock.Unlock();
  if (dropped) qwarn("VLapTiming: %d crossings came faster than the frames took them; dropped", dropped);
  // The listener is tested on each pass because a callback may take it away.
  for (int i = 0; i < n && listener; i++) {
    VSceneCar* car = scene ? scene->GetCar(batch[i].carIndex) : nullptr;
    if (!car) continue;  // left the scene meanwhile
    if (batch[i].kind == KIND_LINE)
      listener->CarCrossedLine(car, batch[i].value, batch[i].time);
    else
      listener->OnTimeLine(car, batch[i].value, batch[i].time);
  }
}

int VLapTiming::CrossTimeline(VSceneCar* car, int time) {
  const VTrack* track = scene ? scene->GetTrack() : nullptr;
  const int lines = track ? track->GetTimeLineCount() : 0;
  const int c = Index(car);
  if (lines <= 0 || c < 0) return 0;
  if (time == -1) time = Now();
  Table& t = *table;
  int k = t.currentTimeline[c];
  // An expected line outside the track's range, as after a change to a track with fewer lines,
  // starts over at 0.
  if (k < 0 || k >= lines) k = 0;
  if (k == track->GetFinishTimeLine()) {
    int& l = t.currentLap[c];
    if (l == -1) {
      l = 0;
      t.lapTimes[c][0] = time;
      t.runningStart[c] = time;
    } else {
      const int lapTime = time - t.runningStart[c];
      if (l < MAX_LAPS) t.lapTimes[c][l] = lapTime;
      t.lastLapTime[c] = lapTime;
      // A lap the local car was rewound in is timed but is no record.
      const bool rewound = vmgr && scene && car == scene->GetLocalCar() && vmgr->TakeRewound();
      if (!rewound) {
        if (hooks.driverLap) hooks.driverLap(car, lapTime);
        records->Insert(lapTime, CarName(car), CarId(car));
      }
      // Outside the rewound test, so a rewound lap can still become the car's best lap of the
      // session.
      if (t.bestLap[c] == 0 || lapTime < t.bestLap[c]) {
        t.bestLap[c] = lapTime;
        t.bestLapIndex[c] = l;
      }
      UpdateFastestCar();
      l++;
      if (VLogStats* stats = vmgr ? vmgr->GetLogStats() : nullptr) {
        const char* driver = CarDriver(car);
        stats->Lap(driver ? driver : CarName(car), lapTime, 0, l);
      }
      if (l >= MAX_LAPS && !warnedLap) {
        warnedLap = true;
        qwarn("VLapTiming: car %d is on lap %d; laps from %d on are counted but not kept", c, l, MAX_LAPS);
      }
      if (hooks.ghostLap) hooks.ghostLap(car, lapTime);
    }
    // Queued ahead of the timeline entry for the same crossing, so the listener learns the lap
    // count first. The first crossing of a circuit reports 0 laps.
    Post(c, KIND_LINE, l, time);
    t.lapStartFuel[c] = CarFuel(car);
  }
  int l = t.currentLap[c];
  if (k == 0) {
    if (l == -1) l = t.currentLap[c] = 0;
    t.runningStart[c] = time;
    if (l < MAX_LAPS) {
      t.lapStarts[c][l] = t.lapTimes[c][l] = time;
      // Old splits of this row are wiped, so lines not yet reached in the new lap read 0.
      std::memset(t.splitTimes[c][l], 0, sizeof(t.splitTimes[c][l]));
      std::memset(t.splitSpeeds[c][l], 0, sizeof(t.splitSpeeds[c][l]));
    }
  }
  // A car that joins a point-to-point run past its start line has no lap
  // to keep splits in.
  if (l >= 0 && l < MAX_LAPS) {
    if (k < MAX_TIMELINES) {
      t.splitTimes[c][l][k] = time - t.runningStart[c];
      const DVector3& v = car->velocity;
      t.splitSpeeds[c][l][k] = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    } else if (!warnedTimeline) {
      warnedTimeline = true;
      qwarn("VLapTiming: timeline %d has no room in the table (at most %d); its splits are not kept", k,
            MAX_TIMELINES);
    }
  }
  Post(c, KIND_TIMELINE, k, time);
  k = (k + 1) % lines;
  t.currentTimeline[c] = k;
  return k == 0 ? 1 : 0;
}

int VLapTiming::GetNextTimeLine(const VSceneCar* car) const {
  const int c = Index(car);
  return c < 0 ? 0 : table->currentTimeline[c];
}

int VLapTiming::GetLapStartTime(const VSceneCar* car, int lap) const {
  const int c = Index(car);
  return c < 0 || lap < 0 || lap >= MAX_LAPS ? 0 : table->lapStarts[c][lap];
}

int VLapTiming::GetLapTime(const VSceneCar* car, int lap) const {
  const int c = Index(car);
  // For a lap still running this returns its start time, not a duration; compare the lap with
  // GetCurrentLap first.
  return c < 0 || lap < 0 || lap >= MAX_LAPS ? 0 : table->lapTimes[c][lap];
}

int VLapTiming::GetSplitTime(const VSceneCar* car, int lap, int k) const {
  const int c = Index(car);
  if (c < 0 || lap < 0 || lap >= MAX_LAPS || k < 0 || k >= MAX_TIMELINES) return 0;
  return table->splitTimes[c][lap][k];
}

float VLapTiming::GetSplitSpeed(const VSceneCar* car, int lap, int k) const {
  const int c = Index(car);
  if (c < 0 || lap < 0 || lap >= MAX_LAPS || k < 0 || k >= MAX_TIMELINES) return 0;
  return table->splitSpeeds[c][lap][k];
}

int VLapTiming::GetCurrentLapTime(const VSceneCar* car) const {
  const int c = Index(car);
  if (c < 0 || table->currentLap[c] < 0) return 0;
  const VTrack* track = scene ? scene->GetTrack() : nullptr;
  // A point-to-point run that reached its end shows the time of the run.
  if (track && (track->flags & VTrack::POINT_TO_POINT) && table->currentTimeline[c] == 0)
    return table->currentLap[c] > 0 ? table->lastLapTime[c] : 0;
  return Now() - table->runningStart[c];
}

int VLapTiming::GetCurrentLap(const VSceneCar* car) const {
  const int c = Index(car);
  return c < 0 ? -1 : table->currentLap[c];
}

int VLapTiming::GetBestLap(const VSceneCar* car) const {
  const int c = Index(car);
  return c < 0 ? 0 : table->bestLap[c];
}

int VLapTiming::GetBestLapIndex(const VSceneCar* car) const {
  const int c = Index(car);
  return c < 0 ? 0 : table->bestLapIndex[c];
}

int VLapTiming::GetRaceTime() const {
  const VRace* race = vmgr ? vmgr->GetRace() : nullptr;
  return race && race->GetState() == VRace::RUNNING ? race->GetRaceTime() : 0;
}

bool VLapTiming::LastCrossing(int c, int* lap, int* k) const {
  const VTrack* track = scene ? scene->GetTrack() : nullptr;
  const int lines = track ? track->GetTimeLineCount() : 0;
  if (lines <= 0 || c < 0 || table->currentLap[c] < 0) return false;
  const int next = table->currentTimeline[c];
  *lap = table->currentLap[c];
  *k = next == 0 ? lines - 1 : next - 1;
  return *k < MAX_TIMELINES && *lap < MAX_LAPS;
}

// Absolute simulation time of a crossing: a lap started at 95000 with a split of 30000 gives
// 125000. The caller must have checked c and k, as LastCrossing does for k.
int VLapTiming::CrossingTime(int c, int lap, int k) const {
  if (lap < 0 || lap >= MAX_LAPS) return 0;
  return table->lapStarts[c][lap] + table->splitTimes[c][lap][k];
}

int VLapTiming::GetLastSplit(const VSceneCar* car) const {
  const int c = Index(car);
  int lap = 0, k = 0;
  if (!LastCrossing(c, &lap, &k)) return 0;
  if (table->currentTimeline[c] == 1) return lap > 0 && lap - 1 < MAX_LAPS ? table->lapTimes[c][lap - 1] : 0;
  return table->splitTimes[c][lap][k];
}

// Compares both cars at a's last crossing, with b the car in front: a at 125000 and b at 123500
// gives 1500. It is a true gap only if b has crossed that line on that lap.
int VLapTiming::GetGapAhead(const VSceneCar* a, const VSceneCar* b) const {
  const int ca = Index(a), cb = Index(b);
  int lap = 0, k = 0;
  if (cb < 0 || !LastCrossing(ca, &lap, &k)) return 0;
  return CrossingTime(ca, lap, k) - CrossingTime(cb, lap, k);
}

// Measured at b's last crossing, since b is the car behind and a should have passed there already.
// Positive when b came later.
int VLapTiming::GetGapBehind(const VSceneCar* a, const VSceneCar* b) const {
  const int ca = Index(a), cb = Index(b);
  int lap = 0, k = 0;
  if (ca < 0 || !LastCrossing(cb, &lap, &k)) return 0;
  return CrossingTime(cb, lap, k) - CrossingTime(ca, lap, k);
}

int VLapTiming::GetLapStartGap(const VSceneCar* a, const VSceneCar* b) const {
  const int ca = Index(a), cb = Index(b);
  if (ca < 0 || cb < 0 || table->currentLap[ca] < 0 || table->currentLap[cb] < 0) return NO_LAP_GAP;
  // Cars on different laps give 0, so 0 does not prove that they started the lap together. On the
  // same lap the result is positive when a started first.
  if (table->currentLap[ca] != table->currentLap[cb]) return 0;
  return table->runningStart[cb] - table->runningStart[ca];
}

float VLapTiming::GetLapStartFuel(const VSceneCar* car) const {
  const int count = scene ? scene->GetCarCount() : 0;
  const int c = car ? car->sceneIndex : -1;
  // Unlike the other getters, this also checks against the scene's car count and warns when out of
  // range, for a null car too.
  if (c < 0 || c >= count || c >= MAX_CARS) {
    qwarn("VScene:GetLapStartFuel() car %d out of car range 0..%d", c, count - 1);
    return 0;
  }
  return table->lapStartFuel[c];
}

void VLapTiming::UpdateFastestCar() {
  // The strict comparison leaves a tie with the lower index. With no laps at all the result is car
  // 0, so check its best lap before relying on it.
  int best = 9999999, car = 0;
  for (int c = 0; c < MAX_CARS; c++)
    if (table->bestLap[c] != 0 && table->bestLap[c] < best) {
      best = table->bestLap[c];
      car = c;
    }
  fastestCar = car;
}

void VLapTiming::LoadTrackRecords(const VTrack* track) {
  records->Load(track ? track->bestLaps.get() : nullptr, "results");
}

bool VLapTiming::SaveTrackRecords(VTrack* track) {
  // Unchanged records count as saved, even with a null track. Changed ones need a track with a
  // bestLaps store, else the result is false.
  if (!records->IsModified()) return true;
  return track && track->bestLaps && records->Save(track->bestLaps.get(), "results");
}
