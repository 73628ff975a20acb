// PLap: one lap of a run, cut from its lap signal: the time span (s) within
// the run and whether the laps view shows it. Main thread.
#pragma once

#include <tessel/qstring.h>

class PRun;
class QCheck;

struct PLap {
  enum Flags { CHECKED = 1 };

  int flags = 0;
  int lap = -1;              // -1 before the start line
  float start = 0, end = 0;  // s within the run
  float distanceOffset = 0;  // m
  PRun* run = nullptr;       // not owned
  qstring name;
  // Where the lap's check box goes in the lap list (pixels).
  int boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
  qstring boxText;
  QCheck* box = nullptr;  // owned by the lap list; none without a window for it

  bool IsChecked() const { return (flags & CHECKED) != 0; }
};
