// WorldWind: the track's wind, created by the environment from the track's
// wind keys when the track has wind, and held (owned) by the scene's shader
// parameters, where the particle systems find it. The environment advances
// it every step (Update); the scene only keeps it and deletes it.
//
// The power swings as a triangle wave between power - variation and
// power + variation with a period of 4 x the change rate (seconds); the
// direction does not change.
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

struct WorldWind {
  DVector3 direction;  // unit
  int32_t directionVariance = 0;
  float directionChangeRate = 0;
  float power = 0;
  float powerVariance = 0;
  float powerChangeRate = 0;
  DVector3 currentDirection;  // a copy of the direction at creation
  float currentPower = 0;
  float phase = 0;
  int32_t spare = 0;
  int16_t phaseSign = 1;

  WorldWind() = default;
  WorldWind(const DVector3& direction_, int32_t directionVariance_, float directionChangeRate_, float power_,
            float powerVariance_, float powerChangeRate_);
  // Advances the wind by dt seconds.
  void Update(float dt);
  const DVector3& GetDirection() const { return currentDirection; }
  float GetPower() const { return currentPower; }
};
