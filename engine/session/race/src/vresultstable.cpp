/*
 * Turns a scene's cars and their lap timing into a list of results, best first. Fill makes an
 * entry per car, up to MAX_ENTRIES, and ends in Sort, which compares pairs through RanksBefore.
 * The mode must be set before Fill, because it decides both how the totals are worked out and how
 * the rows compare.
 */
#include <engine/session/vresultstable.h>

#include <engine/session/execcommand.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>

#include <marl/marlrandom.h>
#include <tessel/qinfo.h>

void VResultsTable::Clear() {
  mode = 0;
  count = 0;
  for (Entry& e : entries) e = Entry();
}

void VResultsTable::Fill(const VScene* scene, const VLapTiming* timing, int raceTime,
                         int (*gridPosition)(int carIndex)) {
  count = 0;
  const int cars = scene ? scene->GetCarCount() : 0;
  const QInfo* info = vmgr ? vmgr->GetInfo() : nullptr;
  const bool fake = info && info->GetInt("dev.fake_laptime", 0) != 0;
  for (int i = 0; i < cars && i < MAX_ENTRIES; i++) {
    const VSceneCar* car = scene->GetCar(i);
    Entry& e = entries[count++];
    e = Entry();
    e.carIndex = i;
    e.gridPosition = gridPosition ? gridPosition(i) : -1;
    e.penalty = VLapTiming::CarPenalty(car);
    e.lapsDone = timing ? timing->GetCurrentLap(car) : -1;
    e.bestLap = timing ? timing->GetBestLap(car) : 0;
    // A car with no start time for lap 0 has not begun, so its distance and total time stay at the
    // Entry defaults.
    if (timing && timing->GetLapStartTime(car, 0) >= 1) {
      e.distance = static_cast<int>(car->GetTrackDistance());
      e.totalTime = mode == RANK_DISTANCE ? raceTime : timing->GetLapStartTime(car, e.lapsDone);
      // The penalty is a distance in RANK_DISTANCE, where 5000 with a penalty of 200 becomes 4800;
      // in other modes it is time added to the total.
      if (mode == RANK_DISTANCE)
        e.distance -= e.penalty;
      else
        e.totalTime += e.penalty;
    }
    if (fake) {
      CommandPrintf("dev.fake_laptime=1, faking time/dist\n");
      e.distance = 1000 + marlRandom() % 5000;
      e.bestLap = 60000 + marlRandom() % 20000;
    }
    if (e.distance < 0) e.distance = 0;
  }
  Sort();
}

bool VResultsTable::RanksBefore(const Entry& a, const Entry& b) const {
  switch (mode) {
    case RANK_LAPS_TIME:
      return a.lapsDone > b.lapsDone || (a.lapsDone == b.lapsDone && a.totalTime < b.totalTime);
    case RANK_DISTANCE:
      return a.distance > b.distance;
    default: {
      // A best lap of 0 means no lap was set, and without the substitute it would rank as the
      // fastest.
      const int ta = a.bestLap ? a.bestLap : NO_LAP_RANK, tb = b.bestLap ? b.bestLap : NO_LAP_RANK;
      return ta < tb;
    }
  }
}

void VResultsTable::Sort() {
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (RanksBefore(entries[j], entries[i])) {
        const Entry t = entries[i];
        entries[i] = entries[j];
        entries[j] = t;
      }
}

int VResultsTable::FindCar(int carIndex) const {
  for (int i = 0; i < count; i++)
    if (entries[i].carIndex == carIndex) return i;
  return -1;
}
