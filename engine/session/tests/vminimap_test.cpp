// The minimap's road line: the middle of every line of an installed track's
// road spline; names that are not plain track folder names load nothing.
#include <engine/session/vminimap.h>

#include <gtest/gtest.h>
#include <testkit/tempdir.h>

#include <filesystem>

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
