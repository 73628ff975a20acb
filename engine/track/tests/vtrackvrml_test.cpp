// Opening a track folder: track.ini read and checked, the load road in its
// order, the models of geometry.ini in the scene graph with their flags and
// levels of detail, and geometry.ini written back without losing what the
// loader did not use. The sample track loads, saves and loads the same.
#include <engine/track/vtrackvrml.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <marl/drenderentry.h>
#include <marl/dworld.h>
#include <tessel/qalloc.h>
#include <tessel/qapp.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <world/worldgeodenode.h>
#include <world/worldscene.h>
#include <world/worldtransformationnode.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/files.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>
#include <testkit/triangle.h>

namespace fs = std::filesystem;

namespace {

// Runs the track loader on small track folders written for each test, and on a copy of the sample
// track, then checks the nodes, reports, step order and files that result. The fixture writes a
// minimal track.ini and creates the scene; tests add models and a geometry.ini through the
// helpers, load, and in the saving tests change nodes, save and read the file again. Paths are
// relative to the working folder, which the loader and the helpers must share. With no display, a
// lambda answers the canvas check, and this registrar accepts cleanup procedures without keeping
// them, so the fixture cleans up itself.
bool VrmlTakeCleanup(void (*)()) {
  return true;
}

// A one-triangle model around (x, 0, 0) with one material named after it.
void WriteModel(const std::string& path, float x = 0) {
  // The model is put together by hand: slot 0 of the material array is filled directly, so the
  // material count has to be set to match before the export.
  DGeode m("m");
  m.material[0] = new DMaterial();
  m.material[0]->name = "mat";
  m.materials = 1;
  DGeob* g = m.AddGeob();
  // The corners span x-1 to x+1 and -1 to 1 in z, all at height 0. The box is therefore 2 x 0 x 2
  // around (x, 0, 0), which the radius and centre checks further down rely on.
  testkit::FillTriangle(g, {x - 1, 0, -1, x + 1, 0, -1, x, 0, 1});
  g->ComputeBounds();
  // Makes the missing parent folders, so a model can be written into a folder that does not exist
  // yet.
  fs::create_directories(fs::path(path).parent_path());
  QFile f(path.c_str(), QFile::WRITE);
  ASSERT_TRUE(m.ExportDOF(&f));
}

// One object block of geometry.ini.
std::string Object(const std::string& name, const std::string& body) {
  // The body is pasted in as it is, so each of its lines needs its own indentation and a closing
  // newline; without the newline the brace would land on the last key's line.
  return "  " + name + "\n  {\n" + body + "  }\n";
}

// Gives each test a fresh scene and a track folder holding only a valid track.ini. A test adds
// what it needs before calling Load, and can overwrite or remove track.ini to try the failures.
class VTrackLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from clean renderer globals whatever ran before, and swaps the registrar before the
    // scene is created.
    DGlobalCleanup();
    marlSetCleanupRegistrar(VrmlTakeCleanup);
    fs::create_directories(dir);
    // 049f is the lowest version that loads without a warning, so tests that count reports start
    // from silence.
    testkit::WriteFile(dir + "/track.ini", "track\n{\n  name=Test\n  id=t1\n  version=049f\n}\n");
    scene = std::make_unique<WorldScene>();
    // No display here: shader files attach no GPU programs.
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  }
  void TearDown() override {
    // The scene goes before the renderer's globals are cleaned up, and the registrar is put back
    // last for tests that use the application's own.
    scene.reset();
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  // Returns a track that is set up but not loaded, so a test can still replace the canvas check or
  // add a step hook or progress callback. The track gets a plain pointer to the fixture's scene,
  // which stays owned here.
  std::unique_ptr<VTrackVRML> MakeTrack() {
    auto t = std::make_unique<VTrackVRML>();
    t->SetName("t1");
    t->SetScene(scene.get());
    t->SetCanvasCheck([] { return true; });
    return t;
  }
  // The objects text goes inside the objects block and the extra text after its closing brace.
  // Keys common to the whole track, such as lod0_z, therefore belong at the front of the objects
  // text, and a shadows block belongs in extra.
  void WriteGeometry(const std::string& objects, const std::string& extra = "") {
    testkit::WriteFile(dir + "/geometry.ini", "objects\n{\n" + objects + "}\n" + extra);
  }

  testkit::TempDir tmp{true};
  // Must agree with the name \"t1\" given in MakeTrack, since the loader finds the folder from
  // that name.
  const std::string dir = "data/tracks/t1";
  std::unique_ptr<WorldScene> scene;
};

