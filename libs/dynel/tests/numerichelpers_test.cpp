// The small numeric helpers: moving average, shakers, ramp, PID, lightning,
// sample-and-hold, response curve and the process list.
#include <dynel/pfiltermovingaverage.h>
#include <dynel/plightning.h>
#include <dynel/ppidcontroller.h>
#include <dynel/pprocesslist.h>
#include <dynel/pprocessnode.h>
#include <dynel/pramp.h>
#include <dynel/prandomshaker.h>
#include <dynel/presponsecurve.h>
#include <dynel/psamplehold.h>
#include <dynel/pshaker.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <marl/marlrandom.h>
#include <tessel/qinfo.h>

#include <cmath>
#include <fstream>
#include <vector>

TEST(PFilterMovingAverage, AveragesTheLastSamples) {
  // Once full, the filter drops its oldest sample: capacity 5 after seven samples holds 3 to 7,
  // average 5, and capacity 100 after 150 holds 51 to 150, average 100.5.
  const struct {
    int capacity, samples;
    float want;  // samples are 1, 2, 3, ...
  } cases[] = {{5, 0, 0}, {5, 3, 2}, {5, 7, 5}, {1, 4, 4}, {100, 150, 100.5f}};
  for (const auto& c : cases) {
    PFilterMovingAverage f(c.capacity);
    int n = 0;
    for (int i = 1; i <= c.samples; i++) n = f.AddSample(float(i));
    // AddSample returns the number of samples in use, which stops growing at the capacity.
    EXPECT_EQ(n, std::min(c.samples, c.capacity));
    EXPECT_FLOAT_EQ(f.GetAverage(), c.want) << c.capacity << " " << c.samples;
  }
}

// The sample array holds 100: a larger capacity is clamped, so the 101st
// sample never writes past it.
TEST(PFilterMovingAverage, CapacityOutsideOneToHundredIsClamped) {
  ReportCapture rc;
  PFilterMovingAverage zero(0), big(500);
  EXPECT_EQ(zero.GetCapacity(), 1);
  EXPECT_EQ(big.GetCapacity(), 100);
  EXPECT_TRUE(rc.Reported("PFilterMovingAverage: maxSample must be >0"));
  EXPECT_TRUE(rc.Reported("PFilterMovingAverage: maxSample 500 is above 100; using 100"));
  for (int i = 1; i <= 500; i++) big.AddSample(float(i));
  // The last hundred samples are 401 to 500.
  EXPECT_FLOAT_EQ(big.GetAverage(), 450.5f);
}

TEST(PShaker, DecayingSineThenHoldsItsLastOutput) {
  PShaker s;
  s.Update(10);
  EXPECT_FLOAT_EQ(s.output, 0);  // idle until time is set below the duration
  s.time = 0;
  s.frequency = 1;
  s.amplitude = 2;
  s.duration = 0.5f;
  // The fade factor is (0.5 - time) / 0.5, so times 0, 0.1 and 0.2 give 1, 0.8 and 0.6. The sine
  // itself makes the first output 0.
  const struct {
    int ms;
    float want;  // output computed at the time before the step
  } steps[] = {{100, 0},
               {100, 2 * std::sin(2 * float(M_PI) * 0.1f) * 0.8f},
               {150, 2 * std::sin(2 * float(M_PI) * 0.2f) * 0.6f}};
  for (const auto& st : steps) {
    s.Update(st.ms);
    EXPECT_NEAR(s.output, st.want, 1e-5);
  }
  s.Update(200);  // computed at 0.35 s, then past the duration
  const float last = s.output;
  EXPECT_NEAR(last, 2 * std::sin(2 * float(M_PI) * 0.35f) * 0.3f, 1e-5);
  // The time is now 0.55 s, past the duration, so Update returns before touching the output.
  s.Update(100);
  EXPECT_FLOAT_EQ(s.output, last);
}

