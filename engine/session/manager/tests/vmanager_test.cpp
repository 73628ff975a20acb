// The engine manager: one per process, its ini trees, the constructor's
// settings and corrections, identifiers, the language texts, and the
// start-up and tear-down order with empty slots.
#include <dynel/pnewtonworld.h>
#include <engine/session/vaudio.h>
#include <engine/session/vleveltable.h>
#include <engine/session/vmanager.h>
#include <engine/session/vphysicsthread.h>
#include <engine/session/vprofile.h>
#include <engine/session/vscene.h>
#include <engine/session/vtime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <testkit/reportcapture.h>
#include <testkit/tempdir.h>

#include <marl/dframelock.h>
#include <marl/dglobal.h>
#include <marl/dnvidia.h>
#include <tessel/qinfo.h>
#include <tessel/qlanguage.h>
#include <tessel/qpath.h>

namespace {

// Checks the engine manager from the outside: a test writes small ini or text files under the
// working folder, builds a VManager on them and reads the outcome back through its getters, the
// captured reports and the recorded step names. Files, main ini name and step hook have to be in
// place before the constructor, which already opens the trees; Create() then runs the start-up and
// the destructor the tear-down. A second manager beside a living one is refused, so blocks and
// explicit deletes end one before the next begins. The fixture resets the two static settings
// after each test.
void Write(const std::string& name, const std::string& text) {
  std::filesystem::path p(name);
  // A bare name such as vorta.ini has an empty parent path, so there is no folder to make;
  // data/locale/texts_dutch.txt gets data/locale first, as opening a stream does not create
  // folders.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  // Opening truncates, so a test can write vorta.ini again for its next manager. The temporary
  // stream closes at the end of this statement, before a manager reads the file.
  std::ofstream(name, std::ios::binary) << text;
}

class VManagerTest : public ::testing::Test {
 protected:
  testkit::TempDir dir{true};
  // Both settings are static and would reach the next test's manager. A test's local managers are
  // already gone here, while dir, a member, goes after this.
  void TearDown() override {
    VManager::SetMainIniName(nullptr);
    VManager::SetStepHook(nullptr);
  }
};

}  // namespace

TEST_F(VManagerTest, ExistsOnceAndTheRefusedSecondOneOwnsNothing) {
  Write("vorta.ini", "resolution\n{\n  width=800\n  height=600\n}\n");
  ReportCapture rc;
  // On the heap, since the test picks the order of the deletes: the refused one goes first, while
  // the valid one still has its trees open.
  auto* first = new VManager(1);
  EXPECT_EQ(vmgr, first);
  auto* second = new VManager(1);
  EXPECT_TRUE(rc.Reported("VManager created more than once"));
  EXPECT_FALSE(second->IsValid());
  EXPECT_EQ(second->GetInfo(), nullptr);
  EXPECT_FALSE(second->Create());
  delete second;  // leaves the first alone
  EXPECT_EQ(vmgr, first);
  EXPECT_NE(first->GetInfo(), nullptr);
  delete first;
  EXPECT_EQ(vmgr, nullptr);
}

TEST_F(VManagerTest, OpensItsThreeTreesAndRefusesASecondOpen) {
  Write("vorta.ini", "a\n{\n  b=1\n}\n");
  Write("data/renderer/particles.ini", "smoke\n{\n  size=1\n}\n");
  Write("server.ini", "server\n{\n  port=25000\n}\n");
  VManager m(1);
  EXPECT_EQ(m.GetInfo()->GetInt("a.b"), 1);
  EXPECT_TRUE(m.GetParticlesInfo()->PathExists("smoke"));
  EXPECT_EQ(m.GetServerInfo()->GetInt("server.port"), 25000);
  ReportCapture rc;
  // The old pointer is kept to show that a refused OpenInis() does not replace the tree, so
  // whoever holds the pointer can go on using it.
  QInfo* before = m.GetInfo();
  m.OpenInis();
  EXPECT_TRUE(rc.Reported("VManager:OpenInis(); info is already open; call CloseInis() first"));
  EXPECT_EQ(m.GetInfo(), before);
  m.CloseInis();
  EXPECT_EQ(m.GetInfo(), nullptr);
  m.OpenInis();
  EXPECT_EQ(m.GetInfo()->GetInt("a.b"), 1);
}

