// Three computer-driven sample cars on the sample track under the race
// host: from their places they wait in neutral, go at the start and follow
// the track's road along its AI lines, the same way every run; from the
// track's own grid they race three laps to the flag.
#include <racehost/racehost.h>

#include <engine/session/vghost.h>
#include <engine/session/vghostset.h>
#include <engine/session/vlaprecords.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vresultstable.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vstartlights.h>
#include <engine/track/venv.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vwheel.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The drivers at their default performance on the sample installation's
// settings (its main ini's computer-driver keys) and the track's driving
// lines (ai/default.ini).
constexpr float kPerformance = 1.0f;

// The shipped main ini's "ai" block (the computer drivers' settings).
std::string ShippedAISettings() {
  const std::string shipped = testkit::ReadFile(VT_SOURCE_DIR "/data/vorta.ini");
  const size_t a = shipped.find("\nai\n{\n");
  if (a == std::string::npos) return "";
  const size_t b = shipped.find("\n}\n", a + 1);
  return b == std::string::npos ? "" : shipped.substr(a + 1, b + 3 - (a + 1));
}

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() {
  return g_now.load();
}

struct Result {
  std::vector<float> distance;  // m driven, per car
  std::vector<int> gear, state, onRoad;
  bool operator==(const Result& o) const {
    return distance == o.distance && gear == o.gear && state == o.state;
  }
};

