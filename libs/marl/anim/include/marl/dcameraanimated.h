// DCameraAnimated: the base of the engine's and the track's own cameras.
// It adds room that the derived cameras fill (an orientation and two
// vectors); it overrides none of the camera's operations.
#pragma once

#include <marl/dcamera.h>
#include <marl/dquaternion.h>

class DCameraAnimated : public DCamera {
 public:
  DCameraAnimated();
  ~DCameraAnimated() override;

  int32_t state;            // 0 at construction
  DQuaternion orientation;  // identity at construction
  DVector3 vec[2];          // zero at construction
};
