/*
 * Keeps the running order of the cars, the gaps at the line and the split times of the focus car.
 * UpdateStandings sorts the cars by track distance into standings (place to car) and its inverse,
 * position (car to place), which the view hooks read for places and gaps. An instance registers
 * itself as listener of its timing, and its crossing handlers combine the reported times with the
 * race's lap count. The race and view hooks capture nothing and find their instance through
 * g_current, so they do nothing or give 0 until SetCurrent is called.
 */
#include <engine/session/vstandings.h>

#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/session/vviewset.h>
#include <engine/track/vtrack.h>

#include <cstring>

namespace {

VStandings* g_current = nullptr;
// Not owned. The constructor copies what it points to, so a new default affects later instances
// and leaves existing ones alone.
const VStandingsHooks* g_defaultHooks = nullptr;

// The car's index in the scene, -1 for none.
int IndexOf(const VSceneCar* car) {
  // An index at or past MAX_CARS also gives -1, so a result that is not negative can index the
  // per-car arrays.
  return car && car->sceneIndex >= 0 && car->sceneIndex < VStandings::MAX_CARS ? car->sceneIndex : -1;
}

}  // namespace

VStandings::VStandings(VScene* scene_, VLapTiming* timing_, VRace* race_)
    : scene(scene_), timing(timing_), race(race_) {
  if (g_defaultHooks) hooks = *g_defaultHooks;
  // The arrays are set before the listener is registered, so a callback cannot meet them
  // uninitialised.
  Reset();
  if (timing) timing->SetListener(this);
}

VStandings::~VStandings() {
  // The timing is called here, so it must outlive this object.
  if (timing) timing->SetListener(nullptr);
  if (g_current == this) g_current = nullptr;
}

void VStandings::SetCurrent(VStandings* s) {
  g_current = s;
}

VStandings* VStandings::GetCurrent() {
  return g_current;
}

void VStandings::SetDefaultHooks(const VStandingsHooks* h) {
  g_defaultHooks = h;
}

void VStandings::FillRaceHooks(VRaceHooks* h) {
  h->standings = [](VRace*) {
    if (!g_current) return;
    // Delivering comes before the sort, so a crossing reported from inside Deliver is judged by
    // the order of the previous update.
    if (g_current->timing) g_current->timing->Deliver();
    g_current->UpdateStandings();
  };
  h->sessionReset = [](VRace*) {
    if (g_current) g_current->Reset();
  };
}

void VStandings::FillViewHooks(VViewSceneHooks* h) {
  h->racePosition = [](const VSceneCar* car) {
    const int p = g_current ? g_current->GetPosition(IndexOf(car)) : -1;
    // Places shown start at 1: position 0 gives 1, and an unplaced car at -1 gives 0.
    return p < 0 ? 0 : p + 1;
  };
  // The gaps at the last timeline both crossed, to the cars next in the
  // running order.
  h->gapAhead = [](const VSceneCar* car) {
    if (!g_current || !g_current->timing || !g_current->scene) return 0;
    const int p = g_current->GetPosition(IndexOf(car));
    // The leader is at 0 and an unplaced car at -1; neither has a car ahead, so both get a gap of
    // 0.
    const VSceneCar* other = p > 0 ? g_current->scene->GetCar(g_current->GetStanding(p - 1)) : nullptr;
    return other ? g_current->timing->GetGapAhead(car, other) : 0;
  };
  h->gapBehind = [](const VSceneCar* car) {
    if (!g_current || !g_current->timing || !g_current->scene) return 0;
    const int p = g_current->GetPosition(IndexOf(car));
    const VSceneCar* other = p >= 0 ? g_current->scene->GetCar(g_current->GetStanding(p + 1)) : nullptr;
    return other ? g_current->timing->GetGapBehind(car, other) : 0;
  };
}

VRace* VStandings::GetRace() const {
  return race ? race : vmgr ? vmgr->GetRace() : nullptr;
}

void VStandings::Reset() {
  for (int i = 0; i < MAX_CARS; i++) {
    position[i] = -1;
    progress[i] = 0;
    standings[i] = -1;
  }
  std::memset(crossing, 0, sizeof(crossing));
  split = Split();
}

int VStandings::GetPosition(int c) const {
  return c >= 0 && c < MAX_CARS ? position[c] : -1;
}

