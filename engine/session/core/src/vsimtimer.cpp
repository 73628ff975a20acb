/*
 * Measures simulated time by storing the clock at start and stop; without a manager or its time
 * object the clock reads 0, and starting again begins a new measurement.
 */
#include <engine/session/vsimtimer.h>

#include <engine/session/vmanager.h>
#include <engine/session/vtime.h>

namespace {
int SimNow() {
  return vmgr && vmgr->GetTime() ? vmgr->GetTime()->GetSimTime() : 0;
}
}  // namespace

void VSimTimer::Start() {
  if (IsRunning()) return;
  flags |= 1;
  startTime = SimNow();
}

void VSimTimer::Stop() {
  if (!IsRunning()) return;
  flags &= ~1u;
  stopTime = SimNow();
}

void VSimTimer::Reset() {
  flags = 0;
  startTime = stopTime = 0;
}

int VSimTimer::GetElapsed() const {
  return IsRunning() ? SimNow() - startTime : stopTime - startTime;
}
