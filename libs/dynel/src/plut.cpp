#include <dynel/plut.h>

#include <tessel/qcurve.h>
#include <tessel/qdebug.h>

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
  invRange = range < 0.00001f ? 0 : 1.0f / range;
}

// Below the first value the table clamps: truncation toward zero alone
// would extrapolate one cell below xmin along the first segment.
float PLut::GetValue(float x) const {
  const float f = (x - xmin) * float(count - 1) * invRange;
  if (f < 0) return values[0];
  const int i = int(f);
  if (i >= count - 1) return values[count - 1];
  return values[i] + (values[i + 1] - values[i]) * (f - float(i));
}

void PLut::FromCurve(const QCurve* curve) {
  if (!curve) return;
  SetRange(curve->GetXMin(), curve->GetXMax());
  for (int i = 0; i < count; i++)
    values[i] = curve->GetValue(xmin + (xmax - xmin) * float(i) / float(count - 1));
}
