// The track overlays on a real window (the test run's Xvfb): each overlay is
// painted once over a black frame, looking down the z axis onto the x-y
// plane (posts point up the screen), and read back.
#include <engine/track/vtrack.h>
#include <engine/track/vtrackoverlay.h>

#include <marl/dgl.h>
#include <testkit/planewindow.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Rgb = testkit::PlaneWindow::Rgb;

class VTrackOverlayDisplay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(plane.Open(true)); }
  void TearDown() override { plane.Close(); }

  void Read() {
    ASSERT_NO_FATAL_FAILURE(plane.Read());
    // The overlays hand the depth test back as they found it.
    EXPECT_TRUE(DGL::Get().IsEnabled(GL_DEPTH_TEST));
  }
  Rgb At(float x, float y) const { return plane.At(x, y); }
  // Whether some pixel within a box of world points has the colour.
  bool Has(float x0, float y0, float x1, float y1, const QColor& c) const {
    return plane.Has(x0, y0, x1, y1, c.GetR(), c.GetG(), c.GetB(), 3);
  }

  testkit::PlaneWindow plane;
};

void Set3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

VTrackPos Pos(float x0, float y, float x1) {
  VTrackPos p;
  Set3(p.from, x0, y, 0);
  Set3(p.to, x1, y, 0);
  return p;
}

// Appends a segment across x at height y to a list of lines.
template <class V>
void AddSegment(V& list, float x0, float y, float x1) {
  float a[3] = {x0, y, 0}, b[3] = {x1, y, 0};
  list.push_back(typename V::value_type(a, b));
}

// Appends a camera to the track's list, whether it holds records or owned
// objects.
template <class V>
auto& AddCam(V& list) {
  if constexpr (requires { list.back().get(); }) {
    using Cam = typename V::value_type::element_type;
    list.push_back(std::make_unique<Cam>());
    return *list.back();
  } else {
    list.emplace_back();
    return list.back();
  }
}

bool Same(const Rgb& a, const QColor& c) {
  return std::abs(a.r - c.GetR()) <= 3 && std::abs(a.g - c.GetG()) <= 3 && std::abs(a.b - c.GetB()) <= 3;
}

}  // namespace

// Rows of the frame, each item on its own height: feet at y, tops at y + 1.
TEST_F(VTrackOverlayDisplay, PositionsPaintEachKindInItsColour) {
  VTrack track;
  AddSegment(track.timelines, -6.875f, -7.375f, -1.875f);
  AddSegment(track.triggerLines, -6.875f, -5.375f, -1.875f);
  track.grid.push_back(Pos(-6.875f, -3.375f, -1.875f));
  track.pit.push_back(Pos(-6.875f, -1.375f, -1.875f));
  const float ys[4] = {0.625f, 2.625f, 4.625f, 6.625f};
  for (int i = 0; i < 4; i++) {
    float a[3] = {1.125f, ys[i], 0}, b[3] = {6.125f, ys[i], 0};
    track.pitLines[i].Set(a, b);
  }
  VTrackOverlay::PaintPositions(track);
  Read();
  EXPECT_TRUE(Same(At(-4, -7.375f), VTrackOverlay::Yellow()));
  EXPECT_TRUE(Same(At(-4, -6.375f), VTrackOverlay::Yellow()));  // the tops
  EXPECT_TRUE(Same(At(-4, -5.375f), VTrackOverlay::Red()));
  EXPECT_TRUE(Same(At(-4, -3.375f), VTrackOverlay::Green()));
  EXPECT_TRUE(Same(At(-4, -1.375f), VTrackOverlay::Magenta()));
  // The posts join feet and tops at both ends.
  EXPECT_TRUE(Same(At(-6.875f, -0.875f), VTrackOverlay::Magenta()));
  EXPECT_TRUE(Same(At(-1.875f, -0.875f), VTrackOverlay::Magenta()));
  EXPECT_TRUE(Same(At(-4, -0.875f), QColor(0, 0, 0)));
  const QColor pit[4] = {VTrackOverlay::Green(), VTrackOverlay::Yellow(), VTrackOverlay::LightBlue(),
                         VTrackOverlay::Red()};
  for (int i = 0; i < 4; i++) EXPECT_TRUE(Same(At(3.5f, ys[i]), pit[i])) << "pit line " << i;
  // Pit in is five pixels wide, pit-out speed limit two.
  EXPECT_TRUE(Has(3.5f, ys[0] + 0.5f, 3.5f, ys[0] + 0.5f, VTrackOverlay::Green()));
  EXPECT_FALSE(Has(3.5f, ys[2] + 0.5f, 3.5f, ys[2] + 0.5f, VTrackOverlay::LightBlue()));
}

TEST_F(VTrackOverlayDisplay, TimelinesAndTriggerLinesEndInAWhitePost) {
  VTrack track;
  AddSegment(track.timelines, -6.875f, -5.375f, -1.875f);
  AddSegment(track.triggerLines, 1.125f, -5.375f, 6.125f);
  VTrackOverlay::PaintTimelines(track);
  VTrackOverlay::PaintTriggerLines(track);
  Read();
  EXPECT_TRUE(Same(At(-4, -5.375f), VTrackOverlay::Yellow()));
  EXPECT_TRUE(Same(At(-6.875f, -4.875f), VTrackOverlay::Yellow()));
  EXPECT_TRUE(Same(At(-1.875f, -4.875f), VTrackOverlay::White()));
  EXPECT_TRUE(Same(At(4, -5.375f), VTrackOverlay::Red()));
  EXPECT_TRUE(Same(At(1.125f, -4.875f), VTrackOverlay::Red()));
  EXPECT_TRUE(Same(At(6.125f, -4.875f), VTrackOverlay::White()));
}

