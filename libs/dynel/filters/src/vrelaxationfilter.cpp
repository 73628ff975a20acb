/*
 * Moves the value by a capped fraction of its distance to the target: rate 50 and dt 0.01 take it
 * from 0 halfway to 10, to 5.
 */
#include <dynel/vrelaxationfilter.h>

void VRelaxationFilter::Step(float target, float dt) {
  float k = dt * rate;
  if (k > 1.0f) k = 1.0f;
  value += (target - value) * k;
}
