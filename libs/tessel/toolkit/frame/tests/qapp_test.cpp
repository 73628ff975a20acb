// The application frame without a display: creation, the loop with its
// idle, event and exit procedures, keyboard handlers, the input state it
// keeps, screenshots, presenting and the order of the clean-up at exit.
#include <tessel/qapp.h>
#include <tessel/qcanvas.h>
#include <tessel/qdebug.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfont.h>
#include <tessel/qglcontext.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qwindowmanager.h>
#include <tessel/qxwindow.h>
#include <testkit/tempdir.h>

#include "support/appfixture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
using appfix::Drain;
using appfix::Key;
using appfix::Push;
using appfix::Tap;

int g_idle = 0;
std::vector<std::string> g_appCalls;
std::vector<QEvent> g_seen;

void Idle() {
  g_idle++;
}
bool SeeAll(QEvent* e) {
  g_seen.push_back(*e);
  return false;
}
bool TakeAll(QEvent* e) {
  g_seen.push_back(*e);
  return true;
}
bool TakeKeysA(QEvent* e) {
  g_appCalls.push_back("handler");
  return (e->n & 0xFFFF) == 'A';
}
bool Decline(QEvent*) {
  g_appCalls.push_back("decline");
  return false;
}

class QAppTest : public appfix::HeadlessApp {
 protected:
  void SetUp() override {
    HeadlessApp::SetUp();
    g_idle = 0;
    g_appCalls.clear();
    g_seen.clear();
  }
  QGLContext* ShellContext() { return app->GetShell()->GetQXWindow()->GetGLContext(); }
};
}  // namespace

TEST_F(QAppTest, CreateBuildsTheRingTheWindowManagerAndTheShell) {
  EXPECT_EQ(app, frame);
  EXPECT_STREQ(app->GetName(), "apptest");
  EXPECT_STREQ(app->GetTitle(), "App test");
  ASSERT_NE(app->GetWindowManager(), nullptr);
  EXPECT_EQ(app->GetWindowManager()->GetBackground().GetRGBA(), QColor(94, 94, 94, 255).GetRGBA());
  ASSERT_NE(app->GetShell(), nullptr);
  EXPECT_EQ(app->GetShell()->GetWidth(), kWidth);
  EXPECT_TRUE(app->GetWindowManager()->Contains(app->GetShell()));
  // Drawing "into the front buffer", the default fonts on its canvas.
  EXPECT_EQ(app->GetShell()->GetCanvas()->GetMode(), 0);
  ASSERT_NE(app->GetFont(), nullptr);
  ASSERT_NE(app->GetFixedFont(), nullptr);
  EXPECT_STREQ(app->GetFont()->GetFamily(), "ms sans serif");
  EXPECT_EQ(app->GetFont()->GetSize(), 10);
  EXPECT_STREQ(app->GetFixedFont()->GetFamily(), "courier");
  EXPECT_EQ(app->GetFixedFont()->GetSize(), 8);
  EXPECT_TRUE(app->GetFixedFont()->IsFixedWidth());
  EXPECT_EQ(app->GetShell()->GetCanvas()->GetFont(), app->GetFont());
  EXPECT_EQ(app->GetRunFlags(), QApp::RUN_OWN_FONT | QApp::RUN_OWN_FIXED_FONT);
  EXPECT_EQ(app->GetMouseX(), kWidth / 2);
  EXPECT_EQ(app->GetMouseY(), kHeight / 2);
  // No back-buffer canvas window (switched off), so no effects managers.
  EXPECT_EQ(app->GetBC(), nullptr);
  EXPECT_EQ(app->GetFXManager(), nullptr);
  EXPECT_EQ(app->GetStateManager(), nullptr);
  EXPECT_EQ(app->GetPrefFlags(), QApp::PREF_NO_STATE_MANAGER | QApp::PREF_NO_BC);
}

