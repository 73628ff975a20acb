// The effects manager: its list, the order of a frame step, running until
// done, and the frame's three managers with the filters' amount controls.
#include <tessel/qapp.h>
#include <tessel/qbc.h>
#include <tessel/qcontrol.h>
#include <tessel/qeventqueue.h>
#include <tessel/qfilterfade.h>
#include <tessel/qfx.h>
#include <tessel/qfxmanager.h>
#include <tessel/qgellist.h>
#include <tessel/qos.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include "support/appfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Exercises the effects manager first by itself, with stub effects and a stub window that log into
// shared vectors, and then inside a full application that owns a canvas window. A frame run
// iterates the listed effects, calls the step procedure and then swaps the window, so the order of
// the log entries is the result under test. Both logs are globals that outlive a test, so a test
// clears the one it compares before the run it measures. The last test builds canvas windows
// directly and checks their size and flags.
std::vector<std::string> g_order;
std::vector<int> g_fxValues;

// An effect that needs a number of steps.
struct Steps : QFX {
  // A count of zero starts out done, so such an effect would never log a step.
  Steps(const char* label, int n) : label(label), left(n) { SetDone(n == 0); }
  void Iterate() override {
    if (IsDone()) return;
    g_order.push_back(label);
    // The step that uses up the count is logged before the effect turns done, so a count of n
    // gives exactly n entries.
    if (--left <= 0) SetDone(true);
  }
  std::string label;
  int left;
};

struct CountingDraw : QDraw {
  CountingDraw() : QDraw(nullptr, 0, 0, 10, 10) {}
  // Stands in for showing the frame: the log entry reveals whether and when the manager presented.
  void Swap() override { g_order.push_back("present"); }
};

void Value(QControl*, void*, int v) {
  g_fxValues.push_back(v);
}
}  // namespace

TEST(QFXManager, AFrameStepsEveryEffectInListOrderThenPresents) {
  ReportCapture rc;
  g_order.clear();
  // The effects and the window outlive the manager, which unlinks what it
  // still lists when it dies.
  Steps a("a", 2), b("b", 1);
  CountingDraw w;
  QFXManager m;
  m.Add(&a);
  m.Add(&b);  // at the front
  m.Add(&b);  // once only
  m.SetWindow(&w);
  m.SetStepProc([](QFXManager*) { g_order.push_back("step"); });
  EXPECT_FALSE(m.AllDone());
  m.Run();
  // b was added last and sits at the front, so it steps before a; its single step also finishes
  // it.
  EXPECT_EQ(g_order, (std::vector<std::string>{"b", "a", "step", "present"}));
  g_order.clear();
  m.Run(QFXManager::RUN_NO_PRESENT);
  // b is still listed but returns early because it is done, a takes its second and last step, and
  // the flag suppresses only the swap.
  EXPECT_EQ(g_order, (std::vector<std::string>{"a", "step"}));
  EXPECT_TRUE(m.AllDone());
  m.Remove(&b);
  // The second removal finds nothing and must give exactly one report, while a stays linked.
  m.Remove(&b);
  EXPECT_EQ(rc.Count("QFXManager:Remove: couldn't find FX"), 1);
  EXPECT_FALSE(m.Contains(&b));
  EXPECT_TRUE(m.Contains(&a));
}

TEST(QFXManager, RunUntilDoneStepsAndPresentsUntilTheLastEffectFinishes) {
  g_order.clear();
  Steps a("a", 3);
  CountingDraw w;
  QFXManager m;
  m.Add(&a);
  m.SetWindow(&w);
  m.RunUntilDone();
  // Three steps give three presents: the frame in which the effect finishes is shown too.
  EXPECT_EQ(g_order, (std::vector<std::string>{"a", "present", "a", "present", "a", "present"}));
  g_order.clear();
  m.RunUntilDone();
  // With everything done beforehand, not even a single present happens.
  EXPECT_TRUE(g_order.empty());
  QFXManager empty;
  EXPECT_TRUE(empty.AllDone());
  empty.Run();  // no window, no list: nothing to do
}

