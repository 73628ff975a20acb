// DDirectorSimple: switches to a random camera of a random rail at a fixed
// interval, never repeating the current camera when its rail offers another.
#pragma once

#include <marl/ddirector.h>

class DDirectorSimple : public DDirector {
 public:
  DDirectorSimple();
  ~DDirectorSimple() override;
  void Step(float dt) override;

  // Seconds between switches; the next switch comes one interval from now.
  void SetInterval(float seconds);
  float GetInterval() const { return interval; }
  float GetCountdown() const { return countdown; }

 private:
  float countdown;  // seconds until the next switch
  float interval;   // seconds between switches
};
