// The race director: a race and a qualifying walk their eight states from
// synthetic finishes, the time limit ends a session, the automatic return
// on a point-to-point track, and the edges that must not be taken.
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

namespace {

// The tests use two clocks. This one stands in for the system timer and paces the start lights;
// simulated time, moved by Advance, drives cool-down, time limit and automatic return.
uint32_t g_raceNow = 0;
uint32_t RaceNow() {
  return g_raceNow;
}
std::string g_raceConsole;
std::vector<std::string> g_raceEvents;

class VRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_raceNow = 5000;
    g_raceConsole.clear();
    g_raceEvents.clear();
    // The fake clock is installed before Make builds a manager, so nothing in the session reads
    // the real time.
    QTimer::SetClock(RaceNow);
    VManager::SetConsolePrintHook([](const char* t) { g_raceConsole += t; });
    hooks.event = [](const char* name) { g_raceEvents.push_back(name); };
    VRace::SetHooks(&hooks);
  }
  void TearDown() override {
    // The manager must go while clock and hooks are still in place. They are static, and `hooks`
    // is a member of this fixture, so they are taken back right after.
    manager.reset();
    VRace::SetHooks(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    QTimer::SetClock(nullptr);
  }
  // The keys are pasted into the race block, so each needs its own newline. The track is set
  // before the car joins, and `race` and `car` are borrowed pointers that end with the manager.
  void Make(const std::string& raceKeys) {
    testkit::WriteFile("vorta.ini", "race\n{\n  quickstart=1\n" + raceKeys + "}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->GetScene()->SetTrack(&track);
    race = manager->GetRace();
    ASSERT_NE(race, nullptr);
    car = new VSceneCar();
    manager->GetScene()->AddCar(car);
  }
  // Moving the time changes no state by itself; the race acts on it in the next frame.
  void Advance(int ms) { manager->GetTime()->AddSimTime(ms); }
  // Frames until the state changes (at most n).
  void Frames(int n = 1) {
    // One round is an update followed by a paint. All n rounds run even if the state changes
    // early, which the tests use to show that a state holds.
    for (int i = 0; i < n; i++) {
      race->FrameUpdate();
      race->PaintStart();
    }
  }
  // From waiting for cars to running.
  void ToRunning() {
    EXPECT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
    Frames();
    EXPECT_EQ(race->GetState(), VRace::START_SCENE);
    // Triggering enters the lights state at once, without a frame.
    race->TriggerLights();
    EXPECT_EQ(race->GetState(), VRace::START_LIGHTS);
    g_raceNow += 10;  // four lights of 1 ms each (quick start)
    Frames();
    EXPECT_EQ(race->GetState(), VRace::RUNNING);
  }

  testkit::TempDir dir{true};
  VTrack track;
  VRaceHooks hooks;
  std::unique_ptr<VManager> manager;
  VRace* race = nullptr;
  VSceneCar* car = nullptr;
};

}  // namespace

