// The time-of-day curves: the track's own, the defaults' fallback, the
// missing ones, and evaluation past both ends.
#include <engine/track/vtod.h>

#include <dynel/plut.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// Writes a curve of two points, y0 at hour 0 and y24 at hour 24, so a test can work out by hand
// what lies between. The folder is created first because ofstream makes no folders and would fail
// silently.
void WriteTodCurve(const std::string& folder, const char* name, float y0, float y24) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + name + ".crv") << "curve\n{\n  xmin=0\n  xmax=24\n  points=2\n"
                                              << "  point0\n  {\n    x=0\n    y=" << y0 << "\n  }\n"
                                              << "  point1\n  {\n    x=24\n    y=" << y24 << "\n  }\n}\n";
}

}  // namespace

TEST(VTOD, TrackCurvesFallBackToTheDefaults) {
  // With true the scratch folder is also the current one, so the relative data/ paths below stay
  // inside it.
  testkit::TempDir dir(true);
  for (int n = 0; n < VTOD::MAX_CURVE; n++) WriteTodCurve("data/renderer/tod", VTOD::GetCurveName(n), 1, 1);
  // Only night gets a track curve, and its value equals the hour: 12 gives 12, where the flat
  // default would give 1.
  WriteTodCurve("data/tracks/t/tod", "night", 0, 24);
  VTOD tod;
  ReportCapture rc;
  tod.LoadBatch("data/tracks/t/tod", "data/renderer/tod");
  EXPECT_TRUE(rc.Warnings().empty());
  EXPECT_FLOAT_EQ(tod.GetValue(VTOD::NIGHT, 12), 12);
  EXPECT_FLOAT_EQ(tod.GetValue(VTOD::EXPOSURE, 12), 1);
  // Past both ends: the end values.
  EXPECT_FLOAT_EQ(tod.GetValue(VTOD::NIGHT, 30), 24);
  // The line drawn on below hour 0 would give -1 here and -0.2 next; both must hold 0.
  EXPECT_FLOAT_EQ(tod.GetValue(VTOD::NIGHT, -1), 0);
  EXPECT_FLOAT_EQ(tod.GetValue(VTOD::NIGHT, -0.2f), 0);
  EXPECT_EQ(tod.GetLut(VTOD::NIGHT)->GetCount(), VTOD::LUT_SIZE);
}

TEST(VTOD, MissingCurvesAreWarnedAndGiveZero) {
  testkit::TempDir dir(true);
  VTOD tod;
  ReportCapture rc;
  tod.LoadBatch("nowhere/tod", "data/renderer/tod");
  // One warning per curve, not one per folder tried; the text names the defaults path.
  EXPECT_EQ(rc.Warnings().size(), size_t(VTOD::MAX_CURVE));
  EXPECT_TRUE(rc.Reported("VTOD:LoadCurve: can't find 'data/renderer/tod/exposure.crv'"));
  for (int n = 0; n < VTOD::MAX_CURVE; n++) EXPECT_FLOAT_EQ(tod.GetValue(n, 12), 0) << n;
  // Loading again replaces everything (no leak under the sanitiser build).
  tod.LoadBatch("nowhere/tod", nullptr);
  // Rebuilding must also work with no curve loaded.
  tod.RegenerateTables();
}
