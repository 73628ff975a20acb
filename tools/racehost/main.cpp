// racehost: drives the race frame headless on a track of the installation.
//
//   racehost [track] [cars] [seconds] [async]
//   racehost mp <server> <port> <seconds> <log>
//
// The second form joins a multiplayer session on the sample track with one
// stand-in car along the road ("127.0.0.1" hosts it) and writes, every
// 20 ms, a line per car to the log: "O" for its own car, "R" for another
// machine's, the monotonic clock (ms) and the car's x, y, z (m).
// Run in a folder holding data/ (the sample installation). Prints the
// simulated time, the steps and where the first car ended.
#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <platform/os_clock.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <tessel/qtimer.h>

namespace {

int RunMultiplayer(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: racehost mp <server> <port> <seconds> <log>\n");
    return 2;
  }
  RaceHost::Options o;
  o.cars = 0;
  o.followRoad = true;
  o.mpServer = argv[2];
  o.mpPort = std::atoi(argv[3]);
  const int seconds = std::atoi(argv[4]);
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
  uint64_t nextLog = start;
  VScene* scene = host.GetManager()->GetScene();
  while (platform::MonotonicMs() - start < uint64_t(seconds) * 1000) {
    host.Frame();
    const uint64_t now = platform::MonotonicMs();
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

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "mp") return RunMultiplayer(argc, argv);
  RaceHost::Options o;
  if (argc > 1) o.track = argv[1];
  if (argc > 2) o.cars = std::atoi(argv[2]);
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 2;
  if (argc > 4) o.threaded = std::atoi(argv[4]) != 0;
  RaceHost host(o);
  if (!host.IsOk()) {
    std::fprintf(stderr, "racehost: can't set up the race on '%s'\n", o.track);
    return 1;
  }
  host.Start();
  QTimer wall;
  wall.Start();
  while (wall.GetMilliSeconds() < seconds * 1000) {
    host.Frame();
    VPhysicsThread::Sleep(10);  // a painted frame's worth
  }
  VManager* m = host.GetManager();
  const RaceHost::Car* car = host.GetCar(0);
  std::printf("simulated %d ms in %d steps; car 0 at %.1f %.1f %.1f\n", m->GetTime()->GetSimTime(),
              m->GetPhysicsThread()->GetStepCount(), car ? double(car->position.x) : 0.0,
              car ? double(car->position.y) : 0.0, car ? double(car->position.z) : 0.0);
  return 0;
}
