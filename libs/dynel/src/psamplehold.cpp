/*
 * Takes a new sample when the hold time drops below zero, then keeps it for a period.
 */
#include <dynel/psamplehold.h>

void PSampleHold::Update(float v, float dt) {
  timeLeft -= dt;
  if (timeLeft < 0) {
    timeLeft = period;
    held = v;
  }
}
