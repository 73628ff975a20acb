/*
 * Tries to cut to a random camera of a random rail each time a countdown runs out.
 */
#include <marl/ddirectorsimple.h>
#include <marl/drail.h>
#include <marl/marlrandom.h>
#include <tessel/qdebug.h>

DDirectorSimple::DDirectorSimple() : countdown(1), interval(1) {}

DDirectorSimple::~DDirectorSimple() {}

void DDirectorSimple::SetInterval(float seconds) {
  interval = countdown = seconds;
}

void DDirectorSimple::Step(float dt) {
  countdown -= dt;
  if (countdown >= 0) return;
  // Any overshoot is dropped: with interval 1 and dt 0.4 the cut comes at the third step, at -0.2,
  // and the wait restarts at 1. Resetting before the checks limits the warnings to one per
  // interval.
  countdown = interval;
  if (rails.empty()) {
    qwarn("DDirectorSimple:Step(); no rails defined");
    return;
  }
  DRail* rail = rails[size_t(marlRandom()) % rails.size()];
  int index = DrawCameraIndex(rail);
  if (index < 0) {
    qwarn("DDirectorSimple:Step(); no cameras in rail");
    return;
  }
  SelectCamera(rail, index);
}
