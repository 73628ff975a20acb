// VCarSounds: the values and target volumes a car hands its 17 sound sets
// and its single producers every painted frame (VCar::UpdateSound), and the
// set-up flags of each set. The sets' playing (samples, envelopes, 3-D
// placement) is the audio manager's; this record is what the car decides,
// so it can be read by the audio side and checked as a table.
//
// Volumes 0..1; values in the set's own unit (rpm, m/s, rad/s, Hz).
// Main thread (the car's per-frame update).
#pragma once

#include <cstdint>

struct VCarSounds {
  enum Set {
    ACCELERATE_OUT,
    DECELERATE_OUT,
    ACCELERATE_IN,
    DECELERATE_IN,
    REVERSE_IN,
    REVERSE_OUT,
    THROTTLE_ON,
    THROTTLE_OFF,
    SKID,
    WIND,
    COLLIDE,
    BRAKE_SQUEAL,
    BUMPSTOP,
    HORN,
    GEARWHINE,
    GEARWHINE_OFF,
    BRAKE,
    SETS
  };
  enum Producer {
    P_SKID,
    P_SKID2,
    P_HORN,
    P_INDICATOR,
    P_SHIFT_IN,
    P_SHIFT_OUT,
    P_SHIFT_MISS,
    P_STARTER,
    PRODUCERS
  };
  // Set flags: value-driven, in-car (2-D while the car is viewed from its
  // own in-car camera).
  enum : uint32_t { VALUE_DRIVEN = 1, IN_CAR = 2 };
  static constexpr int SURFACE_TYPES = 10;

  // The set's ini name under "audio".
  static const char* SetName(int set);

  struct SetState {
    uint32_t flags = VALUE_DRIVEN;
    int producers = 0;          // producers loaded into the set
    float value = 0;            // driving value
    float volume = 0;           // target volume
    float smoothing = 0.0001f;  // volume smoothing factor
    int pitchMode = 0;          // 1: natural rate
  };
  struct ProducerState {
    bool present = false;  // made (its key was set)
    bool loaded = false;   // its sample was found
    float volume = 0;
    bool placed3D = false;
    int plays = 0;  // one-shot plays
  };

  SetState sets[SETS];
  ProducerState producers[PRODUCERS];
  // Surface sets of the viewed car (one per surface type).
  float surfaceVolume[SURFACE_TYPES] = {};
  float surfaceValue = 0;
  bool surfaceOwner = false;
};
