// Road splines mode: lines from the pick line, the next cross-section found
// over a model, the semi- and full-automatic searches (a synthetic road and
// the sample track), the free spline, grip levels, the line selection and
// the keys, with spline.ini saved and read back.
#include <kerbwright_modes/roadsplinesmode.h>

#include "support/fakeeditor.h"

#include <engine/track/vtrackvrml.h>
#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program's side of the mode: pick line, snap switch, progress and
// movables recorded; Cancel pressed at a chosen progress call.
class SplineFakeHost : public SplineModeHost {
 public:
  explicit SplineFakeHost(FakeEditor& e) : ed(e) {}
  void SetSnapToVertex(bool on) override { snap = on ? 1 : 0; }
  void SetPickLine(const float* a, const float* b) override {
    ed.SetPick(a[0], a[1], a[2], b[0], b[1], b[2]);
  }
  int GetModifiers() override { return modifiers; }
  void BeginProgress(const char* title, const char* text) override {
    progressTitle = std::string(title) + "/" + text;
    open = true;
  }
  bool Progress(int done, int total, const char* text) override {
    progress.push_back(text);
    (void)done;
    (void)total;
    return int(progress.size()) != cancelAt;
  }
  void EndProgress() override { open = false; }
  bool AddMovableToTrack(QInfo& tree, const char* key) override {
    std::string k = key;
    movables.push_back(
        {tree.GetStringDirect((k + ".file").c_str(), ""), tree.GetFloat((k + ".offset_dyn.x").c_str()),
         tree.GetFloat((k + ".offset_dyn.z").c_str()), tree.GetFloat((k + ".rot_dyn.w").c_str())});
    keys.push_back(k);
    return true;
  }

  struct Movable {
    std::string file;
    float x, z, w;
  };
  FakeEditor& ed;
  int snap = -1;
  int modifiers = 0;
  std::string progressTitle;
  bool open = false;
  std::vector<std::string> progress;
  int cancelAt = -1;
  std::vector<Movable> movables;
  std::vector<std::string> keys;
};

// A straight road model along +x: n sections `spacing` apart, 8 wide (z
// from -4 to 4), two triangles per quad.
std::unique_ptr<DGeode> SplineLadder(int n, float spacing) {
  auto g = std::make_unique<DGeode>("ladder");
  DGeob* geob = g->AddGeob();
  geob->vertices = 2 * n;
  geob->vertex = static_cast<float*>(qcalloc(sizeof(float) * 3 * size_t(2 * n)));
  for (int i = 0; i < n; i++) {
    float* l = geob->vertex + 6 * i;
    l[0] = l[3] = float(i) * spacing;
    l[2] = -4;
    l[5] = 4;
  }
  geob->indices = 6 * (n - 1);
  geob->index = static_cast<uint16_t*>(qcalloc(sizeof(uint16_t) * size_t(geob->indices)));
  for (int i = 0; i + 1 < n; i++) {
    const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * i + 1), c = uint16_t(2 * i + 2),
                   d = uint16_t(2 * i + 3);
    const uint16_t q[6] = {a, b, c, d, c, b};
    std::memcpy(geob->index + 6 * i, q, sizeof(q));
  }
  return g;
}

class RoadSplinesModeTest : public ::testing::Test {
 protected:
  RoadSplinesModeTest() : host(ed), mode(ed, host) {}
  // The ladder as the track's only model; the pick line on its first
  // section.
  void UseLadder(int n, float spacing) {
    ladder = SplineLadder(n, spacing);
    FakeModel m;
    m.model = ladder.get();
    m.file = "ladder.dof";
    ed.models.push_back(m);
    ed.SetPick(0, 0, -4, 0, 0, 4);
  }
  VSplineRep& Spline() { return ed.track->spline; }
  const VSplineLine& Line(int i) { return Spline().GetLines()[i]; }
  void Lines(int n) {
    for (int i = 0; i < n; i++) {
      ed.SetPick(float(i), 0, -4, float(i), 0, 4);
      mode.AddCrossSection();
    }
  }

