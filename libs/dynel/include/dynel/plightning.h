// PLightning: a random lightning-flash generator. It cycles pause -> strike
// of 1 to 5 flashes (each: a bright countdown, then a dark one) -> pause,
// counting ticks of one unit of the time given to Update (the weather
// passes 1.0 per update). Draws from the graphics library's seeded
// sequence. A value class stepped by its owner.
#pragma once

class PLightning {
 public:
  // Ticks one Update may run at most: a larger time is cut to it.
  static constexpr int MAX_TICKS_PER_UPDATE = 100000;

  PLightning();
  // The flash count of a strike that begins during this call (1 to 5, or
  // 0 while the strength is 0), else 0. Time that is not finite or below 0
  // runs no tick.
  int Update(float elapsed);
  // 0 to 1: bright at a flash's start, fading over its countdown.
  float GetIntensity() const;
  void SetStrength(float s) { strength = s; }
  // A value >= 0 overrides the computed intensity; -1 gives control back.
  void SetForcedIntensity(float v) { forcedIntensity = v; }
  bool IsEnabled() const { return (enabled & 1) != 0; }
  void SetEnabled(bool on) { enabled = on ? 1 : 0; }

 private:
  int Tick();
  void StartFlash();

  int flashCountdown = 0;
  int flashesLeft = 0;
  int darkCountdown = 0;
  int pauseCountdown;
  int enabled = 1;
  float strength = 1.0f;
  float forcedIntensity = -1.0f;
};
