// The session and tool words of the console on the race host with the
// sample car on the sample track: a table of typed lines and their
// replies, the analysis report of the sample car opened through the
// session's document opener, the road spline raised under the car and
// saved, and the track reloaded in place while a failed load keeps it.
#include <racehost/racehost.h>

#include <engine/session/execcommand.h>
#include <engine/session/vcommanddevice.h>
#include <engine/session/vcommandwords.h>
#include <engine/session/vmanager.h>
#include <engine/session/vscene.h>
#include <engine/session/vsessioncontrol.h>
#include <engine/session/vtime.h>
#include <engine/track/vtrack.h>
#include <engine/vehicle/vcar.h>
#include <marl/dglobal.h>
#include <tessel/qapp.h>
#include <tessel/qinfo.h>
#include <tessel/qtimer.h>
#include <testkit/files.h>
#include <testkit/tempdir.h>
#include <testkit/testapp.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The time the tests hand to QTimer through RhWordsNow. It stands still unless a test adds to it,
// so the speed of the machine does not enter into that clock.
std::atomic<uint32_t> g_rhWordsNow{0};
// What the console print hook has received since Run last cleared it. It lives at file scope
// because the hook is a lambda without captures.
std::string g_rhWordsConsole;
std::vector<std::string> g_rhWordsOpened;

uint32_t RhWordsNow() {
  return g_rhWordsNow.load();
}

// Fixture for typed console lines. SetUp builds the folder, the settings and the app. Each test
// then makes its own host, calls Listen, and sends lines through Run, which gives back the printed
// reply.
class RaceHostWords : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // The track folder is the test's own: the words write into it.
    testkit::LinkSampleDataWithOwnTrack(fs::path(VT_SOURCE_DIR) / "data");
    fs::create_directories("data/dump");
    // Written before the app and the host open. It is also the file that the "ini race.heat 2"
    // line reports as changed, so it has to be the test's own.
    testkit::WriteFile(
        "vorta.ini",
        "physics\n{\n  async=0\n}\ngraphics\n{\n  default_font=din14\n}\naudio\n{\n  enable=0\n}\n"
        "race\n{\n  quickstart=1\n}\n");
    ASSERT_NO_FATAL_FAILURE(testkit::OpenTestApp("racehost", "Race host words test", 64, 64));
    marlGetDGlobal();
    // Set again for each test, since the global keeps the value that an earlier test in the same
    // process advanced it to.
    g_rhWordsNow = 100;
    QTimer::SetClock(RhWordsNow);
    g_rhWordsOpened.clear();
    // Stands in for a document viewer: it records the name and reports success, so nothing opens
    // on the machine that runs the test.
    hooks.openDocument = [](const char* file) {
      g_rhWordsOpened.push_back(file);
      return true;
    };
  }
  void TearDown() override {
    // The session was given the address of the fixture's hooks member, which dies after TearDown,
    // so the pointer is taken back first.
    VSessionControl::SetHooks(nullptr);
    VManager::SetConsolePrintHook(nullptr);
    QTimer::SetClock(nullptr);
    DGlobalCleanup();
    marlSetCleanupRegistrar(QAppAddCleanupProc);
    delete app;
  }
  // Clears the collected text first, so the result holds this line's output alone. Before Listen
  // has installed the print hook the result is empty whatever the command prints.
  static std::string Run(const char* line, VCommandSource source = VCMD_CONSOLE) {
    g_rhWordsConsole.clear();
    ExecCommand(line, source);
    return g_rhWordsConsole;
  }
  // The host's prints reach the test from here on.
  void Listen() {
    // Appends rather than assigns, so a reply printed in several pieces arrives whole.
    VManager::SetConsolePrintHook([](const char* t) { g_rhWordsConsole += t; });
    VSessionControl::SetHooks(&hooks);
  }

  testkit::TempDir dir{true};
  VSessionHooks hooks;
};

}  // namespace