  FakeEditor ed;
  SplineFakeHost host;
  RoadSplinesMode mode;
  std::unique_ptr<DGeode> ladder;
};

}  // namespace

TEST_F(RoadSplinesModeTest, EnterLabelsResetsViewValuesAndSetsSnap) {
  mode.KeyPress('X');
  mode.KeyPress(RoadSplinesMode::KEY_MINUS);
  mode.GetPanel().snapToVertex = false;
  mode.Enter();
  ASSERT_EQ(ed.labels.size(), 6u);
  EXPECT_EQ(ed.labels[0], "(G)oto line start");
  EXPECT_EQ(ed.labels[3], "Find (N)ext cross-section");
  EXPECT_EQ(ed.labels[5], "Roll splines backward");
  EXPECT_EQ(mode.GetShownAxis(), RoadSplinesMode::AXIS_NONE);
  EXPECT_FLOAT_EQ(mode.GetShownZoom(), 5);
  EXPECT_EQ(host.snap, 0);
  mode.GetPanel().snapToVertex = true;
  mode.SnapClicked();
  EXPECT_EQ(host.snap, 1);
}

TEST_F(RoadSplinesModeTest, AddedLineTakesPickLineAndNewLineValues) {
  ed.SetPick(1, 2, 3, 4, 5, 6);
  mode.OperationClick(RoadSplinesMode::OP_ADD);
  ASSERT_EQ(Spline().GetLineCount(), 1);
  EXPECT_GE(Spline().GetLineCapacity(), RoadSplinesMode::RESERVE_LINES);
  const VSplineLine& l = Line(0);
  EXPECT_EQ(l.flags, 0);
  EXPECT_FLOAT_EQ(l.left[0], 1);
  EXPECT_FLOAT_EQ(l.left[2], 3);
  EXPECT_FLOAT_EQ(l.right[1], 5);
  EXPECT_FLOAT_EQ(l.distance, 0);
  EXPECT_FLOAT_EQ(l.length, 0);
  EXPECT_FLOAT_EQ(l.longGrip, 1);
  EXPECT_TRUE(ed.modified);
  ed.SetPick(11, 2, 3, 14, 5, 6);
  mode.AddCrossSection();
  EXPECT_EQ(Spline().GetTriangleCount(), 2);
  mode.OperationClick(RoadSplinesMode::OP_REMOVE_LAST);
  EXPECT_EQ(Spline().GetLineCount(), 1);
  EXPECT_EQ(Spline().GetTriangleCount(), 0);
  mode.KeyPress('R');
  mode.KeyPress('R');  // nothing left to remove
  EXPECT_EQ(Spline().GetLineCount(), 0);
}

TEST_F(RoadSplinesModeTest, FindNextMovesPickLineOnEmptySplineAndKeepsItWithoutCandidate) {
  UseLadder(3, 10);
  mode.OperationClick(RoadSplinesMode::OP_FIND_NEXT);
  EXPECT_EQ(Spline().GetLineCount(), 0);
  EXPECT_FLOAT_EQ(ed.pickStart[0], 10);
  EXPECT_FLOAT_EQ(ed.pickStart[2], -4);
  EXPECT_FLOAT_EQ(ed.pickEnd[0], 10);
  EXPECT_FLOAT_EQ(ed.pickEnd[2], 4);
  mode.KeyPress('N');
  EXPECT_FLOAT_EQ(ed.pickStart[0], 20);
  // Nothing ahead of the last section: the pick line stays.
  mode.KeyPress('N');
  EXPECT_FLOAT_EQ(ed.pickStart[0], 20);
  EXPECT_FLOAT_EQ(ed.pickEnd[0], 20);
  // A adds the line and steps on.
  ed.SetPick(0, 0, -4, 0, 0, 4);
  mode.KeyPress('A');
  EXPECT_EQ(Spline().GetLineCount(), 1);
  EXPECT_FLOAT_EQ(ed.pickStart[0], 10);
}

