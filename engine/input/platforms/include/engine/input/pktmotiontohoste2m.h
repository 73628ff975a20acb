// PktMotionToHostE2M: what an E2M motion platform last reported in its
// status datagrams (QE2MWire::Decode). Words the host does not interpret are
// kept for display and debugging.
#pragma once

#include <cstdint>

struct PktMotionToHostE2M {
  int32_t motionState = -1;  // E2M_MOTION_STATE
  int32_t statusWords[9] = {};
  int32_t settled = 0;   // non-zero: the platform has settled
  float group1[6] = {};  // pose; its first three values go to the viewer
  float group2[6] = {};
  float group3[6] = {};
  float trailing[18] = {};
  int32_t wheelStatus = -1;  // E2M_CL_CHN_STATUS
  int32_t wheelWord = 0;
  float wheelPosition = 0;  // degrees
  float wheelValue2 = 0;    // alternative steering value
  float brake = 0, throttle = 0;
  int32_t buttons = 0;    // bit 0 shift down, bit 1 shift up
  int32_t interlock = 0;  // as received (shifted with hack_interlock)
};
