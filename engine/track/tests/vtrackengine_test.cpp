// What a track asks of the engine goes through the engine it is handed
// (VTrackEngine): the main settings, the time of day, the ID rule, the
// shader folder and the scene graph. A stand-in engine answers here; without
// one the track reads defaults and needs a scene of its own.
#include <engine/track/vtod.h>
#include <engine/track/vtrackengine.h>
#include <engine/track/vtrackvrml.h>

#include <marl/dgeob.h>
#include <marl/dgeode.h>
#include <marl/dglobal.h>
#include <marl/dmaterial.h>
#include <tessel/qapp.h>
#include <tessel/qfile.h>
#include <tessel/qinfo.h>
#include <world/worldrendererbase.h>
#include <world/worldscene.h>
#include <world/worldshaderparams.h>

#include <algorithm>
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

// Accepts a cleanup function and drops it, so nothing registered while a test runs is kept here;
// the fixture calls DGlobalCleanup itself, before and after each test.
bool TakeCleanup(void (*)()) {
  return true;
}

// Answers from its members and counts what it was asked.
class StandInEngine : public VTrackEngine {
 public:
  const QInfo* GetMainSettings() const override { return settings; }
  VTOD* GetTOD() const override { return tod; }
  // Keeps the ID before answering, with null stored as an empty string, so one comparison of the
  // list checks both which IDs were asked and how often.
  bool IsValidID(const char* id) const override {
    askedIDs.push_back(id ? id : "");
    return validIDs;
  }
  const char* GetShaderPath() const override {
    shaderPathAsked++;
    return "engine/shaders";
  }
  WorldScene* GetSceneGraph() const override { return graph; }
  void LoadPhysicsMaterials(const char* folder) override { materialFolders.push_back(folder ? folder : ""); }

  // The three pointers are borrowed: a test points them at its own locals, declared ahead of the
  // track so that they outlive it. Left null, they stand for an engine that has nothing to offer.
  const QInfo* settings = nullptr;
  VTOD* tod = nullptr;
  WorldScene* graph = nullptr;
  bool validIDs = true;
  // Mutable because the const getters do the recording.
  mutable std::vector<std::string> askedIDs;
  mutable int shaderPathAsked = 0;
  std::vector<std::string> materialFolders;
};

class VTrack_Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    DGlobalCleanup();
    marlSetCleanupRegistrar(TakeCleanup);
    // Clears this one bit and leaves the other options as they are.
    marlGetDGlobal()->options &= ~DGlobal::OPT_GPU_SHADERS;
    testkit::WriteFile(dir + "/track.ini", "track\n{\n  name=Test\n  id=t1\n  version=049f\n}\n");
    testkit::WriteFile(dir + "/special.ini", "gfx\n{\n  sun=1 2 3\n}\n");
    testkit::WriteFile(dir + "/track.shd", "");
    // One one-triangle model.
    DGeode m("m");
    m.material[0] = new DMaterial();
    m.material[0]->name = "mat";
    m.materials = 1;
    DGeob* g = m.AddGeob();
    testkit::FillTriangle(g, {-1, 0, -1, 1, 0, -1, 0, 0, 1});
    // The bounds come from the vertices, so this has to follow the filling of the triangle.
    g->ComputeBounds();
    QFile f((dir + "/a.dof").c_str(), QFile::WRITE);
    // A fatal failure here makes gtest skip the test body, so no test runs against a half-written
    // track folder.
    ASSERT_TRUE(m.ExportDOF(&f));
    // The only object listed, which is why the tests expect a node count of 1.
    testkit::WriteFile(dir + "/geometry.ini", "objects\n{\n  a\n  {\n    file=a.dof\n  }\n}\n");
  }
  void TearDown() override {
    DGlobalCleanup();
    // The registrar outlives the fixture, so the usual one goes back in for whatever runs next in
    // this process.
    marlSetCleanupRegistrar(QAppAddCleanupProc);
  }
  // Returns a named track that is not loaded yet, so a test can still set its engine or scene. The
  // step hook captures the fixture and notes only the steps that did not run; all tracks of one
  // test share that list.
  std::unique_ptr<VTrackVRML> MakeTrack() {
    auto t = std::make_unique<VTrackVRML>();
    t->SetName("t1");
    t->SetCanvasCheck([] { return true; });
    t->SetStepHook([this](const char* s, bool ran) {
      if (!ran) skipped.push_back(s);
    });
    return t;
  }

  testkit::TempDir tmp{true};
  const std::string dir = "data/tracks/t1";
  std::vector<std::string> skipped;
};

}  // namespace

