// The car's side of ghost laps and of the race's off-track watch.
#include <engine/vehicle/vcar.h>

#include <engine/session/vghost.h>
#include <engine/vehicle/vsuspension.h>
#include <engine/vehicle/vwheel.h>

// The base class fills its part first, and a car that isn't loaded adds nothing to it. A missing
// suspension is stored as length 0.
void VCar::GetGhostKey(VGhostKey* out) const {
  VSceneCar::GetGhostKey(out);
  if (!loaded) return;
  for (int i = 0; i < 4; i++) out->suspension[i] = suspensions[i] ? suspensions[i]->GetLength() : 0;
  // The mean of the first two wheels: u values of 0.2 and 0.4 give 0.3.
  if (wheelCount >= 2) out->roadPosition = (wheels[0]->surface.u + wheels[1]->surface.u) * 0.5f;
}

// Puts back the suspension lengths that GetGhostKey stored; roadPosition isn't applied here.
void VCar::ApplyGhostKey(const VGhostKey& key) {
  VSceneCar::ApplyGhostKey(key);
  if (!loaded) return;
  for (int i = 0; i < 4; i++)
    if (suspensions[i]) suspensions[i]->SetLength(key.suspension[i]);
}

namespace {
// A stopped timer counts as 0, whatever time it still holds.
int Running(const VSimTimer& t) {
  return t.IsRunning() ? t.GetElapsed() : 0;
}
}  // namespace

int VCar::GetAssistTime(int which) const {
  switch (which) {
    case TIMER_NO_WHEEL:
      return Running(airborneTimer);
    case TIMER_OFF_ROAD:
      return Running(offRoadTimer);
    case TIMER_NO_VELOCITY:
      return Running(standstillTimer);
    default:
      return 0;
  }
}

// After this GetAssistTime gives 0 for that timer until it is started again; an unknown value
// changes nothing.
void VCar::ResetAssistTimer(int which) {
  VSimTimer* t = which == TIMER_NO_WHEEL      ? &airborneTimer
                 : which == TIMER_OFF_ROAD    ? &offRoadTimer
                 : which == TIMER_NO_VELOCITY ? &standstillTimer
                                              : nullptr;
  if (!t) return;
  t->Stop();
  t->Reset();
}
