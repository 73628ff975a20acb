// Average speed of a run for the race results.
#pragma once

// distance (m) over time (s) in km/h; 0 when the time is not above 0.
float GetAverageSpeedKmh(float distance, float time);