TEST(PRandomShaker, DrawsAnAmplitudeEveryPeriodFromTheSeededSequence) {
  PRandomShaker s;
  // With no amplitude and no maximum, Update returns before it adds any time.
  s.Update(5000);
  EXPECT_FLOAT_EQ(s.time, 0);  // nothing to shake
  s.period = 0.5f;
  s.maxAmplitude = 4;
  marlSeedRandom(42);
  std::vector<float> amplitudes;
  // Five steps of 100 ms reach 0.5 s, which is not yet above the period, so each draw falls on the
  // sixth step. That makes 6 draws in 40 steps.
  for (int i = 0; i < 40; i++) {
    s.Update(100);
    // A time of 0 after an update marks a fresh draw.
    if (s.time == 0) amplitudes.push_back(s.amplitude);
  }
  ASSERT_EQ(amplitudes.size(), 6u);
  // Seeding again replays the same numbers, so each expected amplitude can be computed from the
  // formula.
  marlSeedRandom(42);
  for (float a : amplitudes) {
    EXPECT_FLOAT_EQ(a, 4 * float(marlRandom() & 16383) / 16383.0f);
    EXPECT_GE(a, 0);
    EXPECT_LE(a, 4);
  }
  s.time = 0.125f;
  EXPECT_NEAR(s.GetValue(), s.amplitude, 1e-5);  // a quarter period: the crest
  // A period this short gives 0 instead of a division by almost nothing.
  s.period = 0.00001f;
  EXPECT_FLOAT_EQ(s.GetValue(), 0);
}

TEST(PRamp, ZeroBelowOneAboveLinearBetween) {
  PRamp r(2, 4);
  // The range is 2 wide, so 2.5 gives 0.5 / 2 = 0.25. The lower bound itself yields 0 and the
  // upper bound 1.
  const struct { float x, want; } cases[] = {{1, 0}, {2, 0}, {2.5f, 0.25f}, {3.9f, 0.95f}, {4, 1}, {9, 1}};
  for (const auto& c : cases) {
    r.Update(c.x);
    EXPECT_NEAR(r.GetValue(), c.want, 1e-5) << c.x;
  }
  ReportCapture rc;
  PRamp close(1, 1);
  EXPECT_TRUE(rc.Reported("PRamp(1.000000,1.000000); range too close; moving further apart"));
  EXPECT_FLOAT_EQ(close.GetMaximum(), 1.0001f);
  // Halfway between 1 and 1.0001. The tolerance is wide because float rounding near 1 is
  // noticeable in so narrow a range.
  close.Update(1.00005f);
  EXPECT_NEAR(close.GetValue(), 0.5f, 0.01f);
}

TEST(PPidController, OutputIsTheControlledValue) {
  PPidController pid;
  pid.SetGains(0.5f, 0, 0);
  // The output starts at 0: errors of 10, 5 and 2.5 add 5, 2.5 and 1.25.
  const float expected[] = {5, 7.5f, 8.75f};  // half the error each step
  for (float e : expected) {
    pid.Update(10, 0.01f);
    EXPECT_FLOAT_EQ(pid.GetOutput(), e);
  }
  // With dt below 0.00001 (or not a number) nothing changes.
  for (float dt : {0.0f, 0.000001f, NAN}) {
    pid.Update(100, dt);
    EXPECT_FLOAT_EQ(pid.GetOutput(), 8.75f);
    // The error was measured before the last correction: 10 - 7.5.
    EXPECT_FLOAT_EQ(pid.GetError(), 2.5f);
  }
  PPidController full;
  full.SetGains(1, 2, 0.01f);
  full.Update(1, 0.1f);  // error 1: integral 0.2, derivative (1 - 0) / 0.1
  EXPECT_NEAR(full.GetOutput(), 1 + 0.2f + 0.1f, 1e-5);
}

TEST(PPidController, GainsLoadWithTheirDefaults) {
  testkit::TempDir dir;
  const std::string path = dir.file("pid.ini");
  // Only the integral gain is in the file, so the other two must come from their defaults.
  std::ofstream(path) << "sun\n{\n  pid\n  {\n    integral=0.25\n  }\n}\n";
  QInfo info(path.c_str());
  PPidController pid;
  // Values unlike any default show that LoadGains overwrites all three gains.
  pid.SetGains(9, 9, 9);
  pid.LoadGains(&info, "sun.pid");
  EXPECT_FLOAT_EQ(pid.p, 1);
  EXPECT_FLOAT_EQ(pid.i, 0.25f);
  EXPECT_FLOAT_EQ(pid.d, 0);
}

