// The engine functions against the racing host: a manager with its scene,
// the sample car and the sample track, read back through scripts.
#include <dynel/pnewtonworld.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptmovables.h>
#include <engine/session/vcommandqueue.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/track/vtimeline.h>
#include <engine/track/vtrackvrml.h>
#include <engine/vehicle/vbody.h>
#include <engine/vehicle/vcar.h>
#include <engine/vehicle/vengine.h>
#include <engine/vehicle/vgearbox.h>
#include <engine/vehicle/vgenericmodel.h>
#include <engine/vehicle/vwheel.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <world/worldnode.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/memorytrack.h"
#include "support/scriptbindrig.h"

namespace fs = std::filesystem;

namespace {

// The first node below n, depth first, that has a name.
WorldNode* FirstNamed(WorldNode* n) {
  for (WorldNode* c = n ? n->GetFirstChild() : nullptr; c; c = c->GetNext()) {
    if (c->GetName() && *c->GetName()) return c;
    if (WorldNode* d = FirstNamed(c)) return d;
  }
  return nullptr;
}

}  // namespace

class VScriptCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "data/cars");
    fs::current_path(dir.path());
    fs::copy(VT_SOURCE_DIR "/data/cars/default", "data/cars/default");
    fs::copy(VT_SOURCE_DIR "/data/cars/sample", "data/cars/sample");
    fs::create_directories("data/tracks");
    fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
    testkit::WriteFile("vorta.ini", "");
    ReportCapture quiet;
    manager = std::make_unique<VManager>(0);
    ASSERT_TRUE(manager->Create());
    // Without a display the manager makes no scene graph: the test lends one.
    if (manager->GetSlot(VManager::SLOT_SCENE_GRAPH).IsEmpty()) {
      graph = std::make_unique<WorldScene>();
      manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = graph.get();
    }
    world = manager->GetPhysicsWorld();
    ASSERT_NE(world, nullptr);
    VCarLinks l;
    l.world = world;
    l.graph = manager->GetSceneGraph();
    VCar::SetDefaultLinks(l);
    car = new VCar("sample", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(manager->GetScene()->AddCar(car));
  }
  void TearDown() override {
    rig.reset();
    if (graph) manager->GetSlot(VManager::SLOT_SCENE_GRAPH).object = nullptr;
    manager.reset();  // its scene deletes the car
    graph.reset();
    VCar::SetDefaultLinks(VCarLinks());
    fs::current_path(VT_SOURCE_DIR);
  }
  // Runs the source once as a physics script; the kept values.
  std::string Run(const std::string& source) {
    rig->kept.clear();
    rig->mgr.RemoveAllScripts();
    rig->mgr.AddList(2);
    EXPECT_NE(rig->Add(2, source), nullptr) << source << rig->mgr.GetCompileMessage().cstr();
    rig->Tick(2, 1);
    return rig->Kept();
  }

  testkit::TempDir dir;
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<VManager> manager;
  PNewtonWorld* world = nullptr;
  std::unique_ptr<WorldScene> graph;
  VCar* car = nullptr;  // the scene's
  std::unique_ptr<ScriptBindRig> rig = std::make_unique<ScriptBindRig>();
};

