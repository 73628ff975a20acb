// The manager's frame helpers: the frame-rate extremes and slow motion of
// PaintFrame, the stability trace, the results kept on pause, and engaging
// the controllers at once or on their own thread with its time-out.
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qos.h>
#include <tessel/qtimer.h>

namespace {

// Milliseconds of the pretend real-time clock, which moves when a test moves it.
std::atomic<uint32_t> g_frameNow{0};
uint32_t FrameFakeNow() {
  return g_frameNow.load();
}
int g_frameSlept = 0;
void FrameFakeSleep(int ms) {
  // Adds up the requested time instead of waiting, so a test can check the sleep exactly.
  g_frameSlept += ms;
}

// A controller engine that only counts and engages as slowly as asked.
struct FrameFakeEngine {
  // Atomic because the engage may run on another thread while the test changes or reads these
  // values.
  std::atomic<int> engages{0};
  std::atomic<int> delayMs{0};
  std::atomic<bool> result{true};
  bool threadedAsked = false;
};
FrameFakeEngine* g_frameEngine = nullptr;

// The callbacks with empty bodies must leave the engine alone: it is a local of the test body and
// is already gone when TearDown destroys the manager.
const VManager::ControllerEngineMaker kFrameMaker = {[](VManager*) -> void* { return g_frameEngine; },
                                                     [](void*) { return true; },
                                                     [](void*) {},
                                                     [](void*) {},
                                                     [](void* e, bool threaded) {
                                                       auto* f = static_cast<FrameFakeEngine*>(e);
                                                       // Stays true once any call has asked for threaded
                                                       // engaging, so one check at the end covers the calls
                                                       // before it.
                                                       f->threadedAsked = f->threadedAsked || threaded;
                                                       // A real sleep, unlike the counted one above. The
                                                       // count goes up after it, so a raised count proves
                                                       // that the engage ran to its end.
                                                       if (f->delayMs.load() > 0) QSleep(f->delayMs.load());
                                                       f->engages.fetch_add(1);
                                                       return f->result.load();
                                                     },
                                                     [](void*) {},
                                                     [](void*) { return true; },
                                                     nullptr};

class VManagerFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_frameNow = 1000;
    g_frameSlept = 0;
    QTimer::SetClock(FrameFakeNow);
    VPhysicsThread::SetSleep(FrameFakeSleep);
  }
  void TearDown() override {
    // The manager goes first, while the pretend clock and sleep it was made with are still in
    // place.
    manager.reset();
    VManager::SetControllerEngineMaker(nullptr);
    g_frameEngine = nullptr;
    VScene::SetHooks(nullptr);
    VPhysicsThread::SetSleep(nullptr);
    QTimer::SetClock(nullptr);
  }
  void Make(const std::string& ini) {
    // The per-frame limit is raised to 100000 ms so that one Update can simulate a long stretch,
    // such as the 60734 ms used below.
    testkit::WriteFile("vorta.ini", "limits\n{\n  max_sim_time_per_frame=100000\n}\n" + ini);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
  }
  // Simulates ms milliseconds in a single frame: the clock jumps between unpausing and Update,
  // which then finds that much time to catch up.
  void Run(int ms) {
    manager->Pause(false);
    g_frameNow += uint32_t(ms);
    manager->Update();
  }

  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
};

}  // namespace

TEST_F(VManagerFrameTest, FrameRatesKeepTheirExtremesAndSlowMotionSleeps) {
  Make("");
  struct Step {
    // The rate fed in and the extremes expected after it. A rate below the low replaces the low,
    // and the high is filled by the first rate that is not a new low: 60 and 30 leave it at 0,
    // then 45 sets it.
    float f, low, high;
  } steps[] = {{0, 0, 0}, {60, 60, 0}, {30, 30, 0}, {45, 30, 45}, {90, 30, 90}, {20, 20, 90}};
  for (const Step& s : steps) {
    manager->NoteFrameRate(s.f);
    EXPECT_FLOAT_EQ(manager->GetFpsLow(), s.low) << s.f;
    EXPECT_FLOAT_EQ(manager->GetFpsHigh(), s.high) << s.f;
  }
  manager->ResetFrameRateExtremes();
  EXPECT_EQ(manager->GetFpsLow(), 0);
  EXPECT_EQ(manager->GetFpsHigh(), 0);
  // Without a scene graph nothing paints; slow motion still sleeps.
  manager->PaintFrame();
  EXPECT_EQ(g_frameSlept, 0);
  manager->SetSlomo(40);
  manager->PaintFrame();
  EXPECT_EQ(g_frameSlept, 40);
}

TEST_F(VManagerFrameTest, StabilityTracesEveryIntervalOfSimulatedTime) {
  Make("stability\n{\n  trace_interval=500\n}\nreplay\n{\n  enable=1\n  size=20000\n}\n");
  qstring out;
  EXPECT_FALSE(manager->Stability(&out)) << "before the first interval";
  Run(500);
  ASSERT_TRUE(manager->Stability(&out));
  // Only the first 61 characters are compared, up to "Replay:", because what follows, such as the
  // memory use, is not fixed.
  EXPECT_EQ(std::string(out.cstr()).substr(0, 61),
            "Stability: simTime=0.00:00.500, CPU_Phy=0.00%, laps=0\nReplay:");
  EXPECT_NE(std::string(out.cstr()).find("memUsg="), std::string::npos);
  EXPECT_EQ(manager->GetNextStabilityTrace(), 1000);
  EXPECT_FALSE(manager->Stability(&out)) << "once per interval";
  // Brings the simulated time to 61234 ms, shown as 1 minute and 1.234 seconds.
  Run(61234 - 500);
  ASSERT_TRUE(manager->Stability(&out));
  EXPECT_EQ(std::string(out.cstr()).substr(0, 31), "Stability: simTime=0.01:01.234,");
  // The next trace is counted from now, 61234 + 500, and not from the missed mark at 1000, so the
  // skipped intervals are not made up for.
  EXPECT_EQ(manager->GetNextStabilityTrace(), 61734) << "a run far behind traces once";
}

