// Scripts in the engine's own flows: the manager builds its script manager
// while it starts and lends it to the script loader; a car's load brings its
// scripts and its end takes them along; a track's load brings the track's;
// the 1 ms step runs the physics list, bounded per run.
#include <engine/script/qscriptvirtualmachine.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptmovables.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vscene.h>
#include <engine/session/vscenecar.h>
#include <engine/session/vscriptloader.h>
#include <engine/track/vanimatedvoid.h>
#include <engine/track/vmovablelist.h>
#include <engine/track/vtrack.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/memorytrack.h"

namespace fs = std::filesystem;

// Gives each test a started engine in a temporary folder with its own copies of two cars and a
// track. The tests call the physics step themselves, so scripts advance only as far as a test
// asks.
class VScriptManagerMaker : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data paths are relative, and compiled scripts are written next to their sources, so the
    // working folder has to change before anything is copied or loaded.
    fs::current_path(dir.path());
    fs::create_directories("data/cars");
    // Copies only the files directly in the folder; the sample car and the track are copied
    // recursively because their scripts lie in subfolders.
    fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
    fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/sample", fs::copy_options::recursive);
    fs::create_directories("data/tracks");
    fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
    // Has to be on disk before the manager is created, which takes its step limit of 50000 from
    // here.
    testkit::WriteFile("vorta.ini", "scripts\n{\n  load_vsx=1\n  step_limit=50000\n}\n");
    // Must come before Create, since the script manager is built during the start.
    InstallScriptManager();
    ReportCapture quiet;
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    // Fills the slot only if the engine left it empty. The slot then merely borrows the graph,
    // which the fixture owns.
    if (manager->GetSlot(VManager::SLOT_SCENE_GRAPH).IsEmpty()) {
      graph = std::make_unique<WorldScene>();
      manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = graph.get();
    }
    VCarLinks l;
    l.world = manager->GetPhysicsWorld();
    l.graph = manager->GetSceneGraph();
    VCar::SetDefaultLinks(l);
  }
  void TearDown() override {
    // The slot is emptied first so that the manager does not touch a graph it does not own, and
    // the graph is freed only after the manager. The manager may already be gone, as one test
    // resets it itself.
    if (graph && manager) manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = nullptr;
    manager.reset();
    graph.reset();
    // The default links point into the manager just destroyed; a car made later must not pick them
    // up.
    VCar::SetDefaultLinks(VCarLinks());
    VManager::SetScriptManagerMaker(nullptr);
    fs::current_path(VT_SOURCE_DIR);
  }
  // The cast is unchecked, and the pointer is good only as long as the manager lives.
  VScriptManager* Scripts() const {
    return static_cast<VScriptManager*>(manager->GetSlot(VManager::SLOT_SCRIPT_MANAGER).object);
  }
  // A loaded sample car in the scene (the scene's).
  VCar* AddCar() {
    auto* car = new VCar("sample", 0);
    if (!car->Load() || !manager->GetScene()->AddCar(car)) return nullptr;
    return car;
  }
  // Calls the step directly on the test's thread, so n steps are done on return and no test has to
  // wait for real time.
  void Steps(int n) {
    for (int i = 0; i < n; i++) manager->GetPhysicsThread()->Step();
  }
  static bool TractionControl(VCar* car) {
    return (car->GetEngine()->GetFlags() & VEngine::TRACTION_CONTROL) != 0;
  }

  testkit::TempDir dir;
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<VManager> manager;
  std::unique_ptr<WorldScene> graph;
};

TEST_F(VScriptManagerMaker, TheEngineBuildsItsScriptManagerAndLendsItToTheLoader) {
  ASSERT_NE(Scripts(), nullptr);
  EXPECT_NE(VScriptLoader::GetTarget(), nullptr);
  EXPECT_EQ(Scripts()->GetStepLimit(), 50000);
  // The loads find a manager now.
  ReportCapture rc;
  VTrack track;
  track.SetEngine(manager.get());
  ASSERT_TRUE(track.SetName("ringwood"));
  manager->GetScene()->SetTrack(&track);
  manager->LoadScripts();
  EXPECT_EQ(rc.Count("called without scriptMgr"), 0) << rc.All();
  EXPECT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 1);
  manager->GetScene()->SetTrack(nullptr);
  // Repeats the order of TearDown early, because the check that follows needs the manager to be
  // gone.
  if (graph) manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = nullptr;
  manager.reset();
  EXPECT_EQ(VScriptLoader::GetTarget(), nullptr);
}

// The script functions find the movable objects of the track the engine
// has loaded; with no track, none.
TEST_F(VScriptManagerMaker, ScriptsSeeTheMovablesOfTheLoadedTrack) {
  // Taken once, before there is a track; the lookups through this same pointer must follow
  // whichever track the scene holds at the time.
  VScriptMovables* movables = Scripts()->GetMovables();
  ASSERT_NE(movables, nullptr);
  EXPECT_EQ(movables->FindByName("gate"), nullptr);
  VTrackVRML track;
  auto* gate = new VAnimatedVoid("gate");
  ASSERT_TRUE(track.GetMovables()->AddMovableBody(gate));
  manager->GetScene()->SetTrack(&track);
  EXPECT_EQ(movables->FindByName("gate"), gate);
  EXPECT_TRUE(movables->HasMovable(gate));
  manager->GetScene()->SetTrack(nullptr);
  EXPECT_EQ(movables->FindByName("gate"), nullptr);
  EXPECT_FALSE(movables->HasMovable(gate));
}

