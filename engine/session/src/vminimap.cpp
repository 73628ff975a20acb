/*
 * Turns a track's spline file into a flat list of centre line points for a map, stored as
 * alternating x and z values.
 */
#include <engine/session/vminimap.h>
#include <engine/track/vsplinerep.h>

#include <tessel/qinfo.h>
#include <tessel/qos.h>

#include <string>

bool VMinimap::Load(const char* track) {
  // Cleared first, so a failed load leaves no points of the previous track.
  points.clear();
  if (!track || !*track || !QIsPlainName(track)) return false;
  const std::string path = std::string("data/tracks/") + track + "/spline.ini";
  if (!QFileExists(path.c_str())) return false;
  QInfo info(path.c_str(), QInfo::QUIET);
  VSplineRep road;
  road.Load(info);
  const VSplineLine* lines = road.GetLines();
  for (int i = 0; lines && i < road.GetLineCount(); i++) {
    // The midpoint of both road edges: left 2 and right 6 give 4.
    points.push_back((lines[i].left[0] + lines[i].right[0]) / 2);
    points.push_back((lines[i].left[2] + lines[i].right[2]) / 2);
  }
  return !points.empty();
}

void VMinimap::GetPoint(int i, float* x, float* z) const {
  if (i < 0 || i >= GetPointCount()) {
    *x = *z = 0;
    return;
  }
  *x = points[size_t(2 * i)];
  *z = points[size_t(2 * i + 1)];
}