TEST_F(VRaceTest, ARaceWalksItsEightStates) {
  Make("  laps=3\n  cooldown_time_race=2\n");
  race->StartEvent();
  EXPECT_EQ(race->GetSessionType(), VRace::SESSION_RACE);
  EXPECT_EQ(race->GetLaps(), 3);
  // Starting the event resets the race, and the two events arrive in this order.
  EXPECT_EQ(g_raceEvents, (std::vector<std::string>{"onreset", "postreset"}));
  ToRunning();
  race->WaveFinishFlag();
  EXPECT_EQ(race->GetState(), VRace::FINISH_FLAG);
  // In a race the flag does not end the session by itself: the state holds until the cars in the
  // scene are marked as finished.
  Frames(3);
  EXPECT_EQ(race->GetState(), VRace::FINISH_FLAG) << "the car has not finished";
  car->flags |= VSceneCar::FLAG_FINISHED;
  Frames();
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED);
  // The view changes along with the state, so the result screen needs no call from outside.
  EXPECT_EQ(race->GetRaceView(), 4);
  // The setting is 2 seconds and the time is in milliseconds: at 1999 the cool-down holds, and at
  // exactly 2000 it is over.
  Advance(1999);
  Frames();
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED) << "cool-down";
  Advance(1);
  Frames();
  EXPECT_EQ(race->GetState(), VRace::FADING_OUT);
  Frames();
  EXPECT_EQ(race->GetState(), VRace::INACTIVE);
  // No session comes after the race, so leaving the fade ends the game. After a qualifying the
  // same step starts the race instead.
  EXPECT_TRUE(manager->IsGameOver());
  // The session's race reset first put the scene's car back on the grid.
  EXPECT_EQ(g_raceConsole,
            "Car 0: pos -1\nBegin Start scene!\n#race_started\nRace has started!\nFinish flag waved\nAll "
            "cars finished.\nVRace:OutRaceResults\n"
            "OKForNextSession: 1\nStop MV slaves\n");
  EXPECT_EQ(g_raceEvents.back(), "on_allfinished");
  // 0 to 7 are the eight states. 8 lies one past them and still has to give a printable name.
  for (int s = 0; s <= 8; s++) EXPECT_STRNE(VRace::StateName(s), "");
  EXPECT_STREQ(VRace::StateName(8), "<?racestate?>");
  EXPECT_STREQ(VRace::StateName(6), "Fading out");
}

TEST_F(VRaceTest, AQualifyingEndsAtItsFinishFlagAndTheRaceFollows) {
  // Qualifying laps in the settings put a qualifying before the race, and each session takes its
  // own lap count: 2, then 3.
  Make("  qualify_laps=2\n  laps=3\n");
  race->StartEvent();
  EXPECT_EQ(race->GetSessionType(), VRace::SESSION_QUALIFY);
  EXPECT_EQ(race->GetLaps(), 2);
  ToRunning();
  race->WaveFinishFlag();
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED) << "no waiting for the other cars";
  Frames();
  EXPECT_EQ(race->GetState(), VRace::FADING_OUT);
  // Without a multiplayer session no grid is sent: the race follows at once.
  Frames();
  EXPECT_EQ(race->GetSessionType(), VRace::SESSION_RACE);
  EXPECT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
  EXPECT_EQ(race->GetLaps(), 3);
  EXPECT_FALSE(manager->IsGameOver());
}

TEST_F(VRaceTest, InAMultiplayerSessionTheQualifyingWaitsForTheNextGrid) {
  // Set before Make, so the session knows from its first frame that it is a multiplayer one.
  hooks.inMultiplayer = [] { return true; };
  Make("  qualify_time=60\n  laps=3\n");
  race->StartEvent();
  ToRunning();
  race->WaveFinishFlag();
  // The first frame reaches the fade. Without the wait for a grid the second would already start
  // the race, as in the test above; the other frames show that it holds.
  Frames(5);
  EXPECT_EQ(race->GetState(), VRace::FADING_OUT);
  race->SetNextGridArrived();
  Frames();
  EXPECT_EQ(race->GetSessionType(), VRace::SESSION_RACE);
  // The flag is used up on entering the race; left set, it would let a later session go on without
  // waiting for its own grid.
  EXPECT_EQ(race->GetFlags() & VRace::FLAG_NEXT_GRID, 0u);
}

TEST_F(VRaceTest, TheTimeLimitEndsTheSession) {
  Make("  max_time_race=1\n");
  race->StartEvent();
  // No laps key is given, so time alone can end this session.
  EXPECT_EQ(race->GetLaps(), VRace::NO_LAP_LIMIT);
  ToRunning();
  Advance(999);
  Frames();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  // The limit is reached at exactly 1000 ms. One frame goes from running to all finished, although
  // the car was not marked as finished.
  Advance(1);
  Frames();
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED);
}

