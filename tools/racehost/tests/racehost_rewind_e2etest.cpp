// The race host on a window: a car drives the sample track's road for 30 s
// with the telemetry log recording; "rewind time 10" typed at the console
// puts it back where the log had it 10 s before. The picture read back from
// straight above that logged place shows the car's reference point (its
// origin, painted by the car-points overlay) at the picture's centre.
//
// First a stand-in car driven along the road; then the sample car driven by
// the computer driver, the line typed with xdotool into the engine console's
// input line, and the race driven on until the car's first whole lap is in
// the event statistics log; last the sample car stepped by the physics
// worker, which drives on from the rewound place.
#include <racehost/racehost.h>

#include <engine/net/vconsole.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vlaprecords.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vlog.h>
#include <engine/session/vlogstats.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vrewind.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vgearbox.h>
#include <marl/dcamera.h>
#include <marl/dcameramanager.h>
#include <marl/ddirector.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <marl/drail.h>
#include <platform/os_process.h>
#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>
#include <world/worldscene.h>

#include <dynel/psignal.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRewindW = 320, kRewindH = 240;

std::atomic<uint32_t> g_rewindShotNow{0};
uint32_t RewindShotNow() {
  return g_rewindShotNow.load();
}

// The box of the car origin's white point (15 pixels square) within 20
// pixels of the picture's centre; false when there is none.
bool RewindWhiteBox(const std::vector<uint8_t>& px, float* cx, float* cy) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = kRewindH / 2 - 20; y <= kRewindH / 2 + 20; y++)
    for (int x = kRewindW / 2 - 20; x <= kRewindW / 2 + 20; x++) {
      const uint8_t* p = &px[(size_t(y) * kRewindW + size_t(x)) * 4];
      if (p[0] > 240 && p[1] > 240 && p[2] > 240) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  if (x1 < 0) return false;
  *cx = (x0 + x1) / 2.0f;
  *cy = (y0 + y1) / 2.0f;
  return x1 - x0 >= 10 && y1 - y0 >= 10;
}

const char* const kRewindSampleTitle = "Race host rewind sample car";

// xdotool with its arguments; its exit code (-1: it did not run or end).
int RewindXdo(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string err;
  const int pid = platform::SpawnProcess(argv, &err);
  if (pid <= 0) return -1;
  int code = -1;
  if (platform::WaitProcess(pid, 20000, &code) != 1) {
    platform::TerminateProcess(pid, 500);
    return -1;
  }
  return code;
}

// The window's keys go to the engine console, as a host passes them while
// the console's input line is open.
bool RewindConsoleKey(QEvent* e) {
  VConsole* console = VConsole::Current();
  return console && console->IsInputActive() && console->HandleKey(*e);
}

// The window's events for up to ms of wall time, until done says so; the
// race does not step meanwhile.
template <typename Done>
bool RewindPumpUntil(int ms, Done done) {
  for (int t = 0; t < ms; t += 20) {
    app->ProcessPending();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  app->ProcessPending();
  return done();
}

// The scene's frame port, added at the test's size when there is none yet.
DFramePort* RewindFramePort(VManager* m) {
  VScene* scene = m->GetScene();
  if (!scene->GetFramePort())
    m->GetSceneGraph()->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, kRewindW, kRewindH));
  return scene->GetFramePort();
}

// A look-at camera straight down from 30 m above place on the scene's frame
// port (the helicopter view placed there), the car-points overlay on while
// it stands.
struct RewindAboveView {
  RewindAboveView(VManager* m_, const DVector3& place) : m(m_), scene(m_->GetScene()) {
    DFramePort* port = RewindFramePort(m);
    camera.method = DCamera::METHOD_LOOKAT;
    camera.up.Set(0, 1, 0);
    camera.fov = 50;
    camera.zNear = 0.2f;
    camera.zFar = 1000;
    camera.position.Set(place.x, place.y + 30, place.z + 0.01f);
    camera.target = place;
    rail.AddCamera(&camera);
    director.AddRail(&rail);
    director.SelectCamera(&rail, 0);
    scene->SetCamMode(VScene::CAM_MODE_HELI);
    scene->PlaceHelicopter(camera.position);
    port->SetDirector(&director);
    m->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, true);
  }
  ~RewindAboveView() {
    m->SetDebugFlag(VManager::DBG_SHOW_CAR_POINTS, false);
    scene->GetFramePort()->SetDirector(nullptr);
  }
  RewindAboveView(const RewindAboveView&) = delete;
  RewindAboveView& operator=(const RewindAboveView&) = delete;
  // The scene painted and read back into px.
  void Shoot(std::vector<uint8_t>* px) {
    scene->Paint();
    glFinish();
    testkit::ReadBackBuffer(kRewindW, kRewindH, px);
  }

  VManager* m;
  VScene* scene;
  DDirector director;
  DRail rail;
  DCamera camera;
};

