// The road spline: loading spline.ini into lines, triangles and edge splines,
// queries along the road, rotation, smoothing, resampling and saving.
#include <engine/track/vsplinerep.h>

#include <marl/dgl.h>
#include <marl/dglrecorder.h>
#include <marl/dnonuniformhermitespline.h>
#include <tessel/qcolor.h>
#include <tessel/qinfo.h>
#include <tessel/qrect.h>

#include <GL/gl.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

namespace {

// A square loop of n lines per side... kept simple: lines along +z, 10 m
// apart, road 8 m wide from x = 0 (left) to x = 8 (right).
std::string StraightIni(int n, const char* extra = "") {
  std::string s = "lines\n{\n  count=" + std::to_string(n) + "\n" + extra + "}\n";
  for (int i = 0; i < n; i++) {
    s += "line" + std::to_string(i) + "\n{\n";
    s += "  cp0=0 0 " + std::to_string(i * 10) + "\n";
    s += "  cp1=8 0 " + std::to_string(i * 10) + "\n";
    s += "  flags=" + std::to_string(i == 2 ? 1 : 0) + "\n";
    s += "}\n";
  }
  return s;
}

void LoadText(VSplineRep& s, const std::string& text) {
  QInfo info("", QInfo::QUIET);
  info.ReadText(text.data(), text.size());
  s.Load(info);
}

TEST(VSplineRep, EmptySplineAnswersNothing) {
  VSplineRep s;
  LoadText(s, "lines\n{\n  count=0\n}\n");
  EXPECT_EQ(s.GetLineCount(), 0);
  EXPECT_EQ(s.GetTriangleCount(), 0);
  EXPECT_EQ(s.GetLength(), 0.0f);
  float p[3] = {9, 9, 9}, b[3] = {9, 9, 9};
  EXPECT_FALSE(s.GetPosAtDistance(5, 0.5f, p, b));
  for (int c = 0; c < 3; c++) EXPECT_EQ(p[c] + b[c], 0.0f);
}

TEST(VSplineRep, LoadBuildsLinesTrianglesDistancesAndEdges) {
  VSplineRep s;
  LoadText(s, StraightIni(4));
  ASSERT_EQ(s.GetLineCount(), 4);
  EXPECT_EQ(s.GetTriangleCount(), 6);
  EXPECT_EQ(s.GetLines()[2].flags, 1);
  EXPECT_EQ(s.GetLines()[1].longGrip, 1.0f);
  // Distances: 10 m per segment, the last one closes the loop over 30 m.
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(s.GetLines()[i].distance, 10.0f * i);
    EXPECT_FLOAT_EQ(s.GetLines()[i].length, 10.0f);
  }
  EXPECT_FLOAT_EQ(s.GetLines()[3].length, 30.0f);
  EXPECT_FLOAT_EQ(s.GetLength(), 60.0f);
  // Triangles 2i and 2i+1 belong to line i.
  const VSplineTriangle& t = s.GetTriangles()[2];
  EXPECT_EQ(t.v[0][2], 10.0f);
  EXPECT_EQ(t.v[1][0], 8.0f);
  EXPECT_EQ(t.v[2][2], 20.0f);
  for (int e = 0; e < VSplineRep::EDGE_COUNT; e++) {
    ASSERT_NE(s.GetEdge(e), nullptr);
    EXPECT_EQ(s.GetEdge(e)->GetPointCount(), 4);
    EXPECT_TRUE(s.GetEdge(e)->IsClosed());
  }
  EXPECT_EQ(s.GetEdge(VSplineRep::RIGHT_X)->GetValue(1), 8.0f);
  EXPECT_EQ(s.GetEdge(VSplineRep::LEFT_Z)->GetTime(3), 30.0f);
}

TEST(VSplineRep, PointToPointLengthLeavesOutTheWayBack) {
  VSplineRep s;
  s.SetPointToPoint();
  LoadText(s, StraightIni(4));
  EXPECT_FLOAT_EQ(s.GetLength(), 30.0f);
  EXPECT_FALSE(s.GetEdge(0)->IsClosed());
}

