/*
 * Supplies the defaults of a driveline wheel: nothing in its state record, zero reaction torque,
 * and every side but 1 stored as 0.
 */
#include <engine/vehicle/vwheelbase.h>

VWheelBase::VWheelBase() {
  name = "wheel";
}

bool VWheelBase::LoadState(QByteReader*) {
  return true;
}

bool VWheelBase::SaveState(QByteWriter*) const {
  return true;
}

void VWheelBase::CalcReactionTorques() {
  reactionTorque = 0;
}

void VWheelBase::SetDifferential(VDifferential* differential_, int side) {
  differential = differential_;
  differentialSide = side == 1 ? 1 : 0;
}
