// VLapTiming: the scene's lap timing table. For each of the scene's 50 car
// slots it keeps, per lap (up to 1000), when the lap started and how long it
// took, and per timeline of the lap (up to 50) the time since the lap's start
// and the car's speed there; the best lap, the lap count and the next
// timeline a car must cross. The table is allocated once (about 20 MB) so
// that no lap or split ever allocates.
//
// The finish line is the track's last timeline on a point-to-point track,
// timeline 0 on a circuit. On a circuit the first crossing of timeline 0
// starts lap 0 and each later one completes a lap and starts the next; on a
// point-to-point track timeline 0 starts the lap and the last completes it.
//
// Beyond the table: a track's timeline at index 50 or above keeps no split
// (refused with one warning per clear) but still counts as crossed; a lap
// at number 1000 or above is still timed (start, lap time, best lap) and
// counted, but keeps no entry in the per-lap arrays, whose readers answer 0
// for it.
//
// Times are ms of simulated time. CrossTimeline runs in the 1 ms step (the
// physics thread with physics.async); what the race must learn of a
// crossing (the line crossed, a timeline crossed) waits in a small queue
// that the main thread hands on with Deliver. Readers run on the main
// thread; they read plain ints that the step writes whole.
#pragma once

#include <tessel/qmutex.h>

#include <memory>

class VLapRecords;
class VScene;
class VSceneCar;
class VTrack;
struct VSceneHooks;
struct VViewSceneHooks;

// What the race side learns of crossings, on the main thread.
class VLapTimingListener {
 public:
  virtual ~VLapTimingListener() = default;
  // The car crossed the finish line (after the table stored the lap) with
  // lapsDone its lap count then; time: the crossing's simulated ms.
  virtual void CarCrossedLine(VSceneCar* car, int lapsDone, int time) = 0;
  // The car crossed timeline index (every timeline, the finish line too).
  virtual void OnTimeLine(VSceneCar* car, int index, int time) = 0;
};

// Calls into objects other parts of the engine own; an empty one is
// skipped. They run in the step, like CrossTimeline.
// Filled at start-up by VManagerHooks::Install (manager/src/vmanagerhooks.cpp).
struct VLapTimingHooks {
  // A completed lap for the car's driver profile (its lap records).
  void (*driverLap)(VSceneCar* car, int lapTime) = nullptr;
  // The manager's ghost-lap handling of a completed lap.
  void (*ghostLap)(VSceneCar* car, int lapTime) = nullptr;
};

// What the lap timing, the standings and the results read of a car beyond
// the scene car: the car file's name and id (car.name, car.id), its race
// penalty (ms), the fuel on board (litres) and its driver's name (null: no
// driver). The host fills them for its car model; an empty slot reads the
// folder name, "", 0, 0 and no driver.
struct VCarRaceInfo {
  const char* (*name)(const VSceneCar* car) = nullptr;
  const char* (*id)(const VSceneCar* car) = nullptr;
  int (*penalty)(const VSceneCar* car) = nullptr;
  float (*fuel)(const VSceneCar* car) = nullptr;
  const char* (*driver)(const VSceneCar* car) = nullptr;
};

class VLapTiming {
 public:
  static constexpr int MAX_CARS = 50;
  static constexpr int MAX_LAPS = 1000;
  static constexpr int MAX_TIMELINES = 50;
  static constexpr int NO_LAP_GAP = -99999;
  static constexpr int MAX_PENDING = 256;

  // scene: whose cars and track are timed (not owned).
  explicit VLapTiming(VScene* scene);
  ~VLapTiming();
  VLapTiming(const VLapTiming&) = delete;
  VLapTiming& operator=(const VLapTiming&) = delete;

