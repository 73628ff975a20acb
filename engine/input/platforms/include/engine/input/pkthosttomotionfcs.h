// PktHostToMotionFCS: what the host asks of an FCS motion platform: motion
// cues, wheel force and commands. Which fields go on the wire depends on the
// protocol (QFCSWire). Units as the caller fills them (m/s^2, rad, m/s).
#pragma once

#include <cstdint>

struct PktHostToMotionFCS {
  int32_t controlCommand = -1;   // ECUE_MCOM
  float a[3] = {0, 0, -9.807f};  // linear acceleration x, y, z
  float angleA[3] = {};          // angular acceleration x, y, z
  float buffetA[3] = {};
  float groundFlightSwitch = 1.0f;
  float vel = 0;  // vehicle speed
  float roll = 0, pitch = 0;
  float vehiclePQRb[3] = {};
  float terrSlopeRoll = 0;
  int32_t channelCmd = 1;  // wheel: 1 normal, 6 ecol mode, 9 safe mode, 10 initial, 0 disengaged
  float forceInput = 0, forceOff = 0, forceGrad = 0;
  float fwdDamping = 0.01f;
  float jamPos = 0, jamOvrd = 0;
  float rpm = 0, clutch = 0;
  int32_t systemModelSw = 1;
  int32_t maxGear = 6;
  // PX VX AX, PY VY AY, PZ VZ AZ, PXA VXA AXA, PYA VYA AYA, PZA VZA AZA.
  float pva[18] = {};
};
