/*
 * Maps a value linearly onto 0 to 1 between two bounds and clamps outside them.
 */
#include <dynel/pramp.h>

#include <tessel/qdebug.h>

PRamp::PRamp(float a, float b) : minimum(a), maximum(b) {
  // Bounds of 1 and 1 become 1 and 1.0001, leaving a narrow ramp.
  if (!(b >= a + 0.0001f)) {
    qwarn("PRamp(%f,%f); range too close; moving further apart", double(a), double(b));
    maximum = a + 0.0001f;
  }
  range = maximum - minimum;
}

void PRamp::Update(float x) {
  if (x < minimum)
    value = 0;
  else if (x >= maximum)
    value = 1;
  else
    value = (x - minimum) / range;
}
