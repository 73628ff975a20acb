// PLapList: the laps of the analysed runs, up to 100, in the order they were
// cut. Main thread.
#pragma once

#include <dynel/plap.h>

class PRun;

class PLapList {
 public:
  static constexpr int MAX_LAP = 100;

  int GetCount() const { return count; }
  PLap* GetLap(int i) { return i >= 0 && i < count ? &laps[i] : nullptr; }
  // A live run gets one lap; a recorded run one lap per value of its lap
  // signal, from the value at its start to the value at its end.
  void AddLapsOfRun(PRun* run);
  // The longest checked lap (s); 0 when none is checked.
  float GetLongestLap() const;

 private:
  PLap laps[MAX_LAP];
  int count = 0;
};