TEST_F(VTrack_Engine, TheTrackAsksTheEngineItIsHanded) {
  testkit::WriteFile("main.ini",
                     "fx\n{\n  sun\n  {\n    whiteout=0.25\n  }\n}\nrace\n{\n  pace_car\n"
                     "  {\n    laps=3\n  }\n}\n");
  QInfo settings("main.ini");
  VTOD tod;
  WorldScene graph;
  StandInEngine engine;
  engine.settings = &settings;
  engine.tod = &tod;
  engine.graph = &graph;
  engine.validIDs = false;
  // The curve rises from 0 at hour 0 to 24 at hour 24, so its value equals the hour: halfway, at
  // 12, it reads 12.
  testkit::WriteFile(dir + "/tod/night.crv",
                     "curve\n{\n  xmin=0\n  xmax=24\n  points=2\n  point0\n  {\n    x=0\n    y=0\n  }\n"
                     "  point1\n  {\n    x=24\n    y=24\n  }\n}\n");

  auto t = MakeTrack();
  // Must come before Load, which is when the track puts its questions to the engine.
  t->SetEngine(&engine);
  ReportCapture rc;
  ASSERT_TRUE(t->Load()) << rc.All();
  // The engine's ID rule refused the ID.
  EXPECT_EQ(engine.askedIDs, std::vector<std::string>{"t1"});
  EXPECT_STREQ(t->id.cstr(), "unknown_track");
  EXPECT_TRUE(rc.Warned("VTrack: id 't1' is invalid"));
  // The engine's main settings and time of day.
  ASSERT_TRUE(t->sun);
  EXPECT_FLOAT_EQ(t->sun->whiteout, 0.25f);
  // Three laps less 200: a track length of 1000 would give 2800.
  EXPECT_FLOAT_EQ(t->paceCarStopDistance, 3 * t->trackLength - 200);
  EXPECT_EQ(std::count(skipped.begin(), skipped.end(), std::string("time of day")), 0);
  EXPECT_FLOAT_EQ(tod.GetValue(VTOD::NIGHT, 12), 12);  // the track's own curve
  // The engine's scene graph and shader folder.
  EXPECT_EQ(t->GetScene(), &graph);
  EXPECT_EQ(t->GetNodeCount(), 1);
  EXPECT_EQ(engine.shaderPathAsked, 1);
}

// A renderer that keeps the exposure it is started at.
float g_startedExposure = -1;
class ExposureRenderer : public WorldRendererBase {
 public:
  // The scene is given a plain factory function and the test never holds the renderer, so the
  // value leaves through a global.
  void SetAutoExposure(float value) override { g_startedExposure = value; }
  static WorldRendererBase* Make() { return new ExposureRenderer(); }
};

TEST_F(VTrack_Engine, TheTrackHandsItsAtmosphereAndFogToTheSceneGraph) {
  // Replaces the file SetUp wrote. The six shader words checked below all have different values,
  // so two swapped words would show.
  testkit::WriteFile(
      dir + "/special.ini",
      "gfx\n{\n  exposure=1.5\n  exposure_factor=0.8\n  sun\n  {\n    intensity=2\n  }\n"
      "  fog\n  {\n    rayleigh=0.003\n    mie=0.0002\n    extinction_factor=0.7\n"
      "    density=0.02\n    start=5\n    end=250\n    color=0.1 0.2 0.3 1\n    mode=2\n  }\n}\n");
  // The global keeps its value between tests; -1 differs from the expected 1.5, so a renderer that
  // was never told fails the check.
  g_startedExposure = -1;
  WorldScene graph(ExposureRenderer::Make);
  StandInEngine engine;
  engine.graph = &graph;
  auto t = MakeTrack();
  t->SetEngine(&engine);
  ReportCapture rc;
  ASSERT_TRUE(t->Load()) << rc.All();

  const float* w = graph.GetShaderParams()->word;
  EXPECT_FLOAT_EQ(w[WorldShaderParams::RAYLEIGH], 0.003f);
  EXPECT_FLOAT_EQ(w[WorldShaderParams::MIE], 0.0002f);
  EXPECT_FLOAT_EQ(w[WorldShaderParams::SUN_INTENSITY], 2);
  EXPECT_FLOAT_EQ(w[WorldShaderParams::EXPOSURE], 1.5f);
  EXPECT_FLOAT_EQ(w[WorldShaderParams::EXPOSURE_FACTOR], 0.8f);
  EXPECT_FLOAT_EQ(w[WorldShaderParams::EXTINCTION], 0.7f);
  EXPECT_FLOAT_EQ(g_startedExposure, 1.5f);
  const WorldFog& fog = graph.GetFog();
  // The file's mode=2 arrives as 0x2601: the setting is translated, not copied.
  EXPECT_EQ(fog.mode, 0x2601u);
  EXPECT_FLOAT_EQ(fog.density, 0.02f);
  EXPECT_FLOAT_EQ(fog.start, 5);
  EXPECT_FLOAT_EQ(fog.end, 250);
  EXPECT_FLOAT_EQ(fog.color[2], 0.3f);
}

TEST_F(VTrack_Engine, WithoutAnEngineTheTrackReadsDefaultsAndNeedsItsOwnScene) {
  auto t = MakeTrack();
  ReportCapture rc;
  // The load fails, yet the ID and the sun are already filled in, as the checks below show.
  EXPECT_FALSE(t->Load());
  EXPECT_TRUE(rc.Reported("VTrackVRML: can't load track without a scene graph"));
  EXPECT_STREQ(t->id.cstr(), "t1");
  // Counted before the second track loads, because that one reports into the same list.
  EXPECT_EQ(std::count(skipped.begin(), skipped.end(), std::string("time of day")), 1);
  ASSERT_TRUE(t->sun);
  EXPECT_FLOAT_EQ(t->sun->whiteout, 0);

  // Declared before the track that borrows it, so it is destroyed after it.
  WorldScene own;
  auto u = MakeTrack();
  u->SetScene(&own);
  EXPECT_TRUE(u->Load());
  EXPECT_EQ(u->GetNodeCount(), 1);
}
