// The minimap's road line: the middle of every line of an installed track's
// road spline; names that are not plain track folder names load nothing.
#include <engine/session/vminimap.h>
#include <engine/track/vsplinerep.h>
#include <tessel/qinfo.h>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

TEST(VMinimap, RoadLineOfAnInstalledTrackOnly) {
  testkit::TempDir dir(true);
  std::filesystem::create_directories("data/tracks/ringwood");
  std::filesystem::copy(VT_SOURCE_DIR "/data/tracks/ringwood/spline.ini", "data/tracks/ringwood/spline.ini");
  VMinimap map;
  ASSERT_TRUE(map.Load("ringwood"));
  ASSERT_EQ(map.GetPointCount(), 200);
  // Line 0 of the sample track: (194.716644, -1.659277) and (185.283356,
  // 1.659277).
  float x, z;
  map.GetPoint(0, &x, &z);
  EXPECT_NEAR(x, 190.0f, 1e-4f);
  EXPECT_NEAR(z, 0.0f, 1e-4f);
  map.GetPoint(200, &x, &z);
  EXPECT_EQ(x, 0);
  for (const char* bad : {"", "../ringwood", "ringwood/../ringwood", "nosuchtrack"}) {
    EXPECT_FALSE(map.Load(bad)) << bad;
    EXPECT_EQ(map.GetPointCount(), 0) << bad;
  }
}

namespace {

// A road of sections whose middles are the points given, each 4 m wide
// across x.
void MinimapRoad(VSplineRep* road, const std::vector<std::pair<float, float>>& middles) {
  for (const auto& m : middles) {
    VSplineLine l;
    l.left[0] = m.first - 2;
    l.right[0] = m.first + 2;
    l.left[2] = l.right[2] = m.second;
    road->AddLine(l);
  }
}

}  // namespace

TEST(VMinimap, FitsSquareAndTallTracksIntoTheMapArea) {
  struct {
    std::vector<std::pair<float, float>> middles;
    float scale, shift;
  } cases[] = {
      // 100 x 100 m (x -2..98 with the edges): fills the 489 pixels.
      {{{0, 0}, {96, 0}, {96, 100}, {0, 100}}, 4.89f, 0},
      // 50 m wide, 100 m tall: half the width, pushed to the right edge.
      {{{0, 0}, {46, 0}, {46, 100}, {0, 100}}, 4.89f, 244.5f},
      // Wider than tall: the width sets the scale, no shift.
      {{{0, 0}, {196, 0}, {196, 100}, {0, 100}}, 2.445f, 0},
      // A road along z only: 4 m across, still finite.
      {{{0, 0}, {0, 50}, {0, 100}}, 4.89f, 489 - 4.89f * 4},
      // A road along x only (no z extent): a metre at least.
      {{{0, 0}, {50, 0}, {96, 0}}, 4.89f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.middles.size());
    VSplineRep road;
    MinimapRoad(&road, c.middles);
    VMinimap map(false);
    map.SetRoad(&road);
    ASSERT_TRUE(map.Fit());
    EXPECT_NEAR(map.GetScale(), c.scale, 1e-3f);
    EXPECT_NEAR(map.GetXShift(), c.shift, 1e-2f);
    EXPECT_TRUE(std::isfinite(map.GetScale()));
    // The smallest corner of the road lands on the area's origin (plus the
    // shift), and every edge point inside the texture.
    float tx, ty;
    map.WorldToTexel(map.GetBounds()[0], map.GetBounds()[2], &tx, &ty);
    EXPECT_NEAR(tx, VMinimap::MAP_OFFSET + c.shift, 1e-2f);
    EXPECT_NEAR(ty, VMinimap::MAP_OFFSET, 1e-3f);
    map.WorldToTexel(map.GetBounds()[1], map.GetBounds()[3], &tx, &ty);
    EXPECT_LE(tx, VMinimap::MAP_OFFSET + VMinimap::MAP_SIZE + 1e-2f);
    EXPECT_LE(ty, VMinimap::MAP_OFFSET + VMinimap::MAP_SIZE + 1e-2f);
  }
  VSplineRep empty;
  VMinimap map(false);
  map.SetRoad(&empty);
  EXPECT_FALSE(map.Fit());
  EXPECT_FALSE(map.Build());
}

