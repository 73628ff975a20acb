// The race loop of the race host: the window, the race set up through the
// manager's own entries, then one frame after another (the race's step, its
// paint, the pictures and the driver's keys) until the race ends, and the
// race's records at the end. The parts have files of their own: the
// options (racehostraceoptions.cpp), the driver's keys (racehostkeys.cpp),
// the pictures (racehostpictures.cpp) and the records
// (racehostrecords.cpp); the window and the headless clock are
// racehostwindow.cpp.
#include "racehostkeys.h"
#include "racehostnetrace.h"
#include "racehostpictures.h"
#include "racehostrecords.h"
#include "racehostwindow.h"

#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostservices.h>

#include <engine/input/vcarlocallink.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vjoystickcontroller.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vscene.h>
#include <engine/session/vsplash.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>
#include <marl/dcameramanager.h>
#include <marl/dfps.h>
#include <marl/dframeportlist.h>
#include <marl/drasterdiscard.h>
#include <platform/input_joystick.h>
#include <platform/os_clock.h>
#include <tessel/finddatafile.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <world/worldscene.h>

#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Headless every fifth frame is painted (100 ms of the race).
constexpr int kHeadlessPaintEvery = 5;
// Headless, the race's time (s) the cars stand on the grid before the start:
// the picture's fade-in from black is over by then.
constexpr int kHeadlessGridSeconds = 3;
// The profiler's sections of the frame's parts the host runs itself.
constexpr int kGraphicsSection = 6;
constexpr int kSwapSection = 7;
constexpr int kEventsSection = 8;
// In a window, the console's box rests at the bottom left (the upper edge
// this high in the 800 x 600 screen's units, y up: ten lines) unless the
// settings place it; the box shows while its line is typed.
constexpr int kWindowConsoleY = 136;
bool g_consolePlaced = false;
// Headless, the free memory at the top of the heap kept from the system.
constexpr int kHeadlessTrimThreshold = 256 << 20;

// The host's options of the race: real cars on the manager's track, the
// settings the race host chooses unless the user's do.
RaceHost::Options HostOptions(const RaceHostRaceOptions& options, int width, int height, int laps,
                              const RaceHostNetRace& net) {
  const bool headless = options.headless;
  RaceHost::Options o;
  o.track = options.track.c_str();
  o.car = options.car.c_str();
  // A network race's cars come through its session.
  o.cars = net.IsOn() ? 0 : options.cars;
  o.network = net.IsOn();
  o.managerTrack = true;
  o.controllers = !headless;
  o.maxSimTimePerFrame = headless ? int(RaceHostWindow::HEADLESS_FRAME_MS) : 100;
  // The race loop steps the physics in its frames, on the main thread.
  o.mainThreadPhysics = headless ? "the headless race steps physics on the main thread, frame by frame"
                                 : "the window race steps physics on the main thread";
  o.settings = [=, &net](QInfo* info) {
    info->SetInt("resolution.width", width);
    info->SetInt("resolution.height", height);
    if (laps > 0) info->SetInt("race.laps", laps);
    net.Settings(info);
    // Headless the cars stand on the grid while the picture fades in from
    // black (the grid's picture is taken there), then the lights go out at
    // once; in a window the start lights come on one after another
    // (race.time_per_light); unless the settings choose.
    if (headless && info->GetInt("race.quickstart", -1) < 0 && info->GetInt("race.startscene_time", -1) < 0) {
      info->SetInt("race.quickstart", 0);
      info->SetInt("race.startscene_time", kHeadlessGridSeconds);
      if (info->GetInt("race.time_per_light", -1) < 0) info->SetInt("race.time_per_light", 1);
    }
    if (headless && info->GetInt("race.quickstart", -1) < 0) info->SetInt("race.quickstart", 1);
    // The results stay on screen after the flag (the race's cool-down)
    // unless the settings choose.
    if (info->GetInt("race.cooldown_time_race", -1) < 0) info->SetInt("race.cooldown_time_race", 10);
    if (headless) info->SetInt("audio.enable", 0);
    // The keyboard's driver gets the automatic gearbox and clutch unless
    // the settings choose.
    if (!headless && info->GetInt("assist.auto_shift", -1) < 0) info->SetInt("assist.auto_shift", 1);
    if (!headless && info->GetInt("assist.auto_clutch", -1) < 0) info->SetInt("assist.auto_clutch", 1);
    // The statistics pages (Ctrl+1 .. Ctrl+9) are painted at the HUD's
    // size unless the settings choose (the engine's default 0 paints them
    // at no size).
    if (info->GetFloat("stats.scale", 0) <= 0) info->SetFloat("stats.scale", 1);
    g_consolePlaced = !headless && info->GetInt("console.y", -1) < 0;
    if (g_consolePlaced) info->SetInt("console.y", kWindowConsoleY);
  };
  return o;
}