TEST_F(RoadSplinesModeTest, NearestVertexAheadSkipsBehindSidewaysAndCoincidentVertices) {
  auto g = std::make_unique<DGeode>("points");
  DGeob* geob = g->AddGeob();
  // From (0,0,0) to (0,0,8) the road ahead is +x.
  const float pts[] = {
      0,  0, 0,   // the point itself
      -1, 0, 0,   // behind
      0,  0, 3,   // along the line (cosine -1... beside it, not ahead)
      5,  0, 9,   // ahead but too far to the side (cosine below -0.5)
      6,  0, 1,   // ahead, square enough
      4,  0, -1,  // ahead, square enough, nearer: wins
  };
  geob->vertices = 6;
  geob->vertex = static_cast<float*>(qcalloc(sizeof(pts)));
  std::memcpy(geob->vertex, pts, sizeof(pts));
  FakeModel m;
  m.model = g.get();
  ed.models.push_back(m);
  DVector3 r(7, 7, 7);
  mode.NearestVertexAhead(DVector3(0, 0, 0), DVector3(0, 0, 8), &r);
  EXPECT_FLOAT_EQ(r.x, 4);
  EXPECT_FLOAT_EQ(r.z, -1);
  // Beyond every vertex nothing is ahead: the result stays.
  DVector3 s(7, 7, 7);
  mode.NearestVertexAhead(DVector3(10, 0, 0), DVector3(10, 0, 8), &s);
  EXPECT_FLOAT_EQ(s.x, 7);
}

// Shift-A adds the pick line and starts; each frame adds one line until no
// vertex lies ahead, without adding the last line twice.
TEST_F(RoadSplinesModeTest, SemiAutoRunsOneLinePerFrameToTheRoadsEnd) {
  UseLadder(5, 10);
  mode.KeyPress(EditingMode::MOD_SHIFT | 'A');
  EXPECT_TRUE(mode.IsSemiAuto());
  EXPECT_EQ(Spline().GetLineCount(), 1);
  mode.SearchStep();
  EXPECT_EQ(Spline().GetLineCount(), 2);
  // A and Shift alone do not stop it.
  mode.KeyPress(EditingMode::MOD_SHIFT | RoadSplinesMode::KEY_SHIFT);
  EXPECT_TRUE(mode.IsSemiAuto());
  for (int i = 0; i < 10 && mode.IsSemiAuto(); i++) mode.SearchStep();
  EXPECT_FALSE(mode.IsSemiAuto());
  ASSERT_EQ(Spline().GetLineCount(), 5);
  for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(Line(i).left[0], float(10 * i)) << i;
  EXPECT_EQ(ed.messages.back().first, "Semi-Auto - Spline");
  EXPECT_EQ(ed.messages.back().second, "Semi-Auto splinesearch ended");
}

TEST_F(RoadSplinesModeTest, SemiAutoStopsAtALongJumpAndOnAnyOtherKey) {
  UseLadder(4, 25);
  mode.KeyPress(EditingMode::MOD_SHIFT | 'A');
  for (int i = 0; i < 10 && mode.IsSemiAuto(); i++) mode.SearchStep();
  EXPECT_FALSE(mode.IsSemiAuto());
  // Line 0, line 1 and the far line that ended the run.
  EXPECT_EQ(Spline().GetLineCount(), 3);
  EXPECT_EQ(ed.LastMessage(), "Semi-Auto splinesearch ended");

  while (Spline().GetLineCount() > 0) mode.RemoveLastCrossSection();
  ed.models.clear();
  UseLadder(5, 10);
  mode.KeyPress(EditingMode::MOD_SHIFT | 'A');
  mode.KeyPress('Y');
  EXPECT_FALSE(mode.IsSemiAuto());
  EXPECT_EQ(mode.GetShownAxis(), RoadSplinesMode::AXIS_Y);
}