// Times, counts and the lights' pace from the settings (or from a master's
// race settings on a multi-screen slave, as any text): a value outside its
// range is refused with a warning naming the key and the default stays.
TEST_F(VRaceTest, SettingsOutOfRangeAreRefusedWithTheirKey) {
  // 3000000 seconds are 3000000000 ms, more than an int holds. 2147483 seconds would still fit as
  // milliseconds and are refused all the same. 4294967296 is 2^32, which would become 0 if cut to
  // 32 bits.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"countdown_start", "3000000"},    {"cooldown_time", "3000000"},
               {"cooldown_time_race", "2147483"}, {"startscene_time", "-1"},
               {"qualify_time", "3000000"},       {"max_time_race", "4294967296"},
               {"time_per_light", "2147483647"},  {"expected_cars", "100"}};
  for (const Case& c : cases) {
    manager.reset();
    // The capture starts before the manager is made, so a warning is caught whether it comes at
    // creation or at StartEvent.
    ReportCapture rc;
    Make(std::string("  ") + c.key + "=" + c.value + "\n");
    race->StartEvent();
    EXPECT_TRUE(rc.Warned(std::string("race.") + c.key)) << c.key << "\n" << rc.All();
    // 0 means no time limit. It must stay for the other keys too, since none of them may spill
    // into this one.
    EXPECT_EQ(race->GetMaxTime(), 0) << c.key;
  }
  manager.reset();
  Make("  max_time_race=604800\n");
  race->StartEvent();
  // 604800 seconds are seven days. The value is accepted and kept in milliseconds, which still
  // fits an int.
  EXPECT_EQ(race->GetMaxTime(), 604800000);
}

TEST_F(VRaceTest, RaceEndInSecondsBeyondAWeekIsRefused) {
  Make("");
  race->StartEvent();
  ToRunning();
  const int before = race->GetDeadline();
  {
    ReportCapture rc;
    // Below zero, one past the maximum and the largest int: each has to give one warning and leave
    // the deadline as it was.
    for (int seconds : {-1, VRace::MAX_SECONDS + 1, 2147483647}) race->EndRaceIn(seconds);
    EXPECT_EQ(rc.Count("VRace:EndRaceIn("), 3) << rc.All();
  }
  EXPECT_EQ(race->GetDeadline(), before);
  race->EndRaceIn(VRace::MAX_SECONDS);
  // The maximum itself is allowed. The deadline is an absolute simulated time in milliseconds,
  // counted from now.
  EXPECT_EQ(race->GetDeadline(), manager->GetTime()->GetSimTime() + VRace::MAX_SECONDS * 1000);
}

TEST_F(VRaceTest, APointToPointTrackReturnsAutomatically) {
  track.flags |= VTrack::POINT_TO_POINT;
  // auto_return_time is in milliseconds and the cool-down in seconds. 100 seconds keep the
  // cool-down from ending the session before the return at 500 ms.
  Make("  laps=1\n  auto_return_time=500\n  cooldown_time_race=100\n");
  race->StartEvent();
  ToRunning();
  race->WaveFinishFlag();
  car->flags |= VSceneCar::FLAG_FINISHED;
  Frames();
  ASSERT_EQ(race->GetState(), VRace::ALL_FINISHED);
  const int returnAt = race->GetAutoReturnTime();
  EXPECT_EQ(returnAt, manager->GetTime()->GetSimTime() + 500);
  // Earlier resets left events behind; clearing them makes the list below hold the return alone.
  g_raceEvents.clear();
  Advance(499);
  Frames();
  EXPECT_TRUE(g_raceEvents.empty());
  Advance(1);
  Frames();
  // The return is a restart followed by the usual reset events, and it leads back to waiting for
  // cars rather than into the fade.
  EXPECT_EQ(g_raceEvents, (std::vector<std::string>{"onrestart", "onreset", "postreset"}));
  EXPECT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
}

TEST_F(VRaceTest, TriggerLightsOutsideTheStartSceneChangesNothing) {
  Make("");
  race->StartEvent();
  for (int expected : {int(VRace::WAIT_FOR_CARS)}) {
    race->TriggerLights();
    EXPECT_EQ(race->GetState(), expected);
  }
  ToRunning();
  race->WaveFinishFlag();
  car->flags |= VSceneCar::FLAG_FINISHED;
  Frames();
  ASSERT_EQ(race->GetState(), VRace::ALL_FINISHED);
  g_raceConsole.clear();
  race->TriggerLights();
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED);
  EXPECT_EQ(g_raceConsole, "VRace:TriggerLights(); no start scene to end (state 'All cars finished')\n");
  race->WaveFinishFlag();
  race->AllCarsFinished();
  // The text up to the first newline is the TriggerLights message checked above. Both later calls
  // are refused as well, each with its own line.
  EXPECT_EQ(g_raceConsole.substr(g_raceConsole.find('\n') + 1),
            "WaveFinishFlag: already beyond finish flag\nAllCarsFinished; all car finished already\n");
}

