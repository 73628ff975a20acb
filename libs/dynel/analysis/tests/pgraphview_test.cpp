// The graph view's model: bands and their limits, the x range and its
// zooms and panning (also with no run), pixel mapping, band layout and y
// ranges, and the axis label steps.
#include <dynel/pgraphband.h>
#include <dynel/pgraphview.h>
#include <dynel/plaplist.h>
#include <dynel/prun.h>
#include <dynel/prunlist.h>
#include <dynel/psignal.h>
#include <dynel/psignals.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <iterator>
#include <vector>

namespace {

// A first run of 60 s at 1 s: velocity 20..80, acc_x -2..5, lap 0 then 1.
void AddRun(PRunList& runs) {
  // Samples are written straight into the buffer below, so nothing counts them; SetCount() has to
  // follow or the signal would still look empty.
  PSignals* set = runs.AddRun("a.vtd")->GetSignals();
  auto add = [&](const char* name, int type, std::vector<float> v) {
    PSignal* s = set->AddSignal(name, type, int(v.size()));
    s->SetTimeStep(1);
    for (size_t i = 0; i < v.size(); i++) s->GetSamples()[i] = v[i];
    s->SetCount(int(v.size()));
  };
  std::vector<float> vel(60), acc(60), lap(60);
  for (int i = 0; i < 60; i++) {
    // With a time step of 1 s, sample i lies at i seconds, so the velocity ramp also tells the
    // time: 50 at 30 s.
    vel[size_t(i)] = 20 + float(i);
    // Dividing by 59, the last index, makes the ramp end exactly at 5: -2 + 7 * 59 / 59.
    acc[size_t(i)] = -2 + 7 * float(i) / 59;
    // Samples 0 to 39 are lap 0, so lap 1 starts at 40 s and its last sample lies at 59 s.
    lap[size_t(i)] = i < 40 ? 0 : 1;
  }
  // The ramp alone would end at 79; the range tests below count on 80.
  vel[59] = 80;
  add("velocity", PSignal::VELOCITY, vel);
  add("acc_x", PSignal::ACC_X, acc);
  add("lap", PSignal::LAP, lap);
}

}  // namespace

TEST(PGraphView, BandsOneTypeEachAndTheirLimits) {
  ReportCapture reports;
  PRunList runs;
  AddRun(runs);
  PGraphView view(&runs, nullptr);
  // A range unlike the run's shows that adding the first band really replaces it.
  view.SetXRange(5, 6);
  ASSERT_NE(view.AddSignalType(PSignal::VELOCITY), nullptr);
  EXPECT_FLOAT_EQ(view.GetXMin(), 0);  // the first band takes the first signal's span
  // The span is count times step, 60 * 1 s, one step past the last sample at 59 s.
  EXPECT_FLOAT_EQ(view.GetXMax(), 60);
  // A type already shown gets no second band, and the null result is not a sign of a full view.
  EXPECT_EQ(view.AddSignalType(PSignal::VELOCITY), nullptr);
  EXPECT_EQ(view.GetBandCount(), 1);
  // Together with velocity these nine ask for ten bands, so type 200 comes to a full view.
  for (int t = 0; t < 9; t++) view.AddSignalType(100 + t);
  EXPECT_EQ(view.AddSignalType(200), nullptr);
  EXPECT_TRUE(reports.Warned("PGraphView:AddSignalType() out of bands"));
  PGraphBand* band = view.FindBandWithType(PSignal::VELOCITY);
  ASSERT_NE(band, nullptr);
  // Velocity already takes one place in the band; types 1 and 2 fill it and type 3 is refused.
  band->AddSignalType(1);
  band->AddSignalType(2);
  EXPECT_EQ(band->AddSignalType(3), nullptr);
  EXPECT_TRUE(reports.Warned("PGraphBand:AddSignalType() out of signaltypes for this band"));
}

