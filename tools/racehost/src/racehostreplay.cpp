// The replay player of the race host: the replay's track through the
// manager's own entry, its cars made by the replay's load, then one frame
// after another the replay played at the race's time onto the cars (no
// step of the simulation runs: the cars stand where the replay puts them;
// the cameras follow them on the scene graph's steps), painted, looked at.
#include "racehostkeys.h"
#include "racehostpictures.h"
#include "racehostrecords.h"
#include "racehostwindow.h"

#include <racehost/racehost.h>
#include <racehost/racehostrace.h>
#include <racehost/racehostreplay.h>

#include <engine/session/enginehelpers.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vreplay.h>
#include <engine/session/vscene.h>
#include <engine/vehicle/vcar.h>
#include <marl/dcameramanager.h>
#include <marl/dframeportlist.h>
#include <platform/os_clock.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <world/worldscene.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The default moments: every 10 s of the race.
constexpr int kMomentEvery = 10000;

bool ParseMoments(const std::string& text, std::vector<int>* out) {
  out->clear();
  size_t at = 0;
  while (at <= text.size()) {
    const size_t comma = std::min(text.find(',', at), text.size());
    const std::string one = text.substr(at, comma - at);
    char* end = nullptr;
    const long v = std::strtol(one.c_str(), &end, 10);
    if (one.empty() || *end || v < 0 || v > 24L * 3600 * 1000 || out->size() >= 1000) return false;
    out->push_back(int(v));
    at = comma + 1;
  }
  std::sort(out->begin(), out->end());
  return true;
}

// Plays the loaded replay from its first frame to its last.
class ReplayLoop {
 public:
  ReplayLoop(RaceHost& host_, VReplay* replay_, const RaceHostReplayOptions& options_,
             RaceHostWindow& window_, RaceHostKeys& keys_, RaceHostPictures& pictures_)
      : host(host_),
        m(host_.GetManager()),
        replay(replay_),
        options(options_),
        window(window_),
        keys(keys_),
        pictures(pictures_) {
    // The last frame plays as the end of the one before it (a frame plays
    // towards the next one).
    first = replay->GetFirstTime();
    last = replay->GetLastTime() - 1;
    moments = options.moments;
    if (moments.empty()) {
      for (int t = first; t < last; t += kMomentEvery) moments.push_back(t);
      moments.push_back(last);
    }
  }

  // True: played to the end; false: broken off.
  bool Run() {
    int t = first;
    size_t next = 0;
    while (next < moments.size() && moments[next] < first) next++;
    uint64_t wall = platform::MonotonicMs();
    for (;;) {
      app->ProcessPending();
      keys.Apply(m, nullptr);
      Show(t);
      while (next < moments.size() && moments[next] == t) {
        Moment(t);
        next++;
      }
      if (keys.TakePictureAsked()) pictures.Shot();
      if (keys.EscapeAsked()) return false;
      if (t >= last) return true;
      // The next frame: 20 ms of the race headless, the time that went by
      // in a window (none while paused), never past the next moment.
      int step = int(RaceHostWindow::HEADLESS_FRAME_MS);
      if (!options.headless) {
        VPhysicsThread::Sleep(5);
        const uint64_t now = platform::MonotonicMs();
        step = m->IsPaused() ? 0 : int(std::min<uint64_t>(now - wall, 100));
        wall = now;
      }
      window.NextFrame();
      int to = std::min(t + step, last);
      if (next < moments.size() && moments[next] < to) to = moments[next];
      StepCameras(to - t);
      t = to;
    }
  }

  const std::string& Places() const { return places; }

 private:
  // The cars where the replay had them at t, painted.
  void Show(int t) {
    replay->Play(t);
    m->PaintFrame();
    host.PaintHud();
    SwapAppBuffers();
    if (options.onFrame) options.onFrame(host, t);
  }

  // The cameras follow over the time that went by (their springs step
  // with the scene graph, 1 ms at a time).
  void StepCameras(int ms) {
    for (int i = 0; i < ms; i++) m->GetSceneGraph()->Update(0.001f);
  }

  // A line per car and, headless, a picture.
  void Moment(int t) {
    VScene* scene = m->GetScene();
    for (int i = 0; i < scene->GetCarCount(); i++) {
      const VSceneCar* c = scene->GetCar(i);
      char line[128];
      std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.3f\n", t, i, double(c->position.x),
                    double(c->position.y), double(c->position.z));
      places += line;
    }
    if (options.headless) pictures.Take("replay-" + std::to_string(t) + ".tga");
  }

  RaceHost& host;
  VManager* m;
  VReplay* replay;
  const RaceHostReplayOptions& options;
  RaceHostWindow& window;
  RaceHostKeys& keys;
  RaceHostPictures& pictures;
  int first = 0, last = 0;
  std::vector<int> moments;
  std::string places;
};

