// VAnimatedVoid: a movable object that only shows its model at its pose
// (kind 0: in the track editor, or a kind-0 object without physics).
#pragma once

#include <engine/track/vanimated.h>

class VAnimatedVoid : public VAnimated {
 public:
  explicit VAnimatedVoid(const char* name_) : VAnimated(name_) {}
  int GetType() const override { return 0; }
};