TEST(QAppDefaults, AFrameStartsWithItsDocumentedSettings) {
  ReportCapture rc;
  QApp a("prog", nullptr);
  EXPECT_STREQ(a.GetTitle(), "Tessel");
  EXPECT_EQ(a.GetWindowRect(), QRect(0, 0, 1280, 1024));
  EXPECT_EQ(a.GetPrefFlags(), QApp::PREF_NO_STATE_MANAGER);
  a.PrefNoShell();
  a.PrefNoBC();
  a.PrefWM(true);
  a.PrefFullScreen();
  a.PrefNoMaximize();
  EXPECT_EQ(a.GetPrefFlags(), 1 | 2 | 4 | 8 | 0x10 | 0x40);
  a.PrefWM(false);
  EXPECT_EQ(a.GetPrefFlags() & 8, 0);
  EXPECT_EQ(a.GetDisplayPrefs().width, 640);
  EXPECT_EQ(a.GetDisplayPrefs().bits, 32);
  EXPECT_EQ(a.GetDisplayPrefs().depthBits, 24);
  // Without a shell nothing is drawn and no fonts are made.
  a.Create();
  EXPECT_EQ(a.GetShell(), nullptr);
  EXPECT_EQ(a.GetFont(), nullptr);
  EXPECT_NE(a.GetWindowManager(), nullptr);
  EXPECT_EQ(a.Step(), QApp::STEP_IDLE);
}

TEST_F(QAppTest, AnEmptyRingRunsTheIdleProcedureOnce) {
  EXPECT_EQ(app->Step(), QApp::STEP_IDLE);  // no idle procedure
  app->SetIdleProc(Idle);
  EXPECT_EQ(app->Step(), QApp::STEP_IDLE);
  EXPECT_EQ(g_idle, 1);
  Push(QEvent::CLICK, nullptr);
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  EXPECT_EQ(g_idle, 1);
}

TEST_F(QAppTest, EventsGoToTheWindowManagerThenTheEventProcedure) {
  app->SetEventProc(SeeAll);
  Push(QEvent::CLICK, nullptr);
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  ASSERT_EQ(g_seen.size(), 1u);
  app->SetEventProc(TakeAll);
  Push(QEvent::CLICK, nullptr);
  EXPECT_EQ(app->Step(), QApp::STEP_HANDLED);
}

TEST_F(QAppTest, AKeyTakenByAKeyboardHandlerGoesNoFurther) {
  app->SetEventProc(SeeAll);
  ASSERT_TRUE(app->AddKeyboardHandler(Decline));
  ASSERT_TRUE(app->AddKeyboardHandler(TakeKeysA));
  Tap('A');
  EXPECT_EQ(app->Step(), QApp::STEP_HANDLED);
  EXPECT_EQ(app->Step(), QApp::STEP_HANDLED);  // the release too
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(g_appCalls, (std::vector<std::string>{"decline", "handler", "decline", "handler"}));
  // Other keys go on; other events never visit the handlers.
  g_appCalls.clear();
  Tap('B');
  app->Step();
  EXPECT_EQ(g_seen.size(), 1u);
  Drain();
  Push(QEvent::CLICK, nullptr);
  app->Step();
  EXPECT_EQ(g_appCalls, (std::vector<std::string>{"decline", "handler"}));
  // Slots: five, refused beyond; removal of one that is not there warns.
  EXPECT_TRUE(app->AddKeyboardHandler(SeeAll));
  EXPECT_TRUE(app->AddKeyboardHandler(SeeAll));
  EXPECT_TRUE(app->AddKeyboardHandler(SeeAll));
  EXPECT_FALSE(app->AddKeyboardHandler(TakeAll));
  EXPECT_TRUE(reports->Warned("QApp::AddKeyboardHandler(); out of handlers"));
  EXPECT_TRUE(app->RemoveKeyboardHandler(Decline));
  EXPECT_FALSE(app->RemoveKeyboardHandler(Decline));
  EXPECT_TRUE(reports->Warned("QApp::RemoveKeyboardHandler(); can't find handler ("));
  EXPECT_TRUE(app->AddKeyboardHandler(TakeAll));
}

