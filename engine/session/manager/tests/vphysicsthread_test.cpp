// Frame stepping under an injected clock: the steps of a frame against the
// frame limit, one step per frame with draw-every-step, the pause, the step
// flags, the order of one step and of the frame's work after it; and the
// threaded stepper stopping, resuming and being torn down while it steps.
#include <engine/session/execcommand.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

namespace {

std::atomic<uint32_t> g_threadNow{0};
uint32_t FakeNow() {
  return g_threadNow.load();
}
int g_slept = 0;
void FakeSleep(int ms) {
  g_slept += ms;
}

std::mutex g_logLock;
std::vector<std::string> g_log;
void Log(const std::string& s) {
  std::lock_guard<std::mutex> l(g_logLock);
  g_log.push_back(s);
}

class LoggingCar : public VSceneCar {
 public:
  void Step() override { Log("car step"); }
  void PostStep() override { Log("car post"); }
  void Update() override { Log("car update"); }
};

// A car that only counts (threaded runs).
class CountingCar : public VSceneCar {
 public:
  void Step() override { steps.fetch_add(1); }
  std::atomic<int> steps{0};
};

class VPhysicsThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_threadNow = 1000;
    g_slept = 0;
    g_log.clear();
    QTimer::SetClock(FakeNow);
  }
  void TearDown() override {
    manager.reset();
    VPhysicsThread::SetHooks(nullptr);
    VPhysicsThread::SetSleep(nullptr);
    QTimer::SetClock(nullptr);
  }
  void Make(const std::string& ini, bool fakeSleep = true) {
    testkit::WriteFile("vorta.ini", ini);
    if (fakeSleep) VPhysicsThread::SetSleep(FakeSleep);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
    time = manager->GetTime();
  }
  // The frame after `ms` of real time.
  void Frame(int ms) {
    g_threadNow += uint32_t(ms);
    manager->Update();
  }

  testkit::TempDir dir{true};
  VTrack track;
  std::unique_ptr<VManager> manager;
  VTime* time = nullptr;
};

}  // namespace

TEST_F(VPhysicsThreadTest, AFrameStepsUpToTheScaledRealTimeWithinItsLimit) {
  struct Case {
    int limit, late, steps;
  } cases[] = {{0, 250, 0}, {100, 250, 100}, {500, 250, 250}};
  for (const Case& c : cases) {
    Make("limits\n{\n  max_sim_time_per_frame=" + std::to_string(c.limit) + "\n}\n");
    manager->Pause(false);
    Frame(c.late);
    EXPECT_EQ(time->GetSimTime(), c.steps) << "limit " << c.limit;
    EXPECT_EQ(manager->GetPhysicsThread()->GetStepCount(), c.steps);
    EXPECT_EQ(time->GetLastSimTime(), c.steps);
    manager.reset();
  }
  // The real-time scale stretches the limit with the clock.
  Make("limits\n{\n  max_sim_time_per_frame=100\n}\ntiming\n{\n  realtime_scale=2\n}\n");
  manager->Pause(false);
  Frame(60);
  EXPECT_EQ(time->GetSimTime(), 120);
}

TEST_F(VPhysicsThreadTest, DrawEveryStepTakesOneStepPerResume) {
  Make("limits\n{\n  max_sim_time_per_frame=100\n}\ntiming\n{\n  draw_every_step=1\n}\n");
  manager->GetScene()->AddCar(new LoggingCar());
  for (int i = 1; i <= 3; i++) {
    manager->Pause(false);
    Frame(50);
    EXPECT_EQ(time->GetSimTime(), i);
    EXPECT_TRUE(manager->IsPaused());
  }
}

