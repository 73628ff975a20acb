/*
 * Holds one channel of evenly spaced samples, and a table that gives type numbers their name,
 * title and default range. Samples arrive appended by Sample, written up to an index by FillTo, or
 * put straight into the buffer by a caller that then calls SetCount. The queries read up to count,
 * not capacity.
 */
#include <dynel/psignal.h>

#include <tessel/qdebug.h>

namespace {

constexpr float kTwoPi = 6.2831855f;

// Indexed directly by type number, so the rows must keep the order of PSignal's type constants.
const struct {
  const char* name;
  const char* title;
  float min, max;
} kTypes[PSignal::TYPE_COUNT] = {
    {"Throttle", "Throttle [0..1]", 0, 1},
    {"Brakes", "Brakes [0..1]", 0, 1},
    {"Clutch", "Custom signal", 0, 10},
    {"Steering", "Steering [radians]", -kTwoPi, kTwoPi},
    {"Steer torque", "Custom signal", -30, 30},
    {"Acceleration X", "Acceleration lateral [m/s^2]", 0, 10},
    {"Acceleration Y", "Acceleration vertical [m/s^2]", 0, 10},
    {"Acceleration Z", "Acceleration longitudinal [m/s^2]", 0, 10},
    {"Velocity", "Velocity [m/s]", 0, 100},
    {"Engine RPM", "Custom signal", 0, 10},
    {"Gear", "Gear", 0, 7},
    {"Distance", "Distance", 0, 10},
    {"Suspension length", "Custom signal", 0, 10},
    {"Slipangle", "Custom signal", 0, 10},
    {"Slipratio", "Custom signal", 0, 10},
    {"Lap", "Lap", 0, 10},
    {"Sector", "Sector", 0, 10},
    {"U (normalized lateral pos)", "U", 0, 10},
    {"Position X", "Position X [m]", 0, 10},
    {"Position Y", "Position Y [m]", 0, 10},
    {"Position Z", "Position Z [m]", 0, 10},
};

}  // namespace

const char* PSignal::GetTypeName(int type) {
  return type >= 0 && type < TYPE_COUNT ? kTypes[type].name : "<unknown_signal_type>";
}

const char* PSignal::GetTypeTitle(int type) {
  return type >= 0 && type < TYPE_COUNT ? kTypes[type].title : "Custom signal";
}

void PSignal::GetDefaultRange(int type, float* min, float* max) {
  *min = type >= 0 && type < TYPE_COUNT ? kTypes[type].min : 0;
  *max = type >= 0 && type < TYPE_COUNT ? kTypes[type].max : 10;
}

PSignal::PSignal(int capacity_) : capacity(capacity_ > 0 ? capacity_ : 0), name("<unknown_signal>") {
  samples = new float[size_t(capacity ? capacity : 1)]();
}

PSignal::~PSignal() {
  delete[] samples;
}

void PSignal::SetName(const char* name_) {
  name = name_ ? name_ : "";
}

void PSignal::SetCount(int count_) {
  count = count_ < 0 ? 0 : count_ > capacity ? capacity : count_;
}

void PSignal::Clear() {
  for (int i = 0; i < count; i++) samples[i] = 0;
}

void PSignal::Sample(float value, int tMs) {
  // In both fields 0 means not yet known, so a first call at 100 ms sets start and step to 0.1,
  // while a step set beforehand is kept.
  if (startTime == 0) startTime = float(tMs) * 0.001f;
  if (timeStep == 0) {
    timeStep = float(tMs) * 0.001f;
    qdbg("PSignal timestep %f\n", double(timeStep));
  }
  if (count == capacity) {
    qwarn("PSignal:Sample() - buffer full");
    return;
  }
  samples[count++] = value;
}

// The index is compared in float before it becomes an integer: a live time
// that is not finite, or far past the buffer, clamps to the buffer's end.
void PSignal::FillTo(float value, float index) {
  // Fills from the previous call's index up to, but not including, the new one: calls at 5 and
  // then 8 write samples 5, 6 and 7 with the second call's value. After an index of 0, or when the
  // index goes back, nothing is written and just the hold point moves.
  if (holdIndex > 0 && holdIndex <= index) {
    const int from = holdIndex >= float(capacity) ? capacity : int(holdIndex);
    const int to = index >= float(capacity) ? capacity : int(index);
    for (int i = from; i < to; i++) samples[i] = value;
    if (to > count) count = to;
  }
  holdIndex = index;
}

// As in FillTo, the position stays a float until it is known to lie inside
// the samples: a time or time step that is not finite holds an end.
float PSignal::GetValueAt(float t) const {
  if (timeStep == 0 || count == 0) return 0;
  const float f = (t - startTime) / timeStep;
  if (!(f >= 0)) return samples[0];
  if (f >= float(count - 1)) return samples[count - 1];
  const int i = int(f);
  // Linear between neighbours: f = 2.5 gives the midpoint of samples 2 and 3. The test above keeps
  // i at count - 2 or less, so i + 1 is a recorded sample.
  return samples[i] + (samples[i + 1] - samples[i]) * (f - float(i));
}

void PSignal::GetMinMax(float* min, float* max) const {
  if (count == 0) {
    *min = 0;
    *max = type == THROTTLE || type == BRAKES ? 1.0f : type == VELOCITY ? 100.0f : 10.0f;
    return;
  }
  // A NaN sample fails both comparisons below and so leaves the range unchanged.
  float lo = 9999999.0f, hi = -9999999.0f;
  for (int i = 0; i < count; i++) {
    const float v = samples[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  *min = lo;
  *max = hi;
}

int PSignal::FindFirstAtOrAbove(float value) const {
  for (int i = 0; i < count; i++)
    if (samples[i] >= value) return i;
  return -1;
}

// Finds the first unbroken stretch of samples equal to value; to is the time of the sample after
// it, so neighbouring laps share a boundary. For samples 0 0 1 1 1 at 0.1 s from time 0, value 0
// gives 0 to 0.2 and value 1 gives 0.2 to 0.4, the last sample's own time.
bool PSignal::FindValueRange(float value, float* from, float* to) const {
  *from = *to = 0;
  int i = 0;
  while (i < count && samples[i] != value) i++;
  if (i == count) return false;
  *from = GetTimeAt(i);
  int j = i + 1;
  while (j < count && samples[j] == value) j++;
  *to = GetTimeAt(j < count ? j : count - 1);
  return true;
}