using VTrack_TrackIni = VTrackLoad;
using VTrackVRML_Geometry = VTrackLoad;
using VTrackVRML_Save = VTrackLoad;

}  // namespace

// --- track.ini ---------------------------------------------------------------

TEST_F(VTrack_TrackIni, KeysAreCheckedWithTheirWarnings) {
  // Each body is spliced into the track block, so a newline in it adds a further key. The first
  // row gives only a name and so shows the defaults for type, id and version. Versions are
  // compared as text: 049e sorts below 049f and warns, 050a sorts above it. The last id is made of
  // letters alone but is 33 characters long, so its length is what gets it refused.
  struct Case {
    const char* body;
    const char* type;
    const char* id;
    const char* version;
    const char* warning;  // null: none
  } cases[] = {
      {"name=Only", "vrml", "unknown_track", "049f", nullptr},
      {"name=A\n  version=049e", "vrml", "unknown_track", "049e",
       "VTrack: version (049e) is too old; need at least 049f"},
      {"name=A\n  version=050a", "vrml", "unknown_track", "050a", nullptr},
      {"name=A\n  version=1", "vrml", "unknown_track", "1", nullptr},  // above "049f" as text
      {"name=A\n  type=flat", "vrml", "unknown_track", "049f",
       "VTrack:Load(); only VRML tracks are supported; forcing to VRML"},
      {"name=A\n  id=bad id!", "vrml", "unknown_track", "049f", "VTrack: id 'bad id!' is invalid"},
      {"name=A\n  id=ring_wood2", "vrml", "ring_wood2", "049f", nullptr},
      {"name=A\n  id=abcdefghijabcdefghijabcdefghijabc", "vrml", "unknown_track", "049f", "is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    testkit::WriteFile(dir + "/track.ini", std::string("track\n{\n  ") + c.body + "\n}\n");
    // The base class is enough here: it reads track.ini with neither a scene nor a canvas check.
    VTrack t;
    t.SetName("t1");
    ReportCapture rc;
    ASSERT_TRUE(t.Load());
    EXPECT_STREQ(t.type.cstr(), c.type);
    EXPECT_STREQ(t.id.cstr(), c.id);
    EXPECT_STREQ(t.version.cstr(), c.version);
    if (c.warning) {
      // Exactly one report, so a warning given twice fails too; rows without a warning must
      // produce no VTrack report at all.
      EXPECT_EQ(rc.Count(c.warning), 1) << rc.All();
    } else {
      EXPECT_EQ(rc.Count("VTrack"), 0) << rc.All();
    }
  }
}

TEST_F(VTrack_TrackIni, AMissingTrackIniFailsTheLoadAndLoadsNothingElse) {
  fs::remove(dir + "/track.ini");
  // Planted so that the empty grid below means something: had the load gone on past track.ini,
  // these grid settings would have been there to read.
  testkit::WriteFile(dir + "/special.ini", "grid\n{\n  count=2\n}\n");
  auto t = MakeTrack();
  std::vector<std::string> steps;
  // The hook is also called for steps that did not run; those are recorded with a trailing dash.
  t->SetStepHook([&](const char* s, bool ran) { steps.push_back(std::string(s) + (ran ? "" : "-")); });
  ReportCapture rc;
  EXPECT_FALSE(t->Load());
  EXPECT_TRUE(rc.Warned("Can't find track.ini for track t1"));
  EXPECT_TRUE(t->grid.empty());
  EXPECT_EQ(t->GetNodeCount(), 0);
  // The road ends at the failed track.ini, with no later step even reported as skipped.
  EXPECT_EQ(steps, (std::vector<std::string>{"track.ar-", "track.ini-"}));
}

TEST_F(VTrack_TrackIni, ATrackIniInTheWorkingFolderIsNotTheTracks) {
  fs::remove(dir + "/track.ini");
  // A bare file name would resolve to this stray file. The load must fail instead of falling back
  // to it, and the name must stay empty to show that nothing was read from it.
  testkit::WriteFile("track.ini", "track\n{\n  name=Stray\n}\n");
  VTrack t;
  t.SetName("t1");
  ReportCapture rc;
  EXPECT_FALSE(t.Load());
  EXPECT_TRUE(t.name.IsEmpty());
}

// --- The load road --------------------------------------------------------------

TEST_F(VTrackVRML_Geometry, TheLoadRoadRunsInOrderAndNamesTheStepsItSkips) {
  WriteModel(dir + "/a.dof");
  WriteGeometry(Object("a", "    file=a.dof\n"));
  auto t = MakeTrack();
  std::vector<std::string> steps;
  t->SetStepHook([&](const char* s, bool ran) { steps.push_back(std::string(s) + (ran ? "" : "-")); });
  ASSERT_TRUE(t->Load());
  // The whole sequence is compared, dashes included, so a step that is added, moved or newly
  // skipped changes this list. Geometry comes before surfaces and collision, and the canvas check
  // before both shaders and geometry.
  const std::vector<std::string> expect = {
      "track.ar-",    "track.ini",       "bestlaps.ini", "lap records-", "best line-",
      "time of day-", "skid marks-",     "pace notes-",  "environment-", "special settings",
      "canvas",       "physics extent-", "shaders-",     "geometry",     "surfaces",
      "collision",    "minimap-",        "movables",     "scripts-"};
  EXPECT_EQ(steps, expect);
  EXPECT_EQ(t->GetNodeCount(), 1);
}

TEST_F(VTrackVRML_Geometry, WithoutACanvasTheLoadFails) {
  auto t = MakeTrack();
  // Replaces the check set in MakeTrack, which would have let the load pass this step.
  t->SetCanvasCheck([] { return false; });
  ReportCapture rc;
  EXPECT_FALSE(t->Load());
  EXPECT_TRUE(rc.Erred("VTrackVRML: can't load track without a canvas"));
}

// --- geometry.ini objects --------------------------------------------------------

TEST_F(VTrackVRML_Geometry, ObjectsBecomeNodesWithTheirFlags) {
  WriteModel(dir + "/road.dof");
  WriteModel(dir + "/sky.dof");
  WriteModel(dir + "/walls.dof", 5);
  // Eight objects, of which four become nodes: road, sky, dome and walls. Those that are skipped
  // or fail leave no gap, so the nodes have the indices 0 to 3 in file order.
  WriteGeometry(
      Object("road", "    file=  Road.DOF \t\n") +                        // trimmed, lower case
      Object("sky", "    file=sky.dof\n    flags=14\n") +                 // relative
      Object("dome", "    file=sky.dof\n    flags=1\n") +                 // sky: not culled
      Object("walls", "    file=walls.dof\n    flags=768\n") +            // shadow and light
      Object("gate", "    file=sky.dof\n    flags=0\n    movable=1\n") +  // movable: no physics world
      Object("bad", "    file=my road.dof\n") +                           // blank inside
      Object("gone", "    file=missing.dof\n") +                          // no model
      Object("empty", "    flags=2\n"));                                  // no file: skipped
  auto t = MakeTrack();
  ReportCapture rc;
  ASSERT_TRUE(t->Load());
  ASSERT_EQ(t->GetNodeCount(), 4);
  VTrackNode* road = t->GetNode(0);
  EXPECT_STREQ(road->file.cstr(), "road.dof");
  EXPECT_STREQ(road->name.cstr(), "road");
  // The road block has no flags key, so this is the default: 6, that is 2 + 4.
  EXPECT_EQ(road->flags, 6u);
  EXPECT_EQ(road->transformNode, nullptr);
  EXPECT_TRUE(road->geodeNode->HasFlags(WorldNode::FLAG_CULL_BOX));
  ASSERT_NE(road->geode, nullptr);
  EXPECT_EQ(road->geodeNode->GetParent(), nullptr);  // at the top
  // Half the diagonal of the model's 2 x 0 x 2 box: sqrt(4 + 0 + 4) / 2, about 1.414.
  EXPECT_NEAR(road->radius, std::sqrt(4.0f + 0 + 4.0f) / 2 * 1.0f, 1e-4);
  EXPECT_TRUE(road->geode->objectFlags & DObject::FLAG_NO_CONTEXT);
  EXPECT_TRUE(road->geode->GetMaterial(0)->flags & DMaterial::NO_COLORS);

  // Flags 14 is the road's 6 plus 8, and that extra bit is what puts a transformation node above
  // the model; the road's node has none and stays at the top.
  VTrackNode* sky = t->GetNode(1);
  ASSERT_NE(sky->transformNode, nullptr);
  EXPECT_STREQ(sky->transformNode->GetName(), "tf_track");
  EXPECT_TRUE(sky->transformNode->GetOwnFlags() & WorldTransformationNode::FOLLOW_EYE);
  EXPECT_EQ(sky->geodeNode->GetParent(), sky->transformNode.get());

  VTrackNode* dome = t->GetNode(2);
  EXPECT_FALSE(dome->geodeNode->HasFlags(WorldNode::FLAG_CULL_BOX));
  // Culling has to be off on the child as well as on the node, or the child could still be dropped
  // by its own box.
  EXPECT_FALSE(dome->geodeNode->GetFirstChild()->HasFlags(WorldNode::FLAG_CULL_BOX));

  VTrackNode* walls = t->GetNode(3);
  // 768 is 256 + 512, and each of the two has to reach the piece: comparing the masked value with
  // 0xC demands both bits, where a plain non-zero test would accept either one.
  EXPECT_EQ(walls->geode->GetGeob(0)->flags & 0xC, 0xC);
  EXPECT_NEAR(walls->centre[0], 5, 1e-5);

  EXPECT_TRUE(rc.Erred("Geometry.ini objects.bad.file (my road.dof) contains a space, not allowed!"));
  EXPECT_TRUE(rc.Warned("VTrack: can't load data/tracks/t1/missing.dof into scene graph"));
  // Each piece of every model is in the render world.
  EXPECT_EQ(scene->GetRenderWorld()->GetEntryCount(), 4);
  // Removing a node takes its pieces out and closes the gap; a node that
  // shares the model keeps its own.
  ASSERT_EQ(sky->geode, dome->geode);
  EXPECT_TRUE(t->RemoveNode(1));
  // Three nodes are left after the first removal, so the valid indices are 0 to 2 and 3 is
  // refused.
  EXPECT_FALSE(t->RemoveNode(3));
  EXPECT_EQ(t->GetNodeCount(), 3);
  EXPECT_EQ(t->GetNode(1), dome);
  EXPECT_EQ(scene->GetRenderWorld()->GetEntryCount(), 3);
  int domeEntries = 0;
  for (int i = 0; i < scene->GetRenderWorld()->GetEntryCount(); i++)
    if (scene->GetRenderWorld()->GetEntry(i)->geob == dome->geode->GetGeob(0)) domeEntries++;
  EXPECT_EQ(domeEntries, 1);
}

TEST_F(VTrackVRML_Geometry, LevelOfDetailDistancesComeFromTheObjectOrTheTrack) {
  WriteModel(dir + "/tree.dof");
  WriteModel(dir + "/tree_lod1.dof");
  // The distances placed directly under objects hold for the whole track, and a key inside an
  // object wins over them. Object a gets 40 and 90, while b replaces the 90 with its own 120.
  // Level 2 is set in neither place and stays 0.
  WriteGeometry("  lod0_z=40\n  lod1_z=90\n" + Object("a", "    file=tree.dof\n") +
                Object("b", "    file=tree.dof\n    lod1_z=120\n"));
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  ASSERT_EQ(t->GetNodeCount(), 2);
  EXPECT_EQ(t->GetNode(0)->lodDistance[0], 40);
  EXPECT_EQ(t->GetNode(0)->lodDistance[1], 90);
  EXPECT_EQ(t->GetNode(1)->lodDistance[1], 120);
  EXPECT_EQ(t->GetNode(1)->lodDistance[2], 0);
  // No object names tree_lod1.dof; it only lies beside the base model, and the node still gets its
  // level-of-detail node.
  EXPECT_NE(t->GetNode(0)->geodeNode->GetLODNode(), nullptr);
}

TEST_F(VTrackVRML_Geometry, ProgressCountsObjectsAndShadowsAndCancelStopsTheModelsOnly) {
  std::string objects, shadows;
  for (int i = 0; i < 10; i++) {
    // Ten objects and ten shadow entries make the total of 20 expected below.
    WriteModel(dir + "/m" + std::to_string(i) + ".dof", float(i));
    objects += Object("o" + std::to_string(i), "    file=m" + std::to_string(i) + ".dof\n");
    shadows += "  s" + std::to_string(i) + "=1\n";
  }
  WriteGeometry(objects, "shadows\n{\n" + shadows + "}\n");
  {
    auto t = MakeTrack();
    std::vector<std::string> calls;
    t->SetProgress([&](int cur, int total, const char* text) {
      calls.push_back(std::to_string(cur) + "/" + std::to_string(total) + " " + text);
      return true;
    });
    ASSERT_TRUE(t->Load());
    ASSERT_EQ(calls.size(), 10u);
    // The first model is reported as 11, not 1: the ten shadow entries are already counted when
    // the models begin.
    EXPECT_EQ(calls.front(), "11/20 m0.dof");
    EXPECT_EQ(calls.back(), "20/20 m9.dof");
    EXPECT_FALSE(t->WasLoadCancelled());
  }
  auto t = MakeTrack();
  int seen = 0;
  // Answers true twice and false on the third call. The model announced by that third call is
  // still added, which is why three nodes are expected and not two.
  t->SetProgress([&](int, int, const char*) { return ++seen < 3; });
  std::vector<std::string> steps;
  t->SetStepHook([&](const char* s, bool) { steps.push_back(s); });
  // A cancelled load still returns true; only WasLoadCancelled tells it apart from a complete one.
  ASSERT_TRUE(t->Load());
  EXPECT_EQ(t->GetNodeCount(), 3);
  EXPECT_TRUE(t->WasLoadCancelled());
  EXPECT_EQ(steps.back(), "scripts");  // the rest of the road still runs
}

TEST_F(VTrackVRML_Geometry, MotionPluginNamesArePlainNamesOnly) {
  WriteModel(dir + "/a.dof");
  // Only b's name is plain. It is turned into a path in the plug-in folder and fails later,
  // because no such library is there; a's slashes and c's dot are refused before any path is built
  // from them.
  WriteGeometry(Object("a", "    file=a.dof\n    motion=../../../tmp/evil\n") +
                Object("b", "    file=a.dof\n    motion=spinner\n") +
                Object("c", "    file=a.dof\n    motion=spin.so\n"));
  auto t = MakeTrack();
  ReportCapture rc;
  ASSERT_TRUE(t->Load());
  EXPECT_TRUE(
      rc.Warned("Track object objects.a: motion plugin name '../../../tmp/evil' is not a plain name"));
  EXPECT_TRUE(rc.Warned("Track object objects.b: can't load motion plugin 'data/plugins/motion/spinner.so'"));
  EXPECT_TRUE(rc.Warned("Track object objects.c: motion plugin name 'spin.so' is not a plain name"));
  // A motion plug-in that is refused or missing costs the object its motion only; the node itself
  // is still made.
  ASSERT_EQ(t->GetNodeCount(), 3);
  EXPECT_EQ(t->GetNode(0)->motionPlugin, nullptr);
  t->UpdateMotionPlugins(1);  // nothing to run
}

// A motion plug-in library copied into the installation's plug-in folder is
// bound to its object, and the per-step update runs it with the object's
// model and the simulated time.
TEST_F(VTrackVRML_Geometry, MotionPluginsRunOncePerUpdateWithTheirObjectsModel) {
  fs::create_directories("data/plugins/motion");
  fs::copy_file(VT_TEST_PLUGIN_DIR "/motion_good.so", "data/plugins/motion/mover.so");
  // This library loads but lacks one of the required functions, so object c is expected to end up
  // as a node with no plug-in bound.
  fs::copy_file(VT_TEST_PLUGIN_DIR "/motion_noexecute.so", "data/plugins/motion/lazy.so");
  WriteModel(dir + "/a.dof");
  WriteGeometry(Object("a", "    file=a.dof\n    motion=mover\n") + Object("b", "    file=a.dof\n") +
                Object("c", "    file=a.dof\n    motion=lazy\n"));
  auto t = MakeTrack();
  ReportCapture rc;
  ASSERT_TRUE(t->Load());
  EXPECT_TRUE(
      rc.Warned("Track obj objects.c: can't find all funcs in motion plugin 'data/plugins/motion/lazy.so'"))
      << rc.All();
  ASSERT_EQ(t->GetNodeCount(), 3);
  VTrackNode* n = t->GetNode(0);
  ASSERT_NE(n->motionPlugin, nullptr);
  EXPECT_EQ(t->GetNode(1)->motionPlugin, nullptr);
  EXPECT_EQ(t->GetNode(2)->motionPlugin, nullptr);
  EXPECT_STREQ(n->motionPlugin->GetName(), "objects.a");
  t->UpdateMotionPlugins(5000);
  t->UpdateMotionPlugins(5001);
  EXPECT_EQ(n->motionPlugin->GetTime(), 5001);
  // The difference is the previous time minus the current one: 5000 - 5001 = -1.
  EXPECT_EQ(n->motionPlugin->GetTimeDifference(), -1);
  EXPECT_EQ(n->motionRecord.plugin, n->motionPlugin->GetHeader());
  EXPECT_EQ(n->motionRecord.model, static_cast<void*>(n->geode));
  // Two updates and a count of two: each update runs the plug-in once, and its record is kept from
  // one update to the next.
  EXPECT_EQ(n->motionRecord.user, 2u);  // the plug-in's own word, counted by it
}

TEST_F(VTrackVRML_Geometry, TheShaderFileComesFromTheSkinFolderFirst) {
  WriteModel(dir + "/a.dof");
  WriteGeometry(Object("a", "    file=a.dof\n"));
  // The two files define differently named shaders, so the name found in the render world tells
  // which file was read.
  testkit::WriteFile(dir + "/track.shd", "shader_plain\n{\n  layer0\n  {\n    map=a.tga\n  }\n}\n");
  testkit::WriteFile(dir + "/skin02/track.shd", "shader_skinned\n{\n  layer0\n  {\n    map=a.tga\n  }\n}\n");
  {
    auto t = MakeTrack();
    ASSERT_TRUE(t->Load());
    // A shader is registered under skin0, the track's folder and the block's name without its
    // shader_ prefix. The skin0 part stays the same when track.ini selects skin 2.
    EXPECT_NE(scene->GetRenderWorld()->FindShader("skin0/data/tracks/t1/plain"), nullptr);
  }
  // Skin 2 selects the folder skin02, with the number padded to two digits.
  testkit::WriteFile(dir + "/track.ini", "track\n{\n  name=Test\n  skin=2\n}\n");
  // A new scene, so the plain shader from the first load cannot still be found. The option is then
  // cleared again, in the same order as in SetUp.
  scene = std::make_unique<WorldScene>();
  marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  EXPECT_NE(scene->GetRenderWorld()->FindShader("skin0/data/tracks/t1/skinned"), nullptr);
  EXPECT_EQ(scene->GetRenderWorld()->FindShader("skin0/data/tracks/t1/plain"), nullptr);
  // One shader only: the skin's file replaces the track's own and is not merged with it.
  EXPECT_EQ(scene->GetRenderWorld()->GetShaderCount(), 1);
}

// --- Saving geometry.ini ---------------------------------------------------------

TEST_F(VTrackVRML_Save, AnUnchangedTrackLeavesEveryFileByteForByte) {
  WriteModel(dir + "/a.dof");
  // Full of things a careless rewrite would lose or alter: a comment, a file name in capitals,
  // flags equal to the default, a distance, an unknown key, a movable object and one whose model
  // is missing.
  WriteGeometry("  ; the track's objects\n  lod0_z=100\n" +
                    Object("a", "    file=A.dof\n    flags=6\n    lod1_z=333\n    note=kept\n") +
                    Object("gate", "    file=a.dof\n    movable=1\n    mass=20\n") +
                    Object("gone", "    file=missing.dof\n    motion=spinner\n"),
                "shadows\n{\n  s0=1\n}\n");
  const std::string before = testkit::ReadFile(dir + "/geometry.ini");
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  ASSERT_EQ(t->GetNodeCount(), 1);
  EXPECT_TRUE(t->Save());
  EXPECT_EQ(testkit::ReadFile(dir + "/geometry.ini"), before);
  // No backup either, which shows that the save did not rewrite the file with equal contents.
  EXPECT_FALSE(fs::exists(dir + "/geometry_backupold.ini"));
}

TEST_F(VTrackVRML_Save, EditsAreWrittenAndWhatTheLoaderDidNotUseIsKept) {
  WriteModel(dir + "/a.dof");
  WriteModel(dir + "/b.dof");
  WriteGeometry(Object("a", "    file=a.dof\n    lod2_z=500\n    note=kept\n") +
                Object("b", "    file=b.dof\n    motion=spinner\n") + Object("c", "    file=b.dof\n") +
                Object("gate", "    file=a.dof\n    movable=1\n    mass=20\n") +
                Object("gone", "    file=missing.dof\n    flags=14\n"));
  {
    auto t = MakeTrack();
    ASSERT_TRUE(t->Load());
    ASSERT_EQ(t->GetNodeCount(), 3);
    // The default 6 plus 256 for the shadow bit gives the 262 checked after the save.
    t->GetNode(0)->flags |= VTrackNode::RECEIVE_SHADOW;  // a: flags 262
    // Nodes are a, b and c here, because gate and gone never became nodes; index 2 is therefore c.
    ASSERT_TRUE(t->RemoveNode(2));                       // c removed in the editor
    // Two objects the editor added under one name.
    for (int k = 0; k < 2; k++) {
      auto n = std::make_unique<VTrackNode>();
      n->name = "box";
      n->file = "b.dof";
      n->flags = 2;
      // Ownership passes to the track, so n is empty after this call.
      ASSERT_TRUE(t->AddNodes(std::move(n)));
    }
    EXPECT_TRUE(t->Save());
  }
  // Read from disk, not from the track, so only what was really written counts.
  QInfo g((dir + "/geometry.ini").c_str());
  EXPECT_EQ(g.GetInt("objects.a.flags"), 262);
  EXPECT_STREQ(g.GetStringDirect("objects.a.note"), "kept");
  EXPECT_EQ(g.GetFloat("objects.a.lod2_z"), 500);
  EXPECT_FALSE(g.PathExists("objects.b.flags"));  // unchanged: not written
  EXPECT_STREQ(g.GetStringDirect("objects.b.motion"), "spinner");
  // c has to go while gone has to stay, though neither has a node at this point: the save must
  // tell a node removed after loading from an object that never got one.
  EXPECT_FALSE(g.PathExists("objects.c"));
  EXPECT_EQ(g.GetInt("objects.gate.mass"), 20);  // movable, not built here
  EXPECT_TRUE(g.GetBool("objects.gate.movable"));
  EXPECT_STREQ(g.GetStringDirect("objects.gone.file"), "missing.dof");  // failed to load
  EXPECT_EQ(g.GetInt("objects.gone.flags"), 14);
  EXPECT_STREQ(g.GetStringDirect("objects.box.file"), "b.dof");
  // The second object of the same name gets a number appended, as its block would otherwise
  // collide with the first.
  EXPECT_STREQ(g.GetStringDirect("objects.box0.file"), "b.dof");
  EXPECT_EQ(g.GetInt("objects.box0.flags"), 2);

  // Load, save, load: the same track.
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  // a, b and the two boxes; gate and gone are back in the file but again give no node.
  ASSERT_EQ(t->GetNodeCount(), 4);
  EXPECT_EQ(t->GetNode(0)->flags, 262u);
  EXPECT_STREQ(t->GetNode(2)->name.cstr(), "box");
  EXPECT_STREQ(t->GetNode(3)->name.cstr(), "box0");
  const std::string once = testkit::ReadFile(dir + "/geometry.ini");
  // Saving straight after a load must settle: the second save finds nothing to change in what the
  // first one wrote.
  EXPECT_TRUE(t->Save());
  EXPECT_EQ(testkit::ReadFile(dir + "/geometry.ini"), once);
}

TEST_F(VTrackVRML_Save, LevelObjectsBecomeDistancesOfTheirBaseUnlessSetByHand) {
  for (const char* m : {"tree", "tree_lod1", "tree_lod2", "bush", "bush_lod1", "rock_lodx"})
    WriteModel(dir + "/" + m + ".dof");
  // Each pair tries one rule. tree_lod2 and bush_lod1 have a base object and its model's level
  // file, so they are folded into the base. lone_lod1 has no object called lone. stone_lod1 has a
  // base by name, but stone uses bush.dof while the level uses tree_lod1.dof. rock_lodx has no
  // digit for its level.
  WriteGeometry(
      Object("tree", "    file=tree.dof\n") + Object("tree_lod2", "    file=tree_lod2.dof\n") +
      Object("bush", "    file=bush.dof\n    lod1_z=80\n") + Object("bush_lod1", "    file=bush_lod1.dof\n") +
      Object("rock_lodx", "    file=rock_lodx.dof\n") + Object("lone_lod1", "    file=tree_lod1.dof\n") +
      Object("stone", "    file=bush.dof\n") + Object("stone_lod1", "    file=tree_lod1.dof\n"));
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  ASSERT_EQ(t->GetNodeCount(), 8);
  ReportCapture rc;
  // An unreadable level is only warned about: the save still succeeds and the object keeps its
  // block.
  EXPECT_TRUE(t->Save());
  EXPECT_TRUE(rc.Warned("Failed to save lod rock_lodx"));
  QInfo g((dir + "/geometry.ini").c_str());
  EXPECT_FALSE(g.PathExists("objects.tree_lod2"));
  // The level object itself held no distance, so 750 is supplied by the save; likewise the 250 for
  // bush below.
  EXPECT_EQ(g.GetFloat("objects.tree.lod2_z"), 750);
  EXPECT_FALSE(g.PathExists("objects.tree.lod0_z"));
  EXPECT_FALSE(g.PathExists("objects.bush_lod1"));
  EXPECT_EQ(g.GetFloat("objects.bush.lod0_z"), 250);
  // The distance already in the file wins over the one the save would supply.
  EXPECT_EQ(g.GetFloat("objects.bush.lod1_z"), 80);  // set by hand
  EXPECT_TRUE(g.PathExists("objects.rock_lodx.file"));
  EXPECT_TRUE(g.PathExists("objects.lone_lod1.file"));   // no base object: stays
  EXPECT_TRUE(g.PathExists("objects.stone_lod1.file"));  // not the base model's level: stays
  EXPECT_FALSE(g.PathExists("objects.stone.lod1_z"));
}

TEST_F(VTrackVRML_Save, ATrackWithoutNodesKeepsItsGeometryFile) {
  WriteGeometry(Object("gone", "    file=missing.dof\n"));
  const std::string before = testkit::ReadFile(dir + "/geometry.ini");
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  // The only object failed to load, so an empty node list must not be taken for a track whose
  // objects were all removed.
  EXPECT_EQ(t->GetNodeCount(), 0);
  EXPECT_TRUE(t->Save());
  EXPECT_EQ(testkit::ReadFile(dir + "/geometry.ini"), before);
  // No file and no nodes: nothing is written.
  fs::remove(dir + "/geometry.ini");
  // Calls the geometry part alone, so the result depends on no other file of the track.
  EXPECT_TRUE(t->SaveGeometry());
  EXPECT_FALSE(fs::exists(dir + "/geometry.ini"));
}

TEST_F(VTrackVRML_Save, AFailedSaveIsReportedAndTheOldFileStays) {
  WriteModel(dir + "/a.dof");
  WriteGeometry(Object("a", "    file=a.dof\n"));
  const std::string before = testkit::ReadFile(dir + "/geometry.ini");
  auto t = MakeTrack();
  ASSERT_TRUE(t->Load());
  // The edit is needed: with nothing changed the save would not write, and so would never try to
  // make the backup.
  t->GetNode(0)->flags = 2;
  // The backup cannot be made: a folder stands in its place.
  fs::create_directories(dir + "/geometry_backupold.ini");
  ReportCapture rc;
  EXPECT_FALSE(t->Save());
  EXPECT_TRUE(rc.Erred("VTrackVRML:SaveGeometry(); can't make the backup"));
  // The backup comes before the write, so when it fails the original has not been touched.
  EXPECT_EQ(testkit::ReadFile(dir + "/geometry.ini"), before);
  // The special settings cannot be written: Save says so too.
  fs::remove(dir + "/geometry_backupold.ini");
  fs::remove(dir + "/special.ini");
  // The same trick for the special settings: a folder under the file's name cannot be opened for
  // writing.
  fs::create_directories(dir + "/special.ini");
  rc.Clear();
  EXPECT_FALSE(t->Save());
  // The flag edit outlived the first failed save and is written now, although Save as a whole
  // returns false because of the special settings.
  EXPECT_EQ(QInfo((dir + "/geometry.ini").c_str()).GetInt("objects.a.flags"), 2);
  EXPECT_FALSE(fs::exists(dir + "/geometry_backupold.ini"));
}

// --- The sample track ----------------------------------------------------------

TEST_F(VTrackVRML_Save, TheSampleTrackLoadsSavesAndLoadsTheSame) {
  fs::create_directories("data/tracks");
  // Works on a copy, so saving cannot change the sample data in the source folder.
  fs::copy(VT_SOURCE_DIR "/data/tracks/ringwood", "data/tracks/ringwood", fs::copy_options::recursive);
  // Builds and loads a new track into the pointer it is given. The track is named ringwood, so it
  // is read from the copied folder.
  auto load = [&](std::unique_ptr<VTrackVRML>& t) {
    t = std::make_unique<VTrackVRML>();
    t->SetName("ringwood");
    t->SetScene(scene.get());
    t->SetCanvasCheck([] { return true; });
    return t->Load();
  };
  std::unique_ptr<VTrackVRML> t;
  ReportCapture rc;
  ASSERT_TRUE(load(t));
  EXPECT_STREQ(t->name.cstr(), "Ringwood");
  EXPECT_STREQ(t->id.cstr(), "ringwood");
  EXPECT_EQ(t->GetNodeCount(), 4);
  EXPECT_EQ(t->timelines.size(), 3u);
  EXPECT_EQ(t->grid.size(), 20u);  // a slot for every car the race host starts
  // A bracket rather than an exact length, so small changes to the sample's spline do not break
  // the test.
  EXPECT_GT(t->trackLength, 900);
  EXPECT_LT(t->trackLength, 1200);
  EXPECT_TRUE(rc.Errors().empty()) << rc.All();
  std::vector<std::string> files;
  for (const char* f : {"geometry.ini", "special.ini", "spline.ini", "track.ini"})
    files.push_back(testkit::ReadFile(std::string("data/tracks/ringwood/") + f));
  ASSERT_TRUE(t->Save());
  EXPECT_EQ(testkit::ReadFile("data/tracks/ringwood/geometry.ini"), files[0]);
  std::unique_ptr<VTrackVRML> again;
  // The first track is destroyed before the second is loaded into the same scene, so only one of
  // them has its nodes there.
  t.reset();
  ASSERT_TRUE(load(again));
  EXPECT_EQ(again->GetNodeCount(), 4);
  EXPECT_EQ(again->timelines.size(), 3u);
  // The length after reloading must agree with the spline that was read, not merely lie in a
  // plausible range.
  EXPECT_FLOAT_EQ(again->trackLength, again->spline.GetLength());
  EXPECT_STREQ(again->timelines[0].name.cstr(), "finish");
}
