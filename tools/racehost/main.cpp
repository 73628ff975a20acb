// racehost: drives the race frame headless on a track of the installation.
//
//   racehost [track] [cars] [seconds] [async]
//
// Run in a folder holding data/ (the sample installation). Prints the
// simulated time, the steps and where the first car ended.
#include <racehost/racehost.h>

#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vtime.h>

#include <cstdio>
#include <cstdlib>

#include <tessel/qtimer.h>

int main(int argc, char** argv) {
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
