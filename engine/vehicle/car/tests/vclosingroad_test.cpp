// The closing stretch of a closed road: a square road of four lines whose
// last quad (line 3 back to line 0) has no spline triangles; ground found
// there is road, at its place across and along the stretch.
#include <engine/track/vsurfaceinfo.h>
#include <engine/track/vsurfacetype.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vclosingroad.h>

#include <gtest/gtest.h>

namespace {

// Lines 10 m wide across x, at z = 0, 20, 40, 60: the closing stretch runs
// from z 60 back to z 0 (a straight "loop" folded on itself is enough for
// the quad).
void ClosingRoadTrack(VTrack* t, float rise) {
  t->spline.Reserve(4);
  for (int i = 0; i < 4; i++) {
    VSplineLine l;
    const float z = i == 3 ? -20.0f : 20.0f * float(i);
    l.left[0] = 0;
    l.right[0] = 10;
    l.left[1] = l.right[1] = i == 3 ? rise : 0;
    l.left[2] = l.right[2] = z;
    t->spline.AddLine(l);
  }
  t->spline.BuildAll();
  t->trackLength = t->spline.GetLength();
}

}  // namespace

TEST(VClosingRoadTest, GroundInTheClosingQuadIsRoad) {
  VTrack track;
  ClosingRoadTrack(&track, 0);
  VSurfaceType road;
  const struct {
    float x, y, z;
    bool onSpline, ground, road;
    float u, v;
  } cases[] = {
      {2.5f, 0, -10, false, true, true, 0.25f, 0.5f},  // halfway from line 3 to line 0
      {10, 0, -20, false, true, true, 1, 0},           // the last line's right end
      {5, 0.4f, -5, false, true, true, 0.5f, 0.75f},   // a little above
      {5, 0.6f, -5, false, true, false, 0, 0},         // a bridge over it
      {12, 0, -10, false, true, false, 0, 0},          // beside the road
      {5, 0, 10, false, true, false, 0, 0},            // inside a quad of the spline: not this stretch
      {5, 0, -10, true, true, false, 0, 0},            // on the spline: its own values
      {5, 0, -10, false, false, false, 0, 0},          // no ground found
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    VSurfaceInfo s;
    s.x = c.x;
    s.y = c.y;
    s.z = c.z;
    if (c.onSpline) s.flags |= VSurfaceInfo::ON_SPLINE;
    if (c.ground) s.surface = &road;
    float u = -1, v = -1;
    EXPECT_EQ(VClosingRoadUV(&track, s, &u, &v), c.road);
    if (c.road) {
      EXPECT_NEAR(u, c.u, 1e-4f);
      EXPECT_NEAR(v, c.v, 1e-4f);
    } else {
      EXPECT_EQ(u, -1) << "untouched";
    }
  }
  // An open road has no closing stretch; nor has a road of one line.
  VSurfaceInfo s;
  s.x = 5;
  s.z = -10;
  s.surface = &road;
  float u = 0, v = 0;
  track.flags |= VTrack::POINT_TO_POINT;
  EXPECT_FALSE(VClosingRoadUV(&track, s, &u, &v));
  track.flags &= ~VTrack::POINT_TO_POINT;
  EXPECT_TRUE(VClosingRoadUV(&track, s, &u, &v));
  VTrack single;
  VSplineLine l;
  l.right[0] = 10;
  single.spline.Reserve(1);
  single.spline.AddLine(l);
  single.spline.BuildAll();
  EXPECT_FALSE(VClosingRoadUV(&single, s, &u, &v));
  EXPECT_FALSE(VClosingRoadUV(nullptr, s, &u, &v));
}
