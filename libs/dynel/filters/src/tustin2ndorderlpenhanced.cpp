/*
 * Runs the low-pass beside two channels with the same poles, whose numerators carry an extra s and
 * s^2, so velocity and acceleration come from the input itself and not from differencing the
 * output. The three results are handed out together as one vector.
 */
#include <dynel/tustin2ndorderlpenhanced.h>

#include <initializer_list>

// The base call must come first: it sets a[], omega2 and denominator, which the channels share.
void Tustin2ndOrderLpEnhanced::CalcCoefficients() {
  Tustin2ndOrderLp::CalcCoefficients();
  const double t = sampleTime;
  const double d = denominator;
  for (TustinChannel<2>* c : {&velocity, &acceleration}) {
    c->SetA(1, a[1]);
    c->SetA(2, a[2]);
  }
  velocity.SetB(0, 2.0 * t * omega2 / d);
  velocity.SetB(1, 0.0);
  velocity.SetB(2, -2.0 * t * omega2 / d);
  acceleration.SetB(0, 4.0 * omega2 / d);
  acceleration.SetB(1, -8.0 * omega2 / d);
  acceleration.SetB(2, 4.0 * omega2 / d);
  differentiator1.SetSampleTime(t);
  differentiator1.CalcCoefficients();
  differentiator2.SetSampleTime(t);
  differentiator2.CalcCoefficients();
}

// A constant input v has position v and no motion, so the derivative channels get input history v
// but output history 0.
void Tustin2ndOrderLpEnhanced::Reset(double v) {
  Tustin2ndOrderLp::Reset(v);
  velocity.Init(v, 0.0);
  acceleration.Init(v, 0.0);
  differentiator1.Init(v, 0.0);
  differentiator2.Init(v, 0.0);
  result.Set(v, 0.0, 0.0);
}

void Tustin2ndOrderLpEnhanced::Update(double xv) {
  if (running) {
    ShiftIn(xv);
    Filter();
    velocity.Update(xv);
    acceleration.Update(xv);
  } else {
    Tustin2ndOrderLp::Reset(xv);
    differentiator1.Update(xv);
    differentiator1.Update(xv);
  }
  result.Set(y[0], velocity.GetOutput(), acceleration.GetOutput());
}
