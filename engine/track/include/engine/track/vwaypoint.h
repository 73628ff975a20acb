// VWayPoint: a point record along the track, kept for the editor and the
// computer drivers; the track stores, saves, paints and hands them out.
#pragma once

struct VWayPoint {
  enum Flags { SELECTED = 1 };  // selected in the editor

  int flags = 0;
  float pos[3] = {0, 0, 0}, posDir[3] = {0, 0, 0}, left[3] = {0, 0, 0}, right[3] = {0, 0, 0};
  float lon = 0;
};
