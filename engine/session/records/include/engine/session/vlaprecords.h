// VLapRecords: the ten best laps of a track (under "results" of its
// bestlaps.ini) or of a driver's car (under "results.<car>" of the driver's
// profile), fastest first, empty slots (lap time 0) last. Each slot keeps
// the lap time (ms), the calendar time it was entered (seconds since 1970),
// the car's name and id and a flags word kept as read.
//
// Ini layout for prefix p and slot n (0..9): p.best<n>.laptime, .date, .car,
// .car_id and .flags; missing keys read as 0 or "".
//
// Main thread, or the stepping thread while the main thread keeps off.
#pragma once

#include <tessel/qstring.h>

class QInfo;

class VLapRecords {
 public:
  static constexpr int MAX_RECORDS = 10;

  VLapRecords() = default;

  // Reads the ten slots under prefix; clears the modified flag. A file's
  // slots are put back in order (a negative time counts as empty), so
  // that the table always holds its ordering.
  bool Load(const QInfo* tree, const char* prefix);
  // Enters a lap (now as its date, flags 0): it goes before the first slot that is empty or slower (an
  // equal time goes after the one already there); the last slot falls out.
  // Nothing changes when every slot is as fast or faster, or the time is
  // not above 0. False then.
  bool Insert(int lapTime, const char* carName, const char* carId);
  // When modified: writes the slots into the tree, writes the tree to its
  // file and clears the flag (false when the file could not be written; the
  // flag then stays). Not modified: true and nothing written.
  bool Save(QInfo* tree, const char* prefix);
  // Writes the ten slots into the tree only; false when a slot's keys could
  // not be set (a key stands where the slot's block belongs).
  bool Store(QInfo* tree, const char* prefix) const;
  bool SaveIfModified(QInfo* tree, const char* prefix) { return !modified || Save(tree, prefix); }
  // Every slot empty (strings freed); not modified.
  void Destroy();

  int GetLapTime(int n) const { return InRange(n) ? lapTime[n] : 0; }
  int GetDate(int n) const { return InRange(n) ? date[n] : 0; }
  int GetFlags(int n) const { return InRange(n) ? flags[n] : 0; }
  const char* GetCar(int n) const { return InRange(n) && car[n].cstr() ? car[n].cstr() : ""; }
  const char* GetCarId(int n) const { return InRange(n) && carId[n].cstr() ? carId[n].cstr() : ""; }
  bool IsModified() const { return modified; }
  // The calendar clock behind the date of an insertion (seconds since
  // 1970); null: the system's.
  static void SetClock(long long (*clock)());

 private:
  static bool InRange(int n) { return n >= 0 && n < MAX_RECORDS; }
  // The slot a lap of time t goes into; -1 when none.
  int FindSlot(int t) const;
  void InsertAt(int n, int t, int date_, int flags_, const char* carName, const char* id);

  int lapTime[MAX_RECORDS] = {};
  int date[MAX_RECORDS] = {};
  qstring car[MAX_RECORDS];
  qstring carId[MAX_RECORDS];
  int flags[MAX_RECORDS] = {};
  bool modified = false;
};