namespace {

// Ticks until the lightning returns a strike (at most limit).
int TicksToStrike(PLightning& l, int* flashes, int limit = 20000) {
  // One unit of time is one tick. The result is the number of the tick that struck, or -1 when the
  // limit passes without a strike.
  for (int t = 1; t <= limit; t++)
    if ((*flashes = l.Update(1.0f)) != 0) return t;
  return -1;
}

}  // namespace

TEST(PLightning, PauseThenStrikeOfOneToFiveFlashesThatFade) {
  marlSeedRandom(7);
  // The pause is the first number drawn after seeding, so drawing it here predicts it. The seed is
  // set again below so that the lightning draws the same one. The longest pause, 16999, stays
  // within the helper's limit of 20000 ticks.
  const int pause = 7000 + marlRandom() % 10000;
  marlSeedRandom(7);
  PLightning l;
  EXPECT_TRUE(l.IsEnabled());
  EXPECT_FLOAT_EQ(l.GetIntensity(), 0);
  int flashes = 0;
  // The strike starts on the tick after the pause has run out.
  EXPECT_EQ(TicksToStrike(l, &flashes), pause + 1);
  EXPECT_GE(flashes, 1);
  EXPECT_LE(flashes, 5);
  // The flash starts bright (its countdown 80 to 279) and fades out.
  const float first = l.GetIntensity();
  EXPECT_GT(first, 0.39f);
  float previous = first;
  int t = 0;
  for (; t < 300 && previous > 0; t++) {
    l.Update(1.0f);
    // The intensity may stay level from one tick to the next but must not rise, apart from
    // rounding.
    EXPECT_LE(l.GetIntensity(), previous + 1e-6f);
    previous = l.GetIntensity();
  }
  EXPECT_FLOAT_EQ(previous, 0);
  EXPECT_GE(t, 80);
}

TEST(PLightning, TimeBelowAUnitOrNotFiniteRunsNoTick) {
  for (float elapsed : {0.5f, 0.0f, -3.0f, NAN, INFINITY}) {
    marlSeedRandom(3);
    PLightning l;
    // More calls than the longest pause has ticks, so a strike would show if any of these values
    // let time pass.
    for (int i = 0; i < 20000; i++) ASSERT_EQ(l.Update(elapsed), 0) << elapsed;
  }
  // A huge time runs at most its cap of ticks in one call.
  marlSeedRandom(3);
  PLightning l;
  // A non-zero result shows that the capped run still reaches the first strike.
  EXPECT_NE(l.Update(1e30f), 0);
}

TEST(PLightning, StrikeRunsSilentlyWithoutStrengthAndForcedIntensityWins) {
  marlSeedRandom(11);
  PLightning loud;
  int flashes = 0;
  // Both objects start from the same seed, so the quiet one is due to strike on this same tick,
  // and searching up to t is enough.
  const int t = TicksToStrike(loud, &flashes);
  marlSeedRandom(11);
  PLightning quiet;
  quiet.SetStrength(0);
  int none = 0;
  EXPECT_EQ(TicksToStrike(quiet, &none, t), -1);  // the strike ran, unreported
  EXPECT_EQ(none, 0);
  EXPECT_FLOAT_EQ(quiet.GetIntensity(), 0);
  quiet.SetForcedIntensity(0.7f);
  EXPECT_FLOAT_EQ(quiet.GetIntensity(), 0.7f);
  // A negative value ends the forcing, and the computed intensity, 0 without strength, shows
  // again.
  quiet.SetForcedIntensity(-1);
  EXPECT_FLOAT_EQ(quiet.GetIntensity(), 0);
  // Once disabled, even a very long time reports no strike.
  loud.SetEnabled(false);
  EXPECT_EQ(loud.Update(100000), 0);
}

TEST(PSampleHold, HoldsForItsPeriod) {
  PSampleHold h;
  h.period = 0.25f;
  // The first update takes a sample at once. Three more steps of 0.1 bring the hold time from 0.25
  // to -0.05, so the fourth value is taken and held in turn.
  const struct {
    float v, dt, held;
  } steps[] = {{1, 0.1f, 1}, {2, 0.1f, 1}, {3, 0.1f, 1}, {4, 0.1f, 4}, {5, 0.1f, 4}, {6, 0.1f, 4}};
  for (const auto& s : steps) {
    h.Update(s.v, s.dt);
    EXPECT_FLOAT_EQ(h.held, s.held) << s.v;
  }
}