TEST_F(VScriptManagerMaker, ACarBringsItsScriptsAndTakesThemAlongWhenItGoes) {
  VCar* car = AddCar();
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 1);
  // Owners are compared by address, and the VSceneCar part of a car may lie at another address
  // than the VCar, so the cast matters.
  EXPECT_EQ(Scripts()->GetEntry(VScriptManager::KIND_PHYSICS, 0)->owner, static_cast<VSceneCar*>(car));
  EXPECT_TRUE(fs::exists("data/cars/sample/scripts/physics/tractioncontrol.vcx"));
  // Its script turns the car's traction control on through the engine's
  // functions, in the step.
  car->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  Steps(1);
  EXPECT_TRUE(TractionControl(car));
  // Looked at again after its wait.
  car->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  // The flag cleared by hand shows when the script next acts: not within these 100 steps, but
  // within the 450 after them, so its wait ends somewhere in between.
  Steps(100);
  EXPECT_FALSE(TractionControl(car));
  Steps(450);
  EXPECT_TRUE(TractionControl(car));
  car->Destroy();
  EXPECT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 0);
}

TEST_F(VScriptManagerMaker, TheTracksScriptsComeWithTheTrackAndRunInTheStep) {
  VCar* car = AddCar();
  ASSERT_NE(car, nullptr);
  VTrack track;
  track.SetEngine(manager.get());
  ASSERT_TRUE(track.SetName("ringwood"));
  manager->GetScene()->SetTrack(&track);
  EXPECT_TRUE(manager->LoadScriptsOfTrack(&track));
  EXPECT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PAINT), 1);
  // The track's and the car's.
  EXPECT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 2);
  // The car stands: the track's script turns ABS off.
  car->flags |= VCar::CAR_ABS;
  Steps(1);
  EXPECT_EQ(car->flags & VCar::CAR_ABS, 0u);
  // Removing the car leaves the track's scripts.
  car->Destroy();
  EXPECT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 1);
  // The track's scripts carry no owner, so removing those of a car cannot match them.
  EXPECT_EQ(Scripts()->GetEntry(VScriptManager::KIND_PHYSICS, 0)->owner, nullptr);
  // scripts.auto_load=0 leaves a track's scripts unloaded.
  Scripts()->RemoveAllScripts();
  // The same manager loaded this track's scripts a moment ago, so the setting must be looked up at
  // each load, not just at the start.
  manager->GetInfo()->SetInt("scripts.auto_load", 0);
  EXPECT_FALSE(manager->LoadScriptsOfTrack(&track));
  EXPECT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 0);
  manager->GetScene()->SetTrack(nullptr);
}

TEST_F(VScriptManagerMaker, AnEndlessPhysicsScriptStopsAtItsBoundWithOneReportWhileTheStepGoesOn) {
  // The track consists of this one script; its name is enough to find the folder.
  fs::create_directories("data/tracks/loopy/scripts/physics");
  testkit::WriteFile("data/tracks/loopy/scripts/physics/endless.vsx",
                     "int $n = 0\n\nwhile 1 { $n = $n + 1 }\n");
  VCar* car = AddCar();
  ASSERT_NE(car, nullptr);
  VTrack track;
  track.SetEngine(manager.get());
  ASSERT_TRUE(track.SetName("loopy"));
  manager->GetScene()->SetTrack(&track);
  ASSERT_TRUE(manager->LoadScriptsOfTrack(&track));
  ASSERT_EQ(Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS), 2);
  ReportCapture rc;
  const int before = manager->GetPhysicsThread()->GetStepCount();
  // Cleared so that finding it set after the steps proves that the car's script ran.
  car->GetEngine()->ClearFlags(VEngine::TRACTION_CONTROL);
  Steps(600);
  EXPECT_EQ(manager->GetPhysicsThread()->GetStepCount(), before + 600);
  EXPECT_EQ(rc.Count("step limit reached"), 1) << rc.All();
  EXPECT_EQ(rc.Count("/data/tracks/loopy/scripts/physics/endless.vsx' line 3."), 1) << rc.All();
  // The car's script went on running beside it.
  EXPECT_TRUE(TractionControl(car));
  for (int i = 0; i < Scripts()->GetScriptCount(VScriptManager::KIND_PHYSICS); i++) {
    const VScriptEntry* e = Scripts()->GetEntry(VScriptManager::KIND_PHYSICS, i);
    // Tests both directions: the track's script, which has no owner, must be in error, and the
    // car's script must not be.
    EXPECT_EQ(e->state == QSCRIPT_RUNTIME_ERROR, e->owner == nullptr);
  }
  // The track is a local, so the scene has to let go of it before it is destroyed, ahead of
  // TearDown.
  manager->GetScene()->SetTrack(nullptr);
}
