/*
 * Runs the lightning cycle on three countdowns; a tick lowers only the first one still above 0, in
 * the order flash, dark, pause. Brightness is read off the flash countdown unless a forced value
 * stands.
 */
#include <dynel/plightning.h>

#include <marl/marlrandom.h>

#include <cmath>

PLightning::PLightning() : pauseCountdown(7000 + marlRandom() % 10000) {}

void PLightning::StartFlash() {
  flashCountdown = 80 + marlRandom() % 200;
  darkCountdown = 100 + marlRandom() % 200;
}

int PLightning::Tick() {
  if (flashCountdown >= 1) {
    flashCountdown--;
    return 0;
  }
  if (darkCountdown >= 1) {
    // A strike of 3 flashes restarts twice; the third dark end leaves flashesLeft at 0 and the
    // pause takes over.
    if (--darkCountdown == 0 && --flashesLeft > 0) StartFlash();
    return 0;
  }
  if (pauseCountdown >= 1) {
    pauseCountdown--;
    return 0;
  }
  flashesLeft = 1 + marlRandom() % 5;
  StartFlash();
  pauseCountdown = 7000 + marlRandom() % 10000;
  return strength != 0 ? flashesLeft : 0;
}

int PLightning::Update(float elapsed) {
  if (!IsEnabled() || !(elapsed >= 0) || !std::isfinite(elapsed)) return 0;
  // Whole units of the time: the weather's 1.0 is one tick.
  const double units = std::floor(double(elapsed) * 1000.0) / 1000.0;
  const int n = units > MAX_TICKS_PER_UPDATE ? MAX_TICKS_PER_UPDATE : int(units);
  // A reported strike ends the call and drops the ticks left.
  for (int t = 0; t < n; t++)
    if (const int r = Tick()) return r;
  return 0;
}

float PLightning::GetIntensity() const {
  if (forcedIntensity >= 0) return forcedIntensity;
  if (strength == 0 || flashCountdown <= 0) return 0;
  // A countdown of 100 gives 0.5, so a flash drawn at 80 starts at only 0.4.
  if (flashCountdown > 199) return 1;
  return float(flashCountdown) * 0.005f;
}