TEST_F(VScriptCallbacks, CarsAndTheirDefaults) {
  car->SetPosition(DVector3(5, 3, -2));
  car->flags &= ~VCar::CAR_ABS;
  const struct {
    const char* source;
    const char* kept;
  } cases[] = {
      {"keep get carcount", "1"},
      {"keep get local car == get car 0", "1"},
      {"keep (get car -1) == 0\nkeep (get car 1) == 0", "1, 1"},
      {"vcar $c = get car 0\nfloat $p[3] = get $c pos\nkeep $p[0]\nkeep $p[1]\nkeep $p[2]", "5, 3, -2"},
      {"vcar $n\nfloat $r[4] = get $n rot\nkeep $r[0]\nkeep $r[1]\nkeep $r[2]\nkeep $r[3]", "0, 0, 1, 0"},
      {"vcar $c = get car 0\nset $c abs 2\nkeep get $c abs enabled\nset $c abs 0\nkeep get $c abs enabled",
       "1, 0"},
      {"vcar $c = get car 0\nset $c tc 1\nkeep get $c tc enabled", "1"},
      {"vcar $c = get car 0\nkeep get $c wheel 0 load\nkeep get $c wheel 4 load\nkeep get $c wheel -1 load",
       "1234, 0, 0"},
      {"vcar $c = get car 0\nkeep (get generic model 50 of $c) == 0", "1"},
      {"vcar $c = get car 0\nkeep get $c alive\nkeep get scriptowner car == 0", "1, 1"},
      {"vcar $c = get car 0\nkeep get $c gear", ""},
      {"keep is key 256 pressed\nkeep is key -1 pressed\nkeep is key 65 pressed", "0, 0, 0"},
      {"int $r[2] = resolution\nkeep $r[0] > 0", "1"},
  };
  // Load of a wheel at rest needs one step of the car.
  car->Step();
  world->Update(0.001f);
  car->PostStep();
  car->SetPosition(DVector3(5, 3, -2));
  ASSERT_EQ(car->GetWheelCount(), 4);
  car->GetWheelPart(0)->tireLoad = 1234;
  for (const auto& c : cases) {
    std::string expect = c.kept;
    if (expect.empty()) expect = std::to_string(car->GetGearBox()->GetGear());
    EXPECT_EQ(Run(c.source), expect) << c.source;
  }
  EXPECT_NE(car->GetEngine()->GetFlags() & VEngine::TRACTION_CONTROL, 0u);
}

TEST_F(VScriptCallbacks, ACarThatLeftTheSceneGivesDefaults) {
  ASSERT_TRUE(rig->mgr.AddList(2));
  ASSERT_NE(rig->Add(2, "vcar $c = get car 0\nwait 1\nkeep get $c alive\nkeep get $c rpm\n"), nullptr);
  rig->Tick(2, 1);
  manager->GetScene()->RemoveCar(car);
  rig->Tick(2, 2);
  rig->Tick(2, 3);
  EXPECT_EQ(rig->Kept(), "0, 0");
}

TEST_F(VScriptCallbacks, TheTrackTimelinesAndNodes) {
  auto track = std::make_unique<VTrackVRML>();
  track->SetDir("data/tracks/ringwood");
  track->SetScene(manager->GetSceneGraph());
  track->SetCanvasCheck([] { return true; });
  tracktest::Engine engine;
  engine.world = world;
  track->SetEngine(&engine);
  std::string steps;
  track->SetStepHook([&](const char* st, bool ran) { steps += std::string(st) + (ran ? "+ " : "- "); });
  {
    ReportCapture quiet;
    ASSERT_TRUE(track->Load()) << steps << (quiet.Messages().empty() ? "" : quiet.Messages().back());
  }
  manager->GetScene()->SetTrack(track.get());
  ASSERT_GT(track->GetTimeLineCount(), 0);
  const DVector3 from = track->GetTimeLine(0)->GetFrom();
  char expect[96];
  std::snprintf(expect, sizeof expect, "%g, %g, %g", double(from.x), double(from.y), double(from.z));
  EXPECT_EQ(Run("float $p[3] = timeline 0 pos\nkeep $p[0]\nkeep $p[1]\nkeep $p[2]"), expect);
  {
    ReportCapture rc;
    EXPECT_EQ(Run("float $p[3] = timeline 999 pos\nkeep $p[0]\nkeep $p[1]\nkeep $p[2]"), "0, 0, 0");
  }
  EXPECT_EQ(Run("keep trackdir"), "'data/tracks/ringwood'");
  // A node found by name hides and shows; a missing name gives none.
  WorldNode* node = FirstNamed(manager->GetSceneGraph()->GetRoot());
  ASSERT_NE(node, nullptr);
  const std::string name = node->GetName();
  EXPECT_EQ(Run("vnode $n = get node \"" + name + "\"\nhide $n\nkeep $n == 0"), "0");
  EXPECT_FALSE(node->IsEnabled());
  EXPECT_EQ(Run("vnode $n = get node \"" + name + "\"\nshow $n\nkeep (get node \"nothing\") == 0"), "1");
  EXPECT_TRUE(node->IsEnabled());
  manager->GetScene()->SetTrack(nullptr);
  EXPECT_EQ(Run("keep trackdir"), "''");
}

