// VResultsTable: the ranked results of a session: one entry per car of the
// scene, ranked by laps then total time (mode 0), by distance (mode 1) or
// by best lap (any other mode). The race keeps one for qualifying and one
// for the race and fills it when it updates its results.
//
// Main thread.
#pragma once

class VScene;
class VLapTiming;

class VResultsTable {
 public:
  static constexpr int MAX_ENTRIES = 50;
  enum Mode { RANK_LAPS_TIME = 0, RANK_DISTANCE = 1, RANK_BEST_LAP = 2 };
  // A best lap of 0 (no lap) ranks as this in the best-lap mode.
  static constexpr int NO_LAP_RANK = 99999999;

  struct Entry {
    int carIndex = 0;      // the car's scene index
    int bestLap = 0;       // ms, 0 none
    int distance = 0;      // m, truncated (mode 1: less the penalty)
    int totalTime = 0;     // ms (plus the penalty except in mode 1)
    int gridPosition = 0;  // -1 none
    int penalty = 0;       // the car's race penalty
    int lapsDone = 0;
  };

  VResultsTable() { Clear(); }

  // Count and mode 0, every entry zero.
  void Clear();
  // One entry per car of the scene from the lap timing, the car and the
  // race (raceTime: the race's running time, ms, for mode 1), then Sort.
  // A null timing gives no laps and no times. gridPosition: the race's
  // grid slot of a car (null: -1).
  void Fill(const VScene* scene, const VLapTiming* timing, int raceTime,
            int (*gridPosition)(int carIndex) = nullptr);
  void Sort();

  void SetMode(int m) { mode = m; }
  int GetMode() const { return mode; }
  int GetCount() const { return count; }
  // Null outside 0..count-1.
  const Entry* GetEntry(int i) const { return i >= 0 && i < count ? &entries[i] : nullptr; }
  // The rank of a car's entry (0 first), -1 when it has none.
  int FindCar(int carIndex) const;
  // Whether a ranks strictly before b in the current mode.
  bool RanksBefore(const Entry& a, const Entry& b) const;

 private:
  int mode = 0;
  int count = 0;
  Entry entries[MAX_ENTRIES];
};