// A small road model (fewer than 300 indices) reports progress every
// triangle; Cancel ends the search with its message.
TEST_F(RoadSplinesModeTest, FullAutoOnSmallModelAndCancel) {
  UseLadder(8, 10);
  mode.KeyPress('A');
  mode.KeyPress(EditingMode::MOD_ALT | 'A');
  EXPECT_EQ(host.progressTitle, "Splines/Calculating Splines");
  EXPECT_FALSE(host.open);
  EXPECT_EQ(Spline().GetLineCount(), 8);
  ASSERT_FALSE(host.progress.empty());
  EXPECT_EQ(host.progress[0], "2 / 7");
  EXPECT_EQ(host.progress.size(), 6u);

  while (Spline().GetLineCount() > 0) mode.RemoveLastCrossSection();
  host.progress.clear();
  host.cancelAt = 2;
  ed.messages.clear();
  ed.SetPick(0, 0, -4, 0, 0, 4);
  mode.KeyPress('A');
  mode.KeyPress(EditingMode::MOD_ALT | 'A');
  EXPECT_EQ(host.progress.size(), 2u);
  EXPECT_EQ(ed.LastMessage(), "Full-Auto splinesearch ended");
  EXPECT_LT(Spline().GetLineCount(), 8);
  EXPECT_FALSE(host.open);
}

TEST_F(RoadSplinesModeTest, FullAutoOffTheModelSaysSoAndStops) {
  UseLadder(4, 10);
  ed.SetPick(3, 0, -4, 3, 0, 4);
  mode.KeyPress(EditingMode::MOD_ALT | 'A');
  EXPECT_EQ(Spline().GetLineCount(), 1);
  EXPECT_TRUE(host.progressTitle.empty());
  EXPECT_EQ(ed.messages.back().first, "Full-Auto - Spline");
}

TEST_F(RoadSplinesModeTest, CloseLoopNeedsMoreThanFiveLines) {
  Lines(5);
  EXPECT_FALSE(mode.CloseLoop());
  EXPECT_EQ(Spline().GetLineCount(), 5);
  ed.SetPick(5, 0, -4, 5, 0, 4);
  mode.AddCrossSection();
  EXPECT_TRUE(mode.CloseLoop());
  ASSERT_EQ(Spline().GetLineCount(), 7);
  EXPECT_EQ(std::memcmp(&Line(6), &Line(0), sizeof(VSplineLine)), 0);
  EXPECT_EQ(Spline().GetTriangleCount(), 12);
}

TEST_F(RoadSplinesModeTest, RollingByKeysAndButtonsWithModifiers) {
  Lines(60);
  mode.KeyPress(EditingMode::MOD_SHIFT | RoadSplinesMode::KEY_PERIOD);
  EXPECT_FLOAT_EQ(Line(0).left[0], 1);
  mode.KeyPress(EditingMode::MOD_SHIFT | RoadSplinesMode::KEY_COMMA);
  EXPECT_FLOAT_EQ(Line(0).left[0], 0);
  mode.KeyPress(EditingMode::MOD_CTRL | RoadSplinesMode::KEY_PERIOD);
  EXPECT_FLOAT_EQ(Line(0).left[0], 10);
  mode.KeyPress(EditingMode::MOD_CTRL | RoadSplinesMode::KEY_COMMA);
  EXPECT_FLOAT_EQ(Line(0).left[0], 0);
  const struct {
    int modifiers, op;
    float first;
  } cases[] = {{0, RoadSplinesMode::OP_ROLL_FORWARD, 1},
               {EditingMode::MOD_SHIFT, RoadSplinesMode::OP_ROLL_FORWARD, 11},
               {EditingMode::MOD_CTRL, RoadSplinesMode::OP_ROLL_FORWARD, 1},
               {EditingMode::MOD_CTRL, RoadSplinesMode::OP_ROLL_BACKWARD, 11},
               {0, RoadSplinesMode::OP_ROLL_BACKWARD, 10}};
  for (const auto& c : cases) {
    host.modifiers = c.modifiers;
    mode.OperationClick(c.op);
    EXPECT_FLOAT_EQ(Line(0).left[0], c.first) << c.modifiers << " " << c.op;
  }
}