class RaceHostAI : public ::testing::Test {
 protected:
  void SetUp() override {
    // The track folder is the test's own: loading writes its collision cache.
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    testkit::WriteFile(
        "vorta.ini",
        "physics\n{\n  async=0\n}\ngraphics\n{\n  default_font=din14\n}\naudio\n{\n  enable=0\n}\n"
        "race\n{\n  laps=3\n}\n" +
            ShippedAISettings());
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host AI test", 64, 64));
    marlGetDGlobal();
    // The computer drivers run through the engine's scene table, which the
    // manager's start-up installs.
    QTimer::SetClock(FakeNow);
  }
  void TearDown() override {
    QTimer::SetClock(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // A race of three computer cars for `seconds` of racing.
  Result Race(int seconds, int* neutralOnGrid) {
    g_now = 100;
    RaceHost::Options o;
    o.car = "sample";
    o.cars = 3;
    o.maxSimTimePerFrame = 20;
    RaceHost host(o);
    EXPECT_TRUE(host.IsOk());
    Result r;
    if (!host.IsOk()) return r;
    for (int i = 0; i < 3; i++) {
      host.GetVehicle(i)->EnableAI();
      host.GetVehicle(i)->robot->performance = kPerformance;
    }
    if (rain > 0) host.GetManager()->GetEnvironment()->SetRain(rain);
    VRace* race = host.GetManager()->GetRace();
    race->StartEvent();
    // On the road after the start line, one behind the other, facing along
    // it (the sample track's grid slots face the other way).
    const VTrack* track = host.GetTrack();
    for (int i = 0; i < 3; i++) {
      float pos[3], back[3];
      const float lateral[3] = {0.3f, 0.7f, 0.5f};
      track->GetSplinePos(60 - 12 * float(i), lateral[i], pos, back);
      host.GetVehicle(i)->PlaceOnGrid(DVector3(pos[0], pos[1] + 0.3f, pos[2]),
                                      DVector3(back[0], back[1] + 0.3f, back[2]));
    }
    host.Start();
    for (int i = 0; i < 25; i++) {  // half a second on the grid
      g_now += 20;
      host.Frame();
    }
    *neutralOnGrid = 0;
    for (int i = 0; i < 3; i++) *neutralOnGrid += host.GetVehicle(i)->GetGearBox()->GetGear() == 0;
    race->TriggerLights();
    for (int i = 0; i < 1000 && race->GetState() != VRace::RUNNING; i++) {
      g_now += 20;
      host.Frame();
    }
    EXPECT_EQ(race->GetState(), VRace::RUNNING);
    for (int i = 0; i < seconds * 50; i++) {
      g_now += 20;
      host.Frame();
    }
    for (int i = 0; i < 3; i++) {
      VCar* c = host.GetVehicle(i);
      r.distance.push_back(c->GetLapDistance());  // no line crossed yet
      r.gear.push_back(c->GetGearBox()->GetGear());
      r.state.push_back(c->robot->GetState());
      int onRoad = 0;
      for (int w = 0; w < c->GetWheelCount(); w++) onRoad += (c->GetWheelPart(w)->surface.flags & 1) != 0;
      r.onRoad.push_back(onRoad);
    }
    return r;
  }

  testkit::TempDir dir{true};
  float rain = 0;  // the environment's rain during Race
};

}  // namespace

TEST_F(RaceHostAI, ThreeComputerCarsDriveTheSampleTrackReproducibly) {
  int neutral = 0;
  const Result a = Race(8, &neutral);
  EXPECT_EQ(neutral, 3) << "in neutral on the grid";
  ASSERT_EQ(a.distance.size(), 3u);
  for (int i = 0; i < 3; i++) {
    std::printf("car %d: %.1f m along the road, gear %d, state %d, %d wheels on the road\n", i, a.distance[i],
                a.gear[i], a.state[i], a.onRoad[i]);
    EXPECT_GT(a.distance[i], 60 - 12 * i + 50) << "car " << i << " drives along the road";
    EXPECT_GE(a.gear[i], 2) << "car " << i << " in a forward gear";
    EXPECT_EQ(a.state[i], VRobot::STATE_DRIVING) << "car " << i;
    EXPECT_EQ(a.onRoad[i], 4) << "car " << i << " on the road";
  }
  int again = 0;
  const Result b = Race(8, &again);
  EXPECT_EQ(a, b) << "the same race again";
}

// Three computer cars race three laps from the track's grid: the lights,
// the race to every car's flag, the results, the lap records and the ghost
// of the local car's best lap. Every car's lap times into laps.
static void RaceHostAIThreeLaps(std::vector<int>* laps) {
  g_now = 100;
  RaceHost::Options o;
  o.car = "sample";
  o.cars = 3;
  o.maxSimTimePerFrame = 20;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  // The drivers take the race's performance (race.ai.performance).
  for (int i = 0; i < 3; i++) {
    host.GetVehicle(i)->EnableAI();
    EXPECT_FLOAT_EQ(host.GetVehicle(i)->robot->performance, kPerformance);
  }
  VRace* race = host.GetManager()->GetRace();
  VTrack* track = host.GetTrack();
  race->StartEvent();
  host.Start();
  for (int i = 0; i < 25; i++) {  // half a second on the grid
    g_now += 20;
    host.Frame();
  }
  // On the grid behind the line, facing along the road.
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(testing::Message() << "car " << i);
    VCar* c = host.GetVehicle(i);
    EXPECT_LT(c->trackDistance, 0.0f) << "behind the line";
    EXPECT_GT(c->trackDistance, -30.0f) << "just behind the line";
    float pos[3], back[3];
    ASSERT_TRUE(track->GetSplinePos(track->trackLength + c->trackDistance, 0.5f, pos, back));
    const float fx = c->rotation[2], fz = c->rotation[8];
    EXPECT_GT(fx * (pos[0] - back[0]) + fz * (pos[2] - back[2]), 0.0f) << "faces along the road";
  }
  // The start lights: five stages at their default timing, green at the last.
  race->TriggerLights();
  for (int i = 0; i < 1000 && race->GetState() != VRace::RUNNING; i++) {
    g_now += 20;
    host.Frame();
  }
  ASSERT_EQ(race->GetState(), VRace::RUNNING);
  EXPECT_EQ(host.GetStartLights()->GetShownStage(), VStartLights::STAGES - 1) << "green at the last stage";
  // Three laps of about 1 km at the lines' pace, run to every car's flag:
  // bounded at eight minutes of racing. No car leaves the road: no driver
  // ever has to recover.
  int departures[3] = {0, 0, 0};
  bool offRoad[3] = {false, false, false};
  for (int i = 0; i < 8 * 60 * 50 && race->GetState() < VRace::ALL_FINISHED; i++) {
    g_now += 20;
    host.Frame();
    for (int k = 0; k < 3; k++) {
      // Off the road the driver turns to its recovery.
      const bool off = host.GetVehicle(k)->robot->GetState() == VRobot::STATE_RECOVER;
      if (off && !offRoad[k]) departures[k]++;
      offRoad[k] = off;
    }
  }
  for (int k = 0; k < 3; k++) EXPECT_EQ(departures[k], 0) << "car " << k << " left the road";
  ASSERT_EQ(race->GetState(), VRace::ALL_FINISHED) << "every car sees the flag";
  // The distances as the step after the flag reads them: a car's distance
  // takes its last crossing at its next step.
  g_now += 20;
  host.Frame();
  EXPECT_EQ(race->GetFinishedCount(), 3);
  VLapTiming* timing = host.GetLapTiming();
  int fastest = 0;
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(testing::Message() << "car " << k);
    VCar* c = host.GetVehicle(k);
    EXPECT_TRUE(c->flags & VSceneCar::FLAG_FINISHED);
    EXPECT_EQ(timing->GetCurrentLap(c), 3);
    // Each lap's time against the lap's length: at most the lines' top
    // speed (the car's ai.max_velocity, 50 m/s), and quicker than 20 m/s,
    // more than the lines give the tightest bend (the lines' default 15 m/s
    // would take over a minute).
    for (int l = 0; l < 3; l++) {
      const float seconds = timing->GetLapTime(c, l) / 1000.0f;
      EXPECT_GT(seconds, track->trackLength / 50.0f) << "lap " << l;
      EXPECT_LT(seconds, track->trackLength / 20.0f) << "lap " << l;
    }
    // The distance counts the laps: three of them and a little more. A car
    // pulled over with its first wheel off the road would read the laps
    // alone (off the road a car has no lap distance).
    EXPECT_GT(c->GetTotalDistance(), 3 * track->trackLength) << "pulled over on the road";
    EXPECT_LT(c->GetTotalDistance(), 3 * track->trackLength + 200);
    if (timing->GetBestLap(c) < timing->GetBestLap(host.GetVehicle(fastest))) fastest = k;
    for (int l = 0; l < 3; l++) laps->push_back(timing->GetLapTime(c, l));
  }
  // The results by race time, with each car's grid slot.
  const VResultsTable* results = host.GetRaceView()->GetResults(VRace::SESSION_RACE);
  ASSERT_EQ(results->GetCount(), 3);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(testing::Message() << "result " << i);
    const VResultsTable::Entry* e = results->GetEntry(i);
    std::printf("result %d: car %d, grid %d, laps %d, %d ms\n", i, e->carIndex, e->gridPosition, e->lapsDone,
                e->totalTime);
    EXPECT_EQ(e->gridPosition, e->carIndex) << "car i started from slot i";
    EXPECT_EQ(e->lapsDone, 3);
    if (i > 0) {
      EXPECT_GE(e->totalTime, results->GetEntry(i - 1)->totalTime);
      // The earlier finisher has driven on for longer: the order of the distances is that of the results.
      EXPECT_GT(host.GetVehicle(results->GetEntry(i - 1)->carIndex)->GetTotalDistance(),
                host.GetVehicle(e->carIndex)->GetTotalDistance());
    }
  }
  // The lap records take the best lap; they are written on pause.
  EXPECT_EQ(timing->GetTrackRecords()->GetLapTime(0), timing->GetBestLap(host.GetVehicle(fastest)));
  host.GetManager()->GetScene()->SaveResults();
  const std::string saved = testkit::ReadFile("data/tracks/ringwood/bestlaps.ini");
  EXPECT_NE(saved.find(std::to_string(timing->GetBestLap(host.GetVehicle(fastest)))), std::string::npos)
      << saved;
  // The local car's best lap was recorded as the ghost of the heat: saved
  // and read back it is the same lap.
  VCar* local = host.GetVehicle(0);
  VGhostSet* ghosts = host.GetGhosts();
  ASSERT_NE(ghosts, nullptr);
  const VGhost* best = ghosts->GetBestOfHeat();
  EXPECT_EQ(best->GetLapTime(), timing->GetBestLap(local));
  EXPECT_GT(best->GetKeyCount(), 100);
  ASSERT_TRUE(ghosts->SaveHeat(track->GetDir().cstr(), "e2e"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(track->GetDir().cstr()) / "ghosts/e2e.ghost"));
  VGhostSet loaded;
  ASSERT_TRUE(loaded.LoadPlayback(track->GetDir().cstr(), "e2e"));
  EXPECT_EQ(loaded.GetPlayback()->GetLapTime(), best->GetLapTime());
  EXPECT_EQ(loaded.GetPlayback()->GetKeyCount(), best->GetKeyCount());
}