// The picture straight down from 30 m above place, the car-points overlay
// on, read back into px.
void RewindShootFromAbove(VManager* m, const DVector3& place, std::vector<uint8_t>* px) {
  RewindAboveView view(m, place);
  view.Shoot(px);
}

// The main settings of the sample car's races: the window's size, the
// computer driver's pace, the telemetry log that rewinding reads. The
// track's pace-note signs (white, at the top middle) go small into the
// corner, away from the picture's centre.
std::string RewindSampleSettings(bool worker) {
  return std::string("resolution\n{\n  width=320\n  height=240\n}\nphysics\n{\n  async=") +
         (worker ? "1" : "0") +
         "\n}\nrace\n{\n  quickstart=1\n  laps=5\n  ai\n  {\n    performance=0.6\n  }\n}\n"
         "audio\n{\n  enable=0\n}\n"
         "pacenotes\n{\n  x=40\n  y=20\n  wid=30\n  hgt=30\n}\n"
         "log\n{\n  enable=1\n  type=2\n  period=10\n  groups\n  {\n    engine=1\n"
         "    orientation=1\n    position=1\n    lap=1\n  }\n}\n";
}

// One frame of 20 ms on the test's clock; with a physics worker, until it
// has stepped to the frame's target (however long a loaded machine keeps
// it; a minute bounds a worker that hangs, and fails the test).
void RewindSampleFrame(RaceHost& host) {
  g_rewindShotNow += 20;
  host.Frame();
  VManager* m = host.GetManager();
  VPhysicsThread* worker = m->IsThreadedPhysics() ? m->GetPhysicsThread() : nullptr;
  const auto from = std::chrono::steady_clock::now();
  while (worker && m->GetTime()->GetSimTime() < worker->GetTarget()) {
    if (std::chrono::steady_clock::now() - from > std::chrono::minutes(1)) {
      ADD_FAILURE() << "the physics worker did not step to its frame's target";
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The sample car of the host, driven by the computer driver from the
// track's grid: half a second on the grid, the lights, then 30 s of racing.
// The simulated time of the green light into green.
void RewindSampleRace(RaceHost& host, int* green) {
  VManager* m = host.GetManager();
  VCar* car = host.GetVehicle(0);
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(m->GetScene()->GetLocalCar(), car);
  car->EnableAI();
  ASSERT_NE(car->robot, nullptr);
  EXPECT_FLOAT_EQ(car->robot->performance, 0.6f) << "race.ai.performance";
  VRace* race = m->GetRace();
  race->StartEvent();
  host.Start();
  for (int i = 0; i < 25; i++) RewindSampleFrame(host);
  race->TriggerLights();
  for (int i = 0; i < 400 && race->GetState() != VRace::RUNNING; i++) RewindSampleFrame(host);
  ASSERT_EQ(race->GetState(), VRace::RUNNING);
  *green = m->GetTime()->GetSimTime();
  for (int f = 0; f < 1500; f++) RewindSampleFrame(host);
  ASSERT_GE(m->GetTime()->GetSimTime() - *green, 29900) << "30 s of racing were stepped";
  EXPECT_EQ(car->robot->GetState(), VRobot::STATE_DRIVING);
}

// Where the telemetry log had the car at t (s).
DVector3 RewindLoggedPlace(const VLog* log, float t) {
  return DVector3(log->GetPosSignal(0)->GetValueAt(t), log->GetPosSignal(1)->GetValueAt(t),
                  log->GetPosSignal(2)->GetValueAt(t));
}

// The test's application closed: the command words back to their defaults,
// the drawing library's globals freed, the real clock back.
void RewindCloseApp() {
  VCommandWords::ResetDefaults();
  DGlobalCleanup();
  marlSetCleanupRegistrar(QAppAddCleanupProc);
  delete app;
  QTimer::SetClock(nullptr);
}

}  // namespace

TEST(RaceHostRewindShot, TheRewoundCarStandsWhereTheLogHadItInThePicture) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini",
                     "resolution\n{\n  width=320\n  height=240\n}\n"
                     "race\n{\n  quickstart=1\n  laps=5\n}\naudio\n{\n  enable=0\n}\n"
                     "log\n{\n  enable=1\n  type=2\n  period=10\n  groups\n  {\n    engine=1\n"
                     "    orientation=1\n    position=1\n    lap=1\n  }\n}\n");
  g_rewindShotNow = 100;
  QTimer::SetClock(RewindShotNow);
  SetScreenScaleWindow(kRewindW, kRewindH);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host rewind", kRewindW, kRewindH));
  marlGetDGlobal();
  VCommandWords::SetHandler("rewind time ", CommandRewindTime);
  {
    ReportCapture quiet;
    RaceHost::Options o;
    o.followRoad = true;
    o.speed = 45;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VManager* m = host.GetManager();
    VRace* race = m->GetRace();
    race->StartEvent();
    host.Start();
    g_rewindShotNow += 10;
    host.Frame();
    race->TriggerLights();
    for (int i = 0; i < 5 && race->GetState() != VRace::RUNNING; i++) {
      g_rewindShotNow += 10;
      host.Frame();
    }
    ASSERT_EQ(race->GetState(), VRace::RUNNING);
    for (int f = 0; f < 1500; f++) {  // 30 s in frames of 20 ms
      g_rewindShotNow += 20;
      host.Frame();
    }
    const int now = m->GetTime()->GetSimTime();
    ASSERT_GE(now, 29000);
    const VLog* log = m->GetLog();
    ASSERT_NE(log->GetPosSignal(0), nullptr);
    const float t = float(now - 10000) * 0.001f;
    const DVector3 logged = RewindLoggedPlace(log, t);

    // The picture: straight down from 30 m above the logged place, the
    // car-points overlay on.
    VScene* scene = m->GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(m->GetSceneGraph(), nullptr);
    ASSERT_NE(RewindFramePort(m), nullptr);
    RewindAboveView view(m, logged);
    std::vector<uint8_t> before, after;
    view.Shoot(&before);
    float cx = 0, cy = 0;
    EXPECT_FALSE(RewindWhiteBox(before, &cx, &cy)) << "the car drove on: not under the camera";

    ExecCommand("rewind time 10", VCMD_CONSOLE);
    RaceHost::Car* car = host.GetCar(0);
    EXPECT_LT((car->position - logged).Length(), 0.1f);
    scene->PlaceHelicopter(view.camera.position);
    view.Shoot(&after);
    ASSERT_TRUE(RewindWhiteBox(after, &cx, &cy)) << "the car's point is under the camera";
    // 30 m up with 50 degrees of view, a pixel is about 9 cm: 0.1 m is
    // within two pixels of the centre.
    EXPECT_NEAR(cx, (kRewindW - 1) / 2.0f, 2.0f);
    EXPECT_NEAR(cy, (kRewindH - 1) / 2.0f, 2.0f);
  }
  RewindCloseApp();
  ResetScreenScale();
}

