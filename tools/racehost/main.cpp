// racehost: drives the race frame headless on a track of the installation.
//
//   racehost race [--headless] [--laps N] [--cars N] [--track NAME] [--car NAME]
//                 [--out FOLDER] [--size WxH] [--time-limit MINUTES] [--splash IMAGE]
//                 [--first-frames N] [--frames N] [--wall-limit SECONDS]
//                 [--host PORT | --join HOST:PORT]
//   racehost replay FILE [--headless] [--out FOLDER] [--size WxH] [--at MS,MS,...]
//   racehost [track] [cars] [seconds] [async]
//   racehost mp <server> <port> <seconds> <log>
//   racehost mv master <port> <seconds> <log> <cars> <slaves> [<late>]
//   racehost mv slave <port> <seconds> <log> <offset_x>
//
// The first form runs a whole race of real cars to the flag (see
// racehostrace.h): in a window where the keyboard drives car 0, or
// --headless, where every car has its computer driver and the pictures and
// the race's files go to the output folder. With --host or --join it is one
// machine of a network race (see racehostnetrace.h): each machine brings
// one car onto the hosting machine's grid. The replay form plays a
// recorded race (race.rpl) back on its track (see racehostreplay.h). The
// next form moves stand-in cars for a time.
// The third form joins a multiplayer session on the sample track with one
// stand-in car along the road ("127.0.0.1" hosts it) and writes, every
// 20 ms, a line per car to the log: "O" for its own car, "R" for another
// machine's, the monotonic clock (ms) and the car's x, y, z (m); its
// <seconds> count from the first frame with another machine's car (it
// waits two minutes at most for one, then ends with 1).
// The fourth form is one machine of a multi-screen set (multiview.key and,
// for slaves, multiview.master from vorta.ini). The master drives <cars>
// stand-ins along the road; once <slaves> slaves are ready it sends the
// race settings, START, a particle, a console line ("echo mv slave") and
// shared variables, removes its last car 0.3 of <seconds> after START and
// sends BREAK and QUIT <seconds> after START. With <late>, that many more
// slaves join the running race after the removal, and the rest of the race
// (0.7 of <seconds>) counts from the moment they are in. A slow start of
// the slaves takes none of the race: the master waits two minutes at most
// for them, then ends with 1. Every 20 ms the master logs
// "O <ms> <id> x y z" per car; a slave logs "R <ms> <id> x y z" per car and "C <ms>" with its
// camera's position, target and field of view, and at the end "K <kind>
// <count>" for every kind it received.
// Every form runs the engine console with its network ports and the
// statistics client; the first two forms also take part in remote start (a
// slave, autojoin.slave=1, waits for START and ends on QUIT; a controller
// ends its slaves' sessions when it ends; with autojoin.slaves=N it waits
// for N slaves, and the third form's <seconds> count from their start).
// Run in a folder holding data/ (the sample installation). Prints the
// simulated time, the steps and where the first car ended.
#include <racehost/racehost.h>
#include <racehost/racehostmultiview.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>
#include <racehost/racehostservices.h>

#include "src/racehostwindow.h"

#include <engine/session/vgrid.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <platform/os_clock.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <tessel/qdialog.h>
#include <tessel/qtimer.h>