// The replay on a host with its track: its cars loaded, the view on the
// first, played, the places and pictures written.
int PlayOnHost(RaceHost& host, const RaceHostReplayOptions& options, RaceHostWindow& window,
               const fs::path& out, int width, int height) {
  VManager* m = host.GetManager();
  VScene* scene = m->GetScene();
  // The replay's load makes its cars as the car model does.
  VCar::InstallReplayFactory();
  // The manager's second replay buffer holds a loaded replay.
  VReplay* replay = m->GetReplay(1);
  if (!replay || !replay->GetBuffer()) {
    std::fprintf(stderr, "racehost: replays are switched off (replay.enable)\n");
    return 1;
  }
  if (!replay->Load(options.file.c_str())) {
    std::fprintf(stderr, "racehost: can't load the replay '%s'\n", options.file.c_str());
    return 1;
  }
  if (scene->GetCarCount() == 0 || replay->GetLastTime() <= replay->GetFirstTime()) {
    std::fprintf(stderr, "racehost: the replay '%s' has no car or no frames to play\n", options.file.c_str());
    return 1;
  }
  if (!scene->GetFramePort())
    m->GetSceneGraph()->GetCameraManager()->GetFramePorts()->Add(QRect(0, 0, width, height));
  scene->SetFocusCar(scene->GetCar(0));
  scene->SetCamMode(VScene::CAM_MODE_CAR);
  scene->SetCamera(m->GetInfo()->GetInt("camera.initial_car_camera", 0));
  scene->SetInitialCamMode();
  std::printf("racehost: the replay of %d cars on %s, %s to %s%s\n", scene->GetCarCount(),
              replay->GetTrackName(), RaceHostRecords::LapText(replay->GetFirstTime()).c_str(),
              RaceHostRecords::LapText(replay->GetLastTime()).c_str(),
              options.headless ? " (headless)" : "; the camera keys work as in the race, Escape ends it");
  std::vector<std::string> written;
  RaceHostKeys keys;
  RaceHostPictures pictures(out, &written);
  ReplayLoop loop(host, replay, options, window, keys, pictures);
  const bool whole = loop.Run();
  RaceHostRecords records(out, &written);
  records.WriteFile("replay.txt", loop.Places());
  const std::string folder = RaceHostRecords::FolderAtEnd(out);
  if (folder.empty()) return 1;
  std::printf("racehost: %s; the replay's files are in %s:\n",
              whole ? "the replay ended" : "the replay was broken off", folder.c_str());
  for (const std::string& f : written) std::printf("  %s\n", f.c_str());
  return whole ? 0 : 3;
}

}  // namespace

bool ParseRaceHostReplayOptions(int argc, char** argv, RaceHostReplayOptions* o, std::string* error) {
  if (argc < 1 || argv[0][0] == '-') {
    *error = "replay needs a replay file";
    return false;
  }
  o->file = argv[0];
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--headless") {
      o->headless = true;
    } else if (a == "--window") {
      o->headless = false;
    } else if (a == "--out" || a == "--size" || a == "--at") {
      if (!v) {
        *error = a + " needs " +
                 (a == "--out"    ? "a folder"
                  : a == "--size" ? "WIDTHxHEIGHT"
                                  : "a list of ms");
        return false;
      }
      i++;
      if (a == "--out") {
        o->out = v;
      } else if (a == "--size") {
        if (!ParseRaceHostSize(v, &o->width, &o->height)) {
          *error = std::string("--size: '") + v + "' is not WIDTHxHEIGHT";
          return false;
        }
      } else if (!ParseMoments(v, &o->moments)) {
        *error = std::string("--at: '") + v + "' is not a list of ms";
        return false;
      }
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

int RunRaceHostReplay(const RaceHostReplayOptions& options) {
  const bool headless = options.headless;
  const int width = options.width ? options.width : headless ? 640 : 1024;
  const int height = options.height ? options.height : headless ? 480 : 768;
  // The track comes from the file's header.
  VReplay probe;
  uint8_t header[VReplay::HEADER_SIZE];
  if (!probe.LoadHeader(options.file.c_str(), header)) {
    std::fprintf(stderr, "racehost: '%s' is no replay file\n", options.file.c_str());
    return 1;
  }
  // The track's name: zero-terminated in its 64 bytes (a name that fills
  // them is no installed track's).
  const char* name = reinterpret_cast<const char*>(header + 8);
  const std::string track(name, strnlen(name, VReplay::NAME_SIZE));
  if (!VReplay::IsInstalledTrack(track.c_str())) {
    std::fprintf(stderr, "racehost: the replay's track '%s' is not in data/tracks\n", track.c_str());
    return 1;
  }
  fs::path out;
  if (!RaceHostRecords::MakeOutFolder(options.out, "replay", &out)) return 1;
  RaceHostWindow window(headless, width, height);
  if (!window.IsOk()) return 1;
  RaceHostRecords::StartSettings(out / "racehost.ini", width, height, "");
  int code = 1;
  {
    RaceHost::Options o;
    o.track = track.c_str();
    // Real cars on the manager's track; none is put on the grid: the
    // replay's load makes its own.
    o.car = "";
    o.cars = 0;
    o.managerTrack = true;
    o.mainThreadPhysics = "the replay plays back on the main thread";
    o.settings = [=](QInfo* info) {
      info->SetInt("resolution.width", width);
      info->SetInt("resolution.height", height);
      if (headless) info->SetInt("audio.enable", 0);
    };
    RaceHost host(o);
    if (host.IsOk())
      code = PlayOnHost(host, options, window, out, width, height);
    else
      std::fprintf(stderr, "racehost: can't load the replay's track '%s'\n", track.c_str());
  }
  VManager::SetMainIniName(nullptr);
  return code;
}
