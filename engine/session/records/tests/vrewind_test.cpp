// Rewinding from the telemetry log: the check's refusals, and time, absolute
// and distance rewinds on a log recorded from a car driving along a straight
// road in +x.
#include <engine/session/vcartelemetry.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vlog.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrewind.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qinfo.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// Checks rewinding end to end: a manager with one car on a straight road is given a log, and the
// tests compare the car's state and the printed text after each rewind. The fixture builds the
// world, UseLog swaps in a log with chosen settings, and DriveLogged fills one with a drive whose
// position at any moment is easy to work out. Console text is appended to this string through the
// print hook, so a test clears it before comparing the output of one step.
std::string g_rewindConsole;

// Makes the gear visible at both ends of a rewind: GetTelemetry puts gearShown over whatever the
// base class filled in, and SetReplayState keeps the gear index that the rewind hands back.
class RewindCar : public VSceneCar {
 public:
  void GetTelemetry(VCarTelemetry* t) const override {
    VSceneCar::GetTelemetry(t);
    t->gearNumber = gearShown;
  }
  void SetReplayState(const VCarReplayState& s, bool interpolated) override {
    VSceneCar::SetReplayState(s, interpolated);
    gearIndex = s.gear;
  }
  int gearShown = 1;
  int gearIndex = -1;  // as last set
};

class RewindFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VManager::SetConsolePrintHook([](const char* t) { g_rewindConsole += t; });
    g_rewindConsole.clear();
    testkit::WriteFile("vorta.ini", "race\n{\n  quickstart=1\n}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    scene = manager->GetScene();
    // Lines stand at x = 0, 5, up to 495 with the right edge at z 10, so the logged drive at z 5,
    // which ends at x 300, stays on the road.
    for (int i = 0; i < 100; i++) {
      VSplineLine l;
      l.left[0] = l.right[0] = float(i) * 5;
      l.right[2] = 10;
      track.spline.AddLine(l);
    }
    track.spline.BuildAll();
    track.trackLength = track.spline.GetLength();
    scene->SetTrack(&track);
    car = new RewindCar();
    ASSERT_TRUE(scene->AddCar(car));
  }
  void TearDown() override {
    // The scene was given the address of track, and members are destroyed in reverse order, so
    // without this reset track would go before the manager. The hook stays set until the manager
    // is gone.
    manager.reset();
    VManager::SetConsolePrintHook(nullptr);
  }
  // A log of the given settings in the manager's log slot.
  VLog* UseLog(const std::string& logBlock) {
    const std::string text = "log\n{\n" + logBlock + "}\n";
    QInfo info("rewind_log.ini", QInfo::QUIET);
    info.ReadText(text.c_str(), text.size());
    VManagerSlot& slot = manager->GetSlot(VManager::SLOT_LOG);
    slot.Clear();
    VLog* log = new VLog(&info);
    // The slot keeps a void pointer, so its deleter must cast back to VLog for the right
    // destructor to run. The slot owns the log; use the returned pointer only until the next
    // UseLog.
    slot = VManagerSlot{log, [](void* o) { delete static_cast<VLog*>(o); }};
    return log;
  }
  // 1 s to 30 s: 10 m/s along x at y 0.5 and z 5, distance = x, shown gear
  // 1, 2, 3 from 0, 10 and 20 s; then the clock at 30 s.
  VLog* DriveLogged() {
    VLog* log =
        UseLog("enable=1\ntype=2\nperiod=10\ngroups\n{\nengine=1\norientation=1\nposition=1\nlap=1\n}\n");
    log->SetCar(car);
    // Steps match the log's period of 10 ms, which puts samples 0.1 m apart. Starting at 1000
    // leaves a first second without data, which the tests use as the time before the log.
    for (int t = 1000; t <= 30000; t += 10) {
      car->position.Set(float(t) * 0.01f, 0.5f, 5);
      car->trackDistance = float(t) * 0.01f;
      // Integer division changes the gear at whole multiples of 10 s: 9990 gives 1, 10000 gives 2
      // and 20000 gives 3. The single sample at 30000 gives 4.
      car->gearShown = 1 + t / 10000;
      log->SampleAt(t);
    }
    // Adds only the difference, so the clock lands on the last sample's time whatever it read
    // before.
    manager->GetTime()->AddSimTime(30000 - manager->GetTime()->GetSimTime());
    car->velocity.Set(10, 0, 0);
    car->rotation[0] = 0;  // some other heading
    car->rotation[2] = 1;
    car->rotation[6] = -1;
    car->rotation[8] = 0;
    return log;
  }

  testkit::TempDir dir{true};
  std::unique_ptr<VManager> manager;
  VScene* scene = nullptr;
  VTrack track;
  RewindCar* car = nullptr;
};

}  // namespace

