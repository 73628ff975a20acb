// WorldSunRecord: the sun as the race scene sets it up for each view (the
// scene's sun-light hook fills it after the collection).
#pragma once

#include <marl/dvector3.h>

#include <cstdint>

struct WorldSunRecord {
  int32_t kind = 0;
  DVector3 direction;  // towards the sun
  DVector3 diffuse{1, 1, 1};
  DVector3 ambient;
};