TEST(VSplineRep, PositionsAlongTheRoad) {
  VSplineRep s;
  LoadText(s, StraightIni(4));
  float p[3], b[3];
  struct Case {
    float d, lateral, x, z;
  } cases[] = {
      {15, 0.5f, 4, 15},  // halfway along segment 1, road centre
      {0, 0, 0, 0},       // line 0 left edge
      {25, 1, 8, 25},     // right edge
      {60, 0.25f, 2, 0},  // the loop length: line 0
      {1000, 0, 0, 0},    // beyond the loop: line 0
      {-5, 0, 0, -5},     // negative: extrapolates back along segment 0
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(s.GetPosAtDistance(c.d, c.lateral, p, b)) << c.d;
    EXPECT_NEAR(p[0], c.x, 1e-4) << c.d;
    EXPECT_NEAR(p[2], c.z, 1e-4) << c.d;
  }
  // The second point lies one metre behind, against the driving direction.
  s.GetPosAtDistance(15, 0.5f, p, b);
  EXPECT_NEAR(b[2], 14.0f, 1e-4);
  EXPECT_NEAR(b[0], 4.0f, 1e-4);
}

TEST(VSplineRep, OneLineHasNoTrianglesAndAnswersItsOwnPoint) {
  VSplineRep s;
  LoadText(s, StraightIni(1));
  EXPECT_EQ(s.GetTriangleCount(), 0);
  EXPECT_EQ(s.GetLength(), 0.0f);
  float p[3], b[3];
  for (float d : {0.0f, 3.0f, 500.0f}) {
    ASSERT_TRUE(s.GetPosAtDistance(d, 0.25f, p, b));
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[2], 0.0f);
  }
}

TEST(VSplineRep, RepeatedPointsAreSkipped) {
  // Line 1 repeats line 0's left point, line 3 repeats line 2's right point.
  const char* text =
      "lines\n{\n count=5\n}\n"
      "line0\n{\n cp0=0 0 0\n cp1=8 0 0\n}\n"
      "line1\n{\n cp0=0 0 0\n cp1=8 0 5\n}\n"
      "line2\n{\n cp0=0 0 10\n cp1=8 0 10\n elevation=2.5\n}\n"
      "line3\n{\n cp0=0 0 15\n cp1=8 0 10\n}\n"
      "line4\n{\n cp0=0 0 20\n cp1=8 0 20\n long_grip=0.8\n}\n";
  VSplineRep s;
  LoadText(s, text);
  ASSERT_EQ(s.GetLineCount(), 3);
  EXPECT_EQ(s.GetLines()[1].left[2], 10.0f);
  EXPECT_EQ(s.GetLines()[1].elevation, 2.5f);
  EXPECT_EQ(s.GetLines()[2].left[2], 20.0f);
  EXPECT_FLOAT_EQ(s.GetLines()[2].longGrip, 0.8f);
  EXPECT_EQ(s.GetTriangleCount(), 4);
}

TEST(VSplineRep, PaintRangeWrapsAndSurvivesSave) {
  struct Case {
    int start, end;  // as written in the file (end < 0: absent)
    int loadedEnd;
  } cases[] = {{5, 2, 12}, {0, -1, 10}, {3, 7, 7}, {5, 15, 15}};
  for (const Case& c : cases) {
    std::string extra = "  paint_start=" + std::to_string(c.start) + "\n";
    if (c.end >= 0) extra += "  paint_end=" + std::to_string(c.end) + "\n";
    VSplineRep s;
    LoadText(s, StraightIni(10, extra.c_str()));
    EXPECT_EQ(s.GetPaintStart(), c.start);
    EXPECT_EQ(s.GetPaintEnd(), c.loadedEnd);
    QInfo out("", QInfo::QUIET);
    s.Save(out);
    VSplineRep again;
    again.Load(out);
    EXPECT_EQ(again.GetPaintStart(), c.start);
    EXPECT_EQ(again.GetPaintEnd(), c.loadedEnd) << c.start << " " << c.end;
  }
}