TEST(PGraphView, ZoomsPanAndMapping) {
  PRunList runs;
  AddRun(runs);
  PGraphView view(&runs, nullptr);
  view.SetRect(0, 0, 700, 400);
  view.ZoomIn();  // no band: nothing
  EXPECT_FLOAT_EQ(view.GetXMax(), 60);
  view.AddSignalType(PSignal::VELOCITY);
  // Equal cursor and selection end mean nothing is selected. The zoom takes a quarter off the 60 s
  // range, 7.5 s at each end, which leaves 45 s around 30.
  view.cursor = view.selectionEnd = 30;
  view.ZoomIn();
  EXPECT_FLOAT_EQ(view.GetXMin(), 7.5f);
  EXPECT_FLOAT_EQ(view.GetXMax(), 52.5f);
  view.ZoomOut();  // kept inside the data
  EXPECT_FLOAT_EQ(view.GetXMin(), 0);
  EXPECT_FLOAT_EQ(view.GetXMax(), 60);
  // The selection now runs backwards, from the cursor at 30 to 10; the zoom has to put the ends in
  // order.
  view.selectionEnd = 10;
  view.ZoomToSelection();
  EXPECT_FLOAT_EQ(view.GetXMin(), 10);
  EXPECT_FLOAT_EQ(view.GetXMax(), 30);
  // One pan unit is a tenth of the visible range: 20 s gives 2 s, and a negative count moves to
  // later times.
  view.Pan(-1);
  EXPECT_FLOAT_EQ(view.GetXMin(), 12);
  // Ten units would go back 20 s, to -8. The range is shifted to start at 0 and keeps its 20 s
  // width instead of being cut.
  view.Pan(10);  // never below 0
  EXPECT_FLOAT_EQ(view.GetXMin(), 0);
  EXPECT_FLOAT_EQ(view.GetXMax(), 20);
  view.ZoomToLap(1);
  EXPECT_FLOAT_EQ(view.GetXMin(), 40);
  // No lap follows lap 1, so it ends at its last sample, 59 s, and not at the data's end of 60.
  EXPECT_FLOAT_EQ(view.GetXMax(), 59);
  // The run has no lap 7; the x range then ends at 100 instead of staying on the previous lap.
  view.ZoomToLap(7);
  EXPECT_FLOAT_EQ(view.GetXMax(), 100);
  view.ZoomAll();
  EXPECT_FLOAT_EQ(view.GetXMax(), 60);
  // Plot width 550 from pixel 100.
  EXPECT_FLOAT_EQ(view.XToPixel(30), 375);
  // Both ways use 100 + 550 * 30 / 60 = 375.
  EXPECT_FLOAT_EQ(view.PixelToX(375), 30);
  // The plot ends at pixel 650, so 651 lies outside and has no x value.
  EXPECT_EQ(view.PixelToX(651), -1);
  // An empty range has no scale, as its width would be the divisor; -1 stands for no pixel.
  view.SetXRange(5, 5);
  EXPECT_EQ(view.XToPixel(5), -1);
}

TEST(PGraphView, WithoutARunNothingReadsAbsentSignals) {
  PRunList runs;
  PLapList laps;
  PGraphView view(&runs, &laps);
  view.SetRect(0, 0, 700, 400);
  ASSERT_NE(view.AddSignalType(PSignal::VELOCITY), nullptr);
  float a, b;
  EXPECT_FALSE(view.GetDataRange(&a, &b));
  view.ZoomAll();
  view.ZoomToLap(1);
  // With no lap to look up, the range ends at 100, as for the unknown lap in the test above.
  EXPECT_FLOAT_EQ(view.GetXMax(), 100);
  view.Layout();
  EXPECT_EQ(view.GetBand(0)->GetMax(), 99);
  // The file can't be read, but the list then holds a run without signals, a different case from
  // holding no run at all.
  runs.AddRunFromFile("/no/such/file.vtd");
  // The flag asks for the layout to be worked out again, now with the empty run in the list.
  view.flags |= PGraphView::LAYOUT;
  view.Layout();
  view.ZoomIn();
  view.SetLapsView(true);
  // A run is enough for a true result, even one without data; the range then ends at 0.
  EXPECT_TRUE(view.GetDataRange(&a, &b));
  EXPECT_EQ(b, 0);
}

TEST(PGraphView, LayoutSplitsRowsAndRanges) {
  PRunList runs;
  AddRun(runs);
  PGraphView view(&runs, nullptr);
  view.SetRect(10, 5, 700, 440);
  view.AddSignalType(PSignal::VELOCITY);
  view.AddSignalType(PSignal::ACC_X);
  view.Layout();
  const PGraphBand* vel = view.GetBand(0);
  const PGraphBand* acc = view.GetBand(1);
  // The left margin is 100 pixels and the top one 20, both added to the view's own corner at 10,
  // 5.
  EXPECT_EQ(vel->x, 110);
  EXPECT_EQ(vel->y, 25);
  EXPECT_EQ(vel->height, 188);  // 400 / 2 - 12
  // Each row takes (440 - 40) / 2 = 200 pixels, so the second starts at 25 + 200.
  EXPECT_EQ(acc->y, 225);
  EXPECT_EQ(vel->width, 550);
  EXPECT_FLOAT_EQ(vel->GetMin(), 20);
  EXPECT_FALSE(vel->IsSymmetric());
  EXPECT_FLOAT_EQ(vel->ValueToHeight(20), 0);  // 20 at the band's bottom
  EXPECT_FLOAT_EQ(vel->ValueToHeight(80), 188);
  // Values above the range stop at the band's top edge, so a curve can't run into the row above.
  EXPECT_FLOAT_EQ(vel->ValueToHeight(500), 188);
  // The samples lie on both sides of zero, -2 to 5; the larger size, 5, is used both ways, which
  // puts zero at mid-height.
  EXPECT_TRUE(acc->IsSymmetric());
  EXPECT_FLOAT_EQ(acc->GetMin(), -5);
  EXPECT_FLOAT_EQ(acc->GetMax(), 5);
}

