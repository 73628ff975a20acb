// VTimeLine: a segment across the track between two points: a timeline (lap
// and split timing), a pit in/out line, and the base of a trigger line.
//
// A crossing is a move between two positions that lie on different sides of
// the vertical face through the segment and that both stay within the lens
// around it: no farther from either end point than the segment is long.
// Timelines are tested by the cars after every step; the class keeps no
// state beyond its points, so tests may run on any thread.
#pragma once

#include <marl/dplane3.h>
#include <marl/dvector3.h>
#include <tessel/qstring.h>

class VTimeLine {
 public:
  // Both points at the origin: a line that nothing crosses.
  VTimeLine();
  VTimeLine(const float* from, const float* to);
  VTimeLine(const DVector3& from, const DVector3& to);

  // Replaces both points and rebuilds the dividing face and the length.
  void Set(const float* from, const float* to);
  void Set(const DVector3& from, const DVector3& to);

  // True when the move from previous to current crosses the segment. A
  // position exactly on the face counts as in front of it.
  bool IsCrossed(const DVector3& previous, const DVector3& current) const;

  const DPlane3& GetPlane() const { return plane; }
  float GetLengthSquared() const { return lengthSq; }
  DVector3 GetFrom() const { return DVector3(from[0], from[1], from[2]); }
  DVector3 GetTo() const { return DVector3(to[0], to[1], to[2]); }

  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
  qstring name;

 private:
  // Through from, the midpoint raised by 1 m, and to: upright for any
  // segment that is not itself upright.
  DPlane3 plane;
  float lengthSq = 0;  // m^2
};
