// The headless race host on the sample track: cars on the grid, frames
// stepped under an injected clock, the live replay recording them, and a
// crossed trigger line's command reaching the interpreter on the main
// thread; the same with the physics thread.
#include <racehost/racehost.h>

#include <engine/session/vlaprecords.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenehooks.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/track/pcurved.h>
#include <engine/track/vsun.h>
#include <engine/track/vtod.h>
#include <engine/track/vtrack.h>
#include <tessel/qcurve.h>
#include <tessel/qevent.h>
#include <tessel/qinfo.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <tessel/qtimer.h>

namespace {

std::atomic<uint32_t> g_now{0};
uint32_t FakeNow() {
  return g_now.load();
}

class RaceHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::LinkSampleData(std::filesystem::path(VT_SOURCE_DIR) / "data");
    g_now = 100;
    QTimer::SetClock(FakeNow);
  }
  void TearDown() override { QTimer::SetClock(nullptr); }
  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostTest, DrivesCarsOnTheSampleTrack) {
  RaceHost::Options o;
  o.cars = 3;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  ASSERT_GE(host.GetTrack()->grid.size(), 1u);
  const DVector3 start = host.GetCar(0)->position;
  host.Start();
  for (int i = 0; i < 10; i++) {
    g_now += 50;
    host.Frame();
  }
  VManager* m = host.GetManager();
  EXPECT_EQ(m->GetTime()->GetSimTime(), 500);
  EXPECT_EQ(host.GetCar(2)->steps, 500);
  const DVector3 end = host.GetCar(0)->position;
  const float dx = end.x - start.x, dz = end.z - start.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 10.0f, 0.01f) << "20 m/s for 0.5 s";
  VReplay* replay = m->GetReplay(0);
  // The first frame holds the cars after the first step (1 ms), the last
  // whole one those at 500 ms.
  EXPECT_EQ(replay->GetFirstTime(), 1);
  EXPECT_EQ(replay->GetLastTime(), 500);
  // Played back at 250 ms the first car is where it was then.
  ASSERT_TRUE(replay->Play(250));
  const float px = host.GetCar(0)->position.x - start.x, pz = host.GetCar(0)->position.z - start.z;
  EXPECT_NEAR(std::sqrt(px * px + pz * pz), 5.0f, 0.001f);
}

TEST_F(RaceHostTest, TheThreadedStepperCatchesUpEachFrame) {
  RaceHost::Options o;
  o.cars = 10;
  o.threaded = true;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  ASSERT_TRUE(host.GetManager()->GetPhysicsThread()->IsThreaded());
  host.Start();
  for (int i = 0; i < 5; i++) {
    g_now += 40;
    host.Frame();
    EXPECT_GE(host.GetManager()->GetTime()->GetSimTime(), 40 * (i + 1));
  }
  host.GetManager()->Pause(true);
  const int t = host.GetManager()->GetTime()->GetSimTime();
  EXPECT_EQ(host.GetCar(9)->steps, t);
}

TEST_F(RaceHostTest, TheRaceRunsThroughTheHostsFrames) {
  testkit::WriteFile("vorta.ini", "race\n{\n  quickstart=1\n  max_time_race=1\n}\n");
  RaceHost host(RaceHost::Options{});
  ASSERT_TRUE(host.IsOk());
  VRace* race = host.GetManager()->GetRace();
  race->StartEvent();
  host.Start();
  g_now += 10;
  host.Frame();
  EXPECT_EQ(race->GetState(), VRace::START_SCENE);
  race->TriggerLights();
  g_now += 10;
  host.Frame();
  EXPECT_EQ(race->GetState(), VRace::RUNNING);
  for (int i = 0; i < 12 && race->GetState() == VRace::RUNNING; i++) {
    g_now += 100;
    host.Frame();
  }
  EXPECT_EQ(race->GetState(), VRace::ALL_FINISHED) << "the one-second limit ended the race";
}

namespace {
int g_aiUpdates = 0;
std::vector<std::string> g_calls;
}  // namespace