namespace {

// How long the multiplayer form waits for the other machine's car, and the
// multi-screen master for its slaves.
constexpr uint64_t kMeetMs = 120000;

// The ranges of the stand-in forms' numbers: a port, the run's length in
// wall-clock seconds (a day at most), the stand-in cars (as many as the race
// form's grid), the multi-screen slaves (as many as the link takes) and a
// slave's screen offset (pixels).
constexpr int kMinPort = 1, kMaxPort = 65535;
constexpr int kMinSeconds = 1, kMaxSeconds = 86400;
constexpr int kMinCars = 1, kMaxCars = 20;
constexpr int kMinSlaves = 0, kMaxSlaves = 8;
constexpr int kMinOffset = -32768, kMaxOffset = 32767;

// A whole number of the command line in lo..hi; false, with the reason and
// the range on stderr, when it is not.
bool ReadNumber(const char* what, const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (!text[0] || *end || errno == ERANGE || v < lo || v > hi) {
    std::fprintf(stderr, "racehost: %s: '%s' is out of range (%d-%d)\n", what, text, lo, hi);
    return false;
  }
  *out = int(v);
  return true;
}

int RunMultiplayer(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: racehost mp <server> <port> <seconds> <log>\n");
    return 2;
  }
  RaceHost::Options o;
  o.cars = 0;
  o.followRoad = true;
  o.mpServer = argv[2];
  int seconds = 0;
  if (!ReadNumber("port", argv[3], kMinPort, kMaxPort, &o.mpPort) ||
      !ReadNumber("seconds", argv[4], kMinSeconds, kMaxSeconds, &seconds))
    return 2;
  RaceHost host(o);
  if (!host.IsOk()) {
    std::fprintf(stderr, "racehost: can't join the session of %s:%s\n", argv[2], argv[3]);
    return 1;
  }
  std::FILE* log = std::fopen(argv[5], "w");
  if (!log) {
    std::fprintf(stderr, "racehost: can't write '%s'\n", argv[5]);
    return 1;
  }
  host.Start();
  const uint64_t start = platform::MonotonicMs();
  uint64_t nextLog = start, met = 0;
  VScene* scene = host.GetManager()->GetScene();
  // The <seconds> count from the first frame with the other machine's car
  // in it (a slow start of the other program takes none of them).
  while (!met || platform::MonotonicMs() - met < uint64_t(seconds) * 1000) {
    host.Frame();
    const uint64_t now = platform::MonotonicMs();
    for (int i = 0; !met && i < scene->GetCarCount(); i++)
      if (scene->GetCar(i)->flags & VSceneCar::FLAG_NETWORK) met = now;
    if (!met && now - start >= kMeetMs) {
      std::fclose(log);
      std::fprintf(stderr, "racehost: no other machine's car came within %d s\n", int(kMeetMs / 1000));
      return 1;
    }
    if (now >= nextLog) {
      nextLog = now + 20;
      for (int i = 0; i < scene->GetCarCount(); i++) {
        const VSceneCar* c = scene->GetCar(i);
        std::fprintf(log, "%c %llu %.3f %.3f %.3f\n", (c->flags & VSceneCar::FLAG_NETWORK) ? 'R' : 'O',
                     static_cast<unsigned long long>(now), double(c->position.x), double(c->position.y),
                     double(c->position.z));
      }
    }
    VPhysicsThread::Sleep(5);
  }
  std::fclose(log);
  std::printf("cars %d\n", scene->GetCarCount());
  return 0;
}