TEST(VSplineRep, PaintRangeOutsideTheLinesIsRefusedWithItsKey) {
  struct Case {
    const char* extra;
    int start, end;
    const char* key;  // the key a warning names; null: none
  } cases[] = {
      {"  paint_start=2147483646\n  paint_end=1\n", 0, 1, "lines.paint_start"},
      {"  paint_start=-5\n", 0, 10, "lines.paint_start"},
      {"  paint_start=3\n  paint_end=2147483647\n", 3, 10, "lines.paint_end"},
      {"  paint_start=3\n  paint_end=-2147483648\n", 3, 10, "lines.paint_end"},
      {"  paint_start=4294967296\n", 0, 10, "lines.paint_start"},
      {"  paint_start=10\n  paint_end=20\n", 10, 20, nullptr},
  };
  for (const Case& c : cases) {
    VSplineRep s;
    ReportCapture capture;
    LoadText(s, StraightIni(10, c.extra));
    EXPECT_EQ(s.GetPaintStart(), c.start) << c.extra;
    EXPECT_EQ(s.GetPaintEnd(), c.end) << c.extra;
    if (c.key)
      EXPECT_TRUE(capture.Warned(c.key)) << c.extra << capture.All();
    else
      EXPECT_EQ(capture.Total(), 0) << capture.All();
  }
}

TEST(VSplineRep, PaintRangePastTheLinesKeptIsRefusedAndSurvivesSave) {
  // Three lines in the file, the last two repeating the first: one is kept,
  // so a range within the file's count may still lie past the lines kept.
  struct Case {
    const char* extra;
    int start, end;
    const char* key;
  } cases[] = {
      {"  paint_start=2\n", 0, 1, "lines.paint_start"},
      {"  paint_start=1\n  paint_end=5\n", 1, 1, "lines.paint_end"},
      {"  paint_start=1\n  paint_end=2\n", 1, 2, nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("lines\n{\n  count=3\n") + c.extra +
                             "}\n"
                             "line0\n{\n  cp0=0 0 0\n  cp1=8 0 0\n}\n"
                             "line1\n{\n  cp0=0 0 0\n  cp1=8 0 0\n}\n"
                             "line2\n{\n  cp0=0 0 0\n  cp1=8 0 0\n}\n";
    VSplineRep s;
    ReportCapture capture;
    LoadText(s, text);
    ASSERT_EQ(s.GetLineCount(), 1);
    EXPECT_EQ(s.GetPaintStart(), c.start) << c.extra;
    EXPECT_EQ(s.GetPaintEnd(), c.end) << c.extra;
    if (c.key) {
      EXPECT_TRUE(capture.Warned(c.key)) << c.extra << capture.All();
    }
    QInfo out("", QInfo::QUIET);
    s.Save(out);
    VSplineRep again;
    again.Load(out);
    EXPECT_EQ(again.GetPaintStart(), c.start) << c.extra;
    EXPECT_EQ(again.GetPaintEnd(), c.end) << c.extra;
  }
}

TEST(VSplineRep, SaveThenLoadKeepsLinesAndLeavesMeshHitsAlone) {
  VSplineRep s;
  LoadText(s, StraightIni(6, "  use_mesh_hits=1\n"));
  EXPECT_TRUE(s.GetFlags() & VSplineRep::USE_MESH_HITS);
  s.GetLines()[4].elevation = 1.5f;
  s.GetLines()[4].longGrip = 0.75f;
  QInfo out("", QInfo::QUIET);
  const char* keep = "lines\n{\n  use_mesh_hits=1\n}\nextra\n{\n  kept=yes\n}\n";
  out.ReadText(keep, std::strlen(keep));
  s.Save(out);
  EXPECT_STREQ(out.GetStringDirect("line3.cp1", ""), "8.000000 0.000000 30.000000");
  EXPECT_STREQ(out.GetStringDirect("extra.kept", ""), "yes");
  EXPECT_TRUE(out.GetBool("lines.use_mesh_hits"));
  VSplineRep again;
  again.Load(out);
  ASSERT_EQ(again.GetLineCount(), 6);
  EXPECT_EQ(std::memcmp(again.GetLines(), s.GetLines(), 6 * sizeof(VSplineLine)), 0);
}

TEST(VSplineRep, RotateThereAndBackRestoresOrderAndDistances) {
  VSplineRep s;
  LoadText(s, StraightIni(5));
  VSplineLine before[5];
  std::memcpy(before, s.GetLines(), sizeof(before));
  s.RotateLines(1);
  EXPECT_EQ(s.GetLines()[0].left[2], 10.0f);
  EXPECT_EQ(s.GetLines()[4].left[2], 0.0f);
  EXPECT_FLOAT_EQ(s.GetLines()[0].distance, 0.0f);
  s.RotateLines(-1);
  EXPECT_EQ(std::memcmp(before, s.GetLines(), sizeof(before)), 0);
  s.RotateLines(-7);  // as -2
  EXPECT_EQ(s.GetLines()[0].left[2], 30.0f);
}

TEST(VSplineRep, ReserveKeepsLinesAndAddLineGrows) {
  VSplineRep s;
  VSplineLine l;
  for (int i = 0; i < 60; i++) {
    l.left[2] = l.right[2] = static_cast<float>(i);
    s.AddLine(l);
  }
  EXPECT_EQ(s.GetLineCount(), 60);
  EXPECT_GE(s.GetLineCapacity(), 60);
  EXPECT_TRUE(s.Reserve(10));  // shrinks with a warning
  EXPECT_EQ(s.GetLineCount(), 10);
  EXPECT_EQ(s.GetLines()[9].left[2], 9.0f);
  s.RemoveLastLine();
  EXPECT_EQ(s.GetLineCount(), 9);
  s.BuildAll();
  EXPECT_EQ(s.GetTriangleCount(), 16);
}

TEST(VSplineRep, SqueezeAveragesHeights) {
  VSplineRep s;
  VSplineLine l;
  float heights[] = {0, 5, 0, 5, 0, 5};
  for (int i = 0; i < 6; i++) {
    l.left[1] = l.right[1] = heights[i];
    l.left[2] = l.right[2] = static_cast<float>(i * 10);
    l.right[0] = 8;
    s.AddLine(l);
  }
  s.Squeeze();
  // Line 0 takes line 1's height alone, line 1 the mean of lines 1 and 2.
  EXPECT_FLOAT_EQ(s.GetLines()[0].left[1], 5.0f);
  EXPECT_FLOAT_EQ(s.GetLines()[1].right[1], 2.5f);
  // The last line takes lines 2..5 and line 0, already smoothed to 5.
  EXPECT_FLOAT_EQ(s.GetLines()[5].left[1], 3.0f);
  EXPECT_EQ(s.GetTriangleCount(), 10);
}

TEST(VSplineRep, SpaceAddsMidLinesOverWideGaps) {
  testkit::TempDir dir;
  VSplineRep s;
  LoadText(s, StraightIni(3));
  std::string file = (dir.path() / "spaced.ini").string();
  ASSERT_TRUE(s.Space(15.0f, file.c_str()));
  VSplineRep spaced;
  QInfo in(file.c_str(), QInfo::QUIET);
  spaced.Load(in);
  // Segments of 10, 10 and the 20 m way back: one extra line at the end.
  ASSERT_EQ(spaced.GetLineCount(), 4);
  EXPECT_EQ(spaced.GetLines()[3].left[2], 10.0f);
  EXPECT_FALSE(s.Space(1, (dir.path() / "no" / "such" / "x.ini").string().c_str()));
}

}  // namespace