TEST_F(RoadSplinesModeTest, BracketKeysWalkTheSelectionAndStayOnExistingLines) {
  Lines(3);
  const int open = RoadSplinesMode::KEY_OPEN_BRACKET, close = RoadSplinesMode::KEY_CLOSE_BRACKET;
  const int shift = EditingMode::MOD_SHIFT;
  const struct {
    int key;
    std::vector<int> selection;
  } steps[] = {
      {close, {0}},
      {shift | close, {0, 1}},
      {shift | close, {0, 1, 2}},
      // Past the last line: refused.
      {shift | close, {0, 1, 2}},
      {close, {1, 2, 0}},
      {open, {0, 1, 2}},
      {open, {2, 0, 1}},
      {shift | open, {2, 0}},
      {shift | open, {2}},
      {shift | open, {2}},
  };
  for (const auto& s : steps) {
    mode.KeyPress(s.key);
    EXPECT_EQ(mode.GetSelection(), s.selection) << std::hex << s.key;
  }
  mode.ClearSelection();
  mode.KeyPress(open);
  EXPECT_EQ(mode.GetSelection(), std::vector<int>{0});
}

TEST_F(RoadSplinesModeTest, AxisAndZoomKeys) {
  const struct {
    int key;
    int axis;
    float zoom;
  } cases[] = {{'X', 0, 5},
               {'Z', 2, 5},
               {'C', 3, 5},
               {RoadSplinesMode::KEY_MINUS, 3, 2.5f},
               {EditingMode::MOD_SHIFT | RoadSplinesMode::KEY_EQUALS, 3, 5},
               {EditingMode::MOD_SHIFT | RoadSplinesMode::KEY_EQUALS, 3, 10}};
  for (const auto& c : cases) {
    EXPECT_FALSE(mode.KeyPress(c.key));
    EXPECT_EQ(mode.GetShownAxis(), c.axis);
    EXPECT_FLOAT_EQ(mode.GetShownZoom(), c.zoom);
  }
}

TEST_F(RoadSplinesModeTest, ApplyGripBlendsOverTheSelectionWithoutNaN) {
  Lines(5);
  auto& p = mode.GetPanel();
  p.gripFrom = 0.5f;
  p.gripTo = 1.5f;
  mode.Selection() = {3, 1, 2};
  mode.ApplyGrip();
  EXPECT_FLOAT_EQ(Line(3).longGrip, 0.5f);
  EXPECT_FLOAT_EQ(Line(1).longGrip, 1.0f);
  EXPECT_FLOAT_EQ(Line(2).longGrip, 1.5f);
  // One line takes "Grip from".
  mode.Selection() = {4};
  mode.ApplyGrip();
  EXPECT_FLOAT_EQ(Line(4).longGrip, 0.5f);
  // An index past the last line is skipped (its place still counts).
  mode.Selection() = {0, 9};
  mode.ApplyGrip();
  EXPECT_FLOAT_EQ(Line(0).longGrip, 0.5f);
  mode.Selection() = {0, 4};
  EXPECT_EQ(mode.GripText(), "Spline 0 : 0.500\nSpline 4 : 0.500\n");
}

TEST_F(RoadSplinesModeTest, OverlayAndGripTextsByCount) {
  Lines(14);
  mode.Enter();
  mode.OverlayText();
  ASSERT_EQ(ed.overlay.size(), 5u);
  EXPECT_EQ(ed.overlay[0], "Axis shown: (none)");
  EXPECT_EQ(ed.overlay[1], "Zoom: 5.00");
  EXPECT_EQ(ed.overlay[2], "Base: 0");
  EXPECT_EQ(ed.overlay[3], "Spline count: 14");
  EXPECT_EQ(ed.overlay[4], "No splines selected");
  EXPECT_EQ(mode.GripText(), "No splines selected");
  mode.Selection() = {2, 5};
  EXPECT_EQ(mode.SelectionText(), "Splines selected: 2 (#2 5 )");
  mode.Selection() = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(mode.SelectionText(), "Splinecount selected: 12");
  EXPECT_EQ(mode.GripText(), "Splinecount selected: 12");
}

