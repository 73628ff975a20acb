// VMinimap: the road line of a track for small maps: the middle of every
// cross-section line of the track's road spline ("spline.ini" in the track
// folder under data/tracks), in the world's horizontal plane (x, z; m). The
// run analyser draws its map with it. Main thread.
#pragma once

#include <dynel/proadmap.h>

#include <vector>

class VMinimap : public PRoadMap {
 public:
  // Only plain folder names of installed tracks load; an empty name clears
  // the line.
  bool Load(const char* track) override;
  int GetPointCount() const override { return int(points.size() / 2); }
  void GetPoint(int i, float* x, float* z) const override;

 private:
  std::vector<float> points;  // x, z pairs
};