// The sample car from the track's grid, driven by the computer driver: 30 s
// of racing (frames of 20 ms on the test's clock, stepped as fast as the
// machine goes), then "rewind time 10" typed into the console's input line
// on the window. The car stands where the log had it 10 s before, the
// picture painted after the rewind shows it there, and driven on it
// finishes its first whole lap: the event log holds the event, the session
// and that lap.
TEST(RaceHostRewindShot, TheComputerDrivenSampleCarRewoundFromTheConsoleStandsWhereTheLogHadIt) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the end-to-end tests need the test display";
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini", RewindSampleSettings(false));
  g_rewindShotNow = 100;
  QTimer::SetClock(RewindShotNow);
  SetScreenScaleWindow(kRewindW, kRewindH);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", kRewindSampleTitle, kRewindW, kRewindH));
  marlGetDGlobal();
  // The engine's console without network ports.
  InstallEngineConsole(false);
  {
    ReportCapture quiet;
    RaceHost::Options o;
    o.car = "sample";
    o.maxSimTimePerFrame = 20;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VManager* m = host.GetManager();
    VCar* car = host.GetVehicle(0);
    int green = 0;
    ASSERT_NO_FATAL_FAILURE(RewindSampleRace(host, &green));
    const int now = m->GetTime()->GetSimTime();
    const VLog* log = m->GetLog();
    ASSERT_NE(log->GetPosSignal(0), nullptr) << "the log records a signal file";
    const float t = float(now - 10000) * 0.001f;
    const DVector3 logged = RewindLoggedPlace(log, t);
    const float moved = (car->position - logged).Length();
    std::printf("sample car: %.1f m from where it was 10 s ago, %.1f m along the lap\n", double(moved),
                double(car->trackDistance));
    ASSERT_GT(moved, 30.0f) << "the computer driver drove the car on since";

    std::vector<uint8_t> before, after;
    RewindShootFromAbove(m, logged, &before);
    float cx = 0, cy = 0;
    EXPECT_FALSE(RewindWhiteBox(before, &cx, &cy)) << "the car drove on: not under the camera";

    // Typed on the window into the console's input line, as the user types
    // it; the race stands still meanwhile.
    VConsole* console = VConsole::Current();
    ASSERT_NE(console, nullptr) << "the manager built the engine console";
    console->StartInput(0);
    app->SetEventProc(RewindConsoleKey);
    ASSERT_EQ(RewindXdo({"search", "--sync", "--name", kRewindSampleTitle, "windowfocus", "--sync", "%1"}),
              0);
    RewindPumpUntil(200, [] { return false; });
    ASSERT_EQ(RewindXdo({"type", "--delay", "40", "rewind time 10"}), 0);
    EXPECT_TRUE(
        RewindPumpUntil(5000, [&] { return std::string(console->GetLastLine()) == "> rewind time 10"; }))
        << "typed: '" << console->GetLastLine() << "'";
    ASSERT_EQ(RewindXdo({"key", "Return"}), 0);
    EXPECT_TRUE(RewindPumpUntil(5000, [&] { return !console->IsInputActive(); })) << "Return ran the line";
    app->SetEventProc(nullptr);
    EXPECT_STREQ(console->GetHistory(0), "rewind time 10");
    EXPECT_EQ(m->GetTime()->GetSimTime(), now) << "no step while typing";

    EXPECT_LT((car->position - logged).Length(), 0.1f) << "where the log had it";
    EXPECT_TRUE(m->GetFlags() & VManager::REWOUND);
    // In the logged gear (the log counts reverse -1, neutral 0; the gearbox
    // 1 and 0, forward gears from 2), facing along the road.
    const long gear = std::lround(log->GetGearSignal()->GetValueAt(t));
    EXPECT_GE(gear, 1) << "a forward gear 20 s into the race";
    EXPECT_EQ(car->GetGearBox()->GetGear(), int(gear) + 1);
    float ahead[3], back[3];
    ASSERT_TRUE(host.GetTrack()->GetSplinePos(car->trackDistance, 0.5f, ahead, back));
    const float roadX = ahead[0] - back[0], roadZ = ahead[2] - back[2];
    const float fx = car->rotation[2], fz = car->rotation[8];
    EXPECT_GT((fx * roadX + fz * roadZ) / std::sqrt(roadX * roadX + roadZ * roadZ), 0.99f)
        << "along the road";
    EXPECT_LT(car->velocity.Length(), 0.01f) << "at rest";
    RewindShootFromAbove(m, logged, &after);
    ASSERT_TRUE(RewindWhiteBox(after, &cx, &cy)) << "the car's point is under the camera";
    // 30 m up with 50 degrees of view, a pixel is about 9 cm: 0.1 m is
    // within two pixels of the centre.
    EXPECT_NEAR(cx, (kRewindW - 1) / 2.0f, 2.0f);
    EXPECT_NEAR(cy, (kRewindH - 1) / 2.0f, 2.0f);

    // Driven on from there until the event log has the first whole lap
    // (about 1 km at the driver's pace; bounded at three minutes more).
    for (int f = 0; f < 3 * 60 * 50; f++) {
      RewindSampleFrame(host);
      if (f % 25 == 0 && testkit::ReadFile(VLogStats::FILE_NAME).find(",LAP,") != std::string::npos) break;
    }
    std::printf("first lap line at %.1f s of racing\n", double(m->GetTime()->GetSimTime() - green) * 0.001);
    // The lap the car was rewound in is timed but is no lap record.
    VLapTiming* timing = host.GetLapTiming();
    EXPECT_EQ(timing->GetCurrentLap(car), 1);
    EXPECT_GT(timing->GetBestLap(car), 60000);
    EXPECT_EQ(timing->GetTrackRecords()->GetLapTime(0), 0);
    EXPECT_FALSE(timing->GetTrackRecords()->IsModified());
  }
  VManager::SetConsoleMaker(nullptr);
  RewindCloseApp();
  ResetScreenScale();
  const std::string text = testkit::ReadFile(VLogStats::FILE_NAME);
  std::printf("%s", text.c_str());
  EXPECT_NE(text.find(",EVENTSTART,"), std::string::npos) << text;
  EXPECT_NE(text.find(",SESSIONSTART,RACE,"), std::string::npos) << text;
  EXPECT_NE(text.find(",LAP,"), std::string::npos) << text;
  EXPECT_NE(text.find(",SESSIONEND,RACE,"), std::string::npos) << text;
}