// Who drives: the computer drivers in every car but the local one (the
// first this machine drives; headless that one too); with a window the
// controls file (and a game controller when one is plugged in) drive the
// local car through the controller engine.
class RaceDrivers {
 public:
  RaceDrivers(RaceHost& host, bool headless)
      : m(host.GetManager()), link(static_cast<VCar*>(host.GetManager()->GetScene()->GetLocalCar())) {
    VScene* scene = m->GetScene();
    VSceneCar* local = scene->GetLocalCar();
    // The cars this machine drives (another machine's car of a network race
    // is driven there).
    for (int i = 0; i < scene->GetCarCount(); i++) {
      VCar* car = host.GetVehicle(i);
      if (!(car->flags & VSceneCar::FLAG_NETWORK) && (headless || car != local)) car->EnableAI();
    }
    if (headless) return;
    // The manager's start-up loaded the controls file (ini.controls,
    // data/controls) into its controller engine; they drive car 0.
    SetLocalCarLink(m, &link);
    linked = true;
    // A game controller when one is plugged in and the controls have
    // none: the settings of data/controls/joystick.ini. The controller
    // engine owns it.
    VControllerEngine* engine = GetManagerControllerEngine(m);
    if (engine && !engine->FindController("joystick") && platform::CurrentJoyBackend().Count() > 0) {
      auto* j = new VJoystickController();
      j->SetName("joystick");
      QInfo controls(FindDataFile("joystick.ini", "data/controls"), QInfo::QUIET);
      if (j->LoadSettings(&controls, "controllers.joystick") && j->Connect() && engine->AddController(j))
        std::printf("racehost: the game controller drives car 0 too\n");
      else
        delete j;
    }
    m->EngageControllers();
  }
  ~RaceDrivers() {
    if (linked) SetLocalCarLink(m, nullptr);
  }
  RaceDrivers(const RaceDrivers&) = delete;
  RaceDrivers& operator=(const RaceDrivers&) = delete;

 private:
  VManager* m;
  VCarLocalLink link;
  bool linked = false;
};

// How a race ended.
enum class RaceEnd { RUNNING, ENDED, STOPPED, BROKEN, QUIT, TIME_LIMIT, WALL_LIMIT, NETWORK };

// The race from its start to its end, a frame at a time.
class RaceLoop {
 public:
  RaceLoop(RaceHost& host_, const RaceHostRaceOptions& options_, RaceHostWindow& window_,
           RaceHostServices& services_, RaceHostKeys& keys_, RaceHostPictures& pictures_,
           RaceHostNetRace& net_)
      : host(host_),
        window(window_),
        options(options_),
        services(services_),
        keys(keys_),
        pictures(pictures_),
        net(net_),
        m(host_.GetManager()),
        race(host_.GetManager()->GetRace()),
        headless(options_.headless) {}

  // Called once when every car has seen the flag.
  std::function<void()> onFlag;

  // Frames until the race ends; how it ended.
  RaceEnd Run() {
    while (end == RaceEnd::RUNNING) Frame();
    return end;
  }

