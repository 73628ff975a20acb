// VStartLights: the start-light sequence that ends the race's start scene.
// Five stages follow each other at the race's time per light (real time);
// each shows a row of data/images/race.tga (153 x 50 virtual pixels, centred
// across, at stats.lights_y) and lights the track's light models by a fixed
// pattern; a stage change sounds a horn (data/audio/horn_lo.wav, the last
// stage horn_hi.wav) and, with race.show_start_numbers, shows the count
// down. The last stage makes the race go green (VRace::GoGreen); the lights
// then stay for a second and fade out over the next.
//
// The race reaches it through its paintLights slot (FillRaceHooks), once per
// painted frame while the lights run or fade. Main thread only.
#pragma once

#include <cstdint>

class VAudioProducer;
class VRace;
struct VRaceHooks;

class VStartLights {
 public:
  static constexpr int STAGES = 5;
  static constexpr int QUAD_WIDTH = 153, QUAD_HEIGHT = 50;  // virtual pixels
  // Bit k lights light model k, per stage.
  static constexpr uint8_t PATTERN[STAGES] = {0, 1, 3, 7, 0};

  // Loads the horns (when audio runs) and takes a reference of the race
  // texture (when the graphics library runs).
  VStartLights();
  ~VStartLights();
  VStartLights(const VStartLights&) = delete;
  VStartLights& operator=(const VStartLights&) = delete;

  // The lights the race's slot drives (null: none; the race then goes green
  // unpainted). A set that dies stops being current.
  static void SetCurrent(VStartLights* lights);
  static VStartLights* GetCurrent();
  // Fills the race's paintLights slot with a call into the current lights.
  static void FillRaceHooks(VRaceHooks* hooks);

  // One painted frame of the race in state 2 (the stages) or 3 (the fade).
  // False when this frame's race paint ends here (the fade just ended).
  bool Paint(VRace* race);
  // Shows a stage (clamped to 0..4): the quad's row of the race texture and
  // the track's light models by the pattern.
  void SetLights(int stage);

  // What the last frame showed, and the horns played (for the host's tests
  // and the HUD).
  int GetShownStage() const { return shownStage; }
  float GetAlpha() const { return alpha; }
  bool IsPainted() const { return painted; }
  int GetLowHorns() const { return lowHorns; }
  int GetHighHorns() const { return highHorns; }
  bool HasHorns() const { return hornLo != nullptr; }

 private:
  void PlayHorn(bool high);
  void PaintQuad(float alpha_);

  VAudioProducer* hornLo = nullptr;
  VAudioProducer* hornHi = nullptr;
  int texture = 0;  // texture manager reference, 0 none
  int shownStage = 0;
  float alpha = 0;
  bool painted = false;
  int lowHorns = 0, highHorns = 0;
};
