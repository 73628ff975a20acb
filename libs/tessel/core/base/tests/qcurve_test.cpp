// QCurve: evaluation, editing, and loading and saving through ini trees.
#include <tessel/qcurve.h>
#include <tessel/qinfo.h>

#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

TEST(QCurve_GetValue, InterpolatesInsideAndClampsOutside) {
  QCurve c;
  EXPECT_EQ(c.GetValue(3), 0) << "no points";
  c.AddPoint(0, 0);
  c.AddPoint(10, 100);
  // The two points give a slope of 10, so x=2.5 yields 25. Left of the first point and right of
  // the last one the y of that end point is held, without extrapolation.
  const struct { float x, y; } table[] = {{-5, 0}, {0, 0}, {5, 50}, {2.5f, 25}, {10, 100}, {20, 100}};
  for (const auto& row : table) EXPECT_FLOAT_EQ(c.GetValue(row.x), row.y) << "x=" << row.x;

  QCurve single;
  single.AddPoint(4, 7);
  for (float x : {-100.0f, 4.0f, 100.0f}) EXPECT_EQ(single.GetValue(x), 7);
}

TEST(QCurve_GetValue, ExcludedPointsAreSkippedOnTheLeft) {
  QCurve c;
  c.AddPoint(0, 10);
  c.AddPoint(5, 1000);
  c.AddPoint(10, 20);
  c.GetPoint(1)->flags = QCurvePoint::EXCLUDED;
  // With the middle point excluded, 7.5 lies three quarters of the way from (0, 10) to (10, 20):
  // 10 + 0.75 * 10 = 17.5. The 1000 has no influence.
  EXPECT_FLOAT_EQ(c.GetValue(7.5f), 17.5f) << "interpolates from the last included point";
  c.GetPoint(0)->flags = QCurvePoint::EXCLUDED;
  EXPECT_FLOAT_EQ(c.GetValue(-1), 20) << "the first included point";
  EXPECT_FLOAT_EQ(c.GetValue(7), 20) << "no included point on the left: the right point";
  // When every point is excluded the curve behaves like an empty one and gives 0.
  c.GetPoint(2)->flags = QCurvePoint::EXCLUDED;
  EXPECT_EQ(c.GetValue(50), 0);
}

TEST(QCurve_Edit, AddingKeepsOrderAndGrowsByFifty) {
  QCurve c;
  EXPECT_EQ(c.AddPoint(5, 1), 0);
  EXPECT_EQ(c.AddPoint(1, 2), 0);
  // AddPoint returns the index at which the point was inserted. The x values are now 1, 5, 5, and
  // the new point sits at index 2.
  EXPECT_EQ(c.AddPoint(5, 3), 2) << "after the point with the same x";
  EXPECT_EQ(c.GetValue(5), 3) << "the later point wins";
  // FindIndex gives the position behind all points with an equal or smaller x: 3 for x=5, which is
  // also the count, and 0 for an x below the first point. The result can therefore be one past the
  // last valid index.
  EXPECT_EQ(c.FindIndex(5), 3);
  EXPECT_EQ(c.FindIndex(0), 0);

  QCurve big;
  // One point more than a block of fifty holds, which forces a second block. The loop further down
  // checks that the values survive the growth.
  for (int i = 0; i < 51; ++i) big.AddPoint(static_cast<float>(i), static_cast<float>(i * 2));
  EXPECT_EQ(big.GetCount(), 51);
  EXPECT_EQ(big.GetCapacity(), 100);
  for (int i = 0; i < 51; ++i) ASSERT_EQ(big.GetPoint(i)->y, i * 2);

  // SetPoint refuses to pass a neighbour; equal is allowed.
  QCurve s;
  s.AddPoint(0, 0);
  s.AddPoint(10, 0);
  s.AddPoint(20, 0);
  // 25 would pass the neighbour at 20, so the move is refused and x stays 10.
  s.SetPoint(1, 25, 5);
  EXPECT_EQ(s.GetPoint(1)->x, 10);
  s.SetPoint(1, 20, 5);
  EXPECT_EQ(s.GetPoint(1)->x, 20);
  EXPECT_EQ(s.GetPoint(1)->y, 5);
  s.RemovePoint(0);
  EXPECT_EQ(s.GetCount(), 2);
  // Two points are left, so index 2 is out of range: GetPoint gives null, and GetPointType gives 0
  // for a bad index.
  EXPECT_EQ(s.GetPoint(2), nullptr);
  EXPECT_EQ(s.GetPointType(9), 0);

  float at = 0;
  // The optional argument receives the x at which the maximum was found.
  EXPECT_EQ(s.GetMaxY(&at), 5);
  EXPECT_EQ(at, 20);
  QCurve empty;
  // Without points the maximum is a huge negative number and the minimum a huge positive one, so a
  // caller that builds a range from them has to check the count first.
  EXPECT_EQ(empty.GetMaxY(), -9999999.0f);
  EXPECT_EQ(empty.GetMinY(), 9999999.0f);
}

