// The second-order low-pass H with its first and second time derivatives:
// besides the low-pass itself (position) it runs s H (velocity, units/s) and
// s^2 H (acceleration, units/s^2) on the same input, with the same
// denominator, so the three stay consistent without differentiating the
// output.
//
// Like the plain low-pass it filters only while running (SetRunning); while
// not running every Update holds the low-pass on the input and leaves the
// velocity and acceleration where they are.
#pragma once

#include <dynel/tustin2ndorderlp.h>
#include <dynel/tustindifferentiator.h>
#include <dynel/vectortemplate3.h>

class Tustin2ndOrderLpEnhanced : public Tustin2ndOrderLp {
 public:
  Tustin2ndOrderLpEnhanced() = default;

  // The low-pass coefficients, the velocity and acceleration channels' from
  // them, and both differentiators for the same sample time.
  void CalcCoefficients() override;
  // At rest on v: the low-pass on v, velocity and acceleration 0.
  void Reset(double v) override;
  void Update(double xv) override;

  // (position, velocity, acceleration) of the last Update or Reset.
  VectorTemplate3<double> GetResult() const { return result; }
  const TustinChannel<2>& GetVelocityChannel() const { return velocity; }
  const TustinChannel<2>& GetAccelerationChannel() const { return acceleration; }

 private:
  TustinChannel<2> velocity;
  TustinChannel<2> acceleration;
  TustinDifferentiator<1> differentiator1;
  TustinDifferentiator<2> differentiator2;
  VectorTemplate3<double> result;
};