TEST_F(VPhysicsThreadTest, PausedFramesSleepAndTheClockStands) {
  Make("limits\n{\n  max_sim_time_per_frame=100\n}\n");
  manager->Pause(false);
  Frame(20);
  ASSERT_EQ(time->GetSimTime(), 20);
  manager->Pause(true);
  g_slept = 0;
  Frame(500);
  Frame(500);
  EXPECT_EQ(g_slept, 200);
  EXPECT_EQ(time->GetSimTime(), 20);
  manager->Pause(false);
  Frame(10);
  EXPECT_EQ(time->GetSimTime(), 30) << "the paused real time does not count";
}

TEST_F(VPhysicsThreadTest, StepFlagsAndGeneralScriptsEvery128Steps) {
  Make("limits\n{\n  max_sim_time_per_frame=2000\n}\n");
  for (const auto& c : std::vector<std::pair<int, uint32_t>>{
           {0, 7}, {16, 1}, {48, 1}, {128, 3}, {1024, 7}, {2048, 7}, {17, 0}}) {
    manager->SetStepFlags(c.first);
    EXPECT_EQ(manager->GetStepFlags(), c.second) << c.first;
  }
  static int general, physics;
  general = physics = 0;
  static VStepHooks hooks;
  hooks.scripts = [](int kind) { (kind == 0 ? general : physics)++; };
  VPhysicsThread::SetHooks(&hooks);
  manager->Pause(false);
  Frame(1024);
  EXPECT_EQ(physics, 1024);
  EXPECT_EQ(general, 8);
}

TEST_F(VPhysicsThreadTest, OneStepAndOneFrameRunInTheirOrder) {
  Make("limits\n{\n  max_sim_time_per_frame=100\n}\nreplay\n{\n  size=10000\n  interval=1\n}\n");
  static VStepHooks hooks;
  hooks.sampleGraphs = [](bool perStep) { Log(perStep ? "graphs step" : "graphs frame"); };
  hooks.controls = [] { Log("controls"); };
  hooks.tireAnalysis = [] { Log("tire analysis"); };
  hooks.thunder = [] { Log("thunder"); };
  hooks.timeOfDay = [](float dt) { Log(dt == 0.001f ? "time of day" : "time of day?"); };
  hooks.robots = [] { Log("robots"); };
  hooks.telemetryLog = [] { Log("log"); };
  hooks.scripts = [](int kind) { Log("scripts " + std::to_string(kind)); };
  hooks.contactSounds = [] { Log("contact sounds"); };
  hooks.music = [] { Log("music"); };
  hooks.network = [] { Log("network"); };
  VPhysicsThread::SetHooks(&hooks);
  manager->GetScene()->AddCar(new LoggingCar());
  manager->Pause(false);
  g_log.clear();
  Frame(1);
  const std::vector<std::string> expected = {
      "graphs step",    "controls", "tire analysis", "car step",  "car post",  "thunder",
      "time of day",    "robots",   "log",           "scripts 0", "scripts 2", "car update",
      "contact sounds", "music",    "graphs frame",  "network"};
  EXPECT_EQ(g_log, expected);
  // The step recorded the car into the live replay, as the step left it:
  // at 1 ms.
  VReplay* replay = manager->GetReplay(0);
  Frame(1);
  EXPECT_EQ(replay->GetFirstTime(), 1);
}

namespace {
// A car at 10 m/s along x: each 1 ms step moves it 1 cm.
class DrivingCar : public VSceneCar {
 public:
  void Step() override { position.x = 0.01f * float(++steps); }
  int steps = 0;
};
}  // namespace

// The live replay played at a time puts the car where it was at that time
// (the clock's time once the step has run), on a frame and between two.
TEST_F(VPhysicsThreadTest, TheLiveReplayPlaysTheCarWhereItWasAtEachTime) {
  Make("limits\n{\n  max_sim_time_per_frame=100000\n}\n");
  auto* car = new DrivingCar();
  manager->GetScene()->AddCar(car);
  manager->Pause(false);
  std::vector<std::pair<int, float>> places;
  for (int f = 0; f < 100; f++) {
    Frame(10);
    places.emplace_back(time->GetSimTime(), car->position.x);
  }
  ASSERT_EQ(time->GetSimTime(), 1000);
  VReplay* replay = manager->GetReplay(0);
  int played = 0;
  for (const auto& [t, x] : places) {
    if (t >= replay->GetLastTime()) continue;
    ASSERT_TRUE(replay->Play(t)) << t;
    EXPECT_NEAR(car->position.x, x, 0.0005f) << "at " << t << " ms";
    played++;
  }
  EXPECT_GE(played, 90);
}

