/*
 * A low-pass filter whose every Update closes 0.001 / damping of the gap to the target: a tenth at
 * damping 0.01.
 */
#include <engine/vehicle/vfilter.h>

#include <tessel/qdebug.h>

#include <cmath>

VFilter::VFilter(float damping_) {
  SetDamping(damping_);
}

void VFilter::SetDamping(float damping_) {
  if (!(std::fabs(damping_) >= 0.00001f)) {
    qwarn("VFilter; can't use 0 damping; forcing to 1");
    damping_ = 1;
  }
  damping = damping_;
  rate = 1 / damping;
}

float VFilter::Update(float target) {
  value += (target - value) * rate * 0.001f;
  return value;
}
