// VStandings: the race's following of the cars during a session: the
// running order recomputed every frame from each car's progress (its total
// distance along the track), the processing of a car crossing the finish
// line (laps to go, the finish flag, finishers, the "onlap" event) with the
// crossing table of the leader's lap, and the split display of the focused
// car at each timeline.
//
// Crossing table (what the network sends to clients after every crossing,
// 101 32-bit ints): entries 0..49 the scene indices of the cars in the
// order they crossed since the leader last crossed; entry 50 their count;
// entries 51..100 each entry's gap: for the leader the race time of its
// crossing (ms since the race start), for the others the time behind the
// leader (ms) on the leader's lap count, else minus the laps behind.
//
// The lap timing (VLapTiming) hands it the crossings on the main thread;
// the race reaches it through its hooks (standings each frame, the session
// reset). Main thread only.
#pragma once

#include <engine/session/vlaptiming.h>

#include <cstdint>

class VRace;
class VScene;
class VSceneCar;
struct VRaceHooks;
struct VViewSceneHooks;

// What a crossing tells objects of other parts; an empty slot is skipped.
// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp);
// the network fills its slots.
struct VStandingsHooks {
  // The lap log's line (data/dump/laplog.txt) of a car that crossed.
  void (*lapLog)(VSceneCar* car) = nullptr;
  // The statistics log's LAP line: driver, the lap just completed (ms),
  // 0 and the lap count.
  void (*statsLap)(const char* driver, int lapTime, int zero, int laps) = nullptr;
  // The local car ended its race (the packed race event).
  void (*raceEvent)() = nullptr;
  // A multiplayer host sends the crossing table to every client.
  void (*sendCrossings)(const int32_t* table, int count) = nullptr;
  // The telemetry log learns of the focused car's timeline crossing.
  void (*split)(VSceneCar* car, int timeline) = nullptr;
  // Whether this machine is a multi-screen client (it logs no statistics).
  bool (*multiviewClient)() = nullptr;
};

class VStandings : public VLapTimingListener {
 public:
  static constexpr int MAX_CARS = 50;
  static constexpr int CROSSING_COUNT = 50;  // index of the count
  static constexpr int CROSSING_INTS = 101;
  static constexpr int NO_DIFFERENCE = 99999;
  static constexpr int SPLIT_SHOW_MS = 3000;

  // The split display of the followed car (race view 2).
  struct Split {
    int car = -1;                    // scene index of the car followed; -1 none
    int showUntil = 0;               // ms; 0 none, -1 the preview
    int speedUntil = 0;              // ms
    int timeline = 0;                // the timeline shown
    int time = 0;                    // the split time, ms
    int difference = NO_DIFFERENCE;  // to the best lap's split, ms
    float speed = 0;                 // m/s at the crossing
    int bestTime = 0;                // the best lap's split there, ms
    float bestSpeed = 0;             // the best lap's speed there, m/s
  };

  // scene, timing: whose cars and whose lap table (not owned); race: the
  // race it works for (null: the manager's).
  VStandings(VScene* scene, VLapTiming* timing, VRace* race = nullptr);
  ~VStandings() override;
  VStandings(const VStandings&) = delete;
  VStandings& operator=(const VStandings&) = delete;

  // The standings the race hooks reach; null: none.
  static void SetCurrent(VStandings* standings);
  static VStandings* GetCurrent();
  // Fills the race's standings and session-reset slots (the crossings of
  // the lap timing are delivered, then the standings recomputed, every
  // frame) and the HUD's race position and gaps.
  static void FillRaceHooks(VRaceHooks* hooks);
  static void FillViewHooks(VViewSceneHooks* hooks);
  void SetHooks(const VStandingsHooks& h) { hooks = h; }
  // The hooks new standings start with (the engine's, VManagerHooks; null:
  // none).
  static void SetDefaultHooks(const VStandingsHooks* h);

  // Session reset: positions -1, progress 0, the order and the crossing
  // table empty, the split display cleared.
  void Reset();
  // The running order from each car's progress (descending; equal
  // progress keeps the scene order).
  void UpdateStandings();
  // From the lap timing (VLapTimingListener).
  void CarCrossedLine(VSceneCar* car, int lapsDone, int time) override;
  void OnTimeLine(VSceneCar* car, int timeline, int time) override;

  // Scene index at rank k (0 leads), -1 after the last.
  int GetStanding(int k) const { return k >= 0 && k < MAX_CARS ? standings[k] : -1; }
  // A car's 0-based running position (-1 unknown) and progress (m).
  int GetPosition(int carIndex) const;
  float GetProgress(int carIndex) const;
  const int32_t* GetCrossingTable() const { return crossing; }
  int GetCrossingCount() const { return crossing[CROSSING_COUNT]; }
  int GetCrossingCar(int i) const { return i >= 0 && i < GetCrossingCount() ? crossing[i] : -1; }
  int GetCrossingGap(int i) const {
    return i >= 0 && i < GetCrossingCount() ? crossing[CROSSING_COUNT + 1 + i] : 0;
  }
  // The split display as of now (ms): a passed show-until time fetches the
  // best lap's values for the next timeline; the preview starts when that
  // split lies less than 10 s ahead of the running lap.
  const Split& UpdateSplit(int now);
  const Split& GetSplit() const { return split; }
  VRace* GetRace() const;

 private:
  void FetchBestSplit(int timeline);

  VScene* scene;
  VLapTiming* timing;
  VRace* race;
  VStandingsHooks hooks;
  int position[MAX_CARS];
  float progress[MAX_CARS];
  int standings[MAX_CARS];
  int32_t crossing[CROSSING_INTS];
  Split split;
};