TEST_F(VPhysicsThreadTest, UnthreadedStopReturnsAtOnce) {
  Make("");
  VPhysicsThread* stepper = manager->GetPhysicsThread();
  ASSERT_FALSE(stepper->IsThreaded());
  stepper->Resume();
  stepper->Stop();  // nothing to wait for
  EXPECT_TRUE(stepper->IsEnabled());
}

TEST_F(VPhysicsThreadTest, ThreadedStepperStopsResumesAndTearsDownWhileStepping) {
  Make("physics\n{\n  async=1\n}\nlimits\n{\n  max_sim_time_per_frame=100000\n}\n", false);
  VPhysicsThread* stepper = manager->GetPhysicsThread();
  ASSERT_TRUE(stepper->IsThreaded());
  auto* car = new CountingCar();
  manager->GetScene()->AddCar(car);
  manager->Pause(false);
  ASSERT_TRUE(stepper->IsEnabled());
  // The frame waits until the worker has caught up.
  Frame(200);
  EXPECT_GE(time->GetSimTime(), 200);
  EXPECT_EQ(car->steps.load(), time->GetSimTime());
  // Stopped: the worker is outside its steps and stays there.
  manager->Pause(true);
  EXPECT_FALSE(stepper->IsEnabled());
  const int stoppedAt = time->GetSimTime();
  stepper->SetTarget(stoppedAt + 1000);
  for (int i = 0; i < 20; i++) std::this_thread::yield();
  EXPECT_EQ(time->GetSimTime(), stoppedAt);
  // Resumed, then torn down in the middle of a long catch-up.
  manager->Pause(false);
  stepper->SetTarget(stoppedAt + 5000000);
  while (time->GetSimTime() < stoppedAt + 10) std::this_thread::yield();
  manager.reset();  // stops the worker before the scene and its cars go
  SUCCEED();
}

namespace {
// Where the scene's network slot ran: on the test's (main) thread, or on
// another.
std::thread::id g_mainThread;
std::atomic<int> g_networkOnMain{0}, g_networkElsewhere{0};
}  // namespace

// The network's per-step slot: unthreaded the scene's step calls it every
// step, on the main thread. With physics.async the worker's steps call it
// too (where the session leaves itself alone), and the hand-over calls it
// on the main thread once per frame.
TEST_F(VPhysicsThreadTest, TheNetworkStepSlotRunsOnTheMainThreadEveryStepOrOncePerFrame) {
  const VSceneHooks* before = &VScene::GetHooks();
  static VSceneHooks hooks;
  hooks.outSharedVars = [] {
    (std::this_thread::get_id() == g_mainThread ? g_networkOnMain : g_networkElsewhere).fetch_add(1);
  };
  constexpr int kFrames = 4, kFrameMs = 50;
  for (const bool async : {false, true}) {
    SCOPED_TRACE(async ? "physics.async" : "steps on the main thread");
    VPhysicsThread::SetSleep(nullptr);
    Make(std::string(async ? "physics\n{\n  async=1\n}\n" : "") +
             "limits\n{\n  max_sim_time_per_frame=100000\n}\n",
         !async);
    ASSERT_EQ(manager->GetPhysicsThread()->IsThreaded(), async);
    g_mainThread = std::this_thread::get_id();
    g_networkOnMain = 0;
    g_networkElsewhere = 0;
    VScene::SetHooks(&hooks);
    manager->GetScene()->AddCar(new CountingCar());
    manager->Pause(false);
    for (int f = 0; f < kFrames; f++) Frame(kFrameMs);
    manager->Pause(true);
    const int steps = time->GetSimTime();
    EXPECT_GE(steps, kFrames * kFrameMs);
    if (async) {
      EXPECT_EQ(g_networkOnMain.load(), kFrames);
      EXPECT_EQ(g_networkElsewhere.load(), steps);
    } else {
      EXPECT_EQ(g_networkOnMain.load(), steps);
      EXPECT_EQ(g_networkElsewhere.load(), 0);
    }
    VScene::SetHooks(before);
    manager.reset();
  }
}

