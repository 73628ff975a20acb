// TyreInputs: what the program sets on a tyre (camber, slip angle, slip
// ratio and load), kept before work that changes them and put back after:
// loading or copying a tyre runs its sign check, and an export sweeps the
// slip.
#pragma once

#include <engine/vehicle/vtiremodel.h>

struct TyreInputs {
  float camber, slipAngle, slipRatio, load;

  explicit TyreInputs(const VTireModel& t)
      : camber(t.camber), slipAngle(t.slipAngle), slipRatio(t.slipRatio), load(t.load) {}
  void Restore(VTireModel* t) const {
    t->camber = camber;
    t->slipAngle = slipAngle;
    t->slipRatio = slipRatio;
    t->load = load;
  }
};