// Each case spoils one setting and keeps the others good, so the reason can only come from that
// one. The good log at the end shows that a refusal does not outlast its log.
TEST_F(RewindFixture, CheckRefusesInOrder) {
  struct Case {
    const char* log;
    const char* reason;
  } cases[] = {
      {"enable=0\ntype=2\ngroups\n{\nengine=1\norientation=1\nposition=1\nlap=1\n}\n", "No log enabled"},
      {"enable=1\ntype=0\ngroups\n{\nengine=1\norientation=1\nposition=1\nlap=1\n}\n",
       "Log type must be RTD"},
      {"enable=1\ntype=2\ngroups\n{\nengine=1\norientation=1\nposition=1\n}\n",
       "Need at least engine/orientation/position/lap groups recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    UseLog(c.log);
    std::string why;
    EXPECT_FALSE(RewindCheck(&why));
    EXPECT_EQ(why, c.reason);
    g_rewindConsole.clear();
    RewindInfo();
    EXPECT_EQ(g_rewindConsole, std::string("Rewind impossible: ") + c.reason + "\n");
    g_rewindConsole.clear();
    // A marker position that a refused rewind must leave alone.
    car->position.Set(1, 2, 3);
    RewindTime(5);
    RewindAbsolute(5);
    RewindDistance(5);
    EXPECT_EQ(g_rewindConsole, std::string("Can't rewind in time: ") + c.reason +
                                   "\nCan't rewind absolute: " + c.reason +
                                   "\nCan't rewind distance: " + c.reason + "\n");
    EXPECT_EQ(car->position.x, 1) << "the car is not touched";
  }
  DriveLogged();
  g_rewindConsole.clear();
  RewindInfo();
  EXPECT_EQ(g_rewindConsole, "Rewind possible. Use 'rewind time' or 'rewind distance'\n");
}

TEST_F(RewindFixture, TimeAbsoluteAndDistanceTakeTheLoggedState) {
  DriveLogged();
  RewindTime(10);
  // 30000 less the first sample's 1000. Nothing clears the console after SetUp, so this also
  // requires that DriveLogged prints nothing.
  EXPECT_EQ(g_rewindConsole, "29000 ms available\n");
  // 10 s back from 30 s is 20 s, where x = 20000 * 0.01 = 200 and the shown gear is 1 + 2 = 3.
  EXPECT_NEAR(car->position.x, 200, 0.01);
  EXPECT_NEAR(car->position.y, 0.5, 0.001);
  EXPECT_NEAR(car->position.z, 5, 0.001);
  EXPECT_EQ(car->gearIndex, 4) << "shown gear 3 is gearbox index 4";
  EXPECT_EQ(car->velocity.Length(), 0) << "at rest where it was";
  // The road runs along +x: forward is x, up is y.
  EXPECT_NEAR(car->rotation[2], 1, 1e-4);
  EXPECT_NEAR(car->rotation[4], 1, 1e-4);
  EXPECT_NEAR(car->rotation[6], -1, 1e-4);
  EXPECT_TRUE(manager->GetFlags() & VManager::REWOUND);

  // Before the log's start: its start.
  RewindTime(100);
  // 100 s reaches back past the sample at 1 s, so the car gets that sample: x 10 and shown gear 1,
  // which is index 2.
  EXPECT_NEAR(car->position.x, 10, 0.01);
  EXPECT_EQ(car->gearIndex, 2);

  // 150 lies inside the log; 99999 is beyond its last distance of 300 and -5 is before its first,
  // and both end at the first sample.
  struct Case {
    float distance;
    float x;
  } cases[] = {{150, 150}, {99999, 10}, {-5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    RewindAbsolute(c.distance);
    EXPECT_NEAR(car->position.x, c.x, 0.01);
  }
  // RewindDistance counts back from the car's current distance, which is set here so that 300 - 50
  // = 250 holds whatever the earlier rewinds left.
  car->trackDistance = 300;
  RewindDistance(50);
  EXPECT_NEAR(car->position.x, 250, 0.01);
}

// A negative time or distance is a number but gets its own reply, while nan, inf, text, an empty
// argument and the overflowing 1e99 are answered as not being a usable number. The car stays at
// its marker position throughout.
TEST_F(RewindFixture, WordsRefuseAmountsThatWouldRewindForward) {
  DriveLogged();
  car->position.Set(7, 7, 7);
  struct Case {
    void (*handler)(const VCommandCall&);
    const char* args;
    const char* reply;
  } cases[] = {
      {CommandRewindTime, "-10", "Can't rewind in time: give a number of seconds of 0 or more\n"},
      {CommandRewindTime, "nan", "Can't rewind in time: give a number of seconds\n"},
      {CommandRewindTime, "inf", "Can't rewind in time: give a number of seconds\n"},
      {CommandRewindTime, "ten", "Can't rewind in time: give a number of seconds\n"},
      {CommandRewindDistance, "-3", "Can't rewind distance: give a number of metres of 0 or more\n"},
      {CommandRewindAbsolute, "1e99", "Can't rewind absolute: give a distance in metres\n"},
      {CommandRewindAbsolute, "", "Can't rewind absolute: give a distance in metres\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    g_rewindConsole.clear();
    VCommandCall call{"rewind", c.args, VCommandSource(0), nullptr};
    c.handler(call);
    EXPECT_EQ(g_rewindConsole, c.reply);
    EXPECT_EQ(car->position.x, 7);
  }
  g_rewindConsole.clear();
  VCommandCall call{"rewind time 5", "5", VCommandSource(0), nullptr};
  CommandRewindTime(call);
  // 5 s back from 30 s is 25 s, hence 250. Success on the same log shows that the refusals above
  // came from the amounts.
  EXPECT_NEAR(car->position.x, 250, 0.01);
  g_rewindConsole.clear();
  // The call still carries the argument 5, yet the plain word answers with the information text.
  CommandRewind(call);
  EXPECT_EQ(g_rewindConsole, "Rewind possible. Use 'rewind time' or 'rewind distance'\n");
}
