// One signal: sampling into a fixed buffer, live filling, interpolation held
// at both ends (also for times and steps that are not finite), default
// ranges, and the searches the lap list uses.
#include <dynel/psignal.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

// True when a debug line holding part was printed.
inline bool Debugged(const ReportCapture& reports, const std::string& part) {
  for (const std::string& line : reports.Debug())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

void Fill(PSignal& s, std::initializer_list<float> values) {
  // Appends at the current count and raises it after each value. Capacity isn't checked here, so
  // the signal must be made large enough.
  for (float v : values) s.GetSamples()[s.GetCount()] = v, s.SetCount(s.GetCount() + 1);
}

}  // namespace

TEST(PSignal, ConstructedEmptyAndCustom) {
  PSignal s(8);
  EXPECT_STREQ(s.GetName(), "<unknown_signal>");
  EXPECT_EQ(s.GetType(), PSignal::CUSTOM);
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_EQ(s.GetCapacity(), 8);
  EXPECT_EQ(s.GetStartTime(), 0);
  EXPECT_EQ(s.GetTimeStep(), 0);
}

TEST(PSignal, SampleTakesTimesFromTheFirstSampleAndDropsWhenFull) {
  ReportCapture reports;
  PSignal s(2);
  // Times come in milliseconds. With no step set, the first sample's time serves as start and step
  // alike: 250 ms gives 0.25 s for both.
  s.Sample(1, 250);
  EXPECT_FLOAT_EQ(s.GetStartTime(), 0.25f);
  EXPECT_FLOAT_EQ(s.GetTimeStep(), 0.25f);
  EXPECT_TRUE(Debugged(reports, "PSignal timestep 0.250000"));
  s.Sample(2, 500);
  // The buffer holds two, so this value is dropped and the earlier ones stay; the count never
  // passes the capacity.
  s.Sample(3, 750);
  EXPECT_EQ(s.GetCount(), 2);
  EXPECT_EQ(s.GetSample(1), 2);
  EXPECT_EQ(reports.Count("PSignal:Sample() - buffer full"), 1);

  // A time step set beforehand stays.
  PSignal t(4);
  t.SetTimeStep(0.01f);
  t.Sample(5, 1000);
  EXPECT_FLOAT_EQ(t.GetTimeStep(), 0.01f);
  // The end is start + count * step, 1 + 1 * 0.01, one step after the last sample.
  EXPECT_FLOAT_EQ(t.GetEndTime(), 1.01f);
  // Times can be asked for past the count: 1 + 3 * 0.01.
  EXPECT_FLOAT_EQ(t.GetTimeAt(3), 1.03f);
}

TEST(PSignal, FillToHoldsLiveValuesUpToTheIndex) {
  PSignal s(10);
  s.FillTo(7, 2);  // first call only holds
  EXPECT_EQ(s.GetCount(), 0);
  for (int i = 0; i < 10; i++) EXPECT_EQ(s.GetSample(i), 0) << i;
  // The index is cut to 4 and the filling stops before it; 4 becomes the new hold.
  s.FillTo(5, 4.5f);  // samples 2 and 3
  s.FillTo(9, 3);     // behind the hold: nothing filled, hold moves back
  // The hold went back to 3, so sample 3, filled with 5 before, is overwritten with 1.
  s.FillTo(1, 6);     // samples 3 to 5
  const float want[] = {0, 0, 5, 1, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 10; i++) EXPECT_EQ(s.GetSample(i), want[i]) << i;
  EXPECT_EQ(s.GetCount(), 6) << "the samples filled so far";

  // Indices past the buffer or not finite stay inside it.
  s.FillTo(2, 1e30f);
  for (int i = 6; i < 10; i++) EXPECT_EQ(s.GetSample(i), 2) << i;
  s.FillTo(3, NAN);
  s.FillTo(3, INFINITY);
  // After the odd indices a normal one past the end must still leave the count at the capacity.
  s.FillTo(4, 12);
  EXPECT_EQ(s.GetCount(), 10);
}

TEST(PSignal, GetValueAtInterpolatesAndHoldsTheEnds) {
  PSignal s(8);
  s.SetStartTime(1);
  s.SetTimeStep(0.5f);
  Fill(s, {10, 20, 30, 50, 40});
  const struct {
    float t, want;
  } cases[] = {
      {0, 10},                                 // before the start: sample 0
      {1, 10},   {1.25f, 15},    {2.25f, 40},  // halfway between samples 2 and 3: their mean
      {3, 40},                                 // the last sample
      {100, 40},                               // after the end
      {NAN, 10}, {INFINITY, 40}, {-INFINITY, 10}, {-1e30f, 10}, {1e30f, 40},
  };
  // For 1.25 the position is (1.25 - 1) / 0.5 = 0.5, halfway from 10 to 20. NaN takes the first
  // sample, as it has no place in time.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(s.GetValueAt(c.t), c.want) << c.t;

  PSignal empty(4);
  empty.SetTimeStep(0.1f);
  EXPECT_EQ(empty.GetValueAt(0), 0);
  // A step of 0 can't be divided by, so the result is 0 although there is a sample.
  PSignal noStep(4);
  Fill(noStep, {3});
  EXPECT_EQ(noStep.GetValueAt(0), 0);
  // With a NaN step no position can be worked out; the first sample is returned.
  PSignal nanStep(4);
  nanStep.SetTimeStep(NAN);
  Fill(nanStep, {3, 4});
  EXPECT_EQ(nanStep.GetValueAt(1), 3);
}

