// The frame of a program that rests: its idle procedure still runs once in
// every idle step, but draws only the frames asked for (by an event, a
// repaint request, a screenshot, or the program itself, now or after a
// delay); an idle step with no frame due waits until one is; a step that
// drew nothing presents nothing.
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qglcontext.h>
#include <tessel/qshell.h>
#include <tessel/qwindow.h>
#include <tessel/qxwindow.h>
#include <testkit/tempdir.h>

#include <platform/os_clock.h>

#include "support/appfixture.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
using appfix::Push;

int g_restIdle = 0, g_restDrawn = 0;

// A resting program's paint procedure: it draws (and presents through the
// frame) only when a frame is due.
void PaintWhenDue() {
  g_restIdle++;
  if (!app->TakeFrame()) return;
  g_restDrawn++;
  app->GetShell()->GetCanvas()->Rectfill(0, 0, 10, 10);
}

class QAppRest : public appfix::HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    g_restIdle = g_restDrawn = 0;
    app->SetIdleProc(PaintWhenDue);
    app->SetResting(true);
  }
  QGLContext* ShellContext() { return app->GetShell()->GetQXWindow()->GetGLContext(); }
  // Steps once, timed (ms).
  static uint64_t TimedStep(int* result) {
    const uint64_t t0 = platform::MonotonicMs();
    *result = app->Step();
    return platform::MonotonicMs() - t0;
  }
};

}  // namespace

TEST_F(QAppRest, WithoutRestingEveryIdleStepDraws) {
  app->SetResting(false);
  for (int i = 0; i < 3; i++) EXPECT_EQ(app->Step(), QApp::STEP_IDLE);
  EXPECT_EQ(g_restIdle, 3);
  EXPECT_EQ(g_restDrawn, 3);
}

TEST_F(QAppRest, TheFirstFrameIsDueThenTheIdleStepsWaitAndDrawNothing) {
  int result = -1;
  TimedStep(&result);
  EXPECT_EQ(result, QApp::STEP_IDLE);
  EXPECT_EQ(g_restDrawn, 1);
  // Nothing asked for: each idle step still runs the idle procedure once,
  // after a wait of about the longest rest.
  const uint64_t waited = TimedStep(&result);
  EXPECT_EQ(result, QApp::STEP_IDLE);
  EXPECT_EQ(g_restIdle, 2);
  EXPECT_EQ(g_restDrawn, 1);
  EXPECT_GE(waited, uint64_t(QApp::MAX_REST_MS) - 5);
}

TEST_F(QAppRest, EventsRepaintRequestsAndScreenshotsAskForAFrame) {
  app->Step();
  ASSERT_EQ(g_restDrawn, 1);
  // An event: its step handles it, the next idle step draws at once.
  Push(QEvent::CLICK, nullptr);
  int result = -1;
  TimedStep(&result);
  EXPECT_NE(result, QApp::STEP_IDLE);
  EXPECT_LT(TimedStep(&result), uint64_t(QApp::MAX_REST_MS) / 2);
  EXPECT_EQ(g_restDrawn, 2);
  // A soft window that must be repainted.
  QWindow w(app->GetShell(), 0, 0, 20, 20);
  w.Create();
  app->Step();
  const int before = g_restDrawn;
  w.Invalidate();
  app->Step();
  EXPECT_EQ(g_restDrawn, before + 1);
  // A screenshot is taken from a frame drawn for it.
  testkit::TempDir dir;
  app->QueueScreenshot(app->GetShell(), dir.file("shot.tga").c_str());
  app->Step();
  EXPECT_EQ(g_restDrawn, before + 2);
  EXPECT_EQ(app->GetPendingScreenshots(), 0);
}

TEST_F(QAppRest, AFrameAskedForLaterIsDrawnWhenDueAndNotBefore) {
  app->Step();
  ASSERT_EQ(g_restDrawn, 1);
  app->RequestFrame(40);
  EXPECT_FALSE(app->TakeFrame());
  int result = -1;
  const uint64_t waited = TimedStep(&result);
  EXPECT_EQ(result, QApp::STEP_IDLE);
  EXPECT_EQ(g_restDrawn, 2);
  EXPECT_GE(waited, 35u);
  EXPECT_LT(waited, uint64_t(QApp::MAX_REST_MS));
  // The earliest request wins.
  app->RequestFrame(1000);
  app->RequestFrame(0);
  EXPECT_TRUE(app->TakeFrame());
  EXPECT_FALSE(app->TakeFrame());
}

TEST_F(QAppRest, AStepThatDrewNothingPresentsNothing) {
  QGLContext* c = ShellContext();
  ASSERT_NE(c, nullptr);
  app->Step();
  const uint32_t swaps = c->GetSwapCount();
  app->Step();
  EXPECT_EQ(c->GetSwapCount(), swaps);
  app->RequestFrame();
  app->Step();
  EXPECT_EQ(c->GetSwapCount(), swaps + 1);
}

// At rest: a resting program with no frame due within a rest's wait (what
// the ready file's answer tells a driver). A frame asked for now or soon
// moves it; one asked for well beyond a rest does not; a program that does
// not rest is never at rest.
TEST_F(QAppRest, AtRestIsAllDrawnAndNoFrameDueSoon) {
  int result = -1;
  TimedStep(&result);
  EXPECT_TRUE(app->IsAtRest());
  app->RequestFrame();
  EXPECT_FALSE(app->IsAtRest());
  TimedStep(&result);
  EXPECT_TRUE(app->IsAtRest());
  app->RequestFrame(QApp::MAX_REST_MS / 2);
  EXPECT_FALSE(app->IsAtRest());
  TimedStep(&result);
  EXPECT_TRUE(app->IsAtRest());
  app->RequestFrame(60000);
  EXPECT_TRUE(app->IsAtRest());
  app->SetResting(false);
  EXPECT_FALSE(app->IsAtRest());
}