TEST_F(RoadSplinesModeTest, DragSegmentSelectsCrossedLinesOnce) {
  Lines(6);
  mode.GetPanel().showGrip = true;
  EXPECT_TRUE(mode.LineSelectionActive());
  // A crossing counts within the segment's lens (both ends of a line no
  // farther from either end than the segment is long).
  const float a[3] = {1.5f, 0, 0}, b[3] = {21.5f, 0, 0};
  mode.SelectCrossedLines(a, b);
  EXPECT_EQ(mode.GetSelection(), (std::vector<int>{2, 3, 4, 5}));
  const float c[3] = {-5.5f, 0, 0}, d[3] = {2.5f, 0, 0};
  mode.SelectCrossedLines(c, d);
  EXPECT_EQ(mode.GetSelection(), (std::vector<int>{2, 3, 4, 5, 0, 1}));
  mode.SelectCrossedLines(a, b);
  EXPECT_EQ(mode.GetSelection().size(), 6u);
  mode.GetPanel().showGrip = false;
  EXPECT_FALSE(mode.LineSelectionActive());
}

// Radius 0: a straight extension of `length` ahead of the last line at
// `width`; a radius: an arc of that length around a centre beside it.
TEST_F(RoadSplinesModeTest, FreeSplinePreviewStraightAndCurvedThenApplied) {
  Lines(2);  // the last line runs from (1, 0, -4) to (1, 0, 4): ahead is +x
  auto& p = mode.GetPanel();
  p.length = 20;
  p.iterations = 4;
  p.width = 10;
  p.radius = 0;
  mode.BuildPreview();
  VSplineRep& pv = mode.GetPreview();
  ASSERT_EQ(pv.GetLineCount(), 5);
  EXPECT_EQ(pv.GetTriangleCount(), 8);
  for (int i = 1; i <= 4; i++) {
    const VSplineLine& l = pv.GetLines()[i];
    EXPECT_NEAR(l.left[0], 1 + 5 * i, 1e-4) << i;
    EXPECT_NEAR(l.left[2], -5, 1e-4);
    EXPECT_NEAR(l.right[2], 5, 1e-4);
    EXPECT_FLOAT_EQ(l.longGrip, 1);
  }

  p.radius = 30;
  p.width = 8;
  mode.BuildPreview();
  ASSERT_EQ(pv.GetLineCount(), 5);
  // Centre at the middle minus (right - left) scaled to 30: (1, 0, -30).
  double arc = 0;
  for (int i = 1; i <= 4; i++) {
    const VSplineLine& l = pv.GetLines()[i];
    const VSplineLine& prev = pv.GetLines()[i - 1];
    const double m0x = (prev.left[0] + prev.right[0]) / 2.0, m0z = (prev.left[2] + prev.right[2]) / 2.0;
    const double m1x = (l.left[0] + l.right[0]) / 2.0, m1z = (l.left[2] + l.right[2]) / 2.0;
    EXPECT_NEAR(std::hypot(m1x - 1, m1z + 30), 30, 1e-3) << i;
    EXPECT_GT(m1x, m0x);  // ahead
    arc += std::hypot(m1x - m0x, m1z - m0z);
  }
  EXPECT_NEAR(arc, 20, 0.05);

  mode.ApplyFreeSpline();
  EXPECT_EQ(Spline().GetLineCount(), 6);
  EXPECT_EQ(Spline().GetTriangleCount(), 10);
  // The preview starts again from the new last line.
  EXPECT_FLOAT_EQ(pv.GetLines()[0].left[0], Line(5).left[0]);
  p.hidePreview = true;
  mode.Paint3D(0);  // no GL context: nothing to check but no crash
}

