/*
 * Defines the destructor here and adds no steps to it.
 */
#include <engine/track/vfollowedcar.h>

VFollowedCar::~VFollowedCar() = default;