TEST_F(VScriptCallbacks, ConsoleLinesWaitForTheFrameWithTheScriptSource) {
  VCommandQueue* queue = manager->GetCommandQueue();
  ASSERT_NE(queue, nullptr);
  queue->Run();
  EXPECT_EQ(Run("send \"ini a.b 1\" to console\npause\n"), "");
  EXPECT_EQ(queue->GetCount(), 2);
  ReportCapture rc;
  queue->Run();
  // "ini" is not a word scripts may run; "pause on" came from the engine
  // (it needs a loaded track).
  EXPECT_TRUE(rc.Reported("'ini a.b 1' may not be run from a script"));
  EXPECT_FALSE(rc.Reported("'pause on' may not be run"));
  // The words scripts may run: a trigger line's, and "ping".
  for (const char* w : {"rain ", "anicmd", "lights on", "ping"})
    EXPECT_NE(VCommandWords::Find(w)->sources & VCommandSourceBit(VCMD_SCRIPT), 0u) << w;
  for (const char* w : {"ini ", "exit", "motion on", "safety bad", "remove scripts", "run ", "compile"})
    EXPECT_EQ(VCommandWords::Find(w)->sources & VCommandSourceBit(VCMD_SCRIPT), 0u) << w;
}

TEST_F(VScriptCallbacks, AValueWhoseObjectWentFailsTheInstruction) {
  VGenericModel* model = nullptr;
  int index = -1;
  for (int i = 0; i < VBody::MAX_GENERIC_MODELS && !model; i++)
    if (car->GetBody()->GetGenericModel(i) && car->GetBody()->GetGenericModel(i)->IsLoaded()) {
      model = car->GetBody()->GetGenericModel(i);
      index = i;
    }
  // A stale handle of any non-car type: a forgotten object.
  VScriptHandles& h = rig->mgr.GetHandles();
  int object = 0;
  const uint32_t stale = h.Get(VSCRIPT_TYPE_VNODE, &object);
  h.Forget(&object);
  QScriptStack stack;
  stack.PushWord(VSCRIPT_TYPE_VNODE, stale);
  EXPECT_FALSE(rig->mgr.GetCallbacks()->Call(4002, &stack, &rig->mgr));
  if (model) {
    const std::string src = "vcar $c = get car 0\nvcarmodel $m = get generic model " + std::to_string(index) +
                            " of $c\nset $m position float[3]{1, 2, 3}\nkeep 1\n";
    EXPECT_EQ(Run(src), "1");
    EXPECT_EQ(model->GetMatrix().m[13], 2.0f);
  }
}

TEST_F(VScriptCallbacks, TheSampleTracksScriptsCompileAndRun) {
  const struct {
    const char* file;
    int kind;
  } scripts[] = {{"paint/speed.vsx", VScriptManager::KIND_PAINT},
                 {"physics/abs.vsx", VScriptManager::KIND_PHYSICS}};
  car->flags |= VCar::CAR_ABS;
  for (const auto& sc : scripts) {
    const std::string src = std::string("data/tracks/ringwood/scripts/") + sc.file;
    const std::string out = rig->dir.file("out.vcx");
    ASSERT_TRUE(rig->mgr.Compile(src.c_str(), out.c_str())) << sc.file << rig->mgr.GetCompileMessage().cstr();
    rig->mgr.AddList(sc.kind);
    VScriptEntry* e = rig->mgr.AddScript(sc.kind, out.c_str());
    ASSERT_NE(e, nullptr);
    ReportCapture rc;
    rig->Tick(sc.kind, 1);
    EXPECT_TRUE(e->state == 1 || e->state == 2) << sc.file << " state " << e->state;
    // (Painting without a display may report the missing context.)
    if (sc.kind == VScriptManager::KIND_PHYSICS) {
      EXPECT_TRUE(rc.Errors().empty()) << sc.file;
    }
  }
  // The car stands: ABS is off, and the brakes hold it.
  EXPECT_EQ(car->flags & VCar::CAR_ABS, 0u);
}

