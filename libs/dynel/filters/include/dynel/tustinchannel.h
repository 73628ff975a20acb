// The difference-equation engine shared by the Tustin filters: a direct-form
// filter of order N (1, 2 or 3) in double precision,
//
//   y[0] = b[0]x[0] + ... + b[N]x[N] + a[1]y[1] + ... + a[N]y[N]
//
// where x[0] is the newest input and y[0] the newest output, older values
// following. The output coefficients are stored with their sign applied: for
// a discrete denominator z^N + d1 z^(N-1) + ... + dN, a[i] = -di. a[0] is not
// used. Each filter class (Tustin1stOrderLp, ...) fills the coefficients from
// its physical parameters by the bilinear transform
// s = (2/T)(z - 1)/(z + 1), T the sample time in seconds.
//
// No allocation and a fixed number of multiply-adds per sample. Not thread
// safe: one owner steps it.
#pragma once

template <int N>
class TustinChannel {
  static_assert(N >= 1 && N <= 3, "Tustin channels are of order 1, 2 or 3");

 public:
  static constexpr int ORDER = N;

  TustinChannel() = default;
  virtual ~TustinChannel() = default;

  // Every input x[i] = xv and every output y[i] = yv (a filter at rest on
  // xv, its output yv).
  virtual void Init(double xv, double yv) {
    for (int i = 0; i <= N; i++) {
      x[i] = xv;
      y[i] = yv;
    }
  }
  // One sample: shift, then the new output from the difference equation.
  virtual void Update(double xv) {
    ShiftIn(xv);
    Filter();
  }
  // Ages the inputs and outputs by one sample and takes xv as the newest
  // input; y[0] keeps the previous output until Update computes the new one.
  virtual void Shift(double xv) { ShiftIn(xv); }

  // Coefficient access; indices out of range (b: 0..N, a: 1..N) are ignored
  // and read as 0.
  void SetB(int i, double v) {
    if (i >= 0 && i <= N) b[i] = v;
  }
  void SetA(int i, double v) {
    if (i >= 1 && i <= N) a[i] = v;
  }
  double GetB(int i) const { return i >= 0 && i <= N ? b[i] : 0.0; }
  double GetA(int i) const { return i >= 1 && i <= N ? a[i] : 0.0; }

  // Inputs, outputs and coefficients all 0.
  void Clear() {
    for (int i = 0; i <= N; i++) x[i] = b[i] = y[i] = a[i] = 0.0;
  }

  double GetOutput() const { return y[0]; }
  // The i-th newest input or output (0 = newest); 0 out of range.
  double GetInput(int i) const { return i >= 0 && i <= N ? x[i] : 0.0; }
  double GetOutput(int i) const { return i >= 0 && i <= N ? y[i] : 0.0; }
  // Where the newest output lives, for whoever records it every step (a
  // signal log); valid for the object's life.
  const double* GetOutputAddress() const { return &y[0]; }
  const double* GetInputAddress() const { return &x[0]; }

 protected:
  // The shift itself, called directly by the updates: the per-sample path
  // makes no virtual call.
  void ShiftIn(double xv) {
    for (int i = N; i >= 1; i--) {
      x[i] = x[i - 1];
      y[i] = y[i - 1];
    }
    x[0] = xv;
  }
  // y[0] from the current inputs and the older outputs. The newest output
  // y[1] comes in last, so that the chain from one output to the next is one
  // multiply and one add.
  void Filter() {
    double sum = b[0] * x[0];
    for (int i = 1; i <= N; i++) sum += b[i] * x[i];
    for (int i = N; i >= 1; i--) sum += a[i] * y[i];
    y[0] = sum;
  }
  // All coefficients 0, inputs and outputs kept: the filters recompute their
  // coefficients from here, so that a parameter change while running goes on
  // from the present state.
  void ClearCoefficients() {
    for (int i = 0; i <= N; i++) b[i] = a[i] = 0.0;
  }
  // Every input and output = v (output equals input), for filters that pass
  // their input through while not running.
  void Fill(double v) { Init(v, v); }

  double x[N + 1] = {};
  double b[N + 1] = {};
  double y[N + 1] = {};
  double a[N + 1] = {};
};
