#include <dynel/plut.h>

#include <tessel/qcurve.h>
#include <tessel/qdebug.h>

#include <cmath>

PLut::PLut(int count_) : count(count_) {
  if (count < 2) {
    qwarn("PLut: must have at least 2 values");
    count = 2;
  }
  values = new float[size_t(count)]();
}

PLut::~PLut() {
  delete[] values;
}

void PLut::SetValue(int index, float value) {
  if (index < 0 || index >= count) {
    qwarn("PLut:SetValue(%d,%.2f); out of range (max=%d)", index, double(value), count);
    return;
  }
  values[index] = value;
}

void PLut::SetRange(float xmin_, float xmax_) {
  xmin = xmin_;
  xmax = xmax_;
  UpdateRange();
}

void PLut::UpdateRange() {
  range = xmax - xmin;
  invRange = range >= 0.00001f && std::isfinite(range) ? 1.0f / range : 0;
}

// The cell index is found in float and compared before it becomes an
// integer: x far outside the range (or infinite) clamps to an end, and
// never reaches an integer conversion out of its range. Below xmin the
// table clamps too (truncation alone would extrapolate one cell below).
float PLut::GetValue(float x) const {
  const float f = (x - xmin) * float(count - 1) * invRange;
  if (!(f >= 0)) {
    if (std::isnan(f) && !nanReported) {
      nanReported = true;
      qwarn("PLut:GetValue(%f); not a number, using the first value", double(x));
    }
    return values[0];
  }
  if (f >= float(count - 1)) return values[count - 1];
  const int i = int(f);
  return values[i] + (values[i + 1] - values[i]) * (f - float(i));
}

float PLut::GetMax() const {
  float m = values[0];
  for (int i = 1; i < count; i++)
    if (values[i] > m) m = values[i];
  return m;
}

void PLut::Scale(float factor) {
  for (int i = 0; i < count; i++) values[i] *= factor;
}

void PLut::FromCurve(const QCurve* curve) {
  if (!curve) return;
  const float lo = curve->GetXMin(), hi = curve->GetXMax();
  if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
    qwarn("PLut:FromCurve(); the curve's x range (%f to %f) is not finite; table left unchanged", double(lo),
          double(hi));
    return;
  }
  SetRange(lo, hi);
  bool reported = false;
  for (int i = 0; i < count; i++) {
    const float x = xmin + (xmax - xmin) * float(i) / float(count - 1);
    float v = curve->GetValue(x);
    if (!std::isfinite(v)) {
      if (!reported) qwarn("PLut:FromCurve(); the curve's value at x=%f is not finite; using 0", double(x));
      reported = true;
      v = 0;
    }
    values[i] = v;
  }
}

// Cells are range / (count - 1) apart.
void PLut::CopyTo(PLut* target) const {
  target->xmin = xmin;
  target->xmax = xmax;
  target->UpdateRange();
  const float k = float(count - 1) * invRange;
  target->SetValue(0, (values[1] - values[0]) * k);
  for (int i = 1; i < count; i++) target->SetValue(i, (values[i] - values[i - 1]) * k);
}

PLut* PLut::CreateDerivate() const {
  PLut* d = new PLut(count);
  CopyTo(d);
  return d;
}