TEST(PResponseCurve, ThreeSegmentsThroughTheKnees) {
  PResponseCurve identity;  // knees (0.3, 0.3) and (0.7, 0.7), maximum 5
  for (float x : {0.0f, 1.0f, 2.0f, 3.5f, 4.9f, 5.0f, 8.0f}) EXPECT_NEAR(identity.GetValue(x), x, 1e-5) << x;
  PResponseCurve c;
  c.Set(0.5f, 0.25f, 0.75f, 0.5f, 2);
  // An input of 1.25 is 0.625 of the maximum: 0.625 * 1 - 0.25 = 0.375, times 2 is 0.75. An input
  // of 1.75 lies on the last segment, with slope 2 and offset -1: 0.875 * 2 - 1 = 0.75, times 2 is
  // 1.5. Above the maximum, 3 passes through.
  const struct {
    float x, want;
  } cases[] = {{0, 0}, {0.5f, 0.25f}, {1, 0.5f}, {1.25f, 0.75f}, {1.5f, 1}, {1.75f, 1.5f}, {2, 2}, {3, 3}};
  for (const auto& k : cases) EXPECT_NEAR(c.GetValue(k.x), k.want, 1e-5) << k.x;
  ReportCapture rc;
  c.Set(0, 0, 0.5f, 0.5f, 1);  // x1 = 0 would divide by zero
  // Knees at the same x would give the middle segment no width; the next call has a maximum of 0.
  c.Set(0.5f, 0, 0.5f, 0.5f, 1);
  c.Set(0.2f, 0, 0.5f, 0.5f, 0);
  EXPECT_EQ(rc.Count("knees must lie 0<x1<x2<1 and the maximum above 0; ignored"), 3);
  EXPECT_NEAR(c.GetValue(1.25f), 0.75f, 1e-5);  // unchanged
  c.SetLinear();
  EXPECT_NEAR(c.GetValue(1.25f), 1.25f, 1e-5);  // slopes 1; the maximum stays 2
}

namespace {

// Logs each call as one number, so time 5 with step 5 reads 55. It does not pass the call on, so a
// node logs only the calls made on itself.
struct Recorder : PProcessNode {
  explicit Recorder(PProcessList* list, std::vector<int>* log_) : PProcessNode(list), log(log_) {}
  void Process(int time, int step) override { log->push_back(time * 10 + step); }
  std::vector<int>* log;
};

}  // namespace

TEST(PProcessList, RunsWholeStepsAndResynchronisesBackwards) {
  std::vector<int> log;
  PProcessList list(5);
  Recorder a(&list, &log);
  // From 10, the time 14 is short of a step and 15 completes one. Going back to 3 runs nothing and
  // moves the step grid, so the next step ends at 8 and logs 85.
  const struct {
    int now;
    std::vector<int> ran;  // time * 10 + step of each call
    int current;
  } steps[] = {{12, {55, 105}, 10}, {14, {}, 10}, {15, {155}, 15}, {3, {}, 3}, {8, {85}, 8}};
  for (const auto& s : steps) {
    log.clear();
    list.RunTo(s.now);
    EXPECT_EQ(log, s.ran) << s.now;
    EXPECT_EQ(list.GetCurrentTime(), s.current);
  }
  ReportCapture rc;
  PProcessList zero(0);
  EXPECT_EQ(zero.GetStep(), 1);
  EXPECT_TRUE(rc.Reported("PProcessList(0); step must be at least 1 ms; using 1"));
}

TEST(PProcessList, NodesLinkFirstAndUnlinkWhenDestroyed) {
  std::vector<int> log;
  PProcessList list(1);
  Recorder a(&list, &log);
  {
    Recorder b(&list, &log);
    // A new node goes in at the head, ahead of the older one.
    EXPECT_EQ(list.GetFirst(), &b);
    EXPECT_EQ(b.GetNext(), &a);
    list.StepAll(1, 1);
    // One entry from each of the two nodes.
    EXPECT_EQ(log.size(), 2u);
  }
  EXPECT_EQ(list.GetFirst(), &a);
  // The default step passes the call to the next node.
  PProcessNode plain(&list);
  log.clear();
  plain.Process(2, 1);
  // The plain node logs nothing itself; the entry comes from the recorder behind it, time 2 with
  // step 1.
  EXPECT_EQ(log, std::vector<int>{21});
}