TEST_F(QAppTest, ModifiersFollowTheProcessedKeysAndActivationClearsShiftAndAlt) {
  app->SetEventProc(SeeAll);
  // Shift, then A; then Shift released and A again.
  Key(16, QK_SHIFT);
  Key('A', QK_SHIFT);
  Key(16, 0, false);
  Key('A', 0);
  while (QEventCount()) app->Step();
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[1].n, 0x10041);
  EXPECT_EQ(g_seen[2].type, QEvent::KEYRELEASE);
  EXPECT_EQ(g_seen[3].n, 0x41);
  EXPECT_EQ(app->GetModifiers(), 0);
  // Keys pushed by code get the frame's modifiers too.
  Key(17, QK_CTRL);
  Key(18, QK_CTRL | QK_ALT);
  Key(16, QK_CTRL | QK_ALT | QK_SHIFT);
  while (QEventCount()) app->Step();
  EXPECT_EQ(app->GetModifiers(), QK_CTRL | QK_ALT | QK_SHIFT);
  Push(QEvent::KEYPRESS, nullptr, 'Z');
  app->Step();
  EXPECT_EQ(g_seen.back().n, 'Z' | QK_CTRL | QK_ALT | QK_SHIFT);
  appfix::Activate(false);
  app->Step();
  EXPECT_EQ(app->GetModifiers(), QK_CTRL);
}

TEST_F(QAppTest, ButtonsAndTheMouseFollowTheProcessedEvents) {
  appfix::Button(1, true, 10, 10);
  appfix::Button(3, true, 10, 10);
  while (QEventCount()) app->Step();
  EXPECT_EQ(app->GetButtons(), (1 << 1) | (1 << 3));
  appfix::Button(1, false, 10, 10);
  appfix::Move(33, 44);
  while (QEventCount()) app->Step();
  EXPECT_EQ(app->GetButtons(), 1 << 3);
  EXPECT_EQ(app->GetMouseX(), 33);
  EXPECT_EQ(app->GetMouseY(), 44);
}

TEST_F(QAppTest, MergedMotionStillMovesTheFramesMouse) {
  app->GetShell()->SetMotionCompression();
  appfix::Move(10, 10);
  appfix::Move(20, 30);
  appfix::Move(25, 35);
  while (QEventCount()) app->Step();
  EXPECT_EQ(app->GetMouseX(), 25);
  EXPECT_EQ(app->GetMouseY(), 35);
}

TEST_F(QAppTest, CtrlAltF11SavesTheShellUnderTheNextFreeNumberAtTheNextFrame) {
  testkit::TempDir dir;
  app->SetScreenshotDir(dir.path().c_str());
  Key(17, QK_CTRL);
  Key(18, QK_CTRL | QK_ALT);
  Key(122, QK_CTRL | QK_ALT);
  app->SetEventProc(SeeAll);
  while (QEventCount()) app->Step();
  EXPECT_EQ(g_seen.back().n, 0xC007A);
  const std::string first = dir.file("ui00001.tga"), second = dir.file("ui00002.tga");
  EXPECT_EQ(app->GetPendingScreenshots(), 1);
  // Taken from the next complete frame.
  EXPECT_FALSE(QFileExists(first.c_str()));
  app->Step();
  EXPECT_EQ(app->GetPendingScreenshots(), 0);
  EXPECT_TRUE(QFileExists(first.c_str()));
  // Again: 00002, as long as 00001 is there.
  Key(122, QK_CTRL | QK_ALT);
  app->Step();
  Key(122, QK_CTRL | QK_ALT);
  app->Step();
  app->Step();
  EXPECT_TRUE(QFileExists(second.c_str()));
  EXPECT_TRUE(QFileExists(dir.file("ui00003.tga").c_str()));
  bool said = false;
  for (const std::string& s : reports->Debug())
    if (s.find("> Saving screenshot of UI in '") != std::string::npos) said = true;
  EXPECT_TRUE(said);
  // F11 alone asks for the back-buffer canvas window, which is off.
  Key(18, QK_CTRL, false);
  Key(17, 0, false);
  Key(122, 0);
  while (QEventCount()) app->Step();
  app->Step();
  bool none = false;
  for (const std::string& s : reports->Debug())
    if (s.find("> No BC present.") != std::string::npos) none = true;
  EXPECT_TRUE(none);
  EXPECT_EQ(app->GetPendingScreenshots(), 0);
}

