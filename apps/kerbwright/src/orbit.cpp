#include "orbit.h"

#include <cmath>

void OrbitCamera(ViewTransform* view, const OrbitState& orbit, float dHeading, float dPitch) {
  view->heading = std::fmod(view->heading + dHeading, 360.0f);
  view->pitch = std::fmod(view->pitch + dPitch, 360.0f);
  view->roll = 0;
  const float d = orbit.zoom * orbit.baseDistance;
  // Behind the eye (its +z axis) at distance d from the centre.
  view->pos = orbit.centre + view->Rotate(DVector3(0, 0, d));
}
