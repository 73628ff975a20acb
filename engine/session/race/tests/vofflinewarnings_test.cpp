// The off-track watch: the no-wheel, off-road and standstill timers count
// down on screen from half their allowed time and put the car back on the
// track at its end, unless another car is near along the track (measured
// both ways across the start line).
#include <engine/session/vinfopaint.h>
#include <engine/session/vmanager.h>
#include <engine/session/vofflinewarnings.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/track/vtrack.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

namespace {

// A car whose three timers the test sets.
class TimedCar : public VSceneCar {
 public:
  // `which` is one of the TIMER_ constants and indexes the array directly, so the test sets a
  // timer by writing to it.
  int GetAssistTime(int which) const override { return timers[which]; }
  void ResetAssistTimer(int which) override {
    timers[which] = 0;
    // Counted because two outcomes must be told apart: a reset timer, when a car is near, and a
    // placed car.
    resets++;
  }
  int timers[3] = {};
  int resets = 0;
};

// Counts calls to the placing hook, whose lambda captures nothing and so cannot reach the fixture.
int g_placed = 0;

class VOfflineWarningsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_placed = 0;
    // The watch fills in its own hooks first. The fake placing function is set after that, so it
    // is the one that remains.
    VOfflineWarnings::FillRaceHooks(&hooks);
    hooks.placeCarOnTrack = [](VSceneCar*, float distance, bool exact) {
      // The watch asks for distance -1 and an exact placing; a change to either argument fails any
      // test that places the car.
      EXPECT_EQ(distance, -1);
      EXPECT_TRUE(exact);
      g_placed++;
    };
    VRace::SetHooks(&hooks);
  }
  void TearDown() override {
    // The manager is destroyed while the hooks are still set, and the static pointer is cleared
    // before `hooks` itself goes.
    manager.reset();
    VRace::SetHooks(nullptr);
  }
  void Make(const std::string& assist) {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile("vorta.ini", "assist\n{\n" + assist + "}\n");
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    manager->SetInfoPaint(new VInfoPaint());  // no window: one without its font
    // The length is what a distance across the start line is measured with: from 10 to 990 is 20
    // this way round.
    track.trackLength = 1000;
    manager->GetScene()->SetTrack(&track);
    car = new TimedCar();
    car->trackDistance = 10;
    manager->GetScene()->AddCar(car);
    // The watch looks at the focused car, so without this call the checks would do nothing.
    manager->GetScene()->SetFocusCar(car);
    race = manager->GetRace();
  }
  std::string Info() const {
    const char* t = manager->GetInfoPaint()->GetText();
    return t ? t : "";
  }
  bool Warning() const { return (race->GetFlags() & VRace::FLAG_WARNING) != 0; }

  testkit::TempDir dir{true};
  VRaceHooks hooks;
  VTrack track;
  std::unique_ptr<VManager> manager;
  VRace* race = nullptr;
  TimedCar* car = nullptr;
};

}  // namespace

TEST_F(VOfflineWarningsTest, OffRoadCountsDownFromHalfTheTimeAndResetsAtTheEnd) {
  // Half of 10000 is 5000, and the limit is strict: 5000 shows nothing, 5001 does. At 5001 there
  // are 4999 ms left, shown as 5. Placing is strict too: 10000 still warns and 10001 places the
  // car.
  Make("  time_allowed_offroad=10000\n");
  const struct {
    int timer;
    const char* info;
    bool warning;
    int placed;
  } cases[] = {{4000, "", false, 0},
               {5000, "", false, 0},
               {5001, "Off the road: reset in 5", true, 0},
               {9000, "Off the road: reset in 1", true, 0},
               {10000, "Off the road: reset in 0", true, 0},
               {10001, "Off the road: reset in 0", true, 1},
               {0, "", false, 1}};
  for (const auto& c : cases) {
    car->timers[VSceneCar::TIMER_OFF_ROAD] = c.timer;
    VOfflineWarnings::CheckWarnings(race);
    EXPECT_EQ(Info(), c.info) << c.timer;
    EXPECT_EQ(Warning(), c.warning) << c.timer;
    // The expected count is a running total, so the last row still has 1: a timer back at 0 clears
    // text and flag but places nothing more.
    EXPECT_EQ(g_placed, c.placed) << c.timer;
  }
}