TEST_F(VManagerTest, EngineIniFilesAreFoundInTheWorkingFolderThenInData) {
  // As a program runs in the sample installation: the files only in data/.
  Write("data/vorta.ini", "x\n{\n  where=2\n}\n");
  Write("data/server.ini", "server\n{\n  port=25001\n}\n");
  {
    // The block ends this manager before the next one is made; with two alive the second would be
    // refused and have no trees.
    VManager m(1);
    EXPECT_EQ(m.GetInfo()->GetInt("x.where"), 2);
    EXPECT_EQ(m.GetServerInfo()->GetInt("server.port"), 25001);
  }
  // A copy in the working folder wins.
  Write("vorta.ini", "x\n{\n  where=1\n}\n");
  VManager m(1);
  EXPECT_EQ(m.GetInfo()->GetInt("x.where"), 1);
}

TEST_F(VManagerTest, AnotherMainIniTakesMissingKeysFromVortaIni) {
  Write("vorta.ini", "x\n{\n  fromvorta=7\n  both=1\n}\n");
  Write("other.ini", "x\n{\n  both=2\n}\n");
  // Has to come before the constructor, which opens the main tree under this name.
  VManager::SetMainIniName("other.ini");
  VManager m(1);
  // x.both stands in both files and the 2 of other.ini wins over 1; x.fromvorta is missing from
  // other.ini and falls through to the 7 of vorta.ini.
  EXPECT_EQ(m.GetInfo()->GetInt("x.both"), 2);
  EXPECT_EQ(m.GetInfo()->GetInt("x.fromvorta"), 7);
}

TEST_F(VManagerTest, ConstructorCorrectsSettings) {
  // Three settings to correct at once: monitors 0 becomes 1, a 100 by 80 minimap becomes 100 by
  // 100 with the width deciding, and a line_adjust_distance of 0 becomes -5000.
  Write("vorta.ini",
        "resolution\n{\n  width=3840\n  height=1024\n  monitors=0\n}\n"
        "minimap\n{\n  wid=100\n  hgt=80\n}\n"
        "ai\n{\n  line_adjust_distance=0\n}\n");
  ReportCapture rc;
  VManager m(1);
  EXPECT_TRUE(rc.Reported("resolution.monitors must be >0. Using 1"));
  EXPECT_TRUE(rc.Reported("Minimap width & height should be the same. Forcing anyway."));
  EXPECT_EQ(m.GetMonitors(), 1);
  EXPECT_EQ(m.GetMinimapRect().wid, 100);
  EXPECT_EQ(m.GetMinimapRect().hgt, 100);
  EXPECT_FLOAT_EQ(m.GetLineAdjustDistance(), -5000);
  EXPECT_TRUE(m.GetFlags() & VManager::SHOW_VIEWS);
  EXPECT_TRUE(m.GetFlags() & VManager::MINIMAP_ENABLE);
  EXPECT_STREQ(m.GetShaderPath(), "data/renderer/shaders");
  EXPECT_STREQ(m.GetFullscreenShaderPath(), "data/renderer/fullscreen_shaders_hdr");
}