TEST(QCurve_Edit, NormalizeScaleReserve) {
  QCurve c;
  c.AddPoint(0, 2);
  c.AddPoint(1, 6);
  // Maps the y range 2 to 6 onto 0 to 1; the x values are left alone.
  EXPECT_TRUE(c.Normalize());
  EXPECT_EQ(c.GetPoint(0)->y, 0);
  EXPECT_EQ(c.GetPoint(1)->y, 1);
  c.Scale(2, 3);
  EXPECT_EQ(c.GetPoint(1)->x, 2);
  EXPECT_EQ(c.GetPoint(1)->y, 3);
  QCurve flat;
  flat.AddPoint(0, 1);
  flat.AddPoint(1, 1.05f);
  // A y range of 0.05 is too small to stretch: Normalize returns false and leaves the values as
  // they were.
  EXPECT_FALSE(flat.Normalize());
  EXPECT_EQ(flat.GetPoint(1)->y, 1.05f);
  // Reserve also drops the existing points, and the capacity is exactly the number asked for
  // rather than a multiple of fifty.
  flat.Reserve(7);
  EXPECT_EQ(flat.GetCount(), 0);
  EXPECT_EQ(flat.GetCapacity(), 7);
}

TEST(QCurve_File, LoadKeepsFileOrderAndDefaults) {
  testkit::TempDir dir(true);
  testkit::WriteFile("tod.crv",
                     "curve\n{\n  xname=hour\n  points=3\n  point0\n  {\n    x=12\n    y=1\n    type=2\n"
                     "  }\n  point1\n  {\n    x=0\n    y=0.5\n  }\n}\n");
  QInfo info("tod.crv");
  QCurve c;
  ASSERT_TRUE(c.Load(&info, "curve"));
  EXPECT_STREQ(c.GetXName().cstr(), "hour");
  EXPECT_STREQ(c.GetYName().cstr(), "");
  EXPECT_EQ(c.GetXMax(), 0) << "unlike a new curve (100)";
  EXPECT_EQ(c.GetXSteps(), 0);
  // The tree has four entries (xname, points, point0, point1), so the count of 3 stands even
  // though point2 is missing.
  ASSERT_EQ(c.GetCount(), 3);
  // The three loaded points plus room for fifty more.
  EXPECT_EQ(c.GetCapacity(), 53);
  EXPECT_EQ(c.GetPoint(0)->x, 12) << "file order kept";
  EXPECT_EQ(c.GetPointType(0), 2);
  EXPECT_EQ(c.GetPoint(2)->x, 0) << "missing point keys read as 0";
  EXPECT_STREQ(c.GetFileName().cstr(), "tod.crv");
  QCurve fresh;
  EXPECT_STREQ(fresh.GetFileName().cstr(), "<not-loaded>");
  EXPECT_EQ(fresh.GetXMax(), 100);
}