TEST_F(RaceHostAI, ThreeComputerCarsRaceThreeLapsFromTheGridToTheFlagReproducibly) {
  std::vector<int> first, again;
  RaceHostAIThreeLaps(&first);
  if (HasFatalFailure()) return;
  RaceHostAIThreeLaps(&again);
  EXPECT_EQ(first, again) << "the same race again, lap for lap";
}

// A computer car pushed off the road halfway round its first lap is put
// back where it left the road (not at the start line) once it has waited
// off it, and loses no lap: it finishes its three laps with them all
// counted.
TEST_F(RaceHostAI, ACarPutBackAfterLeavingTheRoadLosesNoLap) {
  g_now = 100;
  RaceHost::Options o;
  o.car = "sample";
  o.cars = 1;
  o.maxSimTimePerFrame = 20;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VCar* car = host.GetVehicle(0);
  car->EnableAI();
  VRace* race = host.GetManager()->GetRace();
  VTrack* track = host.GetTrack();
  race->StartEvent();
  host.Start();
  for (int i = 0; i < 25; i++) {  // half a second on the grid
    g_now += 20;
    host.Frame();
  }
  race->TriggerLights();
  for (int i = 0; i < 1000 && race->GetState() != VRace::RUNNING; i++) {
    g_now += 20;
    host.Frame();
  }
  ASSERT_EQ(race->GetState(), VRace::RUNNING);
  const auto frame = [&host] {
    g_now += 20;
    host.Frame();
  };
  for (int i = 0; i < 3000 && car->GetTrackDistance() < 500; i++) frame();
  const float left = car->GetTrackDistance();
  ASSERT_GT(left, 400.0f);
  // Pushed 15 m across the road, off it.
  float pos[3], back[3];
  ASSERT_TRUE(track->GetSplinePos(left, 0.5f, pos, back));
  const DVector3 along(pos[0] - back[0], 0, pos[2] - back[2]);
  const float n = std::sqrt(along.x * along.x + along.z * along.z);
  car->SetPosition(DVector3(pos[0] - along.z / n * 15, pos[1] + 1, pos[2] + along.x / n * 15));
  car->SetVelocity(DVector3(0, 0, 0));
  bool recovered = false;
  for (int i = 0; i < 20 * 50 && !recovered; i++) {
    frame();
    recovered = car->robot->GetState() == VRobot::STATE_DRIVING && car->GetTrackDistance() > 0;
  }
  ASSERT_TRUE(recovered) << "put back on the road";
  EXPECT_NEAR(car->GetTrackDistance(), left, 30.0f) << "where it left the road, not at the start line";
  for (int i = 0; i < 8 * 60 * 50 && race->GetState() < VRace::ALL_FINISHED; i++) frame();
  ASSERT_EQ(race->GetState(), VRace::ALL_FINISHED) << "it finishes";
  VLapTiming* timing = host.GetLapTiming();
  EXPECT_EQ(timing->GetCurrentLap(car), 3);
  for (int l = 0; l < 3; l++) EXPECT_GT(timing->GetLapTime(car, l), 0) << "lap " << l << " counted";
}

