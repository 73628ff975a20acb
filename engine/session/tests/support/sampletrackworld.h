// The sample track (data/tracks/ringwood) for painting tests and benchmarks:
// the track folder loaded as a host loads it (VTrackVRML: track.ini, the
// special settings with the sky colour, cameras and road spline, the shader
// file with its textures and programs, the geometry.ini models in the scene
// graph), with helpers that find points on the road and tell the track's
// colours apart in a read-back. Needs a current GL context (the textures
// upload while loading).
#pragma once

#include <engine/track/vtrackvrml.h>

#include <world/worldscene.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace testsupport {

class SampleTrackWorld {
 public:
  static std::string Dir() { return std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood"; }

  explicit SampleTrackWorld(WorldScene* graph) {
    track.SetDir(Dir().c_str());
    track.SetScene(graph);
    loaded = track.Load() && track.GetNodeCount() == 4;
  }
  SampleTrackWorld(const SampleTrackWorld&) = delete;
  SampleTrackWorld& operator=(const SampleTrackWorld&) = delete;

  // The road's asphalt as painted: its texture is grey (channels within a
  // few units, blue a little stronger) and darker than 160 before lighting;
  // the kerbs are red or near white, the grass green, the sky the track's
  // light blue. Lit by the track's programs the asphalt may be much darker,
  // so only the hue and an upper bound are asked.
  static bool IsRoadColour(int r, int g, int b) {
    const int hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b));
    return hi > 4 && hi <= 160 && hi - lo <= std::max(3, hi / 8) && b >= r;
  }

  // The distance along the road (m, searched every metre) whose centre
  // point lies nearest to p.
  float NearestRoadDistance(const float p[3]) const {
    const float len = track.spline.GetLength();
    float best = 1e30f, bestD = 0;
    for (float d = 0; d < len; d += 1) {
      float q[3], back[3];
      if (!track.GetSplinePos(d, 0.5f, q, back)) continue;
      const float dx = q[0] - p[0], dz = q[2] - p[2];
      if (dx * dx + dz * dz < best) {
        best = dx * dx + dz * dz;
        bestD = d;
      }
    }
    return bestD;
  }
  // The road's centre point at distance d and the heading along the road
  // there (radians about +y, 0 facing +z).
  bool RoadPoint(float d, float out[3], float* heading) const {
    float ahead[3], back[3];
    if (!track.GetSplinePos(d, 0.5f, out, back) || !track.GetSplinePos(d + 0.5f, 0.5f, ahead, back))
      return false;
    *heading = std::atan2(ahead[0] - out[0], ahead[2] - out[2]);
    return true;
  }

  VTrackVRML track;
  bool loaded = false;
};

}  // namespace testsupport