TEST(PSignal, GetMinMaxDefaultsByTypeAndSkipsBeyondTheSearchBounds) {
  const struct {
    int type;
    float max;
  } defaults[] = {{PSignal::THROTTLE, 1},
                  {PSignal::BRAKES, 1},
                  {PSignal::VELOCITY, 100},
                  {PSignal::GEAR, 10},
                  {PSignal::CUSTOM, 10}};
  // Without samples GetMinMax() falls back on a range by type. These are not GetDefaultRange()'s
  // values: gear ends at 10 here and at 7 in the catalogue below.
  for (const auto& d : defaults) {
    PSignal s(2);
    s.SetType(d.type);
    // Neither default is -1, so a result left unwritten would show.
    float lo = -1, hi = -1;
    s.GetMinMax(&lo, &hi);
    EXPECT_EQ(lo, 0) << d.type;
    EXPECT_EQ(hi, d.max) << d.type;
  }
  PSignal s(8);
  // Comparisons with NaN are false, so it changes neither end of the range.
  Fill(s, {3, -2, 8, NAN, 5});
  float lo, hi;
  s.GetMinMax(&lo, &hi);
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 8);
  PSignal big(2);
  Fill(big, {2e7f, 3e7f});
  big.GetMinMax(&lo, &hi);
  EXPECT_EQ(lo, 9999999.0f);  // the search's start: values beyond it are not reported
  EXPECT_EQ(hi, 3e7f);
}

TEST(PSignal, FindsForTheLapList) {
  PSignal lap(8);
  lap.SetTimeStep(0.5f);
  Fill(lap, {0, 0, 1, 1, 1, 2, 2});
  EXPECT_EQ(lap.FindFirstAtOrAbove(1), 2);
  EXPECT_EQ(lap.FindFirstAtOrAbove(3), -1);
  // An empty signal has no match, even for 0, which its unused samples might seem to meet.
  EXPECT_EQ(PSignal(4).FindFirstAtOrAbove(0), -1);
  float from = -1, to = -1;
  // Samples 2 to 4 hold 1. The range ends at the first sample with another value, index 5 at 2.5
  // s.
  EXPECT_TRUE(lap.FindValueRange(1, &from, &to));
  EXPECT_FLOAT_EQ(from, 1.0f);
  EXPECT_FLOAT_EQ(to, 2.5f);
  EXPECT_TRUE(lap.FindValueRange(2, &from, &to));  // runs to the end: the last sample's time
  EXPECT_FLOAT_EQ(from, 2.5f);
  EXPECT_FLOAT_EQ(to, 3.0f);
  // When the value isn't found the outputs are set to 0, not left at the earlier result.
  EXPECT_FALSE(lap.FindValueRange(4, &from, &to));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 0);
}

TEST(PSignal, TypeCatalogue) {
  // Plain numbers instead of the constants make this fail if the types are renumbered. 21 and -1
  // lie just outside the known types, and type 4 has a name and range but only the general title.
  const struct {
    int type;
    const char* name;
    const char* title;
    float min, max;
  } cases[] = {
      {0, "Throttle", "Throttle [0..1]", 0, 1},
      {3, "Steering", "Steering [radians]", -6.2831855f, 6.2831855f},
      {4, "Steer torque", "Custom signal", -30, 30},
      {8, "Velocity", "Velocity [m/s]", 0, 100},
      {10, "Gear", "Gear", 0, 7},
      {17, "U (normalized lateral pos)", "U", 0, 10},
      {20, "Position Z", "Position Z [m]", 0, 10},
      {21, "<unknown_signal_type>", "Custom signal", 0, 10},
      {-1, "<unknown_signal_type>", "Custom signal", 0, 10},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(PSignal::GetTypeName(c.type), c.name);
    EXPECT_STREQ(PSignal::GetTypeTitle(c.type), c.title);
    float lo, hi;
    PSignal::GetDefaultRange(c.type, &lo, &hi);
    EXPECT_FLOAT_EQ(lo, c.min) << c.type;
    EXPECT_FLOAT_EQ(hi, c.max) << c.type;
  }
}

TEST(PSignal, ClearZeroesSamplesAndKeepsTheCount) {
  PSignal s(4);
  Fill(s, {1, 2, 3});
  s.Clear();
  // Only the values go: the three samples stay in place as zeros, so a cleared signal is not an
  // empty one.
  EXPECT_EQ(s.GetCount(), 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(s.GetSample(i), 0);
}
