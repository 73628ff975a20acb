// PktMotionToHostFCS: what an FCS motion platform last reported
// (QFCSWire::Decode). The w* words are kept as received, not interpreted.
#pragma once

#include <cstdint>

struct PktMotionToHostFCS {
  int32_t w0 = 0, w1 = 0;
  int32_t respCode = -1;  // -1 while a reply is awaited; 0 after an acknowledgement
  int32_t stateMot = -1;  // Ecue state
  int32_t w4 = 0, w5 = 0, w6 = 0, w7 = 0;
  int32_t interLocks = 0, emergency = 0;
  int32_t w10 = 0, w11 = 0, w12 = 0, w13 = 0, w14 = 0;
  int32_t fault = 0;
  int32_t chnSt = 0;   // wheel channel state: 1024 wheel failure, 0 off
  int32_t sftySt = 0;  // safety word
  float pos = 0;       // wheel position
  float force = 0;     // wheel value 2
  float brake = 0, throttle = 0, clutch = 0;
  int32_t buttons = 0;
  int32_t buttonNumber = 0;
  // Platform position, velocity, acceleration: surge, sway, heave, roll,
  // pitch, yaw.
  float Mp[6] = {}, Mv[6] = {}, Ma[6] = {};
  int32_t w43 = 0, w44 = 0, w45 = 0;
};