namespace {
std::atomic<bool> g_workerStoppedInCommand{false};
VPhysicsThread* g_stepper = nullptr;
}  // namespace

TEST_F(VPhysicsThreadTest, CommandsActWhileTheWorkerIsOutsideItsSteps) {
  Make("physics\n{\n  async=1\n}\nlimits\n{\n  max_sim_time_per_frame=100000\n}\n", false);
  g_stepper = manager->GetPhysicsThread();
  manager->GetScene()->AddCar(new CountingCar());
  manager->Pause(false);
  g_stepper->SetTarget(100000000);  // keep the worker busy
  while (time->GetSimTime() < 5) std::this_thread::yield();
  VCommandWords::SetHandler("rain ",
                            [](const VCommandCall&) { g_workerStoppedInCommand = !g_stepper->IsEnabled(); });
  ExecCommand("rain 1", VCMD_CONSOLE);
  VCommandWords::ResetDefaults();
  EXPECT_TRUE(g_workerStoppedInCommand.load());
  EXPECT_TRUE(g_stepper->IsEnabled()) << "resumed after the command";
  // "pause" leaves it stopped.
  ExecCommand("pause", VCMD_CONSOLE);
  EXPECT_FALSE(g_stepper->IsEnabled());
  EXPECT_TRUE(manager->IsPaused());
}

namespace {

// A script manager as the script library hands one in: it counts.
struct CountingScripts {
  int runs[3] = {0, 0, 0};
  int removals = 0;
};
CountingScripts* g_scripts = nullptr;
std::vector<std::string> g_scriptCalls;
const VManager::ScriptManagerMaker kCountingScriptMaker = {
    [](VManager*) -> void* {
      g_scriptCalls.push_back("create");
      return g_scripts = new CountingScripts();
    },
    [](void* o) {
      g_scriptCalls.push_back("destroy");
      delete static_cast<CountingScripts*>(o);
      g_scripts = nullptr;
    },
    [](void* o, int kind) { static_cast<CountingScripts*>(o)->runs[kind]++; },
    [](void* o) {
      g_scriptCalls.push_back("remove all");
      static_cast<CountingScripts*>(o)->removals++;
    }};

}  // namespace

TEST_F(VPhysicsThreadTest, TheStepRunsTheScriptManagersListsWithoutAHook) {
  g_scriptCalls.clear();
  VManager::SetScriptManagerMaker(&kCountingScriptMaker);
  Make("limits\n{\n  max_sim_time_per_frame=2000\n}\n");
  ASSERT_NE(g_scripts, nullptr);
  EXPECT_EQ(manager->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object, g_scripts);
  manager->Pause(false);
  Frame(1024);
  EXPECT_EQ(g_scripts->runs[2], 1024);
  EXPECT_EQ(g_scripts->runs[0], 8);
  // The frame's paint list is the paint pass's, not the step's.
  EXPECT_EQ(g_scripts->runs[1], 0);
  manager->RunScripts(1);
  EXPECT_EQ(g_scripts->runs[1], 1);
  manager.reset();
  EXPECT_EQ(g_scriptCalls, (std::vector<std::string>{"create", "remove all", "destroy"}));
  VManager::SetScriptManagerMaker(nullptr);
}
