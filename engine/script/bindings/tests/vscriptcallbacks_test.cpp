// The engine functions against the racing host: a manager with its scene,
// the sample car and the sample track, read back through scripts.
#include <dynel/pnewtonworld.h>
#include <engine/script/qscriptexfunccallbacks.h>
#include <engine/script/qscriptstack.h>
#include <engine/script/vscriptenginetypes.h>
#include <engine/script/vscriptloadertarget.h>
#include <engine/script/vscriptmanager.h>
#include <engine/script/vscriptmovables.h>
#include <engine/session/execcommand.h>
#include <engine/session/vcommandfile.h>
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
#include <tessel/qinfo.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <world/worldnode.h>
#include <world/worldscene.h>

#include <gtest/gtest.h>

#include <cmath>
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
    if (track) {
      manager->GetScene()->SetTrack(nullptr);
      track.reset();
    }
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

  // Loads the sample track as the scene's (scene graph, physics world).
  void LoadSampleTrack() {
    track = std::make_unique<VTrackVRML>();
    track->SetDir("data/tracks/ringwood");
    track->SetScene(manager->GetSceneGraph());
    track->SetCanvasCheck([] { return true; });
    trackEngine.world = world;
    track->SetEngine(&trackEngine);
    std::string steps;
    track->SetStepHook([&](const char* st, bool ran) { steps += std::string(st) + (ran ? "+ " : "- "); });
    {
      ReportCapture quiet;
      ASSERT_TRUE(track->Load()) << steps << (quiet.Messages().empty() ? "" : quiet.Messages().back());
    }
    track->SetStepHook(nullptr);
    manager->GetScene()->SetTrack(track.get());
  }

  testkit::TempDir dir;
  tracktest::GraphicsGlobals globals;
  std::unique_ptr<VManager> manager;
  PNewtonWorld* world = nullptr;
  std::unique_ptr<WorldScene> graph;
  VCar* car = nullptr;  // the scene's
  tracktest::Engine trackEngine;
  std::unique_ptr<VTrackVRML> track;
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
  ASSERT_NO_FATAL_FAILURE(LoadSampleTrack());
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

namespace {

std::string g_callbacksConsole;

}  // namespace

// The writers' page on the run-once list: the console's "compile" and "run"
// words (and a command file's lines) put a script into it while a track is
// loaded; the list runs it every 128 ms until it ends, then lets it go.
TEST_F(VScriptCallbacks, TheRunOnceListTakesAScriptFromTheConsoleAndACommandFile) {
  EXPECT_EQ(
      ScriptPageLacks(
          "language.md",
          {"The console word `compile data/scripts/hello.vsx` compiles the source into "
           "`data/scripts/hello.vcx` beside it (the console answers \"Compile succeeded "
           "data/scripts/hello.vsx.\" or the compiler's message); `run data/scripts/hello.vcx` then adds the "
           "compiled file to the run-once list, which runs every 128 ms of the race: the script runs until "
           "it ends (a script that waits goes on at its next tick) and then leaves the list.",
           "`data/scripts/onreset.vex` holding the two lines runs the script at every reset of the race."}),
      std::vector<std::string>{});
  VCommandWords::ResetDefaults();
  VScriptLoader::Target* before = VScriptLoader::GetTarget();
  VScriptLoaderTarget target(&rig->mgr);
  VScriptLoader::SetTarget(&target);
  VManager::SetConsolePrintHook([](const char* t) { g_callbacksConsole += t; });
  VTrack loaded;
  manager->GetScene()->SetTrack(&loaded);
  fs::create_directories("data/scripts");
  testkit::WriteFile("data/scripts/hello.vsx", "qdbg \"hello once\\n\"\nwait 200\nqdbg \"and again\\n\"\n");
  ReportCapture reports;
  g_callbacksConsole.clear();
  ExecCommand("compile data/scripts/hello.vsx", VCMD_CONSOLE);
  EXPECT_EQ(g_callbacksConsole, "Compile succeeded data/scripts/hello.vsx.");
  EXPECT_TRUE(fs::exists("data/scripts/hello.vcx"));
  ExecCommand("run data/scripts/hello.vcx", VCMD_CONSOLE);
  EXPECT_EQ(rig->mgr.GetScriptCount(VScriptManager::KIND_RUN_ONCE), 1);
  for (int t = 128; t <= 1024; t += 128) rig->Tick(VScriptManager::KIND_RUN_ONCE, t);
  std::vector<std::string> printed = reports.Debug();
  EXPECT_EQ(printed, (std::vector<std::string>{"hello once\n", "and again\n"}));
  EXPECT_EQ(rig->mgr.GetScriptCount(VScriptManager::KIND_RUN_ONCE), 0);
  // The same two lines in a command file, run as the race's reset runs it.
  fs::remove("data/scripts/hello.vcx");
  testkit::WriteFile("data/scripts/onreset.vex",
                     "compile data/scripts/hello.vsx\nrun data/scripts/hello.vcx\n");
  VScriptFile("onreset", false);
  EXPECT_EQ(rig->mgr.GetScriptCount(VScriptManager::KIND_RUN_ONCE), 1);
  rig->Tick(VScriptManager::KIND_RUN_ONCE, 1152);
  EXPECT_EQ(reports.Debug().size(), 3u);
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  manager->GetScene()->SetTrack(nullptr);
  VManager::SetConsolePrintHook(nullptr);
  VScriptLoader::SetTarget(before);
  VCommandWords::ResetDefaults();
}

