// PSignal: one recorded quantity of a run (speed, throttle, a wheel's slip
// ...): equally spaced samples in a buffer whose capacity is fixed at
// construction, with the time of sample 0 and the time between samples (s).
// Sample i lies at start time + i * time step. Main thread (or the thread
// that steps the simulation while a race log records).
#pragma once

#include <tessel/qstring.h>

#include <cstdint>

class PSignal {
 public:
  // Signal types: stored in .vtd files, and what the graphs title a signal.
  enum Type {
    THROTTLE = 0,
    BRAKES = 1,
    CLUTCH = 2,
    STEER = 3,
    STEER_TORQUE = 4,
    ACC_X = 5,
    ACC_Y = 6,
    ACC_Z = 7,
    VELOCITY = 8,
    RPM = 9,
    GEAR = 10,
    DISTANCE = 11,
    SUSP_LENGTH = 12,
    SLIP_ANGLE = 13,
    SLIP_RATIO = 14,
    LAP = 15,
    SECTOR = 16,
    U = 17,
    POS_X = 18,
    POS_Y = 19,
    POS_Z = 20,
    CUSTOM = 21
  };

  static constexpr int TYPE_COUNT = 21;

  // The type's name in the analyser's signal menu ("<unknown_signal_type>"
  // beyond the table), the title its graphs show ("Custom signal" for types
  // without one), and the range a graph of the type shows by default.
  static const char* GetTypeName(int type);
  static const char* GetTypeTitle(int type);
  static void GetDefaultRange(int type, float* min, float* max);

  explicit PSignal(int capacity_);
  ~PSignal();
  PSignal(const PSignal&) = delete;
  PSignal& operator=(const PSignal&) = delete;

  void SetName(const char* name_);
  const char* GetName() const { return name.cstr(); }
  void SetType(int type_) { type = type_; }
  int GetType() const { return type; }
  int GetCount() const { return count; }
  // Counts up to the capacity; a larger or negative count is clamped.
  void SetCount(int count_);
  int GetCapacity() const { return capacity; }
  float* GetSamples() { return samples; }
  const float* GetSamples() const { return samples; }
  float GetSample(int i) const { return samples[i]; }
  void SetStartTime(float t) { startTime = t; }
  void SetTimeStep(float dt) { timeStep = dt; }
  float GetTimeStep() const { return timeStep; }
  float GetHoldIndex() const { return holdIndex; }

  // Sets every stored sample to 0; the count stays.
  void Clear();
  // Appends one sample taken at simulated time tMs (ms); a signal that has
  // no start time or time step yet takes them from tMs. A full buffer drops
  // the value with a warning.
  void Sample(float value, int tMs);
  // Live data: sets every sample from the previous hold index up to index - 1
  // to value, then holds at index; the samples filled so far count as
  // recorded (the count never shrinks), so that a live run's span is that of
  // the data received.
  void FillTo(float value, float index);
  // The value at time t (s), linear between samples, held at both ends; 0
  // without samples or time step.
  float GetValueAt(float t) const;
  float GetStartTime() const { return startTime; }
  float GetEndTime() const { return float(count) * timeStep + startTime; }
  float GetTimeAt(int index) const { return timeStep * float(index) + startTime; }
  // Smallest and largest sample; an empty signal gives a default range for
  // its type.
  void GetMinMax(float* min, float* max) const;
  // First index whose sample is at least value, or -1.
  int FindFirstAtOrAbove(float value) const;
  // The time span over which the signal first holds value (the lap list's
  // use on the lap signal); false, with 0 and 0, when it never does.
  bool FindValueRange(float value, float* from, float* to) const;

 private:
  float* samples;
  int count = 0;
  int capacity;
  qstring name;
  int type = CUSTOM;
  float startTime = 0;  // s
  float timeStep = 0;   // s
  float holdIndex = 0;
};