// The same race with the physics worker stepping the car: "rewind time 5"
// moves the car under the worker's lock, and the worker drives on from the
// logged place (its own state was moved, not only the painted copy). (Ten
// seconds back this driver, at 60 % of its pace, was out on the grass beside
// a bend it had run wide in.)
TEST(RaceHostRewindShot, WithAPhysicsWorkerTheCarDrivesOnFromTheRewoundPlace) {
  testkit::TempDir dir(true);
  testkit::LinkSampleDataWithOwnTrack(std::filesystem::path(VT_SOURCE_DIR) / "data");
  testkit::WriteFile("vorta.ini", RewindSampleSettings(true));
  g_rewindShotNow = 100;
  QTimer::SetClock(RewindShotNow);
  ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host rewind worker", 64, 64));
  marlGetDGlobal();
  {
    ReportCapture quiet;
    RaceHost::Options o;
    o.car = "sample";
    o.threaded = true;
    o.maxSimTimePerFrame = 20;
    RaceHost host(o);
    ASSERT_TRUE(host.IsOk()) << quiet.All();
    VManager* m = host.GetManager();
    ASSERT_TRUE(m->IsThreadedPhysics());
    ASSERT_NE(m->GetPhysicsThread()->GetWorker(), nullptr) << "a worker steps the race";
    VCar* car = host.GetVehicle(0);
    int green = 0;
    ASSERT_NO_FATAL_FAILURE(RewindSampleRace(host, &green));
    const int now = m->GetTime()->GetSimTime();
    const VLog* log = m->GetLog();
    ASSERT_NE(log->GetPosSignal(0), nullptr);
    const float t = float(now - 5000) * 0.001f;
    const DVector3 logged = RewindLoggedPlace(log, t);
    const float loggedDistance = log->GetDistanceSignal()->GetValueAt(t);
    const DVector3 drivenTo = car->position;
    ASSERT_GT((drivenTo - logged).Length(), 30.0f);

    ExecCommand("rewind time 5", VCMD_CONSOLE);
    EXPECT_LT((car->position - logged).Length(), 0.1f) << "where the log had it";
    // Two seconds more: from rest at the logged place the driver pulls away
    // along the road; nothing puts the car back where it was.
    for (int f = 0; f < 100; f++) RewindSampleFrame(host);
    const float along = car->trackDistance - loggedDistance;
    std::printf("worker: %.1f m along the road from the rewound place in 2 s, %.1f m from it\n",
                double(along), double((car->position - logged).Length()));
    EXPECT_GT(along, 1.0f) << "the driver pulls away";
    EXPECT_LT(along, 40.0f);
    EXPECT_LT((car->position - logged).Length(), 40.0f);
    EXPECT_GT((car->position - drivenTo).Length(), 40.0f) << "not back where the car was before";
    EXPECT_EQ(car->robot->GetState(), VRobot::STATE_DRIVING);
  }
  RewindCloseApp();
}