int RunMultiview(int argc, char** argv) {
  const bool master = argc > 2 && std::string(argv[2]) == "master";
  if (argc < 7 || (master && argc < 8)) {
    std::fprintf(stderr,
                 "usage: racehost mv master <port> <seconds> <log> <cars> <slaves> [<late>]\n"
                 "       racehost mv slave <port> <seconds> <log> <offset_x>\n");
    return 2;
  }
  RaceHost::Options o;
  o.followRoad = true;
  o.multiview = master ? 1 : 2;
  int seconds = 0, slaves = 0, late = 0;
  if (!ReadNumber("port", argv[3], kMinPort, kMaxPort, &o.multiviewPort) ||
      !ReadNumber("seconds", argv[4], kMinSeconds, kMaxSeconds, &seconds))
    return 2;
  o.cars = 0;
  if (master && (!ReadNumber("cars", argv[6], kMinCars, kMaxCars, &o.cars) ||
                 !ReadNumber("slaves", argv[7], kMinSlaves, kMaxSlaves, &slaves) ||
                 (argc > 8 && !ReadNumber("late", argv[8], kMinSlaves, kMaxSlaves - slaves, &late))))
    return 2;
  if (!master && !ReadNumber("offset_x", argv[6], kMinOffset, kMaxOffset, &o.multiviewOffsetX)) return 2;
  RaceHost host(o);
  if (!host.IsOk()) {
    std::fprintf(stderr, "racehost: can't open the multi-screen link on port %s\n", argv[3]);
    return 1;
  }
  std::FILE* log = std::fopen(argv[5], "w");
  if (!log) {
    std::fprintf(stderr, "racehost: can't write '%s'\n", argv[5]);
    return 1;
  }
  RaceHostMultiview* mv = host.GetMultiview();
  VMultiviewLink* link = mv->GetLink();
  if (master) host.Start();
  const uint64_t start = platform::MonotonicMs();
  const uint64_t raceMs = uint64_t(seconds) * 1000, removeMs = uint64_t(seconds) * 300;
  // A slave runs <seconds> from its start (or to the master's QUIT); the
  // master's race <seconds> from START, the part after the removal from the
  // moment the late slaves are in (end stays 0 while it waits for slaves).
  uint64_t nextLog = start, started = 0, removed = 0, end = master ? 0 : start + raceMs;
  VScene* scene = host.GetManager()->GetScene();
  int code = 0;
  while (!mv->QuitAsked()) {
    const uint64_t before = platform::MonotonicMs();
    if (end && before >= end) break;
    if (master && !end) {
      const uint64_t waitingSince = !started ? start : removed;
      if (waitingSince && before - waitingSince >= kMeetMs) {
        std::fprintf(stderr, "racehost: %d slave(s) did not come within %d s\n", !started ? slaves : late,
                     int(kMeetMs / 1000));
        code = 1;
        break;
      }
    }
    host.Frame();
    const uint64_t now = platform::MonotonicMs();
    if (master && !started && link->GetAuthenticatedCount() >= slaves && link->AllCarsExpected()) {
      started = now;
      if (!late) end = started + raceMs;
      link->SendRaceSettings(nullptr);
      link->SendStart();
      VMultiviewParticle p;
      p.system = "smoke";
      link->SendParticleData(p);
      link->SendScript("echo mv slave");
      link->SendSharedVarStackListServer();
    }
    if (master && started && !removed && now - started > removeMs) {
      // The race announces the removal (the grid's hooks tell the slaves).
      VSceneCar* last = scene->GetCar(scene->GetCarCount() - 1);
      host.GetManager()->GetRace()->GetGrid()->NotifyRemoveCar(last);
      scene->RemoveCar(last);
      removed = now;
    }
    if (master && removed && !end && link->GetAuthenticatedCount() >= slaves + late)
      end = now + raceMs - removeMs;
    if (now >= nextLog) {
      nextLog = now + 20;
      for (int i = 0; i < scene->GetCarCount(); i++) {
        const VSceneCar* c = scene->GetCar(i);
        std::fprintf(log, "%c %llu %d %.3f %.3f %.3f\n", master ? 'O' : 'R',
                     static_cast<unsigned long long>(now), c->objectId, double(c->position.x),
                     double(c->position.y), double(c->position.z));
      }
      if (!master && mv->GetCount(VMultiviewLink::STATE) > 0) {
        const VMultiviewCamera& cam = mv->GetSlaveCamera();
        std::fprintf(log, "C %llu %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", static_cast<unsigned long long>(now),
                     double(cam.position.x), double(cam.position.y), double(cam.position.z),
                     double(cam.target.x), double(cam.target.y), double(cam.target.z), double(cam.fov));
      }
      // Written as it goes: a watcher sees the race while it runs.
      std::fflush(log);
    }
    VPhysicsThread::Sleep(5);
  }
  if (master) {
    link->SendBreak();
    link->SendQuit();
    // The slaves take them before the link closes.
    const uint64_t quitAt = platform::MonotonicMs();
    while (platform::MonotonicMs() - quitAt < 300) {
      host.Frame();
      VPhysicsThread::Sleep(5);
    }
  }
  for (int k = 0; k < 256; k++)
    if (mv->GetCount(k)) std::fprintf(log, "K %d %d\n", k, mv->GetCount(k));
  std::fclose(log);
  std::printf("cars %d\n", scene->GetCarCount());
  return code;
}

}  // namespace