// The extent is the whole drawn range: for the sample track (its range
// ends at the line count, all the way round) every section's edges; for a
// part of a road, only the sections drawn.
TEST(VMinimap, FitsTheWholeTrackNotItsFirstSection) {
  QInfo info(VT_SOURCE_DIR "/data/tracks/ringwood/spline.ini", QInfo::QUIET);
  VSplineRep road;
  road.Load(info);
  const int n = road.GetLineCount();
  ASSERT_EQ(n, 200);
  ASSERT_EQ(road.GetPaintEnd(), n);
  auto extent = [&](int from, int count, float out[4]) {
    out[0] = out[2] = 1e9f;
    out[1] = out[3] = -1e9f;
    for (int k = 0; k < count; k++) {
      const VSplineLine& l = road.GetLines()[(from + k) % n];
      for (const float* p : {l.left, l.right}) {
        out[0] = std::min(out[0], p[0]);
        out[1] = std::max(out[1], p[0]);
        out[2] = std::min(out[2], p[2]);
        out[3] = std::max(out[3], p[2]);
      }
    }
  };
  struct {
    int start, end;   // the paint range
    int from, count;  // the sections it covers
  } cases[] = {{0, 200, 0, 200},
               {0, 0, 0, 200},
               {150, 250, 150, 101},
               {10, 60, 10, 51},
               // Ends far apart (set by a caller, not read from a file): the
               // span does not overflow, the whole track is taken.
               {-2147483647, 2147483647, 0, 200},
               {2147483646, -3, 0, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end));
    road.SetPaintRange(c.start, c.end);
    VMinimap map(false);
    map.SetRoad(&road);
    ASSERT_TRUE(map.Fit());
    float want[4];
    extent(c.from, c.count, want);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(map.GetBounds()[i], want[i]) << i;
  }
  // The loop is about 400 m across: far more than one section.
  road.SetPaintRange(0, n);
  VMinimap map(false);
  map.SetRoad(&road);
  ASSERT_TRUE(map.Fit());
  EXPECT_GT(map.GetBounds()[1] - map.GetBounds()[0], 100);
  EXPECT_GT(map.GetBounds()[3] - map.GetBounds()[2], 100);
}

TEST(VMinimap, WorldToMapScalesTheTexelIntoTheRectangle) {
  VSplineRep road;
  MinimapRoad(&road, {{0, 0}, {46, 0}, {46, 100}, {0, 100}});
  VMinimap map(false);
  map.SetRoad(&road);
  ASSERT_TRUE(map.Fit());
  struct {
    QRect r;
    float x, z;
  } cases[] = {
      {QRect(0, 0, 512, 512), -2, 0},
      {QRect(0, 0, 512, 512), 48, 100},
      {QRect(30, 40, 256, 128), 10, 50},
  };
  for (const auto& c : cases) {
    float tx, ty, x, y;
    map.WorldToTexel(c.x, c.z, &tx, &ty);
    map.WorldToMap(DVector3(c.x, 7, c.z), c.r, x, y);
    EXPECT_NEAR(x, float(c.r.x) + tx * float(c.r.wid) / 512, 1e-3f);
    EXPECT_NEAR(y, float(c.r.y) + ty * float(c.r.hgt) / 512, 1e-3f);
  }
  float x, y;
  map.WorldToMap(DVector3(-2, 0, 0), QRect(0, 0, 512, 512), x, y);
  EXPECT_NEAR(x, 11 + 244.5f, 1e-2f);
  EXPECT_NEAR(y, 11, 1e-3f);
}