TEST(QFXManager, AControlKeyedFromZeroToNinetyOverTenFrames) {
  QControl c;
  QFXManager m;
  c.SetCallback(Value, nullptr);
  m.Add(&c);
  c.Key(10, 90);
  g_fxValues.clear();
  for (int frame = 0; frame < 10; frame++) m.Run();
  // Ten reports span nine intervals, so each frame adds 90 / 9 = 10 and the tenth lands exactly on
  // 90.
  EXPECT_EQ(g_fxValues, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
  m.Run();  // counter 10: nothing new
  EXPECT_EQ(g_fxValues.size(), 10u);
  EXPECT_FALSE(m.AllDone());
  m.Run();  // reports 90 again and finishes
  EXPECT_EQ(g_fxValues.back(), 90);
  EXPECT_EQ(g_fxValues.size(), 11u);
  EXPECT_TRUE(m.AllDone());
  // A value set directly is reported once.
  g_fxValues.clear();
  // Setting a value makes the finished control pending again, otherwise the run below would report
  // nothing.
  c.SetValue(5);
  m.RunUntilDone();
  EXPECT_EQ(g_fxValues, (std::vector<int>{5}));
}

namespace {
class QFXManagerFrame : public appfix::HeadlessApp {
 protected:
  void SetUp() override {
    appfix::NoDisplay();
    QTimer::SetClock(nullptr);
    // Capturing starts before the application is created, so that the messages of creation can be
    // dropped below and the tests start from zero.
    reports = std::make_unique<ReportCapture>();
    frame = new QApp("bc", "BC");
    frame->SetWindowRect(QRect(0, 0, 1024, 768));
    frame->Create();  // with the back-buffer canvas window
    reports->Clear();
  }
};
}  // namespace

TEST_F(QFXManagerFrame, TheBackBufferWindowBringsThreeManagersAndTheSpriteList) {
  QBC* bc = app->GetBC();
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(bc->GetWidth(), 768);
  EXPECT_EQ(bc->GetHeight(), 576);
  EXPECT_EQ(bc->GetX(), 45);
  EXPECT_EQ(bc->GetParent(), app->GetShell());
  // Inside the shell's OS window: no OS window of its own.
  EXPECT_FALSE(bc->IsRealX());
  for (int i = 0; i < QApp::FX_MANAGERS; i++) {
    ASSERT_NE(app->GetFXManager(i), nullptr);
    EXPECT_EQ(app->GetFXManager(i)->GetWindow(), bc);
  }
  // Valid indexes are 0 to 2; the one just past them yields null.
  EXPECT_EQ(app->GetFXManager(3), nullptr);
  ASSERT_NE(app->GetGelList(), nullptr);
  EXPECT_EQ(app->GetFXManager(0)->GetGelList(), app->GetGelList());
  EXPECT_EQ(app->GetFXManager(1)->GetGelList(), nullptr);
  // The filters' amounts join the first manager for the filter's life.
  {
    QFilterFade f;
    EXPECT_TRUE(app->GetFXManager(0)->Contains(f.GetAmount()));
    // Settling runs the keyed change to its end, so the value is 20 and not something in between.
    f.GetAmount()->Key(2, 20);
    app->SettleEffects();
    EXPECT_EQ(f.GetAmount()->GetValue(), 20);
    EXPECT_TRUE(f.GetAmount()->IsDone());
  }
  // The filter died with the block above and took its amount off the list, leaving the manager
  // empty.
  EXPECT_EQ(app->GetFXManager(0)->GetFirst(), nullptr);
  EXPECT_EQ(reports->Total(), 0) << reports->All();
  // Comes after the check for zero reports because this call adds an error of its own.
  EXPECT_FALSE(bc->SwitchToAlpha());
  EXPECT_TRUE(reports->Erred("QBC:SwitchToAlpha() only supported on SGI"));
}

TEST_F(QFXManagerFrame, F11SavesTheBackBufferWindow) {
  testkit::TempDir dir;
  app->SetScreenshotDir(dir.path().c_str());
  appfix::Tap(122);
  while (QEventCount()) app->Step();
  app->Step();
  EXPECT_TRUE(QFileExists(dir.file("bc00001.tga").c_str()));
}

TEST(QBC, TheKindSetsTheSize) {
  appfix::NoDisplay();
  ReportCapture rc;
  QApp a("kinds", "Kinds");
  // Without the application's own canvas, the windows made below are the only ones.
  a.PrefNoBC();
  a.SetWindowRect(QRect(0, 0, 800, 600));
  a.Create();
  struct Case {
    int kind, w, h;
  };
  // Kinds 1 to 4 ignore the 33 x 44 passed to the constructor; only kind 5 takes it.
  for (Case c :
       {Case{1, 768, 576}, Case{2, 640, 480}, Case{3, 720, 576}, Case{4, 1280, 1024}, Case{5, 33, 44}}) {
    QBC bc(a.GetShell(), c.kind, 10, 10, 33, 44);
    EXPECT_EQ(bc.GetWidth(), c.w) << c.kind;
    EXPECT_EQ(bc.GetHeight(), c.h) << c.kind;
  }
  setenv("QBUGS", "xONEGLx", 1);
  QBC soft(a.GetShell(), 1, 0, 0, 0, 0);
  // The variable is set just around this one construction, so it does not leak into later tests of
  // the same process.
  unsetenv("QBUGS");
  EXPECT_TRUE(rc.Warned("QBC: Soft window for Banshee!"));
  soft.SetLineSkip(true);
  soft.SetGrid(true);
  EXPECT_EQ(soft.GetBCFlags(), QBC::LINE_SKIP | QBC::GRID);
  soft.SetGrid(false);
  EXPECT_EQ(soft.GetBCFlags(), QBC::LINE_SKIP);
}