namespace {

const char kUsage[] =
    "usage: racehost race [--headless] [--laps N] [--cars N] [--track NAME] [--car NAME]\n"
    "                     [--out FOLDER] [--size WxH] [--time-limit MINUTES] [--splash IMAGE]\n"
    "                     [--first-frames N] [--frames N] [--wall-limit SECONDS]\n"
    "                     [--host PORT | --join HOST:PORT]\n"
    "       racehost replay FILE [--headless] [--out FOLDER] [--size WxH] [--at MS,MS,...]\n"
    "       racehost [track] [cars] [seconds] [async]\n"
    "       racehost mp <server> <port> <seconds> <log>\n"
    "       racehost mv master <port> <seconds> <log> <cars> <slaves> [<late>]\n"
    "       racehost mv slave <port> <seconds> <log> <offset_x>\n"
    "Run in a folder holding data/ (the sample installation).\n";

// The stand-in forms set their own settings in the engine's main tree
// (physics.async, what the multi-screen and multiplayer forms need), and a
// changed tree is written back when it closes: they run on a tree of their
// own in the system's temporary folder, its missing keys from vorta.ini,
// so the installation's vorta.ini is never rewritten. Gone again at exit.
// When that tree cannot be made the run is refused (IsOk false, the reason
// printed): it would change the installation's file instead.
class ScratchSettings {
 public:
  ScratchSettings() {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) {
      Refuse("the system's temporary folder", ec.message().c_str());
      return;
    }
    std::string pattern = (temp / "racehost-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      Refuse(temp.string().c_str(), std::strerror(errno));
      return;
    }
    folder = pattern;
    const std::filesystem::path ini = folder / "racehost.ini";
    std::FILE* f = std::fopen(ini.string().c_str(), "wb");
    if (!f) {
      Refuse(folder.string().c_str(), std::strerror(errno));
      return;
    }
    const bool written =
        std::fputs("; The race host's own settings of this run; the rest come from vorta.ini.\n", f) >= 0;
    if (std::fclose(f) != 0 || !written) {
      Refuse(folder.string().c_str(), "the file could not be written");
      return;
    }
    VManager::SetMainIniName(ini.string().c_str());
    ok = true;
  }
  ~ScratchSettings() {
    if (ok) VManager::SetMainIniName(nullptr);
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;

  bool IsOk() const { return ok; }

 private:
  static void Refuse(const char* where, const char* reason) {
    std::fprintf(stderr,
                 "racehost: can't make this run's own settings in %s (%s); the run would change the "
                 "installation's vorta.ini and is not started\n",
                 where, reason);
  }

  std::filesystem::path folder;
  bool ok = false;
};

int RunRaceHostForm(int argc, char** argv) {
  if (argc > 1) {
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // No form takes an option first: a mistyped one is not a track's name.
    if (first.size() > 1 && first[0] == '-') {
      std::fprintf(stderr, "racehost: unknown option '%s'\n%s", first.c_str(), kUsage);
      return 2;
    }
  }
  // The console's ports, remote start and the statistics client.
  RaceHostServices::Install();
  if (argc > 1 && std::string(argv[1]) == "race") {
    RaceHostRaceOptions o;
    std::string error;
    if (!ParseRaceHostRaceOptions(argc - 2, argv + 2, &o, &error)) {
      std::fprintf(
          stderr,
          "racehost: %s\n"
          "usage: racehost race [--headless] [--laps N] [--cars N] [--track NAME] [--car NAME]\n"
          "                     [--out FOLDER] [--size WxH] [--time-limit MINUTES] [--splash IMAGE]\n"
          "                     [--first-frames N] [--frames N] [--wall-limit SECONDS]\n"
          "                     [--host PORT | --join HOST:PORT]\n",
          error.c_str());
      return 2;
    }
    return RunRaceHostRace(o);
  }
  if (argc > 1 && std::string(argv[1]) == "replay") {
    RaceHostReplayOptions o;
    std::string error;
    if (!ParseRaceHostReplayOptions(argc - 2, argv + 2, &o, &error)) {
      std::fprintf(stderr,
                   "racehost: %s\n"
                   "usage: racehost replay FILE [--headless] [--out FOLDER] [--size WxH] [--at MS,MS,...]\n",
                   error.c_str());
      return 2;
    }
    return RunRaceHostReplay(o);
  }
  // The other forms have no window: no dialog waits for a click.
  QDialog::SetAnswerProc(RaceHostWindow::AnswerHeadless);
  ScratchSettings scratch;
  if (!scratch.IsOk()) return 1;
  if (argc > 1 && std::string(argv[1]) == "mp") return RunMultiplayer(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "mv") return RunMultiview(argc, argv);
  RaceHost::Options o;
  if (argc > 1) o.track = argv[1];
  int seconds = 2, async = 0;
  if ((argc > 2 && !ReadNumber("cars", argv[2], kMinCars, kMaxCars, &o.cars)) ||
      (argc > 3 && !ReadNumber("seconds", argv[3], kMinSeconds, kMaxSeconds, &seconds)) ||
      (argc > 4 && !ReadNumber("async", argv[4], 0, 1, &async))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  o.threaded = async != 0;
  RaceHost host(o);
  if (!host.IsOk()) {
    std::fprintf(stderr, "racehost: can't set up the race on '%s'\n", o.track);
    return 1;
  }
  RaceHostServices services(&host);
  services.Start();
  QTimer wall;
  wall.Start();
  while (wall.GetMilliSeconds() < int64_t(seconds) * 1000 && !services.QuitAsked()) {
    services.Frame();
    // A controller that waits for its slaves counts its seconds from their
    // start.
    if (!services.Started() && !services.IsSlave()) {
      wall.Reset();
      wall.Start();
    }
    VPhysicsThread::Sleep(10);  // a painted frame's worth
  }
  services.End();
  VManager* m = host.GetManager();
  const RaceHost::Car* car = host.GetCar(0);
  std::printf("simulated %d ms in %d steps; car 0 at %.1f %.1f %.1f\n", m->GetTime()->GetSimTime(),
              m->GetPhysicsThread()->GetStepCount(), car ? double(car->position.x) : 0.0,
              car ? double(car->position.y) : 0.0, car ? double(car->position.z) : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-system call that fails where none was expected to (the working
  // folder removed while the race host runs, say) ends the race host with
  // a line and an exit code, never an abort.
  try {
    return RunRaceHostForm(argc, argv);
  } catch (const std::filesystem::filesystem_error& e) {
    std::fprintf(stderr, "racehost: a file-system error ended the race host: %s\n", e.what());
    return 1;
  }
}
