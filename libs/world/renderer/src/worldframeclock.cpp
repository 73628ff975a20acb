/*
 * Hands out one shared frame clock, constructed on the first call.
 */
#include <world/worldframeclock.h>

WorldFrameClock* WorldFrameClock::Get() {
  static WorldFrameClock clock;
  return &clock;
}