TEST_F(RoadSplinesModeTest, DecorationPlacesAMirroredMovableAtBothEnds) {
  testkit::TempDir dir(true);
  ed.track->SetDir(dir.path().c_str());
  {
    FILE* f = std::fopen((dir.path() / "cone.dof").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  QInfo settings((dir.path() / "k.ini").string().c_str(), QInfo::QUIET);
  settings.SetInt("freespline.decorate.enable", 1);
  settings.SetString("freespline.decorate.pos_offset", "1 0 0");
  settings.SetString("freespline.decorate.model", "cone.dof");
  mode.ReadDecoration(&settings);
  EXPECT_TRUE(mode.GetDecoration().enable);
  EXPECT_FLOAT_EQ(mode.GetDecoration().rotOffset[2], 0);
  Lines(1);
  auto& p = mode.GetPanel();
  p.iterations = 2;
  p.length = 10;
  p.width = 8;
  mode.BuildPreview();
  mode.ApplyFreeSpline();
  ASSERT_EQ(host.movables.size(), 4u);
  EXPECT_EQ(host.keys[0], "objects.cone");
  EXPECT_EQ(host.movables[0].file, "cone.dof");
  // Line 1 runs along z at x = 5; the offset turns with the line's heading
  // and mirrors for the second point.
  const VSplineLine& l = Line(1);
  EXPECT_NEAR(std::fabs(host.movables[0].x - l.left[0]) + std::fabs(host.movables[0].z - l.left[2]), 1, 1e-4);
  EXPECT_NEAR(host.movables[0].x - l.left[0], -(host.movables[1].x - l.right[0]), 1e-4);
  EXPECT_NEAR(host.movables[0].z - l.left[2], -(host.movables[1].z - l.right[2]), 1e-4);
  EXPECT_TRUE(std::filesystem::exists("t/t.ini"));
}

// A track without spline.ini gets one on save; load, edit, save, load.
TEST_F(RoadSplinesModeTest, EditedSplineSavesAndLoadsBack) {
  testkit::TempDir dir;
  ed.track->SetDir(dir.path().c_str());
  Lines(6);
  mode.CloseLoop();
  mode.Selection() = {2};
  mode.GetPanel().gripFrom = 0.8f;
  mode.ApplyGrip();
  ASSERT_TRUE(ed.track->SaveSpecial());
  auto loaded = std::make_unique<VTrack>();
  loaded->SetDir(dir.path().c_str());
  ASSERT_TRUE(loaded->LoadSpecial());
  ASSERT_EQ(loaded->spline.GetLineCount(), 7);
  EXPECT_FLOAT_EQ(loaded->spline.GetLines()[2].longGrip, 0.8f);
  EXPECT_FLOAT_EQ(loaded->spline.GetLines()[6].left[0], 0);

  // Edited again in the loaded track and saved over.
  ed.track = std::move(loaded);
  mode.RemoveLastCrossSection();
  mode.RemoveLastCrossSection();
  ASSERT_TRUE(ed.track->SaveSpecial());
  VTrack again;
  again.SetDir(dir.path().c_str());
  ASSERT_TRUE(again.LoadSpecial());
  EXPECT_EQ(again.spline.GetLineCount(), 5);
}

// A spline.ini the track left unread (dbg_car.no_splines) is not replaced
// by the edits; that is said once.
TEST_F(RoadSplinesModeTest, UnreadSplineFileIsKeptWhenTheTrackSaves) {
  testkit::TempDir dir;
  ed.track->SetDir(dir.path().c_str());
  const std::string file = (dir.path() / "spline.ini").string();
  const std::string kept = "lines\n{\n  count=0\n}\n";
  testkit::WriteFile(file, kept);
  ReportCapture reports;
  Lines(3);
  EXPECT_FALSE(ed.track->splineLoaded);
  EXPECT_EQ(reports.Count("will not be saved"), 1);
  ASSERT_TRUE(ed.track->SaveSpecial());
  EXPECT_EQ(testkit::ReadFile(file), kept);
}

namespace {

bool SplineTakeCleanup(void (*)()) {
  return true;
}

// The sample track loaded as the editor loads it.
class RoadSplinesMode_SampleTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(SplineTakeCleanup);
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    std::filesystem::create_directories("data/tracks");
    std::filesystem::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood",
                          std::filesystem::copy_options::recursive);
    scene = std::make_unique<WorldScene>();
  }
  void TearDown() override {
    ed.track.reset();
    scene.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  std::unique_ptr<VTrackVRML> Load() {
    auto t = std::make_unique<VTrackVRML>();
    t->SetName("ringwood");
    t->SetScene(scene.get());
    t->SetCanvasCheck([] { return true; });
    EXPECT_TRUE(t->Load());
    return t;
  }
  // The road model's vertex nearest to p.
  DVector3 RoadVertex(const float* p) {
    DVector3 best;
    float d = 1e30f;
    for (int i = 0; i < ed.GetModelCount(); i++) {
      EditorModel m = ed.GetModel(i);
      if (std::string(m.file) != "road.dof") continue;
      for (int g = 0; g < m.model->geobs; g++)
        for (int k = 0; k < m.model->geob[g]->vertices; k++) {
          const float* v = m.model->geob[g]->vertex + 3 * k;
          const float e =
              (v[0] - p[0]) * (v[0] - p[0]) + (v[1] - p[1]) * (v[1] - p[1]) + (v[2] - p[2]) * (v[2] - p[2]);
          if (e < d) {
            d = e;
            best = DVector3(v[0], v[1], v[2]);
          }
        }
    }
    return best;
  }

  testkit::TempDir tmp{true};
  std::unique_ptr<WorldScene> scene;
  FakeEditor ed;
  SplineFakeHost host{ed};
  RoadSplinesMode mode{ed, host};
};

}  // namespace