TEST_F(VManagerTest, RenderAspectOfThreeMonitorsAndSizesBelowOne) {
  Write("vorta.ini", "resolution\n{\n  width=3840\n  height=1024\n  monitors=3\n}\n");
  {
    VManager m(1);
    // One monitor's share is 3840 / 3 = 1280, and 1280 / 1024 = 1.25; the screen aspect takes the
    // full width, 3840 / 1024 = 3.75.
    EXPECT_FLOAT_EQ(m.GetRenderAspect(), 1.25f);
    EXPECT_FLOAT_EQ(m.GetScreenAspect(), 3.75f);
  }
  // An emptied file gives no size at all. Width and height then come out as 1, which leaves no
  // zero height for an aspect to be divided by.
  Write("vorta.ini", "");
  VManager m(1);
  EXPECT_EQ(m.GetResWidth(), 1);
  EXPECT_EQ(m.GetResHeight(), 1);
}

TEST_F(VManagerTest, IdentifiersAreCheckedCharactersFirst) {
  VManager m(1);
  const std::string ok32(32, 'a');
  const std::string long33(33, 'a');
  // Breaks both rules, with a '-' and 42 characters. The expected message is the one about
  // characters, which shows that this check comes before the length.
  const std::string badLong = "a-" + std::string(40, 'b');
  const struct {
    std::string id;
    bool valid;
    const char* message;
  } cases[] = {
      {"Car_01", true, nullptr},
      {ok32, true, nullptr},
      {long33, false, "is too long. Max is 32 chars"},
      {"", false, "ID '' invalid; empty"},
      {"my-car", false, "ID 'my-car' contains invalid chars; only use AZaz09_"},
      {badLong, false, "contains invalid chars"},
  };
  for (const auto& c : cases) {
    ReportCapture rc;
    EXPECT_EQ(m.IsValidID(c.id.c_str()), c.valid) << c.id;
    if (c.message) {
      EXPECT_TRUE(rc.Reported(c.message)) << c.id;
    }
  }
}

TEST_F(VManagerTest, IsTheEngineATrackIsHanded) {
  Write("vorta.ini", "a\n{\n  b=1\n}\n");
  VManager m(1);
  // The time of day object is made by a step of Create(), so the comparison below needs the
  // start-up to have run.
  ASSERT_TRUE(m.Create());
  // Bound to the base class so that the calls go through the interface a track is handed; the
  // getters must give what the manager itself gives.
  const VTrackEngine& engine = m;
  EXPECT_EQ(engine.GetMainSettings(), m.GetInfo());
  EXPECT_EQ(engine.GetTOD(), m.GetTOD());
  // The equality above would also hold for two nulls.
  EXPECT_NE(engine.GetTOD(), nullptr);
  EXPECT_STREQ(engine.GetShaderPath(), "data/renderer/shaders");
  // No window here: no scene graph in its slot.
  EXPECT_EQ(engine.GetSceneGraph(), nullptr);
  ReportCapture rc;
  EXPECT_FALSE(engine.IsValidID("my-track"));
  EXPECT_TRUE(rc.Reported("ID 'my-track' contains invalid chars; only use AZaz09_"));
}

TEST_F(VManagerTest, LanguageTextsLoadAndAFailedReloadKeepsThem) {
  Write("data/locale/texts_english.txt", "hello=Hello\n");
  Write("data/locale/texts_dutch.txt", "hello=Hallo\n");
  VManager m(1);
  m.LoadLanguage("english");
  ASSERT_NE(m.GetLanguageUC(), nullptr);
  EXPECT_STREQ(m.GetLanguageUC()->GetString("hello"), "Hello");
  m.LoadLanguage("dutch");
  EXPECT_STREQ(m.GetLanguageUC()->GetString("hello"), "Hallo");
  ReportCapture rc;
  // There is no klingon file. The Dutch texts must survive, so a failed load may not drop the old
  // table before the new one is open.
  m.LoadLanguage("klingon");
  EXPECT_TRUE(rc.Reported("VManager:LoadLanguage(klingon) failed to open data/locale/texts_klingon.txt"));
  EXPECT_STREQ(m.GetLanguageUC()->GetString("hello"), "Hallo");
}

