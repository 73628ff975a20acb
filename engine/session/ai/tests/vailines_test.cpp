// The computer driver's lines: built from the sample track's road, read
// from the car's own file or the track's default file with the velocity
// scaling, kept where the file says nothing, never written by a load,
// smoothed across the finish, saved and read back, and kept to one file
// name inside the track's "ai" folder.
#include <engine/session/vailines.h>
#include <engine/session/vmanager.h>
#include <engine/track/vtrack.h>
#include <marl/dgl.h>
#include <marl/dglrecorder.h>

#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests for VAILines, the per-line driving data a computer driver follows. Most cases start from a
// road spline, let FromSpline give each line its built values (u 0.5, velocity 15), then load,
// save, smooth or paint and compare against those values. The file cases share a fixture whose
// Make must run first, since it writes the settings, creates the manager and builds the lines. The
// smoothing case allocates bare lines instead, and the painting case records GL calls, so it needs
// no display.
std::string SampleTrack() {
  return std::string(VT_SOURCE_DIR) + "/data/tracks/ringwood";
}

// n straight lines 10 m wide along +z, 5 m apart.
void MakeSpline(VSplineRep* spline, int n) {
  spline->Reserve(n);
  for (int i = 0; i < n; i++) {
    VSplineLine l;
    l.left[2] = l.right[2] = float(i) * 5;
    l.right[0] = 10;
    spline->AddLine(l);
  }
  spline->BuildAll();
}

// A track folder of its own in a working folder with vorta.ini, and the
// manager made from it (for ai.* settings).
class VAILinesFile : public ::testing::Test {
 protected:
  // Call this before using manager or lines. The settings file has to exist before the VManager is
  // constructed, because a test's ai.* keys reach Load by way of that manager. The 20 lines built
  // at the end carry the defaults that tests later look for where a file is silent.
  void Make(const std::string& ini = "") {
    testkit::WriteFile("vorta.ini", ini);
    manager = std::make_unique<VManager>(0);
    std::filesystem::create_directories("track/ai");
    MakeSpline(&spline, 20);
    lines.FromSpline(spline);
  }
  // A file of `count` lines: u i/100, overtaking u 0.25, velocity 10 + i.
  static std::string LinesText(int count, const char* extra = "") {
    // The extra text goes in front of the lines block, so a caller can add a whole block of its
    // own, such as a "global" one with a scale_velocity.
    std::string s = extra;
    s += "lines\n{\n";
    for (int i = 0; i < count; i++)
      s += "  line" + std::to_string(i) + "\n  {\n    u_racingline=" + std::to_string(i / 100.0) +
           "\n    u_overtake=0.25\n    flags=" + std::to_string(i) +
           "\n    velocity=" + std::to_string(10 + i) + "\n  }\n";
    return s + "}\n";
  }

  // Declared first and so destroyed last: the manager is gone before the temporary folder is.
  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  VSplineRep spline;
  VAILines lines;
};

}  // namespace