// The writers' page on the timing lines and on laps: "timeline $i pos" is
// the "from" end of the race's line, line 0 the road's first cross-section
// lengthened (some 25 m from the road's middle on the sample track), the
// others special.ini's; and the worked lap counter counts the laps of a car
// driven round the sample track's road, with their times.
TEST_F(VScriptCallbacks, TheTimingLinesAndTheLapCounterAsThePageSaysThem) {
  EXPECT_EQ(
      ScriptPageLacks(
          "language.md",
          {"Line 0 is the finish line the race counts laps at: the road's first cross-section (`line0` of "
           "the track's `spline.ini`) lengthened at both ends by twice its length, so its \"from\" end lies "
           "two and a half road widths from the road's middle, some 25 m on the sample track, off the road",
           "The other lines are the split lines of `special.ini` (`timeline.line$i`), whose \"from\" end "
           "lies at the road's edge or beyond it.",
           "No engine function gives a car's laps, its lap times or its place in the race: a script tells "
           "them from where the car is, as the worked lap counter below does"}),
      std::vector<std::string>{});
  ASSERT_NO_FATAL_FAILURE(LoadSampleTrack());
  // The road's middle at each cross-section of spline.ini, in driving order.
  QInfo spline("data/tracks/ringwood/spline.ini", QInfo::QUIET);
  const int sections = spline.GetInt("lines.count", 0);
  ASSERT_GT(sections, 10);
  std::vector<DVector3> middle, left, right;
  for (int i = 0; i < sections; i++) {
    float a[3], b[3];
    const std::string line = "line" + std::to_string(i);
    ASSERT_TRUE(spline.GetFloats((line + ".cp0").c_str(), 3, a));
    ASSERT_TRUE(spline.GetFloats((line + ".cp1").c_str(), 3, b));
    left.emplace_back(a[0], a[1], a[2]);
    right.emplace_back(b[0], b[1], b[2]);
    middle.push_back((left.back() + right.back()) * 0.5f);
  }
  auto pos = [&](int line) {
    const std::string kept =
        Run("float $p[3] = timeline " + std::to_string(line) + " pos\nkeep $p[0]\nkeep $p[1]\nkeep $p[2]");
    DVector3 p;
    EXPECT_EQ(std::sscanf(kept.c_str(), "%f, %f, %f", &p.x, &p.y, &p.z), 3) << kept;
    return p;
  };
  // Line 0: the first cross-section, lengthened by twice its length at both ends.
  const DVector3 finish = pos(0), expected = left[0] - (right[0] - left[0]) * 2.0f;
  EXPECT_LT((finish - expected).Length(), 0.01f) << finish.x << " " << finish.z;
  const float width = (right[0] - left[0]).Length();
  EXPECT_NEAR((finish - middle[0]).Length(), 2.5f * width, 0.01f * width);
  EXPECT_GT((finish - middle[0]).Length(), 20.0f);
  EXPECT_LT((finish - middle[0]).Length(), 30.0f);
  // Line 1: special.ini's, at the road's edge or beyond.
  QInfo special("data/tracks/ringwood/special.ini", QInfo::QUIET);
  const DVector3 split = pos(1);
  EXPECT_NEAR(split.x, special.GetFloat("timeline.line1.from.x", 0), 0.001f);
  EXPECT_NEAR(split.y, special.GetFloat("timeline.line1.from.y", 0), 0.001f);
  EXPECT_NEAR(split.z, special.GetFloat("timeline.line1.from.z", 0), 0.001f);
  size_t nearest = 0;
  for (size_t i = 0; i < middle.size(); i++)
    if ((middle[i] - split).Length() < (middle[nearest] - split).Length()) nearest = i;
  EXPECT_GE((middle[nearest] - split).Length(), (right[nearest] - left[nearest]).Length() / 2 - 0.5f);

  // The worked lap counter, with the car driven along the road's middle,
  // 100 ms of simulation from one cross-section to the next, at the speed
  // that takes it there.
  rig->mgr.RemoveAllScripts();
  rig->mgr.AddList(VScriptManager::KIND_PHYSICS);
  const std::string counter =
      testkit::ReadFile(std::string(VT_SOURCE_DIR) + "/data/scripts/examples/lap_counter.vsx");
  ASSERT_NE(rig->Add(VScriptManager::KIND_PHYSICS, counter, nullptr, "lap_counter"), nullptr)
      << rig->mgr.GetCompileMessage().cstr();
  ReportCapture reports;
  int now = 0;
  for (int lap = 0; lap < 3; lap++)
    for (size_t i = 0; i < middle.size(); i++) {
      car->SetPosition(middle[i]);
      car->SetVelocity((middle[(i + 1) % middle.size()] - middle[i]) * 10.0f);
      car->GetBody()->Sync(0);  // as a physics step leaves it, without one
      rig->Tick(VScriptManager::KIND_PHYSICS, now += 50);
      rig->Tick(VScriptManager::KIND_PHYSICS, now += 50);
    }
  // The first crossing starts lap 1, the next two end laps 1 and 2.
  const std::string lapTime = "in " + std::to_string(sections * 100) + " ms\n";
  EXPECT_EQ(reports.Debug(), (std::vector<std::string>{"lap 1 " + lapTime, "lap 2 " + lapTime}));
  EXPECT_EQ(reports.Total(), 0) << reports.All();
  rig->mgr.RemoveAllScripts();
  manager->GetScene()->SetTrack(nullptr);
}
