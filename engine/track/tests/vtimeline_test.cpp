// Timelines: the dividing face, the squared length and the crossing rule
// (different sides of the face, and inside the lens around the segment).
#include <engine/track/vtimeline.h>

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(VTimeLine, SetBuildsAnUprightFaceThroughTheSegment) {
  VTimeLine l(DVector3(-5, 2, 0), DVector3(5, 2, 0));
  EXPECT_FLOAT_EQ(l.GetLengthSquared(), 100.0f);
  const DPlane3& p = l.GetPlane();
  EXPECT_FLOAT_EQ(p.normal.Length(), 1.0f);
  EXPECT_FLOAT_EQ(p.normal.y, 0.0f);  // upright
  EXPECT_FLOAT_EQ(p.Distance(l.GetFrom()), 0.0f);
  EXPECT_FLOAT_EQ(p.Distance(l.GetTo()), 0.0f);

  // Set replaces both points and rebuilds both.
  const float a[3] = {0, 0, 0}, b[3] = {0, 0, 3};
  l.Set(a, b);
  EXPECT_FLOAT_EQ(l.GetLengthSquared(), 9.0f);
  EXPECT_FLOAT_EQ(std::fabs(l.GetPlane().normal.x), 1.0f);
  EXPECT_EQ(l.to[2], 3.0f);
}

TEST(VTimeLine, CrossingsTable) {
  // The line runs along x from -5 to 5 at z = 0; its face is z = 0 and
  // the front side (the normal's) is z < 0.
  const VTimeLine line(DVector3(-5, 0, 0), DVector3(5, 0, 0));
  struct Case {
    const char* what;
    DVector3 previous, current;
    bool crossed;
  } cases[] = {
      {"forwards through the middle", {0, 0, -0.1f}, {0, 0, 0.1f}, true},
      {"backwards through the middle", {0, 0, 0.1f}, {0, 0, -0.1f}, true},
      {"along one side", {0, 0, 1}, {0, 0, 2}, false},
      {"above the line, within the lens", {0, 3, -1}, {0, 3, 1}, true},
      {"just inside an end point", {4.9f, 0, -0.1f}, {4.9f, 0, 0.1f}, true},
      {"exactly through an end point", {5, 0, -0.5f}, {5, 0, 0.5f}, false},
      {"just outside an end point", {5.1f, 0, -0.1f}, {5.1f, 0, 0.1f}, false},
      {"one segment length beyond an end", {15, 0, -1}, {15, 0, 1}, false},
      {"just outside the from end", {-5.1f, 0, -0.1f}, {-5.1f, 0, 0.1f}, false},
      {"beyond the from end, one step ending inside", {-5.5f, 0, -0.1f}, {-4.5f, 0, 0.1f}, false},
      {"one segment length beyond the from end", {-15, 0, -1}, {-15, 0, 1}, false},
      {"a step longer than the lens", {0, 0, -20}, {0, 0, 20}, false},
      {"from on the face to the front", {0, 0, 0}, {0, 0, -1}, false},
      {"from on the face to the back", {0, 0, 0}, {0, 0, 1}, true},
      {"from the front onto the face", {0, 0, -1}, {0, 0, 0}, false},
      {"standing still", {0, 0, -1}, {0, 0, -1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(line.IsCrossed(c.previous, c.current), c.crossed) << c.what;
}

TEST(VTimeLine, ALineWithoutLengthIsNeverCrossed) {
  const VTimeLine none;
  EXPECT_EQ(none.GetLengthSquared(), 0.0f);
  EXPECT_FALSE(none.IsCrossed(DVector3(0, 0, -1), DVector3(0, 0, 1)));
  EXPECT_FALSE(none.IsCrossed(DVector3(0, -1, 0), DVector3(0, 1, 0)));
  const VTimeLine point(DVector3(3, 0, 3), DVector3(3, 0, 3));
  EXPECT_FALSE(point.IsCrossed(DVector3(3, 0, 2.9f), DVector3(3, 0, 3.1f)));
}

}  // namespace
