/*
 * Gives km/h from metres and seconds: 100 in 10 gives 36.
 */
#include <engine/vehicle/vaveragespeed.h>

float GetAverageSpeedKmh(float distance, float time) {
  if (!(time > 0)) return 0;
  return distance * 3.6f / time;
}
