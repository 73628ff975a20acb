#include "slidermap.h"

#include <cmath>

int SliderMap::CoefficientPosition(float value, float minimum, float span) {
  const float p = (value - minimum) / span * float(POSITIONS);
  // Anything beyond the ends only needs to stay beyond them.
  if (std::isnan(p)) return 0;
  if (p > float(POSITIONS + 1)) return POSITIONS + 1;
  if (p < -1.0f) return -1;
  return int(p);
}