float VStandings::GetProgress(int c) const {
  return c >= 0 && c < MAX_CARS ? progress[c] : 0;
}

// Cars 0, 1 and 2 at distances 300, 500 and 400 give standings 1, 2, 0 and positions 2, 0, 1.
void VStandings::UpdateStandings() {
  const int n = scene ? (scene->GetCarCount() < MAX_CARS ? scene->GetCarCount() : MAX_CARS) : 0;
  float value[MAX_CARS];
  for (int i = 0; i < n; i++) {
    standings[i] = i;
    value[i] = scene->GetCar(i)->GetTrackDistance();
  }
  // Descending by insertion, which keeps cars of equal progress in scene
  // order (an exchange sort would not); a value that is not a number
  // compares false and is never moved ahead.
  for (int i = 1; i < n; i++) {
    const float v = value[i];
    const int s = standings[i];
    int j = i;
    for (; j > 0 && value[j - 1] < v; j--) {
      value[j] = value[j - 1];
      standings[j] = standings[j - 1];
    }
    value[j] = v;
    standings[j] = s;
  }
  for (int k = 0; k < n; k++) {
    position[standings[k]] = k;
    progress[standings[k]] = value[k];
  }
}

void VStandings::CarCrossedLine(VSceneCar* car, int lapsDone, int time) {
  VRace* r = GetRace();
  const int c = IndexOf(car);
  if (!r || c < 0) return;
  const int laps = r->GetLaps();
  // Laps this car still has to do. A car that drives on after the race distance makes it negative,
  // as 5 laps with 6 done gives -1, which is raised to 0 before it is compared.
  int b = laps - lapsDone;
  if (hooks.lapLog) hooks.lapLog(car);
  const bool mvClient = hooks.multiviewClient && hooks.multiviewClient();
  // The lap just completed has index lapsDone - 1, so a crossing with no lap done has nothing to
  // record.
  if (!mvClient && lapsDone > 0 && VLapTiming::CarDriver(car) && hooks.statsLap)
    hooks.statsLap(VLapTiming::CarDriver(car), timing ? timing->GetLapTime(car, lapsDone - 1) : 0, 0,
                   lapsDone);
  const int d = time - r->GetRaceStartTime();

  // One int array carries the whole list: car indices first, their count at CROSSING_COUNT, then a
  // gap for each car at the same index.
  int32_t* gaps = crossing + CROSSING_COUNT + 1;
  int& count = crossing[CROSSING_COUNT];
  // The leader's crossing starts a new list, and its gap slot holds the time since the race start,
  // from which the others are measured.
  if (standings[0] == c) {
    count = 1;
    crossing[0] = c;
    gaps[0] = d;
  } else {
    for (int i = 0; i < count; i++)
      if (crossing[i] == c) return;  // a second crossing before the leader's
    if (count >= CROSSING_COUNT) return;
    const VSceneCar* leader = scene ? scene->GetCar(standings[0]) : nullptr;
    const int leaderLaps = leader && timing ? timing->GetCurrentLap(leader) : 0;
    crossing[count] = c;
    // On the leader's lap the gap is a time: 66200 against the leader's 65000 gives 1200.
    // Otherwise it is a lap difference, so a car with 3 laps done against 5 gets -2.
    gaps[count] = leaderLaps <= 0 || leaderLaps == lapsDone ? d - gaps[0] : lapsDone - leaderLaps;
    count++;
  }

  const VTrack* track = scene ? scene->GetTrack() : nullptr;
  const bool pointToPoint = track && (track->flags & VTrack::POINT_TO_POINT);
  if (b < 0) b = 0;
  // Laps to go only falls here, so a lapped car with more laps left cannot raise it again. On a
  // circuit the flag therefore comes out for the first car to bring it to 0.
  if (b < r->GetLapsToGo()) {
    r->SetLapsToGo(b);
    if (pointToPoint) {
      r->WaveFinishFlag();
    } else if (b == 0) {
      if (scene && car == scene->GetLocalCar() && hooks.raceEvent) hooks.raceEvent();
      r->WaveFinishFlag();
    }
  } else if (pointToPoint) {
    r->WaveFinishFlag();
  }

  // Without the test for a positive lap count, a race set to 0 laps would count a car as finished
  // at its first crossing.
  if (lapsDone >= laps && laps > 0) {
    const int finished = r->GetFinishedCount();
    bool already = false;
    for (int i = 0; i < finished && i < MAX_CARS; i++)
      if (standings[i] == c) already = true;
    if (!already && finished < MAX_CARS) {
      CommandPrintf("Car #%d ends the race at spot %d.\n", c, finished);
      standings[finished] = c;
      r->SetFinishedCount(finished + 1);
    }
  }
  // The state is read after the flag may have been waved above, so a change made there already
  // counts for this car.
  if (r->GetState() == VRace::FINISH_FLAG) car->flags |= VSceneCar::FLAG_FINISHED;
  const VRaceHooks& rh = VRace::GetHooks();
  if (rh.isHost && rh.isHost() && hooks.sendCrossings) hooks.sendCrossings(crossing, CROSSING_INTS);
  if (rh.event) rh.event("onlap");
}