namespace {
int g_frames = 0;
void ViewerFrame() {
  // The tyre viewer's frame: it swaps itself for the first 100 frames, then
  // only draws "into the front buffer".
  QGLContext* c = app->GetShell()->GetQXWindow()->GetGLContext();
  app->GetShell()->GetCanvas()->Rectfill(0, 0, 10, 10);
  if (++g_frames <= 100) c->Swap();
}
}  // namespace

TEST_F(QAppTest, EveryFrameStepPresentsFrontDrawingEvenAfterTheProgramStoppedSwapping) {
  g_frames = 0;
  app->SetIdleProc(ViewerFrame);
  QGLContext* c = ShellContext();
  const uint32_t start = c->GetSwapCount();
  for (int i = 0; i < 100; i++) app->Step();
  // One swap a frame: the program's own, no second present on top of it.
  EXPECT_EQ(c->GetSwapCount() - start, 100u);
  for (int i = 0; i < 50; i++) app->Step();
  EXPECT_EQ(c->GetSwapCount() - start, 150u);
  // Event steps present nothing.
  Push(QEvent::CLICK, nullptr);
  app->Step();
  EXPECT_EQ(c->GetSwapCount() - start, 150u);
  // A program that draws into the back buffer and never swaps is not
  // presented behind its back.
  app->GetShell()->GetCanvas()->SetMode(1);
  c->Swap();
  const uint32_t now = c->GetSwapCount();
  g_frames = 1000;
  app->Step();
  EXPECT_EQ(c->GetSwapCount(), now);
}

TEST_F(QAppTest, AnUnhandledCloseOfTheShellExitsAfterTheCleanUpProceduresInOrder) {
  EXPECT_EXIT(
      {
        app->SetExitProc([] { std::fprintf(stderr, "exit proc\n"); });
        app->AddCleanupProc([] { std::fprintf(stderr, "cleanup 1\n"); });
        app->AddCleanupProc([] { std::fprintf(stderr, "cleanup 2\n"); });
        appfix::Close();
        for (;;) app->Step();
      },
      ::testing::ExitedWithCode(0), "exit proc\ncleanup 1\ncleanup 2\n");
}

TEST_F(QAppTest, AHandledCloseLeavesTheProgramRunning) {
  app->SetEventProc(TakeAll);
  appfix::Close();
  EXPECT_EQ(app->Step(), QApp::STEP_HANDLED);
  EXPECT_EQ(app, frame);
  // A close of another window is nobody's business either.
  app->SetEventProc(nullptr);
  Push(QEvent::CLOSE, nullptr);
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  EXPECT_EQ(app, frame);
}

TEST_F(QAppTest, PreventExitReturnsOnceAfterTheCleanUpAndTheNextExitEnds) {
  static int runs;
  runs = 0;
  app->AddCleanupProc([] { runs++; });
  app->PreventExit();
  app->Exit(5);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(app, frame);
  EXPECT_EQ(app->GetRunFlags() & QApp::RUN_PREVENT_EXIT, 0);
  EXPECT_EXIT(
      {
        // Registered after the first one, so it runs after its second run.
        app->AddCleanupProc([] { std::fprintf(stderr, "first clean-up ran %d times\n", runs); });
        app->Exit(7);
      },
      ::testing::ExitedWithCode(7), "first clean-up ran 2 times");
}

TEST_F(QAppTest, AtMostOneHundredCleanUpProcedures) {
  for (int i = 0; i < QApp::MAX_CLEANUP_PROCS; i++) ASSERT_TRUE(QAppAddCleanupProc([] {}));
  EXPECT_FALSE(app->AddCleanupProc([] {}));
  EXPECT_TRUE(reports->Erred("QApp::AddCleanupProc(); out of space - memory leaks WILL occur!"));
  EXPECT_EQ(app->GetCleanupCount(), 100);
}

TEST(QAppCleanup, RegisteringWithoutAFrameIsRefused) {
  ASSERT_EQ(app, nullptr);
  EXPECT_FALSE(QAppAddCleanupProc([] {}));
}

TEST_F(QAppTest, ProcessPendingStepsUntilTheRingIsEmpty) {
  app->SetIdleProc(Idle);
  app->SetEventProc(SeeAll);
  for (int i = 0; i < 5; i++) Push(QEvent::CLICK, nullptr);
  app->ProcessPending();
  EXPECT_EQ(g_seen.size(), 5u);
  EXPECT_EQ(QEventCount(), 0);
  EXPECT_EQ(g_idle, 0);
}