// A count the curve's entries cannot back is cut to the entries: a file of
// a few bytes does not become a curve of thousands of points.
TEST(QCurve_File, CountBeyondTheEntriesOfTheFileIsCut) {
  // The limit is the number of entries directly in the curve's tree, the points key included. In
  // the second case points and point0 make two, so the curve gets two points although only one is
  // described. The last text has no curve at all: Load still succeeds, with no points and no
  // expected report.
  const struct {
    const char* text;
    int count;
    const char* report;
  } cases[] = {
      {"curve\n{\n  points=2147483647\n}\n", 1, "2147483647 points in 'curve' is too many"},
      {"curve\n{\n  points=99999\n  point0\n  {\n    x=1\n  }\n}\n", 2,
       "99999 points in 'curve' but only 2 entries"},
      {"other=1\n", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReportCapture reports;
    QInfo info("", QInfo::QUIET);
    info.ReadText(c.text, std::strlen(c.text));
    QCurve curve;
    ASSERT_TRUE(curve.Load(&info, "curve"));
    EXPECT_EQ(curve.GetCount(), c.count);
    // Shows that the array is sized from the cut count, not from the number in the file.
    EXPECT_LT(curve.GetCapacity(), 100);
    if (c.report) {
      EXPECT_TRUE(reports.Reported(c.report)) << reports.All();
    }
  }
}

// Every point type survives a save and a load, type 1 included.
TEST(QCurve_File, SaveAndLoadRoundTripKeepsEveryType) {
  testkit::TempDir dir(true);
  {
    QCurve c;
    c.SetXName("speed");
    c.SetYName("grip");
    c.SetSteps(5, 8);
    c.SetRange(-1, -2, 30, 40);
    c.AddPoint(0, 1, 0);
    c.AddPoint(10, 2, 1);
    c.AddPoint(20, 3.25f, 2);
    // Belongs to the inner scope, so it is destroyed before a second QInfo reads the same file
    // below.
    QInfo info("out.crv", 4);
    ASSERT_TRUE(c.Save(&info, "curve"));
    // Change a type back to 0 and save again: the old key must not linger.
    c.SetPointType(2, 0);
    ASSERT_TRUE(c.Save(&info, "curve"));
  }
  QInfo info("out.crv");
  QCurve c;
  ASSERT_TRUE(c.Load(&info, "curve"));
  EXPECT_STREQ(c.GetXName().cstr(), "speed");
  EXPECT_STREQ(c.GetYName().cstr(), "grip");
  EXPECT_EQ(c.GetXSteps(), 5);
  EXPECT_EQ(c.GetYSteps(), 8);
  EXPECT_EQ(c.GetXMin(), -1);
  EXPECT_EQ(c.GetYMax(), 40);
  ASSERT_EQ(c.GetCount(), 3);
  EXPECT_EQ(c.GetPointType(0), 0);
  EXPECT_EQ(c.GetPointType(1), 1);
  EXPECT_EQ(c.GetPointType(2), 0);
  EXPECT_EQ(c.GetPoint(2)->y, 3.25f);
  // x=15 is halfway between (10, 2) and (20, 3.25): 2 + 1.25 / 2 = 2.625.
  EXPECT_FLOAT_EQ(c.GetValue(15), 2.625f);
}

// The bytes of a saved curve file: names as text, steps and the count as
// integers, ranges and coordinates with six decimals, and a type line for
// every point (type 1 included, so it is not lost).
TEST(QCurve_File, SaveWritesEveryKeyOfTheCurveFile) {
  testkit::TempDir dir(true);
  {
    QCurve c;
    c.SetXName("hour");
    c.SetYName("light");
    c.SetRange(0, 0, 24, 1.5f);
    c.AddPoint(6, 0.25f, 0);
    c.AddPoint(12, 1, 1);
    QInfo info("tod.crv", QInfo::QUIET);
    ASSERT_TRUE(c.Save(&info, "curve"));
  }
  const std::string text = testkit::ReadFile("tod.crv");
  // Compares the whole file, so a change in key order, indentation or number format fails here.
  // The steps were not set above; 20 is what a new curve starts with.
  EXPECT_EQ(text,
            "curve\n{\n"
            "  xname=hour\n  yname=light\n  xsteps=20\n  ysteps=20\n"
            "  xmin=0.000000\n  ymin=0.000000\n  xmax=24.000000\n  ymax=1.500000\n"
            "  points=2\n"
            "  point0\n  {\n    x=6.000000\n    y=0.250000\n    type=0\n  }\n"
            "  point1\n  {\n    x=12.000000\n    y=1.000000\n    type=1\n  }\n"
            "}\n");
}
