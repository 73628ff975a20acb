// Self-test of the motion-cue filters: a unit step through a second-order
// high-pass, a third-order high-pass and the enhanced second-order low-pass
// (position, velocity, acceleration), all at T 0.001 s, omega 20 rad/s,
// zeta 0.65, lambda 1, recorded into a table of 2000 rows (2 s). Construct,
// Run, then read the table.
//
// Row i is the state after the i-th update at time i T; the step reaches the
// filters at row 0 (they were at rest on 0 before).
#pragma once

#include <vector>

#include <dynel/tustin2ndorderhp.h>
#include <dynel/tustin2ndorderlpenhanced.h>
#include <dynel/tustin3rdorderhp.h>

class TustinFilterBench {
 public:
  static constexpr int ROWS = 2000;
  enum {
    COL_TIME,          // s
    COL_INPUT,         // the unit step
    COL_POSITION,      // low-pass output
    COL_VELOCITY,      // its rate, 1/s
    COL_ACCELERATION,  // 1/s^2
    COL_HP2,           // second-order high-pass output
    COL_HP3,           // third-order high-pass output
    COLUMNS
  };
  static constexpr double SAMPLE_TIME = 0.001;
  static constexpr double OMEGA = 20.0;
  static constexpr double ZETA = 0.65;
  static constexpr double LAMBDA = 1.0;

  // The set-up: inputs, parameters, coefficients, filters at rest on 0 and
  // running.
  TustinFilterBench();
  void Run();
  // Table value; 0 out of range.
  double Get(int row, int column) const;

 private:
  Tustin2ndOrderHp hp2;
  Tustin3rdOrderHp hp3;
  Tustin2ndOrderLpEnhanced lowPass;
  std::vector<double> table;
};