// The scene's step and frame under the host: neighbours along the lap, the
// wheel-effect, driver and replay periods, the ghost car kept hidden without
// a playback, the listener at the focused car's camera, and the race reset
// that puts the cars back on the grid after the "onreset" event.
TEST_F(RaceHostTest, TheSceneStepsItsCarsAtTheirPeriods) {
  RaceHost::Options o;
  o.cars = 3;
  o.speed = 0;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  VScene* scene = m->GetScene();
  const float lap = host.GetTrack()->trackLength;
  ASSERT_GT(lap, 400) << "the sample track's road gives its lap";
  VSceneHooks hooks;
  hooks.robotUpdate = [](VSceneCar*) { g_aiUpdates++; };
  hooks.resetMovables = [](VTrack*) { g_calls.push_back("movables"); };
  VRaceHooks raceHooks;
  raceHooks.event = [](const char* name) { g_calls.push_back(name); };
  VScene::SetHooks(&hooks);
  VRace::SetHooks(&raceHooks);
  g_aiUpdates = 0;
  g_calls.clear();

  RaceHost::Car* a = host.GetCar(0);
  RaceHost::Car* b = host.GetCar(1);
  RaceHost::Car* c = host.GetCar(2);
  a->trackDistance = lap - 20;  // just before the line
  b->trackDistance = 30;        // just past it: 50 m ahead of a
  c->trackDistance = 200;
  c->flags |= VSceneCar::FLAG_AI;
  const DVector3 gridA = a->position;
  RaceHost::Car ghost;
  scene->SetGhostCar(&ghost);
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  scene->SetFocusCar(a);

  host.Start();
  for (int i = 0; i < 10; i++) {
    g_now += 50;
    host.Frame();
  }
  EXPECT_EQ(m->GetTime()->GetSimTime(), 500);
  EXPECT_EQ(a->carAhead, b) << "ahead across the start line";
  EXPECT_EQ(b->carBehind, a);
  EXPECT_EQ(a->carBehind, nullptr);
  EXPECT_EQ(c->carAhead, nullptr) << "170 m away is no neighbour";
  EXPECT_EQ(c->carBehind, nullptr);
  EXPECT_EQ(a->effects, 5) << "fx.interval 100";
  EXPECT_EQ(g_aiUpdates, 50) << "one computer-driven car, every 10 ms";
  EXPECT_EQ(m->GetReplay(0)->GetLastTime(), 500) << "replay.interval 100";
  EXPECT_TRUE(ghost.flags & VSceneCar::FLAG_HIDDEN) << "no ghost playback";
  if (m->GetAudio()) {
    DVector3 eye = a->GetCameraEye(scene->GetCameraIndex());
    EXPECT_TRUE(scene->GetListener().placed);
    EXPECT_FLOAT_EQ(scene->GetListener().position.x, eye.x);
    EXPECT_FLOAT_EQ(scene->GetListener().position.z, eye.z);
  }

  a->position.x += 50;
  m->GetRace()->StartEvent();  // a session start resets the race
  EXPECT_EQ(g_calls, (std::vector<std::string>{"onreset", "movables", "postreset"}));
  EXPECT_FLOAT_EQ(a->position.x, gridA.x) << "back on its grid slot";
  EXPECT_FLOAT_EQ(a->position.z, gridA.z);
  VScene::SetHooks(nullptr);
  VRace::SetHooks(nullptr);
}

// The wheel-effect and replay periods of 0 in the settings: every step of
// the race updates the wheels' effects and writes a replay frame.
TEST_F(RaceHostTest, PeriodsOfZeroAreEveryStep) {
  testkit::WriteFile("vorta.ini", "fx\n{\n  interval=0\n}\nreplay\n{\n  interval=0\n}\n");
  RaceHost::Options o;
  o.cars = 1;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  EXPECT_EQ(m->GetScene()->GetFxInterval(), 0);
  EXPECT_EQ(m->GetScene()->GetReplayInterval(), 0);
  host.Start();
  for (int i = 0; i < 4; i++) {
    g_now += 50;
    host.Frame();
  }
  const int steps = m->GetTime()->GetSimTime();
  ASSERT_EQ(steps, 200);
  EXPECT_GE(host.GetCar(0)->effects, steps - 1);
  // The replay's frames, a millisecond apart.
  const VReplay* replay = m->GetReplay(0);
  ASSERT_NE(replay, nullptr);
  int frames = 0, last = -1, apart = 0;
  for (int f = replay->GetFirstFrame(); f >= 0 && frames < 1000; f = replay->GetNextFrame(f)) {
    const int t = replay->GetFrameTime(f);
    if (last >= 0) apart = std::max(apart, t - last);
    last = t;
    frames++;
  }
  EXPECT_GE(frames, steps - 1);
  EXPECT_EQ(apart, 1);
}

