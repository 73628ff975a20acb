// The best-line strip without a display: its colours from the racing
// line's speeds, its vertices about the line, and the near-car window.
#include <engine/session/vailines.h>
#include <engine/session/vbestline.h>
#include <engine/track/vsplinerep.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A straight road along +z: n sections 10 m apart, 10 m wide (x -5..5);
// width[i] overrides the width of section i, gap 0 puts sections on one
// another.
void BestLineRoad(VSplineRep* road, int n, float gap = 10, const std::vector<float>& width = {}) {
  for (int i = 0; i < n; i++) {
    VSplineLine l;
    const float w = i < int(width.size()) ? width[size_t(i)] : 10;
    l.left[0] = -w / 2;
    l.right[0] = w / 2;
    l.left[2] = l.right[2] = float(i) * gap;
    road->AddLine(l);
  }
}

void BestLineLines(VAILines* lines, const VSplineRep& road, const std::vector<float>& speeds,
                   float u = 0.5f) {
  lines->FromSpline(road);
  for (int i = 0; i < lines->GetCount(); i++) {
    lines->GetLine(i)->velocity = speeds[size_t(i) % speeds.size()];
    lines->GetLine(i)->uRacing = u;
  }
}

const float* BestLineColour(const VBestLine& b, int section, int vertex = 0) {
  return b.GetColours() + size_t(2 * section + vertex) * 4;
}

}  // namespace

TEST(VBestLine, ColoursFollowTheSpeedChange) {
  VSplineRep road;
  BestLineRoad(&road, 8);
  // Per metre (10 m segments): +1, 0, -0.5, -1 (hardest), -0.25, -0.5, +1.
  VAILines lines;
  BestLineLines(&lines, road, {20, 30, 30, 25, 15, 12.5f, 7.5f, 17.5f});
  VBestLine b(false);
  ASSERT_TRUE(b.Build(road, lines));
  ASSERT_EQ(b.GetLineCount(), 8);
  ASSERT_EQ(b.GetVertexCount(), 16);
  struct {
    int section;
    float red, green;
  } cases[] = {
      {0, 0, 1},  // the first section has no speed change
      {1, 0, 1},  // accelerating: green
      {2, 0, 1},  // constant: green
      {3, 1, 0},  // braking half as hard as the hardest: red
      {4, 1, 0},  // the hardest braking: red
      {5, 1, 1},  // a quarter as hard: yellow
      {6, 1, 0},  // half again
      {7, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    for (int v = 0; v < 2; v++) {
      const float* col = BestLineColour(b, c.section, v);
      EXPECT_NEAR(col[0], c.red, 1e-5f);
      EXPECT_NEAR(col[1], c.green, 1e-5f);
      EXPECT_EQ(col[2], 0);
      EXPECT_EQ(col[3], 0.25f);
    }
  }
  // Constant speed everywhere: all green.
  BestLineLines(&lines, road, {30});
  ASSERT_TRUE(b.Build(road, lines));
  for (int i = 0; i < 8; i++) EXPECT_EQ(BestLineColour(b, i)[0], 0) << i;
}

TEST(VBestLine, VerticesLieOneMetreEitherSideOfTheLine) {
  VSplineRep road;
  BestLineRoad(&road, 4);
  VAILines lines;
  BestLineLines(&lines, road, {20}, 0.25f);  // 2.5 m from the left edge
  VBestLine b(false);
  ASSERT_TRUE(b.Build(road, lines));
  const float* p = b.GetPositions();
  EXPECT_NEAR(p[0], -3.5f, 1e-5f);
  EXPECT_NEAR(p[1], 0.05f, 1e-6f);
  EXPECT_NEAR(p[3], -1.5f, 1e-5f);
  EXPECT_NEAR(p[2 * 3 * 3 + 2], 30, 1e-5f) << "section 3's z";
  const float* t = b.GetTexCoords();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[2], 1);
  EXPECT_NEAR(t[3 * 4 + 1], 2.7f, 1e-5f);
  // A line closer than 1 m to an edge puts a vertex beyond it.
  BestLineLines(&lines, road, {20}, 0.05f);
  ASSERT_TRUE(b.Build(road, lines));
  EXPECT_NEAR(b.GetPositions()[0], -5.5f, 1e-5f);
}

TEST(VBestLine, ZeroLengthSegmentsAndZeroWidthSectionsStayFinite) {
  VSplineRep road;
  BestLineRoad(&road, 6, 0, {10, 0, 10, 0, 10, 10});
  VAILines lines;
  BestLineLines(&lines, road, {30, 10, 20, 5, 40, 0});
  VBestLine b(false);
  ASSERT_TRUE(b.Build(road, lines));
  for (int i = 0; i < b.GetVertexCount() * 3; i++) EXPECT_TRUE(std::isfinite(b.GetPositions()[i])) << i;
  for (int i = 0; i < b.GetVertexCount() * 4; i++) EXPECT_TRUE(std::isfinite(b.GetColours()[i])) << i;
  // A road without sections builds nothing.
  VSplineRep empty;
  EXPECT_FALSE(b.Build(empty, lines));
  EXPECT_FALSE(b.IsBuilt());
}

TEST(VBestLine, NearWindowWrapsAndShortStripsDrawWhole) {
  struct {
    int section, vertices;
    std::vector<int> ranges;  // first, count pairs
  } cases[] = {
      {0, 0, {}},
      {5, 40, {0, 40}},                         // shorter than the window
      {50, 200, {0, 200}},                      // exactly two windows
      {100, 1000, {200, 100, 102, 100}},        // far from the ends
      {0, 1000, {0, 100, 902, 98, 0, 2}},       // behind the car wraps
      {495, 1000, {990, 10, 0, 90, 892, 100}},  // ahead of the car wraps
      {700, 1000, {400, 100, 302, 100}},        // an index past the end wraps
      {-1, 1000, {998, 2, 0, 98, 900, 100}},    // and one below 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.section << "/" << c.vertices);
    int out[4][2];
    const int n = VBestLine::NearRanges(c.section, c.vertices, out);
    ASSERT_EQ(size_t(n) * 2, c.ranges.size());
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(out[i][0], c.ranges[size_t(2 * i)]);
      EXPECT_EQ(out[i][1], c.ranges[size_t(2 * i + 1)]);
      EXPECT_GE(out[i][0], 0);
      EXPECT_LE(out[i][0] + out[i][1], c.vertices);
    }
  }
}