// The start-up and tear-down order, empty slots included.
namespace {
std::vector<std::string> g_steps;
// Record("fonts", false) stores "fonts (empty)", so comparing the lists checks the order and also
// which slots held an object.
void Record(const char* step, bool filled) {
  g_steps.push_back(std::string(step) + (filled ? "" : " (empty)"));
}
}  // namespace

TEST_F(VManagerTest, StartupAndTeardownRunInTheirOrderTwice) {
  Write("vorta.ini", "timing\n{\n  integration_time=1\n}\n");
  // Compared element by element, so a step that is added, dropped, renamed or moved in the
  // start-up, or a slot that changes between filled and empty, needs the same edit here.
  const std::vector<std::string> startup = {
      "inis",
      "random seed",
      "machine role",
      "fonts (empty)",
      "loading indicator",
      "info painter (empty)",
      "language tables",
      "gpu counters",
      "scene graph (empty)",
      "particle manager (empty)",
      "dials node (empty)",
      "frame port",
      "heat variable",
      "detail control",
      "console (empty)",
      "message channel (empty)",
      "motion test screen (empty)",
      "tire analysis",
      "script manager (empty)",
      "frame lock",
      "digital counter",
      "profiler",
      "value graphs",
      "clock",
      "log",
      "log stats",
      "levels",
      "physics thread",
      "car limits",
      "plugin group",
      "external link",
      "time of day",
      "live envmap (empty)",
      "ghost and camera settings",
      "projected shadows",
      "display and physics switches",
      "timing",
      "more switches",
      "assists",
      "physics world",
      "pixel aspect",
      "texture filtering",
      "mirrors",
      "texture switches",
      "multiview (empty)",
      "skidmarks (empty)",
      "render world (empty)",
      "rain (empty)",
      "foreground (empty)",
      "cameras (empty)",
      "default envmap (empty)",
      "cube maps",
      "texture mirrors (empty)",
      "network (empty)",
      "telemetry rt",
      "autojoin (empty)",
      "replays",
      "replay buttons (empty)",
      "audio",
      "music",
      "surface sound sets",
      "heavy impacts (empty)",
      "drivers",
      "race",
      "assist timers",
      "physics materials",
      "stats client (empty)",
      "scene",
      "controller engine (empty)",
      "controller record (empty)",
      "engine hooks",
      "fps reset",
  };
  // Not the start-up list reversed: the physics thread goes second, ahead of the scene and the
  // levels, and the physics world comes near the end, after the scene and the physics materials.
  // The single step "replays" of the start-up is three steps here.
  const std::vector<std::string> teardown = {
      "scripts removed (empty)",
      "physics thread",
      "network (empty)",
      "scene",
      "levels",
      "external link",
      "controller record (empty)",
      "controller engine (empty)",
      "clock",
      "physics materials",
      "skidmarks (empty)",
      "track (empty)",
      "surface sound sets",
      "value graphs",
      "heavy impacts (empty)",
      "audio",
      "profiler",
      "texture font (empty)",
      "big font (empty)",
      "small font (empty)",
      "default font (empty)",
      "default envmap (empty)",
      "time of day",
      "gpu counters",
      "digital counter",
      "frame lock",
      "controller engage thread (empty)",
      "inis",
      "stats client (empty)",
      "quick log",
      "music",
      "message channel (empty)",
      "console (empty)",
      "rain texture (empty)",
      "second texture (empty)",
      "loading indicator",
      "replay 0",
      "replay 1",
      "replay 2",
      "replay buttons (empty)",
      "multi graph (empty)",
      "log",
      "telemetry rt",
      "race",
      "drivers",
      "log stats",
      "autojoin (empty)",
      "camera (empty)",
      "paint camera (empty)",
      "render world (empty)",
      "rain (empty)",
      "extra node (empty)",
      "foreground (empty)",
      "dials node (empty)",
      "particle manager (empty)",
      "car shared record (empty)",
      "scene graph (empty)",
      "live envmap (empty)",
      "mirror fbo texture (empty)",
      "mirror fbo (empty)",
      "mirror texture (empty)",
      "plugin group",
      "locale table",
      "locale fallback (empty)",
      "user-interface texts",
      "script manager (empty)",
      "physics world",
      "tod editor (empty)",
      "info painter (empty)",
      "tire analysis",
      "motion test screen (empty)",
      "run analyser (empty)",
      "compiler options",
      "stats font (empty)",
  };

  // Set before the constructor so that steps run from there are recorded as well.
  VManager::SetStepHook(Record);
  for (int round = 0; round < 2; round++) {
    g_steps.clear();
    ReportCapture rc;
    auto* m = new VManager(1);
    ASSERT_TRUE(m->Create());
    EXPECT_EQ(g_steps, startup) << "round " << round;
    EXPECT_NE(m->GetTime(), nullptr);
    EXPECT_TRUE(m->GetTime()->IsRunning());
    EXPECT_FALSE(m->IsPaused());
    EXPECT_NE(m->GetProfile(), nullptr);
    EXPECT_EQ(m->GetLevels()->GetCount(), 1);
    EXPECT_NE(m->GetAudio(), nullptr);
    EXPECT_EQ(m->GetDriverCount(), VManager::DRIVER_SLOTS);
    ASSERT_NE(m->GetScene(), nullptr);
    EXPECT_EQ(m->GetScene()->GetCamMode(), VScene::CAM_MODE_NONE);
    EXPECT_FALSE(rc.Reported("VTime:SetSpan"));
    ASSERT_NE(m->GetPhysicsWorld(), nullptr);
    EXPECT_EQ(PNewtonWorld::GetWorld(), m->GetPhysicsWorld());
    EXPECT_NE(m->GetPhysMatMgr(), nullptr);
    // Drops the start-up's names, so that what the delete adds is the tear-down alone.
    g_steps.clear();
    delete m;
    EXPECT_EQ(g_steps, teardown) << "round " << round;
    EXPECT_EQ(PNewtonWorld::GetWorld(), nullptr);
    EXPECT_EQ(vmgr, nullptr);
  }
}