// A short race under the host: three stand-in cars follow the road from
// just behind the line at different speeds; the lights are the race's own
// stand-in. Their laps are timed at the track's timelines, the running
// order follows, the finish flag comes with the leader's last lap, and
// the results, the lap records and their file are what the laps were.
TEST_F(RaceHostTest, AShortRaceRunsFromTheLightsToTheResults) {
  testkit::WriteFile("vorta.ini", "race\n{\n  quickstart=1\n  laps=2\n  cooldown_time_race=1\n}\n");
  // The track's folder is the test's own (the sample's files linked), so
  // that its lap records are written here and not into the sample
  // installation.
  namespace fs = std::filesystem;
  RaceHost::Options o;
  o.cars = 3;
  o.followRoad = true;
  o.speed = 60;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VTrack* track = host.GetTrack();
  ASSERT_GT(track->trackLength, 100.0f);
  ASSERT_GT(track->GetTimeLineCount(), 1);
  for (int i = 0; i < 3; i++) host.GetCar(i)->speed = 60.0f - 4.0f * float(i);
  VRace* race = host.GetManager()->GetRace();
  VLapTiming* timing = host.GetLapTiming();
  race->StartEvent();
  host.Start();
  g_now += 10;
  host.Frame();
  race->TriggerLights();
  for (int i = 0; i < 5 && race->GetState() != VRace::RUNNING; i++) {
    g_now += 10;
    host.Frame();
  }
  ASSERT_EQ(race->GetState(), VRace::RUNNING);
  // Two laps of the slowest car and a little more, in frames of 100 ms.
  const int frames = int(2.2f * track->trackLength / 52.0f * 10) + 20;
  for (int f = 0; f < frames && race->GetState() < VRace::ALL_FINISHED; f++) {
    g_now += 100;
    host.Frame();
  }
  EXPECT_GE(race->GetState(), VRace::ALL_FINISHED);
  EXPECT_EQ(race->GetFinishedCount(), 3);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const VSceneCar* car = host.GetCar(i);
    EXPECT_GE(timing->GetCurrentLap(car), 2);
    // A lap is the road's length at the car's speed, to a step or two.
    const float expected = track->trackLength / host.GetCar(i)->speed * 1000.0f;
    EXPECT_NEAR(float(timing->GetBestLap(car)), expected, expected * 0.02f);
    EXPECT_TRUE(car->flags & VSceneCar::FLAG_FINISHED);
  }
  const VResultsTable* results = host.GetRaceView()->GetResults(VRace::SESSION_RACE);
  ASSERT_EQ(results->GetCount(), 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(results->GetEntry(i)->carIndex, i) << "the fastest car first";
  EXPECT_EQ(host.GetStandings()->GetStanding(0), 0);
  // The track's lap records take the laps; they are written on pause.
  EXPECT_EQ(timing->GetTrackRecords()->GetLapTime(0), timing->GetBestLap(host.GetCar(0)));
  host.GetManager()->GetScene()->SaveResults();
  ASSERT_FALSE(fs::is_symlink("data/tracks/ringwood/bestlaps.ini"));
  const std::string saved = testkit::ReadFile("data/tracks/ringwood/bestlaps.ini");
  EXPECT_NE(saved.find(std::to_string(timing->GetBestLap(host.GetCar(0)))), std::string::npos) << saved;
}

