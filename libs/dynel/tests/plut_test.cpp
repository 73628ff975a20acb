// The look-up table: interpolation and clamping at both ends (also for x
// that is not finite), curve sampling with bad curves, the derivative
// table, and its reports.
#include <dynel/plut.h>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>

#include <tessel/qcurve.h>

#include <cmath>
#include <memory>

namespace {

// v[i] = i * i over 0..4.
std::unique_ptr<PLut> Squares() {
  auto lut = std::make_unique<PLut>(5);
  for (int i = 0; i < 5; i++) lut->SetValue(i, float(i * i));
  lut->SetRange(0, 4);
  return lut;
}

}  // namespace

TEST(PLut, InterpolatesAndClampsAtBothEnds) {
  auto lut = Squares();
  const struct {
    float x, want;
  } cases[] = {
      {2, 4},
      {2.5f, 6.5f},
      {10, 16},
      {4, 16},
      {0, 0},
      {-3, 0},     // far below: the first value
      {-0.5f, 0},  // one cell below clamps too, never extrapolates
      {3.999f, 9 + 7 * 0.999f},
      {INFINITY, 16},
      {-INFINITY, 0},
      {1e30f, 16},
      {-1e30f, 0},
  };
  ReportCapture rc;
  for (const auto& c : cases) EXPECT_NEAR(lut->GetValue(c.x), c.want, 1e-4) << c.x;
  EXPECT_EQ(rc.Total(), 0);
}

TEST(PLut, NotANumberGivesTheFirstValueReportedOnce) {
  auto lut = Squares();
  lut->SetValue(0, 3);
  ReportCapture rc;
  EXPECT_FLOAT_EQ(lut->GetValue(NAN), 3);
  EXPECT_FLOAT_EQ(lut->GetValue(NAN), 3);
  EXPECT_EQ(rc.Count("PLut:GetValue(nan); not a number, using the first value"), 1);
}

TEST(PLut, TooFewValuesAndBadIndexAreReported) {
  ReportCapture rc;
  PLut lut(1);
  EXPECT_EQ(lut.GetCount(), 2);
  lut.SetValue(5, 1);
  lut.SetValue(-1, 1);
  EXPECT_TRUE(rc.Reported("PLut: must have at least 2 values"));
  EXPECT_TRUE(rc.Reported("PLut:SetValue(5,1.00); out of range (max=2)"));
  EXPECT_TRUE(rc.Reported("PLut:SetValue(-1,1.00); out of range (max=2)"));
  EXPECT_FLOAT_EQ(lut.GetValueAt(0), 0);
}

TEST(PLut, ZeroRangeGivesFirstValue) {
  PLut lut(3);
  lut.SetValue(0, 7);
  lut.SetValue(2, 9);
  EXPECT_FLOAT_EQ(lut.GetValue(100), 7);
  lut.SetRange(5, 5);
  EXPECT_FLOAT_EQ(lut.GetValue(6), 7);
}

TEST(PLut, MaxAndScale) {
  auto lut = Squares();
  lut->SetValue(2, -50);
  EXPECT_FLOAT_EQ(lut->GetMax(), 16);
  lut->Scale(0.5f);
  EXPECT_FLOAT_EQ(lut->GetValueAt(2), -25);
  EXPECT_FLOAT_EQ(lut->GetMax(), 8);
}

// The derivative is taken per cell, cells being range / (count - 1) apart.
TEST(PLut, DerivativeTableHasTheSlopeOfEveryCell) {
  for (int count : {2, 5, 11}) {
    PLut rising(count);
    for (int i = 0; i < count; i++) rising.SetValue(i, float(i));
    rising.SetRange(0, float(count - 1));
    std::unique_ptr<PLut> d(rising.CreateDerivate());
    ASSERT_EQ(d->GetCount(), count);
    EXPECT_FLOAT_EQ(d->GetXMin(), 0);
    EXPECT_FLOAT_EQ(d->GetXMax(), float(count - 1));
    for (int i = 0; i < count; i++) EXPECT_FLOAT_EQ(d->GetValueAt(i), 1) << count << " " << i;
  }
  // Squares: backward differences 1, 3, 5, 7 over cells of 0.5 (range 2);
  // the first cell takes the first segment's slope.
  auto sq = Squares();
  sq->SetRange(0, 2);
  PLut d(5);
  sq->CopyTo(&d);
  const float want[] = {2, 2, 6, 10, 14};
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(d.GetValueAt(i), want[i]) << i;
  // A smaller target keeps what fits and reports the rest.
  ReportCapture rc;
  PLut small(3);
  sq->CopyTo(&small);
  EXPECT_FLOAT_EQ(small.GetValueAt(2), 6);
  EXPECT_EQ(rc.Count("out of range (max=3)"), 2);
}

TEST(PLut, FromCurveSamplesTheDeclaredRange) {
  QCurve c;
  c.AddPoint(0, 0);
  c.AddPoint(10, 100);
  c.SetRange(0, 0, 10, 100);
  PLut lut(11);
  lut.FromCurve(&c);
  EXPECT_FLOAT_EQ(lut.GetXMin(), 0);
  EXPECT_FLOAT_EQ(lut.GetXMax(), 10);
  for (int i = 0; i <= 10; i++) EXPECT_NEAR(lut.GetValueAt(i), float(i * 10), 1e-4) << i;
  EXPECT_NEAR(lut.GetValue(2.5f), 25, 1e-4);
}

// Curves read from a file may declare a range or points that are not
// finite: nothing of them reaches the table's cell arithmetic.
TEST(PLut, FromCurveRefusesWhatIsNotFinite) {
  const struct {
    float xmin, xmax;
    bool refused;
  } ranges[] = {
      {NAN, 10, true}, {0, INFINITY, true}, {-INFINITY, 0, true}, {-3e38f, 3e38f, true}, {0, 10, false}};
  for (const auto& r : ranges) {
    QCurve c;
    c.AddPoint(0, 1);
    c.SetRange(r.xmin, 0, r.xmax, 1);
    auto lut = Squares();
    ReportCapture rc;
    lut->FromCurve(&c);
    EXPECT_EQ(rc.Reported("is not finite; table left unchanged"), r.refused) << r.xmin << " " << r.xmax;
    EXPECT_FLOAT_EQ(lut->GetValueAt(4), r.refused ? 16 : 1);
    for (float x : {-1.0f, 0.5f, 3.0f, 100.0f}) EXPECT_TRUE(std::isfinite(lut->GetValue(x)));
  }
  QCurve bad;
  bad.AddPoint(0, NAN);
  bad.AddPoint(10, INFINITY);
  bad.SetRange(0, 0, 10, 1);
  PLut lut(3);
  ReportCapture rc;
  lut.FromCurve(&bad);
  EXPECT_EQ(rc.Count("is not finite; using 0"), 1);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(lut.GetValueAt(i), 0);
}
