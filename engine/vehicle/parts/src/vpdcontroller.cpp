/*
 * Follows an error and its rate of change between calls, with gains read from the car file.
 */
#include <engine/vehicle/vpdcontroller.h>

#include <tessel/qdebug.h>

#include "vpartkeys.h"

void VPDController::Load(const QInfo* info, const char* prefix) {
  VPartKeys keys(info, prefix);
  proportional = keys.Float("proportional", 1);
  integral = keys.Float("integral", 0);
  derivative = keys.Float("derivative", 0);
}

void VPDController::Update(float error, float dt) {
  // Positive while the error shrinks: 5 to 3 in 0.1 s gives 20.
  if (dt != 0) derivativeValue = (lastError - error) / dt;
  lastError = error;
}

void VPDController::Print(const char* name) const {
  qinfo("%s: derivative=%.3f (err=%.2f), out=%.2f\n", name ? name : "", double(derivativeValue),
        double(lastError), double(GetOutput()));
}