TEST_F(RaceHostTest, TimeOfDayEditorDragsAndSavesIntoTheTrack) {
  // The track folder is the test's own (the sample's files linked), so
  // that the saved curves land here.
  RaceHost::Options o;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  host.Start();
  host.OpenTODEditor();
  VTOD* tod = host.GetManager()->GetTOD();
  PCurved* ed = tod->GetEditor();
  ASSERT_NE(ed, nullptr);
  QCurve* c = ed->GetCurrent();
  ASSERT_EQ(c, tod->GetCurve(VTOD::EXPOSURE));
  ASSERT_GE(c->GetCount(), 3);
  // Point 2 (12:00, 1.0) dragged up by a quarter of the graph.
  float sx, sy;
  ed->CurveToScreen(c->GetPoint(2)->x, c->GetPoint(2)->y, &sx, &sy);
  QEvent e;
  e.type = QEvent::MOTIONNOTIFY;
  e.x = int(sx);
  e.y = int(sy);
  EXPECT_FALSE(host.HandleEvent(&e));  // taken by the editor
  e.type = QEvent::BUTTONPRESS;
  e.n = 1;
  host.HandleEvent(&e);
  e.type = QEvent::MOTIONNOTIFY;
  e.y = int(sy) - ed->height / 4;
  host.HandleEvent(&e);
  g_now += 20;
  host.Frame();  // applies: the sun at the dragged point's hour
  EXPECT_EQ(host.GetTrack()->sun->GetTimeOfDay(), 12 * 3600);
  e.type = QEvent::BUTTONRELEASE;
  host.HandleEvent(&e);
  const float y = c->GetPoint(2)->y;
  EXPECT_NEAR(y, 2.0f, 0.02f);  // range 0..4
  e.type = QEvent::KEYPRESS;
  e.n = 'S' | QK_CTRL;
  host.HandleEvent(&e);
  QInfo saved("data/tracks/ringwood/tod/exposure.crv");
  EXPECT_FLOAT_EQ(saved.GetFloat("curve.point2.y"), y);
  EXPECT_FLOAT_EQ(saved.GetFloat("curve.ymax"), 4);
  // The installation's defaults stay as shipped.
  QInfo defaults("data/renderer/tod/exposure.crv");
  EXPECT_FLOAT_EQ(defaults.GetFloat("curve.point2.y"), 1.0f);
  e.n = VTOD::KEY_ESCAPE;
  EXPECT_TRUE(host.HandleEvent(&e));
  EXPECT_EQ(tod->GetEditor(), nullptr);
}

// A user's race in the installation leaves its lap records, ghosts, saved
// skid marks, the track's collision cache and compiled scripts in the
// track's folder; a test's installation takes none of them over, whether
// it links the track's files or copies the track, and the race host starts
// with no lap record.
TEST(RaceHostInstallation, WhatAUsersRaceLeftInTheTrackIsNotTakenOver) {
  namespace fs = std::filesystem;
  testkit::TempDir dir{true};
  // The installation a user raced in.
  const fs::path source = fs::path(VT_SOURCE_DIR) / "data";
  const fs::path raced = fs::absolute("raced/data");
  fs::create_directories(raced);
  for (const fs::directory_entry& e : fs::directory_iterator(source))
    if (e.path().filename() != "tracks") fs::create_symlink(e.path(), raced / e.path().filename());
  testkit::CopyInstalledFolder(source / "tracks", raced / "tracks");
  const fs::path track = raced / "tracks/ringwood";
  const char* left[] = {"bestlaps.ini", "ghosts/heat.ghost", "skids.bin", "cache/trackcollision.bin",
                        "scripts/physics/abs.vcx"};
  testkit::WriteFile(
      (track / left[0]).string(),
      "results\n{\n  best0\n  {\n    laptime=61234\n    car=Sample car\n    car_id=sample_car\n"
      "  }\n}\n");
  for (const char* f : {left[1], left[2], left[3], left[4]})
    testkit::WriteFile((track / f).string(), "raced");
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the track copied" : "the track's files linked");
    fs::remove_all("data");
    if (own)
      testkit::LinkSampleDataWithOwnTrack(raced);
    else
      testkit::LinkSampleData(raced);
    EXPECT_FALSE(fs::is_symlink("data/tracks"));
    EXPECT_FALSE(fs::is_symlink("data/tracks/ringwood"));
    EXPECT_FALSE(fs::is_symlink("data/tracks/ringwood/scripts/physics"));
    EXPECT_TRUE(fs::is_regular_file("data/tracks/ringwood/track.ini"));
    EXPECT_TRUE(fs::is_regular_file("data/tracks/ringwood/scripts/physics/abs.vsx"));
    for (const char* f : left) {
      SCOPED_TRACE(f);
      EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path("data/tracks/ringwood") / f)));
    }
    EXPECT_FALSE(fs::exists("data/tracks/ringwood/ghosts"));
    EXPECT_FALSE(fs::exists("data/tracks/ringwood/cache"));
  }
  RaceHost::Options o;
  o.cars = 1;
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  EXPECT_EQ(host.GetLapTiming()->GetTrackRecords()->GetLapTime(0), 0) << "no lap record of the user's race";
  EXPECT_EQ(testkit::ReadFile((track / left[2]).string()), "raced") << "the installation is left as it was";
}
