// Orbiting: with the "Object mode (camera)" check on, the view circles a
// centre at zoom x baseDistance.
#pragma once

#include <marl/dvector3.h>

#include "viewtransform.h"

struct OrbitState {
  DVector3 centre;
  float baseDistance = 0;
  float zoom = 2;
};

// Turns the view by the angles (degrees; pitch and heading are reduced
// modulo 360 keeping their sign, roll becomes 0) and puts it on the orbit,
// looking at the centre.
void OrbitCamera(ViewTransform* view, const OrbitState& orbit, float dHeading, float dPitch);