TEST(VSplineRep, Paint2DDrawsOneQuadPerLinePairStretchedOntoTheRectangle) {
  VSplineRep s;
  // Three lines along z, 10 m wide in x.
  for (int i = 0; i < 3; i++) {
    VSplineLine l;
    l.left[0] = 0;
    l.right[0] = 10;
    l.left[2] = l.right[2] = float(i) * 20;
    s.AddLine(l);
  }
  s.BuildAll();
  DGLRecorder rec(&DGL::Stubs());
  QRect r(100, 50, 200, 400);
  QColor red(255, 0, 0);
  s.Paint2D(&r, &red);
  EXPECT_EQ(rec.Count("glBegin", GL_QUADS), 1);
  EXPECT_EQ(rec.Count("glVertex2f"), 8);  // no closing quad
  EXPECT_EQ(rec.Count("glColor4f", 1.0), 1);
  EXPECT_EQ(rec.Count("glPointSize", 5.0), 1);
  EXPECT_EQ(rec.Count("glPointSize", 1.0), 1);
  // The corners of the box land on the rectangle's corners.
  EXPECT_EQ(rec.Count("glVertex2f", 100.0), 4);
  EXPECT_EQ(rec.Count("glVertex2f", 300.0), 4);
  // Without a rectangle and colour: 512 x 512 in white.
  rec.Clear();
  s.Paint2D();
  EXPECT_EQ(rec.Count("glVertex2f", 512.0), 4);
  EXPECT_EQ(rec.Count("glColor4f", 1.0), 1);
}