TEST_F(QAppTest, SetFontReplacesTheFramesFontEverywhereItWasUsed) {
  QWindow w(app->GetShell(), 0, 0, 10, 10);
  w.Create();
  ASSERT_EQ(w.GetCanvas()->GetFont(), app->GetFont());
  QFont mine("mine", 12);
  app->SetFont(&mine);
  EXPECT_EQ(app->GetFont(), &mine);
  EXPECT_EQ(w.GetCanvas()->GetFont(), &mine);
  EXPECT_EQ(app->GetShell()->GetCanvas()->GetFont(), &mine);
  EXPECT_EQ(app->GetRunFlags() & QApp::RUN_OWN_FONT, 0);
  app->SetFont(nullptr);  // the caller's font is not deleted
  EXPECT_STREQ(mine.GetFamily(), "mine");
}

TEST_F(QAppTest, StubsReportAndAnswerZero) {
  EXPECT_EQ(app->GetEventFD(), 0);
  EXPECT_TRUE(reports->Erred("QApp:GetEventFD() not supported on this platform."));
  EXPECT_EQ(app->AddTimer(10, Idle), 0);
  EXPECT_TRUE(reports->Erred("QApp:AddTimer() not supported on Win32/Linux"));
  app->RemoveTimer(0);
}

TEST_F(QAppTest, GetVTraceCountEndsTheProcessWithAFailureCode) {
  testkit::TempDir dir(true);  // the fatal report writes QLOG.txt
  EXPECT_EXIT(app->GetVTraceCount(), ::testing::ExitedWithCode(QFATAL_EXIT_CODE), "no longer supported");
}

TEST(QAppWindowRect, MinusOneCentresInTheWorkAreaOrStaysAtZeroWithoutADisplay) {
  appfix::NoDisplay();
  ReportCapture rc;
  QApp a("rect", "Rect");
  a.SetWindowRect(QRect(-1, 7, 300, 200));
  EXPECT_EQ(a.GetWindowRect(), QRect(0, 7, 300, 200));
  a.SetWindowRect(QRect(3, 4, 5, 6));
  EXPECT_EQ(a.GetWindowRect(), QRect(3, 4, 5, 6));
}

namespace {
// On the first click it runs a nested loop over the events that follow (as
// a modal dialog does) and notes the event it is handling afterwards.
std::vector<int> g_nestedTypes;
QEvent g_afterNested;
bool NestingProc(QEvent* e) {
  g_nestedTypes.push_back(e->type);
  if (e->type == QEvent::CLICK && e->n == 1) {
    while (QEventCount() > 0) app->Step();
    g_afterNested = *app->GetCurrentEvent();
  }
  return false;
}
}  // namespace

TEST_F(QAppTest, ALoopNestedInAHandlerGivesTheEventBackWhenItEnds) {
  g_nestedTypes.clear();
  g_afterNested = QEvent();
  app->SetEventProc(NestingProc);
  Push(QEvent::CLICK, app->GetShell(), 1, 5, 6);
  Push(QEvent::KEYPRESS, app->GetShell(), 'A');
  Push(QEvent::CLOSE, app->GetShell());
  app->PreventExit();
  const uint32_t before = app->GetEventSerial();
  EXPECT_EQ(app->Step(), QApp::STEP_UNHANDLED);
  EXPECT_EQ(g_nestedTypes, (std::vector<int>{QEvent::CLICK, QEvent::KEYPRESS, QEvent::CLOSE}));
  // The click is the current event again, with its serial: the close the
  // nested loop saw does not end the program a second time.
  EXPECT_EQ(g_afterNested.type, QEvent::CLICK);
  EXPECT_EQ(g_afterNested.x, 5);
  EXPECT_EQ(app->GetCurrentEvent()->type, QEvent::CLICK);
  EXPECT_EQ(app->GetEventSerial(), before + 1);
  EXPECT_EQ(app->GetRunFlags() & QApp::RUN_PREVENT_EXIT, 0);  // used once, by the close
  app->SetEventProc(nullptr);
}