TEST_F(VManagerTest, StartupSettingsAndTheirCorrections) {
  // One ini for several independent corrections: async 1 is forced to 0 by slave=1,
  // sides_per_frame 3 becomes 6 with render_once set, time_allowed_nowheel 1 becomes 2, and a
  // mirror width of 0 becomes 128.
  Write("vorta.ini",
        "physics\n{\n  async=1\n}\nmultiview\n{\n  slave=1\n}\n"
        "envmap\n{\n  live_track\n  {\n    render_once=1\n    sides_per_frame=3\n  }\n}\n"
        "assist\n{\n  time_allowed_nowheel=1\n}\n"
        "mirrors\n{\n  texture\n  {\n    enable=1\n    wid=0\n  }\n}\n"
        "dev\n{\n  fast_start=1\n}\n");
  ReportCapture rc;
  VManager m(1);
  // Has to stand between the constructor and Create(), as the audio object is made during
  // Create(); GetAudio() is then null.
  m.SetNoAudio();
  m.Create();
  EXPECT_TRUE(
      rc.Reported("physics.async is set to 1, but this should be 0 for multiview slaves. Forcing to 0."));
  EXPECT_FALSE(m.IsThreadedPhysics());
  EXPECT_EQ(m.GetPhysicsAsyncAsked(), 1);
  EXPECT_STREQ(m.GetPhysicsSyncReason(), "multiview slaves step physics on the main thread");
  // With the physics on the main thread the profiler stays on; AsyncPhysicsSwitchesTheProfilerOff
  // has the opposite case.
  EXPECT_TRUE(m.GetProfile()->IsEnabled());
  // Six is the number of faces of a cube; at 3 a frame, rendering once would cover only half of
  // them.
  EXPECT_EQ(m.GetEnvmapSidesPerFrame(), 6);
  EXPECT_TRUE(rc.Reported("correcting sides_per_frame to 6"));
  EXPECT_EQ(m.GetAssistTimeNoWheel(), 2);
  EXPECT_TRUE(rc.Reported("assist.time_allowed_nowheel=1, but need at least 2. Bumped to 2."));
  EXPECT_EQ(m.GetMirrorTextureWidth(), 128);
  // The start-up order test, whose ini lacks dev.fast_start, gets DRIVER_SLOTS drivers instead.
  EXPECT_EQ(m.GetDriverCount(), 1);
  EXPECT_EQ(m.GetAudio(), nullptr);
  // A tree without timing.integration_time is not an error.
  EXPECT_FALSE(rc.Reported("VTime:SetSpan"));
}