// Line 0 laid on the road's first section by hand, the rest found by the
// full-automatic search: the road's 200 sections and a copy of line 0
// closing the loop, saved and read back.
TEST_F(RoadSplinesMode_SampleTrack, FullAutoFindsTheWholeRoadAndSavesIt) {
  ed.track = Load();
  VSplineRep& s = ed.track->spline;
  ASSERT_EQ(s.GetLineCount(), 200);
  std::vector<VSplineLine> original(s.GetLines(), s.GetLines() + s.GetLineCount());
  while (s.GetLineCount() > 0) s.RemoveLastLine();
  const DVector3 a = RoadVertex(original[0].left), b = RoadVertex(original[0].right);
  ed.SetPick(a.x, a.y, a.z, b.x, b.y, b.z);
  mode.KeyPress('A');
  mode.KeyPress(EditingMode::MOD_ALT | 'A');
  ASSERT_EQ(s.GetLineCount(), 201);
  // Where the road falls, a kerb corner (5 cm above the road's edge) can be
  // the nearest vertex ahead: the heights agree to the kerb's 5 cm.
  for (int i = 0; i < 200; i++) {
    for (int c = 0; c < 3; c++) {
      const double tolerance = c == 1 ? 0.051 : 1e-3;
      EXPECT_NEAR(s.GetLines()[i].left[c], original[size_t(i)].left[c], tolerance) << i;
      EXPECT_NEAR(s.GetLines()[i].right[c], original[size_t(i)].right[c], tolerance) << i;
    }
  }
  EXPECT_EQ(std::memcmp(&s.GetLines()[200], &s.GetLines()[0], sizeof(VSplineLine)), 0);
  EXPECT_FALSE(host.progress.empty());
  EXPECT_FALSE(host.open);

  ASSERT_TRUE(ed.track->Save());
  std::unique_ptr<VTrackVRML> again = Load();
  ASSERT_EQ(again->spline.GetLineCount(), 201);
  EXPECT_NEAR(again->spline.GetLines()[100].left[0], s.GetLines()[100].left[0], 1e-4);
  EXPECT_NEAR(again->spline.GetLines()[100].right[2], s.GetLines()[100].right[2], 1e-4);
}
