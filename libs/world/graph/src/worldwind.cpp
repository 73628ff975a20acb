/*
 * Swings the wind's power back and forth around its base value as a triangle wave driven by phase.
 */
#include <world/worldwind.h>

WorldWind::WorldWind(const DVector3& direction_, int32_t directionVariance_, float directionChangeRate_,
                     float power_, float powerVariance_, float powerChangeRate_)
    : direction(direction_),
      directionVariance(directionVariance_),
      directionChangeRate(directionChangeRate_),
      power(power_),
      powerVariance(powerVariance_),
      powerChangeRate(powerChangeRate_),
      currentDirection(direction_),
      currentPower(power_) {}

void WorldWind::Update(float dt) {
  currentPower = power;
  const float c = powerChangeRate;
  // With c 4, phase 2 and variance 10 this adds 2 / 4 * 10 = 5; a rate of 0 or less leaves the
  // base power.
  if (c > 0) currentPower += (phase / c) * powerVariance;
  phase += float(phaseSign) * dt;
  if (c > 0) {
    if (phase >= c) {
      phase = c;
      phaseSign = -1;
    } else if (phase <= -c) {
      phase = -c;
      phaseSign = 1;
    }
  }
}