TEST_F(VOfflineWarningsTest, NoWheelComesFirstAndEachTextFollowsItsTimer) {
  // Warnings start at half of each time: 2000 off the road, 1000 without wheel contact and 3000
  // standing still.
  Make("  time_allowed_offroad=4000\n  time_allowed_nowheel=2000\n  time_allowed_novelocity=6000\n");
  car->timers[VSceneCar::TIMER_OFF_ROAD] = 3000;
  car->timers[VSceneCar::TIMER_NO_WHEEL] = 1500;
  VOfflineWarnings::CheckWarnings(race);
  // Both timers are past their half here, and one text is shown. The off-road one appears at the
  // next check after wheel contact returns.
  EXPECT_EQ(Info(), "No wheel contact: reset in 1");
  car->timers[VSceneCar::TIMER_NO_WHEEL] = 0;
  VOfflineWarnings::CheckWarnings(race);
  EXPECT_EQ(Info(), "Off the road: reset in 1");
  car->timers[VSceneCar::TIMER_OFF_ROAD] = 0;
  car->timers[VSceneCar::TIMER_NO_VELOCITY] = 3500;
  VOfflineWarnings::CheckWarnings(race);
  EXPECT_EQ(Info(), "Standing still: reset in 3");
}

TEST_F(VOfflineWarningsTest, ACarNearAlongTheTrackStopsTheReset) {
  Make("  time_allowed_offroad=1000\n  distance_allowed_reset=30\n");
  auto* other = new VSceneCar();
  manager->GetScene()->AddCar(other);
  // Focus is set again once the second car has joined, so that the check below watches `car` and
  // not `other`.
  manager->GetScene()->SetFocusCar(car);
  // The other car just behind across the start line is 20 m away, not 980.
  const struct {
    float at;
    bool near;
  } cases[] = {{990, true}, {35, true}, {45, false}, {500, false}, {975, false}};
  for (const auto& c : cases) {
    other->trackDistance = c.at;
    car->timers[VSceneCar::TIMER_OFF_ROAD] = 1001;
    car->resets = 0;
    g_placed = 0;
    VOfflineWarnings::CheckWarnings(race);
    // The two outcomes exclude each other: a near car resets the timer and leaves the car where it
    // is, otherwise the car is placed and the timer is left alone.
    EXPECT_EQ(car->resets, c.near ? 1 : 0) << c.at;
    EXPECT_EQ(g_placed, c.near ? 0 : 1) << c.at;
  }
  // `other` is still at 975 from the last case: 10 back to the line and 25 beyond it make 35.
  EXPECT_FLOAT_EQ(VOfflineWarnings::GetNearestCarDistance(car, false), 35);
  // Hidden cars and (on request) flagged cars do not count.
  other->raceFlags = VSceneCar::RACE_FLAG_CAR_PROBLEM;
  EXPECT_FLOAT_EQ(VOfflineWarnings::GetNearestCarDistance(car, true), VOfflineWarnings::NO_CAR_DISTANCE);
  other->flags |= VSceneCar::FLAG_HIDDEN;
  // A hidden car is left out even when flagged cars are asked for.
  EXPECT_FLOAT_EQ(VOfflineWarnings::GetNearestCarDistance(car, false), VOfflineWarnings::NO_CAR_DISTANCE);
}

TEST_F(VOfflineWarningsTest, WithoutADistanceSettingNoCarIsNearEnough) {
  Make("  time_allowed_novelocity=2000\n");
  auto* other = new VSceneCar();
  // At distance 0 this car would stop the reset under any positive setting, so the placing below
  // shows that the check is off without one.
  other->trackDistance = 10;  // level with the car
  manager->GetScene()->AddCar(other);
  manager->GetScene()->SetFocusCar(car);
  car->timers[VSceneCar::TIMER_NO_VELOCITY] = 2001;
  VOfflineWarnings::CheckWarnings(race);
  EXPECT_EQ(g_placed, 1);
  EXPECT_EQ(car->resets, 0);
  // No focused car: nothing.
  manager->GetScene()->SetFocusCar(nullptr);
  // The timer still reads 2001, so a second placing would be counted if the watch ran without a
  // focused car.
  VOfflineWarnings::CheckWarnings(race);
  EXPECT_EQ(g_placed, 1);
}
