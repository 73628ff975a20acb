// Self-test of the tyre spring-damper with a direction-dependent damper: a
// square wave of +-0.1 (0.4 Hz) through the wheel composite at T 0.005 s with
// m 10 kg, ka = kb = 120000 N/m, ca 2000 N*s/m, cb 10 N*s/m. Whenever the
// velocity turns from negative to positive the damping returns to the stored
// ca; when it turns from positive to negative it drops to a quarter of it.
// 2000 rows (10 s). Construct, Run, then read the table.
#pragma once

#include <vector>

#include <dynel/vtirespringdamper.h>

class TustinSpringDamperBench {
 public:
  static constexpr int ROWS = 2000;
  enum {
    COL_TIME,      // s
    COL_INPUT,     // m
    COL_OUTPUT,    // m
    COL_VELOCITY,  // m/s (the differentiator runs at the bench's T)
    COL_SPARE,     // 0
    COLUMNS
  };
  static constexpr double SAMPLE_TIME = 0.005;
  // Fraction of the stored damping while the velocity is negative.
  static constexpr double REBOUND_DAMPING = 0.25;

  TustinSpringDamperBench();
  void Run();
  double Get(int row, int column) const;
  // Input of row i: 0 for row 0, then +0.1 while sin(i 0.012566112) > 0,
  // else -0.1.
  static double Input(int row);
  const VTireSpringDamper& GetComposite() const { return composite; }

 private:
  VTireSpringDamper composite;
  std::vector<double> table;
};