// The sample track's speed line names the gear as the car's gearbox names
// it (N, R, 1st ...), in every gear the gearbox has: the line the script
// paints, kept instead of painted.
TEST_F(VScriptCallbacks, TheSampleSpeedLineNamesTheGearAsTheGearboxDoes) {
  std::string source = testkit::ReadFile("data/tracks/ringwood/scripts/paint/speed.vsx");
  const size_t at = source.find("  paint $line at ");
  ASSERT_NE(at, std::string::npos) << source;
  source.replace(at, source.find('\n', at) - at, "  keep $line");
  VGearBox* box = car->GetGearBox();
  ASSERT_NE(box, nullptr);
  ASSERT_GE(box->GetGearCount(), 3);
  for (int g = 0; g <= box->GetGearCount(); g++) {
    box->SetGear(g);
    const std::string line = Run(source), name = box->GetGearName();
    EXPECT_EQ(line.substr(line.find(" km/h")), std::string(" km/h  gear ") + name + "'") << g;
  }
}
namespace {

// The track's movable objects as the scripts see them: one movable named
// "gate" whose body has id 7.
class FakeMovables : public VScriptMovables {
 public:
  VAnimated* FindByName(const char* name) override { return std::string(name) == "gate" ? Gate() : nullptr; }
  PRigidBody* FindBody(int id) override { return id == 7 ? body : nullptr; }
  bool HasMovable(const VAnimated* m) override { return present && m == Gate(); }
  bool HasBody(const PRigidBody* b) override { return present && b == body; }
  void Command(VAnimated* m, const char* text) override {
    if (m == Gate()) commands += std::string(text) + ";";
  }
  VAnimated* Gate() { return reinterpret_cast<VAnimated*>(&gate); }

  int gate = 0;
  PRigidBody* body = nullptr;
  bool present = true;
  std::string commands;
};

}  // namespace

TEST_F(VScriptCallbacks, MovablesAndBodiesOfTheLoadedTrack) {
  PRigidBody body(world);
  body.SetPosition(DVector3(1, 2, 3));
  FakeMovables movables;
  movables.body = &body;
  rig->mgr.SetMovables(&movables);
  const char* const source =
      "pbody $b = get pbody id 7\nfloat $p[3] = get $b pos\nkeep $p[0]\nkeep $p[1]\nkeep $p[2]\n"
      "keep (get pbody id 8) == 0\nvmovable $m = get movable \"gate\"\ncommand $m do \"open\"\n"
      "keep (get movable \"Gate\") == 0\n";
  // Without a track nothing is found.
  EXPECT_EQ(Run(source), "0, 0, 0, 1, 1");
  EXPECT_EQ(movables.commands, "");
  VTrack track;
  manager->GetScene()->SetTrack(&track);
  EXPECT_EQ(Run(source), "1, 2, 3, 1, 1");
  EXPECT_EQ(movables.commands, "open;");
  // The track's objects went while the script kept them: the use fails.
  rig->mgr.RemoveAllScripts();
  rig->mgr.AddList(2);
  rig->kept.clear();
  VScriptEntry* e =
      rig->Add(2, "vmovable $m = get movable \"gate\"\nwait 1\ncommand $m do \"close\"\nkeep 1\n");
  ASSERT_NE(e, nullptr);
  rig->Tick(2, 1);
  movables.present = false;
  rig->Tick(2, 2);
  rig->Tick(2, 3);
  EXPECT_EQ(e->state, 7);
  EXPECT_EQ(rig->Kept(), "");
  EXPECT_EQ(movables.commands, "open;");
  manager->GetScene()->SetTrack(nullptr);
  rig->mgr.SetMovables(nullptr);
}

TEST_F(VScriptCallbacks, TheSampleTracksScriptsLoadThroughTheTracksScriptFolders) {
  // With source compilation on, the loader compiles each source once next
  // to it and hands both kinds to the manager with the track as owner.
  manager->GetInfo()->SetInt("scripts.load_vsx", 1);
  VScriptLoaderTarget target(&rig->mgr);
  car->flags |= VCar::CAR_ABS;
  ASSERT_TRUE(VScriptLoader::LoadOwner(&target, "data/tracks/ringwood", nullptr));
  EXPECT_EQ(rig->mgr.GetScriptCount(VScriptManager::KIND_PAINT), 1);
  EXPECT_EQ(rig->mgr.GetScriptCount(VScriptManager::KIND_PHYSICS), 1);
  EXPECT_TRUE(fs::exists("data/tracks/ringwood/scripts/physics/abs.vcx"));
  rig->Tick(VScriptManager::KIND_PHYSICS, 1);
  EXPECT_EQ(car->flags & VCar::CAR_ABS, 0u) << "standing, the car has no ABS";
}