// The trace interval lies between 0 (no trace) and a day: one outside is
// refused with a warning naming the key, and no trace is written.
TEST_F(VManagerFrameTest, TraceIntervalsOutsideTheirRangeAreRefused) {
  struct Case {
    const char* value;  // null: the key is absent
    // Also the first trace time, as the simulated clock starts at 0; a refused value counts as 0.
    int interval;
    bool warned;
  } cases[] = {
      {nullptr, 0, false}, {"500", 500, false},   {"86400000", 86400000, false}, {"0", 0, false},
      {"-5", 0, true},     {"86400001", 0, true}, {"2147483647", 0, true},       {"99999999999", 0, true},
  };
  for (const Case& c : cases) {
    const std::string what = c.value ? c.value : "(absent)";
    // Set up before Make, since the warning comes while the manager is being made.
    ReportCapture reports;
    Make(c.value ? std::string("stability\n{\n  trace_interval=") + c.value + "\n}\n" : "");
    EXPECT_EQ(reports.Warned("stability.trace_interval"), c.warned) << what << reports.All();
    EXPECT_EQ(manager->GetNextStabilityTrace(), c.interval) << what;
    // Advances exactly to the first trace time, or by 5000 ms where no trace may come at all.
    manager->GetTime()->AddSimTime(c.interval > 0 ? c.interval : 5000);
    EXPECT_EQ(manager->Stability(), c.interval > 0) << what;
    // Without this, the next Make would build its manager before the assignment destroyed the old
    // one, and two would exist at once.
    manager.reset();
  }
}

// Near the end of the clock's range the next trace time stays at its end.
TEST_F(VManagerFrameTest, TheNextTraceTimeStaysWithinTheClocksRange) {
  Make("stability\n{\n  trace_interval=86400000\n}\n");
  // The clock stands at 2147483547, so adding the interval of 86400000 would overflow an int; the
  // next trace time is held at 2147483647 instead.
  manager->GetTime()->AddSimTime(INT_MAX - 100);
  EXPECT_TRUE(manager->Stability());
  EXPECT_EQ(manager->GetNextStabilityTrace(), INT_MAX);
  EXPECT_FALSE(manager->Stability()) << "once";
}

TEST_F(VManagerFrameTest, NoIntervalNoTrace) {
  Make("");
  Run(5000);
  EXPECT_FALSE(manager->Stability());
}

TEST_F(VManagerFrameTest, PausingKeepsTheSessionResults) {
  // Static so that the hook's lambda can reach it without a capture, and set to 0 again because it
  // keeps its value if the test is repeated.
  static int saves = 0;
  saves = 0;
  VSceneHooks hooks;
  hooks.saveLapRecords = [](VTrack*) { saves++; };
  VScene::SetHooks(&hooks);
  Make("");
  Run(10);
  manager->Pause(true);
  EXPECT_EQ(saves, 1);
  manager->Pause(false);
  EXPECT_EQ(saves, 1) << "resuming stores nothing";
}

TEST_F(VManagerFrameTest, ControllersEngageAtOnceOrOnTheirThread) {
  FrameFakeEngine engine;
  g_frameEngine = &engine;
  VManager::SetControllerEngineMaker(&kFrameMaker);
  Make("");
  ASSERT_NE(manager->GetSlot(VManager::SLOT_CONTROLLER_ENGINE).object, nullptr);
  EXPECT_TRUE(manager->EngageControllers());
  EXPECT_EQ(engine.engages.load(), 1);
  EXPECT_TRUE(manager->AreControllersEngaged());
  EXPECT_TRUE(manager->WaitForControllers(0)) << "nothing to wait for";
  // A refused engage still counts, which makes this the second of the engages added up below.
  engine.result = false;
  EXPECT_FALSE(manager->EngageControllers()) << "a refusal is reported";
  engine.result = true;

  // On a thread: the engage goes on while the caller works, then is waited for.
  manager->SetFlag(VManager::CONTROLS_THREAD_ENGAGE, true);
  engine.delayMs = 50;
  // True here means that the engage has started; its outcome is known after the wait.
  EXPECT_TRUE(manager->EngageControllers());
  EXPECT_FALSE(manager->GetSlot(VManager::SLOT_ENGAGE_THREAD).IsEmpty());
  EXPECT_TRUE(manager->WaitForControllers(10000));
  EXPECT_TRUE(manager->AreControllersEngaged());
  // One accepted, one refused and one on the thread.
  EXPECT_EQ(engine.engages.load(), 3);
  EXPECT_TRUE(manager->GetSlot(VManager::SLOT_ENGAGE_THREAD).IsEmpty()) << "the thread is deleted";
  EXPECT_FALSE(engine.threadedAsked) << "the thread engages in one go";

  // A time-out: false, and the thread is not left running.
  engine.delayMs = 300;
  // The engage takes 300 ms and the wait allows 20, so the time-out comes first. The count of 4
  // then shows that the wait still let the thread finish.
  EXPECT_TRUE(manager->EngageControllers());
  EXPECT_FALSE(manager->WaitForControllers(20));
  EXPECT_TRUE(manager->GetSlot(VManager::SLOT_ENGAGE_THREAD).IsEmpty());
  EXPECT_EQ(engine.engages.load(), 4) << "joined before the wait returned";
}