TEST_F(VRaceTest, WaitsForTheExpectedCarsAndRaisesAZeroViewCount) {
  ReportCapture rc;
  // This test writes its own settings without quickstart and skips Make, since Make would already
  // add a car.
  testkit::WriteFile("vorta.ini", "race\n{\n  expected_cars=2\n}\nstats\n{\n  max_race_view=0\n}\n");
  manager = std::make_unique<VManager>(0);
  ASSERT_TRUE(manager->Create());
  race = manager->GetRace();
  EXPECT_TRUE(rc.Warned("stats.max_race_view cannot be <1; set to 1"));
  EXPECT_EQ(race->GetMaxRaceView(), 1);
  manager->GetScene()->AddCar(new VSceneCar());
  // One car of the expected two is not enough; the second lets the next update go on.
  race->FrameUpdate();
  EXPECT_EQ(race->GetState(), VRace::WAIT_FOR_CARS);
  manager->GetScene()->AddCar(new VSceneCar());
  race->FrameUpdate();
  EXPECT_EQ(race->GetState(), VRace::START_SCENE);
  // Painting looks for the race's pictures once, and runs without them.
  race->PaintStart();
  race->PaintStart();
  // The failed search is remembered, so the second paint neither looks nor reports again.
  EXPECT_EQ(rc.Count("Can't read race images"), 1);
  EXPECT_FALSE(race->HasImages());
}

// The race view a session starts with: one beyond the views (or beyond an
// int) is refused with a warning naming the key, and view 2 stays. The next
// view after any view set by hand is the next one round the count.
TEST_F(VRaceTest, AStartingRaceViewOutOfRangeKeepsTheSplits) {
  const struct {
    const char* value;
    int view;
    bool warned;
  } cases[] = {{"5", 5, false}, {"999", 999, false},     {"1000", 2, true},
               {"-1", 2, true}, {"2147483647", 2, true}, {"4294967301", 2, true}};
  // 999 is the highest view taken and 1000 the first refused. 4294967301 is 2^32 + 5 and would
  // pass as view 5 if cut to 32 bits, so the warning shows that the range is checked on the full
  // number.
  for (const auto& c : cases) {
    manager.reset();
    ReportCapture rc;
    testkit::WriteFile("vorta.ini", std::string("stats\n{\n  race_view=") + c.value + "\n}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    race = manager->GetRace();
    EXPECT_EQ(race->GetRaceView(), c.view) << c.value;
    EXPECT_EQ(rc.Warned("stats.race_view"), c.warned) << c.value << "\n" << rc.All();
  }
  // A view set by hand is not checked against the range. The step after it must cope with the
  // largest int, where adding 1 in an int would overflow.
  race->SetRaceView(2147483647);
  race->NextRaceView();
  EXPECT_EQ(race->GetRaceView(), 2);  // 2^31 mod 7
  race->SetRaceView(6);
  race->NextRaceView();
  // With seven views, 6 + 1 wraps round to 0.
  EXPECT_EQ(race->GetRaceView(), 0);
}

TEST(VRaceStateTest, AnotherMachinesStateIsTakenWhenItIsOne) {
  // The race is made without a manager, as taking over a state needs neither scene nor time.
  VRace race;
  EXPECT_TRUE(race.SetState(VRace::RUNNING));
  EXPECT_EQ(race.GetState(), VRace::RUNNING);
  // INACTIVE is the last state, so one past it is refused like -1 and 1000, and the state taken
  // before stays.
  for (int bad : {-1, VRace::INACTIVE + 1, 1000}) {
    EXPECT_FALSE(race.SetState(bad)) << bad;
    EXPECT_EQ(race.GetState(), VRace::RUNNING) << bad;
  }
}
