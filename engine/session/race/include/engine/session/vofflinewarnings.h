// VOfflineWarnings: the race's watch over the focused car, every frame:
// when the car has been without wheel contact, off the road or without speed
// for more than half the time the assist settings allow
// (assist.time_allowed_nowheel, _offroad, _novelocity; ms, 0 off), a count
// down is shown, and when the whole time has passed the car is put back on
// the track at its own distance, unless another car is nearer along the
// track than assist.distance_allowed_reset metres (then the timer starts
// again). The race reaches it through its checkWarnings slot
// (FillRaceHooks). Main thread only.
#pragma once

class VRace;
class VSceneCar;
struct VRaceHooks;

class VOfflineWarnings {
 public:
  static constexpr float NO_CAR_DISTANCE = 9999999.0f;

  static void FillRaceHooks(VRaceHooks* hooks);
  static void CheckWarnings(VRace* race);
  // The smallest absolute track distance (m) from the car to any other
  // visible car of the scene (with skipFlagged also not to cars that are
  // disqualified or have a car problem); NO_CAR_DISTANCE when there is none.
  // Distances wrap across the start line both ways.
  static float GetNearestCarDistance(const VSceneCar* car, bool skipFlagged);
};
