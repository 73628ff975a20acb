// The motion blur without a display: its methods, their fallbacks and the
// accumulation schedule.
#include "support/worldfixture.h"

#include <marl/dglrecorder.h>
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldautoexposure.h>
#include <world/worldmotionblur.h>
#include <world/worldrenderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The renderer owns the motion blur under test. The report capture is declared before it, so it is
// built first and destroyed last and also catches what the renderer reports in between.
class WorldMotionBlurTest : public worldtest::WorldTest {
 protected:
  ReportCapture reports;
  WorldRenderer renderer;
  WorldMotionBlur* mb() { return renderer.GetMotionBlur(); }
};

// Clamping would leave 4 or 0 here; the earlier 2 has to survive both refused values, each with
// its own warning.
TEST_F(WorldMotionBlurTest, MethodOutOfRangeKeepsTheMethod) {
  mb()->SetMethod(2);
  mb()->SetMethod(5);
  mb()->SetMethod(-1);
  EXPECT_EQ(mb()->GetMethod(), 2);
  EXPECT_TRUE(reports.Warned("WorldMotionBlur:SetMethod(5) out of range 0..4"));
  EXPECT_TRUE(reports.Warned("WorldMotionBlur:SetMethod(-1) out of range 0..4"));
}

// The missing extension shows as soon as the method is set: the getter already answers
// METHOD_NONE, and the null target stands for the window.
TEST_F(WorldMotionBlurTest, FBOWithoutFramebuffersRendersToTheWindow) {
  mb()->SetMethod(WorldMotionBlur::METHOD_FBO);
  EXPECT_EQ(mb()->GetMethod(), WorldMotionBlur::METHOD_NONE);
  EXPECT_EQ(mb()->GetRenderTarget(), nullptr);
  EXPECT_TRUE(reports.Warned(
      "WorldMotionBlur: method FBO (4) not supported; no OpenGL EXT_framebuffer_object extension"));
}

TEST_F(WorldMotionBlurTest, FeedbackRendersIntoPowersOfTwo) {
  struct Case {
    int method, w, h, rw, rh;
  } cases[] = {
      {2, 1024, 768, 1024, 512}, {2, 800, 600, 512, 512}, {0, 1024, 768, 1024, 768}, {2, 1, 1, 1, 1}};
  // Method 2 rounds each side down on its own, so 800 x 600 becomes 512 x 512, while 1 stays 1.
  // One object runs through all cases, so going back to method 0 must also bring back the full
  // size.
  for (const Case& c : cases) {
    mb()->SetMethod(c.method);
    mb()->SetViewRect(QRect(5, 6, c.w, c.h));
    EXPECT_EQ(mb()->GetViewWidth(), c.rw) << c.w;
    EXPECT_EQ(mb()->GetViewHeight(), c.rh) << c.h;
    EXPECT_EQ(mb()->GetViewRect().x, 5);
  }
}

// Accumulation with N passes: N frames are gathered, the (N+1)th shows
// their sum, weighted accum_factor / N each.
TEST_F(WorldMotionBlurTest, AccumulationShowsEveryNPlusOneFrame) {
  DGLRecorder rec(&DGL::Stubs());
  mb()->SetMethod(WorldMotionBlur::METHOD_ACCUM);
  mb()->SetPasses(4);
  std::vector<bool> shown;
  for (int i = 0; i < 10; i++) shown.push_back(mb()->FinishFrame());
  // Ten frames make two rounds of five. Each round is one load, three accumulations and one
  // return, hence the counts 2, 6 and 2 below; each of the four gathered frames weighs 1 / 4.
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, true, false, false, false, false, true}));
  EXPECT_EQ(rec.Count("glAccum", GL_LOAD), 2);
  EXPECT_EQ(rec.Count("glAccum", GL_ACCUM), 6);
  EXPECT_EQ(rec.Count("glAccum", GL_RETURN), 2);
  for (const DGLRecorder::Call& c : rec.Calls()) {
    if (c.arg[0] == GL_LOAD || c.arg[0] == GL_ACCUM) {
      EXPECT_FLOAT_EQ(c.arg[1], 0.25f);
    }
  }
  // A single pass is the exception to the N + 1 rule: there is nothing to gather, so the first
  // frame is shown at once.
  mb()->SetPasses(1);
  EXPECT_TRUE(mb()->FinishFrame());
}

TEST_F(WorldMotionBlurTest, VelocityMapOnlyWithTheFBOMethod) {
  testkit::TempDir dir(true);
  testkit::WriteFile("m.ini", "mb\n{\n  method=2\n  velocity_map=1\n  passes=3\n  blur_alpha=0.25\n}\n");
  QInfo info("m.ini");
  mb()->LoadSettings(&info, "mb");
  EXPECT_EQ(mb()->GetVelocityTarget(), nullptr);
  EXPECT_EQ(mb()->GetMethod(), 2);
  EXPECT_EQ(mb()->GetPasses(), 3);
  EXPECT_FLOAT_EQ(mb()->GetBlurAlpha(), 0.25f);
  // Three passes are set, yet the first frame is shown, because only the accumulation method holds
  // frames back.
  EXPECT_TRUE(mb()->FinishFrame());
}

// The share of the view's width becomes an integer width: a value that is
// no number or beyond any screen is refused for 1.
TEST_F(WorldMotionBlurTest, ViewWidthScaleOutOfRangeIsOne) {
  testkit::TempDir dir(true);
  const struct {
    const char* text;
    float scale;
  } cases[] = {{"0.5", 0.5f}, {"16", 16.0f}, {"nan", 1.0f}, {"inf", 1.0f}, {"1e30", 1.0f}, {"-0.5", 1.0f}};
  for (const auto& c : cases) {
    testkit::WriteFile("m.ini", std::string("mb\n{\n  view_width_scale=") + c.text + "\n}\n");
    QInfo info("m.ini");
    // Without this a warning from the previous case would count for the next one.
    reports.Clear();
    mb()->LoadSettings(&info, "mb");
    EXPECT_EQ(mb()->GetViewWidthScale(), c.scale) << c.text;
    // A warning is expected exactly where the result is 1, so a valid "1" cannot be added to the
    // table without changing this check.
    EXPECT_EQ(reports.Warned("view_width_scale"), c.scale == 1.0f) << c.text;
  }
}

}  // namespace