// Edges and segment length are compared exactly because they are carried over from the spline; the
// width is computed from the edge points in three dimensions, hence the float tolerance.
TEST(VAILines, BuiltFromTheSampleTracksRoad) {
  VTrack track;
  track.SetDir(SampleTrack().c_str());
  ASSERT_TRUE(track.LoadSpecial());
  const VSplineRep& spline = track.spline;
  ASSERT_GT(spline.GetLineCount(), 10);
  VAILines lines;
  EXPECT_TRUE(lines.IsEmpty());
  lines.FromSpline(spline);
  ASSERT_EQ(lines.GetCount(), spline.GetLineCount());
  for (int i = 0; i < lines.GetCount(); i++) {
    const VAILine& a = *lines.GetLine(i);
    const VSplineLine& s = spline.GetLines()[i];
    EXPECT_EQ(a.left[0], s.left[0]);
    EXPECT_EQ(a.right[2], s.right[2]);
    EXPECT_EQ(a.segmentLength, s.length);
    const float dx = s.right[0] - s.left[0], dy = s.right[1] - s.left[1], dz = s.right[2] - s.left[2];
    EXPECT_FLOAT_EQ(a.width, std::sqrt(dx * dx + dy * dy + dz * dz));
    EXPECT_EQ(a.uRacing, 0.5f);
    EXPECT_EQ(a.uOvertake, 0.5f);
    EXPECT_EQ(a.velocity, 15.0f);
    EXPECT_EQ(a.flags, 0);
  }
  // An index just outside either end gives null instead of wrapping round, so callers going over
  // the finish must do the modulo themselves.
  EXPECT_EQ(lines.GetLine(-1), nullptr);
  EXPECT_EQ(lines.GetLine(lines.GetCount()), nullptr);

  VAILines copy;
  // The flag is set before the copy, so that a false afterwards shows Copy leaving it out.
  lines.SetComplete(true);
  copy.Copy(lines);
  EXPECT_EQ(copy.GetCount(), lines.GetCount());
  EXPECT_FALSE(copy.IsComplete()) << "the complete flag is not copied";
  // Allocating zero lines counts as success and is the way to empty the object.
  EXPECT_TRUE(lines.Allocate(0));
  EXPECT_TRUE(lines.IsEmpty());
}

TEST_F(VAILinesFile, OwnFileIsScaledOnceAndMissingLinesKeepTheirValues) {
  Make("ai\n{\n  scale_velocity=2\n}\n");
  // 15 of 20 lines; the file's own factor 1.5.
  testkit::WriteFile("track/ai/racer.ini", LinesText(15, "global\n{\n  scale_velocity=1.5\n}\n"));
  const std::string before = testkit::ReadFile("track/ai/racer.ini");
  ASSERT_TRUE(lines.Load("track", "track", "racer", 60));
  for (int i = 0; i < 15; i++) {
    const VAILine& l = *lines.GetLine(i);
    EXPECT_FLOAT_EQ(l.uRacing, float(i / 100.0)) << i;
    EXPECT_FLOAT_EQ(l.uOvertake, 0.25f);
    EXPECT_EQ(l.flags, i);
    EXPECT_FLOAT_EQ(l.velocity, float(10 + i) * 3) << "velocity x s, once";
  }
  // The file says nothing of lines 15..19: they keep the values they had,
  // so that a car does not stop there.
  for (int i = 15; i < 20; i++) {
    EXPECT_EQ(lines.GetLine(i)->uRacing, 0.5f);
    EXPECT_EQ(lines.GetLine(i)->velocity, 15.0f);
  }
  EXPECT_EQ(testkit::ReadFile("track/ai/racer.ini"), before) << "a load only reads";
}

TEST_F(VAILinesFile, DefaultFileIsScaledToTheCarsTopSpeed) {
  Make();
  // Largest velocity 40: a car of 60 m/s gets every line x 1.5.
  std::string text = "lines\n{\n";
  for (int i = 0; i < 20; i++)
    text += "  line" + std::to_string(i) + "\n  {\n    velocity=" + std::to_string(21 + i) + "\n  }\n";
  testkit::WriteFile("track/ai/default.ini", text + "}\n");
  ASSERT_TRUE(lines.Load("track", "track", "other", 60));
  float vmax = 0;
  for (int i = 0; i < 20; i++) {
    EXPECT_FLOAT_EQ(lines.GetLine(i)->velocity, float(21 + i) * 1.5f) << i;
    vmax = std::fmax(vmax, lines.GetLine(i)->velocity);
  }
  EXPECT_FLOAT_EQ(vmax, 60);
  EXPECT_EQ(lines.GetLine(3)->uRacing, 0.5f) << "a key the file lacks keeps its value";
}