TEST(PGraphView, AxisLabelSteps) {
  struct Case {
    float range, step;
    int decimals;
  };
  // A visible range of 60, for instance, gets a label each 5, twelve spaces across the plot.
  const Case xs[] = {{2000, 100, 3}, {600, 50, 0}, {200, 10, 0}, {60, 5, 0}, {20, 1, 0}, {8, 1, 3}};
  const Case ys[] = {{10000, 5000, 0}, {5000, 1000, 0}, {1000, 500, 0}, {100, 50, 0},     {50, 10, 0},
                     {10, 5, 0},       {5, 1, 0},       {1, 0.2f, 1},   {0.1f, 0.25f, 2}, {0.05f, 1, 1}};
  // Pairing each step function with its own table lets one loop test both; the messages name the
  // axis and range that failed.
  const struct {
    const char* axis;
    void (*fn)(float, float*, int*);
    const Case* cases;
    size_t n;
  } axes[] = {{"x", PGraphView::XAxisStep, xs, std::size(xs)},
              {"y", PGraphView::YAxisStep, ys, std::size(ys)}};
  for (const auto& a : axes) {
    for (size_t i = 0; i < a.n; i++) {
      // Left unset on purpose of the call: the step function has to write both results for each
      // range in the tables.
      float step;
      int dec;
      a.fn(a.cases[i].range, &step, &dec);
      EXPECT_FLOAT_EQ(step, a.cases[i].step) << a.axis << " " << a.cases[i].range;
      EXPECT_EQ(dec, a.cases[i].decimals) << a.axis << " " << a.cases[i].range;
    }
  }
}

TEST(PGraphView, RemovingTypesPacksEntriesAndBands) {
  PRunList runs;
  AddRun(runs);
  PGraphView view(&runs, nullptr);
  view.SetRect(0, 0, 700, 400);
  view.AddSignalType(PSignal::VELOCITY);
  view.AddSignalType(PSignal::ACC_X);
  view.AddSignalType(PSignal::LAP);
  // Gear shares velocity's band, so removing velocity leaves that band with something to show.
  view.FindBandWithType(PSignal::VELOCITY)->AddSignalType(PSignal::GEAR);
  // Throttle is in no band, so the call returns false and the bands stay as they were.
  EXPECT_FALSE(view.RemoveSignalType(PSignal::THROTTLE));
  EXPECT_EQ(view.GetBandCount(), 3);
  ASSERT_TRUE(view.RemoveSignalType(PSignal::VELOCITY));  // gear moves up, the band stays
  EXPECT_EQ(view.GetBand(0)->GetEntry(0)->type, PSignal::GEAR);
  EXPECT_EQ(view.GetBand(0)->GetEntryCount(), 1);
  ASSERT_TRUE(view.RemoveSignalType(PSignal::ACC_X));  // the only type: the band goes, lap moves up
  EXPECT_EQ(view.GetBandCount(), 2);
  EXPECT_NE(view.GetBand(1)->FindSignalType(PSignal::LAP), nullptr);
  // An index past the remaining bands gives null, not the band that was there before the move.
  EXPECT_EQ(view.GetBand(2), nullptr);
  view.Layout();
  // Two rows now share 400 - 40 pixels: 20 + 360 / 2 = 200. With three bands the second would
  // start at 140.
  EXPECT_EQ(view.GetBand(1)->y, 200);

  float lo, hi;
  // Velocity no longer has a band; its range comes from the run, not from what is on show.
  view.GetRange(PSignal::VELOCITY, &lo, &hi);  // from the run's samples
  EXPECT_FLOAT_EQ(lo, 20);
  EXPECT_FLOAT_EQ(hi, 80);
  view.GetRange(PSignal::STEER, &lo, &hi);  // no such signal: the default
  EXPECT_FLOAT_EQ(hi, 6.2831855f);
}
