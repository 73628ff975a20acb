#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostservices.h>

#include <engine/input/vcarlocallink.h>
#include <engine/input/vcontrollerengine.h>
#include <engine/input/vjoystickcontroller.h>
#include <engine/input/vmanagercontrollerhost.h>
#include <engine/session/enginehelpers.h>
#include <engine/session/hosthooks.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vraceview.h>
#include <engine/session/vreplay.h>
#include <engine/session/vresultstable.h>
#include <engine/session/vrobot.h>
#include <engine/session/vscene.h>
#include <engine/session/vsplash.h>
#include <engine/session/vstartlights.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <marl/dcameramanager.h>
#include <marl/dframeport.h>
#include <marl/dframeportlist.h>
#include <marl/dglobal.h>
#include <platform/input_joystick.h>
#include <tessel/finddatafile.h>
#include <tessel/qapp.h>
#include <tessel/qevent.h>
#include <tessel/qglcontext.h>
#include <tessel/qinfo.h>
#include <tessel/qshell.h>
#include <tessel/qtimer.h>
#include <tessel/qxwindow.h>
#include <world/worldforegroundnode.h>
#include <world/worldscene.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Headless the race runs on a clock of its own: each frame is 20 ms of it,
// however long the machine takes to paint it (the same race every run).
constexpr uint32_t kHeadlessFrameMs = 20;
constexpr int kHeadlessPaintEvery = 5;
std::atomic<uint32_t> g_raceNow{0};
uint32_t RaceNow() {
  return g_raceNow.load();
}

// The window's keys: held keys into the host's key table (the controller
// engine's keyboard reads it), Escape breaks the race off, F12 takes a
// picture.
constexpr int kKeyEscape = 27, kKeyF12 = 0x7B;
bool g_escape = false, g_picture = false;

bool RaceEvent(QEvent* e) {
  if (e->type == QEvent::KEYPRESS || e->type == QEvent::KEYRELEASE) {
    const bool down = e->type == QEvent::KEYPRESS;
    const int code = e->n & 0xFF;
    HostKeyState[code] = down ? 1 : 0;
    // Letters count by their capital's code, as the controls files name them.
    if (code >= 'a' && code <= 'z') HostKeyState[code - 'a' + 'A'] = down ? 1 : 0;
    if (down && code == kKeyEscape) g_escape = true;
    if (down && code == kKeyF12) g_picture = true;
    return true;
  }
  return false;
}

