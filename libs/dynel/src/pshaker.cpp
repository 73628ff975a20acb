/*
 * Plays a sine that fades linearly over its duration, then holds its last output.
 */
#include <dynel/pshaker.h>

#include <cmath>

void PShaker::Update(int ms) {
  if (!(time < duration)) return;
  output =
      float(std::sin(2 * M_PI * double(frequency) * double(time))) * amplitude * (duration - time) / duration;
  time += float(ms) * 0.001f;
}
