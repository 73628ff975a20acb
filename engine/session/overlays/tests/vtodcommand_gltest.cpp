// The time-of-day editor's numeric prompt on the test display: while the
// dialog is open the program's idle work runs, the GUI windows (the dialog
// among them) are painted over it and the frame is presented; the idle
// procedure is the program's own again after OK and after Cancel.
#include <engine/session/vtodcommand.h>

#include <marl/dglobal.h>
#include <marl/dglrecorder.h>
#include <tessel/qapp.h>
#include <tessel/qdialog.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

int g_todIdleRuns = 0;
int g_todOverlayDisables = 0;
bool g_todSwapped = false;
const char* g_todAnswer = nullptr;

void TodProgramIdle() {
  g_todIdleRuns++;
}

// Answers the dialog after one turn of its loop's idle procedure.
int TodAnswerAfterIdle(QDialogRequest* r) {
  QApp::Proc idle = app->GetIdleProc();
  g_todSwapped = idle != TodProgramIdle;
  if (idle) {
    DGLRecorder rec;
    idle();
    g_todOverlayDisables = rec.Count("glDisable", GL_DEPTH_TEST);
  }
  if (!g_todAnswer) return 0;
  r->answer = g_todAnswer;
  return 1;
}

class VTODPromptDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("todprompt", "TOD prompt test", 320, 240));
    app->SetIdleProc(TodProgramIdle);
    QDialog::SetAnswerProc(TodAnswerAfterIdle);
    g_todIdleRuns = g_todOverlayDisables = 0;
    g_todSwapped = false;
  }
  void TearDown() override {
    QDialog::SetAnswerProc(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(VTODPromptDisplay, DialogIdlePaintsWindowsAndRestoresTheProgramsIdle) {
  char buffer[32] = "0.250000";
  g_todAnswer = "0.75";
  EXPECT_TRUE(TODNumericPrompt(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "0.75");
  EXPECT_TRUE(g_todSwapped);
  EXPECT_EQ(g_todIdleRuns, 1);
  EXPECT_EQ(g_todOverlayDisables, 1) << "the GUI windows were not painted over the frame";
  EXPECT_EQ(app->GetIdleProc(), TodProgramIdle);

  g_todAnswer = nullptr;
  EXPECT_FALSE(TODNumericPrompt(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "0.75");
  EXPECT_EQ(g_todIdleRuns, 2);
  EXPECT_EQ(app->GetIdleProc(), TodProgramIdle);
}