bool ParseInt(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!s[0] || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

std::string NewOutFolder() {
  char name[64];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(name, sizeof name, "out/race-%Y%m%d-%H%M%S", &tm);
  std::string path = name;
  // Two races in the same second get their own folders.
  for (int i = 2; fs::exists(path); i++) path = std::string(name) + "-" + std::to_string(i);
  return path;
}

bool WriteText(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// The time as m:ss.mmm.
std::string LapText(int ms) {
  if (ms <= 0) return "-";
  char t[32];
  std::snprintf(t, sizeof t, "%d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
  return t;
}

// The picture of the window as the last swap showed it.
bool TakePicture(const std::string& path, std::vector<std::string>* written) {
  if (!app || !app->GetShell() || !app->GetShell()->Screenshot(path.c_str())) {
    std::fprintf(stderr, "racehost: can't write the picture '%s'\n", path.c_str());
    return false;
  }
  written->push_back(fs::path(path).filename().string());
  return true;
}

// A file of the race copied into the output folder (when it was written).
void CopyRecord(const fs::path& from, const fs::path& out, std::vector<std::string>* written) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) return;
  // Written where the output folder is (the race run in that folder).
  if (fs::equivalent(from, out / from.filename(), ec)) {
    written->push_back(from.filename().string());
    return;
  }
  fs::copy_file(from, out / from.filename(), fs::copy_options::overwrite_existing, ec);
  if (ec)
    std::fprintf(stderr, "racehost: can't copy '%s': %s\n", from.string().c_str(), ec.message().c_str());
  else
    written->push_back(from.filename().string());
}

// The results of the race (finishing order) into results.txt.
bool WriteResults(RaceHost& host, const fs::path& path, int laps) {
  const VResultsTable* results =
      host.GetRaceView() ? host.GetRaceView()->GetResults(VRace::SESSION_RACE) : nullptr;
  std::FILE* f = std::fopen(path.string().c_str(), "w");
  if (!f) return false;
  VScene* scene = host.GetManager()->GetScene();
  VLapTiming* timing = host.GetLapTiming();
  std::fprintf(f, "race on %s, %d laps, %d cars\n", host.GetTrack()->shortName.cstr(), laps,
               scene->GetCarCount());
  std::fprintf(f, "pos car driver   grid laps  total       best lap\n");
  const int n = results ? results->GetCount() : 0;
  for (int i = 0; i < n; i++) {
    const VResultsTable::Entry* e = results->GetEntry(i);
    VCar* car = host.GetVehicle(e->carIndex);
    std::fprintf(f, "%3d %3d %-8s %4d %4d  %-11s %s\n", i + 1, e->carIndex,
                 car && (car->flags & VSceneCar::FLAG_AI) ? "computer" : "you", e->gridPosition + 1,
                 e->lapsDone, LapText(e->totalTime).c_str(), LapText(e->bestLap).c_str());
  }
  // Every lap of every car.
  for (int c = 0; c < scene->GetCarCount(); c++) {
    VSceneCar* car = scene->GetCar(c);
    std::fprintf(f, "car %d laps:", c);
    for (int l = 0; l < laps; l++) std::fprintf(f, " %s", LapText(timing->GetLapTime(car, l)).c_str());
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  return n > 0;
}

}  // namespace

bool ParseRaceHostRaceOptions(int argc, char** argv, RaceHostRaceOptions* o, std::string* error) {
  for (int i = 0; i < argc; i++) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto need = [&](const char* what) {
      if (!v) *error = a + " needs " + what;
      return v != nullptr;
    };
    if (a == "--headless") {
      o->headless = true;
    } else if (a == "--window") {
      o->headless = false;
    } else if (a == "--track") {
      if (!need("a track folder's name")) return false;
      o->track = v;
      i++;
    } else if (a == "--car") {
      if (!need("a car folder's name")) return false;
      o->car = v;
      i++;
    } else if (a == "--splash") {
      if (!need("an image file")) return false;
      o->splash = v;
      i++;
    } else if (a == "--first-frames" || a == "--frames") {
      if (!need("a number")) return false;
      int n = 0;
      if (!ParseInt(v, 1, a == "--frames" ? 1000000 : 1000, &n)) {
        *error = a + ": '" + v + "' is out of range";
        return false;
      }
      (a == "--frames" ? o->stopAfterFrames : o->firstFrames) = n;
      i++;
    } else if (a == "--out") {
      if (!need("a folder")) return false;
      o->out = v;
      i++;
    } else if (a == "--cars" || a == "--laps" || a == "--time-limit") {
      if (!need("a number")) return false;
      int n = 0;
      const bool ok = a == "--cars"   ? ParseInt(v, 1, 20, &n)
                      : a == "--laps" ? ParseInt(v, 1, 99, &n)
                                      : ParseInt(v, 1, 600, &n);
      if (!ok) {
        *error = a + ": '" + v + "' is out of range";
        return false;
      }
      (a == "--cars" ? o->cars : a == "--laps" ? o->laps : o->timeLimit) = n;
      i++;
    } else if (a == "--size") {
      if (!need("WIDTHxHEIGHT")) return false;
      int w = 0, h = 0;
      if (std::sscanf(v, "%dx%d", &w, &h) != 2 || w < 160 || h < 120 || w > 8192 || h > 8192) {
        *error = std::string("--size: '") + v + "' is not WIDTHxHEIGHT";
        return false;
      }
      o->width = w;
      o->height = h;
      i++;
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  // Names of installed folders only.
  for (const std::string* name : {&o->track, &o->car})
    if (name->empty() || name->find('/') != std::string::npos || name->find("..") != std::string::npos) {
      *error = "'" + *name + "' is no folder name";
      return false;
    }
  return true;
}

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
  const fs::path out = options.out.empty() ? fs::path(NewOutFolder()) : fs::path(options.out);
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out)) {
    std::fprintf(stderr, "racehost: can't make the folder '%s'\n", out.string().c_str());
    return 1;
  }

  // The window (a test may have opened one already).
  const bool ownApp = app == nullptr;
  if (ownApp) {
    auto* a = new QApp("racehost", headless ? "Race host (headless)" : "Race host");
    a->PrefNoBC();
    a->PrefNoStateManager();
    a->SetWindowRect(QRect(-1, -1, width, height));
    a->GetDisplayPrefs().width = width;
    a->GetDisplayPrefs().height = height;
    a->Create();
    if (!a->GetShell() || !a->GetShell()->GetQXWindow() || !a->GetShell()->GetQXWindow()->GetGLContext()) {
      std::fprintf(stderr, "racehost: can't open a window with OpenGL\n");
      return 1;
    }
    a->GetShell()->GetQXWindow()->GetGLContext()->Select();
    marlGetDGlobal();
  }
  SetScreenScaleWindow(width, height);
  if (headless) {
    g_raceNow = 100;
    QTimer::SetClock(RaceNow);
  }
  QApp::EventProc previousEvents = app->GetEventProc();
  app->SetEventProc(RaceEvent);
  g_escape = g_picture = false;

  int code = 1;
  std::vector<std::string> written;
  int laps = options.laps;
  {
    RaceHost::Options o;
    o.track = options.track.c_str();
    o.car = options.car.c_str();
    o.cars = options.cars;
    o.managerTrack = true;
    o.controllers = !headless;
    o.maxSimTimePerFrame = headless ? int(kHeadlessFrameMs) : 100;
    o.settings = [=](QInfo* info) {
      info->SetInt("resolution.width", width);
      info->SetInt("resolution.height", height);
      if (laps > 0) info->SetInt("race.laps", laps);
      if (info->GetInt("race.quickstart", -1) < 0) info->SetInt("race.quickstart", 1);
      // The results stay on screen after the flag (the race's cool-down)
      // until the race host ends, unless the settings choose.
      if (info->GetInt("race.cooldown_time_race", -1) < 0) info->SetInt("race.cooldown_time_race", 10);
      if (headless) info->SetInt("audio.enable", 0);
      // The keyboard's driver gets the automatic gearbox and clutch unless
      // the settings choose.
      if (!headless && info->GetInt("assist.auto_shift", -1) < 0) info->SetInt("assist.auto_shift", 1);
      if (!headless && info->GetInt("assist.auto_clutch", -1) < 0) info->SetInt("assist.auto_clutch", 1);
    };
    // The race's own settings go to racehost.ini in the output folder, over
    // the installation's vorta.ini (which answers every key not set there):
    // what the race host sets for this race never changes the user's file.
    const fs::path raceIni = out / "racehost.ini";
    // The picture's size is in the file itself: the manager reads the
    // resolution while it opens its settings, before any setting is changed.
    WriteText(raceIni,
              "; The race host's settings of this race; the rest come from vorta.ini.\n"
              "resolution\n{\n  width=" +
                  std::to_string(width) + "\n  height=" + std::to_string(height) + "\n}\n" +
                  options.settings);
    VManager::SetMainIniName(raceIni.string().c_str());
    RaceHost host(o);
    // The laps the race runs (the settings' when none were asked for).
    if (host.GetManager() && laps <= 0) laps = host.GetManager()->GetInfo()->GetInt("race.laps", 0);
    if (!host.IsOk()) {
      std::fprintf(stderr, "racehost: can't set up the race of '%s' on '%s'\n", options.car.c_str(),
                   options.track.c_str());
    } else {
      VManager* m = host.GetManager();
      VScene* scene = m->GetScene();
      VRace* race = m->GetRace();
      // The computer drivers: every car but the first; headless the first too.
      for (int i = headless ? 0 : 1; i < scene->GetCarCount(); i++) host.GetVehicle(i)->EnableAI();
      VCar* local = host.GetVehicle(0);
      VCarLocalLink link(local);
      VJoystickController* joystick = nullptr;
      if (!headless) {
        // The manager's start-up loaded the controls file (ini.controls,
        // data/controls) into its controller engine; they drive car 0.
        SetLocalCarLink(m, &link);
        // A game controller when one is plugged in and the controls have
        // none: the settings of data/controls/joystick.ini.
        VControllerEngine* engine = GetManagerControllerEngine(m);
        if (engine && !engine->FindController("joystick") && platform::CurrentJoyBackend().Count() > 0) {
          auto* j = new VJoystickController();
          j->SetName("joystick");
          QInfo controls(FindDataFile("joystick.ini", "data/controls"), QInfo::QUIET);
          if (j->LoadSettings(&controls, "controllers.joystick") && j->Connect() &&
              engine->AddController(j)) {
            joystick = j;
            std::printf("racehost: the game controller drives car 0 too\n");
          } else {
            delete j;
          }
        }
        m->EngageControllers();
      }
      // The splash lies over the first frames; the race waits for it.
      if (!options.splash.empty() && !SplashLoad(options.splash.c_str()))
        std::fprintf(stderr, "racehost: can't show the splash '%s'\n", options.splash.c_str());
      // The view follows car 0 from its own cameras, on a frame port of the
      // window's size.
      if (!scene->GetFramePort())
        m->GetSceneGraph()->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, width, height));
      scene->SetFocusCar(local);
      scene->SetCamMode(VScene::CAM_MODE_CAR);
      // The race: its event starts (cars on the grid), the clock runs;
      // a remote-start slave's clock waits for the controller's START.
      m->ResetRaceEvent();
      RaceHostServices services(&host);
      services.Start();
      std::printf("racehost: %d x %s on %s, %d laps%s\n", scene->GetCarCount(), options.car.c_str(),
                  options.track.c_str(), laps,
                  headless ? " (headless: every car has its computer driver)" : "");
      if (services.IsSlave())
        std::printf("racehost: waiting for the controlling race host's START (remote start)\n");
      if (!headless)
        std::printf(
            "racehost: the arrows steer, accelerate and brake, space is the handbrake, A and Z shift "
            "up and down; F12 takes a picture; Escape ends the race\n");
      // Set moments for the pictures.
      bool shotGrid = false, shotLights = false, shotGreen = false, shotLap = false, shotFlag = false;
      int frames = 0, nextReport = 0, greenAt = -1, finishedAt = -1, shots = 0;
      const int limit = options.timeLimit * 60000;
      bool ended = false, broken = false, stopped = false, quit = false;
      int paintedFrames = 0;
      std::string frameLog;
      while (!ended) {
        if (headless) g_raceNow += kHeadlessFrameMs;
        app->ProcessPending();
        m->Update();
        services.Poll();
        if (services.QuitAsked()) {
          quit = true;
          break;
        }
        frames++;
        // Headless every fifth frame is painted (100 ms of the race); the
        // pictures are taken of painted frames.
        const bool painted =
            !headless || frames % kHeadlessPaintEvery == 0 || race->GetState() < VRace::RUNNING;
        if (painted) {
          m->PaintFrame();
          race->PaintStart();
          host.PaintHud();
          SwapAppBuffers();
        } else if (race->GetState() == VRace::START_LIGHTS || race->GetState() == VRace::RUNNING) {
          // The lights advance in the race's paint.
          race->PaintStart();
        }
        if (options.onFrame) options.onFrame(host);
        const int state = race->GetState();
        const int now = m->GetTime()->GetSimTime();
        // Where the cars are, every half minute of the race.
        if (greenAt >= 0 && now >= nextReport) {
          nextReport = now + 30000;
          std::printf("racehost: %s", LapText(now - greenAt).c_str());
          for (int i = 0; i < scene->GetCarCount(); i++) {
            VCar* c = host.GetVehicle(i);
            std::printf("  car %d lap %d %.0f m %.0f km/h", i, host.GetLapTiming()->GetCurrentLap(c) + 1,
                        double(c->GetTotalDistance()), double(c->GetSpeed() * 3.6f));
          }
          std::printf("\n");
          std::fflush(stdout);
        }
        if (!painted) continue;
        if (headless && paintedFrames < options.firstFrames) {
          char name[32];
          std::snprintf(name, sizeof name, "frame-%03d.tga", ++paintedFrames);
          TakePicture((out / name).string(), &written);
          const auto* fade =
              static_cast<const WorldForegroundNode*>(m->GetSlot(VManager::SLOT_FOREGROUND).object);
          char line[96];
          std::snprintf(line, sizeof line, "%d %d %d %d %.3f\n", paintedFrames, now, state,
                        SplashIsActive() ? 1 : 0, fade ? double(fade->GetValue()) : 0.0);
          frameLog += line;
        }
        if (headless && options.stopAfterFrames > 0 && frames >= options.stopAfterFrames) {
          stopped = true;
          break;
        }
        if (g_picture) {
          g_picture = false;
          TakePicture((out / ("shot" + std::to_string(++shots) + ".tga")).string(), &written);
        }
        // The grid once the fade-in from black is over.
        const auto* fadeIn =
            static_cast<const WorldForegroundNode*>(m->GetSlot(VManager::SLOT_FOREGROUND).object);
        if (headless && !shotGrid && frames >= 10 && (!fadeIn || fadeIn->GetValue() < 0.02f))
          shotGrid = TakePicture((out / "1-grid.tga").string(), &written);
        if (headless && !shotLights && state == VRace::START_LIGHTS && host.GetStartLights() &&
            host.GetStartLights()->GetShownStage() >= 2)
          shotLights = TakePicture((out / "2-lights.tga").string(), &written);
        if (state >= VRace::RUNNING && greenAt < 0) greenAt = now;
        if (headless && !shotGreen && greenAt >= 0 && now - greenAt >= 3000)
          shotGreen = TakePicture((out / "3-green.tga").string(), &written);
        if (headless && !shotLap && host.GetLapTiming()->GetCurrentLap(local) >= 1)
          shotLap = TakePicture((out / "4-lap1.tga").string(), &written);
        if (headless && !shotFlag && (local->flags & VSceneCar::FLAG_FINISHED))
          shotFlag = TakePicture((out / "5-flag.tga").string(), &written);
        if (state >= VRace::ALL_FINISHED && finishedAt < 0) {
          finishedAt = now;
          std::printf("racehost: every car has seen the flag at %s\n", LapText(now).c_str());
        }
        // The flag and the results stay on screen a little before the end.
        if (finishedAt >= 0 && now - finishedAt >= 3000) {
          if (headless) TakePicture((out / "6-end.tga").string(), &written);
          ended = true;
        }
        if (g_escape) {
          broken = true;
          m->BreakGame();
          break;
        }
        if (now > limit) {
          std::fprintf(stderr, "racehost: the race did not end within %d simulated minutes\n",
                       options.timeLimit);
          break;
        }
        if (!headless) VPhysicsThread::Sleep(1);
      }
      m->Pause(true);
      // A controller ends its slaves' sessions.
      services.End();
      SplashClear();
      if (!frameLog.empty() && WriteText(out / "frames.txt", frameLog)) written.push_back("frames.txt");
      if (WriteResults(host, out / "results.txt", laps)) written.push_back("results.txt");
      // The live replay of the race, when the settings keep one.
      if (VReplay* replay = m->GetReplay(0); replay && replay->IsEnabled() && replay->GetBuffer()) {
        const fs::path rpl = out / "race.rpl";
        if (replay->Save(rpl.string().c_str()))
          written.push_back("race.rpl");
        else
          std::fprintf(stderr, "racehost: the replay was not saved\n");
      }
      // The race's records where the engine keeps them.
      const fs::path trackDir = fs::path("data/tracks") / options.track;
      CopyRecord("data/dump/laplog.txt", out, &written);
      CopyRecord("short_term.ini", out, &written);
      CopyRecord(trackDir / "bestlaps.ini", out, &written);
      if (fs::is_directory(trackDir / "ghosts", ec))
        for (const fs::directory_entry& e : fs::directory_iterator(trackDir / "ghosts", ec))
          CopyRecord(e.path(), out, &written);
      if (!headless) {
        SetLocalCarLink(m, nullptr);
        (void)joystick;  // the controller engine owns it
      }
      code = ended || stopped ? 0 : broken || quit ? 3 : 1;
      std::printf("racehost: %s; the race's files are in %s:\n",
                  ended     ? "the race ended"
                  : stopped ? "the race was stopped after its frames"
                  : broken  ? "the race was broken off"
                  : quit    ? "the controlling race host ended the race (remote start)"
                            : "the race did not end",
                  fs::absolute(out).lexically_normal().string().c_str());
      written.push_back("racehost.ini");
      for (const std::string& f : written) std::printf("  %s\n", f.c_str());
    }
  }
  // The manager wrote the race's settings when it ended.
  VManager::SetMainIniName(nullptr);
  app->SetEventProc(previousEvents);
  if (headless) QTimer::SetClock(nullptr);
  std::memset(HostKeyState, 0, sizeof HostKeyState);
  if (ownApp) {
    DGlobalCleanup();
    delete app;
  }
  return code;
}