// A host that steps the physics on its main thread keeps the settings'
// physics.async as they are and says why it is not honoured; settings that
// do not ask for the worker have nothing to explain, and without the
// host's word they get it.
TEST_F(VManagerTest, AHostThatStepsOnTheMainThreadKeepsWhatTheSettingsAskedFor) {
  const struct {
    const char* async;
    const char* reason;
    bool threaded;
    int asked;
    // What GetPhysicsSyncReason() gives: the host's sentence where the settings asked for the
    // worker and did not get it, otherwise an empty string and not null.
    const char* shown;
  } cases[] = {
      {"1", "the window race steps physics on the main thread", false, 1,
       "the window race steps physics on the main thread"},
      {"0", "the window race steps physics on the main thread", false, 0, ""},
      {"1", nullptr, true, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.async) + " " + (c.reason ? c.reason : "(none)"));
    Write("vorta.ini", std::string("physics\n{\n  async=") + c.async + "\n}\ndev\n{\n  fast_start=1\n}\n");
    VManager m(1);
    m.SetNoAudio();
    // Said before Create(), which makes the physics thread; null stands for a host that makes no
    // demand.
    m.SetHostPhysicsOnMainThread(c.reason);
    m.Create();
    EXPECT_EQ(m.IsThreadedPhysics(), c.threaded);
    EXPECT_EQ(m.GetPhysicsThread()->IsThreaded(), c.threaded);
    EXPECT_EQ(m.GetPhysicsAsyncAsked(), c.asked);
    EXPECT_STREQ(m.GetPhysicsSyncReason(), c.shown);
    EXPECT_EQ(m.GetInfo()->GetInt("physics.async", -1), std::atoi(c.async)) << "the settings are left";
  }
}

// The slow-motion sleep after each frame: beyond ten seconds (or below 0,
// or beyond an int) it is refused with a warning naming the key, and no
// sleep stays.
TEST_F(VManagerTest, ASlowMotionSleepBeyondTenSecondsIsRefused) {
  const struct {
    const char* value;
    // A refused value gives 0 and is not cut down to the limit: 10001 ends as no sleep at all.
    int slomo;
    bool warned;
  } cases[] = {{"10000", 10000, false}, {"10001", 0, true}, {"2147483647", 0, true}, {"-5", 0, true}};
  for (const auto& c : cases) {
    Write("vorta.ini", std::string("timing\n{\n  slomo=") + c.value + "\n}\ndev\n{\n  fast_start=1\n}\n");
    ReportCapture rc;
    VManager m(1);
    m.SetNoAudio();
    m.Create();
    EXPECT_EQ(m.GetSlomo(), c.slomo) << c.value;
    // Compared both ways, so 10000, the largest value allowed, must also pass without a warning.
    EXPECT_EQ(rc.Warned("timing.slomo"), c.warned) << c.value;
  }
}

TEST_F(VManagerTest, AsyncPhysicsSwitchesTheProfilerOff) {
  Write("vorta.ini", "physics\n{\n  async=1\n}\n");
  ReportCapture rc;
  VManager m(1);
  m.Create();
  EXPECT_TRUE(m.IsThreadedPhysics());
  EXPECT_FALSE(m.GetProfile()->IsEnabled());
}

