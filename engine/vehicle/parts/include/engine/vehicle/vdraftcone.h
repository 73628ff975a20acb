// VDraftCone: the slipstream behind a moving car (and the smaller bow wave
// ahead of it) as two cones along the body's velocity. A point in a cone
// gets a factor from 1 on the axis at the car down to 0 at the cone's end
// and edge; a car in another's slipstream multiplies its drag and wing
// forces by (1 - factor). The cones grow with speed: a cone's length is
// speed × scale_lon, its half width at distance a along the axis is
// (a / length) × speed × scale_lat.
//
// World coordinates (metres, m/s). Set every step from the body's pre-step;
// read by the other cars' bodies and wings in the same step.
#pragma once

#include <marl/dvector3.h>

class QInfo;

class VDraftCone {
 public:
  // "<prefix>.scale_lon_rear" (0.3), ".scale_lat_rear" (0.1),
  // ".scale_lon_front" (0.06), ".scale_lat_front" (0.02).
  void Load(const QInfo* info, const char* prefix = "aero.draft");
  void Set(const DVector3& position, const DVector3& velocity);
  // The factor (0..1) at a world point.
  float GetFactor(const DVector3& point) const;
  // Two cars' factors together: the sum, held at 1 so that drag never turns
  // into thrust.
  static float Combine(float a, float b);
  // Debug view: both cones (world coordinates) as magenta corners (5
  // pixels), edges at half opacity and faces at 0.8. Needs the GL context
  // current.
  void Paint() const;
  // The three corners of a cone (rear: behind the car): the origin and the
  // two ends of its far edge.
  void GetCone(bool rear, DVector3 corners[3]) const;

  float scaleLonRear = 0.3f, scaleLatRear = 0.1f, scaleLonFront = 0.06f, scaleLatFront = 0.02f;
  DVector3 origin;
  float speed = 0;
  DVector3 direction{0, 0, 1};
  DVector3 side{-1, 0, 0};
  DVector3 up{0, 1, 0};
};