 private:
  // One frame: the race steps, is painted, and is looked at.
  void Frame() {
    Step();
    if (end != RaceEnd::RUNNING) return;
    const Painted painted = Paint();
    if (options.onFrame) options.onFrame(host);
    const int now = m->GetTime()->GetSimTime();
    ReportPlaces(now);
    if (painted == Painted::NO) return;
    TakePictures(now, painted == Painted::SHOWN);
    if (end != RaceEnd::RUNNING) return;
    CheckEnd(now);
    if (!headless) VPhysicsThread::Sleep(1);
  }

  // The race's time advances (headless by its own clock's 20 ms); the
  // race host's services answer.
  void Step() {
    // A network race keeps the other machines' pace.
    net.Pace(host);
    window.NextFrame();
    // The window's events are timed as the frame's events, the painting and
    // the swap as its graphics and swap (the statistics' Profile page).
    m->ProfilePush(kEventsSection);
    app->ProcessPending();
    m->ProfilePop();
    m->Update();
    net.AfterFrame(host);
    // A machine that joined ends when its host is gone; the host when its
    // session broke the race off.
    if (net.HostGone(host)) {
      end = RaceEnd::NETWORK;
      return;
    }
    services.Poll();
    if (services.QuitAsked()) end = RaceEnd::QUIT;
    frames++;
    // The race program's keys: cameras, the car in view, pages, pause,
    // the local car's reset.
    if (!headless) keys.Apply(m, static_cast<VCar*>(m->GetScene()->GetLocalCar()));
    CheckWallClock();
  }

  // Headless the race also ends after its wall-clock limit: a paused race
  // (a script's or the console's "pause") does not advance the race's time.
  void CheckWallClock() {
    if (!headless || end != RaceEnd::RUNNING) return;
    const int limit = options.wallLimit > 0 ? options.wallLimit : options.timeLimit * 60;
    const uint64_t spent = platform::MonotonicMs() - wallStart;
    if (spent < uint64_t(limit) * 1000) return;
    const std::string at = RaceHostRecords::LapText(m->GetTime()->GetSimTime());
    std::fprintf(stderr,
                 "racehost: the race did not end within %d s of wall-clock time (%s at %s of the race)\n",
                 limit, m->IsPaused() ? "paused" : "running", at.c_str());
    end = RaceEnd::WALL_LIMIT;
  }

  // Headless every fifth frame is painted (100 ms of the race); the
  // pictures are taken of painted frames that are shown.
  enum class Painted { NO, UNSEEN, SHOWN };
  Painted Paint() {
    const bool painted = !headless || frames % kHeadlessPaintEvery == 0 || race->GetState() < VRace::RUNNING;
    if (painted) {
      // Headless, a frame no picture is taken of is painted (all that
      // steps with the painting steps) but not rasterised, and not shown.
      const bool unseen = Unseen(m->GetTime()->GetSimTime());
      VScene* scene = m->GetScene();
      scene->SetFrameUnseen(unseen);
      m->ProfilePush(kGraphicsSection);
      m->PaintFrame();
      {
        const DRasterDiscard discard(unseen && scene->CanPaintUnseen());
        race->PaintStart();
        host.PaintHud();
      }
      m->ProfilePop();
      scene->SetFrameUnseen(false);
      if (unseen) return Painted::UNSEEN;
      m->ProfilePush(kSwapSection);
      SwapAppBuffers();
      m->ProfilePop();
      // The host swaps itself (the scene graph's own frame end is not
      // reached): the shown frame counts for the frame rate.
      if (DFPS* fps = m->GetSceneGraph() ? m->GetSceneGraph()->GetFPS() : nullptr) fps->Frame();
    } else if (race->GetState() == VRace::START_LIGHTS ||
               (race->GetState() == VRace::RUNNING && race->GetLightTimer()->IsRunning())) {
      // The lights advance (and fade) in the race's paint. Once they are
      // out the race's paint only draws the race view, which no one would
      // see in a frame that is not shown.
      race->PaintStart();
    }
    return painted ? Painted::SHOWN : Painted::NO;
  }

