// TyreExport: the bytes of the viewer's three text outputs.
//
//   Report       the analysis report (reppac.txt)
//   AsciiTable   the normalised Fx and Fy curves as an ASCII table
//   CarIniBlock  a "pacejka" block in car.ini syntax, to paste into a car
//
// Every line ends in a single "\n"; numbers are printed in the C locale.
// The program asks for the parameters and the file, writes these bytes and
// shows the file. Plain functions; any thread (the tyres passed are the
// caller's).
#pragma once

#include <string>

class VTireModel;

class TyreExport {
 public:
  // Largest step count the ASCII table accepts (a few megabytes of text).
  static constexpr int MAX_STEPS = 100000;

  static std::string Report();

  // n values of each curve from s to m (exclusive): Fx / max Fx of the
  // longitudinal tyre over slip ratios s .. m, then Fy / max Fy of the
  // lateral tyre over slip angles s .. m in radians at slip ratio 0. Load,
  // camber and the other slip are the tyres' own. Each curve is normalised
  // by its largest value over the range (1 when none is above 0). Seven
  // values to a line. Both tyres get their inputs back afterwards. n below
  // 0 is taken as 0 and above MAX_STEPS as MAX_STEPS.
  static std::string AsciiTable(VTireModel* longitudinal, VTireModel* lateral, float s, float m, int n);

  // Whether the tyre's model has a car-file block: Pacejka 89/96 (its a, b
  // and c sets and the optimal slips) and Magic Formula 5.2 (its scaling
  // factors). The other models are described by their property file.
  static bool HasCarIniBlock(int model);
  // The block of the tyre; false (and nothing in *out) when its model has
  // none. optimalSlipRatio is a slip ratio, optimalSlipAngle in degrees
  // (written in radians).
  static bool CarIniBlock(const VTireModel& tyre, float optimalSlipRatio, float optimalSlipAngle,
                          std::string* out);

  // A coefficient as the block writes it: "%.5f", except that a value which
  // that would write as zero keeps five significant digits ("%.5g"), so no
  // small coefficient turns into 0 when the block is read back.
  static std::string FormatValue(float v);
};