  // The table the hooks below read and the cars report to; null: none.
  static void SetCurrent(VLapTiming* timing);
  static VLapTiming* GetCurrent();
  // Fills the slots of the scene's and the HUD's hooks that this table
  // answers (lap time, clearing, lap records; the HUD's lap values), for
  // whichever table is current. Other slots are left as they are.
  static void FillSceneHooks(VSceneHooks* hooks);
  static void FillViewHooks(VViewSceneHooks* hooks);
  void SetHooks(const VLapTimingHooks& h) { hooks = h; }
  // The hooks a new table starts with (the engine's, VManagerHooks; null:
  // none).
  static void SetDefaultHooks(const VLapTimingHooks* h);
  // The car questions (null: none answered); the answers for a car.
  static void SetCarInfo(const VCarRaceInfo* info);
  // Whether car questions are installed (these, with info).
  static bool HasCarInfo(const VCarRaceInfo* info = nullptr);
  static const char* CarName(const VSceneCar* car);
  static const char* CarId(const VSceneCar* car);
  static int CarPenalty(const VSceneCar* car);
  static float CarFuel(const VSceneCar* car);
  static const char* CarDriver(const VSceneCar* car);
  void SetListener(VLapTimingListener* l) { listener = l; }

  // Zeroes every lap, start, split and speed; per car lap start fuel 0,
  // next timeline 0, best lap 0 and lap -1; nothing waits to be delivered.
  void ClearTiming();
  // The car crossed its next timeline at time (-1: now). 1 when its next
  // timeline wrapped to 0, else 0 (also for a car outside the table or a
  // track without timelines, where nothing happens).
  int CrossTimeline(VSceneCar* car, int time = -1);
  // Hands the crossings waiting since the last call to the listener, in
  // order (main thread, once per frame before the standings).
  void Deliver();
  int GetPendingCount();

  // Readers; a car outside the table answers 0 (GetCurrentLap: -1).
  int GetNextTimeLine(const VSceneCar* car) const;
  int GetLapStartTime(const VSceneCar* car, int lap) const;
  // The lap's time once complete; while it runs, its start.
  int GetLapTime(const VSceneCar* car, int lap) const;
  int GetSplitTime(const VSceneCar* car, int lap, int timeline) const;
  float GetSplitSpeed(const VSceneCar* car, int lap, int timeline) const;
  int GetCurrentLapTime(const VSceneCar* car) const;
  int GetCurrentLap(const VSceneCar* car) const;
  int GetBestLap(const VSceneCar* car) const;
  int GetBestLapIndex(const VSceneCar* car) const;
  int GetRaceTime() const;
  int GetLastSplit(const VSceneCar* car) const;
  int GetGapAhead(const VSceneCar* a, const VSceneCar* b) const;
  int GetGapBehind(const VSceneCar* a, const VSceneCar* b) const;
  int GetLapStartGap(const VSceneCar* a, const VSceneCar* b) const;
  float GetLapStartFuel(const VSceneCar* car) const;
  // The scene index of the car with the fastest lap (slot 0 when none).
  int GetFastestCar() const { return fastestCar; }
  void UpdateFastestCar();

  // The track's lap records: loaded from the track's bestlaps.ini tree
  // ("results"), entered with every completed lap, saved into that tree and
  // its file when they changed.
  VLapRecords* GetTrackRecords() const { return records.get(); }
  void LoadTrackRecords(const VTrack* track);
  bool SaveTrackRecords(VTrack* track);

 private:
  struct Table;
  struct Pending {
    int carIndex, kind, value, time;
  };
  int Index(const VSceneCar* car) const;
  static int Now();
  // The lap and the timeline crossed last for a car, false when it has
  // none (or the timeline is outside the table).
  bool LastCrossing(int c, int* lap, int* timeline) const;
  int CrossingTime(int c, int lap, int timeline) const;
  void Post(int carIndex, int kind, int value, int time);

  VScene* scene;
  std::unique_ptr<Table> table;
  std::unique_ptr<VLapRecords> records;
  VLapTimingHooks hooks;
  VLapTimingListener* listener = nullptr;
  int fastestCar = 0;
  bool warnedTimeline = false, warnedLap = false;
  QMutex pendingLock;
  Pending pending[MAX_PENDING];
  int pendingCount = 0, pendingDropped = 0;
};
