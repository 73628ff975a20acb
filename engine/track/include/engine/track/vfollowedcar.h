// VFollowedCar: what a track camera needs of the car it follows. The car
// (or, until the car model arrives, the scene's stand-in) implements it;
// the camera only reads it, on the thread that updates the camera.
#pragma once

#include <marl/dvector3.h>

class VFollowedCar {
 public:
  virtual ~VFollowedCar();
  // The body's position (m) and velocity (m/s) in world coordinates.
  virtual DVector3 GetFollowPosition() const = 0;
  virtual DVector3 GetFollowVelocity() const = 0;
  // Distance along the track (the road spline), m.
  virtual float GetTrackDistance() const = 0;
};