  // Headless, whether a painted frame is one no one sees: the race runs,
  // its lights are out (the start is shown whole), and no picture is due
  // in it (asked before the frame is painted; the end's picture comes 3 s
  // after every car's flag).
  bool Unseen(int now) const {
    if (!headless || race->GetState() < VRace::RUNNING || race->GetLightTimer()->IsRunning()) return false;
    const int green = greenAt >= 0 ? greenAt : now;
    if (pictures.MayTake(host, options.firstFrames, frames, now, green)) return false;
    return !(finishedAt >= 0 && now - finishedAt >= 3000);
  }

  // Where the cars are, every half minute of the race.
  void ReportPlaces(int now) {
    if (greenAt < 0 || now < nextReport) return;
    nextReport = now + 30000;
    std::printf("racehost: %s", RaceHostRecords::LapText(now - greenAt).c_str());
    VScene* scene = m->GetScene();
    for (int i = 0; i < scene->GetCarCount(); i++) {
      VCar* c = host.GetVehicle(i);
      std::printf("  car %d lap %d %.0f m %.0f km/h", i, host.GetLapTiming()->GetCurrentLap(c) + 1,
                  double(c->GetTotalDistance()), double(c->GetSpeed() * 3.6f));
    }
    std::printf("\n");
    std::fflush(stdout);
  }

  // The first frames, the set moments (headless) and the driver's F12.
  void TakePictures(int now, bool shown) {
    const int state = race->GetState();
    if (headless && shown) pictures.FirstFrame(host, options.firstFrames, now, state);
    if (headless && options.stopAfterFrames > 0 && frames >= options.stopAfterFrames) {
      end = RaceEnd::STOPPED;
      return;
    }
    if (keys.TakePictureAsked()) pictures.Shot();
    if (state >= VRace::RUNNING && greenAt < 0) greenAt = now;
    if (headless && shown) pictures.AtMoments(host, frames, now, greenAt);
  }

  // The race ends a little after every car's flag, when the driver breaks
  // it off, or at the time limit.
  void CheckEnd(int now) {
    if (race->GetState() >= VRace::ALL_FINISHED && finishedAt < 0) {
      finishedAt = now;
      std::printf("racehost: every car has seen the flag at %s\n", RaceHostRecords::LapText(now).c_str());
      if (onFlag) onFlag();
    }
    // The flag and the results stay on screen a little before the end:
    // headless 3 s (the end's picture), in a window through the race's
    // cool-down until the picture has faded out.
    if (finishedAt >= 0 && (headless ? now - finishedAt >= 3000 : CoolDownOver(now))) {
      if (headless) pictures.Take("6-end.tga");
      end = RaceEnd::ENDED;
      return;
    }
    if (keys.EscapeAsked()) {
      m->BreakGame();
      end = RaceEnd::BROKEN;
      return;
    }
    if (now > options.timeLimit * 60000) {
      std::fprintf(stderr, "racehost: the race did not end within %d simulated minutes\n", options.timeLimit);
      end = RaceEnd::TIME_LIMIT;
    }
  }

  // The race's cool-down has ended and its picture faded out (the race's
  // session is over); or, should the fade not end, 3 s after the cool-down.
  bool CoolDownOver(int now) const {
    if (race->GetState() >= VRace::INACTIVE) return true;
    const int coolDown = m->GetInfo()->GetInt("race.cooldown_time_race", 0) * 1000;
    return now - finishedAt >= coolDown + 3000;
  }

  RaceHost& host;
  RaceHostWindow& window;
  const RaceHostRaceOptions& options;
  RaceHostServices& services;
  RaceHostKeys& keys;
  RaceHostPictures& pictures;
  RaceHostNetRace& net;
  VManager* m;
  VRace* race;
  const bool headless;
  RaceEnd end = RaceEnd::RUNNING;
  const uint64_t wallStart = platform::MonotonicMs();
  int frames = 0, nextReport = 0, greenAt = -1, finishedAt = -1;
};

