/*
 * Steps the load low-pass by explicit integration, or copies the input through while the frequency
 * is not above 0.
 */
#include <dynel/vloadfilter.h>

#include <cmath>

VLoadFilter::VLoadFilter(float f) {
  Init(f);
}

void VLoadFilter::Init(float f) {
  frequency = f;
  // Otherwise the old omega stays, unused because Step tests the frequency first.
  if (f > 0.0f) {
    // 3 pi f, formed as the car files were always filtered with.
    const float w = 9.424778f / (1.0f / f);
    omega2 = double(w) * double(w);
    omega = std::sqrt(omega2);
  }
}

double VLoadFilter::Step(double x, double dt) {
  // Written as a negation so that a NaN frequency also lands here.
  if (!(frequency > 0.0)) {
    acceleration = 0.0;
    previousVelocity = 0.0;
    output = x;
    return output;
  }
  double w = omega, w2 = omega2;
  // At dt 0.001 s, 120 Hz asks for about 1131 rad/s and is held to 1000.
  if (w * dt > 1.0) {
    w = 1.0 / dt;
    w2 = w * w;
  }
  acceleration = (x - position) * w2 - 2.0 * w * velocity;
  // Saved before the update because the position moves with the old velocity.
  previousVelocity = velocity;
  velocity += acceleration * dt;
  output = position;
  position += previousVelocity * dt;
  return output;
}
