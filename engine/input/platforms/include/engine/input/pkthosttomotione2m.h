// PktHostToMotionE2M: what the host asks of an E2M motion platform: motion
// cues, wheel force and commands. Only part of it goes on the wire (see
// QE2MWire); roll, pitch, rates, buffet, rpm, clutch and pva serve the dump
// and the debug print. Accelerations m/s^2, angles rad, speed m/s, unless
// the caller fills other units.
#pragma once

#include <cstdint>

struct PktHostToMotionE2M {
  int32_t controlCommand = -1;  // E2M_MOTION_CMD
  float a[3] = {};              // linear acceleration x, y, z
  float angleA[3] = {};         // angular acceleration x, y, z
  float buffetA[3] = {};
  float groundFlightSwitch = 1.0f;
  float vel = 0;  // vehicle speed
  float roll = 0, pitch = 0;
  float vehiclePQRb[3] = {};
  float terrSlopeRoll = 0;
  int32_t channelCmd = 1;  // E2M_CL_CMD
  int32_t clMode = 1;      // wheel control-loading mode
  float forceInput = 0;    // wheel torque command
  float forceOff = 0, forceGrad = 0;
  float fwdDamping = 0.01f;
  float friction = 0;
  float jamPos = 0, jamOvrd = 0;
  float steerRange = 3.5f;
  int32_t seatMode = 2;
  int32_t doorsMode = 1;
  float rpm = 0, clutch = 0;
  int32_t systemModelSw = 1;
  int32_t maxGear = 6;
  // PX VX AX, PY VY AY, PZ VZ AZ, PXA VXA AXA, PYA VYA AYA, PZA VZA AZA.
  float pva[18] = {};
};