TEST_F(VManagerTest, SearchPathsAreTheFolderThenTheShaderFolderUntilCleared) {
  // Each image lies in one folder only, so the path FindFile() returns tells which entry matched.
  Write("data/tracks/t/grass.tga", "x");
  Write("data/renderer/shaders/noise.tga", "x");
  VManager m(1);
  QPath* p = marlGetDGlobal()->GetTexturePath();
  ASSERT_NE(p, nullptr);
  // A count of 2 and not 3 afterwards proves that SetSearchPaths() empties the list before it adds
  // the folder and the shader folder.
  p->Add("left/over");
  m.SetSearchPaths("data/tracks/t");
  ASSERT_EQ(p->GetCount(), 2);
  EXPECT_STREQ(p->GetPath(0), "data/tracks/t");
  EXPECT_STREQ(p->GetPath(1), m.GetShaderPath());
  EXPECT_STREQ(m.GetShaderPath(), "data/renderer/shaders");
  // Images are found in the folder first, then among the programs.
  EXPECT_STREQ(p->FindFile("grass.tga"), "data/tracks/t/grass.tga");
  EXPECT_STREQ(p->FindFile("noise.tga"), "data/renderer/shaders/noise.tga");
  // No folder: the shader folder alone.
  m.SetSearchPaths(nullptr);
  ASSERT_EQ(p->GetCount(), 1);
  EXPECT_STREQ(p->GetPath(0), "data/renderer/shaders");
  m.ClearSearchPaths();
  EXPECT_EQ(p->GetCount(), 0);
  // The global object does not end with a manager, so the test cleans it up itself; p is not to be
  // used past this call.
  DGlobalCleanup();
}

TEST_F(VManagerTest, FrameLockAndGpuCountersFollowTheSettings) {
  // This platform has neither frame lock nor a GPU counter library: the
  // settings that ask for them take the not-present paths, forcing works.
  struct Case {
    const char* settings;
    // Expected warnings and state per row. frame_lock=1 alone warns and stays off; with
    // frame_lock_force=1 it is on without a warning; swap_group and nvidia_perf each lead to their
    // own warning.
    bool lockWarned, lockEnabled, swapWarned, countersWarned;
  } cases[] = {
      {"", false, false, false, false},
      {"resolution\n{\n  frame_lock=1\n}\n", true, false, false, false},
      {"resolution\n{\n  frame_lock=1\n  frame_lock_force=1\n}\n", false, true, false, false},
      {"resolution\n{\n  swap_group=1\n  swap_barrier=1\n}\n", false, false, true, false},
      {"dev\n{\n  nvidia_perf=1\n}\n", false, false, false, true},
  };
  for (const Case& c : cases) {
    Write("vorta.ini", c.settings);
    ReportCapture rc;
    auto* m = new VManager(1);
    ASSERT_TRUE(m->Create()) << c.settings;
    // static_cast checks nothing at run time, so the slot and the class named here must be changed
    // together.
    auto* lock = static_cast<DFrameLock*>(m->GetSlot(VManager::SLOT_FRAME_LOCK).object);
    auto* counters = static_cast<DNVidia*>(m->GetSlot(VManager::SLOT_GPU_COUNTERS).object);
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(counters, nullptr);
    EXPECT_EQ(rc.Warned("no framelock API present"), c.lockWarned) << c.settings;
    EXPECT_EQ(lock->IsFrameLockEnabled(), c.lockEnabled) << c.settings;
    EXPECT_EQ(rc.Warned("DFrameLock:JoinSwapGroup(1,1): no WGL extension"), c.swapWarned) << c.settings;
    EXPECT_EQ(rc.Warned("DNVidia: NVPMInit: Library not found (nvpmapi.dll) (0xfffffffe)"), c.countersWarned)
        << c.settings;
    EXPECT_FALSE(counters->IsEnabled());
    delete m;
  }
}
