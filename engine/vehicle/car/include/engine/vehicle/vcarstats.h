// VCarStats: what the car model shows on the engine's statistics pages and
// the car values the value graphs can follow. The session library (below
// this one) asks for them through the writer Install hands down
// (VStatsPages::SetCarWriter).
//
// The pages read the car as its step left it: the statistics pages call the
// writer while the physics worker is held outside its step.
#pragma once

class VCar;
class VSceneCar;
class VStatsLines;

class VCarStats {
 public:
  // Hands the writer to the statistics pages (once is enough; again is
  // harmless).
  static void Install();
  // The lines of page (1..9) and sub-page for the car; false for a page
  // that is not the car model's (5, 6) or a car that is not a VCar.
  static bool WritePage(const VSceneCar* car, int page, int sub, VStatsLines* out);
  // Graph variables: the code of a name (-1 unknown), its unit, and the
  // value of a code for a car (0 for a car that is not a VCar).
  static int FindGraphVar(const char* name, const char** unit);
  static float ReadGraphVar(const VSceneCar* car, int code);
};