// What the race host says about the end.
const char* EndText(RaceEnd end) {
  switch (end) {
    case RaceEnd::ENDED:
      return "the race ended";
    case RaceEnd::STOPPED:
      return "the race was stopped after its frames";
    case RaceEnd::BROKEN:
      return "the race was broken off";
    case RaceEnd::QUIT:
      return "the controlling race host ended the race (remote start)";
    case RaceEnd::TIME_LIMIT:
      return "the race did not end within its simulated time";
    case RaceEnd::WALL_LIMIT:
      return "the race did not end within its wall-clock time";
    case RaceEnd::NETWORK:
      return "the network race ended before its flag";
    default:
      return "the race did not end";
  }
}

// The exit code of the race host for that end.
int EndCode(RaceEnd end) {
  switch (end) {
    case RaceEnd::ENDED:
    case RaceEnd::STOPPED:
      return 0;
    case RaceEnd::BROKEN:
    case RaceEnd::QUIT:
      return 3;
    default:
      return 1;
  }
}

// The race on a host that was set up: the drivers and the view, the start,
// the frames to the end, and the race's records.
int RunSetUpRace(RaceHost& host, const RaceHostRaceOptions& options, RaceHostWindow& window,
                 const fs::path& out, int width, int height, int laps, RaceHostNetRace& net) {
  const bool headless = options.headless;
  VManager* m = host.GetManager();
  VScene* scene = m->GetScene();
  RaceDrivers drivers(host, headless);
  RaceHostKeys keys;
  if (g_consolePlaced) keys.HideConsole();
  std::vector<std::string> written;
  // The splash lies over the first frames; the race waits for it.
  if (!options.splash.empty() && !SplashLoad(options.splash.c_str()))
    std::fprintf(stderr, "racehost: can't show the splash '%s'\n", options.splash.c_str());
  // The view follows car 0 from its own cameras, on a frame port of the
  // window's size.
  if (!scene->GetFramePort())
    m->GetSceneGraph()->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, width, height));
  // The settings' camera: its mode (camera.initial_mode) and the car's
  // camera (camera.initial_car_camera) that the car mode shows.
  scene->SetFocusCar(scene->GetLocalCar());
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  scene->SetCamera(m->GetInfo()->GetInt("camera.initial_car_camera", 0));
  scene->SetInitialCamMode();
  // The race: its event starts (cars on the grid), the clock runs;
  // a remote-start slave's clock waits for the controller's START.
  m->ResetRaceEvent();
  RaceHostServices services(&host);
  services.Start();
  if (net.IsOn())
    std::printf("racehost: a %s on %s, %d laps, on the grid of the %s%s\n", options.car.c_str(),
                options.track.c_str(), laps, net.IsHosting() ? "race hosted here" : "hosting machine",
                headless ? " (headless: the computer drives it)" : "");
  else
    std::printf("racehost: %d x %s on %s, %d laps%s\n", scene->GetCarCount(), options.car.c_str(),
                options.track.c_str(), laps,
                headless ? " (headless: every car has its computer driver)" : "");
  if (services.IsSlave())
    std::printf("racehost: waiting for the controlling race host's START (remote start)\n");
  else if (!services.Started())
    std::printf("racehost: waiting for the remote-start slaves (autojoin.slaves) before the start\n");
  if (!headless)
    std::printf(
        "racehost: the arrows steer, accelerate and brake, space is the handbrake, A and Z shift up and "
        "down, R puts the car back on the road; F1 the car's cameras, F2 the camera modes, F3 the TV "
        "cameras, F4 holds the view, Page Up/Down/Home/End the car in view, Ctrl+0..9 the statistics "
        "pages; Pause pauses; F12 takes a picture; ` (backquote) opens the console's line (Enter runs it, "
        "Escape closes it); Escape ends the race\n");

  RaceHostPictures pictures(out, &written);
  RaceHostRecords records(out, &written);
  RaceLoop loop(host, options, window, services, keys, pictures, net);
  // A network race's results and replay are those of the flag: another
  // machine's car leaves the race when that machine ends.
  bool recorded = false, resultsWritten = true;
  if (net.IsOn())
    loop.onFlag = [&] {
      resultsWritten = records.WriteResults(host, laps);
      records.SaveReplay(host);
      recorded = true;
    };
  const RaceEnd end = loop.Run();

  m->Pause(true);
  // A controller ends its slaves' sessions.
  services.End();
  SplashClear();
  if (!pictures.FrameLog().empty()) records.WriteFile("frames.txt", pictures.FrameLog());
  if (!recorded) {
    // A network race that ended before its flag: the results as they stand.
    if (end == RaceEnd::NETWORK && host.GetRaceView()) host.GetRaceView()->UpdateResults();
    resultsWritten = records.WriteResults(host, laps, net.RetiredCars(host));
    records.SaveReplay(host);
  }
  records.CopyEngineRecords(options.track);
  const std::string folder = RaceHostRecords::FolderAtEnd(out);
  if (folder.empty()) {
    std::printf("racehost: %s; the race's files could not be kept\n", EndText(end));
    return 1;
  }
  std::printf("racehost: %s; the race's files are in %s:\n", EndText(end), folder.c_str());
  written.push_back("racehost.ini");
  for (const std::string& f : written) std::printf("  %s\n", f.c_str());
  // A race whose results are lost did not end well, however it ended.
  const int code = EndCode(end);
  return code == 0 && !resultsWritten ? 1 : code;
}

}  // namespace