// Looking down the z axis the rings (horizontal, in x-z) show as lines
// across x at the camera's height.
TEST_F(VTrackOverlayDisplay, CamerasShowSelectionAndDollyAndCubes) {
  VTrack track;
  track.trackCams.reserve(2);  // both references stay valid
  auto& a = AddCam(track.trackCams);
  Set3(a.pos, -4.125f, -4.125f, 0);
  Set3(a.pos2, -4.125f, 3.875f, 0);
  a.radius = 3;
  auto& b = AddCam(track.trackCams);
  Set3(b.pos, 4.125f, -4.125f, 0);
  Set3(b.pos2, 4.125f, 3.875f, 0);
  Set3(b.posDolly, 7.125f, -6.125f, 0);
  b.radius = 2;
  b.flags = 4 | 8;
  VTrackOverlay::PaintCameras(track);
  Read();
  EXPECT_TRUE(Same(At(-4.125f, 0), VTrackOverlay::Red()));
  EXPECT_TRUE(Has(-7.5f, -4.5f, -6.5f, -3.75f, VTrackOverlay::Red()));  // ring, 3 to the left
  EXPECT_TRUE(Same(At(4.125f, 0), VTrackOverlay::LightRed()));
  EXPECT_TRUE(Has(5.5f, -5.5f, 6.5f, -4.75f, VTrackOverlay::LightGreen()));  // the dolly line
  EXPECT_FALSE(Has(-8, -8, 8, 8, VTrackOverlay::Green()));

  // The cubes of camera 1 only.
  DGL::Get().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  Set3(a.cube[0], -5, 5, 0);
  Set3(b.cube[0], 5, 5, 0);
  VTrackOverlay::PaintCameraCubes(track, 1);
  Read();
  // Seen face on: the front face's pink; the others are edge-on.
  EXPECT_TRUE(Same(At(5, 5), QColor(255, 128, 255)));
  EXPECT_TRUE(Same(At(6.875f, 6.875f), QColor(255, 128, 255)));
  EXPECT_TRUE(Same(At(7.5f, 5), QColor(0, 0, 0)));  // half size 2
  EXPECT_TRUE(Same(At(-5, 5), QColor(0, 0, 0)));
  // All cameras for -1; an index past the list paints nothing.
  VTrackOverlay::PaintCameraCubes(track, 2);
  Read();
  EXPECT_TRUE(Same(At(-5, 5), QColor(0, 0, 0)));
  VTrackOverlay::PaintCameraCubes(track, -1);
  Read();
  EXPECT_FALSE(Same(At(-5, 5), QColor(0, 0, 0)));
}

TEST_F(VTrackOverlayDisplay, WayPointsAndSplinePoints) {
  VTrack track;
  track.wayPoints.resize(2);
  Set3(track.wayPoints[0].pos, -6.875f, -6.875f, 0);
  Set3(track.wayPoints[0].posDir, -1.875f, -6.875f, 0);
  Set3(track.wayPoints[0].left, -6.875f, -4.875f, 0);
  Set3(track.wayPoints[0].right, -1.875f, -4.875f, 0);
  Set3(track.wayPoints[1].pos, 1.125f, -6.875f, 0);
  Set3(track.wayPoints[1].posDir, 6.125f, -6.875f, 0);
  Set3(track.wayPoints[1].left, 1.125f, -4.875f, 0);
  Set3(track.wayPoints[1].right, 6.125f, -4.875f, 0);
  VTrackOverlay::PaintWayPoints(track, 1);
  Read();
  EXPECT_TRUE(Same(At(-4, -6.875f), VTrackOverlay::Red()));
  EXPECT_TRUE(Same(At(-4, -4.875f), VTrackOverlay::Green()));
  EXPECT_TRUE(Same(At(4, -6.875f), VTrackOverlay::LightRed()));
  EXPECT_TRUE(Same(At(4, -4.875f), VTrackOverlay::LightGreen()));

  // Two road lines make two triangles: the first's corners red, the rest
  // light green.
  VSplineLine l;
  Set3(l.left, 1.125f, 0, 4.125f);
  Set3(l.right, 5.125f, 0, 4.125f);
  track.spline.AddLine(l);
  Set3(l.left, 1.125f, 0, 6.125f);
  Set3(l.right, 5.125f, 0, 6.125f);
  track.spline.AddLine(l);
  track.spline.SetPointToPoint();
  track.spline.BuildTriangles();
  ASSERT_GE(track.spline.GetTriangleCount(), 2);
  // Seen from above: rotate the road from x-z into the x-y plane.
  const DGL& gl = DGL::Get();
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const float toPlane[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  gl.LoadMatrixf(toPlane);
  VTrackOverlay::PaintSplinePoints(track);
  Read();
  const VSplineTriangle& t0 = track.spline.GetTriangles()[0];
  const VSplineTriangle& t1 = track.spline.GetTriangles()[1];
  int red = 0, green = 0;
  for (const auto* t : {&t0, &t1})
    for (int k = 0; k < 3; k++) {
      // (x, y, z) lands on (x, z) of the plane.
      const float x = t->v[k][0], y = t->v[k][2];
      if (Has(x - 0.25f, y - 0.25f, x + 0.25f, y + 0.25f, VTrackOverlay::Red())) red++;
      if (Has(x - 0.25f, y - 0.25f, x + 0.25f, y + 0.25f, VTrackOverlay::LightGreen())) green++;
    }
  EXPECT_GE(red, 1);
  EXPECT_GE(green, 1);
  EXPECT_FALSE(Has(2.5f, 4.875f, 3.5f, 5.375f, VTrackOverlay::LightGreen()));  // points only
}
