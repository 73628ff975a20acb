// VPulseTimer: an on/off pulse counted in ticks (one tick per 1 ms step of
// the car): on for the first period plus one tick, off for the second. The
// car's flashing lights use one.
#pragma once

class VPulseTimer {
 public:
  enum : int { ENABLED = 0x1 };

  void Tick();
  // t seconds of simulated time: floor(floor(t * 1000) / 1000) ticks (the
  // car hands 1 once per step). Nothing while disabled or with a first
  // period of 0.
  void Advance(float t);
  // 1 while the counter is at most the first period, else 0.
  int GetState() const { return counter <= firstPeriod ? 1 : 0; }
  void SetPeriods(int first, int second) {
    firstPeriod = first;
    secondPeriod = second;
  }
  void Reset() { counter = 0; }
  int GetCounter() const { return counter; }

  int flags = ENABLED;
  int firstPeriod = 500;
  int secondPeriod = 500;

 private:
  int counter = 0;
};
