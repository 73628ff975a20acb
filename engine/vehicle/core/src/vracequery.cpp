/*
 * Answers from the state number alone; a number outside the enum gives false for both.
 */
#include <engine/vehicle/vracequery.h>

bool VRaceQuery::CanShiftInState(int state, bool automaticGearbox) {
  if (state == START_LIGHTS) return !automaticGearbox;
  return state == RUNNING || state == FINISH_FLAG;
}

bool VRaceQuery::IsRacingState(int state) {
  return state == RUNNING || state == FINISH_FLAG;
}
