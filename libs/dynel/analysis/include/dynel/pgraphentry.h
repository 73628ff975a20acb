// PGraphEntry: one signal type shown in a band of the graph view, with the
// band's y range (units of the signal) and scale (pixels per unit). Main
// thread.
#pragma once

class PGraphBand;

struct PGraphEntry {
  int x = 0, y = 0, width = 0, height = 0;  // pixels, window frame
  float scale = 1;                          // pixels per unit
  float offset = 0;
  float min = 0, max = 99;
  int labelRow = 0;  // pixels below the band's top
  int type = 0;      // signal type
  PGraphBand* band = nullptr;
};