int RunRaceHostRace(const RaceHostRaceOptions& options) {
  const bool headless = options.headless;
  const int width = options.width ? options.width : headless ? 640 : 1024;
  const int height = options.height ? options.height : headless ? 480 : 768;
  if (!fs::is_directory("data/tracks/" + options.track)) {
    std::fprintf(stderr, "racehost: no track 'data/tracks/%s' in the working folder\n",
                 options.track.c_str());
    return 1;
  }
  if (!fs::is_directory("data/cars/" + options.car)) {
    std::fprintf(stderr, "racehost: no car 'data/cars/%s' in the working folder\n", options.car.c_str());
    return 1;
  }
  fs::path out;
  if (!RaceHostRecords::MakeOutFolder(options.out, "race", &out)) return 1;
  // Headless most painted frames are not rasterised: the software
  // rasteriser then takes a large block at the top of the heap and gives it
  // back every frame, and the C library would hand it to the system and
  // fault it in again each time. Freed memory stays with the race.
  if (headless) mallopt(M_TRIM_THRESHOLD, kHeadlessTrimThreshold);
  RaceHostWindow window(headless, width, height);
  if (!window.IsOk()) return 1;
  int code = 1;
  int laps = options.laps;
  RaceHostRecords::StartSettings(out / "racehost.ini", width, height, options.settings);
  RaceHostNetRace net(options);
  {
    RaceHost host(HostOptions(options, width, height, laps, net));
    // A network race: the session connected and this machine's car on the
    // grid (a machine that joins takes the host's settings).
    const bool joined = !host.IsOk() || !net.IsOn() || net.Join(host);
    // The laps the race runs (the settings' when none were asked for, the
    // host's in a race joined).
    if (host.GetManager() && (laps <= 0 || (net.IsOn() && !net.IsHosting())))
      laps = host.GetManager()->GetInfo()->GetInt("race.laps", 0);
    if (host.IsOk() && joined)
      code = RunSetUpRace(host, options, window, out, width, height, laps, net);
    else if (!host.IsOk())
      std::fprintf(stderr, "racehost: can't set up the race of '%s' on '%s'\n", options.car.c_str(),
                   options.track.c_str());
  }
  // The manager wrote the race's settings when it ended.
  VManager::SetMainIniName(nullptr);
  return code;
}
