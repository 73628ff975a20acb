/*
 * Steps the tyre spring-damper with a square wave and switches its damping whenever the velocity
 * changes sign. The constructor stores the input and sets up the composite; Run steps it, may
 * change the live filter for the following step, and records the row. Run resets neither the
 * motion nor the damping.
 */
#include <dynel/tustinspringdamperbench.h>

#include <cmath>
#include <cstddef>

TustinSpringDamperBench::TustinSpringDamperBench() : table(size_t(ROWS) * COLUMNS, 0.0) {
  for (int i = 0; i < ROWS; i++) table[size_t(i) * COLUMNS + COL_INPUT] = Input(i);
  composite.SetUp(SAMPLE_TIME, {10.0, 120000.0, 120000.0, 2000.0, 10.0});
  // The velocity in m/s: the differentiator at the bench's step.
  TustinDifferentiator<1>& d = composite.GetDifferentiator();
  // Must follow SetUp, which leaves the differentiator's T alone; the new T takes effect only
  // through CalcCoefficients.
  d.SetSampleTime(SAMPLE_TIME);
  d.CalcCoefficients();
  d.Init(0.0, 0.0);
  composite.SetVelocity(0.0);
}

double TustinSpringDamperBench::Input(int row) {
  if (row == 0) return 0.0;
  // The period is about 500 rows: rows 1 to 250 give +0.1, rows 251 to 500 give -0.1.
  return std::sin(row * 0.012566112) > 0 ? 0.1 : -0.1;
}

void TustinSpringDamperBench::Run() {
  TustinWheelSpringDamper& f = composite.GetFilter();
  const VTireSpringDamper::Params& stored = composite.GetStored();
  for (int i = 0; i < ROWS; i++) {
    double* row = &table[size_t(i) * COLUMNS];
    composite.Step(row[COL_INPUT]);
    const double before = composite.GetPreviousVelocity(), now = composite.GetVelocity();
    // Both comparisons are strict, so a velocity of exactly 0 on either side switches nothing.
    if (before < 0 && now > 0) {
      f.SetKa(stored.ka);
      f.SetCa(stored.ca);
      f.CalcCoefficients();
    } else if (before > 0 && now < 0) {
      f.SetKa(stored.ka);
      // Starting from the stored value keeps the reduction from compounding: 2000 drops to 500 and
      // later returns to 2000.
      f.SetCa(stored.ca * REBOUND_DAMPING);
      f.CalcCoefficients();
    }
    row[COL_TIME] = i * SAMPLE_TIME;
    row[COL_OUTPUT] = composite.GetOutput();
    row[COL_VELOCITY] = now;
    row[COL_SPARE] = 0.0;
  }
}

double TustinSpringDamperBench::Get(int row, int column) const {
  if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return 0.0;
  return table[size_t(row) * COLUMNS + size_t(column)];
}