TEST_F(RaceHostWords, TypedLinesAndTheirRepliesWithTheSampleCar) {
  RaceHost::Options o;
  o.car = "sample";
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  VCar* car = host.GetVehicle(0);
  ASSERT_NE(car, nullptr);
  m->GetScene()->SetFocusCar(car);
  Listen();

  // The rows run in order on one host, so state carries over from row to row. An empty reply means
  // that nothing was printed, not that the line failed. The source matters: "ini race.heat" is
  // taken from the console but refused from the network.
  const struct {
    const char* line;
    VCommandSource source;
    const char* reply;
  } cases[] = {
      {"realtime 0.5", VCMD_CONSOLE, "Real time scaling set to 0.50\n"},
      {"realtime 1", VCMD_NETWORK, "Real time scaling set to 1.00\n"},
      {"pause", VCMD_CONSOLE, ""},
      {"pause", VCMD_NETWORK, ""},
      {"volume 200", VCMD_SCRIPT, ""},
      {"sound reverb 1", VCMD_SCRIPT, "Set sound reverb to 1\n"},
      {"info Sample car", VCMD_NETWORK, ""},
      {"control race", VCMD_NETWORK, ""},
      {"ini race.heat 2", VCMD_CONSOLE, "ini: set race.heat=2 in <vorta.ini>\n"},
      {"ini race.heat 3", VCMD_NETWORK, "** 'ini race.heat 3' may not be run from a network\n"},
      {"spline save", VCMD_SCRIPT, "** 'spline save' may not be run from a script\n"},
      {"track load nosuch", VCMD_CONSOLE, "** 'track load' failed for track 'nosuch'\n"},
      {"track load ../ringwood", VCMD_NETWORK, "** 'track load' failed for track '../ringwood'\n"},
      {"scene x", VCMD_CONSOLE, "No scenes available for the internet\n"},
      {"echo Sample", VCMD_SCRIPT, "Sample"},
      {"analyse other", VCMD_CONSOLE, ""},
      {"movieplay a b c d", VCMD_CONSOLE, "movieplay: can't open movie or background.\n"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the message names the line and its
  // source.
  for (const auto& c : cases)
    EXPECT_EQ(Run(c.line, c.source), c.reply) << c.line << " from a " << VCommandWords::SourceName(c.source);
  // The second realtime row undid the 0.5 of the first, and it came from the network, so that
  // source may set the scale.
  EXPECT_FLOAT_EQ(m->GetTime()->GetRealTimeScale(), 1.0f);
  // Still 2: the refused network row did not write its 3.
  EXPECT_EQ(m->GetInfo()->GetInt("race.heat", 0), 2);
  // Neither of the two failed loads replaced the track the host started with.
  EXPECT_EQ(host.GetTrack(), m->GetCurrentTrack());
}

TEST_F(RaceHostWords, AnalyseWritesTheSampleCarsReportAndOpensIt) {
  RaceHost::Options o;
  o.car = "sample";
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  host.GetManager()->GetScene()->SetFocusCar(host.GetVehicle(0));
  Listen();
  // The report goes to a file, so the console stays silent.
  EXPECT_EQ(Run("analyse all"), "");
  ASSERT_EQ(g_rhWordsOpened.size(), 1u);
  EXPECT_EQ(g_rhWordsOpened[0], VCommandDevice::ANALYSE_FILE);
  const std::string text = testkit::ReadFile(VCommandDevice::ANALYSE_FILE);
  std::printf("%s", text.c_str());
  // No frame runs between the command and this second call, so the car is unchanged and the texts
  // can be compared whole.
  EXPECT_EQ(text, VCommandDevice::AnalyseText(host.GetVehicle(0), "all"));
  EXPECT_EQ(
      text.find("Vorta Analysis\n==============\n\nVorta (v0.8.27) running at 1000Hz\n\nDamper analysis\n\n"),
      0u);
  EXPECT_NE(text.find("Damper 2, bumprate "), std::string::npos);
  EXPECT_NE(text.find("Wheel 3: mass "), std::string::npos);
}

TEST_F(RaceHostWords, SplineMoveRaisesTheLineUnderTheCarAndSplineSaveWritesIt) {
  RaceHost::Options o;
  o.car = "sample";
  RaceHost host(o);
  ASSERT_TRUE(host.IsOk());
  VCar* car = host.GetVehicle(0);
  host.GetManager()->GetScene()->SetFocusCar(car);
  float pos[3], back[3];
  ASSERT_TRUE(host.GetTrack()->GetSplinePos(60, 0.5f, pos, back));
  // Puts the car 0.5 above a point of the track's own spline, so that there is a line under it to
  // move.
  car->position = DVector3(pos[0], pos[1] + 0.5f, pos[2]);
  Listen();
  const std::string reply = Run("spline move 0.25");
  ASSERT_EQ(reply.rfind("Spline ", 0), 0u) << reply;
  // Skips the 7 characters of "Spline "; atoi stops at the next space. "Spline 120 moved 0.25"
  // would give 120.
  const int tri = std::atoi(reply.c_str() + 7);
  EXPECT_EQ(reply, "Spline " + std::to_string(tri) + " moved 0.25\n");
  const VSplineLine& line = host.GetTrack()->spline.GetLines()[tri / 2];
  // A copy taken after the first move; the check below measures the second move against it.
  const float raised = line.left[1];
  EXPECT_EQ(Run("spline move -0.25"), "Spline " + std::to_string(tri) + " moved -0.25\n");
  EXPECT_FLOAT_EQ(line.left[1], raised - 0.25f);
  EXPECT_EQ(Run("spline save"), "Splines saved.\n");
  EXPECT_TRUE(std::filesystem::exists("data/tracks/ringwood/spline.ini"));
}

TEST_F(RaceHostWords, ReloadTrackSwapsOnlyALoadedTrack) {
  RaceHost host(RaceHost::Options{});
  ASSERT_TRUE(host.IsOk());
  VManager* m = host.GetManager();
  Listen();
  VTrack* before = m->GetCurrentTrack();
  EXPECT_EQ(Run("track load nosuch"), "** 'track load' failed for track 'nosuch'\n");
  EXPECT_EQ(m->GetCurrentTrack(), before);
  EXPECT_EQ(Run("reload track"), "");
  VTrack* after = m->GetCurrentTrack();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(m->GetScene()->GetTrack(), after);
  EXPECT_STREQ(after->shortName.cstr(), "ringwood");
  EXPECT_GT(after->spline.GetLineCount(), 0);
  // The race goes on on the new track.
  host.Start();
  // The clock is stepped by hand, 20 a frame from 100 to 200; otherwise the frames would see no
  // time pass.
  for (int i = 0; i < 5; i++) {
    g_rhWordsNow += 20;
    host.Frame();
  }
  // The host's own track object is no longer the scene's.
  m->GetScene()->SetTrack(host.GetTrack());
}
