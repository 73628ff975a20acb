// PLapList: the laps of the analysed runs, up to 100, in the order they were
// cut. Main thread.
#pragma once

#include <dynel/plap.h>

class PRun;
class QWindow;

class PLapList {
 public:
  static constexpr int MAX_LAP = 100;

  PLapList() = default;
  // Deletes the check boxes.
  ~PLapList();
  PLapList(const PLapList&) = delete;
  PLapList& operator=(const PLapList&) = delete;

  // The window the laps' check boxes are made in (not owned); without one
  // (the default) laps get no check box.
  void SetBoxParent(QWindow* parent) { boxParent = parent; }
  // Checks or unchecks a lap and its box.
  void SetChecked(int i, bool on);

  int GetCount() const { return count; }
  PLap* GetLap(int i) { return i >= 0 && i < count ? &laps[i] : nullptr; }
  // A live run gets one lap; a recorded run one lap per value of its lap
  // signal, from the value at its start to the value at its end.
  void AddLapsOfRun(PRun* run);
  // The longest checked lap (s); 0 when none is checked.
  float GetLongestLap() const;

 private:
  void MakeBox(PLap& l);

  PLap laps[MAX_LAP];
  QWindow* boxParent = nullptr;
  int count = 0;
};
