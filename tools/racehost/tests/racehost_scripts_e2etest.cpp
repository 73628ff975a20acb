// Scripts in a race of the race host with the sample car on the sample
// track, under the test run's display: the track's scripts and each car's
// load with them and run in the race's steps and frames; a car removed
// mid-race takes its scripts along; an endless physics script of a track
// stops at its bound with one report while the race goes on.
#include <racehost/racehost.h>

#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptmanager.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/racefixture.h"

namespace fs = std::filesystem;

namespace {

// Sources compile as they load; a bound small enough to reach at once.
const char* kScriptSettings =
    "physics\n{\n  async=0\n}\n"
    "graphics\n{\n  default_font=din14\n}\n"
    "audio\n{\n  enable=0\n}\n"
    "scripts\n{\n  load_vsx=1\n  step_limit=20000\n}\n";

class RaceHostScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The track's and the cars' folders are the test's own: the compiled
    // scripts are written beside their sources.
    racehosttest::LinkSampleDataWithOwnTrackAndCars();
    testkit::WriteFile("vorta.ini", kScriptSettings);
    ASSERT_NO_FATAL_FAILURE(racehosttest::OpenWithTestClock("Race host scripts", 160, 160));
  }
  void TearDown() override { racehosttest::CloseWithTestClock(); }
  static RaceHost::Options Sample(int cars) { return racehosttest::SampleCars(cars); }
  static void Run(RaceHost& host, int frames) {
    for (int i = 0; i < frames; i++) {
      racehosttest::AdvanceTestClock(20);
      host.Frame();
    }
  }
  static VScriptManager* Scripts(RaceHost& host) {
    return static_cast<VScriptManager*>(host.GetManager()->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object);
  }
  static int CarScripts(VScriptManager* scripts, const VCar* car) {
    int n = 0;
    for (int i = 0; i < scripts->GetScriptCount(VScriptManager::KIND_PHYSICS); i++)
      if (scripts->GetEntry(VScriptManager::KIND_PHYSICS, i)->owner == static_cast<const VSceneCar*>(car))
        n++;
    return n;
  }
  static bool TractionControl(VCar* car) {
    return (car->GetEngine()->GetFlags() & VEngine::TRACTION_CONTROL) != 0;
  }

  testkit::TempDir dir{true};
};

}  // namespace

TEST_F(RaceHostScripts, TheTracksAndTheCarsScriptsRunInTheRaceAndGoWithTheirCar) {
  ReportCapture quiet;
  RaceHost host(Sample(2));
  ASSERT_TRUE(host.IsOk()) << quiet.All();
  VScriptManager* scripts = Scripts(host);
  ASSERT_NE(scripts, nullptr);
  VCar* first = host.GetVehicle(0);
  VCar* second = host.GetVehicle(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The track's paint and physics scripts, and one physics script per car.
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PAINT), 1);
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PHYSICS), 3);
  EXPECT_EQ(CarScripts(scripts, first), 1);
  EXPECT_EQ(CarScripts(scripts, second), 1);
  first->flags |= VCar::CAR_ABS;
  first->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  second->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  host.Start();
  Run(host, 5);
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), 0);
  // The track's script: no ABS for the local car while it stands (ABS above
  // walking pace); each car's own script: its traction control on.
  EXPECT_EQ(first->flags & VCar::CAR_ABS, 0u);
  EXPECT_TRUE(TractionControl(first));
  EXPECT_TRUE(TractionControl(second));
  for (int i = 0; i < scripts->GetScriptCount(VScriptManager::KIND_PHYSICS); i++)
    EXPECT_FALSE(
        QScriptVirtualMachine::IsErrorCode(scripts->GetEntry(VScriptManager::KIND_PHYSICS, i)->state));
  // The track's paint script runs in the paint pass: a whole pass each time.
  EXPECT_EQ(scripts->GetEntry(VScriptManager::KIND_PAINT, 0)->state, 2) << "not yet painted";
  host.PaintHud();
  EXPECT_EQ(scripts->GetEntry(VScriptManager::KIND_PAINT, 0)->state, QSCRIPT_FINISHED);
  // A car removed mid-race takes its scripts along; the others stay.
  ASSERT_TRUE(host.GetManager()->GetScene()->RemoveCar(second));
  EXPECT_EQ(scripts->GetScriptCount(VScriptManager::KIND_PHYSICS), 2);
  EXPECT_EQ(CarScripts(scripts, first), 1);
  const int t = host.GetManager()->GetTime()->GetSimTime();
  first->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  Run(host, 30);
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), t);
  EXPECT_TRUE(TractionControl(first));
}

TEST_F(RaceHostScripts, AnEndlessPhysicsScriptStopsAtItsBoundWhileTheRaceGoesOn) {
  testkit::WriteFile("data/tracks/ringwood/scripts/physics/endless.vsx",
                     "// never waits\nint $n = 0\nwhile 1 { $n = $n + 1 }\n");
  ReportCapture reports;
  RaceHost host(Sample(1));
  ASSERT_TRUE(host.IsOk()) << reports.All();
  VCar* car = host.GetVehicle(0);
  ASSERT_NE(car, nullptr);
  car->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  host.Start();
  Run(host, 10);
  const int t = host.GetManager()->GetTime()->GetSimTime();
  EXPECT_GT(t, 100);
  Run(host, 10);
  EXPECT_GT(host.GetManager()->GetTime()->GetSimTime(), t);
  EXPECT_EQ(reports.Count("step limit reached"), 1) << reports.All();
  EXPECT_EQ(reports.Count("/data/tracks/ringwood/scripts/physics/endless.vsx' line 3."), 1) << reports.All();
  // The car's script went on beside it.
  EXPECT_TRUE(TractionControl(car));
}