TEST_F(VAILinesFile, NoFileOrNoSettingLeavesTheLinesAsBuilt) {
  Make();
  {
    ReportCapture rc;
    // The first argument is the folder searched; the second is the track name that appears in the
    // report.
    EXPECT_FALSE(lines.Load("track", "ringwood", "racer", 60));
    EXPECT_TRUE(rc.Reported("No AI found for track ringwood, car racer (also no ai/default.ini)"));
  }
  EXPECT_EQ(lines.GetLine(0)->velocity, 15.0f);

  manager.reset();
  testkit::WriteFile("vorta.ini", "ai\n{\n  load_ai_lines=0\n}\n");
  manager = std::make_unique<VManager>(0);
  testkit::WriteFile("track/ai/racer.ini", LinesText(20));
  EXPECT_FALSE(lines.Load("track", "track", "racer", 60));
  EXPECT_EQ(lines.GetLine(1)->velocity, 15.0f);
}

TEST_F(VAILinesFile, SaveLoadSaveKeepsEveryLine) {
  Make();
  // Each line gets different values, so a line saved under the wrong number would show up.
  // Velocities run from 20.5 to 39.5, below the 60 passed to Load, so scaling to the top speed
  // would show up too.
  for (int i = 0; i < lines.GetCount(); i++) {
    VAILine& l = *lines.GetLine(i);
    l.uRacing = 0.1f + 0.03f * float(i);
    l.uOvertake = 0.9f - 0.01f * float(i);
    l.velocity = 20.5f + float(i);
    l.flags = i * 3;
  }
  ASSERT_TRUE(lines.Save("track", "racer"));
  QInfo saved("track/ai/racer.ini");
  EXPECT_EQ(saved.GetInt("lines.count"), 20);
  EXPECT_EQ(saved.GetChildCount("lines.line7"), 4) << "four keys per line";

  VAILines back;
  back.FromSpline(spline);
  ASSERT_TRUE(back.Load("track", "track", "racer", 60));
  for (int i = 0; i < 20; i++) {
    EXPECT_FLOAT_EQ(back.GetLine(i)->uRacing, lines.GetLine(i)->uRacing) << i;
    EXPECT_FLOAT_EQ(back.GetLine(i)->uOvertake, lines.GetLine(i)->uOvertake);
    EXPECT_FLOAT_EQ(back.GetLine(i)->velocity, lines.GetLine(i)->velocity);
    EXPECT_EQ(back.GetLine(i)->flags, lines.GetLine(i)->flags);
  }
  // Saving what was loaded must give the same text again, so repeated load and save cycles do not
  // let the numbers drift.
  const std::string first = testkit::ReadFile("track/ai/racer.ini");
  ASSERT_TRUE(back.Save("track", "racer"));
  EXPECT_EQ(testkit::ReadFile("track/ai/racer.ini"), first);
}

TEST_F(VAILinesFile, CarNamesStayOneFileInsideTheAIFolder) {
  Make();
  testkit::WriteFile("track/ai/default.ini", LinesText(20));
  testkit::WriteFile("track/evil.ini", LinesText(20, "global\n{\n  scale_velocity=100\n}\n"));
  const char* bad[] = {"../evil", "a/b", "..", ".hidden", "", "c:\\x", "x\ny"};
  for (const char* name : bad) {
    ReportCapture rc;
    VAILines l;
    l.FromSpline(spline);
    EXPECT_TRUE(l.Load("track", "track", name, 60)) << name;
    EXPECT_LT(l.GetLine(5)->velocity, 61) << "read the default file, not " << name;
    EXPECT_FALSE(l.Save("track", name)) << name;
  }
  // Spaces, underscores and dots inside a name are allowed; a name of 65 characters is refused.
  EXPECT_TRUE(VAILines::IsPlainFileName("sample car_2.1"));
  EXPECT_FALSE(VAILines::IsPlainFileName(std::string(65, 'a').c_str()));
}