// The off-track reset of a car driven by its driver (assist.time_allowed_offroad):
// put back where the car left the road, not at the start line.
TEST_F(RaceHostAI, OffTrackResetPutsTheCarBackWhereItLeftTheRoad) {
  testkit::WriteFile("vorta.ini",
                     testkit::ReadFile("vorta.ini") + "assist\n{\n  time_allowed_offroad=2000\n}\n");
  g_now = 100;
  RaceHost::Options o;
  o.car = "sample";
  o.cars = 1;
  o.maxSimTimePerFrame = 20;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VCar* car = host.GetVehicle(0);
  const VTrack* track = host.GetTrack();
  host.Start();
  const auto frame = [&host] {
    g_now += 20;
    host.Frame();
  };
  for (int i = 0; i < 25; i++) frame();
  // Standing on the road 300 m round the lap, then pushed 15 m off it.
  const float left = 300;
  float pos[3], back[3];
  ASSERT_TRUE(track->GetSplinePos(left, 0.5f, pos, back));
  car->PlaceOnGrid(DVector3(pos[0], pos[1] + 0.3f, pos[2]), DVector3(back[0], back[1] + 0.3f, back[2]));
  for (int i = 0; i < 50; i++) frame();
  ASSERT_NEAR(car->GetLapDistance(), left, 5.0f);
  const DVector3 along(pos[0] - back[0], 0, pos[2] - back[2]);
  const float n = std::sqrt(along.x * along.x + along.z * along.z);
  car->SetPosition(DVector3(pos[0] - along.z / n * 15, pos[1] + 1, pos[2] + along.x / n * 15));
  car->SetVelocity(DVector3(0, 0, 0));
  for (int i = 0; i < 50; i++) frame();
  ASSERT_EQ(car->GetLapDistance(), 0.0f) << "off the road";
  for (int i = 0; i < 3 * 50; i++) frame();  // past the 2 s allowed
  EXPECT_NEAR(car->GetLapDistance(), left, 10.0f) << "back where it left the road";
  EXPECT_NEAR(car->position.x, pos[0], 3.0f);
  EXPECT_NEAR(car->position.z, pos[2], 3.0f);
}

// In the rain (its grip factor from the main settings) every wheel grips
// less: from the same start the cars cover less road in the same time.
TEST_F(RaceHostAI, InTheRainTheCarsAreSlower) {
  int neutral = 0;
  const Result dry = Race(8, &neutral);
  testkit::WriteFile("vorta.ini", testkit::ReadFile("vorta.ini") +
                                      "environment\n{\n  rain\n  {\n    grip_factor=0.2\n  }\n}\n");
  rain = 1;
  const Result wet = Race(8, &neutral);
  ASSERT_EQ(dry.distance.size(), 3u);
  ASSERT_EQ(wet.distance.size(), 3u);
  for (int i = 0; i < 3; i++) {
    std::printf("car %d: %.1f m dry, %.1f m wet\n", i, dry.distance[i], wet.distance[i]);
    EXPECT_LT(wet.distance[i], dry.distance[i] - 5) << "car " << i;
  }
}
