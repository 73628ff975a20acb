// A line across the track between two points: a timeline (lap and split
// timing), a trigger line (runs a console command when crossed) or a pit
// in/out line. Holds what the track folder stores; the crossing tests come
// with the race.
#pragma once

#include <tessel/qstring.h>

class VTimeLine {
 public:
  VTimeLine() = default;
  VTimeLine(const float* a, const float* b) { Set(a, b); }
  void Set(const float* a, const float* b) {
    for (int c = 0; c < 3; c++) {
      from[c] = a[c];
      to[c] = b[c];
    }
  }
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
  qstring name;
  qstring command;  // trigger lines only
};
