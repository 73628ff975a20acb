// A race under the engine manager for the lap timing, standings and results
// tests: a track of `lines` timelines (point-to-point on request), `cars`
// scene cars with names, the lap timing and the standings installed as the
// current ones, and crossings made at given simulated times.
#pragma once

#include <engine/session/execcommand.h>
#include <engine/session/vlaptiming.h>
#include <engine/session/vmanager.h>
#include <engine/session/vrace.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vstandings.h>
#include <engine/session/vtime.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrack.h>

#include <testkit/files.h>
#include <testkit/tempdir.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lapracetest {

inline std::string g_console;
inline std::vector<std::string> g_events;

// A car with a name, a driver and a penalty.
struct NamedCar : VSceneCar {
  std::string name, id, driver;
  int penalty = 0;
  float fuel = 0;
};

// The car questions answered from the named car.
inline const VCarRaceInfo kCarInfo = [] {
  VCarRaceInfo i;
  i.name = [](const VSceneCar* c) { return static_cast<const NamedCar*>(c)->name.c_str(); };
  i.id = [](const VSceneCar* c) { return static_cast<const NamedCar*>(c)->id.c_str(); };
  i.penalty = [](const VSceneCar* c) { return static_cast<const NamedCar*>(c)->penalty; };
  i.fuel = [](const VSceneCar* c) { return static_cast<const NamedCar*>(c)->fuel; };
  i.driver = [](const VSceneCar* c) {
    const NamedCar* n = static_cast<const NamedCar*>(c);
    return n->driver.empty() ? nullptr : n->driver.c_str();
  };
  return i;
}();

class LapRace : public ::testing::Test {
 protected:
  void TearDown() override {
    standings.reset();
    timing.reset();
    VLapTiming::SetCarInfo(nullptr);
    manager.reset();
    VRace::SetHooks(nullptr);
    VManager::SetConsolePrintHook(nullptr);
  }
  // raceKeys: lines of the race block of vorta.ini.
  void Make(int cars, int lines, bool pointToPoint = false, const std::string& raceKeys = "laps=3\n",
            const std::string& moreIni = "") {
    g_console.clear();
    g_events.clear();
    VManager::SetConsolePrintHook([](const char* t) { g_console += t; });
    testkit::WriteFile("vorta.ini", "race\n{\n  quickstart=1\n" + raceKeys + "}\n" + moreIni);
    for (int i = 0; i < lines; i++) {
      const float z = 100.0f * float(i);
      track.timelines.emplace_back(DVector3(-10, 0, z), DVector3(10, 0, z));
    }
    if (pointToPoint) track.flags |= VTrack::POINT_TO_POINT;
    VStandings::FillRaceHooks(&raceHooks);
    raceHooks.event = [](const char* name) { g_events.push_back(name); };
    VRace::SetHooks(&raceHooks);
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    scene = manager->GetScene();
    scene->SetTrack(&track);
    race = manager->GetRace();
    for (int i = 0; i < cars; i++) {
      auto* car = new NamedCar();
      car->name = "Car " + std::to_string(i);
      car->id = "id" + std::to_string(i);
      car->driver = "Driver_" + std::to_string(i);
      car->trackDistance = 0;
      ASSERT_TRUE(scene->AddCar(car));
    }
    timing = std::make_unique<VLapTiming>(scene);
    standings = std::make_unique<VStandings>(scene, timing.get());
    VLapTiming::SetCurrent(timing.get());
    VLapTiming::SetCarInfo(&kCarInfo);
    VStandings::SetCurrent(standings.get());
  }
  NamedCar* Car(int i) const { return static_cast<NamedCar*>(scene->GetCar(i)); }
  void SetTime(int ms) { manager->GetTime()->AddSimTime(ms - manager->GetTime()->GetSimTime()); }
  // The car crosses its next timeline at time t (ms).
  int Cross(int car, int t) { return timing->CrossTimeline(Car(car), t); }
  // Whole laps of a car on a circuit: each lap crosses every timeline,
  // evenly spaced over lapMs, starting at t0; the time after the last.
  int Laps(int car, int laps, int t0, int lapMs) {
    const int lines = track.GetTimeLineCount();
    int t = t0;
    for (int l = 0; l < laps; l++)
      for (int k = 0; k < lines; k++, t += lapMs / lines) Cross(car, t);
    return t;
  }
  void Running() {
    race->StartEvent();
    race->FrameUpdate();
    race->TriggerLights();
    race->GoGreen();
    ASSERT_EQ(race->GetState(), VRace::RUNNING);
  }
  // One frame of the race: the crossings delivered, the standings anew.
  void Frame() { race->FrameUpdate(); }

  testkit::TempDir dir{true};
  VTrack track;
  VRaceHooks raceHooks;
  std::unique_ptr<VManager> manager;
  VScene* scene = nullptr;
  VRace* race = nullptr;
  std::unique_ptr<VLapTiming> timing;
  std::unique_ptr<VStandings> standings;
};

}  // namespace lapracetest