TEST(VAILines, SmoothStartFinishBlendsAcrossTheLine) {
  VAILines lines;
  ASSERT_TRUE(lines.Allocate(200));
  for (int i = 0; i < 200; i++) {
    lines.GetLine(i)->uRacing = 0.3f;
    lines.GetLine(i)->velocity = 50;
  }
  lines.GetLine(9)->uRacing = 0.7f;  // line n - 1: the blend's end
  lines.GetLine(9)->velocity = 30;
  lines.GetLine(189)->uRacing = 0.1f;  // line count - n - 1: its start
  lines.GetLine(189)->velocity = 10;
  lines.SmoothStartFinish(10);
  // 20 lines from 189 over the finish to 8: straight steps of 1/20.
  for (int k = 0; k < 20; k++) {
    const VAILine& l = *lines.GetLine((189 + k) % 200);
    EXPECT_NEAR(l.uRacing, 0.1f + 0.6f * float(k) / 20, 1e-6) << k;
    EXPECT_NEAR(l.velocity, 10 + 20 * float(k) / 20, 1e-4) << k;
  }
  EXPECT_EQ(lines.GetLine(9)->uRacing, 0.7f) << "line 9 is left alone";
  EXPECT_EQ(lines.GetLine(188)->uRacing, 0.3f);

  VAILines few;
  ASSERT_TRUE(few.Allocate(5));
  ReportCapture rc;
  // Five lines are too few for n = 5: the call reports this and leaves the lines at their
  // allocated u of 0.5.
  few.SmoothStartFinish(5);
  EXPECT_TRUE(rc.Reported("not enough spline lines available to smooth (only 5)"));
  EXPECT_EQ(few.GetLine(4)->uRacing, 0.5f);
}

TEST(VAILines, PaintDrawsEachLineAndTheRacingLineLoop) {
  VSplineRep spline;
  MakeSpline(&spline, 6);
  VAILines lines;
  lines.FromSpline(spline);
  // Moving one line off the default makes its racing-line vertex tell apart from the others, which
  // stay at x 5.
  lines.GetLine(2)->uRacing = 0.25f;
  DGLRecorder gl(&DGL::Stubs());
  lines.Paint();
  EXPECT_EQ(gl.Count("glBegin", GL_LINES), 1);
  EXPECT_EQ(gl.Count("glBegin", GL_LINE_LOOP), 1);
  // Two edge points for each of the 6 lines plus one racing-line point each, 18 in all.
  EXPECT_EQ(gl.Count("glVertex3f"), 6 * 2 + 6);
  EXPECT_EQ(gl.Count("glDepthFunc", GL_LEQUAL), 1);
  EXPECT_EQ(gl.Count("glDisable", GL_BLEND), 1);
  // Line 0 yellow, the rest white, the racing line green; raised 5 cm.
  std::vector<double> racing;
  bool loop = false;
  for (const DGLRecorder::Call& c : gl.Calls()) {
    // Each glBegin decides which shape the following vertices belong to, so the x values collected
    // come from the racing-line loop alone.
    if (c.fn == DGL::FN_Begin) loop = c.arg[0] == GL_LINE_LOOP;
    if (loop && c.fn == DGL::FN_Vertex3f) racing.push_back(c.arg[0]);
    if (c.fn == DGL::FN_Vertex3f) {
      EXPECT_NEAR(c.arg[1], 0.05, 1e-6);
    }
  }
  ASSERT_EQ(racing.size(), 6u);
  EXPECT_DOUBLE_EQ(racing[2], 2.5) << "u 0.25 of a 10 m line";
  // The count matches on the red component, which is 1 for both white and yellow and 0 for green.
  EXPECT_EQ(gl.Count("glColor3f", 1), 3);  // white, yellow, white
  EXPECT_EQ(gl.Count("glColor3f", 0), 1);  // green
  VAILines none;
  // The recorder is cleared so that the total covers the empty object alone: without lines, Paint
  // must not even touch GL state.
  gl.Clear();
  none.Paint();
  EXPECT_EQ(gl.Total(), 0);
}
