/*
 * Records how two high-pass filters and the enhanced low-pass answer a unit step. The constructor
 * fills the input column and prepares the filters; Run feeds each row's input to the three of them
 * and stores their outputs. Run does not reset the filters, so a second call continues from where
 * the first ended.
 */
#include <dynel/tustinfilterbench.h>

#include <cstddef>

TustinFilterBench::TustinFilterBench() : table(size_t(ROWS) * COLUMNS, 0.0) {
  for (int i = 0; i < ROWS; i++) table[size_t(i) * COLUMNS + COL_INPUT] = 1.0;
  hp2.SetSampleTime(SAMPLE_TIME);
  hp2.SetOmega(OMEGA);
  hp2.SetZeta(ZETA);
  hp3.SetSampleTime(SAMPLE_TIME);
  hp3.SetOmega(OMEGA);
  hp3.SetZeta(ZETA);
  hp3.SetLambda(LAMBDA);
  lowPass.SetSampleTime(SAMPLE_TIME);
  lowPass.SetOmega(OMEGA);
  lowPass.SetZeta(ZETA);
  // Needs the sample time, omega, zeta and lambda set above, since the coefficients are computed
  // from them once.
  hp2.CalcCoefficients();
  hp3.CalcCoefficients();
  lowPass.CalcCoefficients();
  // At rest on 0, so the 1.0 in row 0 is the jump being measured.
  hp2.Reset(0.0);
  hp3.Reset(0.0);
  lowPass.Reset(0.0);
  // Not running, the filters would pass the step through unfiltered.
  hp2.SetRunning(true);
  hp3.SetRunning(true);
  lowPass.SetRunning(true);
}

void TustinFilterBench::Run() {
  for (int i = 0; i < ROWS; i++) {
    double* row = &table[size_t(i) * COLUMNS];
    const double in = row[COL_INPUT];
    hp2.Update(in);
    hp3.Update(in);
    lowPass.Update(in);
    const VectorTemplate3<double> r = lowPass.GetResult();
    row[COL_TIME] = i * SAMPLE_TIME;
    row[COL_POSITION] = r.Element(0);
    row[COL_VELOCITY] = r.Element(1);
    row[COL_ACCELERATION] = r.Element(2);
    row[COL_HP2] = hp2.GetOutput();
    row[COL_HP3] = hp3.GetOutput();
  }
}

double TustinFilterBench::Get(int row, int column) const {
  // An index out of range reads as 0.0.
  if (row < 0 || row >= ROWS || column < 0 || column >= COLUMNS) return 0.0;
  return table[size_t(row) * COLUMNS + size_t(column)];
}