// Loads the reference for timeline k from the best lap of the fastest car. A bestTime left at 0
// means there is no reference, and the callers test for that.
void VStandings::FetchBestSplit(int k) {
  split.timeline = k;
  split.bestTime = 0;
  split.bestSpeed = 0;
  const VSceneCar* best = scene && timing ? scene->GetCar(timing->GetFastestCar()) : nullptr;
  if (!best || timing->GetBestLap(best) == 0) return;
  const int lap = timing->GetBestLapIndex(best);
  const VTrack* track = scene->GetTrack();
  // At the finish timeline the split is the whole lap, so the best lap time itself is used.
  const bool finish = track && k == track->GetFinishTimeLine();
  split.bestTime = finish ? timing->GetBestLap(best) : timing->GetSplitTime(best, lap, k);
  split.bestSpeed = timing->GetSplitSpeed(best, lap, k);
}

void VStandings::OnTimeLine(VSceneCar* car, int k, int time) {
  if (!scene || !timing || car != scene->GetFocusCar()) return;
  if (hooks.split) hooks.split(car, k);
  VRace* r = GetRace();
  // The split hook above runs in any race view; the split data below is kept for view 2 alone.
  if (!r || r->GetRaceView() != 2) return;
  split.car = IndexOf(car);
  split.showUntil = split.speedUntil = time + SPLIT_SHOW_MS;
  const VTrack* track = scene->GetTrack();
  const int lap = timing->GetCurrentLap(car);
  // At the finish timeline the time is that of the lap before the current one; on lap 0 there is
  // none and the time is 0.
  if (track && k == track->GetFinishTimeLine())
    split.time = lap > 0 ? timing->GetLapTime(car, lap - 1) : 0;
  else
    split.time = timing->GetSplitTime(car, lap, k);
  split.speed = timing->GetSplitSpeed(car, lap, k);
  FetchBestSplit(k);
  // Negative means faster than the best lap: 41200 against 41500 gives -300.
  split.difference = split.bestTime ? split.time - split.bestTime : NO_DIFFERENCE;
}

// Advances the split display to the time now. In showUntil a positive value is the time at which
// the display ends, 0 means hidden, and -1 means shown ahead of the next timeline with no end
// time.
const VStandings::Split& VStandings::UpdateSplit(int now) {
  const VSceneCar* focus = scene ? scene->GetFocusCar() : nullptr;
  const int c = IndexOf(focus);
  // A change of focus car drops the old car's split, which would otherwise be shown for the new
  // one.
  if (c != split.car) {
    split = Split();
    split.car = c;
  }
  if (!focus || !timing) return split;
  if (split.speedUntil > 0 && now > split.speedUntil) split.speedUntil = 0;
  // Once the last split has been shown, the reference moves on to the timeline the car reaches
  // next.
  if (split.showUntil > 0 && now > split.showUntil) {
    split.showUntil = 0;
    FetchBestSplit(timing->GetNextTimeLine(focus));
    split.difference = NO_DIFFERENCE;
  }
  // Shows the coming reference when less than 10000 remains to it: a best of 42000 at a lap time
  // of 32500 leaves 9500. The -1 fails the expiry test above, so it holds until the next timeline
  // or a change of focus.
  if (split.showUntil == 0 && split.bestTime > 0 && split.bestTime - timing->GetCurrentLapTime(focus) < 10000)
    split.showUntil = -1;
  return split;
}
