/*
 * Steps a PID controller that holds the controlled value itself: each update measures the error
 * against its own output and adds the correction to that output.
 */
#include <dynel/ppidcontroller.h>

#include <tessel/qdebug.h>
#include <tessel/qinfo.h>

#include <cstdio>

void PPidController::SetGains(float p_, float i_, float d_) {
  p = p_;
  i = i_;
  d = d_;
}

void PPidController::LoadGains(QInfo* info, const char* prefix) {
  char key[256];
  std::snprintf(key, sizeof(key), "%s.proportional", prefix);
  p = info->GetFloat(key, 1);
  std::snprintf(key, sizeof(key), "%s.integral", prefix);
  i = info->GetFloat(key, 0);
  std::snprintf(key, sizeof(key), "%s.derivative", prefix);
  d = info->GetFloat(key, 0);
}

void PPidController::Update(float setPoint, float dt) {
  // The negated comparison also refuses NaN. A dt near zero would blow up the derivative term.
  if (!(dt >= 0.00001f)) return;
  previousError = error;
  error = setPoint - output;
  // The gain is applied while summing, so a later change of i leaves the gathered sum as it is.
  integral += dt * i * error;
  output += p * error + integral + d * (error - previousError) / dt;
}

void PPidController::Print(const char* name) const {
  qdbg("%s: err=%.2f, output=%.2f\n", name, double(error), double(output));
}
